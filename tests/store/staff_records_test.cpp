/*
 * Tests how a row moves through the records of a staff and how records are found by x, by point or
 * by offset. A row keeps a cursor on its staff, and the step and seek calls move it and return the
 * record reached, or null when there is none. The tests build a stream with known record lengths,
 * so expected offsets can be worked out by addition. Damaged streams are walked as well, to show
 * that a bad tag or length can neither hang a walk nor carry it past 'send'. The last tests cover
 * the numbers and link events given to new staves.
 */
#include "store/staff_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "score_fixture.h"
#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/score_tree.h"
#include "store/sign_records.h"
#include "store/store_hooks.h"
#include "support/scoped_hooks.h"

namespace store {
namespace {

using testing::ScoreFixture;
using testing::TestStem;

// A record begins with its four-character tag; null is spelled out so that a missing record can be
// compared as text too.
std::string tagAt(std::uint8_t* r) { return r ? std::string(reinterpret_cast<char*>(r), 4) : "null"; }

// Tags met by stepping the row from 'sbeg' with `step` until it answers null.
std::string walk(ScoreContext& ctx, int row, std::uint8_t* (*step)(ScoreContext&, int)) {
    std::string out = tagAt(FirstRecord(ctx, row));
    // The cap turns an endless walk into a result ending in "...", which a test can look for,
    // instead of a hang.
    for (int guard = 0; guard < 1000; ++guard) {
        std::uint8_t* r = step(ctx, row);
        if (!r) return out;
        out += " " + tagAt(r);
    }
    return out + " ...";
}

TEST(StaffRecords, ANewStaffWalksFromBeginToEnd) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    EXPECT_EQ(walk(*f.ctx, 0, NextRecord), "sbeg send");
    EXPECT_EQ(walk(*f.ctx, 0, NextTopLevelRecord), "sbeg send");
    // The step that answered null left the row on 'send'; it did not run past it.
    EXPECT_EQ(CurrentRecordOffset(*f.ctx, 0), 18);
    EXPECT_EQ(NextRecordOffset(*f.ctx, 0), kNone);
    EXPECT_EQ(CurrentRecordOffset(*f.ctx, 0), 0) << "the end rewinds";
}

TEST(StaffRecords, TopLevelStepsOverAWholeColumn) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    f.insertAt(0, 100, kTypeClef);
    const int column = f.addColumn(0, 300, {{0x08, {292, 40, 308, 90}, {134, 130}}, {0x04, {292, 60, 308, 120}, {128}}});
    // A column record is 24 bytes and a stem 36, so the first note begins 60 bytes after the
    // column.
    const int tie = f.insertAfter(0, column + 24 + 36, kTypeTie);  // after the first note
    ASSERT_GT(tie, 0);
    f.insertAt(0, 600, kTypeBarLine);
    EXPECT_EQ(f.tags(0), "sbeg clef vrte stem not~ tieb not~ stem not~ barl send");
    // The stems, notes and tie belong to the column, so the top-level walk goes from 'vrte'
    // straight to the bar line.
    EXPECT_EQ(walk(ctx, 0, NextTopLevelRecord), "sbeg clef vrte barl send");

    // Stepping back to the column lands on it, and the top-level record before it is the clef.
    ASSERT_EQ(SetRecordOffset(ctx, 0, 0), 0);
    NextTopLevelRecord(ctx, 0);
    NextTopLevelRecord(ctx, 0);
    NextTopLevelRecord(ctx, 0);
    EXPECT_EQ(tagAt(CurrentRecord(ctx, 0)), "barl");
    EXPECT_EQ(tagAt(PreviousTopLevelRecord(ctx, 0)), "vrte");
    EXPECT_EQ(tagAt(PreviousTopLevelRecord(ctx, 0)), "clef");
    EXPECT_EQ(tagAt(PreviousTopLevelRecord(ctx, 0)), "sbeg");
    EXPECT_EQ(PreviousTopLevelRecord(ctx, 0), nullptr);

    ASSERT_EQ(SetRecordOffset(ctx, 0, tie), tie);
    EXPECT_EQ(tagAt(PreviousRecord(ctx, 0)), "not~");
    // A plain step back goes one record, onto the 18-byte note before the tie, and not to the
    // start of the column.
    EXPECT_EQ(CurrentRecordOffset(ctx, 0), tie - 18);
    EXPECT_EQ(ColumnOfStemOffset(ctx, 0, column + 24), column);
    // The offset of the column itself is not that of a stem, so there is no owner to report.
    EXPECT_EQ(ColumnOfStemOffset(ctx, 0, column), kNone);
}

