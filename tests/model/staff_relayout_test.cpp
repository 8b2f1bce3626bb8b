// Staff re-spacing and rescaling, the reflow of a score onto pages, and the tie removals of the
// entry points.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "model/layout/entry_points.h"
#include "model/layout/reflow.h"
#include "model/layout/staff_relayout.h"
#include "staff_builder.h"
#include "store/byte_fields.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/score_versions.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"
#include "support/fakes.h"

namespace model {
namespace {

using testing::Document;
using testing::StaffBuilder;

// Puts small hand-made record streams into a staff, runs the relayout, reflow and tie functions on
// them, and compares boxes, record tags or whole dumps before and after. The functions work on
// what cursor row 0 of the context points at, so a test selects a staff or record before the call.
// Records are addressed by byte offset in the selected staff's block, and inserting or removing
// one shifts those behind it, so offsets are looked up again by tag. The reflow tests instead flow
// a sized document into a fresh context and read the system rectangles back from it.
class StaffRelayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::buildScore(doc, testing::newScoreSettings(0, 2, 2), 1);
        testing::selectStaff(engine(), 0, 0, 0, 0);
    }
    ScoreModel& engine() { return *doc.model; }
    store::ScoreContext& ctx() { return *engine().GetContext(); }
    // Fetches the block anew on each call, so the pointer belongs to the staff selected at that
    // moment. The same offset names a different record once another staff is selected.
    std::uint8_t* rec(int off) { return engine().GetRowStaffBlock(0).record(off); }
    store::ShortRect box(int off) { return store::loadShortRect(rec(off) + 8); }
    int width() {
        platform::Rect r;
        engine().GetStaffRect(0, &r);
        return r.width();
    }
    // Returns the offsets in stream order, so index 0 is the leftmost record with that tag as long
    // as the test inserted them from left to right. The result goes stale as soon as a record is
    // inserted or removed in front of it.
    std::vector<int> find(const char (&tag)[5]) {
        std::vector<int> out;
        store::StaffBlockRef b = engine().GetRowStaffBlock(0);
        // The walk starts at offset 0, the staff's first record, and ends when nextRecord gives a
        // negative offset.
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord(tag)) out.push_back(off);
        return out;
    }
    std::string dump() { return store::dumpStaff(engine().GetRowStaffBlock(0)); }

    Document doc;
};

TEST_F(StaffRelayoutTest, SqueezeWithoutChangeKeepsEveryRecord) {
    StaffBuilder b(engine(), 0);
    b.clef(20, 1);
    b.columnWithStem(400, 0x08);
    b.barLine(800, 1);
    b.columnWithStem(1200, 0x04);
    const std::string before = dump();
    SqueezeStaff(&ctx(), 0);
    // With a difference of 0 the stretch factor is W / W = 1, so even rounding must not move a
    // record by a unit.
    EXPECT_EQ(dump(), before);
}

TEST_F(StaffRelayoutTest, SqueezeStretchesAndMovesTheStaffEnd) {
    StaffBuilder b(engine(), 0);
    const int W = width();
    const int clef = b.clef(20, 1);
    const int key = b.keySignature(60, 2);  // right after the staff clef: keeps its place
    b.columnWithStem(400, 0x08);
    b.barLine(800, 1);
    const int a = 200;
    const store::ShortRect keyBefore = box(key), clefBefore = box(clef);
    const int sendBefore = box(find("send")[0]).left;
    // The column's anchor is its box's left edge plus the signed word at offset 6. The anchor is
    // compared rather than the box, because it is the point that is stretched.
    const int columnBefore = box(find("vrte")[0]).left + store::loadI16(rec(find("vrte")[0]) + 6);
    SqueezeStaff(&ctx(), a);  // laid out for W - a, now W wide
    EXPECT_EQ(box(clef).left, clefBefore.left);
    EXPECT_EQ(box(key).left, keyBefore.left);
    // The staff end moves by the full difference of 200 and is not scaled like the music in front
    // of it.
    EXPECT_EQ(box(find("send")[0]).left, sendBefore + a);
    // A column's anchor is stretched by W / (W - a).
    const int column = find("vrte")[0];
    const int anchor = box(column).left + store::loadI16(rec(column) + 6);
    // The shift is truncated to whole units, so the expected value must be computed the same way.
    // For a width of 2000 the factor is 2000 / 1800, and an anchor at 400 would move by int(44.4)
    // = 44.
    EXPECT_EQ(anchor, columnBefore + int(columnBefore * (double(W) / (W - a) - 1.0)));
    // Compressed back (a < 0) the staff end stays.
    const int sendAfter = box(find("send")[0]).left;
    // A negative difference means the staff was laid out for a wider span than it has now, so the
    // factor falls below 1.
    SqueezeStaff(&ctx(), -a);
    EXPECT_EQ(box(find("send")[0]).left, sendAfter);
}

