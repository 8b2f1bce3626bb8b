// Chord arrangement of several stems in one column, and arpeggio placement beside columns.
#include <gtest/gtest.h>

#include <climits>

#include "engine_fixture.h"
#include "model/column_cursor.h"
#include "model/sign_cursors.h"
#include "model/staff_metrics.h"
#include "platform/app_settings.h"
#include "staff_builder.h"
#include "store/byte_fields.h"
#include "store/record_types.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using testing::Document;
using testing::StaffBuilder;

// Builds note columns by hand and checks the boxes and mark bytes left by chord arrangement and by
// the arpeggio cursor. chord() writes a column with its stems and notes; a test then puts an
// arpeggio record directly behind the column, gives it a box and runs one operation. Bit 0x80 in a
// stem's byte 27 says that the stem takes part in an arpeggio: insertion sets it, placement
// depends on it, and deletion during relinking clears it. Offsets shift when a record is inserted
// or removed in front of them, so they are looked up again after such a step.
class ChordArpeggioTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::buildScore(doc, testing::newScoreSettings(0, 2, 2), 1);
        testing::selectStaff(engine(), 0, 0, 0, 0);
        // Computed once for the first document. Tests that swap in another one can still use it
        // because they build the score with the same settings.
        m = ComputeStaffMetrics(engine(), 0, nullptr);
    }
    ScoreModel& engine() { return *doc.model; }
    std::uint8_t* rec(int off) { return engine().GetRowStaffBlock(0).record(off); }
    store::ShortRect box(int off) { return store::loadShortRect(rec(off) + 8); }
    // The anchor is stored as a distance from the left edge, so it can stay put while the box
    // moves. A box starting at 372 with a distance of 28 is anchored at 400.
    int anchorX(int off) { return box(off).left + store::loadI16(rec(off) + 6); }

    // Offsets of every record of `tag` in stream order.
    std::vector<int> find(const char (&tag)[5]) {
        std::vector<int> out;
        store::StaffBlockRef b = engine().GetRowStaffBlock(0);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord(tag)) out.push_back(off);
        return out;
    }

    // One column at x with stems of (flags, duration, steps), each note on the stem's own side.
    void chord(int x, const std::vector<std::pair<std::uint8_t, std::vector<int>>>& stems, int duration = 4) {
        StaffBuilder b(engine(), 0);
        const int col = b.at(x, store::kTypeColumn);
        rec(col)[16] = std::uint8_t(stems.size());
        // Each record goes in behind the previous one, so the offsets already held here stay valid
        // while the column grows.
        int after = col;
        for (const auto& [flags, steps] : stems) {
            const int stem = b.after(after, store::kTypeStem);
            // This pointer is used up before the notes are inserted, as those insertions may move
            // the data.
            std::uint8_t* s = rec(stem);
            store::storeShortRect(s + 8, {std::int16_t(x), 0, std::int16_t(x + 8), 100});
            s[16] = std::uint8_t(duration);
            // The high half counts the notes: flags 0x08 with two steps give 0x28, and an empty
            // list, a rest, leaves 0x08.
            s[18] = std::uint8_t(flags | (steps.size() << 4));
            // The loop binds by reference, so comparing addresses recognises the first element. It
            // gets voice 1 and every later stem voice 2.
            s[19] = std::uint8_t(&stems.front().first == &flags ? 1 : 2);
            after = stem;
            for (int step : steps) after = b.note(after, step, (flags & 0x08) ? 0x40 : 0);
        }
    }

    Document doc;
    StaffMetrics m;
};

