// The MIDI key of a note from its step, clef, accidental, the measure's accidentals and the key.
#include <gtest/gtest.h>

#include "conversion/score_to_midi/midi_key.h"

namespace conversion {
namespace {

TEST(MidiKey, EveryClefNamesItsBottomLineAndTopLine) {
    struct Case {
        int clef;
        int bottom;  // step 128
        int top;     // step 136
    };
    const Case cases[] = {
        {1, 64, 77}, {2, 43, 57}, {3, 57, 71}, {4, 53, 67}, {5, 50, 64},
        {6, 76, 89}, {7, 52, 65}, {8, 55, 69}, {9, 31, 45},
        {0, 64, 77}, {12, 64, 77},  // codes a damaged file may hold play as treble
    };
    for (const Case& c : cases) {
        AccidentalState state{};
        EXPECT_EQ(MidiKeyOfNote(128, c.clef, 0, state, 0), c.bottom) << "clef " << c.clef;
        EXPECT_EQ(MidiKeyOfNote(136, c.clef, 0, state, 0), c.top) << "clef " << c.clef;
    }
    AccidentalState state{};
    EXPECT_EQ(MidiKeyOfNote(124, 1, 0, state, 0), 57);  // below the staff: A3
    EXPECT_EQ(MidiKeyOfNote(140, 2, 0, state, 0), 64);  // above the bass staff: E4
}

TEST(MidiKey, KeySignaturesAlterTheirPitchClassesInEveryOctave) {
    struct Case {
        int step;
        int key;
        int midi;
    };
    const Case cases[] = {
        {136, 1, 78},   // F#5 in G major
        {129, 1, 66},   // F#4
        {133, 1, 72},   // C5 stays in G major
        {133, 2, 73},   // C#5 in D major
        {132, -1, 70},  // Bb4 in F major
        {128, -1, 64},  // E4 stays with one flat
        {128, -2, 63},  // Eb4 with two
        {130, 7, 68},   // G#4 with seven sharps
        {129, -7, 64},  // Fb4 with seven flats
        {132, 0, 71},
    };
    for (const Case& c : cases) {
        AccidentalState state{};
        EXPECT_EQ(MidiKeyOfNote(c.step, 1, 0, state, c.key), c.midi) << c.step << " in " << c.key;
    }
}

TEST(MidiKey, AccidentalsLastTheMeasureAndOverrideTheKey) {
    struct Step {
        int step;
        int accidental;
        int midi;
    };
    // One measure in treble clef with one sharp (F#).
    const Step steps[] = {
        {128, kAccidentalSharp, 65},        // E#4
        {128, 0, 65},                       // still E#4
        {135, 0, 76},                       // E5: another octave, another key
        {129, kAccidentalNatural, 65},      // F natural
        {129, 0, 65},                       // stays natural
        {136, 0, 78},                       // F#5 from the key
        {130, kAccidentalDoubleFlat, 65},   // Gbb4
        {133, kAccidentalDoubleSharp, 74},  // C##5
        {132, kAccidentalFlat | 0x04, 70},  // a bracketed flat counts
    };
    AccidentalState state{};
    for (const Step& s : steps) EXPECT_EQ(MidiKeyOfNote(s.step, 1, s.accidental, state, 1), s.midi) << s.step;
}

TEST(MidiKey, ThePercussionClefNamesDrums) {
    AccidentalState state{};
    EXPECT_EQ(MidiKeyOfNote(132, kPercussionClef, 0, state, 0), 38);  // the snare on the middle line
    EXPECT_EQ(MidiKeyOfNote(119, kPercussionClef, 0, state, 0), 0);
    EXPECT_EQ(MidiKeyOfNote(145, kPercussionClef, kAccidentalSharp, state, 3), 0);
}

}  // namespace
}  // namespace conversion
