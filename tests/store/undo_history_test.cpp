/*
 * Records edits on a generated score, walks back and forth through them with UndoStep and
 * RedoStep, and compares the score byte for byte with copies taken on the way. The header keeps
 * the history in several rings and slots: steps, staff copies, record files and whole score
 * versions. Staff and system edits lean on the copies, whole-score edits on the files, and
 * structural edits switch to another version and reload its records. The later tests cover full
 * rings, abandoned edits, failed writes or allocations and damaged files, where the history must
 * stay consistent.
 */
#include "store/undo_history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

#include "platform/temp_files.h"
#include "score_edits.h"
#include "score_fixture.h"
#include "store/score_cursor.h"
#include "store/score_tree.h"
#include "store/score_versions.h"
#include "store/snapshot_files.h"
#include "store/staff_sharing.h"
#include "store/store_hooks.h"
#include "store/structure_edits.h"
#include "support/fakes.h"
#include "support/golden.h"

namespace store {
namespace {

namespace fs = std::filesystem;
using testing::addClef;
using testing::recordEdit;
using testing::ScoreBytes;
using testing::scoreBytes;
using testing::ScoreFixture;
using testing::structuralEdit;

// One score part, two pages of two systems of three staves, with the undo base pushed and row 0
// on staff 1 of system 0.
class UndoHistory : public ::testing::Test {
protected:
    void SetUp() override {
        f.build(1, 2, 2, 3);
        ASSERT_EQ(PushUndoSnapshot(f.header), 1);
        onStaff(0, 0, 1);
    }
    ScoreHeader* h() { return f.header; }
    // Looked up on each call because structural edits, and undoing or redoing them, change which
    // context is current; a kept reference could point at the wrong version.
    ScoreContext& current() { return *CurrentScoreContext(f.header); }
    void onStaff(int page, int system, int staff) { f.selectStaff(kEditRow, 0, page, system, staff); }
    ScoreBytes bytes() { return scoreBytes(current()); }
    int undo() {
        // Starts as null so that the check below proves UndoStep filled it in. It must name the
        // current context even when there was nothing to undo and the result is 0.
        ScoreContext* ctx = nullptr;
        const int kind = UndoStep(h(), &ctx);
        EXPECT_EQ(ctx, CurrentScoreContext(h()));
        return kind;
    }
    int redo() {
        ScoreContext* ctx = nullptr;
        return RedoStep(h(), &ctx);
    }
    // Clefs in every staff of row 0's system (and of the next one for 256), or in row 0's staff.
    std::function<void(ScoreContext&)> clefs(int level, int x) {
        // Captures by value, since the returned function runs after this call has ended.
        return [level, x](ScoreContext& c) {
            if (level == kStepStaff) {
                addClef(c, x);
                return;
            }
            // The loops move row 0 across staves and maybe into the next system, so its position
            // is saved here and put back at the end; the edit then changes records but not the
            // cursor.
            CursorPosition at;
            GetCursorPosition(c, kEditRow, at);
            const int systems = level == kStepTwoSystems ? 2 : 1;
            for (int s = 0; s < systems; ++s) {
                if (s) StepSystemOnRow(c, kEditRow, kSelectNext);
                for (int staff = 0; staff < StaffCount(c, kEditRow); ++staff) {
                    SelectStaff(c, kEditRow, staff);
                    // Each staff gets its clef 10 further right, 300, 310 and 320 for an x of 300,
                    // so staves restored in the wrong order would show up in the byte comparison.
                    addClef(c, x + 10 * staff);
                }
            }
            ResetRowToScore(c, kEditRow);
            SetCursorPosition(c, kEditRow, at);
        };
    }

