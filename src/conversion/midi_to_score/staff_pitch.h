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

// `clef` 1 treble (0 also), 2 bass; `halfSpace` the staff's half space u.
StaffPitch staffYOfKey(int key, int clef, int halfSpace, AccidentalState& state);

}  // namespace conversion::midi_to_score
