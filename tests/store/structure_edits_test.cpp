/*
 * Checks the edits that build and change the tree of score parts, pages, systems and staves. Trees
 * come from the fixture's own build or from buildScore, which goes through the inserts under test.
 * A cursor row's selection is both input and result: it says where an insert or delete applies,
 * and the edit leaves it on the new element or a neighbour. Outcomes are read through cursor
 * indexes, tree dumps, block handles, which show whether a staff is the same one, and the live
 * block count, which shows blocks leaked or freed. The last tests cover cross-staff note counters,
 * record selection and rectangle arithmetic.
 */
#include "store/structure_edits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "score_fixture.h"
#include "store/column_records.h"
#include "store/cross_staff_counts.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/short_rect.h"
#include "store/staff_records.h"
#include "store/structure_copies.h"
#include "store/undo_history.h"

namespace store {
namespace {

using testing::ScoreFixture;

// A score part whose layout has `staves` entries (part-staff references 0, 1, ...), each a staff
// of size 0 with 100 dots to the next.
void setPartLayout(ScoreContext& ctx, int staves) {
    // kEditRow must stand on a score part or below it. The layout has to be in place before
    // InsertSystem, because a new system takes its staves from it.
    StaffLayoutRef layout = CurrentScorePartBlock(ctx, kEditRow).staffLayout();
    layout.setSetMark(8);
    layout.setCount(std::uint16_t(staves));
    for (int s = 0; s < staves; ++s) {
        layout.entry(s).setPartStaffRef(std::uint8_t(s));
        layout.entry(s).setDistance(100);
    }
}

// One score part, `pages` pages of `systems` systems of `staves` staves, built by the inserts
// as the engine builds a score.
void buildScore(ScoreFixture& f, int pages, int systems, int staves) {
    ScoreContext& ctx = *f.ctx;
    // A failed ASSERT here returns from this helper only; the calling test goes on with whatever
    // was built.
    ASSERT_EQ(InsertScorePart(ctx, 0, "Piano", "Pno."), 1);
    setPartLayout(ctx, staves);
    for (int p = 0; p < pages; ++p) {
        // Position 0 makes the first page; 1 puts the next one after the current page, even though
        // the row by then stands on a staff further down.
        ASSERT_EQ(InsertPage(ctx, p ? 1 : 0), 1);
        // The same position rule holds for systems. The boxes do not overlap: system 0 runs from y
        // 300 to 900, system 1 from 1000 to 1600.
        for (int s = 0; s < systems; ++s)
            ASSERT_EQ(InsertSystem(ctx, s ? 1 : 0, {150, std::int16_t(300 + 700 * s), 2330, std::int16_t(900 + 700 * s)}), 1);
    }
}

// Returns the handle that identifies a staff, so that a test can tell whether a staff survived an
// edit or moved to another index. It walks on kWalkRow, which it leaves on the staff it found, and
// so keeps kEditRow's selection intact. A path that does not exist gives the null handle.
BlockHandle staffHandleAt(ScoreContext& ctx, int part, int page, int system, int staff) {
    const int row = kWalkRow;
    ResetRowToScore(ctx, row);
    // The order matters: a select picks a child of the element chosen just before it, so the walk
    // must go from the top down.
    if (!SelectScorePart(ctx, row, part) || !SelectPage(ctx, row, page) || !SelectSystem(ctx, row, system) ||
        !SelectStaff(ctx, row, staff))
        return platform::kNullBlock;
    return ctx.rows[row].staffHandle;
}

struct LimitCase {
    const char* name;
    // The number of elements the level may hold; the insert after that one must be refused.
    int limit;
    std::function<int(ScoreContext&)> insert;  // inserts one more after row 0's element
};

TEST(StructureEdits, InsertsAtEachLimitAreRefusedAndLeaveTheTreeUnchanged) {
    const LimitCase cases[] = {
        {"33rd score part", kMaxScoreParts, [](ScoreContext& c) { return InsertScorePart(c, 1, "Part", "P"); }},
        {"65th page", kMaxPages, [](ScoreContext& c) { return InsertPage(c, 1); }},
        {"37th system", kMaxSystems, [](ScoreContext& c) { return InsertSystem(c, 1, {0, 0, 10, 10}); }},
        {"37th staff", kMaxStaves, [](ScoreContext& c) { return InsertStaff(c, 1, {0, 0, 10, 10}); }},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreFixture f;
        buildScore(f, 1, 1, 1);
        ScoreContext& ctx = *f.ctx;
        // From a staff, all four levels are selected, so that whichever insert the case uses has a
        // current element to follow.
        f.selectStaff(kEditRow, 0, 0, 0, 0);
        // buildScore has already made one element of each level, so the case of the 33rd score
        // part inserts 31 more to reach 32.
        int count = 1;
        for (; count < c.limit; ++count) ASSERT_EQ(c.insert(ctx), 1) << count;
        const std::string tree = dump(ctx);
        // The dump compares the tree; the block count also catches a block that was allocated
        // before the refusal and never attached.
        const std::size_t blocks = platform::liveBlockCount();
        EXPECT_EQ(c.insert(ctx), 0);
        EXPECT_EQ(dump(ctx), tree);
        EXPECT_EQ(platform::liveBlockCount(), blocks);
    }
}

TEST(StructureEdits, InsertPositionRulesWhenNothingOfTheLevelIsSelected) {
    ScoreFixture f;
    ScoreContext& ctx = *f.ctx;
    ASSERT_EQ(InsertScorePart(ctx, 0, "Piano", "Pno."), 1);
    ASSERT_EQ(CursorLevel(ctx, kEditRow), kLevelScorePart);
    // The score part has no pages: any position makes page 0.
    ASSERT_EQ(InsertPage(ctx, kSelectNext), 1);
    EXPECT_EQ(CurrentPageIndex(ctx, kEditRow), 0);
    // This takes the row back to its score part, which now has a page, unlike at the first insert.
    DeselectPage(ctx, kEditRow);
    EXPECT_EQ(InsertPage(ctx, 1), 0) << "a page exists and none is selected: only position 0";
    EXPECT_EQ(PageCount(ctx, kEditRow), 1);
    ResetRowToScore(ctx, kEditRow);
    EXPECT_EQ(InsertSystem(ctx, 0, {}), 0) << "row 0 above page level";
}

TEST(StructureEdits, NewScorePartTakesNamesVoicesAndThePageFormatInForce) {
    ScoreFixture f;
    ScoreContext& ctx = *f.ctx;
    ASSERT_EQ(InsertScorePart(ctx, 0, std::string(200, 'x').c_str(), "Violoncello-short"), 1);
    ScorePartBlockRef part = CurrentScorePartBlock(ctx, kEditRow);
    // The long name keeps 127 characters and its closing zero; the 17 characters of the short name
    // are cut to 15.
    EXPECT_EQ(std::strlen(part.longName()), 127u);
    EXPECT_STREQ(part.shortName(), "Violoncello-sho");
    // The format comes down from the score byte for byte, and the page inserted below has its
    // width of 2480.
    EXPECT_EQ(std::memcmp(part.pageFormat().data(), ctx.scorePageFormat().data(), PageFormatRef::kSize), 0);
    EXPECT_EQ(part.voiceSettings(35, 3).port(), 255);
    EXPECT_EQ(part.voiceSettings(0, 0).volume(), 100);
    EXPECT_EQ(part.voiceSettings(0, 0).usePartInstrument(), 1);
    ASSERT_EQ(InsertPage(ctx, 0), 1);
    EXPECT_EQ(CurrentPageBlock(ctx, kEditRow).pageFormat().pageWidth(), 2480);
}

TEST(StructureEdits, NewSystemGetsTheStavesOfTheLayoutInForce) {
    ScoreFixture f;
    buildScore(f, 1, 1, 3);
    ScoreContext& ctx = *f.ctx;
    EXPECT_EQ(CurrentSystemIndex(ctx, kEditRow), 0);
    EXPECT_EQ(StaffCount(ctx, kEditRow), 3);
    EXPECT_EQ(CurrentStaffIndex(ctx, kEditRow), 2) << "row 0 ends on the last new staff";
    StaffLayoutRef own = CurrentSystemBlock(ctx, kEditRow).staffLayout();
    EXPECT_EQ(own.count(), 3);
    EXPECT_EQ(own.entry(2).partStaffRef(), 2);
    for (int s = 0; s < 3; ++s) {
        ASSERT_EQ(SelectStaff(ctx, kEditRow, s), kLevelStaff);
        StaffBlockRef staff = CurrentStaffBlock(ctx, kEditRow);
        EXPECT_EQ(f.tags(kEditRow), "sbeg send");
        // Record 0 is 'sbeg', whose rectangle starts at byte 8.
        EXPECT_EQ(loadShortRect(staff.record(0) + 8).bottom, testing::kStaffHeight) << "the staff size's height";
    }
}

TEST(StructureEdits, CreateSystemStavesStacksTheLayoutsStaffHeightsAndDistances) {
    ScoreFixture f;
    ScoreContext& ctx = *f.ctx;
    ASSERT_EQ(InsertScorePart(ctx, 0, "Piano", "Pno."), 1);
    ASSERT_EQ(InsertPage(ctx, 0), 1);
    // InsertSystem would create the staves itself; inserting the bare block leaves that work to
    // the CreateSystemStaves call under test.
    ASSERT_EQ(InsertChildBlock(ctx, kLevelSystem, 0), 1);  // a system without staves
    setPartLayout(ctx, 3);
    ASSERT_EQ(CreateSystemStaves(ctx), 1);
    ASSERT_EQ(StaffCount(ctx, kEditRow), 3);
    // A staff is 100 high and the distance to the next is 100: the first ends at 100, the second
    // at 100 + 100 + 100 = 300, the third at 500. Only the bottom differs between the rectangles,
    // as the bare system has no box of its own.
    const int bottoms[] = {100, 300, 500};
    for (int s = 0; s < 3; ++s) {
        SelectStaff(ctx, kEditRow, s);
        EXPECT_EQ(CurrentStaffRect(ctx, kEditRow).get(), (ShortRect{0, 0, 0, std::int16_t(bottoms[s])}));
        EXPECT_EQ(EffectiveStaffLayout(ctx, kEditRow).entry(s).staffNumber(), s);
    }
}

TEST(StructureEdits, DeletingASystemLeavesRowsOnItsNeighbour) {
    ScoreFixture f;
    buildScore(f, 1, 3, 2);
    ScoreContext& ctx = *f.ctx;
    // Taken before the deletion, because afterwards index 2 no longer exists and only the handle
    // can show which system moved up.
    const BlockHandle third = staffHandleAt(ctx, 0, 0, 2, 0);
    // Rows 0 and 1 stand on different staves of the system to be deleted, row 2 on another system.
    // Rows 0 and 2 start on staff 1, so finding them on staff 0 later shows that the staff
    // selection was reset.
    f.selectStaff(kEditRow, 0, 0, 1, 1);
    f.selectStaff(1, 0, 0, 1, 0);
    f.selectStaff(2, 0, 0, 0, 1);
    const std::size_t blocks = platform::liveBlockCount();
    ASSERT_EQ(DeleteSystem(ctx), 1);
    EXPECT_EQ(platform::liveBlockCount(), blocks - 3) << "the system block and its two unheld staves";
    EXPECT_EQ(SystemCount(ctx, kEditRow), 2);
    // Rows that stood on the deleted system: its index now names the former system 2.
    for (int row : {0, 1}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(CurrentSystemIndex(ctx, row), 1);
        EXPECT_EQ(CurrentStaffIndex(ctx, row), 0);
        EXPECT_EQ(ctx.rows[row].staffHandle, third);
    }
    EXPECT_EQ(CurrentSystemIndex(ctx, 2), 0) << "a row on another system is reselected by its index";
    EXPECT_EQ(CurrentStaffIndex(ctx, 2), 0);

    // No system follows this one, so the row falls back to the system before it instead of keeping
    // its index.
    ASSERT_EQ(DeleteSystem(ctx), 1);  // the last one
    EXPECT_EQ(CurrentSystemIndex(ctx, kEditRow), 0);
    EXPECT_EQ(SystemCount(ctx, kEditRow), 1);
}

TEST(StructureEdits, TheOnlyScorePartIsNotDeleted) {
    ScoreFixture f;
    buildScore(f, 2, 1, 1);
    ScoreContext& ctx = *f.ctx;
    const std::string tree = dump(ctx);
    EXPECT_EQ(DeleteScorePart(ctx), 0);
    EXPECT_EQ(dump(ctx), tree);
    // The second part has no pages, so the 7 blocks that vanish below, 1 part, 2 pages, 2 systems
    // and 2 staves, all belong to part 0.
    ASSERT_EQ(InsertScorePart(ctx, 1, "Second", "2"), 1);
    const std::size_t blocks = platform::liveBlockCount();
    ASSERT_EQ(SelectScorePart(ctx, kEditRow, 0), kLevelScorePart);
    ASSERT_EQ(DeleteScorePart(ctx), 1);
    EXPECT_EQ(ScorePartCount(ctx, kEditRow), 1);
    // The remaining part has moved down to index 0, and the row stands on it without a new select.
    EXPECT_STREQ(CurrentScorePartName(ctx, kEditRow), "Second");
    EXPECT_EQ(platform::liveBlockCount(), blocks - 1 - 2 - 2 - 2) << "part, pages, systems and staves";
}

TEST(StructureEdits, SyncSystemStavesInsertsAndRemovesByPartStaffReference) {
    ScoreFixture f;
    buildScore(f, 1, 1, 3);
    ScoreContext& ctx = *f.ctx;
    DeselectStaff(ctx, kEditRow);
    // These handles prove that the staves referenced as 0 and 2 are kept, not deleted and made
    // anew, although the second of them moves from index 2 to index 1.
    const BlockHandle kept[] = {staffHandleAt(ctx, 0, 0, 0, 0), staffHandleAt(ctx, 0, 0, 0, 2)};
    const BlockHandle middle = staffHandleAt(ctx, 0, 0, 0, 1);

    // Part staves 0, 2 and a new 5.
    std::uint8_t table[StaffLayoutRef::kSize];
    // The wanted table needs memory of its own, because the sync rewrites the system's layout
    // while reading from it.
    std::memcpy(table, CurrentSystemBlock(ctx, kEditRow).staffLayout().data(), sizeof table);
    StaffLayoutRef wanted(table);
    // Copying entry 2 over entry 1 drops reference 1 and gives 0, 2, 2; the next line turns the
    // last one into 5. The count stays 3, so only the references tell the sync what to change.
    std::memmove(wanted.entry(1).data(), wanted.entry(2).data(), StaffLayoutEntryRef::kSize);
    wanted.entry(2).setPartStaffRef(5);
    wanted.entry(2).setDistance(77);
    StaffLayoutRef own = CurrentSystemBlock(ctx, kEditRow).staffLayout();
    // Differs from the 77 wanted for the same entry, so the check at the end can tell which of the
    // two distances won.
    own.entry(2).setDistance(250);
    ASSERT_EQ(SyncSystemStaves(ctx, own, wanted), 1);

    ASSERT_EQ(StaffCount(ctx, kEditRow), 3);
    EXPECT_EQ(staffHandleAt(ctx, 0, 0, 0, 0), kept[0]);
    EXPECT_EQ(staffHandleAt(ctx, 0, 0, 0, 1), kept[1]);
    EXPECT_FALSE(platform::isLiveBlock(middle)) << "held by no other version";
    EXPECT_EQ(own.entry(2).partStaffRef(), 5);
    EXPECT_EQ(own.entry(2).distance(), 250) << "the last entry keeps the system's last distance";
}

TEST(StructureEdits, ACopiedScorePartHasItsOwnBlocksAndSharesTheStaves) {
    ScoreFixture source;
    buildScore(source, 2, 1, 2);
    ScoreContext& from = *source.ctx;
    std::strcpy(from.title, "Quartet");
    ScorePartBlockRef part = CurrentScorePartBlock(from, kEditRow);
    // Values that a fresh score part would hardly have, so that a field left out of the copy shows
    // up.
    part.setFlags(0x0B);
    part.setHeaderY(640);
    part.setVoiceLimit(0x83);
    part.voiceSettings(1, 2).setVolume(33);
    // buildScore left the row on the second page, so the image path and index belong to page 1,
    // which is where the copy is checked.
    PageBlockRef page = CurrentPageBlock(from, kEditRow);
    page.setImagePath("scan-2.tif");
    page.setImageIndex(4);

    ScoreFixture target;
    // The copy reads the source through this row of `from`, which must stand on the part to be
    // copied.
    ResetRowToScore(from, kWalkRow);
    ASSERT_EQ(SelectScorePart(from, kWalkRow, 0), kLevelScorePart);
    ASSERT_EQ(CopyScorePartTree(*target.ctx, 0, from), 1);
    EXPECT_EQ(CursorLevel(from, kWalkRow), kLevelScorePart) << "row 3 back on its level";
    ScoreContext& to = *target.ctx;
    EXPECT_STREQ(to.title, "Quartet");
    std::string copied = dump(to), original = dump(from);
    EXPECT_EQ(copied, original);
    ResetRowToScore(to, 1);
    SelectScorePart(to, 1, 0);
    ScorePartBlockRef copy = CurrentScorePartBlock(to, 1);
    // The part block is a separate one, while the staff handles compared further down are equal:
    // the copy stops short of the staves.
    EXPECT_NE(copy.data(), part.data());
    EXPECT_EQ(copy.flags(), 0x0B);
    EXPECT_EQ(copy.headerY(), 640);
    EXPECT_EQ(copy.voiceLimit(), 0) << "the voice limit byte is not copied";
    EXPECT_EQ(copy.voiceSettings(1, 2).volume(), 33);
    SelectPage(to, 1, 1);
    EXPECT_STREQ(CurrentPageBlock(to, 1).imagePath(), "scan-2.tif");
    EXPECT_EQ(staffHandleAt(to, 0, 1, 0, 1), staffHandleAt(from, 0, 1, 0, 1));
    // Both contexts hold the staves: the copy lets go of them, the source frees them.
    for (int row = 0; row < kRowCount; ++row) ResetRowToScore(to, row);
    platform::BlockLock copiedPart(to.scorePartHandles[0]);
    for (int p = 0; p < 2; ++p) {
        platform::BlockLock copiedPage(ScorePartBlockRef(copiedPart.data()).pageHandle(p));
        platform::BlockLock copiedSystem(PageBlockRef(copiedPage.data()).systemHandle(0));
        // With a count of 0 the target has no staff left to release when it is torn down, so the
        // shared staves are not freed twice.
        SystemBlockRef(copiedSystem.data()).setStaffCount(0);
    }
}

TEST(StructureEdits, TheCurrentVersionKeepsItsStavesWhileStaffSnapshotsWaitForRedo) {
    ScoreFixture f;
    f.build(1, 1, 1, 2);
    ASSERT_EQ(PushUndoSnapshot(f.header), 1);
    f.selectStaff(kEditRow, 0, 0, 0, 1);
    SetUndoRecording(f.header, 1);
    ASSERT_EQ(RecordEditStart(f.header, kStepStaff), 1);
    ASSERT_EQ(RecordCurrentStaffStep(f.header), 1);
    ScoreContext* ctx = nullptr;
    ASSERT_EQ(UndoStep(f.header, &ctx), kStepStaff);
    // The undone step still waits for redo, so the removal is refused and both staves stay. Once
    // RedoStep has taken the step, the same call succeeds, even though the step can then be undone
    // again.
    EXPECT_EQ(RemoveStaffFromSystem(*f.ctx), 0);
    EXPECT_EQ(StaffCount(*f.ctx, kEditRow), 2);
    ASSERT_EQ(RedoStep(f.header, &ctx), kStepStaff);
    EXPECT_EQ(RemoveStaffFromSystem(*f.ctx), 1);
}

TEST(StructureEdits, PageFormatGoesDownFromTheScore) {
    ScoreFixture f;
    buildScore(f, 2, 1, 1);
    ScoreContext& ctx = *f.ctx;
    ASSERT_EQ(InsertScorePart(ctx, 1, "Second", "2"), 1);
    ASSERT_EQ(InsertPage(ctx, 0), 1);
    std::uint8_t bytes[PageFormatRef::kSize] = {};
    PageFormatRef format(bytes);
    format.setWord(0, 1);
    // Word 6 is the page width that pageWidth() returns below.
    format.setWord(6, 1700);
    ResetRowToScore(ctx, kEditRow);
    EXPECT_EQ(ApplyPageFormatDown(ctx, kEditRow, format), kLevelScorePart);
    // Called from score level, the edit leaves the row on the first score part.
    EXPECT_EQ(CurrentScorePartIndex(ctx, kEditRow), 0);
    EXPECT_EQ(CursorLevel(ctx, kEditRow), kLevelScorePart);
    // Part 0 has two pages and part 1 has one, so both the parts and the pages beneath them are
    // checked, through row 1.
    for (int part = 0; part < 2; ++part)
        for (int page = 0; page < (part ? 1 : 2); ++page) {
            ResetRowToScore(ctx, 1);
            SelectScorePart(ctx, 1, part);
            SelectPage(ctx, 1, page);
            EXPECT_EQ(CurrentPageBlock(ctx, 1).pageFormat().pageWidth(), 1700);
            EXPECT_EQ(CurrentScorePartBlock(ctx, 1).pageFormat().pageWidth(), 1700);
        }
    f.selectStaff(kEditRow, 0, 0, 0, 0);
    // Lifts the row from the staff to its system.
    DeselectStaff(ctx, kEditRow);
    EXPECT_EQ(ApplyPageFormatDown(ctx, kEditRow, format), 0) << "refused at system level";
}

TEST(StructureEdits, StepSystemOnRowCrossesPagesWithinTheScorePart) {
    ScoreFixture f;
    buildScore(f, 2, 2, 1);
    ScoreContext& ctx = *f.ctx;
    f.selectStaff(1, 0, 0, 1, 0);
    // From page 0, system 1, the next system is page 1, system 0. Stepping back must land on the
    // last system of page 0, not on its first.
    EXPECT_EQ(StepSystemOnRow(ctx, 1, kSelectNext), kLevelStaff);
    EXPECT_EQ(CurrentPageIndex(ctx, 1), 1);
    EXPECT_EQ(CurrentSystemIndex(ctx, 1), 0);
    EXPECT_EQ(StepSystemOnRow(ctx, 1, -1), kLevelStaff);
    EXPECT_EQ(CurrentPageIndex(ctx, 1), 0);
    EXPECT_EQ(CurrentSystemIndex(ctx, 1), 1);
    f.selectStaff(1, 0, 1, 1, 0);
    // The refused step leaves the row where it was, as the page index shows.
    EXPECT_EQ(StepSystemOnRow(ctx, 1, kSelectNext), 0) << "the last system of the score part";
    EXPECT_EQ(CurrentPageIndex(ctx, 1), 1);
    EXPECT_EQ(StepSystemOnRow(ctx, 1, 2), 0) << "only next and previous";
    EXPECT_TRUE(IsAtLastPage(ctx, 1));
    EXPECT_FALSE(IsAtFirstPage(ctx, 1));
}

TEST(StructureEdits, CrossStaffCountsFollowTheNotesDrawnOnNeighbours) {
    ScoreFixture f;
    f.build(1, 1, 1, 3);
    ScoreContext& ctx = *f.ctx;
    // Staff 1: two notes drawn on the staff above, one on the staff below.
    f.selectStaff(kEditRow, 0, 0, 0, 1);
    f.addColumn(kEditRow, 300, {{StemRec::kUp, {292, 0, 308, 90}, {140}, 4, NoteRec::kInStaffAbove}});
    f.addColumn(kEditRow, 500, {{StemRec::kUp, {492, 0, 508, 90}, {140}, 4, NoteRec::kInStaffAbove}});
    f.addColumn(kEditRow, 700, {{StemRec::kDown, {692, 0, 708, 90}, {120}, 4, NoteRec::kInStaffBelow}});
    CountCrossStaffNotes(ctx, kEditRow);
    // Moves row 1 over the staves and returns the pair (from above, from below). Row 1 has to be
    // in the system before the first call, since SelectStaff chooses only within it.
    auto counts = [&](int staff) {
        SelectStaff(ctx, 1, staff);
        StaffBlockRef b = CurrentStaffBlock(ctx, 1);
        return std::pair<int, int>(b.notesFromAbove(), b.notesFromBelow());
    };
    f.selectStaff(1, 0, 0, 0, 0);
    // Notes are counted on the staff they are drawn on: staff 0 has two from below, staff 2 has
    // one from above, and staff 1, which owns all three, has none.
    EXPECT_EQ(counts(0), (std::pair<int, int>(0, 2)));
    EXPECT_EQ(counts(1), (std::pair<int, int>(0, 0)));
    EXPECT_EQ(counts(2), (std::pair<int, int>(1, 0)));
    EXPECT_EQ(CurrentStaffIndex(ctx, kEditRow), 1) << "the counting row stays";

    // One note moves from the staff below to its own staff; another (both bits) only moves the
    // count of the staff below.
    AdjustCrossStaffCounts(ctx, kEditRow, NoteRec::kInStaffBelow, 0);
    EXPECT_EQ(counts(2).first, 0);
    AdjustCrossStaffCounts(ctx, kEditRow, NoteRec::kInStaffAbove, NoteRec::kInStaffBelow);
    EXPECT_EQ(counts(2).first, 1);
    EXPECT_EQ(counts(0).second, 2);
    // The records were never touched, so after this the counters must still match them: two notes
    // above, one below.
    UpdateNeighbourCrossCounts(ctx, kEditRow);
    EXPECT_EQ(counts(0).second, 2);
    EXPECT_EQ(counts(2).first, 1);
}

TEST(StructureEdits, StaffRecordsSelectedMarksEveryRecord) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    f.addColumn(kEditRow, 300, {{StemRec::kUp, {292, 0, 308, 90}, {140, 136}}});
    for (bool on : {true, false}) {
        SetStaffRecordsSelected(f.staff(kEditRow), on);
        int marked = 0, records = 0;
        for (std::uint8_t* r = FirstRecord(*f.ctx, kEditRow); r; r = NextRecord(*f.ctx, kEditRow)) {
            ++records;
            marked += RecordView(r).isSelected();
        }
        // Column, stem, two notes and the two frame records 'sbeg' and 'send' make six; the frame
        // is marked too.
        EXPECT_EQ(records, 6);
        EXPECT_EQ(marked, on ? 6 : 0);
    }
}

TEST(StructureEdits, ShortRectArithmetic) {
    // Clipping reads this shared page description, here 2480 by 3508. It is reset at the end so
    // that later tests do not inherit it.
    pageDescriptor() = {2480, 3508, 312, 0, 0};
    ShortRect out;
    EXPECT_TRUE(ClipShortRectToImage(out, {-5, -5, 10000, 10000}));
    EXPECT_EQ(out, (ShortRect{0, 0, 2480, 3508}));
    EXPECT_FALSE(ClipShortRectToImage(out, {5, 5, 5, 9})) << "an empty rectangle";
    ShortRect inner{0, 0, 10, 10};
    EXPECT_TRUE(CenterShortRectIn({0, 0, 21, 21}, inner));
    // The spare width is 21 - 10 = 11, and half of it, 5.5, goes down to 5.
    EXPECT_EQ(inner, (ShortRect{5, 5, 15, 15}));
    inner = {0, 0, 10, 10};
    EXPECT_TRUE(CenterShortRectIn({-21, -21, 0, 0}, inner));
    // Here the left edge would be -21 + 5.5 = -15.5, which goes down to -16; truncating toward
    // zero would give -15.
    EXPECT_EQ(inner, (ShortRect{-16, -16, -6, -6})) << "halves round toward minus infinity";
    // A rectangle 10 wide does not fit into one 9 wide.
    EXPECT_FALSE(CenterShortRectIn({0, 0, 9, 20}, inner));
    // The two share only the edge at x = 10, which counts as touching but not as overlapping.
    EXPECT_FALSE(ShortRectsOverlapX({0, 0, 10, 10}, {10, 0, 20, 10}));
    EXPECT_TRUE(ShortRectsTouch({0, 0, 10, 10}, {10, 0, 20, 10}));
    EXPECT_TRUE(ShortRectsOverlapX({0, 0, 10, 10}, {9, 50, 20, 60})) << "y is not compared";
    EXPECT_TRUE(SpansOverlap(0, 10, 10, 20)) << "a span's end lies in the other";
    EXPECT_FALSE(IntersectShortRects(out, {0, 0, 10, 10}, {10, 0, 20, 10}));
    EXPECT_TRUE(UnionShortRects(out, {0, 0, 10, 10}, {10, -5, 20, 3}));
    // The smallest left and top, 0 and -5, go with the largest right and bottom, 20 and 10.
    EXPECT_EQ(out, (ShortRect{0, -5, 20, 10}));
    EXPECT_FALSE(UnionShortRects(out, {0, 0, 0, 10}, {10, -5, 20, 3}));
    ShortRect r{100, 100, 200, 200};
    EXPECT_TRUE(InflateShortRectClipped(r, 10, 10));
    // The rectangle is 90 to 210 wide by now; 90 - 200 = -110 is cut to 0. False reports the
    // clipping, yet the rectangle has been changed.
    EXPECT_FALSE(InflateShortRectClipped(r, 200, 0)) << "clipped at the page's left edge";
    EXPECT_EQ(r.left, 0);
    pageDescriptor() = {};
}

}  // namespace
}  // namespace store