    ScoreFixture f;
};

TEST_F(UndoHistory, AFreshScoreHasNothingToUndoOrRedo) {
    EXPECT_EQ(CanUndo(h()), 0);
    EXPECT_EQ(CanRedo(h()), 0);
    EXPECT_EQ(undo(), 0);
    EXPECT_EQ(redo(), 0);
    EXPECT_EQ(CurrentStaffIndex(current(), kEditRow), 1);
}

struct RecordEditCase {
    const char* name;
    // Serves both as the level handed to the recorder and as the kind that undo and redo must
    // answer.
    int level;
    int steps;  // what the edit leaves in the step ring
};

// The first system of page 0 holds three staves; a 256 group covers it and the next system.
const RecordEditCase kRecordEdits[] = {
    {"staff", kStepStaff, 3},
    {"system", kStepSystem, 5 + 1 + 5},
    {"two systems", kStepTwoSystems, 10 + 1 + 10},
    {"whole score", kStepSnapshot, 2},
};

TEST_F(UndoHistory, RecordEditsUndoAndRedoToTheByte) {
    for (const RecordEditCase& c : kRecordEdits) {
        SCOPED_TRACE(c.name);
        onStaff(1, 0, 2);
        const ScoreBytes before = bytes();
        const int newest = h()->newestStep;
        ASSERT_TRUE(recordEdit(h(), c.level, clefs(c.level, 300)));
        // The step index runs round a ring, so the plain difference can be negative. Going from
        // kSteps - 1 to 1 gives 2 - kSteps, and adding kSteps before the modulo yields the 2 steps
        // really taken.
        EXPECT_EQ((h()->newestStep - newest + ScoreHeader::kSteps) % ScoreHeader::kSteps, c.steps);
        const ScoreBytes after = bytes();
        ASSERT_NE(after, before);

        EXPECT_EQ(undo(), c.level);
        EXPECT_EQ(bytes(), before);
        EXPECT_EQ(h()->currentStep, newest);
        EXPECT_EQ(CanRedo(h()), 1);
        EXPECT_EQ(redo(), c.level);
        EXPECT_EQ(bytes(), after);
        EXPECT_EQ(CanRedo(h()), 0);
        EXPECT_EQ(undo(), c.level);
        EXPECT_EQ(bytes(), before);
        // Leaves the edit applied so that the next case builds on it. After the loop four edits
        // are in place, one for each case, and four undos must use them all up.
        EXPECT_EQ(redo(), c.level);
    }
    for (int i = 0; i < 4; ++i) EXPECT_NE(undo(), 0);
    EXPECT_EQ(CanUndo(h()), 0);
}

TEST_F(UndoHistory, StaffEditRestoresTheCursorRowsOfItsStart) {
    f.selectStaff(1, 0, 1, 1, 2);
    f.selectStaff(2, 0, 0, 1, 0);
    // The edit itself moves row 1 and resets row 2. Finding them back on page 1, staff 2 and on
    // system 1 after the redo therefore means the step brought their old places back.
    ASSERT_TRUE(recordEdit(h(), kStepStaff, [&](ScoreContext& c) {
        addClef(c, 300);
        f.selectStaff(1, 0, 0, 0, 0);
        ResetRowToScore(c, 2);
    }));
    EXPECT_EQ(undo(), kStepStaff);
    EXPECT_EQ(CurrentStaffIndex(current(), kEditRow), 1) << "row 0 on the staff of the snapshot";
    EXPECT_EQ(redo(), kStepStaff);
    EXPECT_EQ(CurrentPageIndex(current(), 1), 1) << "rows 1 and 2 as the edit began";
    EXPECT_EQ(CurrentStaffIndex(current(), 1), 2);
    EXPECT_EQ(CurrentSystemIndex(current(), 2), 1);
}

TEST_F(UndoHistory, ASnapshotEditMovesTheFileRingByTwo) {
    const int files = h()->tempCurrent;
    ASSERT_TRUE(recordEdit(h(), kStepSnapshot, clefs(kStepStaff, 300)));
    // A whole-score edit uses one file for the state before it and one for the state after, hence
    // two places. Undo and redo must move the index by the same amount, or later steps would read
    // the wrong file.
    EXPECT_EQ(h()->tempCurrent, files + 2);
    EXPECT_EQ(undo(), kStepSnapshot);
    EXPECT_EQ(h()->tempCurrent, files);
    EXPECT_EQ(redo(), kStepSnapshot);
    EXPECT_EQ(h()->tempCurrent, files + 2);
}

TEST_F(UndoHistory, StructuralEditSwitchesVersionsAndReloadsTheirRecords) {
    // Kept to check that undo returns to this very context and does not build an equal one.
    ScoreContext* first = &current();
    const ScoreBytes before = bytes();
    // Page 1 goes; the new version shares page 0's staves.
    ScoreContext* second = structuralEdit(h(), [](ScoreContext& w) {
        // Selects from the top down, part and then page, because DeletePage is given only the
        // context and takes the page from the cursor.
        ResetRowToScore(w, kEditRow);
        SelectScorePart(w, kEditRow, 0);
        SelectPage(w, kEditRow, 1);
        ASSERT_EQ(DeletePage(w), 1);
    });
    ASSERT_NE(second, nullptr);
    // Both versions refer to the same staff block, so a record changed through one is changed for
    // the other too. Switching the context alone would therefore not bring the old records back.
    EXPECT_EQ(CountStaffBlockUsers(h(), first->rows[kEditRow].staffHandle), 2);
    // Records change in a shared staff without an undo step of their own.
    addClef(*second, 500);
    const ScoreBytes after = bytes();

    EXPECT_EQ(undo(), kStepContext);
    EXPECT_EQ(&current(), first);
    EXPECT_EQ(bytes(), before) << "the shared staff holds the first version's records again";
    EXPECT_EQ(redo(), kStepContext);
    EXPECT_EQ(&current(), second);
    // The clef at 500 was added after the version had been recorded. It can return only if the
    // undo saved the second version's records before leaving it.
    EXPECT_EQ(bytes(), after);
}

TEST_F(UndoHistory, SnapshotPairAroundAStructuralEditUndoesBoth) {
    const ScoreBytes before = bytes();
    ScoreContext* first = &current();
    ASSERT_EQ(RecordSnapshotUndoStep(h()), 1);
    ScoreContext* second = structuralEdit(h(), [](ScoreContext& w) {
        addClef(w, 400);  // a record of a shared staff, changed through the working copy
        ASSERT_EQ(InsertStaff(w, 1, {0, 0, 10, 10}), 1);
    });
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(RecordSnapshotUndoStep(h()), 1);
    const ScoreBytes after = bytes();

    // One undo passes over the closing snapshot, the version switch and the opening snapshot
    // together. CanUndo is 0 afterwards, so the structural step does not remain as a separate
    // stop.
    EXPECT_EQ(undo(), kStepSnapshot);
    EXPECT_EQ(&current(), first);
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(CanUndo(h()), 0);
    EXPECT_EQ(redo(), kStepSnapshot);
    EXPECT_EQ(&current(), second);
    EXPECT_EQ(bytes(), after);
}

TEST_F(UndoHistory, AbandonedEditsLeaveNothingBehind) {
    for (const RecordEditCase& c : kRecordEdits) {
        SCOPED_TRACE(c.name);
        const int newest = h()->newestStep;
        const std::size_t blocks = platform::liveBlockCount();
        SetUndoRecording(h(), 1);
        // Opens a step without making or closing an edit. Whole-score steps have their own
        // recording call; the other levels go through RecordEditStart.
        ASSERT_EQ(c.level == kStepSnapshot ? RecordSnapshotUndoStep(h()) : RecordEditStart(h(), c.level), 1);
        SetUndoRecording(h(), 0);
        EXPECT_EQ(DiscardOpenStep(h()), 1);
        EXPECT_EQ(h()->newestStep, newest);
        EXPECT_EQ(h()->currentStep, newest);
        EXPECT_EQ(platform::liveBlockCount(), blocks);
        // The file slot after the newest is the one an opened snapshot would have taken, so its
        // path must be cleared again.
        EXPECT_TRUE(h()->undoTempPaths[std::size_t(h()->tempNewest + 1) % ScoreHeader::kTempFiles].empty());
    }
}

TEST_F(UndoHistory, ANewEditAfterUndoDropsTheRedoStepsWithTheirData) {
    ASSERT_TRUE(recordEdit(h(), kStepSnapshot, clefs(kStepStaff, 300)));
    // The path and the handle below are noted now because the new edit later reuses the ring
    // places they came from. Each belongs to the state after its edit, which only a redo needs
    // once both edits are undone.
    const std::string afterFile = h()->undoTempPaths[std::size_t(h()->tempNewest)];
    ASSERT_TRUE(recordEdit(h(), kStepStaff, clefs(kStepStaff, 600)));
    const BlockHandle afterCopy = h()->snapshotHandles[std::size_t(h()->snapshotNewest)];
    ASSERT_EQ(undo(), kStepStaff);
    ASSERT_EQ(undo(), kStepSnapshot);
    ASSERT_TRUE(fs::exists(afterFile));

    ASSERT_TRUE(recordEdit(h(), kStepStaff, clefs(kStepStaff, 900)));
    EXPECT_FALSE(fs::exists(afterFile));
    EXPECT_FALSE(platform::isLiveBlock(afterCopy));
    EXPECT_EQ(CanRedo(h()), 0);
    EXPECT_EQ(undo(), kStepStaff);
    EXPECT_EQ(undo(), 0) << "the base state";
}

struct RingCase {
    const char* name;
    int level;
    int edits;
    int undoable;  // at least this many of the newest edits stay undoable
};

TEST_F(UndoHistory, FullRingsDropTheOldestStepsWithTheirData) {
    const RingCase cases[] = {
        {"staff edits fill the snapshot and step rings", kStepStaff, 70, 45},
        {"whole-score edits fill the file ring", kStepSnapshot, 12, 6},
    };
    for (const RingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own score, since the rings must start out holding nothing but the
        // base state.
        ScoreFixture g;
        g.build(1, 1, 1, 2);
        ASSERT_EQ(PushUndoSnapshot(g.header), 1);
        g.selectStaff(kEditRow, 0, 0, 0, 0);
        // Entry 0 is the base and entry i + 1 the state after edit i, which lets the test look up
        // the state for any number of undos.
        std::vector<ScoreBytes> states{scoreBytes(*g.ctx)};
        for (int i = 0; i < c.edits; ++i) {
            ASSERT_TRUE(recordEdit(g.header, c.level, [i](ScoreContext& ctx) { addClef(ctx, 100 + 20 * i); }));
            states.push_back(scoreBytes(*g.ctx));
        }
        int copies = 0;
        for (BlockHandle copy : g.header->snapshotHandles) copies += copy != platform::kNullBlock;
        EXPECT_LE(copies, ScoreHeader::kStaffSnapshots);
        std::set<std::string> files;
        for (const std::string& p : g.header->undoTempPaths)
            if (!p.empty()) files.insert(p);
        EXPECT_LE(files.size(), std::size_t(ScoreHeader::kTempFiles));
        // Dropping an old step must clear its path together with the file; a path still listed
        // here without a file would break a later undo.
        for (const std::string& p : files) EXPECT_TRUE(fs::exists(p)) << p;

        int undone = 0;
        ScoreContext* ctx = nullptr;
        while (UndoStep(g.header, &ctx)) ++undone;
        EXPECT_LT(undone, c.edits) << "the oldest edits were dropped";
        EXPECT_GE(undone, c.undoable);
        // With 70 edits and, say, 45 undone, the score must equal entry 25: the oldest state still
        // reachable and not the base.
        EXPECT_EQ(scoreBytes(*g.ctx), states[std::size_t(c.edits - undone)]) << "undo stops at the new oldest state";
        for (int i = 0; i < undone; ++i) ASSERT_NE(RedoStep(g.header, &ctx), 0);
        EXPECT_EQ(scoreBytes(*g.ctx), states.back());
    }
}

TEST_F(UndoHistory, ASnapshotThatCannotBeWrittenRecordsNothing) {
    const fs::path saved = platform::privateTempDir();
    // An ordinary file takes the place of the parent folder, so the private folder below it cannot
    // be created and each snapshot write fails.
    const fs::path blocker = testing_support::testTempDir() / "not-a-folder";
    { std::ofstream(blocker) << "x"; }
    platform::setPrivateTempDir(blocker / "private");
    const int newest = h()->newestStep;
    const int files = h()->tempNewest;
    EXPECT_EQ(RecordSnapshotUndoStep(h()), 0);
    EXPECT_EQ(PushContextSlot(h()), nullptr);
    EXPECT_EQ(h()->newestStep, newest);
    EXPECT_EQ(h()->tempNewest, files);
    EXPECT_EQ(h()->contextCurrent, 1);
    EXPECT_EQ(CanUndo(h()), 0);
    platform::setPrivateTempDir(saved);
    // With the folder back the same call succeeds, so the failures have not left the history
    // unusable.
    EXPECT_EQ(RecordSnapshotUndoStep(h()), 1);
}

TEST_F(UndoHistory, AStaffCopyThatCannotBeAllocatedRecordsNothing) {
    testing_support::FakeServices services;
    for (int level : {kStepStaff, kStepSystem, kStepTwoSystems}) {
        SCOPED_TRACE(level);
        const int newest = h()->newestStep;
        const int snapshots = h()->snapshotNewest;
        const std::size_t blocks = platform::liveBlockCount();
        // The copy of the first staff fails, of the second, of the fifth (in the second system).
        platform::failBlockAllocationsAfter(level == kStepStaff ? 0 : level == kStepSystem ? 1 : 4);
        SetUndoRecording(h(), 1);
        EXPECT_EQ(RecordEditStart(h(), level), 0);
        platform::failBlockAllocationsAfter(-1);
        EXPECT_EQ(h()->newestStep, newest);
        EXPECT_EQ(h()->snapshotNewest, snapshots);
        // Copies made before the failing one must be freed as well, and row 0 must be back on
        // staff 1 although the recording may have got as far as the next system.
        EXPECT_EQ(platform::liveBlockCount(), blocks);
        EXPECT_EQ(CurrentStaffIndex(current(), kEditRow), 1);
    }
    // One message for each failed level, not one for each staff.
    EXPECT_EQ(services.boxes.shown.size(), 3u);
}

struct DamageCase {
    const char* name;
    std::function<void(const fs::path&)> damage;
};

// A version's or an edit's record file damaged on disk: the undo is refused and nothing moves.
TEST_F(UndoHistory, ADamagedRecordFileRefusesTheUndoAndChangesNothing) {
    const DamageCase cases[] = {
        {"truncated inside a staff", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) - 100); }},
        {"missing", [](const fs::path& p) { fs::remove(p); }},
        {"a staff size word past the file",
         [](const fs::path& p) {
             // Opened for reading and writing so that the rest of the file is kept; output mode
             // alone would empty it. The two bytes go to offset 8 + 34 = 42 and, read low byte
             // first, give 0x7C00 or 31744.
             std::fstream file(p, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(8 + 34);
             file.put(char(0x00)).put(char(0x7C));
         }},
    };
    for (const DamageCase& c : cases) {
        for (bool version : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (version ? ", version file" : ", edit file"));
            ScoreFixture g;
            g.build(1, 1, 1, 2);
            ASSERT_EQ(PushUndoSnapshot(g.header), 1);
            std::string path;
            if (version) {
                ASSERT_NE(structuralEdit(g.header, [](ScoreContext& w) { InsertStaff(w, 1, {0, 0, 5, 5}); }), nullptr);
                // Slot 1 belongs to the first version, which the undo has to reload; the new
                // version is number 2.
                path = g.header->contextSnapshotPaths[1];
            } else {
                ASSERT_TRUE(recordEdit(g.header, kStepSnapshot, [](ScoreContext& ctx) { addClef(ctx, 300); }));
                // The current index points at the file written after the edit, so the one before
                // it holds the state that undo needs.
                path = g.header->undoTempPaths[std::size_t(g.header->tempCurrent - 1)];
            }
            // Adds a change that was not recorded as a step. An undo that loaded even part of the
            // old records before noticing the damage would lose it, and the byte comparison would
            // fail.
            addClef(*CurrentScoreContext(g.header), 700);
            ScoreContext* ctx = CurrentScoreContext(g.header);
            const ScoreBytes before = scoreBytes(*ctx);
            const int step = g.header->currentStep;
            c.damage(path);
            EXPECT_EQ(UndoStep(g.header, &ctx), 0);
            EXPECT_EQ(ctx, CurrentScoreContext(g.header));
            EXPECT_EQ(g.header->currentStep, step);
            EXPECT_EQ(g.header->contextCurrent, version ? 2 : 1);
            EXPECT_EQ(scoreBytes(*ctx), before);
            // The refused step is no longer offered, although the current step has not moved.
            EXPECT_EQ(CanUndo(g.header), 0);
        }
    }
}

TEST_F(UndoHistory, DestroyingTheHeaderRemovesItsRecordFiles) {
    // Lives outside the inner block because the paths are needed after the fixture and its header
    // are gone.
    std::vector<std::string> files;
    {
        ScoreFixture g;
        g.build(1, 1, 1, 2);
        ASSERT_EQ(PushUndoSnapshot(g.header), 1);
        ASSERT_TRUE(recordEdit(g.header, kStepSnapshot, [](ScoreContext& ctx) { addClef(ctx, 300); }));
        ASSERT_NE(structuralEdit(g.header, [](ScoreContext&) {}), nullptr);
        for (const std::string& p : g.header->undoTempPaths)
            if (!p.empty()) files.push_back(p);
        for (const std::string& p : g.header->contextSnapshotPaths)
            if (!p.empty()) files.push_back(p);
        // Guards the last loop, which would pass without checking anything if no paths had been
        // collected.
        ASSERT_EQ(files.size(), 5u);
    }
    for (const std::string& p : files) EXPECT_FALSE(fs::exists(p)) << p;
}

}  // namespace
}  // namespace store
