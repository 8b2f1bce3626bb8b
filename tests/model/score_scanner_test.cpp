/*
 * These tests place records on staves of a score built in memory and check what the scanning types
 * read back from them. ScoreScanner walks one staff's records by offset and answers questions
 * about bar lines, signatures and pages, SystemPosition finds measures by system,
 * GroupStemIterator follows the stems of a beam or tuplet, and NotePositionIterator reports rests
 * and notes with their coordinates. All of them read through a numbered row of the model, so
 * selectStaff has to put that row on a staff before a StaffBuilder fills it or a scan begins.
 */
#include "model/score_scanner.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "model/staff_metrics.h"
#include "staff_builder.h"
#include "store/column_records.h"
#include "store/score_levels.h"
#include "store/staff_records.h"

namespace model {
namespace {

using store::tagWord;
using testing::Document;
using testing::StaffBuilder;

// Three pages of two systems of two staves each.
class ScoreScannerTest : public ::testing::Test {
protected:
    // After the model, selectStaff takes row, page, system and staff, so each test starts with row
    // 0 on the first staff of the first page.
    void SetUp() override {
        testing::buildScore(doc, testing::newScoreSettings(0, 2, 2), 3);
        testing::selectStaff(engine(), 0, 0, 0, 0);
    }
    ScoreModel& engine() { return *doc.model; }

    // Part staff 0 over the first two systems of page 0:
    //   system 0: kysg +2, barl 1, barl 2, kysg -3, clef 2, barl 3
    //   system 1: barl 4, kysg +1, barl 5
    void buildKeys() {
        StaffBuilder first(engine(), 0);
        first.keySignature(200, 2);
        first.barLine(400, 1);
        first.barLine(600, 2);
        first.keySignature(700, -3);
        first.clef(750, 2);
        first.barLine(900, 3);
        // Row 0 has to move to system 1 before the second builder writes, and it goes back to
        // system 0 at the end because the tests scan from there.
        testing::selectStaff(engine(), 0, 0, 1, 0);
        StaffBuilder second(engine(), 0);
        second.barLine(300, 4);
        second.keySignature(400, 1);
        second.barLine(600, 5);
        testing::selectStaff(engine(), 0, 0, 0, 0);
    }

    Document doc;
};

TEST_F(ScoreScannerTest, ScanToTagRemembersWhatItPassesAndStopsAtTheEnd) {
    StaffBuilder b(engine(), 0);
    const int bar = b.barLine(300, -7);
    // The measure number is stored negative here; LastMeasure gives its magnitude, 7.
    int column = 0;
    const int stem = b.columnWithStem(500, 0x14, &column);
    const int beam = b.after(stem, store::kTypeBeamCont);
    const int note = b.note(beam, 132);

    ScoreScanner s(&engine(), 0);
    // Results are record offsets within the staff, and offset 0 means its start. A scan looks
    // beyond the record it is given, which is why starting at the bar line yields the column after
    // it.
    EXPECT_EQ(s.ScanToTag(0, 0), bar);  // tag 0: exactly one step
    EXPECT_EQ(s.LastMeasure(), 7);
    EXPECT_EQ(s.ScanToTag(bar, 0), column);
    // One scan from the start passes the column and the stem and keeps both; the note it stops on
    // is remembered too.
    EXPECT_EQ(s.ScanToTag(0, tagWord("not~")), note);
    EXPECT_EQ(s.LastColumn(), column);
    EXPECT_EQ(s.LastStem(), stem);
    EXPECT_EQ(s.LastNote(), note);
    EXPECT_EQ(s.ScanToTag(note, tagWord("vrte")), -1);
    EXPECT_EQ(s.ScanToTagFamily(0, tagWord("beam")), beam);  // "bea~" is of the family
    // The bounds differ: FindLastTagBefore leaves out the record at the given offset, so asking
    // from the stem itself finds nothing, while LastColumnAtOrBefore includes it.
    EXPECT_EQ(s.FindLastTagBefore(note, tagWord("stem")), stem);
    EXPECT_EQ(s.FindLastTagBefore(stem, tagWord("stem")), -1);
    EXPECT_EQ(s.LastColumnAtOrBefore(column), column);
    EXPECT_EQ(s.LastColumnAtOrBefore(column - 1), -1);
    EXPECT_EQ(s.ScanToTag(-1, 0), -1);

    // A scanner that was never given a model answers -1 to each query here.
    ScoreScanner unbound;
    EXPECT_EQ(unbound.ScanToTag(0, 0), -1);
    EXPECT_EQ(unbound.LocatePage(0), -1);
}

TEST_F(ScoreScannerTest, SignsInForceAtAMeasureFollowThePartStaffAcrossSystems) {
    buildKeys();
    struct Case {
        int measure;
        int key;
        int clef;
    };
    const Case cases[] = {
        {-5, 2, 1}, {0, 2, 1}, {1, 2, 1}, {2, -3, 2}, {3, -3, 2}, {4, 1, 2}, {99, 1, 2},
    };
    ScoreScanner s(&engine(), 0);
    // The row is parked on a record in mid-staff because the queries below also visit system 1;
    // the cursor and the current record must both come back unchanged.
    const int atRecord = engine().SelectRowRecord(0, s.FindBarlineByMeasure(2));
    ASSERT_GT(atRecord, 0);
    const std::uint32_t before = engine().GetPackedCursorPosition(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.measure);
        EXPECT_EQ(s.KeySignatureAtMeasure(c.measure, 0), c.key);
        EXPECT_EQ(s.KeySignatureAtMeasure(c.measure, -4), c.key);  // a negative part staff is 0
        EXPECT_EQ(s.ClefAtMeasure(c.measure, 0), c.clef);
        EXPECT_EQ(s.KeySignatureAtMeasure(c.measure, 1), 0);       // nothing on the other staff
        EXPECT_EQ(s.ClefAtMeasure(c.measure, 1), 1);
    }
    EXPECT_EQ(engine().GetPackedCursorPosition(0), before);
    EXPECT_EQ(store::CurrentRecordOffset(*doc.ctx, 0), atRecord);
    EXPECT_EQ(s.FirstKeyOfPartStaff(0), 2);
    EXPECT_EQ(s.FirstClefOfPartStaff(0), 2);
    EXPECT_EQ(s.FirstClefOfPartStaff(1), 1);
    EXPECT_EQ(s.FirstKeySignature(), 2);
    EXPECT_EQ(s.FirstClefCode(), 2);
    EXPECT_EQ(engine().GetPackedCursorPosition(0), before);

