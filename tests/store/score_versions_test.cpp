/*
 * Checks how versions of a score share and release their blocks. Each version has its own context,
 * score part, page and system blocks, while a staff block is shared by the versions that keep it
 * and goes when no version holds it. The tests push versions with structuralEdit, step back or
 * drop history steps, and compare staff handles and the count of live blocks. Equal handles in two
 * versions mean one shared staff, so handles are compared rather than contents.
 */
#include "store/score_versions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "score_edits.h"
#include "score_fixture.h"
#include "store/score_cursor.h"
#include "store/score_tree.h"
#include "store/staff_sharing.h"
#include "store/structure_edits.h"
#include "store/undo_history.h"

namespace store {
namespace {

using testing::addClef;
using testing::ScoreFixture;
using testing::structuralEdit;

// The system's own staff layout, as InsertSystem gives it: a copy of the score part's.
void adoptPartLayout(ScoreContext& ctx) {
    std::memcpy(CurrentSystemBlock(ctx, kEditRow).staffLayout().data(),
                CurrentScorePartBlock(ctx, kEditRow).staffLayout().data(), StaffLayoutRef::kSize);
}

// The part layout without part staff `drop`, applied to row 0's system of the working copy.
void dropPartStaff(ScoreContext& w, int drop) {
    // The row starts from the score level and is led down to system 0, so the result does not
    // depend on where the edit row stood. The system's layout is filled from the part's first,
    // because the fixture writes only the part's and the sync works from the difference between
    // the system's layout and the wanted one.
    ResetRowToScore(w, kEditRow);
    SelectScorePart(w, kEditRow, 0);
    SelectPage(w, kEditRow, 0);
    SelectSystem(w, kEditRow, 0);
    adoptPartLayout(w);
    std::uint8_t table[StaffLayoutRef::kSize];
    std::memcpy(table, CurrentScorePartBlock(w, kEditRow).staffLayout().data(), sizeof table);
    StaffLayoutRef wanted(table);
    const int n = wanted.count();
    // Closes the gap in a local copy, leaving the part's own layout as it was. With three staves,
    // dropping staff 1 moves one entry down; dropping staff 2 moves none, and only the count
    // changes.
    std::memmove(wanted.entry(drop).data(), wanted.entry(drop + 1).data(),
                 StaffLayoutEntryRef::kSize * std::size_t(n - 1 - drop));
    wanted.setCount(std::uint16_t(n - 1));
    ASSERT_EQ(SyncSystemStaves(w, CurrentSystemBlock(w, kEditRow).staffLayout(), wanted), 1);
}

std::vector<BlockHandle> staves(ScoreContext& ctx) {
    std::vector<BlockHandle> out;
    for (const StaffPlace& p : StaffPlacesOf(ctx)) out.push_back(p.handle);
    return out;
}

class ScoreVersions : public ::testing::Test {
protected:
    void SetUp() override {
        f.build(1, 1, 2, 3);
        // Records the first version as the base of the history. The structural edits in the tests
        // are pushed on top of it.
        ASSERT_EQ(PushUndoSnapshot(f.header), 1);
    }
    ScoreHeader* h() { return f.header; }
    ScoreFixture f;
};

TEST_F(ScoreVersions, AStructuralEditSharesTheStavesItKeeps) {
    ScoreContext* first = f.ctx;
    const std::vector<BlockHandle> old = staves(*first);
    // The six staves are listed system by system. Taking out staff 1 of the first system leaves
    // old 0, 2, 3, 4 and 5, so the second system's first staff moves from place 3 to place 2.
    ScoreContext* second = structuralEdit(h(), [](ScoreContext& w) { dropPartStaff(w, 1); });
    ASSERT_NE(second, nullptr);
    const std::vector<BlockHandle> now = staves(*second);
    ASSERT_EQ(now.size(), old.size() - 1);
    EXPECT_EQ(now[0], old[0]);
    EXPECT_EQ(now[1], old[2]);
    EXPECT_EQ(now[2], old[3]);
    EXPECT_TRUE(platform::isLiveBlock(old[1])) << "the dropped staff stays for the first version";
    EXPECT_EQ(CountStaffBlockUsers(h(), old[1]), 1);
    EXPECT_EQ(CountStaffBlockUsers(h(), old[0]), 2);
    EXPECT_EQ(WorkingScoreContext(h()), nullptr);
    EXPECT_EQ(CurrentScoreContext(h()), second);
    EXPECT_EQ(PreviousScoreContext(h()), first);
}

TEST_F(ScoreVersions, ReleasingTheOldestVersionFreesExactlyItsOwnBlocks) {
    ScoreContext* first = f.ctx;
    // Collects what only the first version holds: its context, score part, page and two systems,
    // and further down the staff that the edit drops. That makes six blocks.
    std::vector<BlockHandle> own = {h()->contextHandles[1], first->scorePartHandles[0]};
    {
        // A block must be locked while its child handles are read. The braces end both locks
        // before the version is released.
        platform::BlockLock part(first->scorePartHandles[0]);
        ScorePartBlockRef sp(part.data());
        platform::BlockLock page(sp.pageHandle(0));
        own.push_back(sp.pageHandle(0));
        for (int s = 0; s < 2; ++s) own.push_back(PageBlockRef(page.data()).systemHandle(s));
    }
    const std::vector<BlockHandle> old = staves(*first);
    own.push_back(old[1]);
    ASSERT_NE(structuralEdit(h(), [](ScoreContext& w) { dropPartStaff(w, 1); }), nullptr);
    // Counted while both versions exist, so dropping the first must lower the count by exactly the
    // six blocks collected above.
    const std::size_t blocks = platform::liveBlockCount();

    ASSERT_EQ(DropOldestUndoStep(h()), 1);
    EXPECT_EQ(h()->contexts[1], nullptr);
    for (BlockHandle b : own) EXPECT_FALSE(platform::isLiveBlock(b)) << b;
    for (std::size_t i = 0; i < old.size(); ++i) {
        if (i != 1) {
            EXPECT_TRUE(platform::isLiveBlock(old[i])) << i;
        }
    }
    EXPECT_EQ(platform::liveBlockCount(), blocks - own.size());
    ScoreContext* ctx = nullptr;
    EXPECT_EQ(UndoStep(h(), &ctx), 0) << "the released version is out of reach";
}

// The document's way back when the rebuild of a new version fails: undo the context step and
// drop it, releasing the new version.
TEST_F(ScoreVersions, AnUndoneNewVersionIsDroppedWithItsOwnBlocks) {
    const std::vector<BlockHandle> old = staves(*f.ctx);
    const std::size_t blocks = platform::liveBlockCount();
    ScoreContext* second = structuralEdit(h(), [](ScoreContext& w) { ASSERT_EQ(InsertStaff(w, 1, {0, 0, 9, 9}), 1); });
    ASSERT_NE(second, nullptr);
    ScoreContext* ctx = nullptr;
    ASSERT_EQ(UndoStep(h(), &ctx), kStepContext);
    EXPECT_EQ(ctx, f.ctx);
    // Copied into a string now, because the path is still needed after slot 2 has been given up.
    const std::string secondFile = h()->contextSnapshotPaths[2];
    ASSERT_TRUE(std::filesystem::exists(secondFile)) << "kept for a redo";
    // Undo alone keeps the second version for a redo. Dropping the step is what frees its blocks,
    // deletes its file and sets the newest slot back to 1.
    ASSERT_EQ(DropNewestStep(h()), 1);
    EXPECT_EQ(CanRedo(h()), 0);
    EXPECT_EQ(h()->contexts[2], nullptr);
    EXPECT_EQ(h()->contextNewest, 1);
    EXPECT_EQ(staves(*f.ctx), old);
    EXPECT_EQ(platform::liveBlockCount(), blocks) << "the new version's blocks and its new staff are gone";
    EXPECT_FALSE(std::filesystem::exists(secondFile));
}

TEST_F(ScoreVersions, RowsFollowTheEditingStaffIntoTheNewVersion) {
    struct Case {
        const char* name;
        int editingStaff;  // of system 0, on row 0 of the first version
        int dropped;       // part staff taken out of system 0
        int staffAfter;    // row 0's staff of system 0 in the new version
    } const cases[] = {
        {"kept staff", 2, 1, 1},
        {"removed staff: the next one", 1, 1, 1},
        {"removed last staff: the next system's first", 2, 2, -1},
    };
    // In the first case staff 2 becomes staff 1 once staff 1 is gone. In the second the edited
    // staff itself goes, and old staff 2 takes its index. In the last nothing follows in system 0,
    // so -1 stands for staff 0 of system 1. Each case has its own fixture and so starts with a
    // fresh history.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreFixture g;
        g.build(1, 1, 2, 3);
        ASSERT_EQ(PushUndoSnapshot(g.header), 1);
        g.selectStaff(kEditRow, 0, 0, 0, c.editingStaff);
        const int dropped = c.dropped;
        ScoreContext* next = structuralEdit(g.header, [dropped](ScoreContext& w) { dropPartStaff(w, dropped); });
        ASSERT_NE(next, nullptr);
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(CursorLevel(*next, row), kLevelStaff);
            EXPECT_EQ(CurrentSystemIndex(*next, row), c.staffAfter < 0 ? 1 : 0);
            EXPECT_EQ(CurrentStaffIndex(*next, row), c.staffAfter < 0 ? 0 : c.staffAfter);
        }
    }
}