TEST(StaffRecords, SeekInsertPositionEdges) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    const int clef = f.insertAt(0, 400, kTypeClef);
    struct Case {
        const char* name;
        int x;
        const char* tag;  // record found, "null" for none
    };
    // The seek finds the first record whose anchor is not left of x. 'send' has its anchor at 2479
    // and accepts 4 more, so 2483 still finds it and 2484 finds nothing.
    const Case cases[] = {
        {"equal to an anchor: before that record", 400, "clef"},
        {"left of the clef", 399, "clef"},
        {"right of the clef", 401, "send"},
        {"the anchor of send plus w", 2479 + 4, "send"},
        {"beyond send plus w", 2479 + 5, "null"},
        {"just left of sbeg", -150, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tagAt(SeekInsertPosition(ctx, 0, c.x)), c.tag);
    }
    SeekInsertPosition(ctx, 0, 400);
    EXPECT_EQ(CurrentRecordOffset(ctx, 0), clef);
    // An insertion point lies between two records, so the slot remembers the one before it as
    // well, here 'sbeg' at offset 0.
    EXPECT_EQ(CurrentStaffSlot(ctx, 0)->previous, 0) << "previous is the record stepped over";
    // Inserting at an existing anchor puts the new record first.
    f.insertAt(0, 400, kTypeDynamic);
    EXPECT_EQ(f.tags(0), "sbeg dyns clef send");
}

TEST(StaffRecords, SeekToXWidensItsToleranceOnRequest) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    f.insertAt(0, 400, kTypeClef);
    EXPECT_EQ(tagAt(SeekToX(ctx, 0, 420)), "send");
    CurrentScorePartBlock(ctx, 0).setSettings(ScorePartBlockRef::kWideSeekTolerance);
    // The clef at 400 is 20 left of 420, within the allowed 25, but 26 left of 426.
    EXPECT_EQ(tagAt(SeekToX(ctx, 0, 420)), "clef") << "a quarter staff height (25) left of x counts";
    EXPECT_EQ(tagAt(SeekToX(ctx, 0, 426)), "send");
}

TEST(StaffRecords, SeekColumnAtXTakesTheNearestCentreHoldingX) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    const int a = f.addColumn(0, 300, {{0, {290, 0, 310, 50}, {}}});
    // The wider box makes the two columns overlap from 310 to 330, so that x alone does not settle
    // which is meant.
    ColumnRec(f.staff(0).record(a)).setBox({280, 0, 330, 50});
    const int b = f.addColumn(0, 320, {{0, {310, 0, 330, 50}, {}}});
    ColumnRec(f.staff(0).record(b)).setBox({310, 0, 330, 50});
    EXPECT_EQ(tagAt(SeekColumnAtX(ctx, 0, 318)), "vrte");
    // The centres are 305 and 320, which puts 318 at distances of 13 and 2.
    EXPECT_EQ(CurrentRecordOffset(ctx, 0), b) << "both hold 318; b's centre is nearer";
    EXPECT_EQ(CurrentColumnOffset(ctx, 0), b);
    // Only the first column holds 290, since the second begins at 310.
    EXPECT_EQ(SeekColumnAtX(ctx, 0, 290) != nullptr, true);
    EXPECT_EQ(CurrentRecordOffset(ctx, 0), a);
    EXPECT_EQ(tagAt(SeekColumnAtX(ctx, 0, 1000)), "send") << "no column holds x, send is not left of it";
    EXPECT_EQ(tagAt(SeekColumnAtX(ctx, 0, 2479 + 5)), "null");
}

TEST(StaffRecords, PointSearchesUseHalfOpenBoxes) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    const int clef = f.insertAt(0, 100, kTypeClef);  // box (96, 0, 104, 100)
    struct Case {
        int x, y;
        bool hit;
    };
    // Left and top edges belong to the box, right and bottom edges do not: 96 and 103 hit while
    // 104 misses. Boxes that touch therefore never both claim a point.
    const Case cases[] = {{96, 0, true}, {103, 99, true}, {104, 50, false}, {100, 100, false}, {95, 50, false}, {100, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(FindRecordAtPoint(ctx, 0, {c.x, c.y}, kTypeClef) != nullptr, c.hit);
        // The type count is one past the last real type and stands for any type here.
        EXPECT_EQ(FindRecordAtPoint(ctx, 0, {c.x, c.y}, kRecordTypeCount) != nullptr, c.hit);
        EXPECT_EQ(FindAnyRecordAtPoint(ctx, 0, {c.x, c.y}) != nullptr, c.hit);
    }
    EXPECT_EQ(FindRecordAtPoint(ctx, 0, {100, 50}, kTypeBarLine), nullptr) << "another kind";
    FindRecordAtPoint(ctx, 0, {100, 50}, kTypeClef);
    EXPECT_EQ(CurrentRecordOffset(ctx, 0), clef);
    // Column boxes are matched by the page x; the slot stays where it was.
    const int column = f.addColumn(0, 300, {{0, {296, 0, 304, 100}, {}}});
    ColumnRec(f.staff(0).record(column)).setBox({290, 0, 310, 100});
    EXPECT_EQ(FindColumnAtX(ctx, 0, {testing::kStaffLeft + 290, 0}), column);
    // Zero can mean "no column" because offset 0 is where 'sbeg' stands.
    EXPECT_EQ(FindColumnAtX(ctx, 0, {testing::kStaffLeft + 310, 0}), 0);
}

