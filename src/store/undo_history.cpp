/*
 * Keeps the undo and redo history of a score in rings inside ScoreHeader: one ring of step kinds
 * and, beside it, rings for record files, staff copies, cursor rows and score versions. A step
 * holds just its kind; its data is found by moving the matching ring's current index along with
 * currentStep (C in the comments below, where X is snapshotCurrent). Recording drops the redo
 * steps before it adds data and steps. UndoStep and RedoStep choose a handler by the kind at C,
 * which restores records and moves the indexes; on failure a SavedState puts indexes and rows
 * back. DropOldestUndoStep frees space in full rings.
 */
#include "store/undo_history.h"

#include <array>
#include <cstring>
#include <vector>

#include "store/score_cursor.h"
#include "store/score_versions.h"
#include "store/snapshot_files.h"
#include "store/staff_block_editing.h"
#include "store/store_hooks.h"
#include "store/structure_edits.h"

namespace store {
namespace {

using H = ScoreHeader;

int nextIn(int i, int n) { return (i + 1) % n; }
// Adding n before the modulo keeps the result within 0 to n - 1: with n = 10, index 0 gives (0 +
// 9) % 10 = 9, where a plain i - 1 would leave -1.
int prevIn(int i, int n) { return (i + n - 1) % n; }
int nextStep(int i) { return nextIn(i, H::kSteps); }
int prevStep(int i) { return prevIn(i, H::kSteps); }
int nextSlot(int i) { return nextIn(i, H::kContextSlots); }
int prevSlot(int i) { return prevIn(i, H::kContextSlots); }
int nextTemp(int i) { return nextIn(i, H::kTempFiles); }
int prevTemp(int i) { return prevIn(i, H::kTempFiles); }
int nextCursor(int i) { return nextIn(i, H::kCursorStates); }
int prevCursor(int i) { return prevIn(i, H::kCursorStates); }
int nextSnap(int i) { return nextIn(i, H::kStaffSnapshots); }
int prevSnap(int i) { return prevIn(i, H::kStaffSnapshots); }

// The accessors from here to cursorState return references into the header's arrays, and callers
// assign through them. They do not check the index, which has to lie within its ring.
std::int16_t& kindAt(H* h, int i) { return h->stepKinds[std::size_t(i)]; }
std::string& tempPath(H* h, int i) { return h->undoTempPaths[std::size_t(i)]; }
std::string& slotPath(H* h, int i) { return h->contextSnapshotPaths[std::size_t(i)]; }
BlockHandle& snapshotAt(H* h, int i) { return h->snapshotHandles[std::size_t(i)]; }
std::array<ScoreCursor, kRowCount>& cursorState(H* h, int i) { return h->cursorStates[std::size_t(i)]; }
bool isMarker(int kind) { return kind == kStepSystem || kind == kStepTwoSystems; }
// During teardown this flag lifts the condition that a second version must exist before the
// version droppers below release one.
bool destroying(const H* h) { return h->teardownFlags & H::kDestroyingHistory; }

// oldestStep names the slot before the first step, and undo stops on that first step: with
// oldestStep 3, C at 4 gives canUndo 0 and C at 5 gives 1.
void recomputeFlags(H* h) {
    h->canUndo = h->currentStep != nextStep(h->oldestStep);
    h->canRedo = h->currentStep != h->newestStep;
}

// The ring indexes and the current version's rows, put back when an undo or redo fails.
struct SavedState {
    std::int16_t indexes[12];
    std::array<CursorPosition, kRowCount> rows;
    ScoreContext* ctx = nullptr;

