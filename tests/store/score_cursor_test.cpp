/*
 * Checks the cursor rows that walk a score from score part to page, system and staff. A level can
 * be selected once its parent is, and a select answers its level, or 0 and leaves the row as it
 * was. A row holds its own locks on the blocks it stands on, and it remembers a record position
 * per staff in slots until the system is left. The tests move a row and compare its indices,
 * pointers and lock counts with the blocks or with another row.
 */
#include "store/score_cursor.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "score_fixture.h"
#include "store/record_types.h"
#include "store/score_tree.h"
#include "store/staff_records.h"

namespace store {
namespace {

using testing::ScoreFixture;

using SelectFn = int (*)(ScoreContext&, int, int);

// One entry per level, so that the same cases run at all four. The level number is also what a
// successful select returns.
struct LevelCase {
    const char* name;
    int level;
    SelectFn select;
    int (*current)(ScoreContext&, int);
};

// Ordered from the outermost level inwards; selectParent relies on it when it stops at the first
// level that is not above the wanted one.
const LevelCase kLevels[] = {
    {"ScorePart", kLevelScorePart, SelectScorePart, CurrentScorePartIndex},
    {"Page", kLevelPage, SelectPage, CurrentPageIndex},
    {"System", kLevelSystem, SelectSystem, CurrentSystemIndex},
    {"Staff", kLevelStaff, SelectStaff, CurrentStaffIndex},
};

// The part of a row a failed select must leave alone.
auto rowState(const ScoreCursor& r) {
    // The tuple holds copies, so one taken before a select still shows the old state afterwards.
    return std::make_tuple(r.level, r.scorePartIndex, r.pageIndex, r.systemIndex, r.staffIndex, r.scorePart,
                           r.page, r.system, r.staff, r.slots[0].current, r.slots[0].record);
}

// Puts row 1 exactly at the parent of `level`, on the first element of every level above.
void selectParent(ScoreContext& ctx, int level) {
    ResetRowToScore(ctx, 1);
    for (const LevelCase& l : kLevels) {
        if (l.level >= level) break;
        ASSERT_EQ(l.select(ctx, 1, 0), l.level);
    }
}

struct IndexCase {
    const char* name;
    int from;      // index selected before, -1 for nothing of the level
    // 0 and up is an index, a negative value counts back from the current element, kSelectNext
    // goes one on.
    int argument;
    int expected;  // index afterwards, -1 when the select fails
};

// Four children at every level.
const IndexCase kIndexCases[] = {
    {"next from nothing is the first", -1, kSelectNext, 0},
    {"relative from nothing fails", -1, -1, -1},
    {"absolute from nothing", -1, 2, 2},
    {"previous", 2, -1, 1},
    {"next", 2, kSelectNext, 3},
    {"next past the last fails", 3, kSelectNext, -1},
    {"relative before the first fails", 2, -3, -1},
    {"absolute past the count fails", 1, 4, -1},
    {"first again", 3, 0, 0},
    {"the same one again", 1, 1, 1},
    {"0xFFFF is -1", 2, 0xFFFF, 1},
};

TEST(ScoreCursor, SelectIndexConventionAtEveryLevel) {
    ScoreFixture f;
    f.build(4, 4, 4, 4);
    ScoreContext& ctx = *f.ctx;
    for (const LevelCase& level : kLevels) {
        for (const IndexCase& c : kIndexCases) {
            SCOPED_TRACE(std::string(level.name) + ": " + c.name);
            selectParent(ctx, level.level);
            if (c.from >= 0) {
                ASSERT_EQ(level.select(ctx, 1, c.from), level.level);
            }
            const auto before = rowState(ctx.rows[1]);
            // 0xFFFF is read as a signed 16-bit value: -1 from index 2 gives 1. With -3 from index
            // 2 the target is -1, before the first element, and the select fails.
            const int result = level.select(ctx, 1, c.argument);
            if (c.expected < 0) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(rowState(ctx.rows[1]), before) << "a failed select changed the row";
            } else {
                EXPECT_EQ(result, level.level);
                EXPECT_EQ(level.current(ctx, 1), c.expected);
                EXPECT_EQ(CursorLevel(ctx, 1), level.level);
            }
        }
    }
}

TEST(ScoreCursor, SelectRefusesARowAboveTheParentLevel) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ResetRowToScore(*f.ctx, 2);
    // The row stands at score level with no score part chosen, so neither a page nor a staff has a
    // parent to be found in.
    EXPECT_EQ(SelectPage(*f.ctx, 2, 0), 0);
    EXPECT_EQ(SelectStaff(*f.ctx, 2, kSelectNext), 0);
    EXPECT_EQ(SelectScorePart(*f.ctx, 7, 0), 0) << "row out of range";
    EXPECT_EQ(CursorLevel(*f.ctx, 2), kLevelScore);
}

