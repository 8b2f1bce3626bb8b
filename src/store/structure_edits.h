// Inserting and deleting score parts, pages, systems and staves, building a system's staves
// from a staff layout, applying a page format down the tree, and small structure questions.
//
// All edits act on cursor row 0 and record no undo steps (the edit bracket and the score
// versions do that around them). Inserts leave row 0 on the new element (a new system on its
// staves) and rows 1 to 3 alone; deletes leave row 0 on the deleted element's parent and reselect
// rows 0 to 3 by index. Refusals (a limit reached, a row above the level needed, a non-zero
// position while nothing of the level is selected) answer 0 and change nothing.
//
// Staff blocks are never freed by a delete while any version of the score holds them: older
// versions keep theirs until their release.
#pragma once

#include "store/score_header.h"
#include "store/score_tree.h"

namespace store {

// Position arguments: 0 the first place, positive after row 0's current element, negative
// before it; any position when the parent is empty, only 0 while nothing of the level is
// selected.
//
// A score part: its voices reset, its names copied (at most 127 and 15 characters, null as
// empty) and the page format in force stored in it. Row 0 at score level or deeper.
int InsertScorePart(ScoreContext& ctx, int position, const char* longName, const char* shortName);
// A page with the page format in force. Row 0 at score-part level or deeper.
int InsertPage(ScoreContext& ctx, int position);
// A system with the rectangle and the staves of the staff layout in force; row 0 ends on its
// last new staff (on the system when the layout is empty). Row 0 at page level or deeper.
int InsertSystem(ScoreContext& ctx, int position, const ShortRect& rect);

// Delete the element row 0 holds with everything below it. A score part is kept when it is the
// only one; a system is kept while its staves may not be taken out (RemoveStaffFromSystem).
int DeleteScorePart(ScoreContext& ctx);
int DeletePage(ScoreContext& ctx);
int DeleteSystem(ScoreContext& ctx);
// Takes row 0's staff out of its system without freeing a block that another version holds.
// On the current version of a score it is refused while staff snapshots wait to be redone, and
// it first makes room in the undo rings as they require.
int RemoveStaffFromSystem(ScoreContext& ctx);

// One staff per entry of row 0's staff layout in force, after the current one, each with the
// rectangle (0, 0, 0, y): y runs down by the entries' staff heights and distances. Each entry's
// staff-number byte becomes its index. Row 0 at system level or deeper; always 1.
int CreateSystemStaves(ScoreContext& ctx);

// Stores the format at the row's level and below it: at score level in every score part and
// page (row ending on score part 0), at score-part level in every page of it (row ending on page
// 0). Refused (0) at system level or deeper and for a null format; else the final select's
// result (1 at page level).
int ApplyPageFormatDown(ScoreContext& ctx, int row, PageFormatRef format);
// Gives the system the row holds (exactly at system level) the layout: an empty own table
// takes a copy first, then the staves follow it (SyncSystemStaves, on row 0). 0 for a null
// table or a row not at system level.
int ApplyStaffLayoutToSystem(ScoreContext& ctx, int row, StaffLayoutRef table);
// Makes the staves of row 0's system follow a new layout. Both tables list staves in order of
// rising part-staff references; staves whose reference is missing from the new table are taken
// out (RemoveStaffFromSystem), new references get new staves with an empty rectangle. The last
// entry of the new table takes the distance of the system table's last entry, then the new
// table replaces the system's. Answers 1; 0 when row 0 is above system level or a staff could
// not be inserted or taken out.
int SyncSystemStaves(ScoreContext& ctx, StaffLayoutRef systemTable, StaffLayoutRef newTable);

// Moves a row with a system selected to the next (kSelectNext) or previous (-1) system of its
// score part, across page ends, and on to a staff of it. Answers the row's level, or 0 with the
// row unchanged at the score part's ends or for another direction.
int StepSystemOnRow(ScoreContext& ctx, int row, int direction);

// The page's image path (256 characters) and image index; null and 0 above page level.
const char* PageImagePath(ScoreContext& ctx, int row);
int PageImageIndex(ScoreContext& ctx, int row);
// Answers the old index (0 above page level, and then nothing is stored).
int SetPageImageIndex(ScoreContext& ctx, int row, int index);
// Page 0 of score part 0; the last page of the last score part.
bool IsAtFirstPage(ScoreContext& ctx, int row);
bool IsAtLastPage(ScoreContext& ctx, int row);

}  // namespace store
