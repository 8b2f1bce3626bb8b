/*
 * Checks the edits that find a stem or note by a page point and then rewrite the staff's record
 * stream. The fixture selects staff 0 on kEditRow; the tests lay down columns, slurs or
 * attachments there, call an edit with a point from `at`, and read the outcome back as tags, raw
 * record bytes, counters or whole-score bytes. Record offsets are the shared currency: an insert
 * or delete moves the records behind it, so an offset outlives an edit only when the change lies
 * after it.
 */
#include <gtest/gtest.h>

#include "score_edits.h"
#include "score_fixture.h"
#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/spanners.h"
#include "store/staff_records.h"
#include "store/stem_edits.h"
#include "store/stream_steps.h"
#include "store/undo_history.h"

namespace store {
namespace {

using testing::ScoreFixture;
using testing::scoreBytes;
constexpr int kUp = StemRec::kUp;
constexpr int kDown = StemRec::kDown;

// Turns staff coordinates into a page point, so at(300, 50) lands in a stem box given as {296, 40,
// 304, 60}.
platform::Point at(int x, int y) { return {testing::kStaffLeft + x, testing::kSystemTop + y}; }

class StemEdits : public ::testing::Test {
protected:
    void SetUp() override {
        f.build(1, 1, 1, 2);
        // The point edits take no row argument and work on the staff this row stands on.
        f.selectStaff(kEditRow, 0, 0, 0, 0);
    }
    ScoreContext& ctx() { return *f.ctx; }
    // A stem group's attachment right after the stem at `stem`.
    int attach(int stem, int type, int id, int count, int index) {
        // The new record pushes what follows the stem further back; the stem's own offset stays
        // good. A failed insert is reported but does not stop the test.
        const int off = InsertStemAttachment(ctx(), kEditRow, stem, type, id, count, index, 4);
        EXPECT_NE(off, kNone);
        return off;
    }
    ScoreFixture f;
};

TEST_F(StemEdits, TheOnlyNoteTakesItsColumnAndASlurLeftSpanningNothing) {
    const int slur = f.insertAt(kEditRow, 290, kTypeSlur);
    const int column = f.addColumn(kEditRow, 300, {{kUp, {296, 40, 304, 60}, {132}}});
    const int end = f.insertAt(kEditRow, 310, kTypeSlurCont);
    // The number 5 at byte 16 pairs the slur with its end. The column at 300 is the only one
    // between them.
    storeU16(f.staff(kEditRow).record(slur) + 16, 5);
    storeU16(f.staff(kEditRow).record(end) + 16, 5);
    storeShortRect(f.staff(kEditRow).record(slur) + 8, {286, 0, 314, 20});
    storeShortRect(f.staff(kEditRow).record(end) + 8, {286, 0, 314, 20});
    f.staff(kEditRow).setStemsOfVoice(0, 0);  // a counter already at 0 stays there
    // The result is 0 when the column goes with its last note; where the column stays, as in the
    // next test, it is the column's offset.
    EXPECT_EQ(DeleteNoteAtPoint(ctx(), at(300, 50)), 0);
    EXPECT_EQ(f.tags(kEditRow), "sbeg send");
    EXPECT_EQ(f.staff(kEditRow).stemsOfVoice(0), 0);
    (void)column;
}

TEST_F(StemEdits, ANoteOfAChordGoesAloneAndAStemOfSeveralKeepsItsColumn) {
    const int column = f.addColumn(kEditRow, 300, {{kUp, {296, 40, 304, 60}, {134, 132}, 4, NoteRec::kHeadLeft},
                                                   {kDown, {296, 60, 304, 90}, {128}}});
    const int stem = column + ColumnRec::kLength;
    EXPECT_EQ(DeleteNoteAtPoint(ctx(), at(300, 50)), column);
    EXPECT_EQ(f.tags(kEditRow), "sbeg vrte stem not~ stem not~ send");
    EXPECT_EQ(StemRec(f.staff(kEditRow).record(stem)).noteCount(), 1);
    // Byte 9 holds the value from the note list, so 134 here shows that 132 was the note deleted.
    EXPECT_EQ(f.staff(kEditRow).record(stem + StemRec::kLength)[9], 134);

    // Read after the note deletion, so the difference of 1 belongs to the stem alone.
    const int before = f.staff(kEditRow).stemsOfVoice(0);
    EXPECT_EQ(DeleteStemAtPoint(ctx(), at(300, 80), 4, 0, kDown, 1, 0, 0, 0), column);
    EXPECT_EQ(f.tags(kEditRow), "sbeg vrte stem not~ send");
    EXPECT_EQ(ColumnRec(f.staff(kEditRow).record(column)).stemCount(), 1);
    EXPECT_EQ(f.staff(kEditRow).stemsOfVoice(0), before - 1);
    // A rest is not deleted as a chord.
    const auto bytes = scoreBytes(ctx());
    EXPECT_EQ(DeleteStemAtPoint(ctx(), at(300, 50), 4, 0, kUp, 0, 0, 0, 0), kNone);
    EXPECT_EQ(scoreBytes(ctx()), bytes);
}

TEST_F(StemEdits, FlippingABeamedStemMarksItByTheSizeOfItsGroup) {
    const int one = f.addColumn(kEditRow, 300, {{kUp, {296, 40, 304, 60}, {132}}});
    const int lone = one + ColumnRec::kLength;
    attach(lone, kTypeBeam, 7, 1, 0);
    // Set by hand first, so that a clear bit afterwards proves the edit cleared it for a group of
    // one.
    f.staff(kEditRow).record(lone)[29] = 0x08;
    EXPECT_EQ(ChangeStemAtPoint(ctx(), at(300, 50), 4, 0, 0, 1, 0, 0, {true, false}), one);
    EXPECT_EQ(f.staff(kEditRow).record(lone)[18] & 0x0F, kDown | StemRec::kBeamed);
    EXPECT_EQ(f.staff(kEditRow).record(lone)[29] & 0x08, 0);

    const int a = f.addColumn(kEditRow, 600, {{kUp, {596, 40, 604, 60}, {132}}});
    const int b = f.addColumn(kEditRow, 700, {{kUp, {696, 40, 704, 60}, {132}}});
    // The later stem gets its record first: inserting behind `a` moves `b`, and the offset `b`
    // would then be stale.
    attach(b + ColumnRec::kLength, kTypeBeamCont, 8, 2, 1);
    attach(a + ColumnRec::kLength, kTypeBeam, 8, 2, 0);
    EXPECT_EQ(ChangeStemAtPoint(ctx(), at(600, 50), 4, 0, 0, 1, 0, 0, {true, false}), a);
    EXPECT_EQ(f.staff(kEditRow).record(a + ColumnRec::kLength)[29] & 0x08, 0x08);

    // Unbeaming removes the stem's beam record.
    const int c = f.addColumn(kEditRow, 900, {{kUp, {896, 40, 904, 60}, {132}}});
    attach(c + ColumnRec::kLength, kTypeBeam, 9, 1, 0);
    EXPECT_EQ(ChangeStemAtPoint(ctx(), at(900, 50), 5, 1, kUp, 1, 0, 0, {}), c);
    StemRec changed(f.staff(kEditRow).record(c + ColumnRec::kLength));
    EXPECT_EQ(changed.durationByte(), 5);
    EXPECT_EQ(changed.dots(), 1);
    EXPECT_FALSE(changed.isBeamed());
    // The note follows the stem directly again, so the beam record between them is gone.
    EXPECT_EQ(loadTag(f.staff(kEditRow).record(c + ColumnRec::kLength + StemRec::kLength)), tagWord("not~"));
}

TEST_F(StemEdits, MarksSetReplaceAndClearTheirOwnFields) {
    const int column = f.addColumn(kEditRow, 300, {{kUp, {296, 40, 304, 60}, {132}, 4, NoteRec::kHeadLeft}});
    // This pointer into the staff block is read after several edits, which works only while they
    // change bytes in place and move no record.
    std::uint8_t* stem = f.staff(kEditRow).record(column + ColumnRec::kLength);
    EXPECT_EQ(SetStemMarkAt(ctx(), at(300, 45), kMarkStaccato, 0), 1);
    EXPECT_EQ(SetStemMarkAt(ctx(), at(300, 55), kMarkTenuto, 0), 1);
    // Two 2-bit fields share the byte: 128 + 48 = 176. The second mark must leave the first
    // standing.
    EXPECT_EQ(stem[21], (2 << 6) | (3 << 4));
    EXPECT_EQ(stem[32], 72);
    EXPECT_EQ(SetOnlyStemMarkAt(ctx(), at(300, 45), kMarkFermata, 0), 1);
    EXPECT_EQ(stem[21], 0);
    EXPECT_EQ(stem[25], 2);
    EXPECT_EQ(ClearStemMarkAt(ctx(), at(300, 45), kMarkFermata, 0), 1);
    EXPECT_EQ(stem[25], 0);
    EXPECT_EQ(SetStemMarkAt(ctx(), at(300, 45), kMarkDots, 1), 1);
    EXPECT_EQ(stem[17], 1);
    EXPECT_EQ(SetNoteAttributeAt(ctx(), at(297, 50), 1, NoteRec::kSharp), 1);
    EXPECT_EQ(f.staff(kEditRow).record(column + ColumnRec::kLength + StemRec::kLength)[12], NoteRec::kSharp);
    // A point that hits no stem gives kNone when setting but 0 when clearing.
    EXPECT_EQ(SetStemMarkAt(ctx(), at(1000, 45), kMarkStaccato, 0), kNone);
    EXPECT_EQ(ClearStemMarkAt(ctx(), at(1000, 45), kMarkStaccato, 0), 0);
}

TEST_F(StemEdits, DeleteAnyDeletesInsideItsOwnUndoStep) {
    const int column = f.addColumn(kEditRow, 300, {{kUp, {296, 40, 304, 60}, {132}}});
    const int tuplet = attach(column + ColumnRec::kLength, kTypeTupletCont, 3, 2, 1);
    (void)tuplet;
    const int dynamic = f.insertAt(kEditRow, 600, kTypeDynamic);
    ASSERT_EQ(PushUndoSnapshot(f.header), 1);
    f.selectStaff(kEditRow, 0, 0, 0, 0);
    const auto start = scoreBytes(ctx());
    EXPECT_EQ(DeleteAnyAtPoint(ctx(), at(1000, 50)), kNone);
    // A miss must not leave an empty undo step behind.
    EXPECT_EQ(CanUndo(f.header), 0);
    EXPECT_EQ(DeleteAnyAtPoint(ctx(), at(600, 50)), dynamic);
    EXPECT_EQ(f.tags(kEditRow), "sbeg vrte stem tup~ not~ send");
    EXPECT_EQ(CanUndo(f.header), 1);
    EXPECT_EQ(DeleteAnyAtPoint(ctx(), at(300, 50)), 0);
    EXPECT_EQ(f.tags(kEditRow), "sbeg send");
    ScoreContext* current = nullptr;
    // Two deletions made two steps, so it takes two undos to get back to `start`.
    EXPECT_EQ(UndoStep(f.header, &current), kStepStaff);
    EXPECT_EQ(UndoStep(f.header, &current), kStepStaff);
    EXPECT_EQ(scoreBytes(ctx()), start);
}

}  // namespace
}  // namespace store