TEST(ScoreCursor, NestedNextLoopsVisitEveryStaffOnceInOrder) {
    ScoreFixture f;
    f.build(2, 2, 3, 2);
    ScoreContext& ctx = *f.ctx;
    ResetRowToScore(ctx, kWalkRow);
    std::vector<std::tuple<int, int, int, int>> seen;
    // A next past the last child answers 0 and leaves the row there, which ends a loop. Selecting
    // the next parent then drops the inner selection, so the inner loop starts at its first child
    // again.
    for (int a = SelectScorePart(ctx, 3, kSelectNext); a; a = SelectScorePart(ctx, 3, kSelectNext))
        for (int b = SelectPage(ctx, 3, kSelectNext); b; b = SelectPage(ctx, 3, kSelectNext))
            for (int c = SelectSystem(ctx, 3, kSelectNext); c; c = SelectSystem(ctx, 3, kSelectNext))
                for (int d = SelectStaff(ctx, 3, kSelectNext); d; d = SelectStaff(ctx, 3, kSelectNext))
                    seen.emplace_back(CurrentScorePartIndex(ctx, 3), CurrentPageIndex(ctx, 3),
                                      CurrentSystemIndex(ctx, 3), CurrentStaffIndex(ctx, 3));
    // 2 * 2 * 3 * 2 = 24 staves. The strictly rising index tuples prove that no staff came twice.
    ASSERT_EQ(seen.size(), 24u);
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
    // The loops end on the last element of each level, still selected.
    EXPECT_EQ(CurrentScorePartIndex(ctx, 3), 1);
    EXPECT_EQ(CursorLevel(ctx, 3), kLevelStaff);
}

TEST(ScoreCursor, StaffSlotsSurviveWithinTheSystemAndClearOnLeavingIt) {
    ScoreFixture f;
    f.build(1, 1, 2, 3);
    ScoreContext& ctx = *f.ctx;
    f.selectStaff(0, 0, 0, 0, 2);
    const int clef = f.insertAt(0, 400, kTypeClef);
    f.insertAt(0, 800, kTypeBarLine);
    // Staves of a system have separate slots: the offset set here for staff 2 has to come back
    // when the row returns from staff 0.
    ASSERT_EQ(SetRecordOffset(ctx, 0, clef), clef);

    ASSERT_EQ(SelectStaff(ctx, 0, 0), kLevelStaff);
    EXPECT_EQ(CurrentRecordOffset(ctx, 0), 0);
    ASSERT_EQ(SelectStaff(ctx, 0, 2), kLevelStaff);
    EXPECT_EQ(CurrentRecordOffset(ctx, 0), clef);
    EXPECT_EQ(CurrentRecord(ctx, 0), f.staff(0).record(clef)) << "the record pointer follows the offset";

    // Going to system 1 and back ends on the same staff, but with fresh slots: offset 0 rather
    // than the clef's.
    ASSERT_EQ(SelectSystem(ctx, 0, 1), kLevelSystem);
    ASSERT_EQ(SelectSystem(ctx, 0, 0), kLevelSystem);
    ASSERT_EQ(SelectStaff(ctx, 0, 2), kLevelStaff);
    EXPECT_EQ(CurrentRecordOffset(ctx, 0), 0) << "leaving the system clears the slots";
}

TEST(ScoreCursor, DeselectAnswersItsLevelOrZeroAboveIt) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    ResetRowToScore(ctx, 1);
    SelectScorePart(ctx, 1, 0);
    SelectPage(ctx, 1, 0);
    // At page level a staff deselect has nothing to do and answers 0. The system deselect answers
    // the page level, since the row already stands just above a system.
    EXPECT_EQ(DeselectStaff(ctx, 1), 0);
    EXPECT_EQ(DeselectSystem(ctx, 1), kLevelPage);
    SelectSystem(ctx, 1, 0);
    EXPECT_EQ(DeselectStaff(ctx, 1), kLevelSystem);
    SelectStaff(ctx, 1, 0);
    const BlockHandle staff = ctx.rows[1].staffHandle;
    // Row 0 holds a lock on this staff as well, so the count is compared with its earlier value
    // and not with 0.
    const unsigned locks = platform::blockLockCount(staff);
    EXPECT_EQ(DeselectPage(ctx, 1), kLevelScorePart);
    EXPECT_EQ(platform::blockLockCount(staff), locks - 1) << "deselecting unlocks the blocks below";
    EXPECT_EQ(CurrentSystemIndex(ctx, 1), kNone);
    EXPECT_EQ(ResetRowToScore(ctx, 1), kLevelScore);
}

TEST(ScoreCursor, EffectivePageFormatFallsBackLevelByLevel) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    f.selectStaff(1, 0, 0, 0, 0);
    ScorePartBlockRef part = CurrentScorePartBlock(ctx, 1);
    PageBlockRef page = CurrentPageBlock(ctx, 1);
    ASSERT_FALSE(page.pageFormat().isSet());
    // Addresses are compared, not contents: the question is whose format is in force. A nonzero
    // first word marks a format as set.
    EXPECT_EQ(EffectivePageFormat(ctx, 1).data(), ctx.scorePageFormat().data());
    part.pageFormat().setWord(0, 1);
    EXPECT_EQ(EffectivePageFormat(ctx, 1).data(), part.pageFormat().data());
    page.pageFormat().setWord(0, 1);
    EXPECT_EQ(EffectivePageFormat(ctx, 1).data(), page.pageFormat().data());
    DeselectPage(ctx, 1);
    EXPECT_EQ(EffectivePageFormat(ctx, 1).data(), part.pageFormat().data());
    EXPECT_EQ(LevelPageFormat(ctx, 1).data(), part.pageFormat().data());
}

