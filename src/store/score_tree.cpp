/*
 * Links the blocks of a score from part to page to system to staff, and tears that tree down.
 * Insertion and removal work through row 0: its parent block supplies the handle array, childrenOf
 * gives that array one form for all four levels, and the row goes back to the parent before
 * handles shift. Teardown frees parts, pages and systems at once but only collects staff handles,
 * because several contexts can hold the same staff block. DestroyScoreHeader frees the collected
 * staves after the last context has been walked.
 */
#include "store/score_tree.h"

#include <algorithm>
#include <unordered_set>

#include "store/score_cursor.h"
#include "store/snapshot_files.h"
#include "store/staff_records.h"

namespace store {
namespace {

// A view of a child array in either of two storage forms. Score parts sit in the context as native
// values; children of the other levels are little-endian bytes inside the parent's block. The
// native pointers decide which form is used, so count and handles must be given in the same form.
struct ChildArray {
    std::uint8_t* countField = nullptr;  // little-endian i16 in a block
    std::int16_t* nativeCount = nullptr; // the context's own count
    std::uint8_t* handles = nullptr;     // 32-bit handles in a block
    BlockHandle* nativeHandles = nullptr;
    // Capacity of the array; callers clamp the stored count to it before they index.
    int limit = 0;

    int count() const { return nativeCount ? *nativeCount : loadI16(countField); }
    void setCount(int n) const {
        if (nativeCount) *nativeCount = std::int16_t(n);
        else storeI16(countField, std::int16_t(n));
    }
    BlockHandle at(int i) const { return nativeHandles ? nativeHandles[i] : loadU32(handles + 4 * i); }
    void set(int i, BlockHandle h) const {
        if (nativeHandles) nativeHandles[i] = h;
        else storeU32(handles + 4 * i, h);
    }
};

// The block pointers are those row r holds for the parent, so the view is usable only while that
// parent stays selected. Callers check the row's level first.
ChildArray childrenOf(ScoreContext& ctx, const ScoreCursor& r, int childLevel) {
    switch (childLevel) {
        case kLevelScorePart: return {nullptr, &ctx.scorePartCount, nullptr, ctx.scorePartHandles, kMaxScoreParts};
        case kLevelPage: return {r.scorePart + 7312, nullptr, ScorePartBlockRef(r.scorePart).pageHandles(), nullptr, kMaxPages};
        case kLevelSystem: return {r.page + 284, nullptr, PageBlockRef(r.page).systemHandles(), nullptr, kMaxSystems};
        default: return {r.system + 450, nullptr, SystemBlockRef(r.system).staffHandles(), nullptr, kMaxStaves};
    }
}

BlockHandle allocChild(int childLevel) {
    switch (childLevel) {
        case kLevelScorePart: return AllocScorePartBlock();
        case kLevelPage: return AllocPageBlock();
        case kLevelSystem: return AllocSystemBlock();
        default: return AllocStaffBlock();
    }
}

int selectChild(ScoreContext& ctx, int childLevel, int index) {
    switch (childLevel) {
        case kLevelScorePart: return SelectScorePart(ctx, kEditRow, index);
        case kLevelPage: return SelectPage(ctx, kEditRow, index);
        case kLevelSystem: return SelectSystem(ctx, kEditRow, index);
        default: return SelectStaff(ctx, kEditRow, index);
    }
}

int deselectTo(ScoreContext& ctx, int level) {
    switch (level) {
        case kLevelScore: return DeselectScorePart(ctx, kEditRow);
        case kLevelScorePart: return DeselectPage(ctx, kEditRow);
        case kLevelPage: return DeselectSystem(ctx, kEditRow);
        default: return DeselectStaff(ctx, kEditRow);
    }
}

// Rows go to score level first because they hold the blocks that FreeScoreTree frees. The context
// lives inside block h, so that block goes last, once its locks are drained.
void releaseContext(BlockHandle h, ScoreContext* ctx, std::unordered_set<BlockHandle>& staves) {
    if (!ctx) return;
    for (int row = 0; row < kRowCount; ++row) ResetRowToScore(*ctx, row);
    FreeScoreTree(*ctx, staves);
    if (ctx->tempoBlock) {
        if (ctx->tempoBlockData) platform::unlockBlock(ctx->tempoBlock);
        platform::freeBlock(ctx->tempoBlock);
    }
    while (platform::unlockBlock(h)) {
    }
    platform::freeBlock(h);
}

}  // namespace

int InsertChildBlock(ScoreContext& ctx, int childLevel, int position) {
    return InsertChildHandle(ctx, childLevel, position, platform::kNullBlock);
}

int InsertChildHandle(ScoreContext& ctx, int childLevel, int position, BlockHandle existing) {
    ScoreCursor& r = ctx.rows[kEditRow];
    // Levels double from parent to child: 256 for a staff gives 128 for its system.
    const int parent = childLevel / 2;
    if (childLevel < kLevelScorePart || childLevel > kLevelStaff || r.level < parent) return 0;
    ChildArray children = childrenOf(ctx, r, childLevel);
    const int count = std::clamp(children.count(), 0, children.limit);
    if (count == 0) position = 0;
    if ((r.level == parent && position != 0) || count >= children.limit) return 0;
    const int current = r.level >= childLevel ? (childLevel == kLevelScorePart ? r.scorePartIndex
                                                 : childLevel == kLevelPage   ? r.pageIndex
                                                 : childLevel == kLevelSystem ? r.systemIndex
                                                                              : r.staffIndex)
                                              : -1;
    // With children A, B, C and B current (index 1), a positive position gives index 2 and the
    // order A, B, new, C; a negative one gives index 1 and A, new, B, C.
    const int index = position == 0 ? 0 : position > 0 ? current + 1 : current;

    // The block is obtained before the row moves, so a failed allocation leaves row 0 and the
    // array as they were.
    const BlockHandle h = existing ? existing : allocChild(childLevel);
    if (!h) return 0;
    deselectTo(ctx, parent);
    // Runs from the end so that no handle is overwritten before it has been moved.
    for (int i = count; i > index; --i) children.set(i, children.at(i - 1));
    children.set(index, h);
    children.setCount(count + 1);
    if (!selectChild(ctx, childLevel, index)) return 0;
    return 1;
}

BlockHandle RemoveChildBlock(ScoreContext& ctx, int level, bool freeIt) {
    ScoreCursor& r = ctx.rows[kEditRow];
    if (level < kLevelScorePart || level > kLevelStaff || r.level < level) return platform::kNullBlock;
    const int parent = level / 2;
    if (level < kLevelStaff) deselectTo(ctx, level);  // row 0 exactly at `level`
    const int index = level == kLevelScorePart ? r.scorePartIndex
                      : level == kLevelPage    ? r.pageIndex
                      : level == kLevelSystem  ? r.systemIndex
                                               : r.staffIndex;
    deselectTo(ctx, parent);  // unlocks the block
    ChildArray children = childrenOf(ctx, r, level);
    const int count = std::clamp(children.count(), 0, children.limit);
    if (index < 0 || index >= count) return platform::kNullBlock;
    const BlockHandle h = children.at(index);
    // Removing index 1 of A, B, C moves C to place 1 and leaves place 2 null with a count of 2.
    for (int i = index; i + 1 < count; ++i) children.set(i, children.at(i + 1));
    children.set(count - 1, platform::kNullBlock);
    children.setCount(count - 1);
    // The row must not keep the handle of a block that may be freed below.
    switch (level) {
        case kLevelScorePart: r.scorePartHandle = platform::kNullBlock; break;
        case kLevelPage: r.pageHandle = platform::kNullBlock; break;
        case kLevelSystem: r.systemHandle = platform::kNullBlock; break;
        default: r.staffHandle = platform::kNullBlock; break;
    }
    if (freeIt) platform::freeBlock(h);
    return h;
}

void FreeScoreTree(ScoreContext& ctx, std::unordered_set<BlockHandle>& staves) {
    const int parts = std::clamp<int>(ctx.scorePartCount, 0, kMaxScoreParts);
    for (int i = 0; i < parts; ++i) {
        // Declared before its lock, so the lock is released first and the block freed after it;
        // pages and systems follow the same pattern.
        platform::UniqueBlock partBlock(ctx.scorePartHandles[i]);
        platform::BlockLock part(partBlock.get());
        if (!part) continue;
        ScorePartBlockRef sp(part.data());
        for (int j = 0; j < std::clamp<int>(sp.pageCount(), 0, kMaxPages); ++j) {
            platform::UniqueBlock pageBlock(sp.pageHandle(j));
            platform::BlockLock page(pageBlock.get());
            if (!page) continue;
            PageBlockRef pg(page.data());
            for (int k = 0; k < std::clamp<int>(pg.systemCount(), 0, kMaxSystems); ++k) {
                platform::UniqueBlock systemBlock(pg.systemHandle(k));
                platform::BlockLock system(systemBlock.get());
                if (!system) continue;
                SystemBlockRef sy(system.data());
                for (int l = 0; l < std::clamp<int>(sy.staffCount(), 0, kMaxStaves); ++l)
                    if (sy.staffHandle(l)) staves.insert(sy.staffHandle(l));
            }
        }
    }
    ctx.scorePartCount = 0;
}

std::vector<StaffPlace> StaffPlacesOf(ScoreContext& ctx) {
    std::vector<StaffPlace> places;
    forEachStaffBlock(ctx, [&](const StaffPlace& p) { places.push_back(p); });
    return places;
}

int InsertStaff(ScoreContext& ctx, int position, const ShortRect& rect) {
    if (!InsertChildBlock(ctx, kLevelStaff, position)) return 0;
    // Relies on InsertChildBlock having left row 0 on the new staff.
    StaffBlockRef b = CurrentStaffBlock(ctx, kEditRow);
    b.rect().set(rect);
    b.setAllocatedSize(StaffBlockRef::kInitialSize);
    InitStaffRecords(ctx);
    return 1;
}

void DestroyScoreHeader(ScoreHeader* header) {
    if (!header) return;
    header->teardownFlags |= ScoreHeader::kDestroyingHistory;
    // The undo history's record files go with it.
    for (std::string& path : header->contextSnapshotPaths) DeleteFileIfExists(path);
    for (std::string& path : header->undoTempPaths) DeleteFileIfExists(path);
    std::unordered_set<BlockHandle> staves;
    for (int i = 0; i < ScoreHeader::kContextSlots; ++i) {
        releaseContext(header->contextHandles[std::size_t(i)], header->contexts[std::size_t(i)], staves);
        header->contexts[std::size_t(i)] = nullptr;
        header->contextHandles[std::size_t(i)] = platform::kNullBlock;
    }
    releaseContext(header->workingHandle, header->working, staves);
    for (BlockHandle h : staves) platform::freeBlock(h);
    for (BlockHandle h : header->snapshotHandles)
        if (h) platform::freeBlock(h);
    if (GetCurrentScoreHeader() == header) SetCurrentScoreHeader(nullptr);
    // The header lives inside its own block, so the handle is copied out before the destructor
    // ends the object, and the block is freed last.
    const BlockHandle own = header->ownHandle;
    header->~ScoreHeader();
    while (platform::unlockBlock(own)) {
    }
    platform::freeBlock(own);
}

}  // namespace store
