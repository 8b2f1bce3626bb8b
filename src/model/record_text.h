// The string of a record whose 16-bit key names an entry of its staff's string area: the text of
// a "text" record (key at 16) and the lyric syllable of a column (key at 22). Shared by the text
// and column cursors; the record is looked up afresh through the cursor on every call, because
// adding a string may move the staff block.
#pragma once

#include <cstdint>
#include <string>

#include "model/record_cursor.h"

namespace model {

class TextStyle;
struct TextChainMark;

class RecordTextKey {
public:
    // `find` answers the record of the cursor when it is of the right kind, else null.
    using FindRecord = std::uint8_t* (*)(const CRecordCursor&);
    RecordTextKey(CRecordCursor& cursor, FindRecord find, int keyOffset)
        : m_cursor(cursor), m_find(find), m_keyOffset(keyOffset) {}

    // Stores the text: a new entry when the record has no valid key, the entry replaced when it
    // has one, the entry removed (key 0) for null. The key now in the record; 0 for a detached
    // cursor, a record of another kind or a string that found no room.
    int Set(const char* text);
    // The key when it names an entry of the area, else 0.
    int Key() const;
    const char* Text() const;
    // As Text and StyleIndex, the area's chain walked on from `mark` (see TextChainMark).
    const char* Text(TextChainMark& mark) const;
    int StyleIndex(bool check, TextChainMark& mark) const;
    std::uint8_t* Entry() const;
    // The entry's style index (0 when out of range with `check`, and without a string).
    int StyleIndex(bool check) const;
    const TextStyle* Style() const;
    // The store's answer, or `style` unchanged without a string.
    int SetStyle(int style);
    // Removes the string (the key becomes 0); false when the record has none.
    bool RemoveString();
    // The copied form of the string part: NUL-terminated text, a single 0 without one.
    std::string CopiedText() const;

private:
    std::uint8_t* record() const { return m_find(m_cursor); }

    CRecordCursor& m_cursor;
    FindRecord m_find;
    int m_keyOffset;
};

// The length of a NUL-terminated string at the start of `bytes` with its NUL, or -1 without one.
int TerminatedLength(CopiedData bytes);

}  // namespace model
