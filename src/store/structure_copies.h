// Copying score parts, pages and systems from one score context into another: the score
// versions copy the current version into the working context of an edit, and the reflow builds a
// new version from the working context.
//
// Each operation inserts into `target` at a position as the inserts of structure_edits.h do (on
// target row 0) what `source` row 3 stands on. A copied score part, page or system is a new
// block; a copied staff is the same staff block, shared by both contexts. Answers 1, or 0 when a
// row is not at the level needed or an insert is refused.
#pragma once

#include "store/score_header.h"

namespace store {

// Source row 3 exactly at score-part level: a new score part with the source's names, page
// format, staff layout, staff names, voice settings, flags and header settings (not its voice
// limit byte); the source context's title and composer go to the target context.
int InsertScorePartCopy(ScoreContext& target, int position, ScoreContext& source);
// Source row 3 at page level or deeper: its page format, image path and index and flags.
int InsertPageCopy(ScoreContext& target, int position, ScoreContext& source);
// Source row 3 exactly at system level: its rectangle, own staff layout and flags, no staves.
int InsertSystemCopy(ScoreContext& target, int position, ScoreContext& source);
// Source row 3 on a staff, target row 0 at system level or deeper: the staff block itself.
int InsertSharedStaff(ScoreContext& target, int position, ScoreContext& source);

// The copy insert of row 3's level followed by copies of everything below it, each child
// appended after the previous one; staves are shared. Row 3 of the source ends on the level it
// started at.
int CopyScorePartTree(ScoreContext& target, int position, ScoreContext& source);
int CopyPageTree(ScoreContext& target, int position, ScoreContext& source);
int CopySystemTree(ScoreContext& target, int position, ScoreContext& source);

}  // namespace store
