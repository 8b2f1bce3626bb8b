/*
 * Checks how the records of a staff stream nest: a column is followed by its stems, and a stem by
 * its attachments and notes. The tests add records to a small score and compare the returned
 * offsets and lengths with sums of record sizes: 24 bytes for a column, 36 for a stem, 18 for a
 * note. Selections go through cursor row 0, where the column, the stem and the note are set in
 * that order. Later tests turn points into staff steps, insert positions and stems.
 */
#include "store/record_groups.h"

#include <gtest/gtest.h>

#include "score_fixture.h"
#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/staff_records.h"

namespace store {
namespace {

using testing::kStaffHeight;
using testing::kStaffLeft;
using testing::ScoreFixture;

constexpr std::uint8_t kUp = StemRec::kUp, kDown = StemRec::kDown;

TEST(RecordGroups, GroupLengthsCoverTheirRecords) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    const int column = f.addColumn(0, 300, {{kUp, {292, 40, 308, 90}, {134, 130}}, {0, {292, 60, 308, 120}, {}}});
    // With the 18 bytes of 'sbeg' in front, the column stands at 18, its first stem at 42 and the
    // first note at 78.
    const int stem1 = column + 24, note1 = stem1 + 36;
    const int tie = f.insertAfter(0, note1, kTypeTie);
    f.insertAfter(0, tie, kTypeTieCont);
    // Worked out with both ties in place, since they push the second stem back: a note (18), two
    // ties of 42 each and a note (18) lie before it, 120 bytes from note1.
    const int rest = note1 + 18 + 84 + 18;
    f.insertAfter(0, rest, kTypeBeam);
    f.insertAt(0, 600, kTypeBarLine);
    StaffBlockRef b = f.staff(0);
    const std::uint8_t* limit = b.sendRecord();
    EXPECT_EQ(f.tags(0), "sbeg vrte stem not~ tieb tie- not~ stem beam barl send");
    EXPECT_EQ(NoteGroupLength(b.record(note1), limit), 18 + 42 + 42);
    EXPECT_EQ(NoteGroupLength(b.record(stem1), limit), 0);
    EXPECT_EQ(StemGroupLength(b.record(rest), limit), 36 + 24) << "a rest looks for no notes";
    EXPECT_EQ(StemGroupLength(b.record(stem1), limit), 36 + 102 + 18);
    // The groups of both stems are added to the column's own 24 bytes: 156 for the stem with two
    // notes, 60 for the rest with its beam. The bar line ends the run at 240.
    EXPECT_EQ(ColumnLength(b.record(column), limit), 24 + 156 + 60);
    EXPECT_EQ(ColumnLength(b.record(stem1), limit), 0);
}

TEST(RecordGroups, DamagedCountsAndLengthsStayInsideTheStream) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    const int column = f.addColumn(0, 300, {{kUp, {292, 40, 308, 90}, {}}});  // a rest
    f.addColumn(0, 500, {{kUp, {492, 40, 508, 90}, {130}}});
    StaffBlockRef b = f.staff(0);
    const std::uint8_t* limit = b.sendRecord();
    // The rest claims three notes: its group must not swallow the next column's note.
    StemRec(b.record(column + 24)).setNoteCount(3);
    // The search for notes ends at the 'vrte' record that follows, whatever the count says, so the
    // stem's own 36 bytes remain.
    EXPECT_EQ(StemGroupLength(b.record(column + 24), limit), 36);
    EXPECT_EQ(ColumnLength(b.record(column), limit), 60);
    // A column claiming stems it does not have is its record alone.
    ColumnRec(b.record(column)).setStemCountByte(0);
    EXPECT_EQ(ColumnLength(b.record(column), limit), 24);
    // Byte 4 holds the record's length. With 0 there is nothing to step by, and the answer is 0
    // instead of 24.
    b.record(column)[4] = 0;
    EXPECT_EQ(ColumnLength(b.record(column), limit), 0);
}

