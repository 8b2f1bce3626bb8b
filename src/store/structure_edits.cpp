/*
 * Inserts and deletes the score parts, pages, systems and staves of a score context, and passes
 * page formats and staff layouts down to them. Edits act on what row 0 stands on, and an insert
 * leaves row 0 on the new element, which the following steps fill in. A deletion empties an
 * element from the bottom up, while the other rows are moved off it and selected again afterwards.
 * Staves leave by way of RemoveStaffFromSystem, which respects the undo rings and staves held
 * elsewhere. SyncSystemStaves matches a system's staves to a layout table, keeping those that
 * appear in both.
 */
#include "store/structure_edits.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "store/score_cursor.h"
#include "store/staff_sharing.h"
#include "store/undo_history.h"
#include "store/voice_tables.h"

namespace store {
namespace {

using SelectFn = int (*)(ScoreContext&, int, int);

SelectFn selectAt(int level) {
    switch (level) {
        case kLevelScorePart: return SelectScorePart;
        case kLevelPage: return SelectPage;
        case kLevelSystem: return SelectSystem;
        default: return SelectStaff;
    }
}

// Answers -1 when the row is not as deep as `level`, so that an index field with no selection
// behind it is not used.
int indexAt(const ScoreCursor& r, int level) {
    if (r.level < level) return -1;
    switch (level) {
        case kLevelScorePart: return r.scorePartIndex;
        case kLevelPage: return r.pageIndex;
        case kLevelSystem: return r.systemIndex;
        default: return r.staffIndex;
    }
}

// `level` is the level of the children counted, not the level the row stands at.
int childCountAt(ScoreContext& ctx, int row, int level) {
    switch (level) {
        case kLevelScorePart: return ScorePartCount(ctx, row);
        case kLevelPage: return PageCount(ctx, row);
        case kLevelSystem: return SystemCount(ctx, row);
        default: return StaffCount(ctx, row);
    }
}

// Deselects the row to `level` when it is deeper.
void deselectRowTo(ScoreContext& ctx, int row, int level) {
    // The level is read again after each deselect instead of being counted down.
    for (int l = CursorLevel(ctx, row); l > level; l = CursorLevel(ctx, row)) {
        switch (l) {
            case kLevelStaff: DeselectStaff(ctx, row); break;
            case kLevelSystem: DeselectSystem(ctx, row); break;
            case kLevelPage: DeselectPage(ctx, row); break;
            default: DeselectScorePart(ctx, row); break;
        }
    }
}

// The undo rings hold staff snapshots by position in the current version, so a staff leaves
// the current version only while none of them waits to be redone.
bool isCurrentVersion(ScoreContext& ctx) { return ctx.owner && CurrentScoreContext(ctx.owner) == &ctx; }

// Contexts other than the current version, and those without an owner, may always lose staves; the
// owner is read only once it is known to exist.
bool staffMayLeave(ScoreContext& ctx) {
    ScoreHeader* h = ctx.owner;
    return !isCurrentVersion(ctx) || h->snapshotCurrent == h->snapshotNewest;
}

// Deletes row 0's element at `level` with all it holds; see DeleteScorePart.
int deleteElement(ScoreContext& ctx, int level) {
    // These refusals come before any change: row 0 not deep enough, the last score part, or a
    // snapshot still waiting to be redone.
    if (CursorLevel(ctx, kEditRow) < level) return 0;
    if (level == kLevelScorePart && ScorePartCount(ctx, kEditRow) <= 1) return 0;
    if (!staffMayLeave(ctx)) return 0;
    // Level values double with each step down, so half a level is its parent and twice a level its
    // children.
    const int parent = level / 2;

    // Every row's index is noted before the rows move. The other rows then go up to the parent, so
    // that none stands on a block about to be removed.
    std::array<int, kRowCount> noted{};
    for (int row = 0; row < kRowCount; ++row) {
        noted[std::size_t(row)] = indexAt(ctx.rows[row], level);
        if (row != kEditRow) deselectRowTo(ctx, row, parent);
    }
    deselectRowTo(ctx, kEditRow, level);
    if (level == kLevelSystem) {
        // Index 0 is taken each time because the remaining staves move up. Removing them one by
        // one keeps alive a staff that something else still holds.
        while (StaffCount(ctx, kEditRow) > 0) {
            if (!SelectStaff(ctx, kEditRow, 0) || !RemoveStaffFromSystem(ctx)) return 0;
        }
    } else {
        const int child = level * 2;
        while (childCountAt(ctx, kEditRow, child) > 0) {
            if (!selectAt(child)(ctx, kEditRow, 0) || !deleteElement(ctx, child)) return 0;
        }
    }
    RemoveChildBlock(ctx, level, true);

    for (int row = 0; row < kRowCount; ++row) {
        const int was = noted[std::size_t(row)];
        if (was < 0 || CursorLevel(ctx, row) != parent) continue;
        // A row returns to its old index, or to the last element if that index is gone: with three
        // pages and the last deleted, index 2 becomes min(2, 1) = 1. It then goes down through
        // first children until a level has none, so it can end deeper than it stood before.
        const int count = childCountAt(ctx, row, level);
        if (count <= 0 || !selectAt(level)(ctx, row, std::min(was, count - 1))) continue;
        for (int l = level * 2; l <= kLevelStaff; l *= 2)
            if (!selectAt(l)(ctx, row, 0)) break;
    }
    return 1;
}

void copyPageFormat(PageFormatRef to, const std::uint8_t* from) {
    if (to) std::memmove(to.data(), from, PageFormatRef::kSize);
}

// The system after (kSelectNext) or before (-1) row's system within its score part, as (page,
// system); false at the score part's ends.
bool neighbourSystem(ScoreContext& ctx, int row, int direction, int& page, int& system) {
    ScoreCursor& r = ctx.rows[row];
    page = r.pageIndex;
    system = r.systemIndex;
    ScorePartBlockRef part(r.scorePart);
    // Stored counts are clamped to the table sizes before they are used as bounds for handles.
    const int pages = std::clamp<int>(part.pageCount(), 0, kMaxPages);
    auto systemsOf = [&](int p) {
        // Other pages are looked at under a short lock, without moving the row. A page that cannot
        // be locked counts as having no systems.
        platform::BlockLock block(part.pageHandle(p));
        return block ? std::clamp<int>(PageBlockRef(block.data()).systemCount(), 0, kMaxSystems) : 0;
    };
    if (direction == kSelectNext) {
        if (system + 1 < systemsOf(page)) {
            ++system;
            return true;
        }
        // A neighbouring page without systems ends the search; it is not skipped. From system 2 of
        // a page with 3 systems, 2 + 1 < 3 fails and the answer is system 0 of the next page.
        if (page + 1 >= pages || systemsOf(page + 1) == 0) return false;
        ++page;
        system = 0;
        return true;
    }
    if (system > 0) {
        --system;
        return true;
    }
    if (page == 0) return false;
    const int n = systemsOf(page - 1);
    if (n == 0) return false;
    --page;
    system = n - 1;
    return true;
}

}  // namespace

int InsertScorePart(ScoreContext& ctx, int position, const char* longName, const char* shortName) {
    if (!InsertChildBlock(ctx, kLevelScorePart, position)) return 0;
    ResetScorePartVoices(ctx, kEditRow);
    ScorePartBlockRef part = CurrentScorePartBlock(ctx, kEditRow);
    part.setLongName(longName);
    part.setShortName(shortName);
    // The format is copied out first because the reference may point into a block that
    // ApplyPageFormatDown writes. Its answer is ignored: in a part without pages its closing
    // SelectPage has nothing to select.
    if (PageFormatRef f = EffectivePageFormat(ctx, kEditRow)) {
        std::uint8_t format[PageFormatRef::kSize];
        std::memcpy(format, f.data(), sizeof format);
        ApplyPageFormatDown(ctx, kEditRow, PageFormatRef(format));
    }
    return 1;
}

int InsertPage(ScoreContext& ctx, int position) {
    if (!InsertChildBlock(ctx, kLevelPage, position)) return 0;
    if (PageFormatRef f = EffectivePageFormat(ctx, kEditRow)) {
        std::uint8_t format[PageFormatRef::kSize];
        std::memcpy(format, f.data(), sizeof format);
        ApplyPageFormatDown(ctx, kEditRow, PageFormatRef(format));
    }
    return 1;
}

int InsertSystem(ScoreContext& ctx, int position, const ShortRect& rect) {
    if (!InsertChildBlock(ctx, kLevelSystem, position)) return 0;
    // Row 0 stands on the new system, which has no staves yet, so applying the effective layout
    // creates one for each layout entry.
    CurrentSystemBlock(ctx, kEditRow).rect().set(rect);
    ApplyStaffLayoutToSystem(ctx, kEditRow, EffectiveStaffLayout(ctx, kEditRow));
    return 1;
}

int DeleteScorePart(ScoreContext& ctx) { return deleteElement(ctx, kLevelScorePart); }
int DeletePage(ScoreContext& ctx) { return deleteElement(ctx, kLevelPage); }
int DeleteSystem(ScoreContext& ctx) { return deleteElement(ctx, kLevelSystem); }

int RemoveStaffFromSystem(ScoreContext& ctx) {
    if (CursorLevel(ctx, kEditRow) < kLevelStaff || !staffMayLeave(ctx)) return 0;
    if (isCurrentVersion(ctx)) {
        ScoreHeader* h = ctx.owner;
        if (h->oldestStep == h->currentStep) DropOldestUndoStep(h);
        // Oldest and current meeting on a slot that holds a handle means the snapshot ring is
        // full, and the oldest steps are dropped until that slot is free. The loop also ends when
        // no step can be dropped.
        while (h->snapshotOldest == h->snapshotCurrent &&
               h->snapshotHandles[std::size_t(h->snapshotOldest)] && DropOldestUndoStep(h)) {
        }
    }
    // The block is only unlinked here, because another context may share the staff;
    // FreeStaffIfUnheld decides whether it goes.
    const BlockHandle staff = RemoveChildBlock(ctx, kLevelStaff, false);
    FreeStaffIfUnheld(ctx, staff);
    return staff ? 1 : 0;
}

int CreateSystemStaves(ScoreContext& ctx) {
    // Having no system selected counts as success with nothing to do.
    if (CursorLevel(ctx, kEditRow) < kLevelSystem) return 1;
    StaffLayoutRef layout = EffectiveStaffLayout(ctx, kEditRow);
    StaffSizeTableRef sizes = ctx.staffSizes();
    const int count = std::clamp<int>(layout.count(), 0, StaffLayoutRef::kMaxEntries);
    int y = 0;
    for (int i = 0; i < count; ++i) {
        StaffLayoutEntryRef entry = layout.entry(i);
        // y runs down the system: a staff is placed at its own bottom, and the distance is added
        // after it. With heights of 32 and a distance of 50, the staves get 32 and 32 + 50 + 32 =
        // 114.
        y += sizes.height(std::min<int>(entry.sizeIndex(), StaffSizeTableRef::kMaxEntries - 1));
        InsertStaff(ctx, 1, {0, 0, 0, std::int16_t(y)});
        y += entry.distance();
        entry.setStaffNumber(std::uint8_t(i));
    }
    return 1;
}

int ApplyPageFormatDown(ScoreContext& ctx, int row, PageFormatRef format) {
    const int level = CursorLevel(ctx, row);
    // Accepts a row from score level to page level; a system has no page format to receive.
    if (!format || level < kLevelScore || level >= kLevelSystem) return 0;
    // Taken before the first write, since `format` may refer to one of the formats overwritten
    // below.
    std::uint8_t bytes[PageFormatRef::kSize];
    std::memcpy(bytes, format.data(), sizeof bytes);
    copyPageFormat(LevelPageFormat(ctx, row), bytes);
    auto intoPages = [&](ScorePartBlockRef part) {
        for (int p = 0; p < std::clamp<int>(part.pageCount(), 0, kMaxPages); ++p) {
            platform::BlockLock page(part.pageHandle(p));
            if (page) copyPageFormat(PageBlockRef(page.data()).pageFormat(), bytes);
        }
    };
    // At score level every part and page gets the format, and blocks that cannot be locked are
    // passed over. The row then moves to the first part, and the answer is whether that worked;
    // score-part level does the same with its first page.
    if (level == kLevelScore) {
        for (int i = 0; i < ScorePartCount(ctx, row); ++i) {
            platform::BlockLock part(ctx.scorePartHandles[i]);
            if (!part) continue;
            copyPageFormat(ScorePartBlockRef(part.data()).pageFormat(), bytes);
            intoPages(ScorePartBlockRef(part.data()));
        }
        return SelectScorePart(ctx, row, 0);
    }
    if (level == kLevelScorePart) {
        intoPages(CurrentScorePartBlock(ctx, row));
        return SelectPage(ctx, row, 0);
    }
    return 1;
}

int ApplyStaffLayoutToSystem(ScoreContext& ctx, int row, StaffLayoutRef table) {
    if (!table || CursorLevel(ctx, row) != kLevelSystem) return 0;
    StaffLayoutRef own = CurrentSystemBlock(ctx, row).staffLayout();
    // A set mark of 0 means the system has no layout of its own, so it takes the table first.
    // Otherwise its own table stays in place, because SyncSystemStaves needs it to tell which part
    // staff each existing staff is. That function edits through row 0, so `row` must stand on the
    // same system as row 0.
    if (own.setMark() == 0) std::memmove(own.data(), table.data(), StaffLayoutRef::kSize);
    SyncSystemStaves(ctx, own, table);
    return 1;
}

int SyncSystemStaves(ScoreContext& ctx, StaffLayoutRef systemTable, StaffLayoutRef newTable) {
    if (CursorLevel(ctx, kEditRow) < kLevelSystem || !systemTable || !newTable) return 0;
    constexpr int kMax = StaffLayoutRef::kMaxEntries;
    constexpr int kNoRef = 0x100;  // above every reference: such a staff is taken out
    constexpr std::size_t kEntry = StaffLayoutEntryRef::kSize;
    const int newCount = std::clamp<int>(newTable.count(), 0, kMax);
    const int systemCount = std::clamp<int>(systemTable.count(), 0, kMax);
    const bool hasLastDistance = systemCount > 0;
    // Saved before the tables change: the distance after the last staff stays with the system,
    // whichever staff ends up last.
    const std::uint16_t lastDistance = hasLastDistance ? systemTable.entry(systemCount - 1).distance() : 0;

    // The system table follows the staves as they change, so that a new staff finds its own
    // entry (its height) while its first records are written.
    auto tableCount = [&] { return std::clamp<int>(systemTable.count(), 0, kMax); };
    auto putEntry = [&](int j, int from) {
        std::memcpy(systemTable.entry(j).data(), newTable.entry(from).data(), kEntry);
    };
    auto openEntry = [&](int j, int from) {
        // Moves entries j to kMax - 2 up by one; in a full table the last entry falls out.
        std::memmove(systemTable.entry(j + 1).data(), systemTable.entry(j).data(), kEntry * std::size_t(kMax - 1 - j));
        putEntry(j, from);
        systemTable.setCount(std::uint16_t(std::min(tableCount() + 1, kMax)));
    };
    auto closeEntry = [&](int j) {
        const int n = tableCount();
        // A staff beyond the end of the table has no entry to take out. Otherwise, with 4 entries
        // and j = 1, two entries move down, the fourth is cleared and the count becomes 3.
        if (j >= n) return;
        std::memmove(systemTable.entry(j).data(), systemTable.entry(j + 1).data(), kEntry * std::size_t(n - 1 - j));
        std::memset(systemTable.entry(n - 1).data(), 0, kEntry);
        systemTable.setCount(std::uint16_t(n - 1));
    };

    std::vector<int> refs;  // part-staff reference of each staff of the system
    for (int j = 0; j < StaffCount(ctx, kEditRow); ++j)
        refs.push_back(j < systemCount ? systemTable.entry(j).partStaffRef() : kNoRef);

    const ShortRect empty{};
    auto removeStaff = [&](std::size_t j) {
        // The staff goes first, so after a refusal the staves, `refs` and the table still agree.
        if (!SelectStaff(ctx, kEditRow, int(j)) || !RemoveStaffFromSystem(ctx)) return false;
        refs.erase(refs.begin() + std::ptrdiff_t(j));
        closeEntry(int(j));
        return true;
    };
    int i = 0;
    std::size_t j = 0;
    // A merge of two lists that must both be in ascending order of part-staff reference. For
    // staves 0, 2, 5 and a new table 0, 1, 5: 0 matches, 1 is below 2 and is inserted before it, 5
    // is above 2 so staff 2 is removed, and 5 matches. A removal leaves j alone, since the next
    // staff moves into its place.
    while (i < newCount && j < refs.size()) {
        const int wanted = newTable.entry(i).partStaffRef();
        if (wanted == refs[j]) {
            ++i;
            ++j;
        } else if (wanted < refs[j]) {
            if (!SelectStaff(ctx, kEditRow, int(j))) return 0;
            openEntry(int(j), i);
            if (!InsertStaff(ctx, -1, empty)) {
                closeEntry(int(j));
                return 0;
            }
            refs.insert(refs.begin() + std::ptrdiff_t(j), wanted);
            ++i;
            ++j;
        } else if (!removeStaff(j)) {
            return 0;
        }
    }
    // The new table is used up, so the staves still left are not in it.
    while (refs.size() > j)
        if (!removeStaff(j)) return 0;
    for (; i < newCount; ++i, ++j) {
        // Standing on the previous staff makes the insert land after it. With j at 0 the system
        // has no staff to stand on.
        if (j > 0 && !SelectStaff(ctx, kEditRow, int(j) - 1)) return 0;
        putEntry(int(j), i);
        systemTable.setCount(std::uint16_t(std::max(tableCount(), int(j) + 1)));
        if (!InsertStaff(ctx, 1, empty)) return 0;
        refs.push_back(newTable.entry(i).partStaffRef());
    }

    // This writes into the caller's table as well, and from there the distance reaches the
    // system's table in the copy below.
    if (hasLastDistance && newCount > 0) newTable.entry(newCount - 1).setDistance(lastDistance);
    // The whole table is copied, not just its entries, so the fields around them follow the new
    // layout too. Both may be the same table, which needs no copy.
    if (systemTable.data() != newTable.data())
        std::memmove(systemTable.data(), newTable.data(), StaffLayoutRef::kSize);
    SelectStaff(ctx, kEditRow, kSelectNext);
    return 1;
}

int StepSystemOnRow(ScoreContext& ctx, int row, int direction) {
    if (CursorLevel(ctx, row) < kLevelSystem || (direction != kSelectNext && direction != -1)) return 0;
    int page = 0, system = 0;
    // The target is worked out before the row moves, so at either end of the score part the row
    // stays where it was.
    if (!neighbourSystem(ctx, row, direction, page, system)) return 0;
    if (!SelectPage(ctx, row, page) || !SelectSystem(ctx, row, system)) return 0;
    // A system without staves leaves the row at system level; the level returned tells the caller
    // which it was.
    SelectStaff(ctx, row, 0);
    return CursorLevel(ctx, row);
}

const char* PageImagePath(ScoreContext& ctx, int row) {
    PageBlockRef page = CurrentPageBlock(ctx, row);
    return page ? page.imagePath() : nullptr;
}

int PageImageIndex(ScoreContext& ctx, int row) {
    PageBlockRef page = CurrentPageBlock(ctx, row);
    return page ? page.imageIndex() : 0;
}

int SetPageImageIndex(ScoreContext& ctx, int row, int index) {
    PageBlockRef page = CurrentPageBlock(ctx, row);
    // The 0 returned without a page looks the same as an old index of 0.
    if (!page) return 0;
    const int old = page.imageIndex();
    page.setImageIndex(std::int16_t(index));
    return old;
}

bool IsAtFirstPage(ScoreContext& ctx, int row) {
    return CurrentScorePartIndex(ctx, row) == 0 && CurrentPageIndex(ctx, row) == 0;
}

bool IsAtLastPage(ScoreContext& ctx, int row) {
    const int page = CurrentPageIndex(ctx, row);
    // The test for a negative index matters in a part without pages, where PageCount - 1 is -1 and
    // would equal a missing page's -1.
    return page >= 0 && CurrentScorePartIndex(ctx, row) == ScorePartCount(ctx, row) - 1 &&
           page == PageCount(ctx, row) - 1;
}

}  // namespace store
