/*
 * Checks how the blocks of a score are made, inserted, refused and freed. Inserts start from the
 * selection of cursor row 0, and a successful one leaves the row on the new element. Live blocks
 * are counted to show that a refused insert or a destroyed header leaves nothing behind. The
 * simulated allocation failure is switched on and off by hand, so a test that arms it has to
 * disarm it.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "score_fixture.h"
#include "store/score_cursor.h"
#include "store/score_tree.h"
#include "store/staff_records.h"
#include "support/fakes.h"

namespace store {
namespace {

using testing::ScoreFixture;

TEST(ScoreBlocks, NewHeaderHoldsOneVersionWithRowsAtScoreLevel) {
    // Set away from 300 first, so the values checked below can come from the reset alone.
    SetWorkingResolution(600);
    ScoreHeader* header = AllocScoreHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(RecordHalfWidth(), 4) << "a new header resets the working resolution to 300 dpi";
    EXPECT_EQ(UnitLarge(), 50);
    ScoreContext* ctx = InitNewScore(header);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(header->currentStep, 1);
    EXPECT_EQ(header->newestStep, 1);
    EXPECT_EQ(header->stepKinds[1], 16);
    EXPECT_EQ(CurrentScoreContext(header), ctx);
    // Steps are numbered from 1, so a new header has no step before its current one.
    EXPECT_EQ(header->contexts[1], ctx);
    EXPECT_EQ(PreviousScoreContext(header), nullptr);
    EXPECT_EQ(WorkingScoreContext(header), nullptr);
    EXPECT_EQ(ctx->owner, header);
    for (int row = 0; row < kRowCount; ++row) {
        EXPECT_EQ(CursorLevel(*ctx, row), kLevelScore);
        EXPECT_EQ(ctx->rows[row].scorePartIndex, -1);
        EXPECT_EQ(ctx->rows[row].staffIndex, -1);
    }
    EXPECT_EQ(ctx->portValues[31], 80);
    EXPECT_EQ(ctx->soloPort, 255);
    EXPECT_EQ(header->snapshotSlots[1], -1);
    DestroyScoreHeader(header);
}

TEST(ScoreBlocks, NewStaffBlockIsEmptyWithItsHeaderWordsSet) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    StaffBlockRef b = f.staff(0);
    EXPECT_EQ(platform::blockSize(f.ctx->rows[0].staffHandle), 1024u);
    EXPECT_EQ(b.allocatedSize(), 1024);
    EXPECT_EQ(b.sendOffset(), 18);
    EXPECT_EQ(b.streamEnd(), 36);
    EXPECT_EQ(b.stringAreaLength(), 4);
    // 1024 bytes less the stream (36), the string area (4) and 44 others leave 940 free.
    EXPECT_EQ(b.freeBytes(), 940);
    EXPECT_EQ(f.tags(0), "sbeg send");
    // 'sbeg' lies left of everything: min(-2w - 1, 1 - margin) with w 4 and margin 150.
    EXPECT_EQ(loadShortRect(b.record(0) + 8), (ShortRect{-149, 0, -148, 100}));
    // 'send' takes the last dot of a page 2480 wide. At the other end min(-9, -149) puts 'sbeg' at
    // -149.
    EXPECT_EQ(loadShortRect(b.record(18) + 8), (ShortRect{2479, 0, 2480, 100}));
}

struct LimitCase {
    const char* name;
    int level;
    int limit;
};

TEST(ScoreBlocks, InsertBeyondALevelsLimitIsRefusedAndChangesNothing) {
    const LimitCase cases[] = {
        {"33rd score part", kLevelScorePart, kMaxScoreParts},
        {"65th page", kLevelPage, kMaxPages},
        {"37th system", kLevelSystem, kMaxSystems},
        {"37th staff", kLevelStaff, kMaxStaves},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreFixture f;
        f.build(1, 1, 1, 1);
        ScoreContext& ctx = *f.ctx;
        // Row 0 stands on the one element of every level; each insert goes after it.
        for (int i = 1; i < c.limit; ++i) {
            // The build made the first element, so limit - 1 inserts fill the level. A staff goes
            // through its own insert because it needs a rectangle.
            if (c.level == kLevelStaff) {
                ASSERT_EQ(InsertStaff(ctx, 1, {0, 0, 100, 100}), 1) << i;
            } else {
                ASSERT_EQ(InsertChildBlock(ctx, c.level, 1), 1) << i;
            }
        }
        // The live block count is part of the state, so a refused insert that kept a block would
        // be seen.
        auto state = [&] {
            const ScoreCursor& r = ctx.rows[0];
            return std::make_tuple(r.level, r.scorePartIndex, r.pageIndex, r.systemIndex, r.staffIndex,
                                   ScorePartCount(ctx, 0), PageCount(ctx, 0), SystemCount(ctx, 0),
                                   StaffCount(ctx, 0), platform::liveBlockCount());
        };
        const auto before = state();
        EXPECT_EQ(InsertChildBlock(ctx, c.level, 1), 0);
        EXPECT_EQ(state(), before);
    }
}

TEST(ScoreBlocks, InsertPositionsPlaceTheNewChild) {
    ScoreFixture f;
    f.build(1, 1, 1, 2);  // row 0 ends on staff 1
    ScoreContext& ctx = *f.ctx;
    const BlockHandle second = ctx.rows[0].staffHandle;
    ASSERT_EQ(SelectStaff(ctx, 0, 0), kLevelStaff);
    ASSERT_EQ(InsertStaff(ctx, -1, {0, 0, 10, 10}), 1);
    EXPECT_EQ(CurrentStaffIndex(ctx, 0), 0) << "-1 inserts before the current staff";
    EXPECT_EQ(StaffCount(ctx, 0), 3);
    // The former staff 1 has moved to index 2 with its handle unchanged.
    EXPECT_EQ(CurrentSystemBlock(ctx, 0).staffHandle(2), second);

    DeselectStaff(ctx, 0);
    EXPECT_EQ(InsertChildBlock(ctx, kLevelStaff, 1), 0) << "nothing selected: only position 0";
    DeselectSystem(ctx, 0);
    DeselectPage(ctx, 0);
    // With the page deselected there is nothing to insert after, so 1 fails; 0 puts the new page
    // in front of the old one.
    ASSERT_EQ(InsertChildBlock(ctx, kLevelPage, 1), 0);
    ASSERT_EQ(InsertChildBlock(ctx, kLevelPage, 0), 1);
    EXPECT_EQ(CurrentPageIndex(ctx, 0), 0);
    EXPECT_EQ(PageCount(ctx, 0), 2);
    // A page without systems takes its first system whatever the position.
    EXPECT_EQ(InsertChildBlock(ctx, kLevelSystem, 0), 1);
}

TEST(ScoreBlocks, AllocationFailureShowsTheMemoryMessageAndChangesNothing) {
    testing_support::FakeServices services;
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    DeselectStaff(ctx, 0);
    // Armed once the fixture is built, as the build itself allocates. 0 lets not even one
    // allocation through, -1 ends the failure.
    platform::failBlockAllocationsAfter(0);
    EXPECT_EQ(InsertStaff(ctx, 0, {0, 0, 10, 10}), 0);
    platform::failBlockAllocationsAfter(-1);
    EXPECT_EQ(StaffCount(ctx, 0), 1);
    EXPECT_EQ(CursorLevel(ctx, 0), kLevelSystem);
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_EQ(services.boxes.shown[0].text.toStdString(), "Can't allocate memory for score header buffer");
    EXPECT_EQ(services.boxes.shown[0].caption.toStdString(), "MESSAGE");
    EXPECT_EQ(services.boxes.shown[0].buttons, platform::MessageButtons::YesNo);
}

TEST(ScoreBlocks, DestroyingAHeaderFreesEveryBlockOfIt) {
    const std::size_t before = platform::liveBlockCount();
    {
        // The inner scope ends the fixture before the count is taken again.
        ScoreFixture f;
        f.build(2, 2, 2, 2);
        // 2 score parts, 4 pages, 8 systems and 16 staves; strictly more, because the header's own
        // blocks come on top.
        EXPECT_GT(platform::liveBlockCount(), before + 2 + 4 + 8 + 16);
    }
    EXPECT_EQ(platform::liveBlockCount(), before);
    EXPECT_EQ(GetCurrentScoreHeader(), nullptr);
}

}  // namespace
}  // namespace store