    // Must be built before any index moves. ctx is the version current at that moment, so
    // restore() puts back the rows of that version even when contextCurrent has switched since.
    // Record contents are not kept here, so a handler has to finish its checks before it writes
    // records if a failure is to leave no trace.
    explicit SavedState(H* h) : ctx(CurrentScoreContext(h)) {
        std::int16_t* f[] = {&h->currentStep, &h->newestStep, &h->cursorCurrent, &h->cursorNewest,
                             &h->snapshotCurrent, &h->snapshotNewest, &h->tempCurrent, &h->tempNewest,
                             &h->contextCurrent, &h->contextNewest, &h->contextBase, &h->oldestStep};
        for (int i = 0; i < 12; ++i) indexes[i] = *f[i];
        for (int row = 0; ctx && row < kRowCount; ++row) GetCursorPosition(*ctx, row, rows[std::size_t(row)]);
    }
    void restore(H* h) const {
        // The order has to match the constructor's list, because values and fields are paired by
        // position alone. A further ring index needs an entry in both lists and a larger array.
        std::int16_t* f[] = {&h->currentStep, &h->newestStep, &h->cursorCurrent, &h->cursorNewest,
                             &h->snapshotCurrent, &h->snapshotNewest, &h->tempCurrent, &h->tempNewest,
                             &h->contextCurrent, &h->contextNewest, &h->contextBase, &h->oldestStep};
        for (int i = 0; i < 12; ++i) *f[i] = indexes[i];
        for (int row = 0; ctx && row < kRowCount; ++row) {
            ResetRowToScore(*ctx, row);
            SetCursorPosition(*ctx, row, rows[std::size_t(row)]);
        }
    }
};

// --- data of single steps ---

BlockHandle copyStaffBlock(BlockHandle staff) {
    // The caller owns the returned block; once it is stored in the snapshot ring, clearSnapshot
    // frees it. A block that cannot be locked gives kNullBlock without a report, a failed
    // allocation is reported.
    platform::BlockLock from(staff);
    if (!from) return platform::kNullBlock;
    // The size the staff block states is capped by the real block size, so the copy cannot read
    // past the source: a stated 600 in a block of 512 copies 512.
    const std::size_t size = std::min<std::size_t>(StaffBlockRef(from.data()).allocatedSize(), from.size());
    const BlockHandle copy = platform::allocBlock(size);
    if (!copy) {
        ReportScoreMemoryFailure();
        return platform::kNullBlock;
    }
    platform::BlockLock to(copy);
    std::memcpy(to.data(), from.data(), size);
    return copy;
}

// The handle is nulled together with the free because makeRoom's test and the group walks take a
// non-null handle as a live snapshot.
void clearSnapshot(H* h, int i) {
    platform::freeBlock(snapshotAt(h, i));
    snapshotAt(h, i) = platform::kNullBlock;
    h->snapshotSlots[std::size_t(i)] = -1;
    h->snapshotRows[std::size_t(i)] = ScoreCursor{};
}

// An empty path marks a free entry for both makeRoom's test and readTempFile, so it is cleared
// along with the file.
void clearTemp(H* h, int i) {
    DeleteFileIfExists(tempPath(h, i));
    tempPath(h, i).clear();
}

// Takes back the newest step that a failed recording appended, with its data.
void popNewestStep(H* h) {
    // Current and newest are moved together in each ring, so this may run only while C stands on
    // the newest step; with redo steps ahead, C would jump over them. A marker has no data of its
    // own and just loses its step.
    switch (kindAt(h, h->newestStep)) {
        case kStepSnapshot:
            clearTemp(h, h->tempNewest);
            h->tempNewest = h->tempCurrent = std::int16_t(prevTemp(h->tempNewest));
            break;
        case kStepCursor:
            cursorState(h, h->cursorNewest) = {};
            h->cursorNewest = h->cursorCurrent = std::int16_t(prevCursor(h->cursorNewest));
            break;
        case kStepStaff:
            clearSnapshot(h, h->snapshotNewest);
            h->snapshotNewest = h->snapshotCurrent = std::int16_t(prevSnap(h->snapshotNewest));
            break;
        default: break;
    }
    kindAt(h, h->newestStep) = 0;
    h->newestStep = h->currentStep = std::int16_t(prevStep(h->newestStep));
    recomputeFlags(h);
}

// The test against oldestStep ends the loop when making room has already dropped the target step:
// a target of 5 with oldestStep now at 7 stops at 7 instead of running on round the ring.
void rollbackTo(H* h, int newest) {
    while (h->newestStep != newest && h->newestStep != h->oldestStep) popNewestStep(h);
}

// Drops oldest steps until the ring's oldest index moves, while the entry at it is in use.
template <class InUse>
bool makeRoom(H* h, std::int16_t& oldest, InUse&& inUse) {
    // Callers come here when current has met oldest, which means an empty ring or a full one;
    // inUse tells the two apart. A dropped step may free data of another ring, or none if it is a
    // marker, hence the loop. Each move of the oldest index clears the entry it lands on, the
    // first being the one the caller writes next.
    const int start = oldest;
    while (oldest == start && inUse(start))
        if (!DropOldestUndoStep(h)) return false;
    return true;
}

// Releases the newest version (a context step leaving from the redo end).
void dropNewestVersion(H* h) {
    const int t = h->contextNewest;
    // The oldest version sits one slot after contextBase, so a handle two slots after it proves
    // that there is a second version.
    const bool severalVersions = h->contextHandles[std::size_t(nextSlot(nextSlot(h->contextBase)))] != platform::kNullBlock;
    // The version in use stays even during teardown, since the first test does not depend on the
    // flag.
    if (t == h->contextCurrent || !(severalVersions || destroying(h))) return;
    ReleaseContextSlot(h, t);
    DeleteFileIfExists(slotPath(h, t));
    slotPath(h, t).clear();
    h->contextNewest = std::int16_t(prevSlot(t));
}

// Releases the oldest version (a context step leaving from the undo end); the only version
// stays.
void dropOldestVersion(H* h) {
    const int first = nextSlot(h->contextBase);
    // The current slot can be the first one while its handle is still null; there is nothing to
    // release then.
    const bool firstIsNewCurrent = first == h->contextCurrent && !h->contextHandles[std::size_t(first)];
    const bool onlyVersion = !h->contextHandles[std::size_t(nextSlot(first))];
    if (firstIsNewCurrent || (onlyVersion && !destroying(h))) return;
    // The file removed belongs to the base slot, while the version released sits one slot further.
    // The released slot's own file goes with the next drop, when that slot has become the base.
    DeleteFileIfExists(slotPath(h, h->contextBase));
    slotPath(h, h->contextBase).clear();
    ReleaseContextSlot(h, first);
    h->contextBase = std::int16_t(first);
}

// --- restoring staff snapshots ---

// Where a snapshot goes: the staff row 0 finds at the snapshot's saved position.
struct StaffTarget {
    int snapshot = 0;
    BlockHandle staff = platform::kNullBlock;
};

// Finds the staves of the snapshots and makes their blocks large enough; false when a position
// no longer exists or memory is short. Row 0 ends on the last snapshot's position.
// Puts the row on a saved row's staff: within the system the row holds already only the staff
// is selected (the row keeps its record positions there).
bool selectSavedStaff(ScoreContext& ctx, int row, const ScoreCursor& saved) {
    const ScoreCursor& r = ctx.rows[row];
    if (r.level >= kLevelSystem && r.scorePartIndex == saved.scorePartIndex && r.pageIndex == saved.pageIndex &&
        r.systemIndex == saved.systemIndex)
        return (r.level == kLevelStaff && r.staffIndex == saved.staffIndex) ||
               SelectStaff(ctx, row, saved.staffIndex) == kLevelStaff;
    return SelectSavedRow(ctx, row, saved) == 1;
}

// Row 0 visits the snapshots in the given order and each staff found is noted, but no snapshot
// bytes are written yet. On false, row 0 may have moved and some blocks may have grown.
bool prepareTargets(H* h, ScoreContext& ctx, const std::vector<int>& snapshots, std::vector<StaffTarget>& out) {
    out.clear();
    for (int x : snapshots) {
        const BlockHandle copy = snapshotAt(h, x);
        if (!copy || !selectSavedStaff(ctx, kEditRow, h->snapshotRows[std::size_t(x)])) return false;
        const BlockHandle staff = ctx.rows[kEditRow].staffHandle;
        const std::size_t need = platform::blockSize(copy);
        // Blocks are grown here and not shrunk, so when one staff occurs twice the larger need
        // holds: 400 and then 300 leave at least 400. The handle noted is the one read before the
        // resize, so it has to stay valid across ResizeStaffBlock.
        if (platform::blockSize(staff) < need && !ResizeStaffBlock(ctx, staff, need)) return false;
        out.push_back({x, staff});
    }
    return true;
}

void applyTarget(H* h, ScoreContext& ctx, const StaffTarget& t) {
    // The lock has to last until the replacement is done, because the bytes handed over point into
    // the locked copy.
    platform::BlockLock copy(snapshotAt(h, t.snapshot));
    ReplaceStaffBlockBytes(ctx, t.staff, {copy.data(), copy.size()});
}

// Takes the staff from row 0's position, so it must run after prepareTargets has put the row there
// and before the row moves on.
void rebuildStaffMidi(ScoreContext& ctx) {
    const ScoreCursor& r = ctx.rows[kEditRow];
    storeHooks().CreateMidiOfStaff(ctx, kEditRow, r.staffIndex, r.systemIndex, r.pageIndex, r.scorePartIndex);
}

// Restores one staff snapshot at its position (and the staff's MIDI); C steps back.
bool restoreStaffSnapshot(H* h, ScoreContext& ctx, int x, bool midi) {
    // The caller must have set C to the step of this snapshot, as C is stepped back from there,
    // and it moves X itself afterwards.
    std::vector<StaffTarget> targets;
    if (!prepareTargets(h, ctx, {x}, targets)) return false;
    applyTarget(h, ctx, targets[0]);
    if (midi) rebuildStaffMidi(ctx);
    h->currentStep = std::int16_t(prevStep(h->currentStep));
    return true;
}

// A group of staff snapshots in the step ring, from one marker to the other.
struct GroupWalk {
    // Each early return of the walks leaves this false. A default GroupWalk also stands for an
    // absent group: it has no snapshots, so applyGroups finds nothing to do for it.
    bool ok = false;
    std::vector<int> snapshots;  // in the order they are applied
    int endStep = 0;             // where C stands afterwards
    int endSnapshot = 0;         // where X stands afterwards
};

// From the closing marker at `c` back over the group (both systems' groups for 256); the
// snapshots from `x` down.
GroupWalk walkGroupBack(H* h, int c, int x) {
    GroupWalk w;
    const int marker = kindAt(h, c);
    if (!isMarker(marker)) return w;
    // The marker at `c` is not counted. Take two systems of two staves in steps 10 to 17, with
    // markers at 10, 13, 14 and 17: from 17 the walk meets 14, 13 and 10, its third marker, and
    // endStep becomes 9. With x = 8 it collects snapshots 8, 7, 6 and 5, and endSnapshot becomes
    // 4.
    const int markers = marker == kStepTwoSystems ? 3 : 1;
    int seen = 0;
    for (int i = prevStep(c);; i = prevStep(i)) {
        // The first step of the ring is the floor of undo, so a group that opens there fails the
        // walk, as does one whose opening marker has already been dropped.
        if (i == nextStep(h->oldestStep) || i == h->oldestStep) return w;
        const int kind = kindAt(h, i);
        if (kind == kStepStaff) {
            if (x == h->snapshotOldest || !snapshotAt(h, x)) return w;
            w.snapshots.push_back(x);
            x = prevSnap(x);
        } else if (kind == marker) {
            if (++seen == markers) {
                w.endStep = prevStep(i);
                break;
            }
        } else {
            return w;
        }
    }
    w.endSnapshot = x;
    w.ok = true;
    return w;
}

// From the opening marker at `c` forward over the group; the snapshots after `x`.
GroupWalk walkGroupForward(H* h, int c, int x) {
    GroupWalk w;
    const int marker = kindAt(h, c);
    if (!isMarker(marker)) return w;
    // The distance to the newest snapshot, taken round the ring: with 10 entries, newest 2 and x 8
    // give (2 - 8 + 10) % 10 = 4 snapshots ahead. The walk fails rather than read entries beyond
    // the newest.
    const int available = (h->snapshotNewest - x + H::kStaffSnapshots) % H::kStaffSnapshots;
    bool firstClosed = marker != kStepTwoSystems;
    for (int i = c;;) {
        if (i == h->newestStep) return w;
        i = nextStep(i);
        const int kind = kindAt(h, i);
        if (kind == kStepStaff) {
            x = nextSnap(x);
            if (int(w.snapshots.size()) >= available || !snapshotAt(h, x)) return w;
            w.snapshots.push_back(x);
        } else if (kind == marker && !firstClosed) {
            // For two systems the marker that closes the first group must be followed directly by
            // the one that opens the second. Both are consumed here, so the next marker met ends
            // the walk.
            firstClosed = true;
            if (i == h->newestStep) return w;
            i = nextStep(i);
            if (kindAt(h, i) != marker) return w;
        } else if (kind == marker) {
            // Here endStep is the closing marker itself, while walkGroupBack gives the step below
            // the opening one: after a redo C stands on the last step applied, after an undo on
            // the step before the group.
            w.endStep = i;
            break;
        } else {
            return w;
        }
    }
    w.endSnapshot = x;
    w.ok = true;
    return w;
}

// Applies walked groups, all checked first: nothing changes unless every staff is found. A
// group without copying only moves row 0. Row 0 ends on the last snapshot's position.
bool applyGroups(H* h, ScoreContext& ctx, const std::vector<const GroupWalk*>& walks,
                 const std::vector<bool>& copy) {
    std::vector<std::vector<StaffTarget>> targets(walks.size());
    int last = -1;
    bool lastPrepared = false;
    for (std::size_t i = 0; i < walks.size(); ++i) {
        if (copy[i] && !prepareTargets(h, ctx, walks[i]->snapshots, targets[i])) return false;
        // Row 0 has to end on the last walk that has snapshots. prepareTargets has brought it
        // there already if that walk was copied; otherwise the row is moved after the writing.
        if (!walks[i]->snapshots.empty()) {
            last = walks[i]->snapshots.back();
            lastPrepared = copy[i];
        }
    }
    // Groups are written in the order of `walks`, and a staff that occurs in two of them keeps the
    // later bytes. undoGroupEdit therefore passes the after-edit group first and the before-edit
    // group second.
    for (const auto& group : targets)
        for (const StaffTarget& t : group) applyTarget(h, ctx, t);
    if (last >= 0 && !lastPrepared) selectSavedStaff(ctx, kEditRow, h->snapshotRows[std::size_t(last)]);
    return true;
}

// UndoSystemGroup: the group closing at C restored, C and X moved before it.
bool undoSystemGroup(H* h, ScoreContext& ctx, bool midi) {
    const GroupWalk w = walkGroupBack(h, h->currentStep, h->snapshotCurrent);
    if (!w.ok || !applyGroups(h, ctx, {&w}, {true})) return false;
    h->currentStep = std::int16_t(w.endStep);
    h->snapshotCurrent = std::int16_t(w.endSnapshot);
    if (midi) storeHooks().CreateMidiOfScore(ctx, kWalkRow, kLevelStaff);
    return true;
}

// UndoGroupEdit: the after-edit group, then (past its cursor step) the before-edit group.
bool undoGroupEdit(H* h, ScoreContext& ctx) {
    const GroupWalk after = walkGroupBack(h, h->currentStep, h->snapshotCurrent);
    if (!after.ok) return false;
    // The step below the after-edit group should be the edit's cursor step. With the before-edit
    // group in steps 10 to 13, the cursor step at 14 and the after-edit group in 15 to 18, C goes
    // from 18 to 9.
    const int c = after.endStep;
    // Without a usable cursor step just the group at C is written back, and C stops on the step
    // below it.
    const bool withBefore = c != nextStep(h->oldestStep) && h->cursorCurrent != nextCursor(h->cursorOldest) &&
                            kindAt(h, c) == kStepCursor;
    GroupWalk before;
    if (withBefore) {
        before = walkGroupBack(h, prevStep(c), after.endSnapshot);
        if (!before.ok) return false;
    }
    if (!applyGroups(h, ctx, {&after, &before}, {true, withBefore})) return false;
    if (withBefore) {
        h->currentStep = std::int16_t(before.endStep);
        h->snapshotCurrent = std::int16_t(before.endSnapshot);
        h->cursorCurrent = std::int16_t(prevCursor(h->cursorCurrent));
        storeHooks().CreateMidiOfScore(ctx, kWalkRow, kLevelStaff);
    } else {
        h->currentStep = std::int16_t(after.endStep);
        h->snapshotCurrent = std::int16_t(after.endSnapshot);
    }
    return true;
}

// --- versions and record files ---

// Rows 0 and 1 on the score part, page and system that row 0 holds, on staff 0.
void reselectSystemRows(ScoreContext& ctx) {
    CursorPosition p;
    // The position is read before the loop because the first pass resets row 0 itself. Each
    // descent ends at the first level that is missing or has a negative index, and the row stays
    // at the level it reached.
    GetCursorPosition(ctx, kEditRow, p);
    for (int row = 0; row < 2; ++row) {
        ResetRowToScore(ctx, row);
        if (p.scorePartIndex >= 0 && SelectScorePart(ctx, row, p.scorePartIndex) && p.pageIndex >= 0 &&
            SelectPage(ctx, row, p.pageIndex) && p.systemIndex >= 0 && SelectSystem(ctx, row, p.systemIndex))
            SelectStaff(ctx, row, 0);
    }
}

// A version switch prepared: the records to load, checked against the version.
struct VersionSwitch {
    // The image must be filled before a commit: prepareVersion does it, or the caller when
    // prepareContextUndo is told not to read the records.
    int slot = 0;
    ScoreContext* ctx = nullptr;
    SnapshotImage image;
};

// Reads the records of the version in `slot` and makes its blocks ready for them.
bool prepareVersion(H* h, int slot, VersionSwitch& out) {
    out.slot = slot;
    out.ctx = h->contexts[std::size_t(slot)];
    return out.ctx && ReadSnapshotFor(*out.ctx, slotPath(h, slot), out.image) == SnapshotError::None;
}

// UndoContextStep, first half: keeps the current version's records for redo and reads the
// previous version's (unless the caller brings other records for it). Nothing is switched yet.
bool prepareContextUndo(H* h, VersionSwitch& out, bool readRecords = true) {
    const int s = h->contextCurrent;
    // The slot after contextBase holds the oldest version, so there is nothing further back to
    // switch to.
    if (nextSlot(h->contextBase) == s) return false;
    // prepareContextRedo later reads this version's records from the file of its slot, so they
    // must be written before the switch. A failed save stops the undo while the current version is
    // still in place.
    if (s == h->contextNewest && !SaveContextSnapshot(*CurrentScoreContext(h), slotPath(h, s))) return false;
    if (readRecords) return prepareVersion(h, prevSlot(s), out);
    out.slot = prevSlot(s);
    out.ctx = h->contexts[std::size_t(out.slot)];
    return out.ctx != nullptr;
}

// No failure is reported from here on, so the checks have to be finished before the call. C leaves
// the context step here.
void commitContextUndo(H* h, VersionSwitch& v) {
    h->contextCurrent = std::int16_t(v.slot);
    h->currentStep = std::int16_t(prevStep(h->currentStep));
    reselectSystemRows(*v.ctx);
    storeHooks().MarkSelection(*v.ctx, kLevelScore, false);
    ApplySnapshot(*v.ctx, v.image);
    storeHooks().CreateMidiOfScore(*v.ctx, kEditRow, 0);
}

bool prepareContextRedo(H* h, VersionSwitch& out) {
    if (h->contextCurrent == h->contextNewest) return false;
    return prepareVersion(h, nextSlot(h->contextCurrent), out);
}

// Unlike commitContextUndo this leaves C alone: RedoStep has already put it on the context step,
// and redoSnapshotStep advances it itself.
void commitContextRedo(H* h, VersionSwitch& v) {
    h->contextCurrent = std::int16_t(v.slot);
    ApplySnapshot(*v.ctx, v.image);
    storeHooks().CheckBarLines(*v.ctx, kLevelPage, true);
    reselectSystemRows(*v.ctx);
    storeHooks().CreateMidiOfScore(*v.ctx, kEditRow, 0);
}

// `ctx` has to be the version the records will be applied to, which during a switch is the target
// version and not the current one.
bool readTempFile(H* h, int i, ScoreContext& ctx, SnapshotImage& image) {
    return !tempPath(h, i).empty() && ReadSnapshotFor(ctx, tempPath(h, i), image) == SnapshotError::None;
}

bool undoSnapshotStep(H* h) {
    const int o = h->oldestStep;
    const int c = h->currentStep;
    // The pair's first half must lie above the first step of the ring: with oldestStep 3, C at 4
    // or 5 is refused. The file ring has the same limit in the next test.
    if (c == nextStep(o) || c == nextStep(nextStep(o))) return false;
    if (h->tempCurrent == nextTemp(h->tempOldest) || h->tempCurrent == nextTemp(nextTemp(h->tempOldest))) return false;
    const int before = prevTemp(h->tempCurrent);
    const int stepBefore = prevStep(c);
    ScoreContext* ctx = CurrentScoreContext(h);
    SnapshotImage image;
    VersionSwitch version;
    if (kindAt(h, stepBefore) == kStepContext) {
        // A structural edit inside the snapshot pair: back to the version before it, whose
        // records are then those of the file (the state before the whole edit).
        const bool pairAround = kindAt(h, prevStep(stepBefore)) == kStepSnapshot;
        // With a snapshot on both sides of the context step, the version's own records are not
        // read; the file of the first half fills version.image instead and is checked against the
        // older version. Both calls can fail, and up to here no index has moved.
        if (!prepareContextUndo(h, version, !pairAround)) return false;
        if (!readTempFile(h, before, pairAround ? *version.ctx : *ctx, pairAround ? version.image : image))
            return false;
        h->tempCurrent = std::int16_t(before);
        h->currentStep = std::int16_t(stepBefore);
        if (!pairAround) ApplySnapshot(*ctx, image);
        commitContextUndo(h, version);
    } else {
        if (!readTempFile(h, before, *ctx, image)) return false;
        h->tempCurrent = std::int16_t(before);
        h->currentStep = std::int16_t(stepBefore);
        ApplySnapshot(*ctx, image);
    }
    storeHooks().CreateMidiOfScore(*CurrentScoreContext(h), kEditRow, 0);
    // C and the file index now pass the first half of the pair. With halves at 10 and 12 around a
    // context step at 11, C goes 12, 11, 10 and here 9, while the files go 6, 5 and here 4.
    // Without a context step, halves at 11 and 12 take C from 12 to 10.
    h->tempCurrent = std::int16_t(prevTemp(h->tempCurrent));
    h->currentStep = std::int16_t(prevStep(h->currentStep));
    return true;
}

bool redoSnapshotStep(H* h) {
    const int f1 = nextTemp(h->tempCurrent);
    // f1 is the file of the pair's first half, where RedoStep has just put C. If it is the newest
    // file, the second half is missing and there is nothing to redo to.
    if (f1 == h->tempNewest || h->currentStep == h->newestStep) return false;
    const int f2 = nextTemp(f1);
    const bool withVersion = kindAt(h, nextStep(h->currentStep)) == kStepContext;
    ScoreContext* previous = CurrentScoreContext(h);
    VersionSwitch version;
    if (withVersion && !prepareContextRedo(h, version)) return false;
    SnapshotImage image;
    // The second file alone is read, since the first holds the state that undoSnapshotStep put
    // back. It is checked against the version it will be applied to before anything is switched.
    if (!readTempFile(h, f2, withVersion ? *version.ctx : *previous, image)) return false;
    h->tempCurrent = std::int16_t(f1);
    if (withVersion) {
        commitContextRedo(h, version);
        h->currentStep = std::int16_t(nextStep(h->currentStep));
    }
    // Puts C on the second half: from 10 it goes over a context step at 11 to 12, while the files
    // go from 4 over 5 to 6.
    h->currentStep = std::int16_t(nextStep(h->currentStep));
    h->tempCurrent = std::int16_t(f2);
    ScoreContext* ctx = CurrentScoreContext(h);
    // Runs after contextCurrent has switched, so both the old and the new version can be named,
    // and before the after-edit records replace those loaded with the version.
    if (withVersion) storeHooks().RebindContext(previous, ctx);
    ApplySnapshot(*ctx, image);
    storeHooks().CreateMidiOfScore(*ctx, kEditRow, 0);
    return true;
}

// UndoStep of a staff edit (the after-edit snapshot at C).
bool undoStaffEdit(H* h, ScoreContext& ctx) {
    const int c = h->currentStep;
    const int o = h->oldestStep;
    const int x = h->snapshotCurrent;
    if (x == nextSnap(h->snapshotOldest) || x == nextSnap(nextSnap(h->snapshotOldest))) return false;
    // The edit must read staff, cursor, staff, ending at C. With these at steps 7, 8 and 9 and X
    // at 4, snapshot 3 is written back, C ends at 6 and X at 2.
    const int cursorStep = prevStep(c);
    const int beforeStep = prevStep(cursorStep);
    if (kindAt(h, cursorStep) != kStepCursor || cursorStep == nextStep(o) ||
        h->cursorCurrent == nextCursor(h->cursorOldest) || kindAt(h, beforeStep) != kStepStaff ||
        beforeStep == nextStep(o))
        return false;
    const int beforeSnapshot = prevSnap(x);
    // restoreStaffSnapshot steps C back from the snapshot's own step, so C is placed there first.
    // If the restore fails, UndoStep puts the old index back.
    h->currentStep = std::int16_t(beforeStep);
    if (!restoreStaffSnapshot(h, ctx, beforeSnapshot, true)) return false;
    h->cursorCurrent = std::int16_t(prevCursor(h->cursorCurrent));
    h->snapshotCurrent = std::int16_t(prevSnap(beforeSnapshot));
    return true;
}

// UndoStep of a cursor step: an edit begun without its after-edit records.
bool undoCursorStep(H* h, ScoreContext& ctx) {
    h->currentStep = std::int16_t(prevStep(h->currentStep));
    const int below = kindAt(h, h->currentStep);
    if (below == kStepStaff) {
        h->currentStep = std::int16_t(prevStep(h->currentStep));
        h->snapshotCurrent = std::int16_t(prevSnap(h->snapshotCurrent));
    } else if (below == kStepSystem && !undoSystemGroup(h, ctx, true)) {
        return false;
    }
    // UndoStep has already moved cursorCurrent back, so these are the rows of the entry before the
    // cursor step being undone and not the ones that step saved.
    const auto& state = cursorState(h, h->cursorCurrent);
    for (int row = 0; row < kRowCount; ++row) SelectSavedRow(ctx, row, state[std::size_t(row)]);
    // Reaching the first step counts as success. Otherwise the step now at C is undone within the
    // same call.
    if (h->currentStep == nextStep(h->oldestStep)) return true;
    switch (kindAt(h, h->currentStep)) {
        case kStepStaff:
            if (h->snapshotCurrent == nextSnap(h->snapshotOldest)) return false;
            h->snapshotCurrent = std::int16_t(prevSnap(h->snapshotCurrent));
            return restoreStaffSnapshot(h, ctx, h->snapshotCurrent, true);
        case kStepSystem: return undoGroupEdit(h, ctx);
        case kStepContext: {
            VersionSwitch version;
            // Having no older version is no failure here: the rows are already selected, so the
            // call succeeds and leaves C on the context step.
            if (nextSlot(h->contextBase) == h->contextCurrent) return true;
            if (!prepareContextUndo(h, version)) return false;
            commitContextUndo(h, version);
            return true;
        }
        case kStepSnapshot: return h->tempCurrent == nextTemp(h->tempOldest) || undoSnapshotStep(h);
        default: return true;
    }
}

// RedoStep of a staff edit (the before-edit snapshot at C).
bool redoStaffEdit(H* h, ScoreContext& ctx) {
    int c = h->currentStep;
    if (c == h->newestStep) return false;
    const bool withCursor = kindAt(h, nextStep(c)) == kStepCursor;
    if (withCursor) c = nextStep(c);
    const int before = nextSnap(h->snapshotCurrent);
    const int after = nextSnap(before);
    if (c == h->newestStep || kindAt(h, nextStep(c)) != kStepStaff) return false;
    // Two snapshots are needed beyond X, the before-edit and the after-edit one: with X at 2 and
    // the newest at 4 the distance is 2, which is just enough. The first is passed over and only
    // the second is written.
    const int available = (h->snapshotNewest - h->snapshotCurrent + H::kStaffSnapshots) % H::kStaffSnapshots;
    if (available < 2 || !snapshotAt(h, after)) return false;
    if (withCursor) {
        // Rows 1 and 2 as the edit began; row 0 goes on to the snapshot's staff.
        h->cursorCurrent = std::int16_t(nextCursor(h->cursorCurrent));
        const auto& state = cursorState(h, h->cursorCurrent);
        for (int row = 1; row < 3; ++row) SelectSavedRow(ctx, row, state[std::size_t(row)]);
    }
    std::vector<StaffTarget> targets;
    if (!prepareTargets(h, ctx, {after}, targets)) return false;
    // C and X move once the staff is found and its block is large enough. The rows and the cursor
    // index may have changed earlier; RedoStep puts them back when this function returns false.
    h->currentStep = std::int16_t(nextStep(c));
    h->snapshotCurrent = std::int16_t(after);
    applyTarget(h, ctx, targets[0]);
    rebuildStaffMidi(ctx);
    return true;
}

// RedoSystemGroup with copying: the group opening at C applied.
bool redoGroup(H* h, ScoreContext& ctx) {
    const GroupWalk w = walkGroupForward(h, h->currentStep, h->snapshotCurrent);
    if (!w.ok || !applyGroups(h, ctx, {&w}, {true})) return false;
    h->currentStep = std::int16_t(w.endStep);
    h->snapshotCurrent = std::int16_t(w.endSnapshot);
    storeHooks().CreateMidiOfScore(ctx, kWalkRow, kLevelStaff);
    return true;
}

// RedoStep of a group edit (the opening marker of the before-edit group at C).
bool redoGroupEdit(H* h, ScoreContext& ctx) {
    const GroupWalk before = walkGroupForward(h, h->currentStep, h->snapshotCurrent);
    if (!before.ok) return false;
    // The forward walk ends on the closing marker, so the edit's cursor step is expected right
    // after it and the after-edit group one step further.
    const int cursorStep = nextStep(before.endStep);
    const bool withAfter = before.endStep != h->newestStep && h->cursorCurrent != h->cursorNewest &&
                           kindAt(h, cursorStep) == kStepCursor && cursorStep != h->newestStep;
    GroupWalk after;
    if (withAfter) {
        after = walkGroupForward(h, nextStep(cursorStep), before.endSnapshot);
        if (!after.ok) return false;
    }
    // The before-edit group is passed without copying, so its bytes are not written. If no
    // after-edit group follows, it still brings row 0 to the staff of its last snapshot.
    if (!applyGroups(h, ctx, {&before, &after}, {false, withAfter})) return false;
    if (withAfter) {
        h->cursorCurrent = std::int16_t(nextCursor(h->cursorCurrent));
        h->currentStep = std::int16_t(after.endStep);
        h->snapshotCurrent = std::int16_t(after.endSnapshot);
        storeHooks().CreateMidiOfScore(ctx, kWalkRow, kLevelStaff);
    } else {
        h->currentStep = std::int16_t(before.endStep);
        h->snapshotCurrent = std::int16_t(before.endSnapshot);
    }
    storeHooks().NumberMeasures(ctx, CurrentScorePartIndex(ctx, kEditRow));
    return true;
}

}  // namespace

// Lays down the state from which the history starts: the same records in two consecutive files, a
// copy of one staff and a cursor entry, with no step appended. Recording is switched on at the
// very end, so a failure on the way leaves both switches as they were.
int PushUndoSnapshot(ScoreHeader* h) {
    ScoreContext* ctx = CurrentScoreContext(h);
    if (!ctx) return 0;
    ResetRowToScore(*ctx, kEditRow);
    // The descent stops at the first level that cannot be selected. Row 0 then stands above staff
    // level, and the snapshot entry below is stored with a null handle.
    SelectScorePart(*ctx, kEditRow, 0) && SelectPage(*ctx, kEditRow, 0) && SelectSystem(*ctx, kEditRow, 0) &&
        SelectStaff(*ctx, kEditRow, 0);
    if (!SaveContextSnapshot(*ctx, tempPath(h, h->tempCurrent))) return 0;
    const int next = nextTemp(h->tempCurrent);
    if (!SaveContextSnapshot(*ctx, tempPath(h, next))) return 0;
    h->tempCurrent = h->tempNewest = std::int16_t(next);
    h->canUndo = h->canRedo = 0;

    const int x = h->snapshotCurrent;
    BlockHandle copy = platform::kNullBlock;
    if (CursorLevel(*ctx, kEditRow) == kLevelStaff) {
        // The copy is made before the old entry is cleared, so a failed allocation leaves that
        // entry intact.
        copy = copyStaffBlock(ctx->rows[kEditRow].staffHandle);
        if (!copy) return 0;
    }
    clearSnapshot(h, x);
    snapshotAt(h, x) = copy;
    h->snapshotSlots[std::size_t(x)] = h->contextCurrent;
    h->snapshotRows[std::size_t(x)] = ctx->rows[kEditRow];
    cursorState(h, h->cursorCurrent) = {};
    cursorState(h, h->cursorCurrent)[0] = ctx->rows[kEditRow];
    h->undoRecording = h->undoEnabled = 1;
    return 1;
}

// undoEnabled is tested by each function that records data. undoRecording is tested in addition by
// RecordCurrentStaffStep, RecordSystemGroup and RecordEditStart, but not by RecordSnapshotUndoStep
// or a direct RecordStaffSnapshotStep. Undo and redo look at neither.
void EnableUndoHistory(ScoreHeader* h, int flag) {
    if (h) h->undoEnabled = flag;
}

// Hands the flag back in any case, so the result does not tell whether there was a header to set
// it in.
int SetUndoRecording(ScoreHeader* h, int flag) {
    if (h) h->undoRecording = flag;
    return flag;
}

int CanUndo(const ScoreHeader* h) { return h ? h->canUndo : 0; }
int CanRedo(const ScoreHeader* h) { return h ? h->canRedo : 0; }

// The slot at oldestStep stays free as the mark before the first step: with oldestStep 5 and C at
// 4 the ring is full, and an old step has to go. Newest is set to C, so redo steps must be gone
// before the call. On 0 nothing was appended, and the caller takes back the data it stored for the
// step.
int AppendUndoStep(ScoreHeader* h, int kind) {
    if (nextStep(h->currentStep) == h->oldestStep && !DropOldestUndoStep(h)) return 0;
    h->currentStep = h->newestStep = std::int16_t(nextStep(h->currentStep));
    kindAt(h, h->currentStep) = std::int16_t(kind);
    recomputeFlags(h);
    return 1;
}

int RecordSnapshotUndoStep(ScoreHeader* h) {
    ScoreContext* ctx = CurrentScoreContext(h);
    // The redo steps go first because new data is written right after the current entry. A file
    // index that still differs from the newest afterwards means the rings do not agree, and
    // nothing is recorded.
    if (!ctx || !h->undoEnabled || !DiscardRedoSteps(h) || h->tempCurrent != h->tempNewest) return 0;
    if (h->tempCurrent == h->tempOldest &&
        !makeRoom(h, h->tempOldest, [&](int i) { return !tempPath(h, i).empty(); }))
        return 0;
    const int next = nextTemp(h->tempCurrent);
    // The file is written before any index moves, so a failed save leaves the rings as they are.
    // If the step then cannot be appended, the file and both indexes are taken back below.
    if (!SaveContextSnapshot(*ctx, tempPath(h, next))) return 0;
    h->tempCurrent = h->tempNewest = std::int16_t(next);
    if (AppendUndoStep(h, kStepSnapshot)) return 1;
    clearTemp(h, next);
    h->tempCurrent = h->tempNewest = std::int16_t(prevTemp(next));
    return 0;
}

// The place saved with the copy is row 0's and is not derived from `staff`. Row 0 must therefore
// stand on that very staff, or undo would write the copy into another one.
int RecordStaffSnapshotStep(ScoreHeader* h, BlockHandle staff) {
    ScoreContext* ctx = CurrentScoreContext(h);
    if (!ctx || !h->undoEnabled || !DiscardRedoSteps(h) || h->snapshotCurrent != h->snapshotNewest) return 0;
    if (h->snapshotCurrent == h->snapshotOldest &&
        !makeRoom(h, h->snapshotOldest, [&](int i) { return snapshotAt(h, i) != platform::kNullBlock; }))
        return 0;
    const BlockHandle copy = copyStaffBlock(staff);
    if (!copy) return 0;
    const int next = nextSnap(h->snapshotCurrent);
    clearSnapshot(h, next);
    snapshotAt(h, next) = copy;
    h->snapshotSlots[std::size_t(next)] = h->contextCurrent;
    h->snapshotRows[std::size_t(next)] = ctx->rows[kEditRow];
    h->snapshotCurrent = h->snapshotNewest = std::int16_t(next);
    if (AppendUndoStep(h, kStepStaff)) return 1;
    clearSnapshot(h, next);
    h->snapshotCurrent = h->snapshotNewest = std::int16_t(prevSnap(next));
    return 0;
}

int RecordCurrentStaffStep(ScoreHeader* h) {
    ScoreContext* ctx = CurrentScoreContext(h);
    if (!ctx || !h->undoEnabled || !h->undoRecording || CursorLevel(*ctx, kEditRow) < kLevelStaff) return 0;
    return RecordStaffSnapshotStep(h, ctx->rows[kEditRow].staffHandle);
}

int RecordSystemGroup(ScoreHeader* h, int marker) {
    ScoreContext* ctx = CurrentScoreContext(h);
    if (!ctx || !h->undoEnabled || !h->undoRecording || CursorLevel(*ctx, kEditRow) < kLevelStaff) return 0;
    if (!DiscardRedoSteps(h)) return 0;
    // Read after the redo steps are gone, so that a rollback ends on the last step that stood
    // there before the group.
    const int start = h->newestStep;
    const int staff = CurrentStaffIndex(*ctx, kEditRow);
    auto fail = [&](int result) {
        rollbackTo(h, start);
        SelectStaff(*ctx, kEditRow, staff);
        return result;
    };
    if (!AppendUndoStep(h, marker)) return 0;
    // One snapshot step per staff goes between the two markers, so a system of three staves takes
    // five steps. Row 0 has to visit each staff because the snapshot saves its position; it
    // returns to its former staff on success and on failure.
    for (int i = 0; i < StaffCount(*ctx, kEditRow); ++i) {
        // A staff that cannot be selected gives -1, a recording that fails gives 0;
        // RecordSystemStep turns both into 0.
        if (!SelectStaff(*ctx, kEditRow, i)) return fail(-1);
        if (!RecordStaffSnapshotStep(h, ctx->rows[kEditRow].staffHandle) || !h->undoEnabled || !h->undoRecording)
            return fail(0);
    }
    SelectStaff(*ctx, kEditRow, staff);
    if (!AppendUndoStep(h, marker)) return fail(0);
    recomputeFlags(h);
    return 1;
}

int RecordSystemStep(ScoreHeader* h, int level) {
    ScoreContext* ctx = CurrentScoreContext(h);
    if (!ctx || CursorLevel(*ctx, kEditRow) < kLevelStaff) return 0;
    if (level != kStepTwoSystems) return RecordSystemGroup(h, kStepSystem) == 1 ? 1 : 0;
    CursorPosition position;
    GetCursorPosition(*ctx, kEditRow, position);
    const int start = h->newestStep;
    // Each system gets its own pair of markers, which is the four-marker form the walks expect. If
    // row 0 cannot step to a next system or the second group fails, the first group is rolled back
    // too.
    int ok = RecordSystemGroup(h, kStepTwoSystems) == 1 && StepSystemOnRow(*ctx, kEditRow, kSelectNext) &&
             RecordSystemGroup(h, kStepTwoSystems) == 1;
    if (!ok) rollbackTo(h, start);
    ResetRowToScore(*ctx, kEditRow);
    SetCursorPosition(*ctx, kEditRow, position);
    return ok;
}

int RecordEditStart(ScoreHeader* h, int level) {
    ScoreContext* ctx = CurrentScoreContext(h);
    if (!ctx || !h->undoEnabled || !h->undoRecording || !DiscardRedoSteps(h)) return 0;
    if (h->cursorCurrent != h->cursorNewest) return 0;
    // A saved row 0 with level 0 marks a free cursor entry, which tells an empty ring from a full
    // one here.
    if (h->cursorCurrent == h->cursorOldest &&
        !makeRoom(h, h->cursorOldest, [&](int i) { return cursorState(h, i)[0].level != 0; }))
        return 0;
    const int start = h->newestStep;
    // The before-edit records come first and the cursor step goes on top of them; undoStaffEdit
    // and undoGroupEdit rely on that order.
    const int recorded = level == kStepStaff ? RecordCurrentStaffStep(h) : RecordSystemStep(h, level);
    if (recorded != 1) {
        rollbackTo(h, start);
        return 0;
    }
    const int next = nextCursor(h->cursorCurrent);
    auto& state = cursorState(h, next);
    state = {};
    // Taken after the recording, which has put row 0 back on its staff. Redo of a staff edit
    // selects rows 1 and 2 from here and takes row 0 from the snapshot.
    for (int row = 0; row < 3; ++row) state[std::size_t(row)] = ctx->rows[row];
    h->cursorCurrent = h->cursorNewest = std::int16_t(next);
    if (AppendUndoStep(h, kStepCursor)) return 1;
    // rollbackTo clears a cursor entry only together with its step, and that step was not
    // appended, so entry and index are taken back by hand first.
    state = {};
    h->cursorCurrent = h->cursorNewest = std::int16_t(prevCursor(next));
    rollbackTo(h, start);
    return 0;
}

// Takes back an edit that was begun, and works only with C on the newest step. Under a cursor step
// the before-edit records go as well, so the history ends where it did before RecordEditStart.
int DiscardOpenStep(ScoreHeader* h) {
    if (!h || h->oldestStep == h->newestStep || h->currentStep != h->newestStep) return 0;
    switch (kindAt(h, h->newestStep)) {
        case kStepCursor: {
            popNewestStep(h);
            const int below = kindAt(h, h->newestStep);
            if (below == kStepStaff) {
                popNewestStep(h);
            } else if (isMarker(below)) {
                // A system has two markers, so a two-system recording has four. Snapshots in
                // between are popped on the way and not counted: marker, staff, staff, marker
                // takes four pops for two markers.
                int markers = below == kStepTwoSystems ? 4 : 2;
                while (markers > 0 && h->newestStep != h->oldestStep) {
                    if (kindAt(h, h->newestStep) == below) --markers;
                    popNewestStep(h);
                }
            }
            return 1;
        }
        case kStepSnapshot: popNewestStep(h); return 1;
        // A staff snapshot on top is left in place, and the result is still 1.
        case kStepStaff: return 1;
        default: return 0;
    }
}

int UndoStep(ScoreHeader* h, ScoreContext** current) {
    if (current) *current = CurrentScoreContext(h);
    ScoreContext* ctx = CurrentScoreContext(h);
    if (!ctx || h->currentStep == nextStep(h->oldestStep)) return 0;
    // Saved before any handler runs, because several of them move indexes before their last check.
    const SavedState saved(h);
    const int kind = kindAt(h, h->currentStep);
    bool ok = false;
    switch (kind) {
        case kStepContext: {
            VersionSwitch version;
            ok = prepareContextUndo(h, version);
            if (ok) commitContextUndo(h, version);
            break;
        }
        case kStepSnapshot: ok = undoSnapshotStep(h); break;
        case kStepCursor:
            // At the first cursor entry there is no earlier one whose rows could be selected, so
            // the undo fails. Otherwise the index moves back before the handler, which reads the
            // earlier entry.
            if (h->cursorCurrent == nextCursor(h->cursorOldest)) break;
            h->cursorCurrent = std::int16_t(prevCursor(h->cursorCurrent));
            ok = h->snapshotCurrent != nextSnap(h->snapshotOldest) && undoCursorStep(h, *ctx);
            break;
        case kStepSystem:
        case kStepTwoSystems:
            ok = undoGroupEdit(h, *ctx);
            if (ok && kind == kStepSystem) {
                storeHooks().CheckSystemBarLines(*ctx, true);
                storeHooks().NumberMeasures(*ctx, CurrentScorePartIndex(*ctx, kEditRow));
            }
            if (ok) storeHooks().MarkSelection(*ctx, kLevelScore, false);
            break;
        case kStepStaff: ok = undoStaffEdit(h, *ctx); break;
        default: break;
    }
    // Asked again because a context step, alone or inside a snapshot pair, can have made another
    // version current.
    if (current) *current = CurrentScoreContext(h);
    if (!ok) {
        saved.restore(h);
        // After a failure undo is switched off although older steps may remain. The flag is worked
        // out again by the next call that runs recomputeFlags, such as one that appends a step.
        h->canUndo = 0;
        h->canRedo = h->currentStep != h->newestStep;
        return 0;
    }
    recomputeFlags(h);
    return kind;
}

int RedoStep(ScoreHeader* h, ScoreContext** current) {
    if (current) *current = CurrentScoreContext(h);
    ScoreContext* ctx = CurrentScoreContext(h);
    if (!ctx || h->currentStep == h->newestStep) return 0;
    const SavedState saved(h);
    // C is put on the step to redo before the handlers run, so they find it at C; SavedState holds
    // the index from before this move.
    h->currentStep = std::int16_t(nextStep(h->currentStep));
    bool ok = false;
    switch (kindAt(h, h->currentStep)) {
        case kStepContext: {
            VersionSwitch version;
            ok = prepareContextRedo(h, version);
            if (ok) commitContextRedo(h, version);
            break;
        }
        case kStepSnapshot: ok = redoSnapshotStep(h); break;
        case kStepCursor:
            if (h->currentStep == h->newestStep) break;
            // The after-edit group opens right above the cursor step, and redoGroup needs C on
            // that opening marker.
            h->currentStep = std::int16_t(nextStep(h->currentStep));
            ok = redoGroup(h, *ctx);
            break;
        case kStepSystem:
        case kStepTwoSystems: ok = redoGroupEdit(h, *ctx); break;
        case kStepStaff: ok = redoStaffEdit(h, *ctx); break;
        default: break;
    }
    if (current) *current = CurrentScoreContext(h);
    if (!ok) {
        saved.restore(h);
        recomputeFlags(h);
        return 0;
    }
    recomputeFlags(h);
    // The kind at the step where the redo ended, which can differ from the one it began with: a
    // redo entered at a cursor step returns the kind of the closing marker.
    return kindAt(h, h->currentStep);
}

// Relies on each successful DropNewestStep moving newestStep back. A single call can remove a
// whole snapshot pair.
int DiscardRedoSteps(ScoreHeader* h) {
    while (h->currentStep != h->newestStep)
        if (!DropNewestStep(h)) return 0;
    return 1;
}

int DropNewestStep(ScoreHeader* h) {
    if (!h || h->newestStep == h->oldestStep) return 0;
    auto dropStep = [&] {
        // If C stands on the step that goes, it moves back with it, so C is not left beyond the
        // newest step.
        if (h->currentStep == h->newestStep) h->currentStep = std::int16_t(prevStep(h->newestStep));
        kindAt(h, h->newestStep) = 0;
        h->newestStep = std::int16_t(prevStep(h->newestStep));
    };
    auto dropFile = [&] {
        clearTemp(h, h->tempNewest);
        if (h->tempCurrent == h->tempNewest) h->tempCurrent = std::int16_t(prevTemp(h->tempNewest));
        h->tempNewest = std::int16_t(prevTemp(h->tempNewest));
    };
    switch (kindAt(h, h->newestStep)) {
        case kStepContext: dropNewestVersion(h); break;
        case kStepSnapshot:
            dropFile();
            dropStep();
            // A context step between two snapshots goes with the pair, unless its version is the
            // one in use; in that case the context step and the first half stay. For steps 10, 11
            // and 12 the whole pair leaves newestStep at 9 and removes two files.
            if (kindAt(h, h->newestStep) == kStepContext && h->newestStep != h->oldestStep &&
                h->contextNewest != h->contextCurrent) {
                dropNewestVersion(h);
                dropStep();
            }
            // The first half's file goes here and its step in the shared dropStep at the end.
            // Without a first half the flags are recomputed and the call ends, as otherwise one
            // step too many would go.
            if (kindAt(h, h->newestStep) == kStepSnapshot && h->newestStep != h->oldestStep) dropFile();
            else return recomputeFlags(h), 1;
            break;
        case kStepCursor:
            cursorState(h, h->cursorNewest) = {};
            if (h->cursorCurrent == h->cursorNewest) h->cursorCurrent = std::int16_t(prevCursor(h->cursorNewest));
            h->cursorNewest = std::int16_t(prevCursor(h->cursorNewest));
            break;
        case kStepStaff:
            clearSnapshot(h, h->snapshotNewest);
            if (h->snapshotCurrent == h->snapshotNewest) h->snapshotCurrent = std::int16_t(prevSnap(h->snapshotNewest));
            h->snapshotNewest = std::int16_t(prevSnap(h->snapshotNewest));
            break;
        default: break;
    }
    dropStep();
    recomputeFlags(h);
    return 1;
}

// Refuses while redo steps exist, because C could then lie among the steps being dropped. The
// single kinds below test their own ring in the same way.
int DropOldestUndoStep(ScoreHeader* h) {
    if (!h || h->currentStep != h->newestStep || h->oldestStep == h->newestStep) return 0;
    // oldestStep moves onto the step that leaves and its kind is cleared, so that slot becomes the
    // new mark before the first step. The data rings follow the same pattern: move the oldest
    // index, then clear the entry it lands on.
    auto dropStep = [&] {
        h->oldestStep = std::int16_t(nextStep(h->oldestStep));
        kindAt(h, h->oldestStep) = 0;
    };
    auto dropFile = [&] {
        h->tempOldest = std::int16_t(nextTemp(h->tempOldest));
        clearTemp(h, h->tempOldest);
    };
    const int first = nextStep(h->oldestStep);
    switch (kindAt(h, first)) {
        case kStepContext:
            if (h->contextCurrent != h->contextNewest) return 0;
            dropOldestVersion(h);
            break;
        case kStepSnapshot:
            // A snapshot pair leaves the history whole, with its files and a context step that
            // stands between its halves.
            if (h->tempCurrent != h->tempNewest) return 0;
            dropFile();
            dropStep();
            if (h->oldestStep == h->newestStep) return recomputeFlags(h), 1;
            // A context step that is also the newest step is kept, since no second half follows
            // it.
            if (kindAt(h, nextStep(h->oldestStep)) == kStepContext && nextStep(h->oldestStep) != h->newestStep) {
                dropOldestVersion(h);
                dropStep();
            }
            if (kindAt(h, nextStep(h->oldestStep)) != kStepSnapshot) return recomputeFlags(h), 1;
            dropFile();
            break;
        case kStepCursor:
            if (h->cursorCurrent != h->cursorNewest) return 0;
            h->cursorOldest = std::int16_t(nextCursor(h->cursorOldest));
            cursorState(h, h->cursorOldest) = {};
            break;
        case kStepStaff:
            if (h->snapshotCurrent != h->snapshotNewest) return 0;
            h->snapshotOldest = std::int16_t(nextSnap(h->snapshotOldest));
            clearSnapshot(h, h->snapshotOldest);
            break;
        // Markers have no data, so only the step goes. A group leaves piece by piece: marker,
        // staff, staff, marker takes four calls.
        case kStepSystem:
        case kStepTwoSystems: break;
        // An unknown kind stops the drop with 0, which also ends the loop in makeRoom.
        default: return 0;
    }
    dropStep();
    recomputeFlags(h);
    return 1;
}

}  // namespace store
