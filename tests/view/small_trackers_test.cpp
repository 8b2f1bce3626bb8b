// The small trackers on a score built in the test: a text, guitar chords, the lyric line and the
// title follow the pointer up and down, each only in its modes, a move back to the press height
// is ignored, the limits hold, and nothing of it is an undo step.
#include <gtest/gtest.h>

#include <cstring>

#include "document/score_document.h"
#include "model/column_cursor.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "model/text_cursor.h"
#include "model/text_layout.h"
#include "store/block_layouts.h"
#include "store/record_view.h"
#include "store/score_levels.h"
#include "store/undo_history.h"
#include "view/click_dispatch.h"
#include "view/palette_manager.h"
#include "view/score_gesture.h"
#include "view/score_mouse.h"
#include "view/small_trackers.h"

namespace view {
namespace {

using namespace edit_mode;
using store::tagWord;

constexpr std::uint32_t kChordMode = kChange | kChord;

// Gives each test a new document and works on its first staff. Records are addressed by their
// offset in the staff block and looked up again for every check, so no view of a record is kept
// across a drag.
class SmallTrackers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(doc.onNewDocument()); }
    model::ScoreModel& model() { return *doc.scoreModel(); }
    // Selects the first staff, then turns a fraction of its width and a step into a page point.
    // Step 128 is the bottom of the staff rectangle and a step is an eighth of its height, so 132
    // is the middle, 136 the top and 150 lies above the staff. The rows are selected from part
    // down to staff, and many callers want just that selection and drop the point.
    platform::Point at(double across, int step) {
        model().SelectRowPart(0, 0);
        model().SelectRowPage(0, 0);
        model().SelectRowSystem(0, 0);
        model().SelectRowStaff(0, 0);
        platform::Rect r;
        model().GetStaffRect(0, &r);
        return {r.left + int(r.width() * across), r.bottom - (step - 128) * r.height() / 8};
    }
    // A record of `tag` boxed around the page point; its offset.
    int insert(store::TagWord tag, int size, platform::Point p) {
        // Called for its side effect: the cursor and the block lookup work on the selected staff
        // row.
        at(0.5, 132);
        model::CRecordCursor c(&model(), 0, -1);
        return c.InsertAt({p.x - 20, p.y - 10, p.x + 20, p.y + 10}, tag, size);
    }
    store::RecordView record(int offset) {
        at(0.5, 132);
        return store::RecordView(model().GetRowStaffBlock(0).record(offset));
    }
    int undoSteps() { return store::CanUndo(doc.scoreHeader()); }

    document::CEMFDoc doc;
    PaletteManager palette;
    platform::ZoomRatio zoom{1, 1};
};

TEST_F(SmallTrackers, ATextMovesUpAndDownWithTheChordBitOnly) {
    const platform::Point p = at(0.3, 150);
    const int text = insert(tagWord("text"), model::CTextCursor::kSize, p);
    ASSERT_GE(text, 0);
    const store::ShortRect start = record(text).box();
    // Counted after the insert, so that only the drag could change the number.
    const int steps = undoSteps();

    TextDragTracker t;
    at(0.3, 150);
    EXPECT_FALSE(t.Begin(model(), p, kChange)) << "no chord bit";
    EXPECT_FALSE(t.Begin(model(), at(0.8, 150), kChordMode)) << "no text there";
    ASSERT_TRUE(t.Begin(model(), p, kChordMode));
    // The pointer also goes 50 to the right, to show that the horizontal part is dropped.
    EXPECT_TRUE(t.Track({p.x + 50, p.y + 30}));
    store::ShortRect box = record(text).box();
    EXPECT_EQ(box.top, start.top + 30);
    EXPECT_EQ(box.height(), start.height());
    EXPECT_EQ(box.left, start.left) << "only vertical";
    // Coming back to the press height does not put the text back: the box keeps the 30 of the last
    // move.
    EXPECT_FALSE(t.Track({p.x, p.y})) << "the press height is ignored";
    EXPECT_EQ(record(text).box().top, start.top + 30);
    // Distances count from the press and not from the last move, so the top is start - 12 and not
    // start + 30 - 12.
    EXPECT_TRUE(t.Track({p.x, p.y - 12}));
    EXPECT_EQ(record(text).box().top, start.top - 12);
    EXPECT_TRUE(t.Moved());
    EXPECT_TRUE(t.End());
    // The first End closes the drag; a second one, or a Track after it, finds nothing active and
    // answers false.
    EXPECT_FALSE(t.End());
    EXPECT_FALSE(t.Track({p.x, p.y + 5}));
    EXPECT_EQ(undoSteps(), steps) << "no undo step";
}

