// The MIDI key of a note head from its staff step, the clef, its accidental, the accidentals met
// earlier in the measure and the key signature.
#pragma once

#include <array>
#include <cstdint>

namespace conversion {

// Clef codes of the score ('clef' byte 16 without its change bit).
inline constexpr int kPercussionClef = 10;

// Accidental codes of a note ('not~' byte 12).
inline constexpr int kAccidentalSharp = 0x80;
inline constexpr int kAccidentalDoubleSharp = 0xC0;
inline constexpr int kAccidentalFlat = 0x20;
inline constexpr int kAccidentalDoubleFlat = 0x30;
inline constexpr int kAccidentalNatural = 0x08;

// What the accidentals met so far in a measure did to each natural key: an alteration in
// semitones, kNaturalMark for a natural sign, 0 for none. Cleared at every bar line.
inline constexpr std::int8_t kNaturalMark = 15;
using AccidentalState = std::array<std::int8_t, 128>;

// The MIDI key of the note. `stepByte` is the staff step + 128 (128 the bottom line); clefs 1-9
// are the pitched clefs (an unknown code counts as treble), 10 the percussion clef, whose steps
// 120-144 name drum keys. The accidental (0: none) is stored into the state under the natural
// key. `keySignature` counts sharps (positive) or flats (negative).
int MidiKeyOfNote(int stepByte, int clef, int accidental, AccidentalState& state, int keySignature);

// The drum key of a percussion-clef step; 0 outside steps 120-144.
int DrumKeyOfStep(int stepByte);

}  // namespace conversion
