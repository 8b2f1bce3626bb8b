/*
 * Checks entry and editing of notes and rests by page point: which column and stem a click
 * reaches, how stems and notes are ordered, which side each head takes, and which clicks are
 * refused. A staff is a stream of records in which a column is followed by its stems and a stem by
 * its notes, so the tests find records by adding lengths to a column's offset or by walking on
 * from it. Calls work on the staff and column selected in the edit row's slot, which has to be set
 * first. Refusals are checked by comparing the bytes of the whole score before and after.
 */
#include <gtest/gtest.h>

#include <vector>

#include "score_edits.h"
#include "score_fixture.h"
#include "store/column_records.h"
#include "store/layout_hooks.h"
#include "store/note_entry.h"
#include "store/record_groups.h"
#include "store/score_cursor.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"
#include "store/undo_history.h"
#include "support/scoped_hooks.h"

namespace store {
namespace {

using testing::ScoreFixture;
using testing::scoreBytes;
using testing::TestStem;

constexpr int kUp = StemRec::kUp;
constexpr int kDown = StemRec::kDown;

// The page point of a staff-relative x and a staff step on staff `staff` of system 0.
platform::Point at(int x, int step, int staff = 0) {
    // Step 128 is the bottom line and each step up is half a space, 12.5 units, so even steps lie
    // on lines. Step 132 gives 4 * 25 / 2 = 50 units above the bottom line; step 133 gives 62, the
    // half being cut off. Steps below 128 land under the staff.
    return {testing::kStaffLeft + x,
            testing::kSystemTop + staff * testing::kStaffPitch + testing::kStaffHeight - (step - 128) * 25 / 2};
}

// Stems of the column at `column` on row 0: their offsets in stream order.
std::vector<int> stemsOf(ScoreFixture& f, int column) {
    std::vector<int> out;
    // SelectStem works on the column stored in the slot: 0 asks for the first stem, 1 for the
    // next. The slot is left changed, so a caller that needs another column or stem selected must
    // set it again.
    CurrentStaffSlot(*f.ctx, kEditRow)->column = std::int16_t(column);
    for (int s = SelectStem(*f.ctx, kEditRow, 0); s != kNone; s = SelectStem(*f.ctx, kEditRow, 1)) out.push_back(s);
    return out;
}

// Note steps and byte 10 of the stem at `stem`, highest first.
std::vector<std::pair<int, int>> notesOf(ScoreFixture& f, int stem) {
    std::vector<std::pair<int, int>> out;
    StaffBlockRef b = f.staff(kEditRow);
    // Stops at the first record that is not a note, so a tie standing between two notes would cut
    // the list short.
    for (int off = streams::nextRecord(b, stem); off >= 0 && loadTag(b.record(off)) == tagWord("not~");
         off = streams::nextRecord(b, off))
        out.emplace_back(b.record(off)[9], b.record(off)[10]);
    return out;
}

class NoteEntry : public ::testing::Test {
protected:
    void SetUp() override {
        // One system of two staves, with the edit row on the first; the second matters for entries
        // that concern the whole system.
        f.build(1, 1, 1, 2);
        f.selectStaff(kEditRow, 0, 0, 0, 0);
    }
    ScoreContext& ctx() { return *f.ctx; }
    ScoreFixture f;
};

TEST_F(NoteEntry, ANoteInAnEmptyMeasureMakesItsColumnStemAndNote) {
    // The result is the offset of the column. Its stem and note follow without a gap, so the
    // record lengths added to it reach them.
    const int column = InsertNoteAtPoint(ctx(), at(600, 132), 4, 0, kUp, 1, 0, -1, 0);
    ASSERT_GT(column, 0);
    EXPECT_EQ(f.tags(kEditRow), "sbeg vrte stem not~ send");
    StaffBlockRef b = f.staff(kEditRow);
    EXPECT_EQ(ColumnRec(b.record(column)).stemCount(), 1);
    StemRec stem(b.record(column + ColumnRec::kLength));
    EXPECT_EQ(stem.durationByte(), 4);
    // Bit 0x10 comes in addition to the direction that was passed.
    EXPECT_EQ(stem.stemFlags(), 0x10 | kUp);
    EXPECT_TRUE(stem.flags() & RecordView::kNewlyEntered);
    EXPECT_EQ(stem.box().left, 596);
    EXPECT_EQ(b.stemsOfVoice(0), 1);
    NoteRec note(b.record(column + ColumnRec::kLength + StemRec::kLength));
    EXPECT_EQ(note.step(), 132);
    EXPECT_EQ(note.velocity(), 85);
    EXPECT_EQ(note.workingVelocity(), 85);
}

TEST_F(NoteEntry, AFifthStemIsRefusedAndNothingChanges) {
    const ShortRect box{596, 40, 604, 60};
    f.addColumn(kEditRow, 600, {{kUp, box, {134}}, {kUp, box, {132}}, {kDown, box, {130}}, {kDown, box, {128}}});
    const auto before = scoreBytes(ctx());
    // A full column answers -2, while the other refused inserts in these tests answer -1.
    EXPECT_EQ(InsertNoteAtPoint(ctx(), at(600, 136), 4, 0, kUp, 1, 0, -1, 0), -2);
    EXPECT_EQ(scoreBytes(ctx()), before);
}

TEST_F(NoteEntry, AClickBesideAColumnMakesANewOneAndAClickOnItsHeadsJoinsIt) {
    const int column = f.addColumn(kEditRow, 600, {{kUp, {596, 40, 604, 60}, {132}}});
    // x 603 is still within the heads at 596 to 604, so the note joins as a second stem and the
    // old column's offset comes back. 640 is clear of them and starts a column of its own.
    EXPECT_EQ(InsertNoteAtPoint(ctx(), at(603, 128), 4, 0, kDown, 1, 0, -1, 0), column);
    EXPECT_EQ(stemsOf(f, column).size(), 2u);
    const int other = InsertNoteAtPoint(ctx(), at(640, 128), 4, 0, kDown, 1, 0, -1, 0);
    EXPECT_GT(other, column);
    EXPECT_EQ(f.tags(kEditRow), "sbeg vrte stem not~ stem not~ vrte stem not~ send");
}

TEST_F(NoteEntry, StemsAreOrderedUpBeforeDownAndRestsByHeight) {
    // Two stems up (their middles at 20 and 30) and one down (middle 80); a rest at y 50.
    const int column = f.addColumn(kEditRow, 600, {{kUp, {596, 10, 604, 30}, {136}},
                                                   {kUp, {596, 20, 604, 40}, {134}},
                                                   {kDown, {596, 70, 604, 90}, {128}}});
    // Zeros for the direction and for the value after it enter a rest instead of a note; its
    // height comes from the click.
    ASSERT_EQ(InsertNoteAtPoint(ctx(), {testing::kStaffLeft + 600, testing::kSystemTop + 50}, 4, 0, 0, 0, 0, -1, 0),
              column);
    std::vector<int> flags;
    for (int s : stemsOf(f, column)) flags.push_back(f.staff(kEditRow).record(s)[18]);
    // The rest at 50 falls between the up stems, whose middles are 20 and 30, and the down stem at
    // 80. Its flag byte is 0, without the 0x10 that the stems with notes carry.
    EXPECT_EQ(flags, (std::vector<int>{0x10 | kUp, 0x10 | kUp, 0, 0x10 | kDown}));

}

TEST_F(NoteEntry, UpNotesAreOrderedByTheirLowestNoteAndAPitchIsEnteredOnce) {
    const int column = f.addColumn(kEditRow, 600, {{kUp, {596, 10, 604, 30}, {136}}, {kUp, {596, 40, 604, 60}, {132}}});
    EXPECT_EQ(InsertNoteAtPoint(ctx(), at(600, 134), 4, 0, kUp, 1, 0, -1, 0), column);
    std::vector<int> steps;
    for (int s : stemsOf(f, column)) steps.push_back(notesOf(f, s).front().first);
    EXPECT_EQ(steps, (std::vector<int>{136, 134, 132}));
    const auto before = scoreBytes(ctx());
    // 132 already belongs to another stem of this column, and that is enough to refuse it.
    EXPECT_EQ(InsertNoteAtPoint(ctx(), at(600, 132), 4, 0, kUp, 1, 0, -1, 0), -1);
    EXPECT_EQ(scoreBytes(ctx()), before);
}

// One stem and the head placement expected for it. Both lists run from the highest note down and
// must have the same length, since they are compared entry by entry.
struct HeadCase {
    const char* name;
    int flags;
    int dots;
    std::vector<int> steps;              // highest first
    std::vector<int> placement;          // byte 10 of each note afterwards
};

class HeadSides : public NoteEntry, public ::testing::WithParamInterface<HeadCase> {};

TEST_P(HeadSides, ClustersTakeAlternateSidesAndShiftTheirDots) {
    const HeadCase& c = GetParam();
    const int column = f.addColumn(kEditRow, 600, {{std::uint8_t(c.flags), {596, 40, 604, 60}, c.steps}});
    const int stem = column + ColumnRec::kLength;
    f.staff(kEditRow).record(stem)[17] = std::uint8_t(c.dots);
    // The layout handles the stem selected in the slot, so this must be set before the call. Byte
    // 17, written above, holds the number of dots.
    CurrentStaffSlot(ctx(), kEditRow)->stem = std::int16_t(stem);
    EXPECT_EQ(LayoutNoteHeadSides(ctx(), kEditRow), 1);
    std::vector<int> placement;
    for (auto [step, p] : notesOf(f, stem)) placement.push_back(p);
    EXPECT_EQ(placement, c.placement);
}

// 0x40 and 0x80 are the two sides of a head. In the cluster 134, 133, 132 the middle note goes
// opposite its neighbours: 0x40, 0x80, 0x40 with the stem up, and the reverse with it down. Thirds
// do not collide and keep one side. The low bits are 0 without dots; with dots they vary with the
// side and with whether the head is on a line or a space.
INSTANTIATE_TEST_SUITE_P(
    NoteEntry, HeadSides,
    ::testing::Values(HeadCase{"up_second_cluster", kUp, 0, {134, 133, 132}, {0x40, 0x80, 0x40}},
                      HeadCase{"down_second_cluster", kDown, 0, {134, 133, 132}, {0x80, 0x40, 0x80}},
                      HeadCase{"up_thirds_stay", kUp, 0, {136, 134, 132}, {0x40, 0x40, 0x40}},
                      HeadCase{"up_dotted_on_a_line", kUp, 1, {134, 133, 132}, {0x46, 0x87, 0x45}},
                      HeadCase{"down_dotted_on_a_line", kDown, 1, {134, 133, 132}, {0x83, 0x45, 0x82}},
                      HeadCase{"dotted_on_a_space", kUp, 1, {133, 132, 131}, {0x47, 0x85, 0x46}},
                      HeadCase{"second_on_a_space", kDown, 1, {133, 132}, {0x86, 0x42}},
                      HeadCase{"second_on_a_line", kDown, 1, {132, 131}, {0x86, 0x46}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NoteEntry, NotesAddedToAStemStopAtEightAndNeverGoOnARest) {
    const int column = f.addColumn(kEditRow, 600, {{kUp, {596, 40, 604, 60}, {132}}});
    // Seven notes, 134 to 146 in steps of two, join the one already there and reach the limit of
    // eight; the next is refused.
    for (int step = 134; step <= 146; step += 2) EXPECT_EQ(AddNoteToStemAtPoint(ctx(), at(600, step), 0), column);
    EXPECT_EQ(StemRec(f.staff(kEditRow).record(column + ColumnRec::kLength)).noteCount(), 8);
    EXPECT_EQ(AddNoteToStemAtPoint(ctx(), at(600, 126), 0), -1);

    const int rest = f.addColumn(kEditRow, 900, {{0, {896, 40, 904, 60}, {}}});
    const auto before = scoreBytes(ctx());
    // A rest is a stem without notes, and it must not turn into a note by having one added.
    EXPECT_EQ(AddNoteToStemAtPoint(ctx(), at(900, 132), 0), -1);
    EXPECT_EQ(scoreBytes(ctx()), before);
    (void)rest;
}

// Records the ties the move asks the engine to remove.
class TieRecorder : public NullLayoutHooks {
public:
    // Only notes the id and reports success; no record is removed here.
    int RemoveTieById(ScoreContext*, int id) override {
        removed.push_back(id);
        return 1;
    }
    std::vector<int> removed;
};

TEST_F(NoteEntry, MovingANoteKeepsItsStemOrderedAndDropsItsTie) {
    const int column = f.addColumn(kEditRow, 600, {{kUp, {596, 40, 604, 60}, {136, 132}, 4, NoteRec::kHeadLeft}});
    const int stem = column + ColumnRec::kLength;
    // A tie starting at the lower note.
    const int low = stem + StemRec::kLength + NoteRec::kLength;
    // Notes are stored highest first, so the lower one is second. Its byte 11 marks the tie's
    // start, and the tie record behind it carries the id 77 at byte 16.
    f.staff(kEditRow).record(low)[11] = 0x10;
    const int tie = f.insertAfter(kEditRow, low, kTypeTie);
    storeU16(f.staff(kEditRow).record(tie) + 16, 77);

    // Onto the pitch of the other note: refused, nothing changed.
    const auto before = scoreBytes(ctx());
    // A refused move returns 0, a successful one the offset of the column.
    EXPECT_EQ(MoveNoteToPoint(ctx(), at(596, 132), at(596, 136)), 0);
    EXPECT_EQ(scoreBytes(ctx()), before);

    TieRecorder hooks;
    {
        // The recorder is declared outside this block, so it outlives the guard that installs it.
        test::ScopedHooks hooksGuard(installLayoutHooks, &hooks);
        EXPECT_EQ(MoveNoteToPoint(ctx(), at(596, 132), at(596, 138)), column);
    }
    EXPECT_EQ(hooks.removed, std::vector<int>{77});
    const auto notes = notesOf(f, stem);
    // The moved note now comes first, as 138 is above 136. Finding both also shows that no tie
    // record is left between them.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].first, 138);
    EXPECT_EQ(notes[1].first, 136);
    // The flag for the tie's start must go together with the tie, or the note would still claim
    // one.
    EXPECT_EQ(f.staff(kEditRow).record(stem + StemRec::kLength)[11], 0);
}

TEST_F(NoteEntry, NoNotesGoIntoAMultiMeasureRestOrAMeasureRepeat) {
    f.addColumn(kEditRow, 400, {{0, {396, 40, 404, 60}, {}, 0x84}});
    const auto before = scoreBytes(ctx());
    EXPECT_EQ(CheckNoMultiRestAt(ctx(), at(400, 132)), -1);
    EXPECT_EQ(InsertNoteAtPoint(ctx(), at(400, 132), 4, 0, kUp, 1, 0, -1, 0), -1);
    EXPECT_EQ(scoreBytes(ctx()), before);

    f.insertAt(kEditRow, 1000, kTypeBarLine);
    const int repeat = f.insertAt(kEditRow, 1200, kTypeRepeatMark);
    // Value 10 in byte 16 makes this mark a measure repeat.
    f.staff(kEditRow).record(repeat)[16] = 10;
    f.insertAt(kEditRow, 1500, kTypeBarLine);
    // The mark is at 1200, but the whole measure from 1000 to 1500 is closed: clicks at 1100 and
    // 1300 both fail, and 1600, past the bar line, is free.
    EXPECT_EQ(CheckNoMeasureRepeatAt(ctx(), at(1100, 132)), -1);
    EXPECT_EQ(InsertNoteAtPoint(ctx(), at(1300, 132), 4, 0, kUp, 1, 0, -1, 0), -1);
    EXPECT_EQ(CheckNoMeasureRepeatAt(ctx(), at(1600, 132)), 1);
    EXPECT_GT(InsertNoteAtPoint(ctx(), at(1600, 132), 4, 0, kUp, 1, 0, -1, 0), 0);
}

TEST_F(NoteEntry, AMultiMeasureRestFillsTheMeasureOfEveryStaffOrNone) {
    f.insertAt(kEditRow, 1000, kTypeBarLine);
    f.selectStaff(kEditRow, 0, 0, 0, 1);
    f.insertAt(kEditRow, 1000, kTypeBarLine);
    f.addColumn(kEditRow, 1200, {{kUp, {1196, 40, 1204, 60}, {132}}});
    f.selectStaff(kEditRow, 0, 0, 0, 0);
    // The second staff has a note in the second measure.
    const auto before = scoreBytes(ctx());
    // The click is on the first staff, whose second measure is empty; the note in the second staff
    // alone is enough to refuse the rest.
    EXPECT_EQ(InsertNoteAtPoint(ctx(), at(1200, 132), 0x84, 0, 0, 0, 0, -1, 0), -1);
    EXPECT_EQ(scoreBytes(ctx()), before);

    // The first measure is empty in both staves, so one click puts a column with a rest into each.
    ASSERT_GT(InsertNoteAtPoint(ctx(), at(500, 132), 0x84, 0, 0, 0, 0, -1, 0), 0);
    EXPECT_EQ(f.tags(kEditRow), "sbeg vrte stem barl send");
    f.selectStaff(kEditRow, 0, 0, 0, 1);
    EXPECT_EQ(f.tags(kEditRow), "sbeg vrte stem barl vrte stem not~ send");
    f.selectStaff(kEditRow, 0, 0, 0, 0);
    EXPECT_EQ(SetMultiRestInSystem(ctx(), at(500, 132), 0x86, 0), streams::nextRecord(f.staff(kEditRow), 0));
    // The first step from sbeg reaches the column, the second its stem, whose byte 16 is the
    // duration. It went from 0x84 to 0x86 in place, without a new record.
    EXPECT_EQ(f.staff(kEditRow).record(streams::nextRecord(f.staff(kEditRow), streams::nextRecord(f.staff(kEditRow), 0)))[16], 0x86);
}

TEST_F(NoteEntry, EveryEntryUndoesToTheByte) {
    ASSERT_EQ(PushUndoSnapshot(f.header), 1);
    f.selectStaff(kEditRow, 0, 0, 0, 0);
    const auto start = scoreBytes(ctx());
    // Four edits are recorded as one step, so a single undo has to take all of them back. The
    // notes 132, 133 and 134 form a cluster, which brings changed head sides into the bytes as
    // well.
    ASSERT_TRUE(testing::recordEdit(f.header, kStepStaff, [](ScoreContext& c) {
        InsertNoteAtPoint(c, at(600, 132), 4, 1, kUp, 1, 0, -1, 0);
        AddNoteToStemAtPoint(c, at(600, 133), 0);
        AddNoteToStemAtPoint(c, at(600, 134), 0);
        InsertGraceNote(c, at(500, 136), 5, 0, kUp | StemRec::kBeamed, 1, 0x01);
    }));
    const auto after = scoreBytes(ctx());
    // Without this the test would also pass if every edit had been refused, as their results are
    // not looked at.
    EXPECT_NE(after, start);
    ScoreContext* current = nullptr;
    EXPECT_EQ(UndoStep(f.header, &current), kStepStaff);
    EXPECT_EQ(scoreBytes(ctx()), start);
    EXPECT_EQ(RedoStep(f.header, &current), kStepStaff);
    EXPECT_EQ(scoreBytes(ctx()), after);
}

}  // namespace
}  // namespace store
