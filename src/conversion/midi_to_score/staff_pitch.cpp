/*
 * Turns a MIDI key into a staff height and any accidental to write, using a table seeded from the
 * key signature and updated by each note, so notes must come in reading order.
 */
#include "conversion/midi_to_score/staff_pitch.h"

#include <algorithm>

namespace conversion::midi_to_score {

void AccidentalState::reset(int fifths) {
    for (auto& row : m_table) row.fill(kAccNone);
    static constexpr int kSharpOrder[7] = {5, 0, 7, 2, 9, 4, 11};
    static constexpr int kFlatOrder[7] = {11, 4, 9, 2, 7, 0, 5};
    m_flatKey = fifths < 0;
    const int count = std::min(7, fifths < 0 ? -fifths : fifths);
    for (int i = 0; i < count; ++i) {
        const int pc = fifths < 0 ? kFlatOrder[i] : kSharpOrder[i];
        // Seeds every octave, so a note the signature already alters shows no accidental.
        m_table[pc].fill(fifths < 0 ? kAccFlat : kAccSharp);
    }
}

StaffPitch staffYOfKey(int key, int clef, int u, AccidentalState& state, Spelling spelling) {
    key = std::clamp(key, 0, 127);
    const int c = key % 12;
    const int o = key / 12;
    // White keys become even and black keys odd, making e / 2 the step: key 61 in treble gives 10u
    // as a sharp, 9u as a flat.
    const int e = c > 4 ? c + 1 : c;
    StaffPitch p;
    p.y = ((clef == 2 ? 33 : 45) - 7 * o - e / 2) * u;
    if (e % 2 == 0) {
        int& entry = state.at(c, o);
        if (entry == kAccSharp || entry == kAccFlat) {
            p.accidental = kAccNatural;
            entry = kAccNatural;
        }
    } else if (spelling == Spelling::Flat || (spelling == Spelling::ByKey && state.flatKey())) {
        p.y -= u;
        // Black keys have c from 1 to 10, so neither neighbour leaves the octave.
        int& entry = state.at(c + 1, o);
        if (entry != kAccFlat) p.accidental = kAccFlat;
        entry = kAccFlat;
    } else {
        int& entry = state.at(c - 1, o);
        if (entry != kAccSharp) p.accidental = kAccSharp;
        entry = kAccSharp;
    }
    return p;
}

}  // namespace conversion::midi_to_score
