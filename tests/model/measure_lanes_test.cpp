// Voice lanes of a measure: which earlier stem each stem of a column goes on with, and when each
// column starts, whatever order the column lists its stems in.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "model/measure_lanes.h"
#include "store/short_rect.h"

namespace model {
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
LaneStem spanning(LaneStem s, int top, int bottom) {
    s.top = top;
    s.bottom = bottom;
    return s;
}
// On a staff of line spacing `space`, as the stems of a page are read.
LaneStem onStaff(LaneStem s, int space) {
    s.space = space;
    s.stemUp = s.stemmed && s.side == kUpSide;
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
        {"a voice entering after a rest, stems up as the other voice's, goes on from the rest",
         {{up(288), rest(96, 40, 70)}, {spanning(up(192), 30, 70)}},
         "0,1|1",
         "0 96"},
        {"a rest goes on with the voice whose head it stands beside, the stem reaching away from it",
         {{up(192), rest(96, 40, 76), spanning(down(192), 100, 160)}, {onStaff(spanning(down(96), 70, 140), 20)}},
         "0,1,2|1",
         "0 96"},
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

// Two voices whose heads a second apart would collide: the engraver sets the lower voice's column
// a head to the right, the two stems together between the heads. It sounds with the column before
// it; a column further on, or one whose flag alone reaches back, comes after.
TEST(MeasureLanes, AColumnSetAsideByAHeadStartsWithTheColumnBeforeIt) {
    struct Case {
        const char* name;
        ColumnSpan span;  // of the down-stem eighth after the up-stem one at 200-228
        bool flagged;
        int start;  // ticks
    };
    const Case cases[] = {
        {"set aside by a head", {224, 252}, false, 48},
        {"further on than a head", {240, 268}, false, 96},
        {"flagged", {224, 252}, true, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasureLanes lanes;
        std::vector<LaneStem> first{up(48), rest(48, 40, 80)};
        std::vector<LaneStem> second{up(48)};
        std::vector<LaneStem> third{down(48)};
        third[0].flagged = c.flagged;
        std::int64_t start = -1;
        ASSERT_TRUE(lanes.placeColumn(first, false, start, 100, {100, 128}));
        ASSERT_TRUE(lanes.placeColumn(second, false, start, 200, {200, 228}));
        ASSERT_EQ(start, 48 * kUnit);
        ASSERT_TRUE(lanes.placeColumn(third, false, start, c.span.left, c.span));
        EXPECT_EQ(start, c.start * kUnit);
        EXPECT_EQ(third[0].lane, 1);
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

// The lanes read from stem records: a recognised page writes a whole note with the direction
// of its heads' sides, and a measure opening with an eighth rest over such a whole note, then
// seven beamed eighths, played the eighths after the whole note (the measure lasting 15 eighths).
TEST(MeasureLanes, AWholeNoteIsStemlessWhateverDirectionItsRecordKeeps) {
    struct Stem {
        std::uint8_t code, flags, beams;
        std::int16_t top, bottom;
        int ticks;
    };
    const auto lane = [](const Stem& s) {
        std::array<std::uint8_t, store::StemRec::kLength> r{};
        std::memcpy(r.data(), "stem", 4);
        r[4] = store::StemRec::kLength;
        r[16] = s.code;
        r[18] = s.flags;
        r[20] = s.beams;
        store::storeShortRect(r.data() + 8, {0, s.top, 28, s.bottom});
        LaneStem shape;
        readLaneShape(store::StemRec(r.data()), shape);
        shape.duration = s.ticks * kUnit;
        shape.hasNotes = s.flags >> 4;
        return shape;
    };
    constexpr std::uint8_t kUpWithHead = 0x18, kBeamedUp = 0x3A;
    for (const std::uint8_t wholeFlags : {kUpWithHead, std::uint8_t(0x14), std::uint8_t(0x10)}) {
        std::vector<std::vector<LaneStem>> columns{{lane({5, 0x00, 0, -15, 21, 48}), lane({2, wholeFlags, 0, 167, 191, 384})}};
        for (int i = 0; i < 7; ++i) columns.push_back({lane({5, kBeamedUp, std::uint8_t(i == 0 ? 0x01 : i == 6 ? 0x10 : 0x11), -37, 116, 48})});
        const Placed p = place(columns);
        EXPECT_EQ(p.starts, "0 48 96 144 192 240 288 336") << "whole note flags " << int(wholeFlags);
        EXPECT_EQ(p.lanes, "0,1|0|0|0|0|0|0|0") << "whole note flags " << int(wholeFlags);
    }
}

}  // namespace
}  // namespace model