// A text at the very top of the staff (box top 0) is dragged like any other.
TEST_F(SmallTrackers, ATextAtTheStaffTopCanBeDragged) {
    const platform::Point p = at(0.3, 150);
    const int text = insert(tagWord("text"), model::CTextCursor::kSize, p);
    store::ShortRect box = record(text).box();
    const int dy = box.top;
    // Both edges go up by the old top, which keeps the height and puts the box exactly at 0.
    box.top = 0, box.bottom = std::int16_t(box.bottom - dy);
    record(text).setBox(box);
    TextDragTracker t;
    // The press point goes up by the same amount, so it hits the same spot of the box.
    const platform::Point on{p.x, p.y - dy};
    ASSERT_TRUE(t.Begin(model(), on, kChordMode));
    // A start top of 0 is an ordinary value and must not be taken for "no drag".
    EXPECT_TRUE(t.IsActive());
    EXPECT_TRUE(t.Track({on.x, on.y + 8}));
    EXPECT_EQ(record(text).box().top, 8);
}

TEST_F(SmallTrackers, AGuitarChordTakesTheOtherSelectedChordsAlongOnce) {
    const int first = insert(tagWord("guch"), 72, at(0.2, 148));
    const int second = insert(tagWord("guch"), 72, at(0.5, 148));
    const int third = insert(tagWord("guch"), 72, at(0.8, 148));
    ASSERT_GE(first, 0);
    // The tops are read back after all three inserts, so the test counts on the earlier offsets
    // still being right by then.
    const int tops[] = {record(first).box().top, record(second).box().top, record(third).box().top};
    // The dragged chord is also part of the selection. If it were moved once as the dragged one
    // and once as a selected one, it would end 50 lower instead of 25.
    record(first).setSelected(true);   // the dragged one, selected too
    record(second).setSelected(true);
    GuitarChordDragTracker t;
    const platform::Point p = at(0.2, 148);
    ASSERT_TRUE(t.Begin(model(), p, kChordMode));
    EXPECT_TRUE(t.Track({p.x, p.y + 20}));
    // Two moves in a row show that the selected chords too are placed from their start: 25 in the
    // end, not 20 + 25.
    EXPECT_TRUE(t.Track({p.x, p.y + 25}));
    EXPECT_EQ(record(first).box().top, tops[0] + 25);
    EXPECT_EQ(record(second).box().top, tops[1] + 25);
    EXPECT_EQ(record(third).box().top, tops[2]);
    t.End();
}

TEST_F(SmallTrackers, TheLyricLineStaysBetweenOneAndTheRoomBelow) {
    const int steps0 = undoSteps();
    // A real quarter note is written by a click, because lyrics hang on the columns of a staff and
    // an empty staff has none to carry them.
    palette.SetEditMode(kModeMask, kInsert);
    palette.SelectCommand(kNote1_4);
    const platform::Point note = at(0.4, 132);
    ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, note);
    ASSERT_GT(ClickDispatch(model(), palette).DispatchEditClick(kNote1_4, {note.x, note.y, note.x, note.y}, zoom), 0);
    const int steps = undoSteps();
    ASSERT_GT(steps, steps0);
    at(0.5, 132);
    const model::StaffMetrics m = model::ComputeStaffMetrics(model(), 0, nullptr);
    const int offset = LyricLineDragTracker::LyricLineOffset(model(), m);
    // Two units below the top of the lyric band, at half the staff width, which is inside the band
    // for every Begin that uses it.
    const platform::Point band{m.left + m.width / 2, m.top + offset + 2};

    LyricLineDragTracker t;
    EXPECT_FALSE(t.Begin(model(), band, kEditShape)) << "a staff without lyrics";
    for (int column : model::StaffLyricColumns(model(), 0)) model::CColumnCursor(&model(), 0, column).SetColumnText("\x04\x0D" "la");
    at(0.5, 132);
    EXPECT_FALSE(t.Begin(model(), band, kInsert)) << "neither Edit Shape nor the chord bit";
    EXPECT_FALSE(t.Begin(model(), {band.x, m.top + offset - 5}, kEditShape)) << "above the band";
    // A stored position of 0 stands for the automatic place. Begin replaces it with the computed
    // offset, so the drag has a number to start from.
    ASSERT_EQ(model().GetRowStaffBlock(0).lyricPosition(), 0);
    ASSERT_TRUE(t.Begin(model(), band, kEditShape));
    EXPECT_EQ(model().GetRowStaffBlock(0).lyricPosition(), offset) << "the automatic offset becomes the staff's";
    EXPECT_TRUE(t.Track({band.x, band.y + 40}));
    EXPECT_EQ(model().GetRowStaffBlock(0).lyricPosition(), offset + 40);
    // The upper limit is 1 and not 0, as 0 would read as the automatic place again.
    EXPECT_TRUE(t.Track({band.x, band.y - 100000}));
    EXPECT_EQ(model().GetRowStaffBlock(0).lyricPosition(), 1);
    EXPECT_TRUE(t.Track({band.x, band.y + 100000}));
    platform::Rect staff, room;
    ASSERT_TRUE(model().GetStaffVerticalRoom(0, staff, room));
    // The lower limit is the distance from the top of the staff to the bottom of the room it has
    // on the page.
    EXPECT_EQ(model().GetRowStaffBlock(0).lyricPosition(), room.bottom - staff.top);
    EXPECT_FALSE(t.Track(band)) << "the press height is ignored";
    EXPECT_TRUE(t.End());
    EXPECT_EQ(undoSteps(), steps);
}

