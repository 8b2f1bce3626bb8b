#include "store/selection_edits.h"

#include "store/cross_staff_counts.h"
#include "store/score_cursor.h"

namespace store {
namespace {

void mark(std::uint8_t* block, bool on) {
    if (block) block[0] = std::uint8_t(on ? block[0] | kBlockMarked : block[0] & ~kBlockMarked);
}

// Marks every staff of row 0's system, or only its current staff.
void markStaves(ScoreContext& ctx, bool on, bool all) {
    if (all) {
        DeselectStaff(ctx, kEditRow);
        for (int s = SelectStaff(ctx, kEditRow, 0); s; s = SelectStaff(ctx, kEditRow, kSelectNext)) {
            StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
            mark(b.data(), on);
            SetStaffRecordsSelected(b, on);
        }
        return;
    }
    StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
    mark(b.data(), on);
    SetStaffRecordsSelected(b, on);
}

void markSystems(ScoreContext& ctx, bool on, int level) {
    if (level >= kLevelSystem) {
        if (level == kLevelSystem) mark(CurrentSystemBlock(ctx, kEditRow).data(), on);
        markStaves(ctx, on, level == kLevelSystem);
        return;
    }
    DeselectSystem(ctx, kEditRow);
    for (int s = SelectSystem(ctx, kEditRow, 0); s; s = SelectSystem(ctx, kEditRow, kSelectNext)) {
        mark(CurrentSystemBlock(ctx, kEditRow).data(), on);
        markStaves(ctx, on, true);
        DeselectStaff(ctx, kEditRow);
    }
}

void markPages(ScoreContext& ctx, bool on, int level) {
    if (level >= kLevelPage) {
        if (level == kLevelPage) mark(CurrentPageBlock(ctx, kEditRow).data(), on);
        markSystems(ctx, on, level);
        return;
    }
    DeselectPage(ctx, kEditRow);
    for (int p = SelectPage(ctx, kEditRow, 0); p; p = SelectPage(ctx, kEditRow, kSelectNext)) {
        mark(CurrentPageBlock(ctx, kEditRow).data(), on);
        markSystems(ctx, on, kLevelPage - 1);
        DeselectSystem(ctx, kEditRow);
    }
}

}  // namespace

int MarkSelection(ScoreContext& ctx, int level, bool on) {
    const int rowLevel = CursorLevel(ctx, kEditRow);
    if (level > rowLevel) return 0;
    CursorPosition saved;
    GetCursorPosition(ctx, kEditRow, saved);
    if (level == kLevelScore) {
        DeselectScorePart(ctx, kEditRow);
        for (int p = SelectScorePart(ctx, kEditRow, 0); p; p = SelectScorePart(ctx, kEditRow, kSelectNext)) {
            mark(CurrentScorePartBlock(ctx, kEditRow).data(), on);
            markPages(ctx, on, kLevelScorePart - 1);
            DeselectPage(ctx, kEditRow);
        }
    } else if (level == kLevelScorePart) {
        mark(CurrentScorePartBlock(ctx, kEditRow).data(), on);
        markPages(ctx, on, kLevelScorePart - 1);
    } else {
        markPages(ctx, on, level);
    }
    ResetRowToScore(ctx, kEditRow);
    return SetCursorPosition(ctx, kEditRow, saved);
}

}  // namespace store
