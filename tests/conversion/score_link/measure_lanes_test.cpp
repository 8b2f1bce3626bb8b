// Voice lanes of a measure: which earlier stem each stem of a column goes on with, and when each
// column starts, whatever order the column lists its stems in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/score_to_midi/measure_lanes.h"

namespace conversion {
namespace {

constexpr std::int64_t kUnit = 210;
constexpr int kUpSide = 1, kDownSide = 2;

LaneStem up(int ticks) {
    LaneStem s;
    s.duration = ticks * kUnit;
    s.hasNotes = s.stemmed = true;
    s.side = kUpSide;
    s.top = 0;
    s.bottom = 40;
    return s;
}
LaneStem down(int ticks) {
    LaneStem s = up(ticks);
    s.side = kDownSide;
    s.top = 30;
    s.bottom = 70;
    return s;
}
LaneStem rest(int ticks, int top, int bottom) {
    LaneStem s;
    s.duration = ticks * kUnit;
    s.top = top;
    s.bottom = bottom;
    return s;
}
LaneStem voiced(LaneStem s, int voice) {
    s.explicitVoice = s.voice = voice;
    return s;
}
// Written in a voice, as the creation writes a stem's lane back, not chosen by the user.
LaneStem written(LaneStem s, int voice) {
    s.voice = voice;
    return s;
}
LaneStem beamed(LaneStem s, bool left, bool right) {
    s.beamedLeft = left;
    s.beamedRight = right;
    return s;
}
LaneStem inTuplet(LaneStem s, int id, bool begins, bool ends) {
    s.tuplets.push_back({id, begins, ends});
    return s;
}

// Lanes as "0,1|1|0" and starts in ticks as "0 96 144".
struct Placed {
    std::string lanes, starts;
    bool overflow = false;
};

Placed place(std::vector<std::vector<LaneStem>> columns, int voiceLimit = 4) {
    MeasureLanes lanes(voiceLimit);
    Placed out;
    for (std::vector<LaneStem>& column : columns) {
        std::int64_t start = -1;
        if (!lanes.placeColumn(column, false, start)) return {"refused", "", false};
        std::string l;
        for (const LaneStem& s : column) l += (l.empty() ? "" : ",") + std::to_string(s.lane);
        out.lanes += (out.lanes.empty() ? "" : "|") + l;
        out.starts += (out.starts.empty() ? "" : " ") + std::to_string(start / kUnit);
    }
    out.overflow = lanes.overflow();
    return out;
}

TEST(MeasureLanes, EachVoiceKeepsItsLaneAndEachColumnWaitsForTheVoicesItContinues) {
    struct Case {
        const char* what;
        std::vector<std::vector<LaneStem>> columns;
        const char* lanes;
        const char* starts;
    };
    const std::vector<Case> cases = {
        {"a melody", {{up(96)}, {down(48)}, {up(48)}}, "0|0|0", "0 96 144"},
        {"two voices by their sides",
         {{up(144), down(96)}, {down(96)}, {up(48)}},
         "0,1|1|0",
         "0 96 144"},
        {"the column lists its voices the other way round",
         {{up(96), down(192)}, {up(96)}, {down(96), up(96)}},
         "0,1|0|1,0",
         "0 96 192"},
        {"the lower voice moves first",
         {{up(192), down(48)}, {down(48)}, {down(96)}, {up(96), down(96)}},
         "0,1|1|1|0,1",
         "0 48 96 192"},
        {"an explicit voice sits in its lane",
         {{voiced(up(96), 2), down(96)}, {down(96), voiced(up(96), 2)}},
         "2,0|0,2",
         "0 96"},
        {"a new voice waits for the first lane to fall free",
         {{up(192), down(96)}, {down(96)}, {voiced(up(96), 2)}},
         "0,1|1|2",
         "0 96 192"},
        {"a beam goes on in the lane it leaves",
         {{up(48), beamed(up(48), false, true)}, {beamed(up(48), true, false)}},
         "0,1|1",
         "0 48"},
        {"a rest goes on with the voice at its height",
         {{up(96), down(96)}, {rest(96, 40, 70)}, {up(96), down(96)}},
         "0,1|1|0,1",
         "0 96 192"},
        {"a voice a score was written in keeps its lane number while that lane is free",
         {{written(up(192), 1)}, {written(down(96), 0)}, {written(down(96), 0), written(up(96), 1)}},
         "1|0|0,1",
         "0 192 288"},
        {"a tuplet under way holds its lane",
         {{up(64), inTuplet(up(64), 7, true, false)}, {inTuplet(up(64), 7, false, true)}},
         "0,1|1",
         "0 64"},
    };
    for (const Case& c : cases) {
        const Placed p = place(c.columns);
        EXPECT_EQ(p.lanes, c.lanes) << c.what;
        EXPECT_EQ(p.starts, c.starts) << c.what;
        EXPECT_FALSE(p.overflow) << c.what;
    }
}

TEST(MeasureLanes, ANinthStemIsRefusedAndVoicesPastTheLimitOverflow) {
    EXPECT_EQ(place({std::vector<LaneStem>(9, up(96))}).lanes, "refused");
    EXPECT_EQ(place({std::vector<LaneStem>(8, up(96))}).lanes, "0,1,2,3,4,5,6,7");
    // With a limit of one voice, a stem that goes on with no voice shares the lane that falls free.
    const Placed p = place({{up(192), down(96)}, {down(96)}, {voiced(up(96), 2)}, {rest(96, 100, 120)}}, 1);
    EXPECT_TRUE(p.overflow);
}

// A voice that enters in a column of its own: where the column stands at the previous column's
// place (a score written from MIDI gives each voice its own columns) it starts with it, elsewhere
// it waits for the voice that sounds.
TEST(MeasureLanes, AColumnAtThePreviousColumnsPlaceStartsWithIt) {
    for (const auto& [x, expected] : {std::pair{100, 0}, std::pair{130, 48}}) {
        MeasureLanes lanes;
        std::vector<LaneStem> first{rest(48, 0, 40)};
        std::vector<LaneStem> second{down(288)};
        second[0].voice = 1;
        std::int64_t start = -1;
        ASSERT_TRUE(lanes.placeColumn(first, false, start, 100));
        ASSERT_TRUE(lanes.placeColumn(second, false, start, x));
        EXPECT_EQ(start, expected * kUnit) << "at " << x;
        EXPECT_EQ(second[0].lane, 1);
    }
}

TEST(MeasureLanes, AWholeMeasureRestFillsTheMeasureOnlyFromItsStart) {
    LaneStem whole = rest(384, 30, 70);
    whole.wholeMeasure = true;
    MeasureLanes lanes;
    std::vector<LaneStem> first{up(96), whole};
    std::int64_t start = -1;
    ASSERT_TRUE(lanes.placeColumn(first, false, start));
    std::vector<LaneStem> second{up(96)};
    ASSERT_TRUE(lanes.placeColumn(second, false, start));
    EXPECT_EQ(start, 96 * kUnit);
    EXPECT_EQ(second[0].lane, 0);
    // The rest's length is the measure's business, not the content's.
    EXPECT_EQ(lanes.contentEnd(), 192 * kUnit);
}

}  // namespace
}  // namespace conversion
