// Versions of a score: a structural edit works on a copy of the current version and then makes
// a new version from it, keeping the old one for undo.
//
// A header holds a ring of eight version slots (oldest, base B, current S, newest T; the valid
// versions are those after B up to T) and one working context while an edit is prepared. A
// copied score part, page or system is a new block, a copied staff the same block: versions
// share their unchanged staff blocks. The records in a shared block belong to the current
// version; every other version's records wait in its slot's snapshot file and are loaded back
// when it becomes current. A staff block is freed once no context holds it.
//
// The edit, as the document drives it:
//   CreateWorkingContext, CopyCurrentToWorking, FollowCurrentContext    (begin)
//   ... structure edits on the working context (row 0) ...
//   PushContextSlot, CopyWorkingContextHeader, the engine rebuilds the new version from the
//   working context, FreeWorkingContext, FollowPreviousContext          (end)
#pragma once

#include "store/score_header.h"

namespace store {

// A new working context (an old one is freed first), rows at score level; null when memory is
// short (the memory message was shown).
ScoreContext* CreateWorkingContext(ScoreHeader* header);
// Copies the current version into the working context: tables (CopyContextHeader) and every
// score part tree, sharing the staves. 0 when either is missing or the current version has no
// score part. Row 3 of the current version is left where it was.
int CopyCurrentToWorking(ScoreHeader* header);
// Rows 0 to 2 of the working context onto the staff block row 0 of the current version holds
// (FollowStaffInContext); FollowPreviousContext does the same for the current version after
// the version before it.
int FollowCurrentContext(ScoreHeader* header);
int FollowPreviousContext(ScoreHeader* header);
// Makes a new, empty current version and records a context step: redo steps are dropped, the
// current version's records go to its slot's snapshot file, the next slot becomes current and
// newest (oldest steps are dropped while the ring is full). Null, with nothing recorded, when a
// drop fails, row 0 of the current version is below score level, the current version is not
// the newest or its records cannot be written; null with both undo flags cleared when memory
// is short.
ScoreContext* PushContextSlot(ScoreHeader* header);
// The working context's tables into the new current version.
int CopyWorkingContextHeader(ScoreHeader* header);
// Frees the working context with its score part, page and system blocks. Its staff blocks stay
// for the versions that hold them; a staff block that no version holds (one made during the
// edit and not taken over) is freed with it.
int FreeWorkingContext(ScoreHeader* header);

// The tables of a version into another: staff sizes and part table, page format, title and
// composer, tempo, first measure offset, beat unit, a copy of the tempo block, the channel
// rotation, solo pair, use counts, port values and port flag. The target's rows go to score
// level with every index -1; source row 3 goes to score level. 1 (0 for the same context).
int CopyContextHeader(ScoreContext& target, ScoreContext& source);
// Puts rows 0 to 2 of `target` on the staff whose block row 0 of `source` holds; when the target
// does not have that block, on the first block the target has of the source's staves after it,
// then of the source's staves from the start; on score part 0, page 0, system 0, staff 0 when
// none. Source rows do not move. Always 1.
int FollowStaffInContext(ScoreContext& target, ScoreContext& source);

// Releases the version in a slot: its score part, page and system blocks, its staff blocks that
// no other context holds, its tempo block and the context itself. Its snapshot file is the
// caller's. Always 1.
int ReleaseContextSlot(ScoreHeader* header, int slot);
// Frees row 0's staff block of `ctx` and takes it out of its system when no other staff of any
// version holds it (not while the working context is being freed). 0 when row 0 is above staff
// level.
int ReleaseStaffIfUnshared(ScoreHeader* header, ScoreContext& ctx);

// A copy of a movable block of `size` bytes (read through sourceData when given); null handle
// and pointer for a null source or size 0. The copy is not locked. 0 when memory is short.
int DuplicateGlobalBlock(BlockHandle& outHandle, std::uint8_t*& outData, BlockHandle source,
                         const std::uint8_t* sourceData, int size);
// Frees the context's tempo-controller block.
void FreeTempoBlock(ScoreContext& ctx);

}  // namespace store