TEST_F(StaffRelayoutTest, KeySignatureAfterABarLineMovesWithIt) {
    StaffBuilder b(engine(), 0);
    b.columnWithStem(300, 0x08);
    const int bar = b.barLine(600, 1);
    const int key = b.keySignature(640, -3);
    const int barBefore = box(bar).left, keyBefore = box(key).left;
    SqueezeStaff(&ctx(), 300);
    // Scaled by its own position the key signature at 640 would move further than the bar line at
    // 600. Equal shifts show that it takes over the movement of the bar line and keeps its
    // distance from it.
    EXPECT_EQ(box(key).left - keyBefore, box(bar).left - barBefore);
    // Without this check the equality above would also hold if neither record had moved.
    EXPECT_NE(box(bar).left, barBefore);
}

TEST_F(StaffRelayoutTest, MoreLinesAndTiesThanTheTablesHoldDegradeWithoutOverflow) {
    StaffBuilder b(engine(), 0);
    // 60 pedal lines, each start followed by its end 20 units further.
    for (int i = 0; i < 60; ++i) {
        const int start = b.at(100 + 20 * i, store::kTypePedalLine);
        // A start record carries its id in the word at 16, while an end record carries it at 10
        // and the distance back to its start at 8. The shared id is what pairs the two.
        store::storeU16(rec(start) + 16, std::uint16_t(1000 + i));
    }
    for (int i = 0; i < 60; ++i) {
        const int end = b.at(2000 + i, store::kTypePedalLineEnd);
        store::storeU16(rec(end) + 8, 20);
        store::storeU16(rec(end) + 10, std::uint16_t(1000 + i));
    }
    // 60 ties (begin records only: their ends map as plain curves).
    for (int i = 0; i < 60; ++i) {
        const int tie = b.at(200 + 10 * i, store::kTypeTie);
        store::storeU16(rec(tie) + 16, std::uint16_t(2000 + i));
        const int end = b.at(210 + 10 * i, store::kTypeTieCont);
        store::storeU16(rec(end) + 16, std::uint16_t(2000 + i));
    }
    SqueezeStaff(&ctx(), 400);
    // Ends of the first 50 lines were re-linked: their offsets changed; the later ones stay.
    const std::vector<int> ends = find("ped^");
    ASSERT_EQ(ends.size(), 60u);
    int kept = 0;
    // An end that still holds 20 was not re-linked, since stretching changes the distance between
    // a start and its end.
    for (int e : ends) kept += store::loadU16(rec(e) + 8) == 20 ? 1 : 0;
    // With 50 lines tracked out of 60, at least 10 ends must keep their value. The upper bound
    // shows that some ends were re-linked at all.
    EXPECT_GE(kept, 10);
    EXPECT_LT(kept, 60);
}

TEST_F(StaffRelayoutTest, RescaleToALargerHeightAndRefusedForANonPositiveOldHeight) {
    StaffBuilder b(engine(), 0);
    const int stem = b.columnWithStem(400, 0x08);
    const int column = find("vrte")[0];
    // A known box makes the growth easy to compute: it is 8 wide and 100 high.
    store::storeShortRect(rec(column) + 8, {396, 0, 404, 100});
    platform::Rect staff;
    engine().GetStaffRect(0, &staff);
    const int H = staff.height();
    const std::string before = dump();
    // The argument is how much the height has grown, so the old height is H minus the argument.
    // Here that is 0, which would mean a division by zero, and the call leaves the staff alone.
    RescaleStaffRecords(&ctx(), H);
    EXPECT_EQ(dump(), before);
    // The old height would be -5, which is refused in the same way.
    RescaleStaffRecords(&ctx(), H + 5);
    EXPECT_EQ(dump(), before);
    RescaleStaffRecords(&ctx(), H / 2);  // laid out for H / 2, now H: twice as tall
    // Dividing by H - H / 2 instead of using 2 keeps the expectation exact for an odd height: for
    // H = 101 the old height is 51 and the factor is 101 / 51, about 1.98.
    const double r = double(H) / (H - H / 2);
    EXPECT_EQ(box(stem).bottom, int(100 * r));
    // The width grows with the staff height as well. With a factor of 2 the right edge goes from
    // 404 to 404 + 8 = 412.
    EXPECT_EQ(box(column).right, 404 + int(8 * (r - 1.0)));
}

