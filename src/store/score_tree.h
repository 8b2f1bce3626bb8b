// Building and releasing the block tree of a score.
//
// InsertChildBlock is the one way a score part, page, system or staff block enters a context:
// it keeps each parent's handle array dense and in order and leaves row 0 on the new block. The
// structure edits build on it and initialise the new block by level; InsertStaff is that for a
// staff (rectangle, size and first records).
#pragma once

#include "store/score_header.h"
#include "store/short_rect.h"

namespace store {

// Inserts a new zeroed child block of `childLevel` (32, 64, 128 or 256) into the element that
// row 0 holds at the level above, and selects it on row 0. Position 0 inserts first, a positive
// one after row 0's current child, a negative one before it; while row 0 has nothing of that
// level selected only 0 is accepted (any position when the parent has no children). Answers 1,
// or 0 with nothing changed when row 0 is above the parent level, the parent is full or memory
// is short. Rows 1 to 3 are not adjusted.
int InsertChildBlock(ScoreContext& ctx, int childLevel, int position);

// Inserts a staff into row 0's system as InsertChildBlock does, with the given rectangle, an
// allocated size of 1,024 bytes and its first records (InitStaffRecords). Answers 1 or 0.
int InsertStaff(ScoreContext& ctx, int position, const ShortRect& rect);

// Frees a header with every context it holds, their blocks (a staff block shared by several
// contexts once) and the staff snapshots. The header pointer is invalid afterwards; when it
// was the current score, no score is current.
void DestroyScoreHeader(ScoreHeader* header);

}  // namespace store