    const int third = s.FindBarlineByMeasure(3);
    ASSERT_GT(third, 0);
    EXPECT_EQ(s.KeySignatureBefore(third), -3);
    EXPECT_EQ(s.KeySignatureBefore(s.FindBarlineByMeasure(1)), 2);
    EXPECT_EQ(s.KeySignatureBefore(0), 0);
    // The id matched is 900, the position at which buildKeys placed the third bar line.
    EXPECT_EQ(s.FindBarlineById(900), third);
    EXPECT_EQ(s.FindBarlineById(901), -1);
    EXPECT_EQ(s.FindBarlineByMeasure(4), -1);  // another system
}

// A system closed by a bar line names the next system's first measure there, negated: the last
// measure it holds is one less (a recognised score of 32 measures offered 33).
TEST_F(ScoreScannerTest, TheClosingBarLineEndsTheSystemsLastMeasure) {
    StaffBuilder first(engine(), 0);
    first.barLine(0, 1);
    first.barLine(500, 2);
    first.barLine(900, -3);
    testing::selectStaff(engine(), 0, 0, 1, 0);
    StaffBuilder second(engine(), 0);
    second.barLine(0, 3);
    // Measure 3 is named twice, as -3 closing system 0 and as 3 opening system 1. The closing -4
    // makes 4 - 1 = 3 the last measure here.
    second.barLine(900, -4);
    SystemPosition pos;
    pos.Init(&engine(), 0);
    EXPECT_EQ(pos.FirstMeasure(0, 0, 0), 1);
    EXPECT_EQ(pos.LastMeasure(0, 0, 0), 2);
    EXPECT_EQ(pos.FirstMeasure(0, 0, 1), 3);
    EXPECT_EQ(pos.LastMeasure(0, 0, 1), 3);
    EXPECT_EQ(pos.LastMeasureOfPage(0, 0), 3);
}

TEST_F(ScoreScannerTest, MeasuresOfSystemsPagesAndTheScorePart) {
    buildKeys();
    SystemPosition pos;
    pos.Init(&engine(), 0);
    EXPECT_EQ(pos.measure, 1);
    // Arguments of -1 keep the current part, page and system. The final bar line is positive, so
    // its number 3 counts as a measure of the system, with nothing subtracted.
    EXPECT_EQ(pos.LastMeasure(-1, -1, -1), 3);
    EXPECT_EQ(pos.FirstMeasure(0, 0, 1), 4);
    EXPECT_EQ(pos.LastMeasureOfPage(0, 0), 5);
    EXPECT_EQ(pos.FirstMeasure(0, 1, 0), -1);  // no bar lines there
    // Page 0 holds measures up to 5, yet the part has no last measure while its later pages have
    // no bar lines.
    EXPECT_EQ(pos.LastMeasureOfPart(0), -1);

    EXPECT_EQ(pos.FindMeasure(2, 0, 0, 0), 2);
    // The search runs on from system 0 into system 1 and leaves the position on the system where
    // the measure was found.
    EXPECT_EQ(pos.FindMeasure(4, 0, 0, 0), 4);
    EXPECT_EQ(pos.system, 1);
    EXPECT_EQ(pos.FindMeasure(6, 0, 0, 0), -1);

    // FirstMeasure leaves the position on the system it was asked about; Select then puts row 0
    // there and returns that system's first measure.
    pos.FirstMeasure(0, 0, 1);
    EXPECT_EQ(pos.Select(), 4);
    EXPECT_EQ(engine().GetRowSystemIndex(0), 1);
    EXPECT_EQ(engine().GetRowStaffIndex(0), 0);
}

TEST_F(ScoreScannerTest, PagesAreCountedAndLocatedOverTheScore) {
    ScoreScanner s(&engine(), 0);
    EXPECT_EQ(s.CountAllPages(), 3);
    // Part -1 means the current one: 3 pages of 2 systems of 2 staves make 12. Part 1 does not
    // exist and gives -1 instead of a count of 0.
    EXPECT_EQ(s.CountPartStaves(-1), 3 * 2 * 2);
    EXPECT_EQ(s.CountPartStaves(0), 12);
    EXPECT_EQ(s.CountPartStaves(1), -1);
    EXPECT_EQ(s.CountAllStaves(), 12);
    // Page numbers start at 0, so the count itself, 3, is already out of range.
    for (int n : {0, 1, 2}) EXPECT_EQ(s.LocatePage(n), n);
    EXPECT_EQ(s.LocatePage(s.CountAllPages()), -1);
    EXPECT_EQ(s.LocatePage(-1), -1);
}

TEST_F(ScoreScannerTest, TimeSignatureOfTheScorePartStart) {
    ScoreScanner s(&engine(), 0);
    // With no time signature on the staff the default is 0x400. Byte 18 of the record is the low
    // byte and byte 19 the high one, so 3 and 4 below give 0x403.
    EXPECT_EQ(s.InitialTimeSignature(), 0x400);
    StaffBuilder b(engine(), 0);
    b.barLine(200, 1);
    const int time = b.at(300, store::kTypeTimeSig);
    b.record(time)[18] = 3;
    b.record(time)[19] = 4;
    EXPECT_EQ(s.InitialTimeSignature(), 0x403);
    b.barLine(250, 2);  // a bar line numbered other than 1 comes first
    EXPECT_EQ(s.InitialTimeSignature(), 0x400);
}

TEST_F(ScoreScannerTest, GroupStemsWalkABeamGroupAndStopAtItsLastStem) {
    StaffBuilder b(engine(), 0);
    // Three stems in columns at 400, 500, 600: the first carries "beam", the others "bea~".
    int stems[3];
    int groups[3];
    // Each pair holds the first and last note step of one stem; the middle stem repeats 133 so
    // that equal steps are covered.
    const int steps[3][2] = {{134, 130}, {133, 133}, {131, 128}};
    for (int i = 0; i < 3; ++i) {
        stems[i] = b.columnWithStem(400 + 100 * i, 0x20);
        groups[i] = b.groupRecord(stems[i], false, 7, 3, i);
        b.note(b.note(groups[i], steps[i][0]), steps[i][1]);
    }
    const int beam = groups[0];

    GroupStemIterator it;
    // A group record of -1 lets Init find the group itself, here the first beam from the start of
    // the staff.
    it.Init(&engine(), 0, 0, -1);
    EXPECT_EQ(it.groupRecord, beam);
    EXPECT_EQ(it.groupNumber, 7);
    EXPECT_FALSE(it.tuplet);
    EXPECT_EQ(it.First(tagWord("vrte")), stems[0]);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // First has already put the iterator on stem 0, so Next is called only from the second
        // stem on.
        if (i > 0) {
            EXPECT_EQ(it.Next(), stems[i]);
        }
        EXPECT_EQ(it.stem, stems[i]);
        EXPECT_EQ(it.firstStep, steps[i][0]);
        EXPECT_EQ(it.lastStep, steps[i][1]);
        EXPECT_EQ(it.HasOwnStaffNote(), 1);
        EXPECT_EQ(it.OffsetAbove(), 0);
    }
    EXPECT_EQ(it.Next(), -1);
    EXPECT_EQ(it.stem, stems[2]);  // the last stem stays named