TEST(RecordGroups, SelectStemAndNoteStepThroughAColumn) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    const int column = f.addColumn(0, 300, {{kUp, {292, 40, 308, 90}, {134, 130}}, {kDown, {292, 60, 308, 120}, {}}});
    f.addColumn(0, 500, {{kUp, {492, 40, 508, 90}, {130}}});
    ASSERT_EQ(SetRecordOffset(ctx, 0, column), column);
    CurrentStaffSlot(ctx, 0)->column = std::int16_t(column);
    const int stem1 = column + 24;
    EXPECT_EQ(SelectStem(ctx, 0, 0), stem1);
    EXPECT_EQ(SelectNote(ctx, 0, 0), stem1 + 36);
    EXPECT_EQ(SelectNote(ctx, 0, 1), stem1 + 54);
    // The argument that gave the second note now fails: 1 is a step on from the selected note, not
    // the index 1.
    EXPECT_EQ(SelectNote(ctx, 0, 1), kNone);
    const int stem2 = stem1 + 72;
    EXPECT_EQ(SelectStem(ctx, 0, 1), stem2);
    EXPECT_EQ(CurrentRecord(ctx, 0), f.staff(0).record(stem2));
    EXPECT_EQ(SelectNote(ctx, 0, 0), kNone) << "a rest has no notes";
    EXPECT_EQ(CurrentStaffSlot(ctx, 0)->note, 0);
    EXPECT_EQ(SelectStem(ctx, 0, 1), kNone) << "no stem of the next column";
    EXPECT_EQ(FindStemBeamRecord(ctx, 0), kNone);
}

TEST(RecordGroups, StemBeamRecordIsFoundBehindTupletAttachments) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    const int column = f.addColumn(0, 300, {{kUp, {292, 40, 308, 90}, {130}}});
    const int stem = column + 24;
    f.insertAfter(0, stem, kTypeBeam);
    f.insertAfter(0, stem, kTypeTuplet);  // attachments inserted later go first
    EXPECT_EQ(f.tags(0), "sbeg vrte stem tupl beam not~ send");
    SetCursorToNote(ctx, 0, column, stem, 0);
    // Both records went in right behind the stem, so the later tuplet pushed the beam back by its
    // 30 bytes. The search has to pass it to reach the beam.
    EXPECT_EQ(FindStemBeamRecord(ctx, 0), stem + 36 + 30);
}

TEST(RecordGroups, VoiceCountersFollowTheStems) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    StaffBlockRef b = f.staff(0);
    std::uint8_t stem[36] = {'s', 't', 'e', 'm', 36};
    AssignRecordVoice(b, stem, 0x41);
    EXPECT_EQ(stem[19], 0x41) << "the whole byte is kept";
    EXPECT_EQ(b.stemsOfVoice(1), 1);
    ChangeRecordVoice(b, stem, 2);
    EXPECT_EQ(b.stemsOfVoice(1), 0);
    EXPECT_EQ(b.stemsOfVoice(2), 1);
    // The counter is emptied while the stem still carries voice 2, so the next change has nothing
    // to take away.
    b.setStemsOfVoice(2, 0);
    ChangeRecordVoice(b, stem, 3);
    EXPECT_EQ(b.stemsOfVoice(2), 0) << "an empty counter stays at 0";
    EXPECT_EQ(b.stemsOfVoice(3), 1);
    ChangeRecordVoice(StaffBlockRef(), stem, 1);
    EXPECT_EQ(stem[19], 1);
    EXPECT_EQ(b.stemsOfVoice(1), 0);
}

TEST(RecordGroups, StaffStepRoundsHalfAwayFromZero) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    struct Case {
        int y;
        int step;
    };
    // Staff height 100: line space 25, a step 12.5 dots.
    const Case cases[] = {{100, 128}, {88, 129}, {81, 130}, {50, 132}, {0, 136}, {107, 127}, {106, 128}, {-300, 160}};
    // Steps count up from 128 on the bottom line: y 81 is 19 dots above it, 19 / 12.5 = 1.52,
    // which rounds to 2 and gives 130. Below the line y 107 gives -0.56, rounded to -1, so 127,
    // while y 106 gives -0.48 and stays at 128.
    for (const Case& c : cases) EXPECT_EQ(StaffStepAtPoint(*f.ctx, 0, {0, c.y}), c.step) << "y " << c.y;
    f.staff(0).rect().set({0, 0, 100, 1});
    EXPECT_EQ(StaffStepAtPoint(*f.ctx, 0, {0, 0}), 130) << "a staff 1 dot high has no line space to divide by";
}