TEST_F(ScoreVersions, WithoutSharedStavesRowsGoToTheFirstStaff) {
    ScoreFixture other;
    other.build(1, 1, 1, 2);
    f.selectStaff(kEditRow, 0, 0, 1, 2);
    // The two scores were built separately and have no staff handle in common, so there is nothing
    // to match and the target's rows fall back to a first staff.
    EXPECT_EQ(FollowStaffInContext(*other.ctx, *f.ctx), 1);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(CursorLevel(*other.ctx, row), kLevelStaff);
        EXPECT_EQ(CurrentStaffIndex(*other.ctx, row), 0);
    }
    EXPECT_EQ(CurrentSystemIndex(*f.ctx, kEditRow), 1) << "the source rows do not move";
}

TEST_F(ScoreVersions, TheNewVersionKeepsTheScoresTablesAndCopiesItsTempoBlock) {
    ScoreContext* first = f.ctx;
    first->tempo = -96;
    first->tempoBeatUnit = 8;
    first->firstMeasureOffset = 12;
    std::strcpy(first->title, "Suite");
    first->channelUseCounts[3][4] = 2;
    first->tempoBlockSize = 16;
    first->tempoBlock = platform::allocBlock(16);
    {
        platform::BlockLock tempo(first->tempoBlock);
        std::memset(tempo.data(), 0x5A, 16);
    }
    // The edit changes nothing, so whatever the second version holds was carried over by the push
    // itself.
    ScoreContext* second = structuralEdit(h(), [](ScoreContext&) {});
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->tempo, -96);
    EXPECT_EQ(second->tempoBeatUnit, 8);
    EXPECT_EQ(second->firstMeasureOffset, 12);
    EXPECT_STREQ(second->title, "Suite");
    EXPECT_EQ(second->channelUseCounts[3][4], 2);
    ASSERT_NE(second->tempoBlock, platform::kNullBlock);
    EXPECT_NE(second->tempoBlock, first->tempoBlock) << "each version frees its own";
    EXPECT_EQ(second->tempoBlockSize, 16);
    platform::BlockLock copy(second->tempoBlock);
    // Byte 15 is the last of the 16, so finding the pattern there shows that the copy reaches the
    // end of the block.
    EXPECT_EQ(copy.data()[15], 0x5A);
}