TEST_F(StaffRelayoutTest, MovedLeftEdgeRespacesRecordsRelativeToIt) {
    StaffBuilder b(engine(), 0);
    b.columnWithStem(400, 0x08);
    const int sendBefore = box(find("send")[0]).left;
    const int W = width();
    // The left offset belongs to a system, so the cursor has to stand on the system before it is
    // changed.
    ASSERT_TRUE(engine().SelectRowSystem(0, 0));
    engine().SetSystemLeftOffset(1.0);  // an inch further right: the staves get narrower
    // Selecting the system took the cursor up a level. The staff must be selected again before its
    // width and records can be read.
    testing::selectStaff(engine(), 0, 0, 0, 0);
    const int narrower = width();
    ASSERT_LT(narrower, W);
    const int column = find("vrte")[0];
    const int anchor = box(column).left + store::loadI16(rec(column) + 6);
    EXPECT_LT(anchor, 400);
    // The proportional place is 400 * narrower / W. The 2 units below it leave room for truncation
    // in the re-spacing.
    EXPECT_GT(anchor, 400 * narrower / W - 2);
    EXPECT_EQ(box(find("send")[0]).left, sendBefore);  // a shrinking span leaves the end alone
}

TEST_F(StaffRelayoutTest, ClefWithoutABarLineAfterItOnlyMoves) {
    StaffBuilder b(engine(), 0);
    const int col = b.at(300, store::kTypeColumn);
    store::storeShortRect(rec(col) + 8, {280, 0, 330, 100});
    const int clef = b.clef(320, 2);
    // The clef's box starts at 310, 20 units inside the column's box that ends at 330, so it has
    // to move.
    store::storeShortRect(rec(find("clef")[0]) + 8, {310, 0, 340, 100});
    const int next = b.columnWithStem(700, 0x08);
    (void)clef;
    (void)next;
    // MakeRoomForClef gets no offset and works on the record the cursor points at.
    store::SetRecordOffset(ctx(), 0, find("clef")[0]);
    const int H = [&] {
        platform::Rect r;
        engine().GetStaffRect(0, &r);
        return r.height();
    }();
    MakeRoomForClef(&ctx());
    const store::ShortRect moved = box(find("clef")[0]);
    EXPECT_EQ(moved.left, 330 + H / 4);  // clear of the column by a quarter staff height
    // The clef is moved as a whole: with H = 100 its box would go from 310..340 to 355..385.
    EXPECT_EQ(moved.right - moved.left, 30);
    // The cursor still points at the clef afterwards, so a caller can go on from the same record.
    EXPECT_EQ(store::CurrentRecordOffset(ctx(), 0), find("clef")[0]);
}

