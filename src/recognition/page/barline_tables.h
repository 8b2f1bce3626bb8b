// The page tables of bar lines and the candidate runs of the latest column scan.
//
// A BarlineTable has one row per stave of the StaveSystemList. Slot 0 of a row is its header; slots
// 1 .. 149 hold entries in increasing x. Two tables exist per page: BarlinesOnPage (the bar lines of
// each stave) and SpaceBarLines (strokes in the gap above a stave, kept in the lower stave's row;
// after the system merge the first stave of each system holds the merged list of the system).
// A full row refuses further entries.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace recognition::page {

inline constexpr int kBarlineRows = 36;
inline constexpr int kBarlineRowSlots = 150;  // slot 0 is the header
inline constexpr int kMaxBarlineEntries = kBarlineRowSlots - 1;

// Kind bits of a BarlinesOnPage entry (0 marks a slot to be dropped).
inline constexpr int kBarAccepted = 0x01;
inline constexpr int kBarThin = 0x02;
inline constexpr int kBarThick = 0x04;
inline constexpr int kBarStaveStart = 0x08;
inline constexpr int kBarRepeatDots = 0x10;
inline constexpr int kBarTooWide = 0x20;
// Kind of a merged SpaceBarLines entry; 0x20 marks a stroke left of the stave.
inline constexpr int kGapMerged = 4;
inline constexpr int kGapLeftOfStave = 0x20;

struct BarlineEntry {
    int x0 = 0;  // left column
    int y0 = 0;  // top
    int x1 = 0;  // right column, exclusive
    int y1 = 0;  // bottom
    int kind = 0;
    friend bool operator==(const BarlineEntry&, const BarlineEntry&) = default;
};

struct BarlineRowHeader {
    int end = 0;              // one past the last entry: 1 for an empty row, 0 for a row never filled
    int cursor = 0;           // read position of the system merge; system bar lines ending at the top
    int belowOrFirstIndex = 0;// system bar lines ending at the bottom; later the first non-bracket entry
    int endsAbove = 0;        // scratch of the system pass, 0 between passes
    int endsBelow = 0;
};

struct BarlineRow {
    BarlineRowHeader header;
    std::array<BarlineEntry, kBarlineRowSlots> slots{};  // slots[0] unused

    int entryCount() const { return header.end > 1 ? header.end - 1 : 0; }
    BarlineEntry& entry(int slot) { return slots[std::size_t(slot)]; }
    const BarlineEntry& entry(int slot) const { return slots[std::size_t(slot)]; }
    // Appends after the last entry; false when the row is full.
    bool append(const BarlineEntry& e);
    // Inserts at `slot` (1 .. end), moving later entries up; false when the row is full or the
    // slot lies outside.
    bool insertAt(int slot, const BarlineEntry& e);
    // Removes the entry at `slot`, moving later entries down; false when there is none.
    bool removeAt(int slot);
};

struct BarlineTable {
    std::array<BarlineRow, kBarlineRows> rows{};
    void clear() { rows = {}; }
    BarlineRow& row(int stave) { return rows[std::size_t(stave)]; }
    const BarlineRow& row(int stave) const { return rows[std::size_t(stave)]; }
};

// Runs of consecutive candidate columns of the latest column scan (at most 99).
inline constexpr int kMaxCandidateRuns = 99;
struct CandidateRun {
    int x = 0;      // first column
    int width = 0;  // columns
};
using CandidateRunTable = std::vector<CandidateRun>;

std::string dump(const BarlineRow& row);

}  // namespace recognition::page