    // A group whose count claims more stems than the stream holds ends with every field cleared.
    b.record(beam)[18] = 9;
    // The stem count sits at byte 18 of the "beam" record but at byte 10 of the "bea~" records, so
    // all three must be changed to agree on 9. The walk then runs out of records after three stems
    // instead of reaching its count.
    for (int i = 1; i < 3; ++i) b.record(groups[i])[10] = 9;
    it.Init(&engine(), 0, 0, -1);
    it.First(tagWord("vrte"));
    it.Next();
    it.Next();
    EXPECT_EQ(it.Next(), -1);
    EXPECT_EQ(it.stem, -1);
}

TEST_F(ScoreScannerTest, NotesOfAStemOnTheStaffAboveMeasureTheDistanceToIt) {
    // The stem goes on staff 1 so that there is a staff above it to measure to.
    testing::selectStaff(engine(), 0, 0, 0, 1);
    StaffBuilder b(engine(), 0);
    const int stem = b.columnWithStem(400, 0x18);
    b.note(stem, 130, store::NoteRec::kInStaffAbove);
    const int tuplet = b.groupRecord(stem, true, 3, 1, 0);
    ScoreScanner s(&engine(), 0);
    // The search starts beyond the given offset, so starting from the tuplet itself does not find
    // it again.
    EXPECT_EQ(s.FindTupletById(0, 3), tuplet);
    EXPECT_EQ(s.FindTupletById(tuplet, 3), -1);

    GroupStemIterator it;
    it.Init(&engine(), 0, 0, tuplet);
    EXPECT_TRUE(it.tuplet);
    EXPECT_EQ(it.First(tagWord("vrte")), stem);
    platform::Rect own, above;
    engine().GetStaffRect(0, &own);
    testing::selectStaff(engine(), 3, 0, 0, 0);
    engine().GetStaffRect(3, &above);
    // Row 3 is parked on another page, system and staff, so a lasting move made by the offset
    // queries would show in the last two checks.
    testing::selectStaff(engine(), 3, 2, 1, 1);
    EXPECT_EQ(it.OffsetAbove(), own.top - above.top);
    EXPECT_EQ(it.OffsetBelow(), 0);
    EXPECT_EQ(it.HasOwnStaffNote(), 0);
    EXPECT_EQ(engine().GetRowPageIndex(3), 2);  // row 3 is put back
    EXPECT_EQ(engine().GetRowStaffIndex(3), 1);
}