TEST_F(ScoreVersions, AnAbandonedWorkingCopyFreesOnlyWhatNoVersionHolds) {
    const std::size_t blocks = platform::liveBlockCount();
    ScoreContext* working = CreateWorkingContext(h());
    ASSERT_NE(working, nullptr);
    ASSERT_EQ(CopyCurrentToWorking(h()), 1);
    ASSERT_EQ(FollowCurrentContext(h()), 1);
    ASSERT_EQ(InsertStaff(*working, 1, {0, 0, 10, 10}), 1);
    // A new edit begins: the old working copy goes, with its new staff.
    ASSERT_NE(CreateWorkingContext(h()), nullptr);
    // This frees the second, still empty working copy. The block count can return to its start
    // only if the first copy and its inserted staff went when the second was created.
    ASSERT_EQ(FreeWorkingContext(h()), 1);
    EXPECT_EQ(platform::liveBlockCount(), blocks);
    EXPECT_EQ(staves(*f.ctx).size(), 6u);
}

TEST_F(ScoreVersions, AFullRingOfVersionsReleasesTheOldest) {
    std::vector<ScoreContext*> versions{f.ctx};
    for (int i = 0; i < 9; ++i) {
        // Nine pushes on top of the base make ten versions, with clefs at x 100 to 340. That is
        // enough to fill the ring and push out the oldest.
        ScoreContext* next = structuralEdit(h(), [i](ScoreContext& w) { addClef(w, 100 + 30 * i); });
        ASSERT_NE(next, nullptr) << i;
        versions.push_back(next);
    }
    int undone = 0;
    ScoreContext* ctx = nullptr;
    while (UndoStep(h(), &ctx) == kStepContext) ++undone;
    EXPECT_EQ(undone, ScoreHeader::kContextSlots - 2) << "the ring's boundary slot and the base version";
    // The newest version has index 9 and each undo goes back by one. The check needs ctx to name
    // the version reached last even after the failing call that ends the loop.
    EXPECT_EQ(ctx, versions[std::size_t(9 - undone)]);
}

}  // namespace
}  // namespace store
