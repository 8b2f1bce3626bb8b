/*
 * Checks the column and stem cursors on a staff's record stream: walking, hiding, flipping,
 * moving, deleting, layout and hit testing. The fixture builds the same two columns for every test
 * and keeps the offset of each record. Tests bind cursors to these offsets, then compare the
 * cursors' answers and the bytes they wrote. Inserting or deleting a record shifts the offsets
 * behind it, so a test that changes the stream looks its records up again or uses only offsets
 * ahead of the change.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cursor_fixture.h"
#include "model/column_cursor.h"
#include "model/glyph_tables.h"
#include "model/staff_metrics.h"
#include "model/view_services.h"
#include "staff_builder.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/staff_records.h"

namespace model {
namespace {

using store::tagWord;
using testing::CursorTest;
using testing::StaffBuilder;

// A column at x = 300 with two stems: an up stem with notes at steps 134 and 130 (heads left of
// the stem line), and a down stem
// with one note at 126; then a second column at x = 500 with one stem.
class ColumnTest : public CursorTest {
protected:
    void SetUp() override {
        CursorTest::SetUp();
        StaffBuilder s(model(), 0);
        // Byte 18 of a stem holds its direction, 0x08 up or 0x04 down, and its number of notes in
        // the high half: 0x20 for the two notes here, 0x10 for the single notes of the other
        // stems.
        stem1 = s.columnWithStem(300, 0x08 | 0x20, &column);
        note1 = s.note(stem1, 134, 0x40);  // heads left of the up stem's line
        note2 = s.note(note1, 130, 0x40);
        // A note belongs to the nearest stem before it, so the second stem has to follow the first
        // one's last note.
        stem2 = s.after(note2, store::kTypeStem);
        s.record(stem2)[16] = 4;
        s.record(stem2)[18] = 0x04 | 0x10;
        note3 = s.note(stem2, 126);
        // The column's own count of stems. The stem walks go by it, so it must be raised by hand
        // when a stem is added with after().
        s.record(column)[16] = 2;
        store::storeShortRect(s.record(stem2) + 8, {296, 20, 304, 140});
        stem3 = s.columnWithStem(500, 0x08 | 0x10, &column2);
        s.note(stem3, 128);
        ASSERT_EQ(s.tags(), "sbeg vrte stem not~ not~ stem not~ vrte stem not~ send");
        // The offsets after the second column's insertion.
        column = offsetOf(1), stem1 = offsetOf(2), note1 = offsetOf(3), note2 = offsetOf(4), stem2 = offsetOf(5),
        note3 = offsetOf(6), column2 = offsetOf(7), stem3 = offsetOf(8), note4 = offsetOf(9);
    }
    // The cursor starts before the stream, so the first Next() gives record 0, the staff's begin
    // record. offsetOf(2) makes three calls and returns the first column's first stem.
    int offsetOf(int index) {
        CRecordCursor c(&model(), 0, -1);
        for (int i = 0; i < index; ++i) c.Next();
        return c.Next();
    }
    // Reads the block anew on each call, so the pointer fits the stream as it stands at that
    // moment.
    std::uint8_t* rec(int offset) { return block().record(offset); }

    int column = 0, stem1 = 0, note1 = 0, note2 = 0, stem2 = 0, note3 = 0, column2 = 0, stem3 = 0, note4 = 0;
};

TEST_F(ColumnTest, StemAndNoteWalksLeaveTheCursorInPlace) {
    CColumnCursor c(&model(), 0, column);
    // Two walks run side by side here. FirstStemRecord and NextStemRecord form one, StemOffset and
    // NextStem the other. Restarting the second with StemOffset(0) does not set the first back,
    // which goes on to stem2. Neither moves the cursor itself, so GetOffset still gives the column
    // at the end.
    EXPECT_EQ(c.FirstStemRecord(), rec(stem1));
    EXPECT_EQ(c.GetStemRecordOffset(), stem1);
    EXPECT_EQ(c.StemOffset(0), stem1) << "the offset walk is its own";
    EXPECT_EQ(c.NextStemRecord(), rec(stem2));
    EXPECT_EQ(c.NextStemRecord(), nullptr);
    EXPECT_EQ(c.NextStem(), stem2);
    EXPECT_EQ(c.NextStem(), -1);
    EXPECT_EQ(c.GetOffset(), column);
    CColumnCursor copy(c);
    EXPECT_EQ(copy.StemOffset(0x7FFF), -1) << "the copy carries the walks";

    // A count larger than the stems that follow stops at the next column.
    rec(column)[16] = 5;
    std::vector<int> stems;
    for (int s = c.StemOffset(0); s >= 0; s = c.NextStem()) stems.push_back(s);
    EXPECT_EQ(stems, (std::vector<int>{stem1, stem2}));

    CStemCursor stem(&model(), 0, stem1);
    // NoteRecord(0) starts the note walk and can start it over once it has run out. The walk ends
    // after note2, because the next record is another stem and note3 belongs to that one.
    EXPECT_EQ(stem.NoteRecord(0), rec(note1));
    EXPECT_EQ(stem.NextNote(), rec(note2));
    EXPECT_EQ(stem.NextNote(), nullptr);
    EXPECT_EQ(stem.NoteRecord(0), rec(note1));
    // Off a column or a stem there is nothing to walk.
    CColumnCursor notColumn(&model(), 0, stem1);
    EXPECT_EQ(notColumn.FirstStemRecord(), nullptr);
    EXPECT_EQ(notColumn.StemOffset(0), -1);
}

TEST_F(ColumnTest, AStemCursorBindsToTheStemOfARecord) {
    // From a note the cursor goes back to the nearest stem, so note3 finds stem2 and not stem1; a
    // stem finds itself. A column stands before its stems and gives -1.
    EXPECT_EQ(CStemCursor(&model(), 0, note2).GetOffset(), stem1);
    EXPECT_EQ(CStemCursor(&model(), 0, note3).GetOffset(), stem2);
    EXPECT_EQ(CStemCursor(&model(), 0, stem3).GetOffset(), stem3);
    EXPECT_EQ(CStemCursor(&model(), 0, column).GetOffset(), -1);
}

TEST_F(ColumnTest, HidingSelectingFlippingAndShifting) {
    CColumnCursor c(&model(), 0, column);
    // The result is the state before the call, 0 here and 1 when the stems are shown again below.
    // Hiding reaches the stems' notes too but stops at the next column.
    EXPECT_EQ(c.SetStemsHidden(1), 0);
    for (int off : {stem1, note1, note2, stem2, note3}) EXPECT_TRUE(store::RecordView(rec(off)).isHidden()) << off;
    EXPECT_FALSE(store::RecordView(rec(stem3)).isHidden());
    EXPECT_EQ(c.SetStemsHidden(0), 1);
    c.SelectStems();
    EXPECT_TRUE(store::RecordView(rec(stem2)).isSelected());
    EXPECT_FALSE(store::RecordView(rec(stem3)).isSelected());

    CStemCursor s(&model(), 0, stem1);
    // The flip turns the up bit 0x08 into the down bit 0x04 and moves both heads to the other side
    // of the stem line, from 0x40 to 0x80 in their byte 10.
    EXPECT_EQ(s.FlipDirection(true), 1);
    EXPECT_EQ(rec(stem1)[18] & 0x0C, 0x04);
    EXPECT_EQ(rec(stem1)[29], 0x08);
    EXPECT_EQ(rec(note1)[10], 0x80);
    EXPECT_EQ(rec(note2)[10], 0x80);
    rec(stem1)[18] &= ~0x0C;
    EXPECT_EQ(s.FlipDirection(false), 0) << "no direction";

    // The answer depends on the stem's own notes: stem1 has two and fails, while stem2 has one and
    // passes although it shares its column with stem1.
    EXPECT_FALSE(s.IsSingleNoteColumn());
    EXPECT_TRUE(CStemCursor(&model(), 0, stem2).IsSingleNoteColumn());
    // Only the tag changes. stem3 keeps its single note, so the different answer comes from the
    // kind of column alone.
    std::memcpy(rec(column2), "grcn", 4);
    EXPECT_FALSE(CStemCursor(&model(), 0, stem3).IsSingleNoteColumn()) << "a grace column";

    platform::Rect r;
    c.GetColumnRect(r);
    // The bottom of 140 comes from the box SetUp gave stem2. That box starts at 20, so the top of
    // 0 shows that the rectangle joins more than this one box.
    EXPECT_EQ(r, (platform::Rect{296, 0, 304, 140}));
    c.ShiftX(10);
    c.GetColumnRect(r);
    EXPECT_EQ(r, (platform::Rect{306, 0, 314, 140}));
    // The columns were built 200 apart and only the first moved, so the distance between their
    // left edges is now 190.
    EXPECT_EQ(store::loadShortRect(rec(column) + 8).left, store::loadShortRect(rec(column2) + 8).left - 200 + 10);
}

TEST_F(ColumnTest, GlissandoMarksAndStemMarkPlacement) {
    CStemCursor s(&model(), 0, stem1);
    // Bit 0x80 of byte 28 turns the glissando on and 0x40 then picks the second direction; 0x40 by
    // itself counts as none.
    for (auto [byte, dir] : {std::pair{0x80, 1}, {0xC0, 2}, {0x40, 0}, {0x00, 0}}) {
        rec(stem1)[28] = std::uint8_t(byte);
        EXPECT_EQ(s.GetGlissandoDirection(), dir) << byte;
    }
    struct Case {
        std::uint8_t mark;
        int mode, palette;
        std::uint8_t result;
    };
    // The placement sits in bits 0x0C. In mode 0, palette 0x80 clears them (0xFF to 0xF3), 0x20
    // sets 0x04 (0xC0 to 0xC4) and 0x08 sets 0x08, with the other bits kept. The last two cases
    // also lose bit 0x02, so 0x0E becomes 0.
    for (const Case& c : {Case{0xFF, 0, 0x80, 0xF3}, Case{0xC0, 0, 0x20, 0xC4}, Case{0x00, 0, 0x08, 0x08},
                          Case{0x0E, 0, 0x10, 0x00}, Case{0x0E, 64, 0x80, 0x00}}) {
        EXPECT_EQ(SetStemMarkPlacement(c.mark, c.mode, c.palette), c.result) << int(c.mark) << "/" << c.palette;
    }
}

TEST_F(ColumnTest, DeletingAColumnTakesItsWholeGroup) {
    CColumnCursor c(&model(), 0, column);
    ASSERT_TRUE(c.DeleteColumn());
    EXPECT_EQ(streamTags(), "sbeg vrte stem not~ send");
    // The deletion made the fixture's offsets stale, so the stem left over is looked up by its
    // index. Deleting from a stem takes no group along, which leaves its note standing directly
    // after the column.
    CColumnCursor onStem(&model(), 0, offsetOf(2));
    ASSERT_TRUE(onStem.DeleteColumn()) << "off a column it removes the one record";
    EXPECT_EQ(streamTags(), "sbeg vrte not~ send");
}

TEST_F(ColumnTest, MoveToPreviousColumn) {
    CColumnCursor c(&model(), 0, column2);
    EXPECT_EQ(c.MoveToPreviousColumn(), column);
    EXPECT_EQ(c.MoveToPreviousColumn(), column) << "the first column stays";
}

TEST_F(ColumnTest, NeighbourLimitsStopAtSignsColumnsAndArpeggios) {
    StaffBuilder s(model(), 0);
    const int clef = s.clef(200, 1);
    store::storeShortRect(rec(clef) + 8, {180, 0, 220, 64});
    const int bar = s.barLine(700, 2);
    store::storeShortRect(rec(bar) + 8, {698, 0, 702, 64});
    // An arpeggio in the second column stands left of it.
    CRecordCursor walk(&model(), 0, -1);
    // The clef went in ahead of both columns and shifted them, so they are searched for again by
    // tag.
    const int first = walk.FindNext(tagWord("vrte"));
    const int second = walk.FindNext(tagWord("vrte"));
    ASSERT_GT(second, first);
    // The arpeggio follows its column in the stream, yet its box, 470 to 480, lies left of the
    // column's, which starts at 490.
    const int arpeggio = s.after(second, store::kTypeArpeggio);
    store::storeShortRect(rec(arpeggio) + 8, {470, 0, 480, 64});
    store::storeShortRect(rec(second) + 8, {490, 0, 510, 64});

    CColumnCursor c(&model(), 0, first);
    std::pair<int, int> range{0, 2000};
    // The range passed in is narrowed from both sides. The left limit is the clef's right edge,
    // 220; the right limit is the arpeggio's left edge, 470, which comes before the column's own
    // 490.
    EXPECT_EQ(c.GetNeighbourLimits(range), 1);
    EXPECT_EQ(range, (std::pair<int, int>{220, 470}));
    CColumnCursor last(&model(), 0, second);
    // The call above narrowed the range, so it is opened again before the second column is tried.
    range = {0, 2000};
    last.GetNeighbourLimits(range);
    EXPECT_EQ(range.second, 698);
    EXPECT_EQ(range.first, store::loadShortRect(rec(first) + 8).right);
}

TEST_F(ColumnTest, LayoutOfRests) {
    const StaffMetrics m = ComputeStaffMetrics(model(), 0, nullptr);
    const GlyphPainter g(m);
    std::uint8_t* s = rec(stem3);
    s[18] = 0;  // a rest
    struct Case {
        const char* what;
        std::uint8_t duration;
        int top;  // the box's top before the layout
        int glyph;
        int expectedTop, expectedBottom;  // INT_MIN: top + glyph height
    };
    const int ws = g.GetGlyphSize(44).y, hs = g.GetGlyphSize(45).y, ms = g.GetGlyphSize(91).y;
    // A whole rest in the staff hangs from one line spacing below the top, and a half rest stands
    // with its bottom on the middle line. A whole rest whose box ends at -5, above the staff,
    // keeps its height. The multi-measure rest's box is not its glyph's height: it starts two
    // spacings above the staff.
    const Case cases[] = {
        {"whole rest in the staff", 2, 20, 44, m.lineSpacing, m.lineSpacing + ws},
        {"whole rest above the staff", 2, -ws - 5, 44, -ws - 5, -5},
        {"half rest", 3, 20, 45, m.lineThickness + 2 * m.lineSpacing - hs, m.lineThickness + 2 * m.lineSpacing},
        {"multi-measure rest", 0x84, 20, 91, -2 * m.lineSpacing, (ms + m.height) / 2},
    };
    for (const Case& c : cases) {
        s[16] = c.duration;
        // The old top is an input to Layout: it tells a rest in the staff from one moved above it.
        // The other sides are placeholders that the layout replaces.
        store::storeShortRect(s + 8, {0, std::int16_t(c.top), 0, std::int16_t(c.top + 10)});
        EXPECT_EQ(CStemCursor(&model(), 0, stem3).Layout(500, 0, -1, 0), stem3) << c.what;
        const store::ShortRect box = store::loadShortRect(s + 8);
        EXPECT_EQ(box.top, c.expectedTop) << c.what;
        EXPECT_EQ(box.bottom, c.expectedBottom) << c.what;
        // A rest's box starts at x itself and is as wide as its glyph, so the anchor distance in
        // bytes 6 and 7 is 0.
        EXPECT_EQ(box.left, 500) << c.what;
        EXPECT_EQ(box.right, 500 + g.GetGlyphSize(c.glyph).x) << c.what;
        EXPECT_EQ(store::loadI16(s + 6), 0) << c.what;
    }
}

TEST_F(ColumnTest, LayoutOfAStemAroundItsHeads) {
    const StaffMetrics m = ComputeStaffMetrics(model(), 0, nullptr);
    const GlyphPainter g(m);
    const platform::Point head = g.GetGlyphSize(13);
    std::uint8_t* s = rec(stem3);
    // An up stem with a flag: a 16th (flag glyph 15) and a 32nd (16) differ by half a spacing.
    s[18] = 0x10 | 0x08 | 0x01;
    rec(note4)[10] = 0x40;
    auto topFor = [&](std::uint8_t duration) {
        s[16] = duration;
        EXPECT_EQ(CStemCursor(&model(), 0, stem3).Layout(500, 0, -1, 0), stem3);
        return int(store::loadShortRect(s + 8).top);
    };
    // The quarter comes last on purpose, because the box checks at the end read what the latest
    // layout left in the record. A smaller top means a longer stem, so the 32nd's lies half a
    // spacing above the 16th's.
    const int sixteenth = topFor(6), thirtySecond = topFor(7), quarter = topFor(4);
    EXPECT_EQ(sixteenth - thirtySecond, m.lineSpacing / 2);
    const int headTop = m.PositionToY(128, 0) - head.y / 2;
    // The stem rises 90 percent of the staff height, rounded, from the middle of the head. A
    // height of 64 gives (5760 + 50) / 100 = 58; with a head 16 high, that is 50 above the head's
    // top edge.
    EXPECT_EQ(quarter, headTop - ((90 * m.height + 50) / 100 - head.y / 2));
    // The anchor stays at x: the heads stand left of the stem line.
    const store::ShortRect box = store::loadShortRect(s + 8);
    EXPECT_EQ(box.left + store::loadI16(s + 6), 500);
    EXPECT_EQ(box.left, 500);
    // The stem line stands to the right of the heads, so its thickness is added to the head's
    // width.
    EXPECT_EQ(box.right, 500 + head.x + m.lineThickness);
    EXPECT_EQ(CStemCursor(&model(), 0, column).Layout(500, 0, -1, 0), -1) << "no stem";
}

TEST_F(ColumnTest, HitTestNoteSelectsTheHeadUnderThePoint) {
    const StaffMetrics m = ComputeStaffMetrics(model(), 0, nullptr);
    CStemCursor s(&model(), 0, stem1);
    // Both stems are laid out first, so that the boxes agree with the positions the test computes
    // from the metrics.
    ASSERT_EQ(s.Layout(300, 0, column, 0), stem1);
    ASSERT_EQ(CStemCursor(&model(), 0, stem2).Layout(300, 0, column, 0), stem2);
    // The column's own box must hold the point.
    store::storeShortRect(rec(column) + 8, {280, -40, 330, 200});
    const int head = GlyphPainter(m).GetGlyphSize(13).x;
    // The hit test takes page coordinates, so the staff position is converted; half a head's width
    // aims at the middle of the head.
    const platform::Point onNote2 = pagePoint(300 + head / 2, m.PositionToY(130, 0));
    EXPECT_EQ(s.NoteStepAtPoint(onNote2.x, onNote2.y), 130);
    EXPECT_EQ(s.HitTestNote(onNote2.x, onNote2.y), note2);
    // A hit also makes the note, its stem and its column current in row 0.
    EXPECT_EQ(store::CurrentStaffSlot(*doc.ctx, 0)->note, note2);
    EXPECT_EQ(store::CurrentStaffSlot(*doc.ctx, 0)->stem, stem1);
    EXPECT_EQ(store::CurrentStaffSlot(*doc.ctx, 0)->column, column);
    // Step 140 has no note on this stem, whose heads are at 134 and 130, so the right x alone is
    // no hit.
    const platform::Point between = pagePoint(300 + head / 2, m.PositionToY(140, 0));
    EXPECT_EQ(s.HitTestNote(between.x, between.y), -1);
    const platform::Point nothing = pagePoint(1000, 20);
    EXPECT_EQ(s.HitTestNote(nothing.x, nothing.y), -1);
}

TEST_F(ColumnTest, ANewStemJoinsAColumnWithRoomNearThePoint) {
    const int h = staffHeight();
    store::ScorePartBlockRef part = store::CurrentScorePartBlock(*doc.ctx, 0);
    const store::ShortRect system = store::CurrentSystemRect(*doc.ctx, 0).get();
    const platform::Point onColumn = pagePoint(300, h / 2), onColumn2 = pagePoint(500, h / 2);
    store::storeShortRect(rec(column) + 8, {292, -10, 310, 140});  // as laid out around its heads
    // The current record is set to a known note, so that the checks in the loop can show that the
    // search puts the row back. The slot is copied by value, as a pointer would follow any change
    // and compare equal.
    ASSERT_EQ(store::SetRecordOffset(*doc.ctx, 0, note4), note4);
    const store::StaffRecordSlot kept = *store::CurrentStaffSlot(*doc.ctx, 0);
    struct Case {
        const char* name;
        platform::Point at;
        int voiceLimit;  // 0: no limit
        int column;      // the answer's column, -1 refused
    } cases[] = {
        {"a column with two stems", onColumn, 0, column},
        {"just right of the heads, below the staff", pagePoint(305, h + h / 2), 0, column},
        {"a lone stem's column", onColumn2, 0, column2},
        {"between the columns", pagePoint(400, h / 2), 0, -1},
        {"beside the system", {system.right + 5, onColumn.y}, 0, -1},
        {"two stems reach the voice limit", onColumn, 2, -1},
        {"one stem stays below it", onColumn2, 2, column2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Flag 8 switches the part's voice limit on. With a limit of 2, the first column already
        // has two stems and is refused, while the second has one and takes another.
        part.setFlags(std::uint8_t(c.voiceLimit ? 8 : 0));
        part.setVoiceLimit(std::uint8_t(c.voiceLimit));
        CColumnCursor cursor(&model(), 0, -1);
        EXPECT_EQ(cursor.FindColumnForNewStem(c.at.x, c.at.y), c.column >= 0);
        if (c.column >= 0) {
            EXPECT_EQ(cursor.GetOffset(), c.column);
        }
        EXPECT_EQ(store::CurrentRecordOffset(*doc.ctx, 0), note4);
        EXPECT_EQ(store::CurrentStaffSlot(*doc.ctx, 0)->column, kept.column);
        EXPECT_EQ(store::CurrentStaffSlot(*doc.ctx, 0)->stem, kept.stem);
    }
    // Without the limit, the refusals below can only come from the full column and the repeat
    // sign.
    part.setFlags(0);
    part.setVoiceLimit(0);

    // Four stems fill a column; a measure-repeat sign closes its measure to new stems.
    StaffBuilder s(model(), 0);
    for (int i = 0; i < 3; ++i) {
        // Each stem goes in directly behind note4, so the offsets of both columns, which lie ahead
        // of it, stay valid.
        const int extra = s.after(note4 + 0, store::kTypeStem);
        s.record(extra)[16] = 4;
        s.record(extra)[18] = 0x04;
        store::storeShortRect(s.record(extra) + 8, {496, 0, 504, 100});
    }
    rec(column2)[16] = 4;
    CColumnCursor cursor(&model(), 0, -1);
    EXPECT_FALSE(cursor.FindColumnForNewStem(onColumn2.x, onColumn2.y));
    // The first column still takes a stem here, which shows that the later refusal is due to the
    // sign. This stream has no bar lines, so the sign at 800 shares a measure with the column at
    // 300.
    ASSERT_TRUE(cursor.FindColumnForNewStem(onColumn.x, onColumn.y));
    const int repeat = s.at(800, store::kTypeRepeatMark);
    s.record(repeat)[16] = 10;
    EXPECT_FALSE(cursor.FindColumnForNewStem(onColumn.x, onColumn.y));
}

TEST_F(ColumnTest, TheLyricForMidiIsThePlainColumnText) {
    CColumnCursor c(&model(), 0, column);
    // A column without text gives an empty string, and so does an offset that is not a column's; a
    // text that was set comes back unchanged.
    EXPECT_EQ(GetColumnLyricForMidi(doc.ctx, 0, column), "");
    ASSERT_GT(c.SetColumnText("sing"), 0);
    EXPECT_EQ(GetColumnLyricForMidi(doc.ctx, 0, column), "sing");
    EXPECT_EQ(GetColumnLyricForMidi(doc.ctx, 0, stem1), "");
}

}  // namespace
}  // namespace model
