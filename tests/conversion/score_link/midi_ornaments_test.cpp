// Ornaments, glissando runs and swing pairs as the score-to-MIDI walk plays them.
#include <gtest/gtest.h>

#include <string>

#include "conversion/score_to_midi/midi_ornaments.h"

namespace conversion {
namespace {

constexpr std::int64_t kUnit = 210;

// "key@start+length" in ticks.
std::string played(const std::vector<OrnamentNote>& notes) {
    std::string s;
    for (const OrnamentNote& n : notes)
        s += (s.empty() ? "" : " ") + std::to_string(n.key) + "@" + std::to_string(n.start / kUnit) + "+" +
             std::to_string(n.length / kUnit);
    return s;
}

TEST(TrillNoteCount, FollowsTheValueOrTheSetting) {
    struct Case {
        std::int32_t ticks;
        int setting;
        int count;
    } cases[] = {
        {384, 0x00, 12}, {192, 0x00, 8},  {96, 0x00, 4},   {24, 0x00, 4},  {12, 0x00, 2},   {3, 0x00, 2},
        {144, 0x00, 8},  // a dotted quarter counts as the half it reaches
        {768, 0x00, 1}, {576, 0x00, 1},  // longer than a whole note, dotted or not: one note
        {96, 0x40 | 6, 6}, {96, 0x40, 1},  // a fixed count; never below one
        {384, 0x80 | 3, 12}, {192, 0x80 | 3, 6}, {96, 0x80 | 3, 3}, {48, 0x80 | 4, 2}, {96, 0xC0 | 9, 1},
        {768, 0x80 | 3, 3},  // longer than a whole note: the count as set
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrillNoteCount(c.ticks, c.setting), c.count) << c.ticks << " setting " << c.setting;
}

TEST(ExpandOrnament, PlaysEachOrnamentAsWritten) {
    const OrnamentKeys keys{72, 71, 74};  // C5 with B4 below and D5 above
    struct Case {
        const char* name;
        Ornament kind;
        std::int64_t ticks;
        bool up;
        int strokes;
        const char* expected;
    } cases[] = {
        {"quarter trill up", Ornament::Trill, 96, true, 0, "72@0+24 74@24+24 72@48+24 74@72+24"},
        {"quarter trill down", Ornament::Trill, 96, false, 0, "72@0+24 71@24+24 72@48+24 71@72+24"},
        {"half mordent", Ornament::Mordent, 192, true, 0, "72@0+24 71@24+24 72@48+144"},
        {"inverted mordent", Ornament::InvertedMordent, 192, true, 0, "72@0+24 74@24+24 72@48+144"},
        {"turn", Ornament::Turn, 480, true, 0, "72@0+96 71@96+96 72@192+96 74@288+96 72@384+96"},
        {"two-stroke tremolo", Ornament::Tremolo, 96, true, 2,
         "72@0+9 72@12+9 72@24+9 72@36+9 72@48+9 72@60+9 72@72+9 72@84+9"},
        // Strokes come from three record bits: seven would divide by nothing.
        {"seven strokes play as four", Ornament::Tremolo, 12, true, 7, "72@0+2 72@3+2 72@6+2 72@9+2"},
        {"none", Ornament::None, 96, true, 0, "72@0+96"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(played(ExpandOrnament(c.kind, keys, c.ticks * kUnit, 0, c.up, c.strokes)), c.expected) << c.name;
    // A whole-note trill: twelve notes of 32 ticks.
    const auto whole = ExpandOrnament(Ornament::Trill, keys, 384 * kUnit, 0, true, 0);
    ASSERT_EQ(whole.size(), 12u);
    EXPECT_EQ(whole.back().start, 352 * kUnit);
    EXPECT_EQ(whole.back().length, 32 * kUnit);
}

TEST(GlissandoRun, StepsChromaticallyBetweenItsEnds) {
    // Two quarters, C4 to E4: five notes of 38 ticks, the last taking the rest.
    std::string s;
    for (const RunNote& r : GlissandoRun(60, 64, 192, 100, 60))
        s += (s.empty() ? "" : " ") + std::to_string(r.key) + "@" + std::to_string(r.start) + "+" +
             std::to_string(r.length) + "v" + std::to_string(r.velocity);
    EXPECT_EQ(s, "60@0+38v100 61@38+38v92 62@76+38v84 63@114+38v76 64@152+40v68");
    const auto down = GlissandoRun(64, 62, 90, 80, 80);
    ASSERT_EQ(down.size(), 3u);
    EXPECT_EQ(down[2].key, 62);
    EXPECT_EQ(GlissandoRun(60, 60, 96, 80, 80).size(), 1u);
}

TEST(SwingOf, SwingsEighthPairsOnly) {
    SwingPair p;
    ASSERT_TRUE(SwingOf(5, 0, 5, 0, 48 * kUnit, 48 * kUnit, &p));
    EXPECT_EQ(p.firstLength, 72 * kUnit);
    EXPECT_EQ(p.secondLength, 24 * kUnit);
    EXPECT_EQ(p.secondShift, 24 * kUnit);
    ASSERT_TRUE(SwingOf(5, 1, 6, 0, 72 * kUnit, 24 * kUnit, &p));
    EXPECT_EQ(p.firstLength, 72 * kUnit);
    EXPECT_EQ(p.secondShift, 0);
    EXPECT_FALSE(SwingOf(4, 0, 4, 0, 96 * kUnit, 96 * kUnit, &p));
    EXPECT_FALSE(SwingOf(6, 0, 6, 0, 24 * kUnit, 24 * kUnit, &p));
}

}  // namespace
}  // namespace conversion