// A column whose accidental reaches into the column before it gets room up to the bar line, in
// every staff of the system alike: notes sounding together stay above each other.
TEST_F(StaffRelayoutTest, AColumnReachingIntoTheOneBeforeGetsRoomInEveryStaffAlike) {
    // Columns at x with a one-note stem; a box reaching left of the stem is a sharp's.
    const auto build = [&](int staff, std::initializer_list<std::pair<int, store::ShortRect>> columns) {
        // Selecting first makes the builder, rec() and find() below work on this staff. It also
        // leaves the staff selected when the lambda returns.
        testing::selectStaff(engine(), 0, 0, 0, staff);
        StaffBuilder b(engine(), 0);
        b.barLine(100, 1);
        for (const auto& c : columns) {
            const int stem = b.columnWithStem(c.first, 0x18);
            std::uint8_t* note = rec(b.note(stem, 130));
            // A box is taken to begin 4 units left of x when there is no accidental. What reaches
            // further left is stored as the accidental's extent: for x = 345 and a left edge of
            // 318 it is 345 - 4 - 318 = 23.
            if (c.second.left < c.first - 4) {
                note[12] = 128;
                store::storeI16(note + 16, std::int16_t(c.first - 4 - c.second.left));
            }
        }
        b.barLine(900, 2);
        // The offsets are collected after the last insertion, since each insertion would shift
        // those found before. The box writes below change no record's size, so the offsets hold
        // until the end.
        const std::vector<int> bars = find("barl"), cols = find("vrte");
        for (int bar : bars) store::storeShortRect(rec(bar) + 8, {std::int16_t(box(bar).left - 2), 0, std::int16_t(box(bar).left + 6), 100});
        int i = 0;
        for (const auto& c : columns) store::storeShortRect(rec(cols[std::size_t(i++)]) + 8, c.second);
    };
    build(1, {{345, {335, 0, 360, 100}}});
    // The first column ends at 330 and the second starts at 318, an overlap of 12. Staff 0 is
    // built last so that it is the selected staff when the room is made.
    build(0, {{300, {280, 0, 330, 100}}, {345, {318, 0, 360, 100}}});  // the second one's sharp from 318
    const int H = [&] {
        platform::Rect r;
        engine().GetStaffRect(0, &r);
        return r.height();
    }();
    // Measures the stem's anchor instead of its box, so that the shifts of the two staves can be
    // compared directly.
    const auto stemX = [&](int stem) { return box(stem).left + store::loadI16(rec(stem) + 6); };
    const std::vector<int> stems = find("stem");
    const int before = stemX(stems[1]);
    const int closingBar = box(find("barl")[1]).left;

    EXPECT_EQ(MakeRoomForColumns(&ctx()), 1);
    // The other staves of the system are visited during the call, and the cursor has to come back
    // to the staff it started from.
    EXPECT_EQ(store::CurrentStaffIndex(ctx(), 0), 0);
    const std::vector<int> cols = find("vrte");
    EXPECT_EQ(box(cols[0]).left, 280);  // the column before stays
    // The gap to the column before is at least a sixteenth of the staff height. For H = 100 that
    // puts the left edge at 336, with up to 2 units more from rounding.
    EXPECT_GE(box(cols[1]).left, 330 + H / 16);
    EXPECT_LE(box(cols[1]).left, 330 + H / 16 + 2);
    EXPECT_EQ(box(find("barl")[1]).left, closingBar);  // the bar line stays
    const int shift = stemX(stems[1]) - before;
    EXPECT_GT(shift, 0);
    testing::selectStaff(engine(), 0, 0, 0, 1);
    // Both staves had their note at 345, so the position saved from the upper staff serves as the
    // starting point for the lower one too. This staff has no collision of its own and moves just
    // to stay aligned.
    EXPECT_EQ(stemX(find("stem")[0]) - before, shift);  // the lower staff's note moved alike
    EXPECT_EQ(box(find("barl")[1]).left, closingBar);

    testing::selectStaff(engine(), 0, 0, 0, 0);
    const std::string spaced = dump();
    // A second run must find the spacing settled; otherwise repeated calls would keep pushing the
    // columns towards the bar line.
    EXPECT_EQ(MakeRoomForColumns(&ctx()), 0);  // nothing collides any more
    EXPECT_EQ(dump(), spaced);
}

// A measure with no room to give is left as it is rather than crushed.
TEST_F(StaffRelayoutTest, AMeasureWithoutRoomIsNotCrushed) {
    StaffBuilder b(engine(), 0);
    b.barLine(100, 1);
    b.note(b.columnWithStem(300, 0x18), 130);
    std::uint8_t* sharp = rec(b.note(b.columnWithStem(345, 0x18), 130));
    sharp[12] = 128;
    // The same arithmetic as in the test above: 345 - 4 - 41 = 300.
    store::storeI16(sharp + 16, 41);  // drawn from 300
    b.barLine(362, 2);
    const std::vector<int> cols = find("vrte");
    store::storeShortRect(rec(cols[0]) + 8, {280, 0, 330, 100});
    // The box is 58 wide and overlaps the column before by 30. Moved clear of 330 it would end at
    // 388 or later, beyond the bar line at 362.
    store::storeShortRect(rec(cols[1]) + 8, {300, 0, 358, 100});
    const std::string before = dump();
    // The result 0 together with an unchanged dump shows that no partial shift is left behind when
    // the room is too small.
    EXPECT_EQ(MakeRoomForColumns(&ctx()), 0);
    EXPECT_EQ(dump(), before);
}

