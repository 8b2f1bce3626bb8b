// The cross-staff note counts of staff headers, and the selected bit of a whole staff.
//
// A note can be drawn on the staff above (note placement bit 0x20) or below (0x10) its own. The
// staff it reaches counts it: header word 30 counts the notes of the staff above flagged 0x10,
// word 32 the notes of the staff below flagged 0x20. Drawing reads the counts to know which
// neighbour to search.
//
// The counting functions take a row with a system selected (others are ignored) and read the
// neighbouring staves' blocks directly, so the row's position and record slots stay as they are.
#pragma once

#include "store/score_header.h"

namespace store {

// Recounts every staff of the row's system (systems of fewer than two staves are left alone).
void CountCrossStaffNotes(ScoreContext& ctx, int row);
// Recounts the row's current staff only and writes its counts into its neighbours.
void UpdateNeighbourCrossCounts(ScoreContext& ctx, int row);
// One note of the row's current staff changed its placement bits from `oldFlags` to
// `newFlags`: the neighbour it leaves or reaches counts one less or one more. When both bits
// changed only the staff below is adjusted.
void AdjustCrossStaffCounts(ScoreContext& ctx, int row, int oldFlags, int newFlags);

// Sets (on) or clears the selected bit of every record of the staff's stream.
void SetStaffRecordsSelected(StaffBlockRef block, bool on);

}  // namespace store
