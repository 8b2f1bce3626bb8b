// The selection kept in the score: a mark bit on each block (score part, page, system, staff)
// and the selected bit of each record.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/geometry.h"
#include "store/score_header.h"

namespace store {

// Bit 7 of byte 0 of a score-part, page, system or staff block: the whole block is selected.
inline constexpr std::uint8_t kBlockMarked = 0x80;

// Sets (on) or clears the marks below row 0's position at a level: 16 the whole score, 32 the
// current score part, 64 the page, 128 the system, 256 the staff; every record of the staves
// reached gets its selected bit set or cleared. Row 0 is put back on its score part, page,
// system and staff; the result is that last select's (0 when the level is deeper than row 0's).
int MarkSelection(ScoreContext& ctx, int level, bool on);

// Whether a stem of row 0's score part lies in a marked system, or is selected in a marked staff.
bool ScoreHasSelection(ScoreContext& ctx);
// The kind of the selection and where it starts (on row 3): 5 a marked score part, 4 a marked
// page, 3 a marked system (point: its left and top), 1 selected records in marked staves (point:
// the leftmost such record, the middle of the first marked staff), 0 nothing.
int FindSelectionStart(ScoreContext& ctx, platform::Point& point);
// The first selected record that a selection delete may take; -1 when none.
int FirstSelectedRecordOffset(StaffBlockRef block);

// Deletes the selected records (bySelection) or the stems of the voices flagged in `voiceMask`
// from row 0's staff, keeping stem, note, voice and cross-staff counts right; staff clefs, bar
// lines, signatures and beam records stay. `restRemoved` is set when a whole or multi-measure
// rest went. The number of bytes removed.
int DeleteSelectedRecords(ScoreContext& ctx, bool bySelection, const std::uint32_t* voiceMask, int* restRemoved);
int DeleteSelectionInStaff(ScoreContext& ctx, int* restRemoved);
// DeleteSelectedRecords by voice over the scope of a level (4: from row 0's system to the end
// of its score part), each staff with the mask of its part-staff reference, then the MIDI of
// the scope. MIDI sync is off meanwhile and then back as it was.
using VoiceMask = std::array<std::uint32_t, 4>;
int DeleteVoices(ScoreContext& ctx, int level, std::span<const VoiceMask> masks);
// Selects and deletes the records overlapping [x, x + width] (page x) in up to `staves` staves
// from row 0's staff on. True when anything went.
bool ClearRangeInStaves(ScoreContext& ctx, int staves, int x, int width, int* restRemoved);

// The score-wide index of row 0's system; row 0 onto the system with that index and its first
// staff (0 when there is none).
int CurrentSystemNumber(ScoreContext& ctx);
int SelectSystemByNumber(ScoreContext& ctx, int number);
// The row onto the source row's score part, page, system and staff: 1, or 0.
int SyncCursorRow(ScoreContext& ctx, int row, int source);
// From the row's level down, the first score part, page, system and staff.
int DescendToFirstStaff(ScoreContext& ctx, int row);
// Score part, page, system and staff in the bytes of a 32-bit address (the low byte of each).
std::int32_t PackStaffAddress(int scorePart, int page, int system, int staff);

}  // namespace store
