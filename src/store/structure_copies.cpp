/*
 * Copies structure from the element under the source's row 3 into the target at its row 0, either
 * one element at a time or with everything below it. A tree copy first inserts the element itself,
 * then copyChildren walks the source's children and calls the next level's tree copy, down to the
 * staves, which are passed on by handle instead of being copied. The two cursor rows are the only
 * link between the steps: each insert has to leave target row 0 on the new element, and each
 * nested copy has to bring source row 3 back to its own level, or the next child would be looked
 * for in the wrong place.
 */
#include "store/structure_copies.h"

#include <cstring>

#include "store/score_cursor.h"
#include "store/structure_edits.h"

namespace store {
namespace {

void copyBytes(std::uint8_t* to, const std::uint8_t* from, int n) { std::memmove(to, from, std::size_t(n)); }

// Copies of every child of source row 3's element, appended one after the other on target
// row 0; row 3 then goes back to the element's level.
template <class CopyChild>
int copyChildren(ScoreContext& target, ScoreContext& source, int (*select)(ScoreContext&, int, int),
                 int level, CopyChild&& copyChild) {
    int ok = 1;
    // The first child goes in at position 0, when target row 0 stands on the new parent; later
    // ones at 1, after the sibling just made. Three pages are inserted with 0, 1, 1. On a refusal
    // the walk stops, and the children copied so far stay in the target.
    for (int position = 0; select(source, kWalkRow, kSelectNext); position = 1) {
        if (!copyChild(target, position, source)) {
            ok = 0;
            break;
        }
    }
    // Also reached after a refused child, so the source row is put back on failure too. With no
    // children the row never went deeper and nothing is deselected.
    if (CursorLevel(source, kWalkRow) > level) {
        if (level == kLevelScorePart) DeselectPage(source, kWalkRow);
        else if (level == kLevelPage) DeselectSystem(source, kWalkRow);
        else DeselectStaff(source, kWalkRow);
    }
    return ok;
}

}  // namespace

int InsertScorePartCopy(ScoreContext& target, int position, ScoreContext& source) {
    if (CursorLevel(source, kWalkRow) != kLevelScorePart) return 0;
    ScorePartBlockRef from = CurrentScorePartBlock(source, kWalkRow);
    if (!InsertScorePart(target, position, from.longName(), from.shortName())) return 0;
    ScorePartBlockRef to = CurrentScorePartBlock(target, kEditRow);
    // These copies must follow the insert: InsertScorePart writes the target's effective page
    // format into the new part, and the source's format has to replace it.
    copyBytes(to.pageFormat().data(), from.pageFormat().data(), PageFormatRef::kSize);
    copyBytes(to.staffArea().data(), from.staffArea().data(), ScorePartStaffAreaRef::kSize);
    copyBytes(to.data(), from.data(), 4);
    to.setHeaderY(from.headerY());
    to.setHeaderSwitches(from.headerSwitches());
    // Title and composer belong to the context, not the part. Within one context they are already
    // in place, and memcpy must not be given overlapping ranges.
    if (&target != &source) {
        std::memcpy(target.title, source.title, sizeof target.title);
        std::memcpy(target.composer, source.composer, sizeof target.composer);
    }
    return 1;
}

int InsertPageCopy(ScoreContext& target, int position, ScoreContext& source) {
    if (CursorLevel(source, kWalkRow) < kLevelPage) return 0;
    PageBlockRef from = CurrentPageBlock(source, kWalkRow);
    if (!InsertPage(target, position)) return 0;
    PageBlockRef to = CurrentPageBlock(target, kEditRow);
    // Replaces the format InsertPage has just applied from the target.
    copyBytes(to.pageFormat().data(), from.pageFormat().data(), PageFormatRef::kSize);
    copyBytes(to.data() + 26, from.data() + 26, PageBlockRef::kImagePathSize);
    to.setImageIndex(from.imageIndex());
    to.setFlags(from.flags());
    return 1;
}

int InsertSystemCopy(ScoreContext& target, int position, ScoreContext& source) {
    if (CursorLevel(source, kWalkRow) != kLevelSystem) return 0;
    SystemBlockRef from = CurrentSystemBlock(source, kWalkRow);
    // InsertSystem is not used here because it would apply the target's staff layout and create
    // staves; the copy must start empty so that the shared staves can be added.
    if (!InsertChildBlock(target, kLevelSystem, position)) return 0;
    SystemBlockRef to = CurrentSystemBlock(target, kEditRow);
    to.rect().set(from.rect().get());
    copyBytes(to.staffLayout().data(), from.staffLayout().data(), StaffLayoutRef::kSize);
    to.setFlags(from.flags());
    return 1;
}

int InsertSharedStaff(ScoreContext& target, int position, ScoreContext& source) {
    if (CursorLevel(source, kWalkRow) < kLevelStaff || CursorLevel(target, kEditRow) < kLevelSystem) return 0;
    return InsertChildHandle(target, kLevelStaff, position, source.rows[kWalkRow].staffHandle);
}

int CopySystemTree(ScoreContext& target, int position, ScoreContext& source) {
    if (!InsertSystemCopy(target, position, source)) return 0;
    return copyChildren(target, source, SelectStaff, kLevelSystem, InsertSharedStaff);
}

int CopyPageTree(ScoreContext& target, int position, ScoreContext& source) {
    if (!InsertPageCopy(target, position, source)) return 0;
    // The source row may stand on a system of this page, and the walk would then begin after it;
    // from page level it begins at the first system.
    if (CursorLevel(source, kWalkRow) > kLevelPage) DeselectSystem(source, kWalkRow);
    return copyChildren(target, source, SelectSystem, kLevelPage, CopySystemTree);
}

int CopyScorePartTree(ScoreContext& target, int position, ScoreContext& source) {
    if (!InsertScorePartCopy(target, position, source)) return 0;
    return copyChildren(target, source, SelectPage, kLevelScorePart, CopyPageTree);
}

}  // namespace store
