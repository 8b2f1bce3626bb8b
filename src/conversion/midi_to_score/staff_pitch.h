// Where a key sits on a staff and which accidental it needs, given what the measure has shown.
#pragma once

#include <array>
#include <cstdint>

namespace conversion::midi_to_score {

constexpr int kAccNone = 0;
constexpr int kAccNatural = 8;
constexpr int kAccFlat = 32;
constexpr int kAccSharp = 128;

// The accidental in effect per pitch class and octave within one measure.
class AccidentalState {
public:
    // `fifths` > 0 sharps, < 0 flats.
    explicit AccidentalState(int fifths = 0) { reset(fifths); }
    void reset(int fifths);
    bool flatKey() const { return m_flatKey; }
    int at(int pitchClass, int octave) const { return m_table[pitchClass][octave]; }
    int& at(int pitchClass, int octave) { return m_table[pitchClass][octave]; }

private:
    std::array<std::array<int, 11>, 12> m_table{};
    bool m_flatKey = false;
};

struct StaffPitch {
    int y = 0;           // downward from the top staff line
    int accidental = 0;  // kAcc*, 0 when none is written
};

// How a black key is written: as the key signature leans (flat of the step above with flats in
// it, else sharp of the step below), or as a sharp or a flat whatever the key.
enum class Spelling { ByKey, Sharp, Flat };

// `clef` 1 treble (0 also), 2 bass; `halfSpace` the staff's half space u. The state learns the
// accidental the note shows.
StaffPitch staffYOfKey(int key, int clef, int halfSpace, AccidentalState& state, Spelling spelling = Spelling::ByKey);

}  // namespace conversion::midi_to_score
