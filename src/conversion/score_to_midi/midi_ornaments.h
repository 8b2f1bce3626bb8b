// Ornaments as played: one notated note becomes several sounding ones. Pure functions over
// times in 210ths of a tick (so triplet values stay exact), used by the score-to-MIDI walk.
#pragma once

#include <cstdint>
#include <vector>

namespace conversion {

enum class Ornament { None, Trill, Mordent, InvertedMordent, Turn, Tremolo };

// How many notes a trill on a note of `lengthTicks` plays. Setting bits 6-7 pick the mode: 0 a
// count by note value (a whole note 12, half 8, quarter to sixteenth 4, to a 128th 2, longer
// than a whole note or shorter than a 128th 1), 0x40 the count in bits 0-5, 0x80 bits 0-5
// scaled by the note value (a quarter plays that many, a whole note four times, a note longer
// than a whole note as many), 0xC0 one note. Never below 1.
int TrillNoteCount(std::int32_t lengthTicks, int setting);

struct OrnamentNote {
    std::int64_t start = 0;   // units after the notated note's start
    std::int64_t length = 0;  // units
    int key = 60;
};

struct OrnamentKeys {
    int main = 60;
    int lower = 59;  // a staff step below, with the ornament's accidental
    int upper = 62;  // a staff step above
};

// The notes an ornamented note of `length` units plays. Trills alternate the main key with the
// upper (trillsUp) or lower neighbour; a mordent plays main, lower, main and an inverted mordent
// main, upper, main, each of the first two an eighth of the note; a turn main, lower, main,
// upper, main in fifths; a tremolo repeats the main key every 24 >> (strokes - 1) ticks, each
// sounding three quarters of that. Strokes are limited to 1-4. Ornament::None: the note itself.
std::vector<OrnamentNote> ExpandOrnament(Ornament kind, const OrnamentKeys& keys, std::int64_t length,
                                         int trillSetting, bool trillsUp, int tremoloStrokes);

// A glissando's chromatic run from `fromKey` to `toKey`, both included, over `totalTicks`
// ticks: equal notes, the last taking the remainder.
struct RunNote {
    std::int32_t start = 0;
    std::int32_t length = 0;
    int key = 60;
    int velocity = 85;
};
std::vector<RunNote> GlissandoRun(int fromKey, int toKey, std::int32_t totalTicks, int fromVelocity,
                                  int toVelocity);

// Swing of a beamed pair: two eighths, or a dotted eighth and a sixteenth, become three
// quarters and one quarter of their sum. Answers false when the pair does not swing.
struct SwingPair {
    std::int64_t firstLength = 0;
    std::int64_t secondLength = 0;
    std::int64_t secondShift = 0;  // how much later the second note starts
};
bool SwingOf(int firstCode, int firstDots, int secondCode, int secondDots, std::int64_t first, std::int64_t second,
             SwingPair* out);

}  // namespace conversion
