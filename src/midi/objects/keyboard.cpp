/*
 * Derives a key's pitch class, colour, octave and position from its note once, when the note is
 * set, so naming and the getters only read them. The keyboard fills its keys in note order, which
 * makes lookup a plain index.
 */
#include "midi/objects/keyboard.h"

#include <cstdio>

#include "midi/objects/name_sets.h"

namespace midi {

void CKeyBoardKey::SetNote(int note) {
    // Keeps the low 7 bits: 128 wraps to 0 and -1 to 127.
    m_note = static_cast<std::uint8_t>(note & 0x7F);
    m_position = (m_note - 60) * 128;
    m_pitchClass = m_note % 12;
    m_black = (m_pitchClass == 1 || m_pitchClass == 3 || m_pitchClass == 6 || m_pitchClass == 8 ||
               m_pitchClass == 10)
                  ? 1
                  : 0;
    m_octave = static_cast<std::uint8_t>(m_note / 12);
}

std::string CKeyBoardKey::GetName(int nameSet) const {
    static constexpr const char* kPitchNames[12] = {"C", "C#", "D", "D#", "E", "F",
                                                    "F#", "G", "G#", "A", "A#", "B"};
    if (nameSet == kCustomDrumSet) return GetDrumName(m_note, kCustomDrumSet);
    const NameSetRow row = GetNameSetRow(nameSet);
    // Only keys inside the set's drum range take a drum name; the rest fall through to number or
    // note text.
    if (row.drumBase != 0 && m_note >= row.firstDrumKey && m_note < row.firstDrumKey + row.drumKeyCount)
        return GetDrumName(m_note, nameSet);
    char text[16];
    // Note 61 gives " 61" here, or "C#-5" below.
    if (row.emptyOutside == 0) std::snprintf(text, sizeof text, "%3u", unsigned{m_note});
    else std::snprintf(text, sizeof text, "%s-%d", kPitchNames[m_pitchClass], int{m_octave});
    return text;
}

CKeyBoard::CKeyBoard() {
    for (int i = 0; i < kKeyCount; ++i) m_keys[static_cast<std::size_t>(i)].SetNote(i + kFirstNote);
}

const CKeyBoardKey* CKeyBoard::GetKey(int note) const {
    if (note < kFirstNote || note >= kFirstNote + kKeyCount) return nullptr;
    return &m_keys[static_cast<std::size_t>(note - kFirstNote)];
}

}  // namespace midi