TEST(StaffRecords, NearestRecordOffsetPrefersTheForwardSide) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    f.insertAt(0, 100, kTypeTempoWord);  // 18..40
    const int clef = f.insertAt(0, 200, kTypeClef);
    ASSERT_EQ(clef, 40);  // send at 58
    int distance = -1;
    // The candidates are the record starts at 40 and 58, at distances of 5 and 13 from 45.
    EXPECT_EQ(NearestRecordOffset(ctx, 0, 45, &distance), 40);
    EXPECT_EQ(distance, 5);
    EXPECT_EQ(NearestRecordOffset(ctx, 0, 49, &distance), 58) << "9 either way: forward wins";
    EXPECT_EQ(NearestRecordOffset(ctx, 0, 40, &distance), 40);
    EXPECT_EQ(distance, 0);
    // A negative offset comes back unchanged, and the distance pointer may be left out.
    EXPECT_EQ(NearestRecordOffset(ctx, 0, -3), -3);
}

// A stream with damage: sbeg, clef, barl, send, where `damage` breaks the clef.
struct DamageCase {
    const char* name;
    void (*damage)(std::uint8_t* clef);
    // A damaged clef that is stepped over rather than reported is absent from this list.
    const char* records;  // what NextRecord meets
};

TEST(StaffRecords, WalksCrossDamagedBytesWithoutHangingOrLeavingTheStream) {
    // A record with an unknown tag is not reported, even with length 0, and the walk still reaches
    // the bar line. A known tag with a length too short is reported and passed. With length 250
    // the next record would start at 268, beyond 'send' at 68, so the walk ends at the clef.
    const DamageCase cases[] = {
        {"unknown tag", [](std::uint8_t* r) { std::memcpy(r, "abcd", 4); }, "sbeg barl send"},
        {"length 0", [](std::uint8_t* r) { r[4] = 0; }, "sbeg clef barl send"},
        {"length below the header", [](std::uint8_t* r) { r[4] = 9; }, "sbeg clef barl send"},
        {"unknown tag of length 0", [](std::uint8_t* r) { std::memcpy(r, "ab\0\0", 4), r[4] = 0; }, "sbeg barl send"},
        {"length past send", [](std::uint8_t* r) { r[4] = 250; }, "sbeg clef"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreFixture f;
        f.build(1, 1, 1, 1);
        ScoreContext& ctx = *f.ctx;
        const int clef = f.insertAt(0, 100, kTypeClef);
        f.insertAt(0, 200, kTypeBarLine);
        const std::uint8_t* end = f.staff(0).sendRecord();
        c.damage(f.staff(0).record(clef));
        std::string records = walk(ctx, 0, NextRecord);
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(walk(ctx, 0, NextTopLevelRecord).find("..."), std::string::npos);
        EXPECT_EQ(FindLinkedBeginX(f.staff(0), tagWord("barl"), 1), -1);
        // This call and the next are made for their return alone: they must come to an end on the
        // damaged stream.
        SeekInsertPosition(ctx, 0, 300);
        FindAnyRecordAtPoint(ctx, 0, {5000, 5000});
        int offset = 0;
        // The bound of 100 steps keeps a stuck offset from hanging the test, and the assertion
        // catches one that leaves the stream.
        for (int i = 0; i < 100 && StepRecordInBlock(f.staff(0), offset); ++i) ASSERT_LE(offset, f.staff(0).sendOffset());
        EXPECT_EQ(f.staff(0).sendRecord(), end);
    }
}

TEST(StaffRecords, SetCursorToNoteSetsWhatFits) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    const int column = f.addColumn(0, 300, {{0x08, {292, 40, 308, 90}, {134, 130}}});
    const int stem = column + 24, note = stem + 36;
    // The second note is 18 bytes after the first, and the column's offset is the answer when all
    // three places fit.
    EXPECT_EQ(SetCursorToNote(ctx, 0, column, stem, note + 18), column);
    EXPECT_EQ(CurrentRecordOffset(ctx, 0), column);
    EXPECT_EQ(CurrentStemOffset(ctx, 0), stem);
    EXPECT_EQ(CurrentNoteOffset(ctx, 0), note + 18);
    // A wrong stem gives 0 but keeps the column and clears the stem, whereas a wrong column below
    // gives kNone and sends the row back to the start.
    EXPECT_EQ(SetCursorToNote(ctx, 0, column, note, note), 0) << "no stem at the stem offset";
    EXPECT_EQ(CurrentStemOffset(ctx, 0), kNone);
    EXPECT_EQ(CurrentColumnOffset(ctx, 0), column);
    EXPECT_EQ(SetCursorToNote(ctx, 0, column + 3, stem, note), kNone);
    EXPECT_EQ(CurrentRecordOffset(ctx, 0), 0);
}

