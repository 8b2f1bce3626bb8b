/*
 * Builds and retires versions of a score inside its header. An edit allocates a working context,
 * fills it from the current version and places its rows on the same staff; later PushContextSlot
 * saves the current records, advances the ring and hands back an empty context for the result.
 * Contexts stay locked from allocation until they are freed, and the header holds each one as a
 * pointer and a handle that must change together. Because versions share staff blocks by handle, a
 * release looks at the other contexts before it frees a staff.
 */
#include "store/score_versions.h"

#include <cstring>
#include <map>
#include <unordered_set>

#include "store/score_cursor.h"
#include "store/score_tree.h"
#include "store/snapshot_files.h"
#include "store/staff_sharing.h"
#include "store/structure_copies.h"
#include "store/undo_history.h"

namespace store {
namespace {

// With eight slots, slot 7 is followed by slot 0.
int nextSlot(int i) { return (i + 1) % ScoreHeader::kContextSlots; }

// ResetRowToScore comes first so that a row lets go of its blocks before its cursor is
// overwritten. The walk row keeps its other fields; only its level and indexes are set.
void resetRows(ScoreContext& ctx) {
    for (int row = 0; row < kRowCount; ++row) {
        ResetRowToScore(ctx, row);
        if (row != kWalkRow) ctx.rows[row] = ScoreCursor{};
        ScoreCursor& r = ctx.rows[row];
        r.level = kLevelScore;
        r.scorePartIndex = r.pageIndex = r.systemIndex = r.staffIndex = -1;
    }
}

// A new context, locked for its whole life, owned by the header; null (the memory message
// shown) when memory is short.
ScoreContext* allocContext(ScoreHeader* header, BlockHandle& handle) {
    handle = AllocScoreContext();
    if (!handle) return nullptr;
    auto* ctx = reinterpret_cast<ScoreContext*>(LockScoreBlock(handle));
    if (!ctx) {
        platform::freeBlock(handle);
        handle = platform::kNullBlock;
        return nullptr;
    }
    ctx->owner = header;
    resetRows(*ctx);
    return ctx;
}

// Frees a context's blocks: its score part, page and system blocks, and its staff blocks that
// no other context of the header holds. The context itself is not freed.
void freeContextBlocks(ScoreHeader* header, ScoreContext& ctx) {
    for (int row = 0; row < kRowCount; ++row) ResetRowToScore(ctx, row);
    // Handles held by other contexts are gathered before anything is freed, because the walk has
    // to lock and read blocks.
    std::unordered_set<BlockHandle> heldElsewhere;
    forEachContextOf(header, [&](ScoreContext& c) {
        if (&c != &ctx) forEachStaffBlock(c, [&](const StaffPlace& p) { heldElsewhere.insert(p.handle); });
    });
    std::unordered_set<BlockHandle> staves;
    FreeScoreTree(ctx, staves);
    for (BlockHandle h : staves) {
        if (heldElsewhere.count(h)) continue;
        DeselectStaffEverywhere(ctx, h);
        platform::freeBlock(h);
    }
    FreeTempoBlock(ctx);
}

void freeContext(BlockHandle handle) {
    while (platform::unlockBlock(handle)) {
    }
    platform::freeBlock(handle);
}

// Rows 0 to 2 of `ctx` on the staff at `p`, or as far towards it as the score goes.
void selectRows(ScoreContext& ctx, const StaffPlace& p) {
    // Row 3 is left alone. The chain of selections stops at the first level that fails, so a row
    // then rests on the last element reached.
    for (int row = 0; row < 3; ++row) {
        ResetRowToScore(ctx, row);
        SelectScorePart(ctx, row, p.scorePart) && SelectPage(ctx, row, p.page) &&
            SelectSystem(ctx, row, p.system) && SelectStaff(ctx, row, p.staff);
    }
}

}  // namespace

ScoreContext* CreateWorkingContext(ScoreHeader* header) {
    if (!header) return nullptr;
    FreeWorkingContext(header);
    BlockHandle handle = platform::kNullBlock;
    ScoreContext* ctx = allocContext(header, handle);
    if (!ctx) return nullptr;
    header->workingHandle = handle;
    header->working = ctx;
    return ctx;
}

int CopyCurrentToWorking(ScoreHeader* header) {
    ScoreContext* current = CurrentScoreContext(header);
    ScoreContext* working = WorkingScoreContext(header);
    if (!current || !working || ScorePartCount(*current, 0) == 0) return 0;
    // Row 3 of the current version is the reading cursor. Its position is saved before
    // CopyContextHeader sends it to score level, and it is restored at the end even when a copy
    // failed.
    CursorPosition row3;
    GetCursorPosition(*current, kWalkRow, row3);
    CopyContextHeader(*working, *current);
    int ok = 1;
    // The first part uses position 0, the one an empty context accepts; each later part uses
    // position 1 to land after the one before it, which keeps the source order.
    for (int i = 0; ok && i < ScorePartCount(*current, kWalkRow); ++i)
        ok = SelectScorePart(*current, kWalkRow, i) && CopyScorePartTree(*working, i ? 1 : 0, *current);
    ResetRowToScore(*current, kWalkRow);
    SetCursorPosition(*current, kWalkRow, row3);
    return ok;
}

int FollowCurrentContext(ScoreHeader* header) {
    ScoreContext* current = CurrentScoreContext(header);
    ScoreContext* working = WorkingScoreContext(header);
    return current && working ? FollowStaffInContext(*working, *current) : 0;
}

int FollowPreviousContext(ScoreHeader* header) {
    ScoreContext* current = CurrentScoreContext(header);
    ScoreContext* previous = PreviousScoreContext(header);
    return current && previous ? FollowStaffInContext(*current, *previous) : 0;
}

ScoreContext* PushContextSlot(ScoreHeader* header) {
    if (!header || !DiscardRedoSteps(header)) return nullptr;
    ScoreContext* current = CurrentScoreContext(header);
    if (!current || current->rows[kEditRow].level < kLevelScore || header->contextCurrent != header->contextNewest)
        return nullptr;
    // Kept so that each failure below can put the ring indexes back.
    const int was = header->contextCurrent;
    // The records have to be in the file before a new version starts to use the same staff blocks.
    if (!SaveContextSnapshot(*current, header->contextSnapshotPaths[std::size_t(was)])) return nullptr;

    const int slot = nextSlot(was);
    header->contextCurrent = header->contextNewest = std::int16_t(slot);
    // A new slot equal to the base means that the ring is full. With base 0 and current 7 the next
    // slot is 0, so steps are dropped until the base has moved on.
    while (header->contextBase == slot) {
        if (!DropOldestUndoStep(header)) {
            header->contextCurrent = header->contextNewest = std::int16_t(was);
            return nullptr;
        }
    }
    BlockHandle handle = platform::kNullBlock;
    ScoreContext* ctx = allocContext(header, handle);
    if (ctx) {
        header->contextHandles[std::size_t(slot)] = handle;
        header->contexts[std::size_t(slot)] = ctx;
        if (AppendUndoStep(header, kStepContext)) return ctx;
        header->contextHandles[std::size_t(slot)] = platform::kNullBlock;
        header->contexts[std::size_t(slot)] = nullptr;
        freeContext(handle);
    } else {
        header->canUndo = header->canRedo = 0;
    }
    header->contextCurrent = header->contextNewest = std::int16_t(was);
    return nullptr;
}

int CopyWorkingContextHeader(ScoreHeader* header) {
    ScoreContext* current = CurrentScoreContext(header);
    ScoreContext* working = WorkingScoreContext(header);
    return current && working ? CopyContextHeader(*current, *working) : 0;
}

int FreeWorkingContext(ScoreHeader* header) {
    if (!header || !header->working) return 1;
    // While this flag is set ReleaseStaffIfUnshared frees nothing; freeContextBlocks decides about
    // the staves instead.
    header->teardownFlags |= ScoreHeader::kFreeingWorkingContext;
    ScoreContext* working = header->working;
    freeContextBlocks(header, *working);
    header->working = nullptr;
    freeContext(header->workingHandle);
    header->workingHandle = platform::kNullBlock;
    header->teardownFlags &= std::uint16_t(~ScoreHeader::kFreeingWorkingContext);
    return 1;
}

int CopyContextHeader(ScoreContext& target, ScoreContext& source) {
    if (&target == &source) return 0;
    ResetRowToScore(source, kWalkRow);
    resetRows(target);
    std::memcpy(target.tables, source.tables, sizeof target.tables);
    std::memcpy(target.pageFormat, source.pageFormat, sizeof target.pageFormat);
    std::memcpy(target.title, source.title, sizeof target.title);
    std::memcpy(target.composer, source.composer, sizeof target.composer);
    target.tempo = source.tempo;
    target.firstMeasureOffset = source.firstMeasureOffset;
    target.tempoBeatUnit = source.tempoBeatUnit;
    // The old block goes first because DuplicateGlobalBlock overwrites the handle without freeing
    // it. This also sets the size to 0, which is what remains when the source has no tempo block.
    FreeTempoBlock(target);
    if (DuplicateGlobalBlock(target.tempoBlock, target.tempoBlockData, source.tempoBlock, source.tempoBlockData,
                             source.tempoBlockSize) &&
        target.tempoBlock)
        target.tempoBlockSize = source.tempoBlockSize;
    target.rotationPort = source.rotationPort;
    target.rotationChannel = source.rotationChannel;
    target.rotationDirection = source.rotationDirection;
    target.soloPort = source.soloPort;
    target.soloChannel = source.soloChannel;
    std::memcpy(target.channelUseCounts, source.channelUseCounts, sizeof target.channelUseCounts);
    std::memcpy(target.portValues, source.portValues, sizeof target.portValues);
    target.portFlag = source.portFlag;
    return 1;
}

int FollowStaffInContext(ScoreContext& target, ScoreContext& source) {
    std::map<BlockHandle, StaffPlace> inTarget;
    // emplace keeps the first place of a handle that occurs more than once in the target.
    forEachStaffBlock(target, [&](const StaffPlace& p) { inTarget.emplace(p.handle, p); });
    const std::vector<StaffPlace> sourceStaves = StaffPlacesOf(source);

    // The source's staves from row 0's on, then from the start.
    const ScoreCursor& r = source.rows[kEditRow];
    // Levels that row 0 does not hold become -1 and end the comparison below, so a row on a system
    // starts at that system's first staff.
    const int at[] = {r.level >= kLevelScorePart ? r.scorePartIndex : -1, r.level >= kLevelPage ? r.pageIndex : -1,
                      r.level >= kLevelSystem ? r.systemIndex : -1, r.level >= kLevelStaff ? r.staffIndex : -1};
    std::size_t start = 0;
    if (at[0] >= 0) {
        while (start < sourceStaves.size()) {
            const StaffPlace& p = sourceStaves[start];
            const int place[] = {p.scorePart, p.page, p.system, p.staff};
            bool before = false;
            // Compares level by level, outermost first. For a row on part 0, page 1, system 2,
            // staff 0, the place 0, 1, 1, 3 comes before it because system 1 is less than 2.
            for (int i = 0; i < 4 && at[i] >= 0; ++i) {
                if (place[i] != at[i]) {
                    before = place[i] < at[i];
                    break;
                }
            }
            if (!before) break;
            ++start;
        }
    }
    // With 5 staves and start 3 the order is 3, 4, 0, 1, 2. A start past the last staff wraps to
    // 0, and an empty list skips the loop.
    for (std::size_t n = 0; n < sourceStaves.size(); ++n) {
        const auto found = inTarget.find(sourceStaves[(start + n) % sourceStaves.size()].handle);
        if (found != inTarget.end()) {
            selectRows(target, found->second);
            return 1;
        }
    }
    selectRows(target, StaffPlace{});
    return 1;
}

int ReleaseContextSlot(ScoreHeader* header, int slot) {
    if (!header || slot < 0 || slot >= ScoreHeader::kContextSlots) return 1;
    ScoreContext* ctx = header->contexts[std::size_t(slot)];
    if (!ctx) return 1;
    freeContextBlocks(header, *ctx);
    header->contexts[std::size_t(slot)] = nullptr;
    freeContext(header->contextHandles[std::size_t(slot)]);
    header->contextHandles[std::size_t(slot)] = platform::kNullBlock;
    return 1;
}

int ReleaseStaffIfUnshared(ScoreHeader* header, ScoreContext& ctx) {
    if (CursorLevel(ctx, kEditRow) < kLevelStaff) return 0;
    if (header && (header->teardownFlags & ScoreHeader::kFreeingWorkingContext)) return 1;
    // Read now, because RemoveChildBlock clears the handle in the row.
    const BlockHandle staff = ctx.rows[kEditRow].staffHandle;
    const int users = header ? CountStaffBlockUsers(header, staff) : 1;
    if (users == 1) {
        // Taken out without being freed, so that the rows can leave the block before it goes.
        RemoveChildBlock(ctx, kLevelStaff, false);
        DeselectStaffEverywhere(ctx, staff);
        platform::freeBlock(staff);
    }
    return 1;
}

int DuplicateGlobalBlock(BlockHandle& outHandle, std::uint8_t*& outData, BlockHandle source,
                         const std::uint8_t* sourceData, int size) {
    outHandle = platform::kNullBlock;
    outData = nullptr;
    // A null source is a success with empty outputs, so callers must look at the handle as well as
    // the result.
    if (!source || size <= 0) return 1;
    const BlockHandle copy = platform::allocBlock(std::size_t(size));
    if (!copy) return 0;
    // Locked here only when the caller gives no pointer; the copy is then limited to the smaller
    // of the requested and the actual size.
    platform::BlockLock from(sourceData ? platform::kNullBlock : source);
    const std::uint8_t* bytes = sourceData ? sourceData : from.data();
    const std::size_t available = sourceData ? std::size_t(size) : std::min(std::size_t(size), from.size());
    if (!bytes) {
        platform::freeBlock(copy);
        return 0;
    }
    platform::BlockLock to(copy);
    std::memcpy(to.data(), bytes, available);
    outHandle = copy;
    return 1;
}

void FreeTempoBlock(ScoreContext& ctx) {
    if (ctx.tempoBlock) {
        // A non-null data pointer means that the context still holds a lock on the block.
        if (ctx.tempoBlockData) platform::unlockBlock(ctx.tempoBlock);
        platform::freeBlock(ctx.tempoBlock);
    }
    ctx.tempoBlock = platform::kNullBlock;
    ctx.tempoBlockData = nullptr;
    ctx.tempoBlockSize = 0;
}

}  // namespace store