TEST(ScoreCursor, SelectingAPageSetsThePageBitmapGeometry) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    pageDescriptor() = {};
    ResetRowToScore(*f.ctx, 1);
    SelectScorePart(*f.ctx, 1, 0);
    SelectPage(*f.ctx, 1, 0);
    EXPECT_EQ(pageDescriptor().width, 2480);
    EXPECT_EQ(pageDescriptor().height, 3508);
    EXPECT_EQ(pageDescriptor().stride, 312);  // (2480 + 31) / 8 = 313, to a multiple of 4
}

TEST(ScoreCursor, EffectiveStaffLayoutIsTheSystemsOwnWhileItIsSet) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    f.selectStaff(1, 0, 0, 0, 0);
    StaffLayoutRef own = CurrentSystemBlock(ctx, 1).staffLayout();
    StaffLayoutRef part = CurrentScorePartBlock(ctx, 1).staffLayout();
    EXPECT_EQ(EffectiveStaffLayout(ctx, 1).data(), part.data());
    own.setSetMark(1);
    EXPECT_EQ(EffectiveStaffLayout(ctx, 1).data(), own.data());
    // The two calls differ here: at staff level LevelStaffLayout answers the part's table even
    // though the system's own is set. Once the staff is deselected it answers the system's.
    EXPECT_EQ(LevelStaffLayout(ctx, 1).data(), part.data()) << "at staff level the part's table";
    DeselectStaff(ctx, 1);
    EXPECT_EQ(LevelStaffLayout(ctx, 1).data(), own.data());
}

TEST(ScoreCursor, SavedPositionsAndCopiedRowsLandOnTheSameRecord) {
    ScoreFixture f;
    f.build(2, 1, 2, 2);
    ScoreContext& ctx = *f.ctx;
    f.selectStaff(0, 1, 0, 1, 1);
    const int clef = f.insertAt(0, 500, kTypeClef);
    ASSERT_EQ(SetRecordOffset(ctx, 0, clef), clef);

    // Row 2 starts in the other score part, so the copy has to change the whole path and not just
    // the record.
    f.selectStaff(2, 0, 0, 0, 0);
    ASSERT_EQ(CopyCursorRow(ctx, 0, 2), 1);
    EXPECT_EQ(CurrentScorePartIndex(ctx, 2), 1);
    EXPECT_EQ(CurrentStaffIndex(ctx, 2), 1);
    EXPECT_EQ(CurrentRecordOffset(ctx, 2), clef);
    EXPECT_EQ(CurrentRecord(ctx, 2), CurrentRecord(ctx, 0));

    CursorPosition pos;
    GetCursorPosition(ctx, 0, pos);
    ResetRowToScore(ctx, 1);
    EXPECT_EQ(SetCursorPosition(ctx, 1, pos), kLevelStaff);
    EXPECT_EQ(CurrentRecordOffset(ctx, 1), clef);

    // A position saved above staff level restores that level, not a relative select.
    ResetRowToScore(ctx, 3);
    SelectScorePart(ctx, 3, 1);
    GetCursorPosition(ctx, 3, pos);
    EXPECT_EQ(pos.pageIndex, -1);
    EXPECT_EQ(SetCursorPosition(ctx, 1, pos), kLevelScorePart);
    EXPECT_EQ(CurrentScorePartIndex(ctx, 1), 1);

    // A copy of the row by value. Changing its staffIndex to 9, in a system of two staves, makes
    // the last step of SelectSavedRow fail after the levels above have been selected.
    ScoreCursor saved = ctx.rows[0];
    ResetRowToScore(ctx, 2);
    EXPECT_EQ(SelectSavedRow(ctx, 2, saved), 1);
    EXPECT_EQ(CurrentSystemIndex(ctx, 2), 1);
    saved.staffIndex = 9;
    EXPECT_EQ(SelectSavedRow(ctx, 2, saved), 0);
    EXPECT_EQ(CursorLevel(ctx, 2), kLevelSystem) << "left where the first failure stopped";
}

TEST(ScoreCursor, RowsHoldTheirOwnLocks) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    const BlockHandle staff = ctx.rows[0].staffHandle;
    const unsigned base = platform::blockLockCount(staff);  // row 0 holds it after the build
    f.selectStaff(1, 0, 0, 0, 0);
    f.selectStaff(2, 0, 0, 0, 0);
    EXPECT_EQ(platform::blockLockCount(staff), base + 2);
    SelectStaff(ctx, 1, 0);  // re-selecting the same staff keeps one lock per row
    EXPECT_EQ(platform::blockLockCount(staff), base + 2);
    // Each reset gives back one lock, and the one of row 0 remains.
    ResetRowToScore(ctx, 1);
    ResetRowToScore(ctx, 2);
    EXPECT_EQ(platform::blockLockCount(staff), base);
}

}  // namespace
}  // namespace store
