/*
 * Runs score edits through the undo history for the tests and captures a score's bytes so that two
 * states can be compared. A record edit changes the current version between two undo records,
 * while a structural edit changes a working copy and pushes a new version made from it.
 */
#include "score_edits.h"

#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/score_tree.h"
#include "store/score_versions.h"
#include "store/staff_records.h"
#include "store/structure_copies.h"
#include "store/undo_history.h"

namespace store::testing {

ScoreBytes scoreBytes(ScoreContext& ctx) {
    ScoreBytes out;
    out.tree = dump(ctx);
    forEachStaffBlock(ctx, [&](const StaffPlace& p) {
        platform::BlockLock block(p.handle);
        const std::size_t size = StaffBlockRef(block.data()).allocatedSize();
        out.staves.emplace_back(block.data(), block.data() + size);
    });
    return out;
}

// If the first record is refused the edit does not run. If the second is refused the answer is
// false, but the edit stays applied.
bool recordEdit(ScoreHeader* header, int level, const std::function<void(ScoreContext&)>& edit) {
    auto bracket = [&](bool after) {
        if (level == kStepSnapshot) return RecordSnapshotUndoStep(header) == 1;
        // Recording is switched on just around the taking of a record and is off while the edit
        // runs.
        SetUndoRecording(header, 1);
        int ok = 0;
        if (!after) ok = RecordEditStart(header, level);
        else if (level == kStepStaff) ok = RecordCurrentStaffStep(header);
        else ok = RecordSystemStep(header, level);
        SetUndoRecording(header, 0);
        return ok == 1;
    };
    if (!bracket(false)) return false;
    edit(*CurrentScoreContext(header));
    return bracket(true);
}

ScoreContext* structuralEdit(ScoreHeader* header, const std::function<void(ScoreContext&)>& edit) {
    ScoreContext* working = CreateWorkingContext(header);
    if (!working || !CopyCurrentToWorking(header) || !FollowCurrentContext(header)) return nullptr;
    edit(*working);
    ScoreContext* next = PushContextSlot(header);
    if (!next) return nullptr;
    CopyWorkingContextHeader(header);
    for (int i = 0; i < ScorePartCount(*working, kWalkRow); ++i) {
        SelectScorePart(*working, kWalkRow, i);
        CopyScorePartTree(*next, i ? 1 : 0, *working);
    }
    // A staff inserted by the edit belongs to the working copy alone until the parts are copied
    // into the new version, so the working copy can be freed only after the loop.
    FreeWorkingContext(header);
    FollowPreviousContext(header);
    return next;
}

void addClef(ScoreContext& ctx, int x) { InsertRecordAtX(ctx, kEditRow, x, typeLength(kTypeClef), kTypeClef); }

}  // namespace store::testing