TEST_F(StaffRelayoutTest, SignaturesClearOfTheirNeighboursAreLeftAlone) {
    StaffBuilder b(engine(), 0);
    b.keySignature(100, 2);
    store::storeShortRect(rec(find("kysg")[0]) + 8, {100, 0, 140, 100});
    b.columnWithStem(600, 0x08);
    // ResolveSignatureOverlaps starts from the record under the cursor, here the key signature.
    // Its box ends at 140, far from the column at 600.
    store::SetRecordOffset(ctx(), 0, find("kysg")[0]);
    const std::string before = dump();
    EXPECT_EQ(ResolveSignatureOverlaps(&ctx()), 0);
    AlignSignaturesInSystem(&ctx());
    EXPECT_EQ(dump(), before);
}

// --- reflow ---

class ReflowTest : public ::testing::Test {
protected:
    // `systems` one-staff systems of staff height `height` and distance 200 on pages of height
    // 2000 with top and bottom margins of 100.
    void build(int systems, int height) {
        // The systems start out on a single page, so a second page in the result can only come
        // from the reflow.
        testing::buildScore(doc, testing::newScoreSettings(0, systems, 1), 1);
        ScoreModel& e = *doc.model;
        const int size = e.GetStaffSizeTable().FindOrAdd(5, height, 0);
        // FindOrAdd gives a negative index when it cannot add the size, and such an index must not
        // reach the layouts below.
        ASSERT_GE(size, 0);
        ASSERT_TRUE(e.SelectRowPart(0, 0));
        e.SetStaffSizesInLayout(e.GetPartStaffLayout(0), size, height, 200, 200);
        ASSERT_TRUE(e.SelectRowPage(0, 0));
        for (int s = 0; e.SelectRowSystem(0, s); ++s) {
            const StaffLayoutTable own = e.GetRowSystemBlock(0).staffLayout();
            // A system with a set mark has a staff layout of its own, which the change to the
            // part's layout does not reach, so it gets the same sizes separately.
            if (own.setMark() != 0) e.SetStaffSizesInLayout(own, size, height, 200, 200);
        }
        store::PageFormatRef f = e.GetRowPageFormat(0);
        f.setWord(7, 2000);
        f.setWord(8, 100);
        f.setWord(9, 100);
    }
    // Reflows the document's score into a new context of the same header.
    int reflow(const ReflowScope* scope) {
        // Source and target are members so that they outlive this call: systems() reads the target
        // afterwards. A second reflow in the same test replaces both and starts again from the
        // document.
        source = std::make_unique<ScoreEngine>(doc.header, doc.ctx);
        store::ScoreContext* fresh = store::CreateWorkingContext(doc.header);
        EXPECT_NE(fresh, nullptr);
        store::CopyContextHeader(*fresh, *doc.ctx);
        target = std::make_unique<ScoreModel>(doc.header, fresh);
        return target->ReflowScore(*source, scope);
    }
    // Top and bottom of each system, page by page.
    std::vector<std::vector<std::pair<int, int>>> systems() {
        std::vector<std::vector<std::pair<int, int>>> out;
        ScoreModel& t = *target;
        // The reflow may leave the cursor anywhere, so it is released to the score level before
        // the pages are walked from the first one.
        t.ReleaseCursorToLevel(0, store::kLevelScore);
        t.SelectRowPart(0, 0);
        for (int p = 0; t.SelectRowPage(0, p); ++p) {
            out.emplace_back();
            for (int s = 0; t.SelectRowSystem(0, s); ++s) {
                platform::Rect r;
                // The rectangle is that of the system selected in the loop header. A page without
                // systems would still appear, as an empty list.
                t.GetSystemRect(0, &r);
                out.back().emplace_back(r.top, r.bottom);
            }
        }
        return out;
    }

    Document doc;
    std::unique_ptr<ScoreEngine> source;
    std::unique_ptr<ScoreModel> target;
};

TEST_F(ReflowTest, SystemsFlowDownThePagesAndStartANewPageWhenFull) {
    // The systems start at 100 and at 100 + 500 + 200 = 800. A third one at 1500 would end at
    // 2000, past the 1900 where the bottom margin begins, so it opens page two.
    build(3, 500);
    testing_support::FakeServices services;
    ASSERT_EQ(reflow(nullptr), 1);
    const auto pages = systems();
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pages[0].size(), 2u);
    // The bottom is 601 and not 600: the rectangle reaches one unit beyond the staff height of
    // 500.
    EXPECT_EQ(pages[0][0], std::make_pair(100, 601));
    EXPECT_EQ(pages[0][1].first, 800);
    ASSERT_EQ(pages[1].size(), 1u);
    EXPECT_EQ(pages[1][0].first, 100);
    EXPECT_TRUE(services.boxes.shown.empty());
}

