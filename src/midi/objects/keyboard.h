// The keyboard model of a track or document: 96 keys, MIDI notes 12 to 107, each knowing its
// pitch class, octave, colour and a linear position, and naming itself in a name set.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "midi/objects/midi_object.h"

namespace midi {

class CKeyBoardKey : public CMidiNode {
public:
    CKeyBoardKey() { SetNote(60); }
    explicit CKeyBoardKey(int note) { SetNote(note); }

    void SetNote(int note);
    // The key's text in a name set: a drum name where the set has one, else the note name
    // ("C#-5") or, for sets that show numbers, the note number as "%3u".
    std::string GetName(int nameSet) const;

    int GetNote() const { return m_note; }
    std::int32_t GetPosition() const { return m_position; }  // (note - 60) * 128
    bool IsBlack() const { return m_black != 0; }
    int GetPitchClass() const { return m_pitchClass; }
    int GetOctave() const { return m_octave; }  // note / 12: note 60 is C-5

private:
    std::uint8_t m_note = 60;
    std::int32_t m_position = 0;
    std::int32_t m_black = 0;
    std::int32_t m_pitchClass = 0;
    std::uint8_t m_octave = 5;
};

class CKeyBoard {
public:
    static constexpr int kFirstNote = 12;
    static constexpr int kKeyCount = 96;

    CKeyBoard();
    // Null for notes outside 12..107.
    const CKeyBoardKey* GetKey(int note) const;

private:
    std::array<CKeyBoardKey, kKeyCount> m_keys;
};

}  // namespace midi