TEST(RecordGroups, CrossStaffStepsStickToTheNeighbourUntilTheOwnLines) {
    ScoreFixture f;
    f.build(1, 1, 1, 3);
    ScoreContext& ctx = *f.ctx;
    f.selectStaff(0, 0, 0, 0, 1);
    const ShortRect own = f.staff(0).rect().get();  // staves 200 dots apart, 100 high
    // The flag goes in and out: its value from one call decides which staff the next point is
    // measured against, so these calls depend on their order.
    int flag = 0;
    // The staff above runs from top - 200 to top - 100. This point is four steps over its bottom
    // line, 128 + 4 = 132. The next one, at top - 50, is four steps under it: 124, where the own
    // lines would give 140.
    EXPECT_EQ(StaffStepAtPointCrossStaff(ctx, {500, own.top - 150}, flag), 132) << "the middle line of the staff above";
    EXPECT_EQ(flag, 0x20);
    // Between the staves the flag keeps measuring against the staff above.
    EXPECT_EQ(StaffStepAtPointCrossStaff(ctx, {500, own.top - 50}, flag), 124);
    EXPECT_EQ(flag, 0x20);
    EXPECT_EQ(StaffStepAtPointCrossStaff(ctx, {500, own.top + 50}, flag), 132);
    EXPECT_EQ(flag, 0) << "back on the own lines";
    EXPECT_EQ(StaffStepAtPointCrossStaff(ctx, {500, own.bottom + 50}, flag), 124) << "between the staves, no flag";
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(StaffStepAtPointCrossStaff(ctx, {500, own.bottom + 100}, flag), 136) << "on the top line below";
    EXPECT_EQ(flag, 0x10);
}

TEST(RecordGroups, NoteInsertPositionKeepsStepsDescending) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    const int column = f.addColumn(0, 300, {{kUp, {292, 40, 308, 90}, {134, 130}}, {kDown, {292, 60, 308, 120}, {}}});
    const int stem = column + 24;
    SetCursorToNote(ctx, 0, column, stem, 0);
    // 0 can stand for a duplicate because the stream begins with 'sbeg', so a note's place is
    // never offset 0.
    EXPECT_EQ(SeekNoteInsertPosition(ctx, 0, 130), 0) << "the pitch exists";
    EXPECT_EQ(SeekNoteInsertPosition(ctx, 0, 136), stem + 36) << "above every note";
    EXPECT_EQ(SeekNoteInsertPosition(ctx, 0, 132), stem + 54);
    EXPECT_EQ(SeekNoteInsertPosition(ctx, 0, 120), stem + 72) << "below every note";
    EXPECT_EQ(CurrentRecordOffset(ctx, 0), stem + 72);
    NoteRec(f.staff(0).record(stem + 54)).setPlacement(NoteRec::kInStaffAbove);
    NoteRec(f.staff(0).record(stem + 36)).setPlacement(NoteRec::kInStaffAbove);
    SetCursorToNote(ctx, 0, column, stem, 0);
    // By step alone 140 would go ahead of 134, at stem + 36; the placement of the two notes sends
    // it behind them.
    EXPECT_EQ(SeekNoteInsertPosition(ctx, 0, 140), stem + 72) << "notes in the staff above sort above all";
    SetCursorToNote(ctx, 0, column, stem + 72, 0);
    EXPECT_EQ(SeekNoteInsertPosition(ctx, 0, 130), stem + 108) << "a rest: just past its group";
    EXPECT_EQ(StemAppendOffset(ctx, 0, 0), stem + 108);
}