TEST_F(ReflowTest, WithAScopeThePageFillsToItsFullHeight) {
    // System 2 at y = 850 needs 1950: beyond the bottom margin, within the page.
    build(2, 550);
    testing_support::FakeServices services;
    // Without a scope the limit is 2000 - 100 = 1900, which puts the second system on a page of
    // its own.
    ASSERT_EQ(reflow(nullptr), 1);
    EXPECT_EQ(systems().size(), 2u);
    ReflowScope scope;
    // With a scope, even one left at its defaults, the limit is the page height of 2000 and the
    // second system stays on the first page.
    ASSERT_EQ(reflow(&scope), 1);
    EXPECT_EQ(systems().size(), 1u);
}

TEST_F(ReflowTest, TheFirstSystemKeepsItsLeftOffset) {
    build(3, 300);
    doc.model->SelectRowPage(0, 0);
    doc.model->SelectRowSystem(0, 0);
    doc.model->SetFirstSystemIndent(0.5);
    testing_support::FakeServices services;
    ASSERT_EQ(reflow(nullptr), 1);
    target->SelectRowPart(0, 0);
    target->SelectRowPage(0, 0);
    target->SelectRowSystem(0, 0);
    EXPECT_NEAR(target->GetSystemLeftOffset(0), 0.5, 0.01);
    target->SelectRowSystem(0, 1);
    // The indent stays with the first system and must not spread to those that follow it.
    EXPECT_NEAR(target->GetSystemLeftOffset(0), 0.0, 0.01);
}

TEST_F(ReflowTest, MorePagesThanAScorePartHoldsStopCleanly) {
    // One system a page: 90 systems would need 90 pages of the 64 a score part holds.
    testing::buildScore(doc, testing::newScoreSettings(0, 30, 1), 3);
    ScoreModel& e = *doc.model;
    const int size = e.GetStaffSizeTable().FindOrAdd(5, 800, 0);
    e.SelectRowPart(0, 0);
    e.SetStaffSizesInLayout(e.GetPartStaffLayout(0), size, 800, 200, 200);
    // This score has three pages, so unlike in build() the sizes and the page format are set on
    // each of them.
    for (int p = 0; e.SelectRowPage(0, p); ++p) {
        for (int s = 0; e.SelectRowSystem(0, s); ++s) {
            const StaffLayoutTable own = e.GetRowSystemBlock(0).staffLayout();
            if (own.setMark() != 0) e.SetStaffSizesInLayout(own, size, 800, 200, 200);
        }
        store::PageFormatRef f = e.GetRowPageFormat(0);
        f.setWord(7, 2000);
        f.setWord(8, 100);
        f.setWord(9, 100);
    }
    testing_support::FakeServices services;
    // Running out of pages is reported by the result 0.
    EXPECT_EQ(reflow(nullptr), 0);
    // The pages filled up to that point remain in the target and can still be walked.
    EXPECT_EQ(systems().size(), 64u);
}

TEST_F(ReflowTest, ATallSystemAsksToEnlargeAndCancelGivesZero) {
    build(1, 2500);
    testing_support::FakeServices services;
    // The answer is queued before the reflow because the question comes up while it runs.
    services.boxes.answers.push_back(platform::kIdCancel);
    EXPECT_EQ(reflow(nullptr), 0);
    // One question is asked: after the cancel the reflow ends and does not ask again.
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_TRUE(services.boxes.shown[0].text.startsWith("Page number 1:"));
}

TEST_F(ReflowTest, ATallSystemEnlargesThePageOnOk) {
    build(1, 2500);
    testing_support::FakeServices services;
    services.boxes.answers.push_back(platform::kIdOk);
    EXPECT_EQ(reflow(nullptr), 1);
    target->SelectRowPart(0, 0);
    target->SelectRowPage(0, 0);
    // The 2500 units of staff do not fit on a page of 2000, so agreeing has to raise the page
    // height.
    EXPECT_GT(target->GetRowPageFormat(0).pageHeight(), 2000);
}

// --- tie removal ---

