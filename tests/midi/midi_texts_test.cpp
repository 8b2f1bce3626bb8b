// Times and velocities as texts, in both directions, against the measure map.
#include <gtest/gtest.h>

#include "midi/objects/midi_texts.h"
#include "midi_fixture.h"

namespace midi::testing_midi {
namespace {

class MidiTexts : public MidiDocTest {
protected:
    MidiTexts() { seq().InitNew(); }  // 4/4 measures of 384 ticks
    // The two formats are set through free functions, not on doc, so they would carry over into
    // the next test unless put back here.
    ~MidiTexts() override {
        SetMidiTimeFormat(kTimeMeasureBeatTick);
        SetVelocityFormat(kVelocityPlain);
    }
};

// Tick 1000 is 2 * 384 + 2 * 96 + 40: two full measures, two full beats and 40 ticks. Counting
// from one gives 3:3:040 and from zero 2:2:040; the tick part starts at 0 either way. A negative
// tick gives an empty text.
TEST_F(MidiTexts, FormatTime) {
    struct Case {
        std::int32_t tick;
        int mode;
        bool zeroBased;
        const char* text;
    };
    const Case cases[] = {
        {1000, kTimeMeasureBeatTick, false, "3:3:040"}, {1000, kTimeMeasureBeatTick, true, "2:2:040"},
        {1000, kTimeMeasureBeat, false, "3 : 3"},       {1000, kTimeInTicks, false, "1000"},
        {0, kTimeMeasureBeatTick, false, "1:1:000"},    {-5, kTimeMeasureBeatTick, false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatMidiTime(c.tick, c.mode, c.zeroBased), c.text) << c.tick;
}

// Fields left out count as the first beat and tick 0: "5" is 4 * 384 = 1536, and "5:2" adds one
// beat of 96. Spaces around the fields are accepted, but trailing letters, a fourth field or a
// measure of 99999 give kNoTime.
TEST_F(MidiTexts, ParseTime) {
    struct Case {
        int setting;
        const char* text;
        std::int32_t tick;
    };
    const Case cases[] = {
        {kTimeMeasureBeatTick, "3:3:40", 1000},  {kTimeMeasureBeatTick, " 3 : 3 : 40 ", 1000},
        {kTimeMeasureBeatTick, "5", 1536},       {kTimeMeasureBeatTick, "5:2", 1632},
        {kTimeMeasureBeatTick, "x", kNoTime},    {kTimeMeasureBeatTick, "3:3:40x", kNoTime},
        {kTimeMeasureBeatTick, "1:1:1:1", kNoTime}, {kTimeMeasureBeatTick, "99999", kNoTime},
        {kTimeInTicks, "1000", 1000},            {kTimeInTicks, "10a", kNoTime},
        {kTimeMeasureBeat, "3 : 3", 0},
    };
    for (const Case& c : cases) {
        SetMidiTimeFormat(c.setting);
        EXPECT_EQ(ParseMidiTime(c.text), c.tick) << '"' << c.text << '"';
    }
}

// Percent is scaled to 127 and rounded: 50 gives 63.5 and so 64, and 64 gives back 50.4, shown as
// 50. The low byte of 356 is 100, which would pass as full velocity if only that byte were
// checked.
TEST_F(MidiTexts, Velocities) {
    struct Case {
        int setting;
        const char* text;
        int velocity;
    };
    const Case cases[] = {
        {kVelocityPercent, "100", 127}, {kVelocityPercent, "101", kInvalidVelocity}, {kVelocityPercent, "50 %", 64},
        {kVelocityPercent, "abc", kInvalidVelocity}, {kVelocityPlain, "64 ", 64}, {kVelocityPlain, "64x", kInvalidVelocity},
        {kVelocityPlain, "0", kInvalidVelocity},
        // The whole number is checked, not its low byte (300 would read as 44).
        {kVelocityPlain, "300", kInvalidVelocity}, {kVelocityPercent, "356", kInvalidVelocity},
    };
    for (const Case& c : cases) {
        SetVelocityFormat(c.setting);
        EXPECT_EQ(ParseVelocity(c.text), c.velocity) << '"' << c.text << '"';
    }
    SetVelocityFormat(kVelocityPercent);
    EXPECT_EQ(FormatVelocity(127), "100 %");
    EXPECT_EQ(FormatVelocity(64), "50 %");
    SetVelocityFormat(kVelocityPlain);
    EXPECT_EQ(FormatVelocity(64), "64");
}

}  // namespace
}  // namespace midi::testing_midi
