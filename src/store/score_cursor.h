// Cursor rows: the one way into a score's blocks.
//
// Each ScoreContext has four rows (row 0 the editing position, rows 1 and 2 the two views, row 3
// whole-score walks). A row selects at most one score part, one page of it, one system of that
// page and one staff of that system, keeps those blocks locked and remembers a record position
// in every staff of its system.
//
// Select functions take an index: 0 the first child, kSelectNext the next one (the first when
// nothing of that level is selected), a negative value relative to the current index (-1 the
// previous). They answer the new level, or 0 with the row exactly as it was. So
//   for (int p = SelectPage(ctx, 3, kSelectNext); p; p = SelectPage(ctx, 3, kSelectNext)) ...
// visits every page and ends on the last one, still selected.
#pragma once

#include <cstdint>

#include "store/score_header.h"

namespace store {

// A saved row position: the four indexes (-1 where nothing is selected) and the record slot of
// the staff. Meaningful only while the structure it names is unchanged.
struct CursorPosition {
    std::int16_t scorePartIndex = -1;
    std::int16_t pageIndex = -1;
    std::int16_t systemIndex = -1;
    std::int16_t staffIndex = -1;
    std::int16_t previousTopLevel = 0;
    std::int16_t column = 0;
    std::int16_t stem = 0;
    std::int16_t note = 0;
    std::int16_t previous = 0;
    std::int16_t current = 0;
    std::int16_t currentRecord = 0;  // the current record offset once more
};

// Rows are 0..3; any other row number makes every function fail (0, -1 or null).
ScoreCursor* CursorRow(ScoreContext& ctx, int row);

int SelectScorePart(ScoreContext& ctx, int row, int index);  // 32 or 0
int SelectPage(ScoreContext& ctx, int row, int index);       // 64 or 0; sets pageDescriptor()
int SelectSystem(ScoreContext& ctx, int row, int index);     // 128 or 0
int SelectStaff(ScoreContext& ctx, int row, int index);      // 256 or 0

// Each answers its level when the row ends there (also when it already was there), 0 when the
// row is above that level.
int DeselectStaff(ScoreContext& ctx, int row);
int DeselectSystem(ScoreContext& ctx, int row);  // clears the record slots of all staves
int DeselectPage(ScoreContext& ctx, int row);
int DeselectScorePart(ScoreContext& ctx, int row);
int ResetRowToScore(ScoreContext& ctx, int row);  // always 16

int CursorLevel(ScoreContext& ctx, int row);
int ScorePartCount(ScoreContext& ctx, int row);
int PageCount(ScoreContext& ctx, int row);    // kNone when no score part is selected
int SystemCount(ScoreContext& ctx, int row);  // kNone when no page is selected
int StaffCount(ScoreContext& ctx, int row);   // kNone when no system is selected
int CurrentScorePartIndex(ScoreContext& ctx, int row);  // kNone above that level
int CurrentPageIndex(ScoreContext& ctx, int row);
int CurrentSystemIndex(ScoreContext& ctx, int row);
int CurrentStaffIndex(ScoreContext& ctx, int row);

// The selected blocks of a row (null views above their level).
ScorePartBlockRef CurrentScorePartBlock(ScoreContext& ctx, int row);
PageBlockRef CurrentPageBlock(ScoreContext& ctx, int row);
SystemBlockRef CurrentSystemBlock(ScoreContext& ctx, int row);
StaffBlockRef CurrentStaffBlock(ScoreContext& ctx, int row);
// The record slot of the row's current staff, null above staff level.
StaffRecordSlot* CurrentStaffSlot(ScoreContext& ctx, int row);

const char* CurrentScorePartName(ScoreContext& ctx, int row);       // 128 characters, or null
const char* CurrentScorePartShortName(ScoreContext& ctx, int row);  // 16 characters, or null
ShortRectRef CurrentSystemRect(ScoreContext& ctx, int row);
ShortRectRef CurrentStaffRect(ScoreContext& ctx, int row);

// The selected staff's left and right indent words, in dots.
class StaffMarginsRef : public ByteView {
public:
    using ByteView::ByteView;
    QV_FIELD_I16(left, setLeft, 0)
    QV_FIELD_I16(right, setRight, 2)
};
StaffMarginsRef CurrentStaffMargins(ScoreContext& ctx, int row);

// The PageFormat stored at the row's level (the page's at 64 and deeper, the score part's at 32,
// the score's at 16) and the one in force: the deepest selected level's whose word 0 is set.
PageFormatRef LevelPageFormat(ScoreContext& ctx, int row);
PageFormatRef EffectivePageFormat(ScoreContext& ctx, int row);
// The system's own table exactly at level 128, else the score part's; the layout in force is
// the system's own while its set mark is non-zero.
StaffLayoutRef LevelStaffLayout(ScoreContext& ctx, int row);
StaffLayoutRef EffectiveStaffLayout(ScoreContext& ctx, int row);

void GetCursorPosition(ScoreContext& ctx, int row, CursorPosition& out);
// Selects the saved indexes in turn (stopping at the first that is -1 or fails) and, when the
// staff is selected, restores its slot. Answers the level reached.
int SetCursorPosition(ScoreContext& ctx, int row, const CursorPosition& pos);
// Resets the row to score level and selects the saved row's four indexes: 1 when all succeed,
// else 0 with the row where the first failure left it.
int SelectSavedRow(ScoreContext& ctx, int row, const ScoreCursor& saved);
// Makes `target` select the staff of `source` with the same record slot: 1, or kNone when a
// select failed or the source holds no staff (the target then stands where the source does).
int CopyCursorRow(ScoreContext& ctx, int source, int target);

}  // namespace store
