// The texts of a staff: strings of "text" records and lyric syllables of note columns, kept in
// the string area at the end of the staff's block and named by 16-bit keys the records hold.
//
// The area is part of the block bytes that files, the clipboard and undo snapshots carry. It
// fills the last L bytes of the block's allocation (L: header word 42; allocation: word 34);
// with E one past the allocation's last byte:
//
//   E - L            terminator: two zero 16-bit words
//   ...              older entries lie above newer ones (lower keys nearer E)
//   E - k - n + 4    the string's characters, then its zero byte
//   E - k            entry header of key k: i16 entry length n (string length + 5),
//   E - k + 2                               i16 text-style index
//   E - 1            last byte of the block
//
// A new block has L = 4, so the first string added gets key 4; each later one gets the area's
// length at the time it is added. Removing an entry closes its gap and lowers every key greater
// than its own by its length, in every "text" record (bytes 16-17) and "vrte" column (bytes
// 22-23) of the staff.
//
// Keys come from record bytes, so from files and the clipboard: a key is used only when it is
// the start of a well-formed entry of the chain that runs from key 4 down to the terminator.
#pragma once

#include <cstdint>

#include "store/block_layouts.h"

namespace model {

class ScoreEngine;
class TextStyle;

// Where a reader's last lookup in one staff's string area found its entry: a later lookup of a
// key at or above it walks the chain on from there instead of from key 4, so a pass over a
// staff's columns in order walks the chain once. Every key before the mark was checked on the
// way to it, so the answers are those of a walk from key 4 as long as nothing writes the block
// between the lookups: keep a mark for one pass that changes nothing (drawing, export). A mark
// is passed over when the area has moved or changed its length since it was taken.
struct TextChainMark {
    const std::uint8_t* end = nullptr;
    int length = 0;
    int key = 0;
};

class StaffTextStore {
public:
    // The staff at which cursor row `row` (0..3) of the engine stands; the engine is not owned.
    StaffTextStore(ScoreEngine* model, int row) : m_model(model), m_row(row) {}

    // The row's staff block, or a null view.
    store::StaffBlockRef GetStaffBlock() const;
    // The entry header of key k, or null when k names no entry of the area.
    std::uint8_t* GetEntry(int k) const;
    // The same answer, walking on from `mark` when it lies at or below k; a found entry becomes
    // the mark.
    std::uint8_t* GetEntry(int k, TextChainMark& mark) const;
    // The entry's zero-terminated characters (Windows-1252), or null.
    const char* GetString(int k) const;
    const char* GetString(int k, TextChainMark& mark) const;
    // Adds an entry with style 0, growing the block when it must; its key, or 0 (nothing changed)
    // when there is no room even after growing, or for a null text.
    int AddString(const char* text);
    // Removes the entry and lowers the keys above it; the bytes removed (its length), or 0 with
    // nothing changed when k names no entry.
    int RemoveString(int k);
    // Replaces the text of key k: in place when the length is the same, else by removing and
    // adding the entry (a new key, the old style). The key now holding the text, or 0; a null
    // text removes the entry and answers 0.
    int ReplaceString(int k, const char* text);
    // Stores a style index below the number of the engine's text styles; the style, or 0 when it
    // is out of range or k names no entry.
    int SetStyle(int k, int style);
    // The entry's style index; with `bounded`, 0 when it is not below the number of styles.
    int GetStyle(int k, bool bounded) const;
    int GetStyle(int k, bool bounded, TextChainMark& mark) const;
    // The entry's style in the engine's table, or null when its index is out of range.
    const TextStyle* GetStyleEntry(int k) const;
    // Lowers by n every key greater than k held by a "vrte" or "text" record of the staff;
    // answers how many keys changed.
    int ShiftKeys(int k, int n);

private:
    // The block with a consistent string area (4 <= L, the area inside the allocation and clear
    // of the stream), or a null view.
    store::StaffBlockRef areaBlock() const;

    ScoreEngine* m_model;
    int m_row;
};

}  // namespace model