// Writes the calls it receives into one list, so a test can check their order along with their
// arguments. Link ids are handed out from 100 upwards, which makes the ids stored in the records
// predictable.
class RecordingHooks : public NullStoreHooks {
public:
    std::vector<std::string> calls;
    std::uint16_t nextId = 100;
    bool EnsureStaffMidiTrack(ScoreHeader*, ScoreContext&, int staff, int partStaffRef) override {
        calls.push_back("track " + std::to_string(staff) + "/" + std::to_string(partStaffRef));
        return true;
    }
    std::uint16_t InsertScoreLinkEvent(ScoreHeader*, ScoreContext&, const ScoreLinkEvent& e) override {
        calls.push_back("link " + std::to_string(e.recordOffset) + " staff " + std::to_string(e.staffIndex));
        return nextId++;
    }
    int RebuildLinkedMeasureMap(ScoreHeader*, ScoreContext&) override {
        calls.push_back("measure map");
        return 1;
    }
};

TEST(StaffRecords, NewStavesGetTheirOwnNumberAndLinkEvents) {
    ScoreFixture f;
    f.build(1, 1, 1, 3);
    ScoreContext& ctx = *f.ctx;
    for (int i = 0; i < 3; ++i) {
        f.selectStaff(1, 0, 0, 0, i);
        EXPECT_EQ(f.staff(1).staffNumber(), 1024 * i);
    }
    RecordingHooks hooks;
    {
        // The hooks are in place only inside this block, so later calls are not recorded. `hooks`
        // is declared outside it and outlives the guard that refers to it.
        test::ScopedHooks hooksGuard(installStoreHooks, &hooks);
        f.selectStaff(0, 0, 0, 0, 1);
        ASSERT_EQ(InsertStaff(ctx, -1, {150, 0, 2330, 100}), 1);
    }
    EXPECT_EQ(CurrentStaffIndex(ctx, 0), 1);
    StaffBlockRef fresh = f.staff(0);
    // The three old staves hold 0, 1024 and 2048. The new one stands at index 1 but takes the next
    // number, so numbers do not follow the order of the staves.
    EXPECT_EQ(fresh.staffNumber(), 3072) << "the first number no staff of the page uses";
    EXPECT_EQ(fresh.firstStaffNumber(), 3072);
    for (int i : {0, 2, 3}) {
        f.selectStaff(1, 0, 0, 0, i);
        // The staves now at 2 and 3 were at 1 and 2 before the insertion and still carry 1024 and
        // 2048.
        EXPECT_EQ(f.staff(1).staffNumber(), 1024 * (i == 0 ? 0 : i - 1)) << "staff " << i << " keeps its number";
    }
    EXPECT_EQ(StaffFrameRec(fresh.record(0)).linkId(), 100);
    EXPECT_EQ(StaffFrameRec(fresh.record(18)).linkId(), 101);
    // Order matters in this list: the track comes first, then a link for each of the two records
    // of the new staff, and the measure map last, once both links exist.
    const std::vector<std::string> expected = {"track 1/1", "link 0 staff 1", "link 18 staff 1", "measure map"};
    EXPECT_EQ(hooks.calls, expected);

    // A staff initialised again starts empty and keeps a number unique in the page.
    f.insertAt(0, 300, kTypeClef);
    // The new stream is 'sbeg' and 'send' at 18 bytes each, which drops the clef just inserted.
    EXPECT_EQ(InitStaffRecords(ctx), 36);
    EXPECT_EQ(f.tags(0), "sbeg send");
    EXPECT_EQ(f.staff(0).staffNumber(), 3072);
}

TEST(StaffRecords, StepRecordInBlockRestartsOutsideTheStream) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    f.insertAt(0, 100, kTypeClef);
    StaffBlockRef b = f.staff(0);
    // Any offset beyond the stream makes the step start again at 'sbeg', so a stale offset is
    // never read through.
    int offset = 500;
    EXPECT_EQ(tagAt(StepRecordInBlock(b, offset)), "sbeg");
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(tagAt(StepRecordInBlock(b, offset)), "clef");
    EXPECT_EQ(tagAt(StepRecordInBlock(b, offset)), "send");
    EXPECT_EQ(StepRecordInBlock(b, offset), nullptr);
    // At the end the offset stays on 'send', so a further call ends again and does not start over.
    EXPECT_EQ(offset, b.sendOffset());
}

}  // namespace
}  // namespace store
