// Walks along a staff line (the staves with the same staff-layout index in consecutive systems)
// and small lookups the score-to-MIDI conversion asks of records and staves.
#pragma once

#include <array>
#include <cstdint>

#include "store/score_header.h"

namespace store {

// The staff of the row's system whose layout entry carries the layout index (byte 1), or kNone.
int FindStaffByLayoutIndex(ScoreContext& ctx, int row, int layoutIndex);

// Moves the row to the position (reusing what it has selected) and answers the record at the
// offset, or null. With byLayoutIndex the staff is named by its layout index.
std::uint8_t* SeekRecordAt(ScoreContext& ctx, int row, int scorePart, int page, int system, int staff, int offset,
                           bool byLayoutIndex);

// A position on a staff line; the walks update it.
struct StaffLinePosition {
    int scorePart = 0;
    int page = 0;
    int system = 0;
    int staff = 0;
    int offset = 0;
};
// The record after the position on its staff line, continuing into the following systems and
// pages (and score parts when `wholeScore`); null at the end. A system without the line is
// passed over.
std::uint8_t* NextRecordOnStaffLine(ScoreContext& ctx, int row, StaffLinePosition& pos, bool wholeScore);
// The next record of the type on the line, after the position (or at it with includeStart);
// null with the position unchanged when there is none.
std::uint8_t* FindNextRecordOfType(ScoreContext& ctx, int row, StaffLinePosition& pos, int recordType,
                                   bool includeStart, bool wholeScore);

// Up to `length` (at most 4) bytes from byte 4 of the row's staff's layout entry; their number.
int CopyStaffTableEntry(ScoreContext& ctx, int row, std::uint8_t* buffer, int length);

// The staff steps of the notes under an arpeggio, sorted in its direction; at most
// kMaxArpeggioNotes are listed, further notes are left out.
inline constexpr int kMaxArpeggioNotes = 30;
struct ArpeggioNoteList {
    int columnOffset = 0;
    int arpeggioOffset = 0;
    int count = 0;
    std::uint8_t spread = 0;  // the arpeggio's byte 22
    std::array<std::uint8_t, kMaxArpeggioNotes> steps{};
};
int CollectArpeggioNotes(ArpeggioNoteList& list, ScoreContext& ctx, int row);

// For each of four voice bytes: 0 stays 0, else table[4 x index + (byte & 3)].
void MapVoiceParts(std::uint8_t* map, const std::uint8_t* voiceBytes, const std::uint8_t* table);

}  // namespace store