TEST_F(ScoreScannerTest, NotePositionsReportRestsNotesAndMeasures) {
    StaffBuilder b(engine(), 0);
    b.barLine(300, 1);
    const int rest = b.columnWithStem(400, 0x00);
    // The iterator passes over this stem, so the next position after the rest is the first note of
    // the chord.
    const int emptyStem = b.columnWithStem(500, 0x04);  // no notes, but flag bits: not a rest
    b.barLine(600, 2);
    const int chord = b.columnWithStem(700, 0x28);
    const int top = b.note(chord, 136);
    const int bottom = b.note(top, 128);
    b.record(chord)[19] = 2;

    const StaffMetrics m = ComputeStaffMetrics(engine(), 0, nullptr);
    NotePositionIterator it;
    ASSERT_EQ(it.InitAt(&engine(), 0, 0), 1);
    EXPECT_EQ(it.stem, rest);
    EXPECT_EQ(it.note, -1);
    EXPECT_EQ(it.measure, 1);
    // Positions include the staff's own left and top, which is why the metrics are added to the
    // column's 400 and to the note head centre below.
    EXPECT_EQ(it.x, 400 + m.left);
    EXPECT_EQ(it.y, 50 + m.top);

    ASSERT_EQ(it.Next(), 1);
    EXPECT_NE(it.stem, emptyStem);
    EXPECT_EQ(it.note, top);
    EXPECT_EQ(it.step, 136);
    EXPECT_EQ(it.voice, 2);
    EXPECT_EQ(it.measure, 2);
    const platform::Point head = GetNoteHeadCenter(b.record(top), b.record(chord), m);
    EXPECT_EQ(it.x, head.x + m.left);
    EXPECT_EQ(it.y, head.y + m.top);

    ASSERT_EQ(it.Next(), 1);
    EXPECT_EQ(it.note, bottom);
    EXPECT_EQ(it.step, 128);
    // At the end the stem is cleared but the measure reached, 2, is kept.
    EXPECT_EQ(it.Next(), 0);
    EXPECT_EQ(it.stem, -1);
    EXPECT_EQ(it.measure, 2);

    // Starting at a note's offset reports that note itself, unlike ScanToTag, which moves past its
    // start.
    ASSERT_EQ(it.InitAt(&engine(), 0, bottom), 1);
    EXPECT_EQ(it.note, bottom);
    ASSERT_EQ(it.InitAtPoint(&engine(), 0, 401, 40), 1);
    EXPECT_EQ(it.stem, rest);
}

}  // namespace
}  // namespace model