TEST_F(StaffRelayoutTest, RemovingATieInOneStaffClearsBothNotes) {
    StaffBuilder b(engine(), 0);
    const int s1 = b.columnWithStem(400, 0x08);
    const int n1 = b.note(s1, 130);
    // The two tied notes carry different bits in byte 11, 0x80 on the note where the tie begins
    // and 0x08 on the one where it ends. Both must be gone along with the records.
    rec(n1)[11] = 0x80;
    const int t1 = b.after(n1, store::kTypeTie);
    store::storeU16(rec(t1) + 16, 42);
    const int s2 = b.columnWithStem(600, 0x08);
    const int n2 = b.note(s2, 130);
    rec(n2)[11] = 0x08;
    const int t2 = b.after(n2, store::kTypeTieCont);
    store::storeU16(rec(t2) + 16, 42);
    // An id that no tie record carries changes nothing and gives 0.
    EXPECT_EQ(RemoveTieRecords(&ctx(), 0, 41), 0);
    EXPECT_EQ(RemoveTieRecords(&ctx(), 0, 42), 3);
    EXPECT_EQ(b.tags(), "sbeg vrte stem not~ vrte stem not~ send");
    // The notes are looked up again because removing the first tie record moved the second note
    // forward.
    for (int n : find("not~")) EXPECT_EQ(rec(n)[11], 0);
}

TEST_F(StaffRelayoutTest, RemovingATieAcrossAPageEndReachesTheNextPage) {
    Document d;
    testing::buildScore(d, testing::newScoreSettings(0, 2, 2), 2);
    ScoreModel& e = *d.model;
    // The second page is filled first, so that the cursor ends up on the first page, where the
    // removal is to start.
    testing::selectStaff(e, 0, 1, 0, 0);
    StaffBuilder second(e, 0);
    const int s2 = second.columnWithStem(300, 0x08);
    const int cont = second.after(second.note(s2, 130), store::kTypeTieCont);
    store::storeU16(e.GetRowStaffBlock(0).record(cont) + 16, 9);
    // This is the last system of the first page, so the staff continues on the next page.
    testing::selectStaff(e, 0, 0, 1, 0);
    StaffBuilder first(e, 0);
    const int s1 = first.columnWithStem(2000, 0x08);
    const int n1 = first.note(s1, 130);
    const int tie = first.after(n1, store::kTypeTie);
    store::storeU16(e.GetRowStaffBlock(0).record(tie) + 16, 9);
    int column = -1;
    // Keeps the last column in front of the stem, which is the column the stem belongs to. The
    // cursor needs that offset along with those of the stem and the note.
    for (int off = 0; off < s1; off = store::streams::nextRecord(e.GetRowStaffBlock(0), off))
        if (store::loadTag(e.GetRowStaffBlock(0).record(off)) == store::tagWord("vrte")) column = off;
    store::SetCursorToNote(*d.ctx, 0, column, s1, n1);
    EXPECT_EQ(RemoveTieById(d.ctx, 9), 1);
    EXPECT_EQ(first.tags(), "sbeg vrte stem not~ send");
    // The removal went on to the next page, yet the cursor is back on the note it started from.
    EXPECT_EQ(store::CurrentNoteOffset(*d.ctx, 0), n1);
    // The builder reads whichever staff is selected, so the second page has to be selected before
    // its tags are compared.
    testing::selectStaff(e, 0, 1, 0, 0);
    EXPECT_EQ(second.tags(), "sbeg vrte stem not~ send");
}

TEST_F(StaffRelayoutTest, InsertTieRecordByFlags) {
    StaffBuilder b(engine(), 0);
    const int s1 = b.columnWithStem(400, 0x08);
    const int n1 = b.note(s1, 130);
    store::CurrentStaffBlock(ctx(), 0);
    EXPECT_GT(InsertTieRecordAt(nullptr, n1, 0x10), n1);
    EXPECT_EQ(b.tags(), "sbeg vrte stem not~ tieb send");
    // The note already has a tie record behind it, and the new one goes after that, not directly
    // after the note.
    EXPECT_GT(InsertTieRecordAt(nullptr, find("not~")[0], 0x0F), n1);
    EXPECT_EQ(b.tags(), "sbeg vrte stem not~ tieb tie- send");
    EXPECT_EQ(InsertTieRecordAt(nullptr, s1, 0x10), -1);  // not a note
}

}  // namespace
}  // namespace model