TEST_F(ChordArpeggioTest, SecondVoiceSharesTheFirstStemsPlaceOnlyWithAGap) {
    struct Case {
        const char* name;
        // With 132 there are two steps between the voices and the heads fit one above the other.
        // With 133 they are neighbours and would overlap at the same x.
        int secondTop;  // highest step of the lower voice; the upper voice ends at 134
        bool shares;
    } cases[] = {{"two_steps_below_shares_the_x", 132, true}, {"one_step_below_stands_beside", 133, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        testing::buildScore(d, testing::newScoreSettings(0, 2, 2), 1);
        testing::selectStaff(*d.model, 0, 0, 0, 0);
        // The fixture's helpers all go through doc, so each case swaps its fresh score in. Model,
        // header and context belong together and have to change places together; the previous ones
        // go away with d.
        std::swap(doc.model, d.model);
        std::swap(doc.header, d.header);
        std::swap(doc.ctx, d.ctx);
        chord(400, {{0x08, {136, 134}}, {0x04, {c.secondTop, 128}}});
        const int column = find("vrte")[0];
        // The returned offset is that of the column itself, which shows that the record is still
        // where it was.
        ASSERT_EQ(engine().RelayoutNoteColumn(column, 1, 0, 0), column);
        const std::vector<int> stems = find("stem");
        if (c.shares) {
            EXPECT_EQ(anchorX(stems[1]), box(stems[0]).left);
        } else {
            const int right = box(stems[0]).right;
            // Stems that touch may share a line, so the position is accepted within one line
            // thickness on either side.
            EXPECT_GE(anchorX(stems[1]), right - m.lineThickness);
            EXPECT_LE(anchorX(stems[1]), right + m.lineThickness);
        }
    }
}

TEST_F(ChordArpeggioTest, ArrangeChordRefusesARecordThatIsNoColumn) {
    chord(400, {{0x08, {136}}});
    // The cursor can be put on a record of another type; ArrangeChord checks the type and answers
    // false.
    CColumnCursor notColumn(&engine(), 0, find("stem")[0]);
    EXPECT_FALSE(notColumn.ArrangeChord(1, 0));
    CColumnCursor column(&engine(), 0, find("vrte")[0]);
    EXPECT_TRUE(column.ArrangeChord(1, 0));
}

TEST_F(ChordArpeggioTest, ArpeggioGapRules) {
    struct Case {
        const char* name;
        int gap;  // column left - arpeggio right
        // The gap is brought to between 5 and 20 while the width of 16 is kept. A gap of 3 becomes
        // 5, giving 379 to 395; 12 stays; 30 becomes 20, giving 364 to 380.
        int left, right;
    } cases[] = {{"too_close", 3, 400 - 5 - 16, 400 - 5}, {"within", 12, 400 - 12 - 16, 400 - 12},
                 {"too_far", 30, 400 - 20 - 16, 400 - 20}};
    chord(400, {{0x08, {136, 130}}});
    StaffBuilder b(engine(), 0);
    const int column = find("vrte")[0];
    // Set by hand because the gap is measured from the column's left edge.
    store::storeShortRect(rec(column) + 8, {400, 0, 440, 100});
    const int arpeggio = b.after(column, store::kTypeArpeggio);
    // Looked up after the arpeggio went in, since it stands between column and stem and has pushed
    // the stem back.
    const int stem = find("stem")[0];
    // Without this mark PlaceBesideColumn would leave the arpeggio as it is, as the end of the
    // test shows.
    rec(stem)[27] = 0x80;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store::storeShortRect(rec(arpeggio) + 8, {std::int16_t(400 - c.gap - 16), 0, std::int16_t(400 - c.gap), 10});
        CArpeggioCursor a(&engine(), 0, arpeggio);
        EXPECT_TRUE(a.PlaceBesideColumn());
        EXPECT_EQ(box(arpeggio).left, c.left);
        EXPECT_EQ(box(arpeggio).right, c.right);
        // The box was given a height of 10 on purpose; top and bottom have to come from the marked
        // stem.
        EXPECT_EQ(box(arpeggio).top, box(stem).top);
        EXPECT_EQ(box(arpeggio).bottom, box(stem).bottom);
        // The anchor stays on the column in all three cases, wherever the box ends up.
        EXPECT_EQ(anchorX(arpeggio), 400);
    }
    // Without marked stems nothing changes.
    rec(stem)[27] = 0;
    store::storeShortRect(rec(arpeggio) + 8, {1, 2, 3, 4});
    CArpeggioCursor a(&engine(), 0, arpeggio);
    EXPECT_TRUE(a.PlaceBesideColumn());
    EXPECT_EQ(box(arpeggio).right, 3);
}

