// Pitch arithmetic of transposition: clef and key tables, the alteration in force on each line and
// space of a staff, and the choice of a note's new staff position and accidental.
//
// Staff positions are note byte 9 (128 the bottom line, 132 the middle line, 136 the top line).
// Under clef c a position p has the diatonic index s = p - ClefStepOffset(c) - 91 (treble middle
// C, position 126, is 35); a pitch is 12 * (s / 7) + major step + alteration + the clef's
// semitone offset, which cancels out between two contexts. Positions are meaningful while s lies
// in 0..69; notes outside that range are left as they are.
#pragma once

#include <array>
#include <cstdint>

namespace model::transpose {

inline constexpr int kMinKey = -7;
inline constexpr int kMaxKey = 7;
inline constexpr int kAlterationEntries = 80;
inline constexpr int kUsedEntries = 70;  // ten octaves of seven steps

// Accidental codes of note byte 12 (bits 0-1 clear).
inline constexpr int kCodeNone = 0, kCodeNatural = 8, kCodeFlat = 32, kCodeDoubleFlat = 48, kCodeSharp = 128,
                     kCodeDoubleSharp = 192;

// Clef codes 0..11 (1 treble, 2 bass, 3 mezzosoprano, 4 alto, 5 tenor, 6..9 the octave clefs,
// 10 percussion); other codes read as 0.
int ClefStepOffset(int clef);
int ClefSemitoneOffset(int clef);
int MajorStep(int step);  // semitones of C D E F G A B (0..6)
// The semitone of step 0..6 in key k (-7..7, clamped) and its difference to the major scale.
int KeyScale(int key, int step);
int KeyAlteration(int key, int step);
// Tonic of the key with |key| accidentals, negated for flat keys.
int TonicSemitone(int key);
int TonicStep(int key);
// -2..2 for the codes above (any other value 0), and back (an alteration outside -2..2 gives 0).
int AlterationOfCode(int code);
int CodeOfAlteration(int alteration);
// Keys above 7 fold into flats (8 sharps are 4 flats); values below -7 stay.
int NormaliseKey(int key);
// Both directions folded by twelve into -7..7 (-8 becomes 4, 8 becomes -4).
int WrapKey(int key);

// The state of one side (source or target) of a transposition.
struct TransposeContext {
    int clef = 1;
    int spellingKey = 0;
    int semitoneShift = 0;
    int stepShift = 0;
    int oldKey = 0;
    int newKey = 0;
    int mode = 0;
    std::array<std::int8_t, kAlterationEntries> alteration{};
    std::uint8_t keyClamped = 0;

    void Reset();
    void Init(int clefCode, int key);
    // The key's alteration on every used entry; the rest zero.
    void LoadKey(int key);
    // The diatonic index of the position under this context's clef (may fall outside 0..69).
    int DiatonicIndex(int position) const;
    static bool InTable(int index) { return index >= 0 && index < kUsedEntries; }
    // The pitch of the position with the alteration in force (only its low byte counts); the
    // position must lie in the table.
    int PitchAt(int position) const;
    // The pitch of the position with a given alteration.
    int PitchWith(int position, int alteration) const;
};

// Sets K's semitone and step shift for a direction (0 none, 1 up, -1 down, 2 closest) and
// amount; K's new key is folded into -7..7 first (J's new key and K's spelling key follow).
void ComputeShift(TransposeContext& k, TransposeContext& j, int direction, int amount);
// How many staff steps ties, slurs, rests and chord symbols move in the key and pitch modes.
int GeometrySteps(const TransposeContext& k);

struct SpelledNote {
    int position = 0;
    int code = 0;  // accidental code, 0 when the alteration in force gives the pitch
};
// The note at position p with accidental code c (bits 0-1 clear) moved from J to K. Strategy 0
// keeps the line or space the shift gives; 1 respells towards the target key. Notes whose index
// falls outside either table come back unchanged.
SpelledNote TransposeNote(TransposeContext& k, TransposeContext& j, int position, int code, int strategy);

// Pitch in half steps from middle C (0) of a position and code under a clef and key, and the
// spelling of a pitch from the key's spelling row (pasting between clef families).
int AbsPitch(int clef, int key, int position, int code);
SpelledNote Spell(int clef, int key, int pitch);

// The spelling row of key -7..7: treble position in the octave of middle C and accidental code
// for each pitch class.
SpelledNote SpellingEntry(int key, int pitchClass);

}  // namespace model::transpose