TEST(RecordGroups, ColumnStemBandsLeaveNoGaps) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    const int h = kStaffHeight;
    const int lone = f.addColumn(0, 300, {{0, {290, 40, 310, 60}, {}}});
    // Makes the column current first, since the hit test looks at the stems of the slot's column.
    // A miss answers 0.
    auto hit = [&](int column, int x, int y, int filter = 0) {
        CurrentStaffSlot(ctx, 0)->column = std::int16_t(column);
        return HitTestColumnStems(ctx, 0, {x, y}, filter);
    };
    // One stem without direction: 3.5 staff heights above its box, 3 below.
    EXPECT_EQ(hit(lone, 300, 40 - 7 * h / 2), lone + 24);
    // 7 * h / 2 multiplies first, so the half is kept; 7 / 2 * h would give 3 heights. With h 100
    // the band runs from -310 up to, but not including, 360.
    EXPECT_EQ(hit(lone, 300, 40 - 7 * h / 2 - 1), 0);
    EXPECT_EQ(hit(lone, 300, 60 + 3 * h - 1), lone + 24);
    EXPECT_EQ(hit(lone, 300, 60 + 3 * h), 0);
    EXPECT_EQ(hit(lone, 309, 50), lone + 24);
    EXPECT_EQ(hit(lone, 310, 50), 0) << "half-open on the right";
    EXPECT_EQ(hit(lone, 300, 50, 4), lone + 24) << "duration filter matches";
    EXPECT_EQ(hit(lone, 300, 50, 5), 0);

    // An up stem over a down stem with a gap: the gap is split in the middle.
    const int pair = f.addColumn(0, 600, {{kUp, {590, 0, 610, 40}, {134}}, {kDown, {590, 80, 610, 120}, {128}}});
    const int second = pair + 24 + 36 + 18;
    // The gap runs from 40 to 80 and its middle is 60: y 59 still belongs to the upper stem, y 60
    // to the lower one.
    EXPECT_EQ(hit(pair, 600, 59), pair + 24);
    EXPECT_EQ(hit(pair, 600, 60), second);
    EXPECT_EQ(CurrentStemOffset(ctx, 0), second);
}

TEST(RecordGroups, PointSearchesForStemsAndHeads) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    const int column = f.addColumn(0, 300, {{kUp, {290, 30, 312, 90}, {134, 130}}, {kDown, {290, 40, 312, 100}, {126}}});
    ColumnRec(f.staff(0).record(column)).setBox({288, 20, 314, 110});
    const int first = column + 24, second = first + 72;
    const int top = testing::kSystemTop;
    // Both stem boxes hold the point: the later one wins.
    EXPECT_EQ(SelectStemAtPoint(ctx, 0, {kStaffLeft + 300, top + 50}), second);
    EXPECT_EQ(CurrentColumnOffset(ctx, 0), column);
    EXPECT_EQ(SelectStemAtPoint(ctx, 0, {kStaffLeft + 300, top + 35}), first);
    EXPECT_EQ(SelectStemAtPoint(ctx, 0, {kStaffLeft + 400, top + 50}), kNone);

    // Heads: the stem line of an up stem lies one line space right of its anchor (301 + 25).
    NoteRec(f.staff(0).record(first + 36)).setPlacement(NoteRec::kHeadLeft);
    ASSERT_EQ(SetRecordOffset(ctx, 0, first), first);
    // The stem line is at 326, so x 320 is on its left and 330 on its right. y 25 is 75 dots over
    // the bottom line, 75 / 12.5 = 6 steps, hence 134; y 37 gives 5.04 and step 133.
    EXPECT_EQ(FindNoteHeadAtPoint(ctx, 0, {320, 25}), first + 36) << "step 134 left of the line";
    EXPECT_EQ(FindNoteHeadAtPoint(ctx, 0, {330, 25}), kNone) << "the other side";
    EXPECT_EQ(FindNoteHeadAtPoint(ctx, 0, {320, 37}), kNone) << "step 133: no head";

    // Near a point: the column by x only, its stems by their bands.
    pageDescriptor() = {};
    EXPECT_EQ(SelectStemNearPoint(ctx, {kStaffLeft + 300, top + 35}, 0), first);
    EXPECT_EQ(SelectStemNearPoint(ctx, {kStaffLeft + 500, top + 35}, 0), kNone);
    EXPECT_EQ(SelectStemNearPoint(ctx, {kStaffLeft + 300, top + 20 - 2 * kStaffHeight}, 0), kNone) << "above the grown box";
}

}  // namespace
}  // namespace store