TEST_F(ChordArpeggioTest, DragLimitsKeepTheArpeggioNearItsColumn) {
    StaffBuilder b(engine(), 0);
    b.barLine(400, 1);
    store::storeShortRect(rec(find("barl")[0]) + 8, {396, 0, 400, 100});
    chord(500, {{0x08, {136, 130}}});
    const int column = find("vrte")[0];
    store::storeShortRect(rec(column) + 8, {500, 0, 540, 100});
    const int arpeggio = b.after(column, store::kTypeArpeggio);
    store::storeShortRect(rec(arpeggio) + 8, {470, 0, 486, 100});
    CArpeggioCursor a(&engine(), 0, arpeggio);
    // Starts fully open, so both values checked below must come from GetDragLimits.
    std::pair<int, int> range{INT_MIN, INT_MAX};
    EXPECT_EQ(a.GetDragLimits(range), 1);
    EXPECT_EQ(range.second, 500);
    // The limit is 464, well to the right of the bar line at 400, so here the column decides and
    // not the bar line.
    EXPECT_EQ(range.first, 500 - 36);
    int correction = 0;
    EXPECT_TRUE(a.CheckDragPosition({470, 0, 486, 100}, correction));
    // The rectangle passed in is the same for both calls. The new position is read from the
    // record, so the drag is staged by changing its box.
    store::storeShortRect(rec(arpeggio) + 8, {490, 0, 506, 100});  // dragged past the column
    EXPECT_FALSE(a.CheckDragPosition({470, 0, 486, 100}, correction));
    // The correction is -7: it takes the right edge from 506 to 499, one short of the column's
    // left edge at 500.
    EXPECT_EQ(correction, 500 - 506 - 1);
}

TEST_F(ChordArpeggioTest, CrossStaffHalvesShareOneBox) {
    platform::Rect upper, lower;
    engine().GetStaffRect(0, &upper);
    chord(400, {{0x08, {136}}});
    StaffBuilder top(engine(), 0);
    const int a1 = top.after(find("vrte")[0], store::kTypeArpeggio);
    // Row 0 now shows the second staff, so the builder and cursor made after this work on that
    // staff's records.
    testing::selectStaff(engine(), 0, 0, 0, 1);
    engine().GetStaffRect(0, &lower);
    chord(400, {{0x08, {136}}});
    StaffBuilder bottom(engine(), 0);
    const int a2 = bottom.after(find("vrte")[0], store::kTypeArpeggio);
    CArpeggioCursor second(&engine(), 0, a2);
    second.SetRectScore({96, 0, 112, 50}, 0);
    // Both halves must be reachable at once. Row 3 takes over the lower staff, where a2 is still
    // the right offset, and row 0 returns to the upper one.
    testing::selectStaff(engine(), 3, 0, 0, 1);
    testing::selectStaff(engine(), 0, 0, 0, 0);
    CArpeggioCursor first(&engine(), 0, a1);
    first.SetRectScore({100, 10, 116, 90}, 0);
    CArpeggioCursor partner(&engine(), 3, a2);
    first.AlignWith(partner);
    platform::Rect r1, r2;
    const int dx1 = first.GetRectScore(r1);
    const int dx2 = partner.GetRectScore(r2);
    // The shared box takes the left edge of the half standing further left, 96 instead of 100, and
    // keeps the width of 16.
    EXPECT_EQ(r1, (platform::Rect{96, 0, 112, 112}));
    EXPECT_EQ(r2, r1);
    // The upper half moved from 100 to 96, so its anchor now lies 4 inside the box. The lower half
    // did not move sideways.
    EXPECT_EQ(dx1, 4);
    EXPECT_EQ(dx2, 0);
}