TEST_F(SmallTrackers, TheTitleMovesWithoutLimitsOnlyWhenShown) {
    at(0.5, 132);
    store::ScoreContext* ctx = model().GetContext();
    const store::ScorePartBlockRef part(ctx->rows[0].scorePart);
    std::strcpy(ctx->title, "Sonata");
    // With the switches at 0 the title has text but is hidden; bit 0x01 set further down shows it.
    part.setHeaderSwitches(0);
    const store::PageFormatRef format = model().GetRowPageFormat(0);
    const int y = part.headerY();
    const platform::Point p{format.pageWidth() / 2, y + 50};

    TitleDragTracker t;
    EXPECT_FALSE(t.Begin(model(), p, kEditShape)) << "the title is not shown";
    part.setHeaderSwitches(0x01);
    EXPECT_FALSE(t.Begin(model(), p, kChange)) << "neither Edit Shape nor the chord bit";
    // The band is half-open: a point exactly kBandHeight below the header position is already
    // outside.
    EXPECT_FALSE(t.Begin(model(), {p.x, y + TitleDragTracker::kBandHeight}, kEditShape)) << "below the band";
    ASSERT_TRUE(t.Begin(model(), p, kChordMode));
    EXPECT_TRUE(t.Track({p.x, p.y + 30}));
    EXPECT_EQ(part.headerY(), y + 30);
    // The pointer moves by -y - 3000 from the press, and y + (-y - 3000) = -3000. The earlier 30
    // plays no part, and no limit stops the title at the page edge.
    EXPECT_TRUE(t.Track({p.x, p.y - y - 3000}));
    EXPECT_EQ(part.headerY(), -3000) << "off the page";
    EXPECT_FALSE(t.Track(p));
    EXPECT_EQ(part.headerY(), -3000);
    EXPECT_TRUE(t.End());
}

// Through the gesture: the trackers come before the other drags, and a moved text or chord, a
// moved lyric line or title leaves the document modified.
TEST_F(SmallTrackers, TheGestureStartsTheTrackersAndReportsTheEdit) {
    const platform::Point p = at(0.3, 150);
    const int text = insert(tagWord("text"), model::CTextCursor::kSize, p);
    const int top = record(text).box().top;
    ScoreGesture g;
    // The staff is selected again before each BeginDrag, since record() and the gesture both
    // depend on the selected rows.
    at(0.3, 150);
    EXPECT_FALSE(g.BeginDrag(model(), kChordMode, 1, p, zoom, false)) << "a right press";
    at(0.3, 150);
    ASSERT_TRUE(g.BeginDrag(model(), kChordMode, 1, p, zoom));
    EXPECT_EQ(g.kind(), ScoreGesture::kTextDrag);
    const MouseAnswer moved = g.Move({p.x, p.y + 15});
    EXPECT_EQ(moved.kind, MouseAnswer::kRedraw);
    EXPECT_TRUE(moved.edited);
    // The release is at the height of the last move, yet it still reports an edit, because the
    // drag as a whole moved the text.
    const MouseAnswer released = g.Release({p.x, p.y + 15});
    EXPECT_TRUE(released.edited);
    EXPECT_EQ(record(text).box().top, top + 15);

    // Pressed and released without a move: nothing changed.
    at(0.3, 150);
    // The press follows the text: its box was inserted 10 above and below p and is now 15 lower,
    // so p itself would miss it.
    ASSERT_TRUE(g.BeginDrag(model(), kChordMode, 1, {p.x, p.y + 15}, zoom));
    EXPECT_FALSE(g.Release({p.x, p.y + 15}).edited);
}

}  // namespace
}  // namespace view
