// A staff block being read from a file, held in a growable buffer until it is complete: its
// header words, its record stream and the string area at its end.
//
// String area (the last L bytes of the allocation, L = word 42; E = one past the last byte):
//
//   E - L ... terminator (4 zero bytes) ... | chars | 0 | i16 length n | i16 style | E - k ...
//                                            ^ E - k - n + 4          ^ entry of key k at E - k
//
// An entry's length n is its string's length + 5; "vrte", "grcn" and "text" records name their
// strings by key (bytes 22, 22 and 16). The string operations keep those keys right when an
// entry moves, and the header words consistent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/block_layouts.h"

namespace document::enf {

class StaffImage {
public:
    std::vector<std::uint8_t> bytes;

    store::StaffBlockRef block() { return store::StaffBlockRef(bytes.data()); }
    int allocatedSize() { return block().allocatedSize(); }
    int stringAreaLength() { return block().stringAreaLength(); }

    // Adds 1,024 zero bytes before the string area; false (nothing changed) past the 16-bit limit.
    bool grow();

    // The stream offsets of every record, 'sbeg' to 'send' (the stream must be valid).
    std::vector<int> recordOffsets();

    // The string of key k, or nothing when k names no well-formed entry.
    std::optional<std::string> stringAt(int key);
    int styleAt(int key);  // -1 for a bad key
    void setStyleAt(int key, int style);
    // Adds a string with style 0 and answers its key; 0 when the block cannot hold it.
    int addString(const std::string& text);
    // Removes the entry of key k and lowers the keys of the entries below it; its length, or 0.
    int removeString(int key);
    // Replaces the text of key k (k 0 adds one): in place when the length stays, else a new
    // entry with the old style. Answers the key now holding the text, 0 on failure.
    int replaceString(int key, const std::string& text);

private:
    // The entry of key k when it is well-formed, else a null view.
    store::StaffStringEntryRef entryAt(int key);
    void shiftKeys(int key, int by);
};

}  // namespace document::enf