TEST_F(ChordArpeggioTest, InsertOverSelectionRefusesAndCreates) {
    engine().GetRowStaffBlock(0).setFlags(0x80);
    struct Case {
        const char* name;
        std::vector<int> steps;
        int answer;  // -1 refused, else 1 created
    } cases[] = {{"rest", {}, -1}, {"single_note", {132}, -1}, {"two_note_chord", {136, 130}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        testing::buildScore(d, testing::newScoreSettings(0, 2, 2), 1);
        testing::selectStaff(*d.model, 0, 0, 0, 0);
        std::swap(doc.model, d.model);
        std::swap(doc.header, d.header);
        std::swap(doc.ctx, d.ctx);
        // The selection is staged by hand: 0x80 on the staff block, then bit 0x01 in byte 5 of the
        // column and of its stem.
        engine().GetRowStaffBlock(0).setFlags(0x80);
        chord(400, {{0x08, c.steps}});
        const int column = find("vrte")[0];
        rec(column)[5] |= 0x01;
        rec(find("stem")[0])[5] |= 0x01;
        // With -1 the cursor stands on no record; the place for the new one has to come from the
        // selection.
        CArpeggioCursor a(&engine(), 0, -1);
        const int answer = a.InsertOverSelection(1, false);
        if (c.answer < 0) {
            EXPECT_EQ(answer, -1);
            EXPECT_TRUE(find("arpg").empty());
            continue;
        }
        ASSERT_EQ(find("arpg").size(), 1u);
        const int arpeggio = find("arpg")[0];
        // The low 16 bits of the answer carry the new record's offset, so anything above them is
        // masked off.
        EXPECT_EQ(answer & 0xFFFF, arpeggio);
        // The record belongs directly behind its column and in front of the stems.
        EXPECT_EQ(arpeggio, store::streams::nextRecord(engine().GetRowStaffBlock(0), find("vrte")[0]));
        EXPECT_TRUE(rec(find("stem")[0])[27] & 0x80);
        EXPECT_EQ(rec(arpeggio)[20], 1);
        EXPECT_LT(box(arpeggio).right, box(find("vrte")[0]).left);
    }
}

TEST_F(ChordArpeggioTest, RelinkWithoutTheLowerHalfLeavesOneStaffOrDeletes) {
    struct Case {
        const char* name;
        std::vector<int> steps;
        bool kept;
    } cases[] = {{"chord_keeps_it", {136, 130}, true}, {"single_note_loses_it", {136}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d;
        testing::buildScore(d, testing::newScoreSettings(0, 2, 2), 1);
        testing::selectStaff(*d.model, 0, 0, 0, 0);
        // Again a fresh score for each case, since relinking may delete the record.
        std::swap(doc.model, d.model);
        std::swap(doc.header, d.header);
        std::swap(doc.ctx, d.ctx);
        chord(400, {{0x08, c.steps}});
        StaffBuilder b(engine(), 0);
        const int arpeggio = b.after(find("vrte")[0], store::kTypeArpeggio);
        store::storeU16(rec(arpeggio) + 16, 77);
        // The pair 0 and 1 says that the arpeggio reaches into a second staff. When it is kept on
        // its own, both become 0.
        rec(arpeggio)[18] = 0;
        rec(arpeggio)[19] = 1;  // its lower half is gone
        rec(find("stem")[0])[27] = 0x80;
        LinkSystemArpeggios(&engine(), 0);
        const std::vector<int> left = find("arpg");
        // Once cut down to one staff, the arpeggio has to stand on that staff's notes alone: two
        // are enough, one is not.
        ASSERT_EQ(left.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(rec(left[0])[18], 0);
            EXPECT_EQ(rec(left[0])[19], 0);
        } else {
            // The mark has to go with the record, or the stem would still claim an arpeggio that
            // no longer exists.
            EXPECT_FALSE(rec(find("stem")[0])[27] & 0x80);
        }
    }
}

TEST_F(ChordArpeggioTest, ColumnRelayoutLeavesTheNextColumnsArpeggioAlone) {
    chord(400, {{0x08, {132}}});
    chord(700, {{0x08, {132}}});
    StaffBuilder b(engine(), 0);
    const int arpeggio = b.after(find("vrte")[1], store::kTypeArpeggio);
    // The box lies between the two columns, but the record follows the second "vrte" in the stream
    // and so belongs to the column at 700.
    store::storeShortRect(rec(arpeggio) + 8, {660, 0, 676, 100});
    const std::vector<int> stems = find("stem");
    rec(stems[0])[27] = 0x80;  // a stale mark on the first column, which has no arpeggio
    rec(stems[1])[27] = 0x80;
    // The mark on the first stem sends the relayout looking for an arpeggio. The search has to end
    // at the next column, or it would take hold of the record there.
    ASSERT_EQ(engine().RelayoutNoteColumn(find("vrte")[0], 1, 0, 0), find("vrte")[0]);
    EXPECT_EQ(find("arpg").size(), 1u);
}

TEST_F(ChordArpeggioTest, DeleteAtWithoutPartnerDeletesOneRecordAndSaysSo) {
    chord(400, {{0x08, {136, 130}}});
    StaffBuilder b(engine(), 0);
    const int arpeggio = b.after(find("vrte")[0], store::kTypeArpeggio);
    store::storeShortRect(rec(arpeggio) + 8, {370, 0, 386, 100});
    rec(arpeggio)[18] = 0;
    rec(arpeggio)[19] = 1;
    platform::Rect staff;
    engine().GetStaffRect(0, &staff);
    // The cursor starts at offset 0 and not on the arpeggio, so DeleteAt has to find it from the
    // point.
    CArpeggioCursor a(&engine(), 0, 0);
    // The staff's corner turns the box into page coordinates: 378 is midway between 370 and 386,
    // and 50 midway between 0 and 100.
    EXPECT_EQ(a.DeleteAt({staff.left + 378, staff.top + 50}), 1);
    EXPECT_TRUE(find("arpg").empty());
    // The same point now hits nothing, which is answered with -1 and not with a count of 0.
    EXPECT_EQ(a.DeleteAt({staff.left + 378, staff.top + 50}), -1);
}

}  // namespace
}  // namespace model
