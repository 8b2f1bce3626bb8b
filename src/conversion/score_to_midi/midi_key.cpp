#include "conversion/score_to_midi/midi_key.h"

namespace conversion {
namespace {

// The natural note of each clef's bottom line as a diatonic index (7 per octave from C-1) and
// the semitones of the seven letters from C.
constexpr int kLetterSemitones[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int diatonic(int octave, int letter) { return (octave + 1) * 7 + letter; }
constexpr int kBottomLine[10] = {
    diatonic(4, 2),  // 1 treble: E4
    diatonic(4, 2),  // 1 treble
    diatonic(2, 4),  // 2 bass: G2
    diatonic(3, 5),  // 3 C clef on the second line: A3
    diatonic(3, 3),  // 4 alto: F3
    diatonic(3, 1),  // 5 tenor: D3
    diatonic(5, 2),  // 6 treble 8va: E5
    diatonic(3, 2),  // 7 treble 8vb: E3
    diatonic(3, 4),  // 8 bass 8va: G3
    diatonic(1, 4),  // 9 bass 8vb: G1
};

// Pitch classes in the order sharps and flats enter a key signature.
constexpr int kSharpOrder[7] = {5, 0, 7, 2, 9, 4, 11};   // F C G D A E B
constexpr int kFlatOrder[7] = {11, 4, 9, 2, 7, 0, 5};    // B E A D G C F

// A plain drum kit across steps 120-144 (step 128 the bottom line): kicks low, snares in the
// middle, cymbals above the staff.
constexpr int kDrumKeys[25] = {
    35, 35, 36, 36, 41, 41, 43, 36, 36,  // 120-128: bass drums and low toms below the staff
    36, 45, 47, 38, 48, 50, 42, 46,      // 129-136: in the staff
    42, 49, 51, 57, 52, 55, 53, 59,      // 137-144: cymbals above it
};

int alterationOfKey(int naturalKey, int keySignature) {
    const int pc = naturalKey % 12;
    if (keySignature > 0) {
        for (int i = 0; i < keySignature && i < 7; ++i)
            if (kSharpOrder[i] == pc) return 1;
    } else if (keySignature < 0) {
        for (int i = 0; i < -keySignature && i < 7; ++i)
            if (kFlatOrder[i] == pc) return -1;
    }
    return 0;
}

int alterationOfAccidental(int accidental) {
    switch (accidental) {
    case kAccidentalSharp: return 1;
    case kAccidentalDoubleSharp: return 2;
    case kAccidentalFlat: return -1;
    case kAccidentalDoubleFlat: return -2;
    case kAccidentalNatural: return kNaturalMark;
    default: return 0;
    }
}

}  // namespace

int DrumKeyOfStep(int stepByte) {
    if (stepByte < 120 || stepByte > 144) return 0;
    return kDrumKeys[stepByte - 120];
}

int MidiKeyOfNote(int stepByte, int clef, int accidental, AccidentalState& state, int keySignature) {
    if (clef == kPercussionClef) return DrumKeyOfStep(stepByte);
    if (clef < 1 || clef > 9) clef = 1;  // a clef code from a damaged file plays as treble
    const int d = kBottomLine[clef] + (stepByte - 128);
    const int octave = d >= 0 ? d / 7 : (d - 6) / 7;
    const int letter = d - octave * 7;
    int natural = octave * 12 + kLetterSemitones[letter];
    natural = ((natural % 128) + 128) % 128;

    auto& stored = state[static_cast<std::size_t>(natural)];
    if (const int given = alterationOfAccidental(accidental & ~0x04); given != 0) stored = static_cast<std::int8_t>(given);
    int alteration = stored == kNaturalMark ? 0 : stored;
    if (stored == 0) alteration = alterationOfKey(natural, keySignature);
    return ((natural + alteration) % 128 + 128) % 128;
}

}  // namespace conversion
