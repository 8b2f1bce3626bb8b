/*
 * Moves cursor rows through a tree of score, score part, page, system and staff, keeping the block
 * of each selected level locked and its pointer in the row. A level constant is twice its
 * parent's, so halving or doubling it moves one step. Selections go through selectChild, which
 * leaves the old child and the levels under it before it locks the new one. The staff slots of a
 * system hold a record position for each staff and are cleared when the system is left. Saved
 * positions are restored by selecting again from the top.
 */
#include "store/score_cursor.h"

#include <algorithm>
#include <cstring>

namespace store {
namespace {

// These accessors return references so that one routine can read and write any level's field. The
// score has none, so passing its level would reach the staff's.
std::int16_t& indexAt(ScoreCursor& r, int level) {
    switch (level) {
        case kLevelScorePart: return r.scorePartIndex;
        case kLevelPage: return r.pageIndex;
        case kLevelSystem: return r.systemIndex;
        default: return r.staffIndex;
    }
}

BlockHandle& handleAt(ScoreCursor& r, int level) {
    switch (level) {
        case kLevelScorePart: return r.scorePartHandle;
        case kLevelPage: return r.pageHandle;
        case kLevelSystem: return r.systemHandle;
        default: return r.staffHandle;
    }
}

std::uint8_t*& pointerAt(ScoreCursor& r, int level) {
    switch (level) {
        case kLevelScorePart: return r.scorePart;
        case kLevelPage: return r.page;
        case kLevelSystem: return r.system;
        default: return r.staff;
    }
}

// Children of the row's element at childLevel / 2. Counts read from blocks are clamped to the
// capacity of the handle array, so a damaged count cannot index past it.
int childCount(ScoreContext& ctx, const ScoreCursor& r, int childLevel) {
    int n = 0, cap = 0;
    switch (childLevel) {
        case kLevelScorePart: n = ctx.scorePartCount; cap = kMaxScoreParts; break;
        case kLevelPage: n = ScorePartBlockRef(r.scorePart).pageCount(); cap = kMaxPages; break;
        case kLevelSystem: n = PageBlockRef(r.page).systemCount(); cap = kMaxSystems; break;
        default: n = SystemBlockRef(r.system).staffCount(); cap = kMaxStaves; break;
    }
    return std::clamp(n, 0, cap);
}

// The index must already lie below childCount, and the parent's block must be locked.
BlockHandle childHandle(ScoreContext& ctx, const ScoreCursor& r, int childLevel, int i) {
    switch (childLevel) {
        case kLevelScorePart: return ctx.scorePartHandles[i];
        case kLevelPage: return ScorePartBlockRef(r.scorePart).pageHandle(i);
        case kLevelSystem: return PageBlockRef(r.page).systemHandle(i);
        default: return SystemBlockRef(r.system).staffHandle(i);
    }
}

// Leaves `level` (when the row is at it or deeper), unlocking its block.
void leaveLevel(ScoreCursor& r, int level) {
    if (r.level < level) return;
    std::uint8_t*& p = pointerAt(r, level);
    // The unlock needs the handle the block was locked with, so a level must be left before
    // selectChild stores a new handle for it.
    if (p) platform::unlockBlock(handleAt(r, level));
    p = nullptr;
    indexAt(r, level) = -1;
    // Slots belong to the staves of one system; without the clearing, offsets from the old system
    // would be applied to the streams of the next.
    if (level == kLevelSystem) std::memset(r.slots, 0, sizeof r.slots);
    r.level = std::int16_t(level / 2);
}

// Deselects the row down to `level` (the row must be at it or deeper).
void deselectTo(ScoreCursor& r, int level) {
    for (int l = kLevelStaff; l > level; l /= 2) leaveLevel(r, l);
}

// Here level is the one to keep. A row already at it changes nothing and still answers level; a
// row that has not reached it answers 0.
int deselect(ScoreContext& ctx, int row, int level) {
    ScoreCursor* r = CursorRow(ctx, row);
    if (!r || r->level < level) return 0;
    deselectTo(*r, level);
    return level;
}

// Runs once the page is selected, since the format is looked up through the row. The descriptor is
// not kept per row: the latest page selected with a valid size sets it, otherwise the old values
// stay.
void updatePageGeometry(ScoreContext& ctx, int row) {
    PageFormatRef f = EffectivePageFormat(ctx, row);
    if (!f || !f.hasValidSize()) return;
    PageDescriptor& d = pageDescriptor();
    d.width = std::uint16_t(f.pageWidth());
    d.height = std::uint16_t(f.pageHeight());
    // Bytes per line at one bit per dot, rounded up to a multiple of 4: width 50 gives 81 >> 3 =
    // 10, then 8, which holds 64 dots.
    d.stride = std::uint16_t(((f.pageWidth() + 31) >> 3) & ~3);
}

// The parent level must already be selected. The index is checked first, so one out of range
// answers 0 with the old selection intact. A failed lock comes after the old child is left, so it
// leaves the row at the parent.
int selectChild(ScoreContext& ctx, int row, int childLevel, int index) {
    ScoreCursor* r = CursorRow(ctx, row);
    const int parent = childLevel / 2;
    if (!r || r->level < parent) return 0;
    const int current = r->level >= childLevel ? indexAt(*r, childLevel) : -1;
    const int requested = std::int16_t(index);
    int i = requested;
    if (r->level == parent && requested == kSelectNext) {
        i = 0;
    } else {
        // A negative index counts back from the current child: -1 on child 3 gives 2, on child 0
        // it gives -1 and fails. With no child selected current is -1, so the sum stays negative.
        if (i < 0) i += current;
        if (i == kSelectNext) i = current + 1;
        if (i < 0) return 0;
    }
    if (i >= childCount(ctx, *r, childLevel)) return 0;

    const BlockHandle h = childHandle(ctx, *r, childLevel, i);
    deselectTo(*r, parent);
    indexAt(*r, childLevel) = std::int16_t(i);
    handleAt(*r, childLevel) = h;
    std::uint8_t* p = LockScoreBlock(h);
    if (!p) {
        indexAt(*r, childLevel) = -1;
        return 0;
    }
    pointerAt(*r, childLevel) = p;
    r->level = std::int16_t(childLevel);
    if (childLevel == kLevelStaff) {
        // The slot's offset outlives a change of staff within the system, but the block may lock
        // at another address, so the pointer is rebuilt from the offset.
        StaffRecordSlot& s = r->slots[i];
        s.record = p + StaffBlockRef::kHeaderSize + s.current;
    } else if (childLevel == kLevelPage) {
        updatePageGeometry(ctx, row);
    }
    return childLevel;
}

}  // namespace

ScoreCursor* CursorRow(ScoreContext& ctx, int row) {
    return row >= 0 && row < kRowCount ? &ctx.rows[row] : nullptr;
}

int SelectScorePart(ScoreContext& ctx, int row, int index) { return selectChild(ctx, row, kLevelScorePart, index); }
int SelectPage(ScoreContext& ctx, int row, int index) { return selectChild(ctx, row, kLevelPage, index); }
int SelectSystem(ScoreContext& ctx, int row, int index) { return selectChild(ctx, row, kLevelSystem, index); }
int SelectStaff(ScoreContext& ctx, int row, int index) { return selectChild(ctx, row, kLevelStaff, index); }

int DeselectStaff(ScoreContext& ctx, int row) { return deselect(ctx, row, kLevelSystem); }
int DeselectSystem(ScoreContext& ctx, int row) { return deselect(ctx, row, kLevelPage); }
int DeselectPage(ScoreContext& ctx, int row) { return deselect(ctx, row, kLevelScorePart); }
int DeselectScorePart(ScoreContext& ctx, int row) { return deselect(ctx, row, kLevelScore); }

int ResetRowToScore(ScoreContext& ctx, int row) {
    ScoreCursor* r = CursorRow(ctx, row);
    if (!r) return 0;
    // A row that has not reached score level holds no locked blocks, so its fields are just set; a
    // deeper row must go through deselectTo to unlock.
    if (r->level < kLevelScore) {
        r->level = kLevelScore;
        r->scorePartIndex = r->pageIndex = r->systemIndex = r->staffIndex = -1;
        return kLevelScore;
    }
    deselectTo(*r, kLevelScore);
    return kLevelScore;
}

int CursorLevel(ScoreContext& ctx, int row) {
    ScoreCursor* r = CursorRow(ctx, row);
    return r ? r->level : 0;
}

int ScorePartCount(ScoreContext& ctx, int) { return std::clamp<int>(ctx.scorePartCount, 0, kMaxScoreParts); }

// Counting children needs only the parent to be selected. kNone means it is not, while 0 means it
// has no children.
int PageCount(ScoreContext& ctx, int row) {
    ScoreCursor* r = CursorRow(ctx, row);
    return r && r->level >= kLevelScorePart ? childCount(ctx, *r, kLevelPage) : kNone;
}
int SystemCount(ScoreContext& ctx, int row) {
    ScoreCursor* r = CursorRow(ctx, row);
    return r && r->level >= kLevelPage ? childCount(ctx, *r, kLevelSystem) : kNone;
}
int StaffCount(ScoreContext& ctx, int row) {
    ScoreCursor* r = CursorRow(ctx, row);
    return r && r->level >= kLevelSystem ? childCount(ctx, *r, kLevelStaff) : kNone;
}

namespace {

int indexIfSelected(ScoreContext& ctx, int row, int level) {
    ScoreCursor* r = CursorRow(ctx, row);
    return r && r->level >= level ? indexAt(*r, level) : kNone;
}

// The pointer leads into the block the row has locked, so it and the views built on it hold only
// until the row leaves that level.
std::uint8_t* blockIfSelected(ScoreContext& ctx, int row, int level) {
    ScoreCursor* r = CursorRow(ctx, row);
    return r && r->level >= level ? pointerAt(*r, level) : nullptr;
}

}  // namespace

int CurrentScorePartIndex(ScoreContext& ctx, int row) { return indexIfSelected(ctx, row, kLevelScorePart); }
int CurrentPageIndex(ScoreContext& ctx, int row) { return indexIfSelected(ctx, row, kLevelPage); }
int CurrentSystemIndex(ScoreContext& ctx, int row) { return indexIfSelected(ctx, row, kLevelSystem); }
int CurrentStaffIndex(ScoreContext& ctx, int row) { return indexIfSelected(ctx, row, kLevelStaff); }

ScorePartBlockRef CurrentScorePartBlock(ScoreContext& ctx, int row) {
    return ScorePartBlockRef(blockIfSelected(ctx, row, kLevelScorePart));
}
PageBlockRef CurrentPageBlock(ScoreContext& ctx, int row) { return PageBlockRef(blockIfSelected(ctx, row, kLevelPage)); }
SystemBlockRef CurrentSystemBlock(ScoreContext& ctx, int row) {
    return SystemBlockRef(blockIfSelected(ctx, row, kLevelSystem));
}
StaffBlockRef CurrentStaffBlock(ScoreContext& ctx, int row) { return StaffBlockRef(blockIfSelected(ctx, row, kLevelStaff)); }
StaffRecordSlot* CurrentStaffSlot(ScoreContext& ctx, int row) {
    ScoreCursor* r = CursorRow(ctx, row);
    return r && r->level >= kLevelStaff ? &r->slots[r->staffIndex] : nullptr;
}

const char* CurrentScorePartName(ScoreContext& ctx, int row) {
    ScorePartBlockRef b = CurrentScorePartBlock(ctx, row);
    return b ? b.longName() : nullptr;
}
const char* CurrentScorePartShortName(ScoreContext& ctx, int row) {
    ScorePartBlockRef b = CurrentScorePartBlock(ctx, row);
    return b ? b.shortName() : nullptr;
}
ShortRectRef CurrentSystemRect(ScoreContext& ctx, int row) {
    SystemBlockRef b = CurrentSystemBlock(ctx, row);
    return b ? b.rect() : ShortRectRef();
}
ShortRectRef CurrentStaffRect(ScoreContext& ctx, int row) {
    StaffBlockRef b = CurrentStaffBlock(ctx, row);
    return b ? b.rect() : ShortRectRef();
}
StaffMarginsRef CurrentStaffMargins(ScoreContext& ctx, int row) {
    StaffBlockRef b = CurrentStaffBlock(ctx, row);
    return StaffMarginsRef(b ? b.data() + 4 : nullptr);
}

PageFormatRef LevelPageFormat(ScoreContext& ctx, int row) {
    ScoreCursor* r = CursorRow(ctx, row);
    if (!r || r->level < kLevelScore) return {};
    if (r->level >= kLevelPage) return PageBlockRef(r->page).pageFormat();
    if (r->level >= kLevelScorePart) return ScorePartBlockRef(r->scorePart).pageFormat();
    return ctx.scorePageFormat();
}

// Finds the nearest format that is set: an unset page format falls back to the score part's, then
// to the score's. Empty when none is set.
PageFormatRef EffectivePageFormat(ScoreContext& ctx, int row) {
    ScoreCursor* r = CursorRow(ctx, row);
    if (!r) return {};
    if (r->level >= kLevelPage) {
        PageFormatRef f = PageBlockRef(r->page).pageFormat();
        if (f.isSet()) return f;
    }
    if (r->level >= kLevelScorePart) {
        PageFormatRef f = ScorePartBlockRef(r->scorePart).pageFormat();
        if (f.isSet()) return f;
    }
    if (r->level >= kLevelScore) {
        PageFormatRef f = ctx.scorePageFormat();
        if (f.isSet()) return f;
    }
    return {};
}

StaffLayoutRef LevelStaffLayout(ScoreContext& ctx, int row) {
    ScoreCursor* r = CursorRow(ctx, row);
    if (!r || r->level < kLevelScorePart) return {};
    if (r->level == kLevelSystem) return SystemBlockRef(r->system).staffLayout();
    return ScorePartBlockRef(r->scorePart).staffLayout();
}

StaffLayoutRef EffectiveStaffLayout(ScoreContext& ctx, int row) {
    ScoreCursor* r = CursorRow(ctx, row);
    if (!r || r->level < kLevelScorePart) return {};
    if (r->level >= kLevelSystem) {
        StaffLayoutRef own = SystemBlockRef(r->system).staffLayout();
        // A mark of 0 means the system has no layout of its own, so the score part's applies,
        // whatever mark that one has.
        if (own.setMark() != 0) return own;
    }
    return ScorePartBlockRef(r->scorePart).staffLayout();
}

void GetCursorPosition(ScoreContext& ctx, int row, CursorPosition& out) {
    out = CursorPosition{};
    ScoreCursor* r = CursorRow(ctx, row);
    if (!r) return;
    out.scorePartIndex = std::int16_t(CurrentScorePartIndex(ctx, row));
    out.pageIndex = std::int16_t(CurrentPageIndex(ctx, row));
    out.systemIndex = std::int16_t(CurrentSystemIndex(ctx, row));
    out.staffIndex = std::int16_t(CurrentStaffIndex(ctx, row));
    if (const StaffRecordSlot* s = CurrentStaffSlot(ctx, row)) {
        out.previousTopLevel = s->previousTopLevel;
        out.column = s->column;
        out.stem = s->stem;
        out.note = s->note;
        out.previous = s->previous;
        out.current = s->current;
        // SetCursorPosition restores from currentRecord, not from current, so both are filled.
        out.currentRecord = s->current;
    }
}

// The row must have reached score level unless the first index is negative. A negative index ends
// the path: page 2 with system -1 leaves the row at page level. Answers the row's level at the
// end.
int SetCursorPosition(ScoreContext& ctx, int row, const CursorPosition& pos) {
    ScoreCursor* r = CursorRow(ctx, row);
    if (!r) return 0;
    const std::int16_t indexes[] = {pos.scorePartIndex, pos.pageIndex, pos.systemIndex, pos.staffIndex};
    int (*const selects[])(ScoreContext&, int, int) = {SelectScorePart, SelectPage, SelectSystem, SelectStaff};
    int parent = kLevelScore;
    for (int i = 0; i < 4; ++i, parent *= 2) {
        if (indexes[i] < 0) {
            if (r->level >= parent) deselectTo(*r, parent);
            else ResetRowToScore(ctx, row);
            return r->level;
        }
        if (!selects[i](ctx, row, indexes[i])) return r->level;
    }
    // Written after SelectStaff, because leaving the old system clears the slots. The offsets are
    // stored as given, so they must belong to this staff's stream.
    StaffRecordSlot& s = r->slots[r->staffIndex];
    s.previousTopLevel = pos.previousTopLevel;
    s.column = pos.column;
    s.stem = pos.stem;
    s.note = pos.note;
    s.previous = pos.previous;
    s.current = pos.currentRecord;
    s.record = r->staff + StaffBlockRef::kHeaderSize + s.current;
    return r->level;
}

// Restores the path but not the record offsets. saved must be a copy, because the reset sets the
// row's own indexes to -1 before they are read here.
int SelectSavedRow(ScoreContext& ctx, int row, const ScoreCursor& saved) {
    if (!ResetRowToScore(ctx, row)) return 0;
    return SelectScorePart(ctx, row, saved.scorePartIndex) && SelectPage(ctx, row, saved.pageIndex) &&
                   SelectSystem(ctx, row, saved.systemIndex) && SelectStaff(ctx, row, saved.staffIndex)
               ? 1
               : 0;
}

// Goes through a position instead of copying the row, so the target locks its own blocks and each
// row unlocks only what it locked. A source that has not reached a staff still moves the target,
// but the answer is kNone.
int CopyCursorRow(ScoreContext& ctx, int source, int target) {
    ScoreCursor* s = CursorRow(ctx, source);
    if (!s || !CursorRow(ctx, target)) return kNone;
    CursorPosition pos;
    GetCursorPosition(ctx, source, pos);
    return SetCursorPosition(ctx, target, pos) == kLevelStaff && s->level >= kLevelStaff ? 1 : kNone;
}

}  // namespace store
