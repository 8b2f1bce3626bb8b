// Selecting and dragging on scores built in the test: bands and clicks leave the marks of
// records, staves, systems and pages consistent; the Change-mode drag of the selection and the
// Edit Shape drags are each one undo step that gives the staff back byte for byte, and a drag
// released where it started records none.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/score_document.h"
#include "model/area_selection.h"
#include "platform/app_settings.h"
#include "model/beam_notes.h"
#include "model/column_cursor.h"
#include "model/layout/tuplet_brackets.h"
#include "model/record_reseating.h"
#include "model/score_model.h"
#include "model/sign_cursors.h"
#include "model/staff_metrics.h"
#include "model/text_cursor.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/score_levels.h"
#include "store/spanners.h"
#include "store/stream_steps.h"
#include "view/change_drag_tracker.h"
#include "view/click_dispatch.h"
#include "view/click_spans.h"
#include "view/column_drag_tool.h"
#include "view/marking_editor.h"
#include "view/palette_manager.h"
#include "view/score_gesture.h"
#include "view/score_mouse.h"
#include "view/symbol_drag.h"
#include "view/symbol_pick.h"

namespace view {
namespace {

using namespace edit_mode;
using store::tagWord;

// Gives each test a fresh document and palette, and helpers that work through row 0 of the model.
// That row has one current part, page, system and staff, and many model calls act on it without
// naming a staff. Helpers such as at, staff, staffBytes and systemFlags move it as a side effect,
// so a test calls onStaff again before a call that depends on the row.
class Gestures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(doc.onNewDocument());
        m_linkIds = store::LinkIdCounter();
    }
    // Link ids are numbered process-wide; later tests expect the count as it was.
    void TearDown() override { store::SetLinkIdCounter(m_linkIds); }
    model::ScoreModel& model() { return *doc.scoreModel(); }

    // Selects from the part down to the staff, since each level is chosen within the one above it.
    // Only the last call is checked. A failed assertion leaves this helper, not the test that
    // called it.
    void onStaff(int staff, int system = 0) {
        model().SelectRowPart(0, 0);
        model().SelectRowPage(0, 0);
        model().SelectRowSystem(0, system);
        ASSERT_EQ(model().SelectRowStaff(0, staff), store::kLevelStaff);
    }
    // A page point on a staff: `step` half spaces above the bottom line (128), `across` a
    // fraction of the staff's width.
    platform::Point at(double across, int step, int staff = 0, int system = 0) {
        onStaff(staff, system);
        platform::Rect r;
        model().GetStaffRect(0, &r);
        // The staff is eight half spaces high, so 132 is the middle line and 136 the top line. 140
        // lies half a staff height above the top line, and 120 a whole height below the bottom
        // line. Larger steps give smaller y.
        return {r.left + int(r.width() * across), r.bottom - (step - 128) * r.height() / 8};
    }
    // Copies the block's header and its records up to the end of the stream, so the snapshot stays
    // as it was while the document is edited. Selection marks are part of the records: a staff
    // with the same music but another selection compares unequal, which is why tests restore the
    // selection, or clear it, before comparing after an undo.
    std::vector<std::uint8_t> staffBytes(int staff = 0, int system = 0) {
        onStaff(staff, system);
        store::StaffBlockRef b = model().GetRowStaffBlock(0);
        const std::uint8_t* data = b.record(0) - store::StaffBlockRef::kHeaderSize;
        return {data, data + store::StaffBlockRef::kHeaderSize + b.streamEnd()};
    }
    // Selects the staff and returns a reference into the live document. Tests fetch it, and the
    // offsets of records, again after edits that insert, remove or move records.
    store::StaffBlockRef staff(int index = 0, int system = 0) {
        onStaff(index, system);
        return model().GetRowStaffBlock(0);
    }
    // Plays one palette click in Insert mode: old buttons are released, the commands pressed in
    // order, the staff under the point activated, and an empty rectangle at the point dispatched.
    // Activation has to come before the dispatch, which is given no staff of its own. Callers take
    // a result above 0 as success.
    int click(platform::Point p, std::vector<int> commands) {
        palette.ReleaseButtons(true);
        palette.SetEditMode(kModeMask, kInsert);
        for (int c : commands) palette.SelectCommand(c);
        ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, p);
        platform::Rect r{p.x, p.y, p.x, p.y};
        return ClickDispatch(model(), palette).DispatchEditClick(palette.GetCurrentCommand(), r, zoom);
    }
    // Offsets of the records of a tag in the staff, in stream order.
    template <std::size_t N>
    std::vector<int> offsetsOf(store::StaffBlockRef b, const char (&tag)[N]) {
        // The walk starts at offset 0 and ends when nextRecord gives a negative offset. The tag
        // comes in as an array reference, so only a literal or another char array fits, not a
        // const char pointer.
        std::vector<int> out;
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == tagWord(tag)) out.push_back(off);
        return out;
    }
    // Reads bit 0 of byte 5, the selection mark, for each record of the tag. The answers are in
    // stream order: for three quarters, {true, true, false} means the first two are selected.
    template <std::size_t N>
    std::vector<bool> selectedOf(store::StaffBlockRef b, const char (&tag)[N]) {
        std::vector<bool> out;
        for (int off : offsetsOf(b, tag)) out.push_back(b.record(off)[5] & 1);
        return out;
    }
    int pageFlags() { return store::CurrentPageBlock(*model().GetContext(), 0).flags(); }
    // Leaves row 0 on the first staff of the system asked about, which matters to any call that
    // follows and uses the current row.
    int systemFlags(int system) {
        onStaff(0, system);
        return model().GetRowSystemBlock(0).flags();
    }
    // Three quarters on the middle line of staff 0 of the first system.
    void threeQuarters() {
        for (double x : {0.3, 0.5, 0.7}) ASSERT_GT(click(at(x, 132), {kNote1_4}), 0);
    }
    // Selects with a rectangle as a mouse band would. The corners may come in either order: the
    // rectangle is put right with min and max, while the staff activated is the one at from. The
    // rectangle is a local copy, so what SelectArea writes back to it is lost to the caller.
    bool band(platform::Point from, platform::Point to) {
        ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, from);
        platform::Rect r{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x), std::max(from.y, to.y)};
        return model::SelectArea(model(), 0, r, true, 4);
    }

    // Quarters at the middle of both staves of the first system, joined by one arpeggio.
    void crossStaffArpeggio() {
        constexpr int kArpeggioTool = 16556;
        ASSERT_GT(click(at(0.5, 132, 0), {kNote1_4}), 0);
        ASSERT_GT(click(at(0.5, 132, 1), {kNote1_4}), 0);
        // The tool is used on a selection, so both quarters are selected first, with a band from
        // above the upper staff to below the lower one.
        ASSERT_TRUE(band(at(0.45, 142, 0), at(0.55, 120, 1)));
        palette.ReleaseButtons(true);
        palette.SetEditMode(kModeMask, kInsert);
        palette.SelectCommand(kArpeggioTool);
        const platform::Point from = at(0.48, 140, 0), to = at(0.48, 124, 1);
        ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, from);
        // Zero width and runs from the upper staff to the lower, just left of the notes at 0.5.
        // The order from, to already gives top before bottom.
        platform::Rect r{from.x, from.y, to.x, to.y};
        ASSERT_EQ(ClickDispatch(model(), palette).DispatchEditClick(kArpeggioTool, r, zoom), kClickSystem);
        // The band's selection marks are taken off both staves, so that snapshots taken by the
        // callers hold none and an undo can be compared with them directly.
        for (int s : {0, 1}) {
            onStaff(s);
            model::ClearSelection(model(), 0, nullptr);
        }
        // The arpeggio is stored as two halves, one record in each staff.
        ASSERT_EQ(offsetsOf(staff(0), "arpg").size(), 1u);
        ASSERT_EQ(offsetsOf(staff(1), "arpg").size(), 1u);
    }

    document::CEMFDoc doc;
    PaletteManager palette;
    platform::ZoomRatio zoom{1, 1};
    std::uint16_t m_linkIds = 1;
};

TEST_F(Gestures, ABandInsideOneSystemSelectsTheStemsAndColumnsItMeets) {
    threeQuarters();
    // The band covers 0.25 to 0.55 of the width, so it meets the quarters at 0.3 and 0.5 and
    // misses the one at 0.7.
    ASSERT_TRUE(band(at(0.25, 140), at(0.55, 120)));
    store::StaffBlockRef b = staff();
    EXPECT_EQ(selectedOf(b, "stem"), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(selectedOf(b, "vrte"), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(selectedOf(b, "not~"), (std::vector<bool>{false, false, false})) << "heads go with their stems";
    EXPECT_TRUE(b.flags() & model::kStaffHoldsSelection);
    EXPECT_FALSE(staff(1).flags() & model::kStaffHoldsSelection);
    // 0xC0 picks the system's two selection bits out of its flags. Comparing the masked value for
    // equality fails on any other state of the two, not just on an empty one.
    EXPECT_EQ(systemFlags(0) & 0xC0, model::kSystemPartlySelected);
    EXPECT_EQ(pageFlags() & model::kPageHoldsSelection, model::kPageHoldsSelection);
    EXPECT_EQ(model().m_nSelectedCount, 2);

    // Clearing counts the selected records (columns aside) and leaves no mark anywhere.
    platform::Rect area;
    onStaff(0);
    EXPECT_EQ(model::ClearSelection(model(), 0, &area), 3);
    // The rectangle comes back as the area that lost its marks and needs repainting.
    EXPECT_FALSE(area.isEmpty());
    b = staff();
    EXPECT_EQ(selectedOf(b, "stem"), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(selectedOf(b, "vrte"), (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(b.flags() & model::kStaffHoldsSelection);
    EXPECT_EQ(systemFlags(0) & 0xC0, 0);
    EXPECT_EQ(pageFlags() & model::kPageHoldsSelection, 0);
}

TEST_F(Gestures, BandsOverSeveralSystemsOrEnclosingOneSelectWholeSystems) {
    threeQuarters();
    struct Case {
        const char* name;
        platform::Point from, to;
        std::vector<int> whole;  // systems selected whole
    };
    // GetSystemRect answers for the row's current system, so each rectangle is taken right after
    // its system has been selected.
    platform::Rect first, second;
    onStaff(0, 0);
    model().GetSystemRect(0, &first);
    onStaff(0, 1);
    model().GetSystemRect(0, &second);
    // The first band starts in the lower staff of system 0 and ends in the upper staff of system
    // 1. The second spans the full height of system 0 with a margin of 5, but only the first 50
    // units of its width. The third stays within one system.
    const Case cases[] = {
        {"over two systems", at(0.4, 130, 1, 0), at(0.6, 130, 0, 1), {0, 1}},
        {"enclosing one", {first.left - 5, first.top - 5}, {first.left + 50, first.bottom + 5}, {0}},
        {"inside one", at(0.25, 140), at(0.55, 120), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The earlier band's selection is not cleared in between, so each case also checks that a
        // new band replaces it: after the last one no system may still be marked whole.
        ASSERT_TRUE(band(c.from, c.to));
        // Looks one system beyond those the bands touch, to catch marks that spread too far.
        for (int s = 0; s < 3; ++s) {
            const bool whole = std::find(c.whole.begin(), c.whole.end(), s) != c.whole.end();
            EXPECT_EQ((systemFlags(s) & model::kSystemWhollySelected) != 0, whole) << "system " << s;
        }
    }
    // The same band again changes nothing and asks for no repaint.
    platform::Point from = at(0.25, 140), to = at(0.55, 120);
    ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, from);
    // Done without the band helper because the rectangle itself is the result here: SelectArea
    // changes it into the area to repaint.
    platform::Rect r{from.x, from.y, to.x, to.y};
    model::SelectArea(model(), 0, r, true, 4);
    EXPECT_TRUE(r.isEmpty()) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
}

TEST_F(Gestures, RecordAtPointLetsSmallSymbolsBeatSpannersAndTheLaterOfEqualsWin) {
    threeQuarters();
    store::ScorePartBlockRef part = store::CurrentScorePartBlock(*model().GetContext(), 0);
    part.setFlags(std::uint8_t(part.flags() | store::kPlaceSpannersAsGiven));
    // Two hairpins, then laid over the middle column by hand.
    std::vector<int> hairpins;
    for (int i = 0; i < 2; ++i) {
        // The hairpins are inserted apart, at 0.1 to 0.3 and 0.6 to 0.8 of the width, and get
        // their common box only below.
        const platform::Point from = at(0.1 + 0.5 * i, 132), to = at(0.3 + 0.5 * i, 130);
        onStaff(0);
        const int pair = store::InsertLineSymbol(*model().GetContext(), {std::int16_t(from.x), std::int16_t(from.y),
                                                 std::int16_t(to.x), std::int16_t(to.y)}, store::kTypeHairpin, 0, false,
                                                 false, false);
        ASSERT_GT(pair, 0);
    }
    store::StaffBlockRef b = staff();
    const std::vector<int> columns = offsetsOf(b, "vrte");
    const store::ShortRect column = store::loadShortRect(b.record(columns[1]) + 8);
    // Offsets are collected after both insertions, because inserting a record shifts those behind
    // it.
    hairpins = offsetsOf(b, "dyna");
    ASSERT_EQ(hairpins.size(), 2u);
    // Both hairpins get the same box: the middle column's height, and 200 units more on either
    // side. With equal boxes only their order in the stream can decide between them.
    for (int h : hairpins)
        store::storeShortRect(b.record(h) + 8, {std::int16_t(column.left - 200), column.top,
                                                std::int16_t(column.right + 200), column.bottom});
    platform::Rect origin;
    model().GetStaffRect(0, &origin);
    // The point is a page point, while the column's box is relative to the staff, so the staff's
    // corner is added.
    platform::Point p{origin.left + column.left + 2, origin.top + column.top + 2};
    EXPECT_EQ(model::RecordAtPoint(model(), 0, p), offsetsOf(b, "stem")[1]) << "the note beats the hairpins";
    EXPECT_EQ(p.x, column.left + 2) << "the point is made staff-relative";
    // Set anew because the call above changed the point. 100 units left of the column is outside
    // its box but still inside the hairpins, which reach 200 to the left.
    p = {origin.left + column.left - 100, origin.top + column.top + 2};
    EXPECT_EQ(model::RecordAtPoint(model(), 0, p), hairpins[1]) << "of two hairpins the later wins";
}

TEST_F(Gestures, AClickInSelectModeSelectsTheColumnUnderItAndNothingElse) {
    threeQuarters();
    // Selects the first two columns first, so the click on the third has marks to take away as
    // well as marks to set.
    ASSERT_TRUE(band(at(0.25, 140), at(0.55, 120)));
    store::StaffBlockRef b = staff();
    const int third = offsetsOf(b, "stem")[2];
    platform::Rect origin;
    model().GetStaffRect(0, &origin);
    const store::ShortRect box = store::loadShortRect(b.record(third) + 8);
    // Record boxes are relative to the staff; adding the staff's corner and a unit or two gives a
    // page point just inside the stem's box.
    const platform::Rect area = ScoreGesture::SelectAtPoint(model(), {origin.left + box.left + 1, origin.top + box.top + 2}, false);
    EXPECT_FALSE(area.isEmpty());
    b = staff();
    EXPECT_EQ(selectedOf(b, "stem"), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(selectedOf(b, "vrte"), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(systemFlags(0) & 0xC0, model::kSystemPartlySelected);
}

TEST_F(Gestures, AutoScrollFollowsThePointerPastTheWindowEdgeAtABoundedPace) {
    const platform::Rect window{0, 0, 800, 600};
    struct Case {
        platform::Point client, step;
    } cases[] = {{{400, 300}, {0, 0}}, {{-10, 300}, {-10, 0}}, {{810, 650}, {11, 48}}, {{400, -500}, {0, -48}}};
    // The step is the distance past the edge, cut to 48 either way. At x = 810 the last column
    // inside is 799, giving 11; at y = 650 the distance is 51, which becomes 48. On the left, -10
    // gives -10, and -500 above becomes -48.
    for (const Case& c : cases) {
        const platform::Point s = ScoreGesture::AutoScrollStep(window, c.client);
        EXPECT_EQ(s.x, c.step.x) << c.client.x << "," << c.client.y;
        EXPECT_EQ(s.y, c.step.y) << c.client.x << "," << c.client.y;
    }
}

// --- Change-mode drag of the selection ---

TEST_F(Gestures, DraggingTheSelectionMovesEveryNoteByWholeStepsAsOneUndoStep) {
    threeQuarters();
    ASSERT_GT(click(at(0.5, 128, 1), {kNote1_4}), 0);  // a note in the second staff too
    const auto before0 = staffBytes(0), before1 = staffBytes(1);
    ASSERT_TRUE(band(at(0.25, 140, 0), at(0.55, 124, 1)));
    // Taken with the selection in place, as the bytes are compared after the band has been drawn
    // again.
    const auto selected0 = staffBytes(0), selected1 = staffBytes(1);
    std::vector<int> start;
    store::StaffBlockRef b = staff(0);
    // Byte 9 of a note record is its step on the staff, on the same scale as at(): 128 is the
    // bottom line.
    for (int n : offsetsOf(b, "not~")) start.push_back(b.record(n)[9]);

    const platform::Point press = at(0.3, 132);
    onStaff(0);
    ChangeDragTracker tracker;
    EXPECT_FALSE(tracker.Begin(model(), press, kChange)) << "without the chord bit a press is the dispatch's";
    ASSERT_TRUE(tracker.Begin(model(), press, kChange | kChord));
    const int height = model::ComputeStaffMetrics(model(), 0, nullptr).height;
    // A quarter of the staff's height is two of its eight half spaces; y falls as the pointer goes
    // up.
    EXPECT_TRUE(tracker.Track({press.x, press.y - height / 4}));  // two steps up
    EXPECT_EQ(tracker.AppliedSteps(), 2);
    // What the view repaints takes in the heads where they were: the lower staff's note sat on
    // its bottom line, half a space below the system (a copy of it stayed on the screen).
    const platform::Point below = at(0.5, 126, 1);
    // Asked for while the drag is still running, before End.
    const platform::Rect repaint = tracker.Repaint();
    EXPECT_TRUE(below.x >= repaint.left && below.x < repaint.right && below.y >= repaint.top && below.y < repaint.bottom);
    bool edited = false;
    EXPECT_EQ(tracker.End(&edited), 0);
    EXPECT_TRUE(edited);
    // The staff and the note offsets are read again after the drag instead of reusing those from
    // before it.
    b = staff(0);
    const std::vector<int> notes = offsetsOf(b, "not~");
    EXPECT_EQ(b.record(notes[0])[9], start[0] + 2);
    EXPECT_EQ(b.record(notes[1])[9], start[1] + 2);
    EXPECT_EQ(b.record(notes[2])[9], start[2]) << "the unselected note stays";
    store::StaffBlockRef lower = staff(1);
    // The lower note began on the bottom line, 128, so two steps up give 130.
    EXPECT_EQ(lower.record(offsetsOf(lower, "not~")[0])[9], 130) << "the same steps in the other staff";

    doc.OnEditUndo();
    // Undo drops the selection; the same band gives it back.
    ASSERT_TRUE(band(at(0.25, 140, 0), at(0.55, 124, 1)));
    EXPECT_EQ(staffBytes(0), selected0);
    EXPECT_EQ(staffBytes(1), selected1);
    (void)before0, (void)before1;
}

TEST_F(Gestures, ASubStepDragOfNotesRecordsNoStepButOneThatMovedRestsCanBeUndone) {
    threeQuarters();
    ASSERT_TRUE(band(at(0.25, 140), at(0.55, 120)));
    const auto selected = staffBytes(0);
    const platform::Point press = at(0.3, 132);
    onStaff(0);
    ChangeDragTracker tracker;
    ASSERT_TRUE(tracker.Begin(model(), press, kChange | kChord));
    // Two units are less than half a step here, so the pointer's move rounds to no step at all.
    tracker.Track({press.x, press.y - 2});
    // Starts as true so the check shows that End writes false, not that it leaves the flag alone.
    bool edited = true;
    tracker.End(&edited);
    EXPECT_FALSE(edited);
    EXPECT_EQ(staffBytes(0), selected);
    // No step: Undo takes back the last note inserted.
    doc.OnEditUndo();
    // Three notes were inserted. If the drag had left an undo step, this undo would have used it
    // up and three would remain.
    EXPECT_EQ(offsetsOf(staff(0), "not~").size(), 2u);

    // Rests: a drag of a few units moves them, and Undo brings them back.
    ASSERT_GT(click(at(0.85, 132), {kRest1_2 + 1}), 0);
    ASSERT_TRUE(band(at(0.82, 140), at(0.9, 120)));
    const auto withRest = staffBytes(0);
    store::StaffBlockRef b = staff(0);
    // The rest at 0.85 stands to the right of the quarters, so it is the last stem in the stream.
    const int rest = offsetsOf(b, "stem").back();
    const store::ShortRect box = store::loadShortRect(b.record(rest) + 8);
    platform::Rect origin;
    model().GetStaffRect(0, &origin);
    const platform::Point restPress{origin.left + box.left + 1, origin.top + box.top + 2};
    ASSERT_TRUE(tracker.Begin(model(), restPress, kChange | kChord));
    // Unlike the notes, the rest follows the pointer unit by unit: 3 units down move its box by 3,
    // with no rounding to steps.
    EXPECT_TRUE(tracker.Track({restPress.x, restPress.y + 3}));
    tracker.End(&edited);
    EXPECT_TRUE(edited);
    b = staff(0);
    EXPECT_EQ(store::loadShortRect(b.record(rest) + 8).top, box.top + 3);
    doc.OnEditUndo();
    ASSERT_TRUE(band(at(0.82, 140), at(0.9, 120)));
    EXPECT_EQ(staffBytes(0), withRest);
}

TEST_F(Gestures, PackRelativeOffsetRoundsToTheNearestStep) {
    // A staff 80 units high: 10 units a step, 128 the bottom line, 136 the top line.
    struct Case {
        int dy, position;
    } cases[] = {{0, 136}, {80, 128}, {5, 136}, {6, 135}, {-15, 138}, {-14, 137}, {120, 124}};
    // The distance counts down from the top line, and an exact half goes to the higher position. 5
    // units down stay at 136 while 6 give 135; 15 units up give 138 while 14 give 137. Positions
    // outside the staff go on in the same way: 120 down is 124.
    for (const Case& c : cases) EXPECT_EQ(ChangeDragTracker::PackRelativeOffset(80, c.dy), c.position) << c.dy;
}

// --- Beam Notes ---

struct BeamCase {
    const char* name;
    std::vector<int> notes;  // commands from left to right
    std::vector<int> beamData;  // byte 20 of each stem after beaming
    // The numbers of 'beam' and 'bea~' records expected in the staff afterwards.
    int beams, continuations;
};

// Takes WithParamInterface, not TestWithParam, because Gestures already derives from testing::Test
// and a second copy of that base would be ambiguous.
class BeamNotesTest : public Gestures, public ::testing::WithParamInterface<BeamCase> {};

TEST_P(BeamNotesTest, SelectedNotesAreBeamedAsOneUndoStep) {
    const BeamCase& c = GetParam();
    // The notes stand 0.08 of the width apart from 0.2 on. The longest case has five, so the last
    // is at 0.52, well inside the band below.
    for (std::size_t i = 0; i < c.notes.size(); ++i) ASSERT_GT(click(at(0.2 + 0.08 * double(i), 132), {c.notes[i]}), 0);
    ASSERT_TRUE(band(at(0.15, 142), at(0.9, 120)));
    const auto selected = staffBytes();
    onStaff(0);
    // The step is opened and closed here, around the call to BeamNotes, so that one undo takes
    // back everything the command did.
    ASSERT_EQ(model().BeginUndoStep(32), 1);
    const int beamed = model::BeamNotes(model());
    model().EndUndoStep(1);
    // The call returns how many stems it beamed, which is the number of entries other than -1.
    // With a quarter between two pairs of eighths that is 5 - 1 = 4.
    EXPECT_EQ(beamed, int(c.beamData.size()) - int(std::count(c.beamData.begin(), c.beamData.end(), -1)));
    store::StaffBlockRef b = staff();
    std::vector<int> data;
    // Bit 1 of byte 18 says that the stem is beamed. Byte 20 is looked at only then; the other
    // stems are written as -1.
    for (int stem : offsetsOf(b, "stem")) data.push_back(b.record(stem)[18] & 0x02 ? b.record(stem)[20] : -1);
    EXPECT_EQ(data, c.beamData);
    EXPECT_EQ(offsetsOf(b, "beam").size(), std::size_t(c.beams));
    EXPECT_EQ(offsetsOf(b, "bea~").size(), std::size_t(c.continuations));
    doc.OnEditUndo();
    ASSERT_TRUE(band(at(0.15, 142), at(0.9, 120)));
    EXPECT_EQ(staffBytes(), selected);
}

// In beamData the first stem of a group has nothing in its high four bits and the last has nothing
// in its low four. A group has one 'beam' record and a 'bea~' for each further stem: four eighths
// give 1 and 3, two pairs give 2 and 2. The quarter keeps -1 and ends the group before it.
const BeamCase kBeamCases[] = {
    {"four_eighths", {kNote1_8, kNote1_8, kNote1_8, kNote1_8}, {0x01, 0x11, 0x11, 0x10}, 1, 3},
    {"a_quarter_splits_the_group", {kNote1_8, kNote1_8, kNote1_4, kNote1_8, kNote1_8}, {0x01, 0x10, -1, 0x01, 0x10}, 2, 2},
    {"eighth_then_sixteenths", {kNote1_8, 16405, 16405}, {0x01, 0x22, 0x20}, 1, 2},
};

// The case names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Beams, BeamNotesTest, ::testing::ValuesIn(kBeamCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Gestures, BeamingPartOfAGroupDissolvesTheWholeOldGroupFirst) {
    for (double x : {0.2, 0.3, 0.4, 0.5}) ASSERT_GT(click(at(x, 132), {kNote1_8}), 0);
    ASSERT_TRUE(band(at(0.15, 142), at(0.6, 120)));
    onStaff(0);
    ASSERT_EQ(model::BeamNotes(model()), 4);
    // The new band starts at 0.35, so of the stems at 0.2, 0.3, 0.4 and 0.5 it leaves only those
    // at 0.4 and 0.5 selected.
    ASSERT_TRUE(band(at(0.35, 142), at(0.6, 120)));  // the last two only
    onStaff(0);
    ASSERT_EQ(model::BeamNotes(model()), 2);
    store::StaffBlockRef b = staff();
    std::vector<int> flags;
    // In these two bits 0x02 stands for a stem in a beam and 0x01 for one without, as the first
    // two stems have after the old group is gone.
    for (int stem : offsetsOf(b, "stem")) flags.push_back(b.record(stem)[18] & 0x03);
    EXPECT_EQ(flags, (std::vector<int>{0x01, 0x01, 0x02, 0x02})) << "the first two lost their beam";
    EXPECT_EQ(offsetsOf(b, "beam").size(), 1u);
    // One 'beam' and one 'bea~' make up a group of two, so no record of the old group of four is
    // left over.
    EXPECT_EQ(offsetsOf(b, "bea~").size(), 1u);
}

TEST_F(Gestures, StemDurationsCountDotsTupletsAndWholeMeasureRests) {
    ASSERT_GT(click(at(0.3, 132), {kNote1_4}), 0);
    ASSERT_GT(click(at(0.6, 132), {kRest1_2 + 1}), 0);
    store::StaffBlockRef b = staff();
    const int note = offsetsOf(b, "stem")[0], rest = offsetsOf(b, "stem")[1];
    const platform::Fraction threeFour{3, 4};
    // Selects the staff anew on each call, because the duration is worked out for a stem offset in
    // the row's current staff.
    const auto duration = [&](int stem) {
        onStaff(0);
        return model::StemDurationWithTuplets(model(), 0, stem, threeFour);
    };
    // The test writes the note value and dots straight into the record. A half with two dots lasts
    // 1/2 + 1/4 + 1/8 = 7/8.
    b.record(note)[16] = 3;  // a half
    b.record(note)[17] = 2;  // double-dotted
    EXPECT_EQ(duration(note).numerator, 7u);
    EXPECT_EQ(duration(note).denominator, 8u);
    onStaff(0);
    const int tuplet = store::InsertStemAttachment(*model().GetContext(), 0, note, store::kTypeTuplet, 9, 1, 0, 0);
    ASSERT_GT(tuplet, 0);
    // The inserted tuplet record changed the stream, so the staff is fetched again, and the rest's
    // offset is looked up anew below.
    b = staff();
    // Three in the time of two: the duration is multiplied by 2/3, so 7/8 becomes 14/24, which is
    // left unreduced.
    b.record(tuplet)[24] = 3, b.record(tuplet)[25] = 2;
    EXPECT_EQ(duration(note).numerator, 14u) << "unreduced";
    EXPECT_EQ(duration(note).denominator, 24u);
    const int restNow = offsetsOf(b, "stem")[1];
    (void)rest;
    // With the high bit set the low bits count bars: 4 bars of 3/4 make 12/4.
    b.record(restNow)[16] = 0x80 | 4;  // four bars' rest
    EXPECT_EQ(duration(restNow).numerator, 12u);
    EXPECT_EQ(duration(restNow).denominator, 4u);
    // On a rest the whole-note value means the whole measure, so the answer is the 3/4 passed in
    // and not 4/4.
    b.record(restNow)[16] = 2;  // a whole-measure rest lasts the measure
    EXPECT_EQ(duration(restNow).numerator, 3u);
    EXPECT_EQ(duration(restNow).denominator, 4u);
}

TEST_F(Gestures, AMarkingClickedOnASelectedStemGoesOntoEverySelectedStem) {
    threeQuarters();
    ASSERT_TRUE(band(at(0.25, 142), at(0.55, 120)));
    const auto selected = staffBytes();
    store::StaffBlockRef b = staff();
    const std::vector<int> stems = offsetsOf(b, "stem");
    const store::ShortRect box = store::loadShortRect(b.record(stems[0]) + 8);
    platform::Rect origin;
    model().GetStaffRect(0, &origin);
    // One point just inside the bottom of the first stem's box and one just inside its top. Where
    // the click falls in the box decides on which side the mark goes.
    const platform::Point below{origin.left + box.left + 1, origin.top + box.bottom - 1};
    const platform::Point above{origin.left + box.left + 1, origin.top + box.top + 1};
    const auto staccato = [&] {
        std::vector<int> v;
        store::StaffBlockRef s = staff();
        // The top two bits of byte 21 hold the staccato: 0 for none, 2 for above and 3 for below.
        for (int stem : offsetsOf(s, "stem")) v.push_back(s.record(stem)[21] >> 6);
        return v;
    };
    palette.ReleaseButtons(true);
    palette.SetEditMode(kModeMask, kInsert);
    palette.SelectCommand(16434);  // Staccato
    onStaff(0);
    MarkingEditor editor(model(), palette);
    ASSERT_EQ(editor.FindPressedCommand(), 16434);
    EXPECT_TRUE(editor.Run(&below));
    EXPECT_EQ(staccato(), (std::vector<int>{3, 3, 0})) << "below the middle: side code 3";
    onStaff(0);
    // The second click moves the marks to the other side; it neither adds a second mark nor takes
    // the first one off.
    EXPECT_TRUE(MarkingEditor(model(), palette).Run(&above));
    EXPECT_EQ(staccato(), (std::vector<int>{2, 2, 0}));
    // Each Run made a step of its own, so it takes two undos to get back to the unmarked stems.
    doc.OnEditUndo();
    doc.OnEditUndo();
    ASSERT_TRUE(band(at(0.25, 142), at(0.55, 120)));
    EXPECT_EQ(staffBytes(), selected);

    // Delete by Group takes it off again; with nothing selected nothing changes and no step is left.
    onStaff(0);
    // Puts the staccato back on, as the undos above removed it; the band drawn since then supplies
    // the selected stems.
    ASSERT_TRUE(MarkingEditor(model(), palette).Run(&below));
    palette.ReleaseButtons(true);
    palette.SetEditMode(kModeMask, kDeleteByGroup);
    palette.SelectCommand(16434);
    ASSERT_EQ(MarkingEditor(model(), palette).FindPressedCommand(), 16434);
    onStaff(0);
    EXPECT_TRUE(MarkingEditor(model(), palette).Run(&below));
    EXPECT_EQ(staccato(), (std::vector<int>{0, 0, 0}));
    onStaff(0);
    model::ClearSelection(model(), 0, nullptr);
    // Taken after the selection is cleared, since clearing changes the mark bits in the records.
    const auto cleared = staffBytes();
    onStaff(0);
    EXPECT_FALSE(MarkingEditor(model(), palette).Run(nullptr));
    EXPECT_EQ(staffBytes(), cleared);
}

TEST(StemMarks, TremoloSkipsWholeNotesAndBowingsKeepAnExistingBow) {
    // The mark functions work on the bytes of one stem record alone, so a zeroed array will do and
    // no document is needed.
    std::uint8_t stem[36] = {};
    stem[16] = 2;  // a whole note
    EXPECT_FALSE(MarkingEditor::ApplyStemMark(stem, 16444, 0));
    stem[16] = 4;
    EXPECT_TRUE(MarkingEditor::ApplyStemMark(stem, 16444, 0));
    EXPECT_EQ(stem[26] & 7, 2);
    stem[25] = 0x80;  // a down bow
    EXPECT_FALSE(MarkingEditor::ApplyStemMark(stem, 16549, 0)) << "no second down bow";
    stem[25] = 0x40;  // an up bow
    EXPECT_FALSE(MarkingEditor::ApplyStemMark(stem, 16550, 0)) << "no second up bow";
    // The stem still has the up bow here. Only the same bow again is refused; the other one
    // replaces it, taking the top two bits of byte 25 from 1 to 2.
    EXPECT_TRUE(MarkingEditor::ApplyStemMark(stem, 16549, 0));
    EXPECT_EQ(stem[25] >> 6, 2);
    EXPECT_FALSE(MarkingEditor::RemoveStemMark(stem, 16549)) << "bowings have no removal";
}

TEST_F(Gestures, TheEyedropperMakesThePickedSymbolsCommandCurrentInInsertMode) {
    ASSERT_GT(click(at(0.3, 132), {kNote1_4}), 0);
    ASSERT_GT(click(at(0.5, 130), {kNote1_8, kLeftBeam}), 0);
    ASSERT_GT(click(at(0.7, 132), {kRest1_2}), 0);
    store::StaffBlockRef b = staff();
    const std::vector<int> stems = offsetsOf(b, "stem");
    platform::Rect origin;
    model().GetStaffRect(0, &origin);
    // Each case names a stem by its place in the stream and the commands that must be pressed
    // after the pick. A beamed eighth needs two: its note value and the beam.
    struct Case {
        int stem;
        std::vector<int> pressed;
    } cases[] = {{0, {kNote1_4}}, {1, {kNote1_8, kLeftBeam}}, {2, {kRest1_2}}};
    for (const Case& c : cases) {
        palette.ReleaseButtons(true);
        // Starts from a delete mode with no button pressed, so both the pressed commands and the
        // change to Insert must come from the pick.
        palette.SetEditMode(kModeMask, kDeleteAny);
        onStaff(0);
        const store::ShortRect box = store::loadShortRect(staff().record(stems[std::size_t(c.stem)]) + 8);
        onStaff(0);
        const platform::Point p{origin.left + box.left + 1, origin.top + (box.top + box.bottom) / 2};
        ASSERT_TRUE(PickSymbolKind(model(), palette, p)) << c.stem;
        for (int command : c.pressed) EXPECT_TRUE(palette.IsCommandPressedAndEnabled(command)) << command;
        EXPECT_EQ(palette.EditMode() & kModeMask, kInsert);
    }
    // Nothing under the point: the palette stays as it was.
    palette.SetEditMode(kModeMask, kDeleteAny);
    onStaff(0);
    EXPECT_FALSE(PickSymbolKind(model(), palette, at(0.9, 150)));
    EXPECT_EQ(palette.EditMode() & kModeMask, kDeleteAny);
}

TEST_F(Gestures, AMovedTextIsAnEditAndMayHangPastTheStaffWithItsAnchorOnTheEdge) {
    const platform::Point p = at(0.8, 148);
    onStaff(0);
    ASSERT_GE(model().BeginUndoStep(512), 1);
    // The -1 stands for no existing record; Insert returns the offset of the text it makes, or a
    // negative number if it fails.
    const int text = model::CTextCursor(&model(), 0, -1).Insert({p.x, p.y, p.x + 200, p.y + 40}, "Allegro");
    model().EndUndoStep(1);
    ASSERT_GE(text, 0);
    // Taken after the insertion, so that the undo below is held to the drag alone and must leave
    // the text standing.
    const auto before = staffBytes();
    store::StaffBlockRef b = staff();
    const store::ShortRect box = store::loadShortRect(b.record(text) + 8);
    platform::Rect origin;
    model().GetStaffRect(0, &origin);
    const platform::Point press{origin.left + box.left + 2, origin.top + box.top + 2};
    onStaff(0);
    ScoreGesture gesture;
    ASSERT_TRUE(gesture.BeginDrag(model(), kEditShape, 1, press, zoom));
    EXPECT_EQ(gesture.kind(), ScoreGesture::kSymbolDrag);
    gesture.Move({press.x + 100, press.y + 30});
    const MouseAnswer moved = gesture.Release({press.x + 100, press.y + 30});
    EXPECT_TRUE(moved.edited) << "the view marks the document modified";
    b = staff();
    EXPECT_EQ(store::loadShortRect(b.record(text) + 8).left, box.left + 100);
    EXPECT_EQ(store::loadShortRect(b.record(text) + 8).top, box.top + 30);
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(), before);

    // Past the right edge: the box goes along, the anchor stays on the staff.
    onStaff(0);
    // The same press point still holds, because the undo put the text back where it was.
    ASSERT_TRUE(gesture.BeginDrag(model(), kEditShape, 1, press, zoom));
    const int width = origin.width();
    // The text starts near 0.8 of the width. Dragged a full width further it begins far beyond the
    // staff's right edge.
    gesture.Move({press.x + width, press.y});
    gesture.Release({press.x + width, press.y});
    b = staff();
    const store::ShortRect far = store::loadShortRect(b.record(text) + 8);
    EXPECT_GT(far.left, width);
    // Bytes 6 and 7 hold the anchor as a signed distance from the box's left edge. With the box
    // past the edge that distance has to be negative for the anchor to stay within the width.
    EXPECT_LT(far.left + store::loadI16(b.record(text) + 6), width) << "anchor on the staff";
}

// --- Edit Shape drags ---

TEST_F(Gestures, AColumnDraggedOntoItsLeftNeighbourStopsOneUnitRightOfIt) {
    threeQuarters();
    store::StaffBlockRef b = staff();
    const std::vector<int> columns = offsetsOf(b, "vrte");
    const store::ShortRect left = store::loadShortRect(b.record(columns[0]) + 8);
    const int stem = offsetsOf(b, "stem")[1];
    const store::ShortRect stemBox = store::loadShortRect(b.record(stem) + 8);
    platform::Rect origin;
    model().GetStaffRect(0, &origin);
    const auto before = staffBytes();
    const platform::Point press{origin.left + stemBox.left + 1, origin.top + (stemBox.top + stemBox.bottom) / 2};

    SymbolDrag drag(model(), zoom);
    ASSERT_TRUE(drag.Begin(press));
    EXPECT_EQ(drag.DraggedRecord(), columns[1]) << "a stem picks its column";
    EXPECT_NE(model().IsDragInProgress(), 0);
    platform::Rect area;
    // 2000 units is much further than the neighbour allows, so the position reached is set by the
    // stop and not by the pointer.
    EXPECT_TRUE(drag.Track({press.x - 2000, press.y}, &area));
    b = staff();
    EXPECT_EQ(store::loadShortRect(b.record(columns[1]) + 8).left, left.right + 1);
    EXPECT_TRUE(drag.End(&area));
    EXPECT_EQ(model().IsDragInProgress(), 0);

    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(), before);

    // Released where it started: no step, so Undo takes back the last note.
    SymbolDrag still(model(), zoom);
    ASSERT_TRUE(still.Begin(press));
    // Goes away and comes back, so that the drag really moved something before it ended where it
    // began. What counts is the final position, not whether the column ever moved.
    still.Track({press.x - 40, press.y}, &area);
    still.Track(press, &area);
    EXPECT_FALSE(still.End(&area));
    EXPECT_EQ(staffBytes(), before);
    doc.OnEditUndo();
    // Two of the three columns remain, which shows that the undo took the last insertion and met
    // no step from the drag.
    EXPECT_EQ(offsetsOf(staff(), "vrte").size(), 2u);
}

// The tags of the staff's top-level records in stream order, group and end records left out.
std::string topLevelTags(store::StaffBlockRef b) {
    // Gives the order of the stream as text, for example "vrte vrte text vrte". Stems are skipped
    // because they belong to the column before them, and records of another shape than Full
    // because they belong to a group.
    std::string out;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord t = store::loadTag(b.record(off));
        if (store::recordShape(t) != store::RecordShape::Full || t == tagWord("stem") || t == tagWord("sbeg") ||
            t == tagWord("send"))
            continue;
        if (!out.empty()) out += ' ';
        out.append(reinterpret_cast<const char*>(b.record(off)), 4);
    }
    return out;
}

TEST_F(Gestures, DraggedSymbolsAndColumnsTakeTheirPlaceInTheStreamByX) {
    threeQuarters();
    const platform::Point p = at(0.55, 148);
    onStaff(0);
    ASSERT_GE(model().BeginUndoStep(512), 1);
    // The text goes in at 0.55, between the columns at 0.5 and 0.7, which is why it stands before
    // the last column in the stream.
    const int text = model::CTextCursor(&model(), 0, -1).Insert({p.x, p.y, p.x + 60, p.y + 40}, "dolce");
    model().EndUndoStep(1);
    ASSERT_GE(text, 0);
    ASSERT_EQ(topLevelTags(staff()), "vrte vrte text vrte");
    const auto before = staffBytes();
    platform::Rect origin;
    model().GetStaffRect(0, &origin);

    // The text dragged past the last column follows it in the stream; Undo restores the bytes.
    store::StaffBlockRef b = staff();
    const store::ShortRect box = store::loadShortRect(b.record(text) + 8);
    const platform::Point press{origin.left + box.left + 2, origin.top + box.top + 2};
    // Three tenths of the width take the text from about 0.55 to 0.85, past the last column at
    // 0.7.
    const int pastLast = origin.width() * 3 / 10;
    ScoreGesture gesture;
    onStaff(0);
    ASSERT_TRUE(gesture.BeginDrag(model(), kEditShape, 1, press, zoom));
    gesture.Move({press.x + pastLast, press.y});
    EXPECT_TRUE(gesture.Release({press.x + pastLast, press.y}).edited);
    EXPECT_EQ(topLevelTags(staff()), "vrte vrte vrte text");
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(), before);

    // The middle column dragged right past the text (not past its neighbour) goes after it.
    b = staff();
    const int stem = offsetsOf(b, "stem")[1];
    const store::ShortRect stemBox = store::loadShortRect(b.record(stem) + 8);
    const platform::Point grip{origin.left + stemBox.left + 1, origin.top + (stemBox.top + stemBox.bottom) / 2};
    SymbolDrag drag(model(), zoom);
    ASSERT_TRUE(drag.Begin(grip));
    platform::Rect area;
    // A tenth of the width takes the column from 0.5 to 0.6: past the text at 0.55 but short of
    // the next column at 0.7.
    ASSERT_TRUE(drag.Track({grip.x + origin.width() / 10, grip.y}, &area));
    EXPECT_TRUE(drag.End(&area));
    EXPECT_EQ(topLevelTags(staff()), "vrte text vrte vrte");
    EXPECT_EQ(offsetsOf(staff(), "stem").size(), 3u) << "the column's stem travels with it";
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(), before);
}

TEST_F(Gestures, ATieFromTheLastNoteOfASystemRunsIntoTheNextSystem) {
    // One note close to the end of the first system and one in the next, so the tie finds no later
    // note in its own system.
    ASSERT_GT(click(at(0.9, 132), {kNote1_4}), 0);
    ASSERT_GT(click(at(0.3, 132, 0, 1), {kNote1_4}), 0);
    const auto first = staffBytes(0, 0), second = staffBytes(0, 1);
    ASSERT_GT(click(at(0.9, 132), {16414}), 0);

    store::StaffBlockRef b = staff(0, 0);
    ASSERT_EQ(offsetsOf(b, "tieb").size(), 1u);
    EXPECT_TRUE(offsetsOf(b, "tie-").empty());
    const std::uint8_t* begin = b.record(offsetsOf(b, "tieb")[0]);
    EXPECT_EQ(begin[18] & 1, 1) << "marked as running on";
    // The begin and end records lie in different staff blocks, and this number, equal in both, is
    // what joins them.
    const std::uint16_t link = store::loadU16(begin + 16);
    // In byte 11 the high four bits describe a tie starting at the note and the low four one
    // ending there. A start of 0x90 therefore has 0x09 at the other note, and 0xA0 has 0x0A.
    const int startBits = b.record(offsetsOf(b, "not~")[0])[11];
    EXPECT_TRUE(startBits == 0x90 || startBits == 0xA0) << startBits;

    b = staff(0, 1);
    ASSERT_EQ(offsetsOf(b, "tie-").size(), 1u);
    EXPECT_EQ(store::loadU16(b.record(offsetsOf(b, "tie-")[0]) + 16), link);
    EXPECT_EQ(b.record(offsetsOf(b, "tie-")[0])[18] & 1, 1) << "the end is marked too, so it is drawn";
    EXPECT_EQ(b.record(offsetsOf(b, "not~")[0])[11], startBits >> 4) << "the end's bits match the start's side";

    doc.OnEditUndo();
    // The tie wrote to staves of two systems, yet one undo must restore both.
    EXPECT_EQ(staffBytes(0, 0), first);
    EXPECT_EQ(staffBytes(0, 1), second);

    // The right button turns the side over across a system as it does within one.
    onStaff(0, 0);
    const int note = offsetsOf(staff(0, 0), "not~")[0];
    onStaff(0, 0);
    // With its last argument true the call turns an existing tie over or makes one on the other
    // side. Here the undo has taken the tie away, but its side is still judged against the first
    // one: 0x90 ^ 0x30 is 0xA0, and the reverse.
    ASSERT_EQ(view::ClickInsertTie(model(), note, -1, true), 1);
    EXPECT_EQ(staff(0, 0).record(note)[11], startBits ^ 0x30) << "the other side";
    EXPECT_EQ(staff(0, 1).record(offsetsOf(staff(0, 1), "not~")[0])[11], (startBits ^ 0x30) >> 4);
}

TEST_F(Gestures, ARecordRunMovesOnlyToARecordStartOutsideItself) {
    threeQuarters();
    store::StaffBlockRef b = staff();
    const std::vector<int> columns = offsetsOf(b, "vrte");
    const int afterFirst = columns[1];
    int columnRun = 0;  // the column with its stem and note
    // Counts the records from the first column up to the second, which is the number MoveRecordRun
    // needs to take the column whole.
    for (int off = columns[0]; off < afterFirst; off = store::streams::nextRecord(b, off)) ++columnRun;
    const auto before = staffBytes();
    struct Case {
        int from, to, count;
        bool moves;
    } cases[] = {
        {columns[0], afterFirst, columnRun, false},     // just after itself
        {columns[0], columns[0] + 1, columnRun, false},  // inside a record
        {columns[0], columns[0], columnRun, false},     // onto itself
        {0, columns[1], 1, false},                      // 'sbeg' stays
        {columns[0], columns[1], 0, false},             // nothing to move
    };
    // A refused move must return false and leave the staff byte for byte as it was, so nothing may
    // be written before the checks are done.
    for (const Case& c : cases) {
        onStaff(0);
        EXPECT_EQ(model::MoveRecordRun(model(), 0, c.from, c.to, c.count), c.moves) << c.from << " -> " << c.to;
        EXPECT_EQ(staffBytes(), before);
    }
    // Moving the first column behind the third and back gives the stream back.
    onStaff(0);
    // The target is the record that the run is to stand in front of; the 'send' record therefore
    // puts the column last.
    ASSERT_TRUE(model::MoveRecordRun(model(), 0, columns[0], offsetsOf(staff(), "send")[0], columnRun));
    // The moved run ends where 'send' begins, so its start is that offset less the run's length in
    // bytes.
    EXPECT_EQ(offsetsOf(staff(), "vrte")[2], offsetsOf(staff(), "send")[0] - (afterFirst - columns[0]));
    onStaff(0);
    ASSERT_TRUE(model::MoveRecordRun(model(), 0, offsetsOf(staff(), "vrte")[2], columns[0], columnRun));
    EXPECT_EQ(staffBytes(), before);
}

TEST_F(Gestures, SelectedColumnsMoveAsABlockThatStopsWholeAtTheNeighbour) {
    threeQuarters();
    ASSERT_GT(click(at(0.6, 128, 1), {kNote1_4}), 0);  // a column in the second staff too
    // Takes in the columns at 0.5 and 0.7 of the upper staff and the one at 0.6 of the lower, the
    // three items counted below.
    ASSERT_TRUE(band(at(0.45, 142, 0), at(0.75, 124, 1)));
    const auto selected0 = staffBytes(0), selected1 = staffBytes(1);
    store::StaffBlockRef b = staff(0);
    const std::vector<int> columns = offsetsOf(b, "vrte");
    const auto leftOf = [&](int staffIndex, int column) {
        return store::loadShortRect(staff(staffIndex).record(column) + 8).left;
    };
    const int firstRight = store::loadShortRect(b.record(columns[0]) + 8).right;
    const int gap = leftOf(0, columns[2]) - leftOf(0, columns[1]);
    const int lowerColumn = offsetsOf(staff(1), "vrte")[0];
    const int lowerStart = leftOf(1, lowerColumn), start = leftOf(0, columns[1]);

    onStaff(0);
    CColumnDragTool tool(model(), zoom);
    platform::Point p = at(0.55, 132);
    ASSERT_TRUE(tool.Begin(p));
    EXPECT_EQ(tool.ItemCount(), 3);
    platform::Rect area;
    // The pointer goes 1000 units left in steps of 10. Small steps let the block come close to the
    // neighbour before it stops, which gives the bound of firstRight + 10 below.
    for (int i = 0; i < 100; ++i) {
        p.x -= 10;
        tool.Track(p, &area);
    }
    // The distance is measured from one column and then demanded of the others, as the test can't
    // know beforehand where the block stops.
    const int moved = leftOf(0, columns[1]) - start;
    EXPECT_GT(leftOf(0, columns[1]), firstRight) << "stopped clear of the neighbour";
    EXPECT_LE(leftOf(0, columns[1]), firstRight + 10);
    EXPECT_EQ(leftOf(0, columns[2]) - leftOf(0, columns[1]), gap) << "the block keeps its shape";
    EXPECT_EQ(leftOf(1, lowerColumn) - lowerStart, moved) << "the other staff moved as far";
    // The lambda leftOf has moved the row to the lower staff, so the upper one is selected again
    // before the release.
    onStaff(0);
    EXPECT_TRUE(tool.End(&area));
    EXPECT_EQ(model().IsDragInProgress(), 0);

    doc.OnEditUndo();
    ASSERT_TRUE(band(at(0.45, 142, 0), at(0.75, 124, 1)));
    EXPECT_EQ(staffBytes(0), selected0);
    EXPECT_EQ(staffBytes(1), selected1);
}

TEST_F(Gestures, ABarLineDragMovesTheBarLineInEveryStaffOfTheSystem) {
    threeQuarters();
    ASSERT_GT(click(at(0.6, 132), {16456}), 0);  // a bar line
    const auto before0 = staffBytes(0), before1 = staffBytes(1);
    const auto barLeft = [&](int staffIndex) {
        store::StaffBlockRef b = staff(staffIndex);
        const std::vector<int> bars = offsetsOf(b, "barl");
        // The -1 for a staff without a bar line is what the check of start1 below relies on.
        return bars.empty() ? -1 : int(store::loadShortRect(b.record(bars[0]) + 8).left);
    };
    const int start0 = barLeft(0), start1 = barLeft(1);
    ASSERT_GE(start1, 0) << "the bar line stands in both staves";
    store::StaffBlockRef b = staff(0);
    const int bar = offsetsOf(b, "barl")[0];
    const store::ShortRect box = store::loadShortRect(b.record(bar) + 8);
    platform::Rect origin;
    model().GetStaffRect(0, &origin);
    const platform::Point press{origin.left + box.left, origin.top + (box.top + box.bottom) / 2};
    onStaff(0);
    SymbolDrag drag(model(), zoom);
    ASSERT_TRUE(drag.Begin(press));
    ASSERT_EQ(drag.Tag(), tagWord("barl"));
    platform::Rect area;
    // The pointer also moves 15 units down, and that part must have no effect.
    EXPECT_TRUE(drag.Track({press.x + 20, press.y + 15}, &area));
    EXPECT_TRUE(drag.End(&area));
    EXPECT_EQ(barLeft(0), start0 + 20) << "sideways only";
    EXPECT_EQ(barLeft(1), start1 + 20);
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(0), before0);
    EXPECT_EQ(staffBytes(1), before1);
}

// A beam's end grabbed in Edit Shape: the end moves by the drag, the beam slopes, every stem of
// the group reaches the new line, and the drag is one undo step.
TEST_F(Gestures, ABeamsEndDraggedUpSlopesTheBeamAndEveryStemMeetsIt) {
    for (double x : {0.3, 0.4, 0.5}) ASSERT_GT(click(at(x, 130), {kNote1_8}), 0);
    ASSERT_TRUE(band(at(0.25, 146), at(0.6, 116)));
    onStaff(0);
    ASSERT_EQ(model::BeamNotes(model()), 3);
    // Cleared before the snapshot, so the bytes after the undo can be compared without drawing a
    // band again.
    model::ClearSelection(model(), 0, nullptr);
    const auto before = staffBytes();
    store::StaffBlockRef b = staff();
    const int beam = offsetsOf(b, "beam").at(0);
    const model::StaffMetrics m = model::ComputeStaffMetrics(model(), 0, nullptr);
    platform::Rect line;
    ASSERT_GE(model().ComputeBeamGeometry(0, beam, &line, &m, 0, 0), 0);
    platform::Point origin;
    model().GetStaffOrigin(origin, 0);
    const std::vector<int> stems = offsetsOf(b, "stem");
    const auto stemEnds = [&] {
        store::StaffBlockRef now = staff();
        std::vector<int> ends;
        for (int stem : stems) {
            const std::uint8_t* r = now.record(stem);
            // The box's top is at byte 10 and its bottom at byte 14. With bit 2 of byte 18 set the
            // stem points down and meets the beam at the bottom, otherwise at the top.
            ends.push_back(store::loadI16(r + ((r[18] & 0x04) ? 14 : 10)));
        }
        return ends;
    };
    const std::vector<int> endsBefore = stemEnds();
    // The second end, lifted by two line spacings.
    const platform::Point press{origin.x + line.right, origin.y + line.bottom};
    const int lift = 2 * m.lineSpacing;
    SymbolDrag drag(model(), zoom);
    ASSERT_TRUE(drag.Begin(press));
    EXPECT_EQ(drag.state(), SymbolDrag::kHandle);
    EXPECT_EQ(drag.Tag(), tagWord("beam"));
    EXPECT_EQ(drag.Handle(), 1);
    platform::Rect area;
    EXPECT_TRUE(drag.Track({press.x, press.y - lift}, &area));
    EXPECT_FALSE(area.isEmpty());
    EXPECT_TRUE(drag.End(&area));
    b = staff();
    const std::uint8_t* r = b.record(beam);
    EXPECT_EQ(r[19] & 0x30, 0x20) << "the second end is now the higher";
    platform::Rect moved;
    // The line is computed again from the changed record: only the end that was grabbed may
    // differ, and by exactly the distance dragged.
    ASSERT_GE(model().ComputeBeamGeometry(0, beam, &moved, &m, 0, 0), 0);
    EXPECT_EQ(moved.top, line.top);
    EXPECT_EQ(moved.bottom, line.bottom - lift);
    const std::vector<int> endsAfter = stemEnds();
    // The first stem stays, the last rises with the beam's end, the middle one half as far.
    EXPECT_NEAR(endsAfter.front(), endsBefore.front(), m.lineSpacing / 2);
    EXPECT_NEAR(endsBefore.back() - endsAfter.back(), lift, m.lineSpacing / 2);
    // The stems stand at 0.3, 0.4 and 0.5, so the middle one is halfway along the beam and rises
    // by half the lift. Half a line spacing is allowed for the stems' real places and rounding.
    EXPECT_NEAR(endsBefore[1] - endsAfter[1], lift / 2, m.lineSpacing / 2);
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(), before);
}

// A sloped tuplet bracket: an end grabbed moves that end alone; the number away from the ends
// moves the tuplet up and down. Each drag is one undo step.
TEST_F(Gestures, ATupletsBracketEndAndNumberAreDraggedInEditShape) {
    // These settings are shared by the whole process. The byte is kept and written back at the
    // end, so that later tests find the bracket style they expect.
    platform::ProgramSettings& settings = platform::programSettings();
    const std::uint8_t style = settings.enfDocument.u8(38);
    // Only the low three bits are the bracket style; the others are carried over unchanged.
    settings.enfDocument.setU8(38, std::uint8_t((style & ~7) | model::kTupletSloped));
    for (double x : {0.3, 0.4, 0.5}) ASSERT_GT(click(at(x, 130), {kNote1_8}), 0);
    palette.ReleaseButtons(true);
    palette.SetEditMode(kModeMask, kInsert);
    palette.SelectCommand(16499);
    const platform::Point from = at(0.28, 140), to = at(0.52, 124);
    ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, from);
    platform::Rect r{from.x, from.y, to.x, to.y};
    ASSERT_GT(ClickDispatch(model(), palette).DispatchEditClick(16499, r, zoom), 0);
    store::StaffBlockRef b = staff();
    const int tuplet = offsetsOf(b, "tupl").at(0);
    platform::Rect line;
    model().GetTupletBracketEnds(0, tuplet, &line, nullptr);  // stores the ends it reads
    // Has to follow the call above, since reading the ends writes them to the record. Taken
    // earlier, the snapshot would differ from the staff after the undo.
    const auto before = staffBytes();
    platform::Point origin;
    model().GetStaffOrigin(origin, 0);
    {
        SymbolDrag drag(model(), zoom);
        ASSERT_TRUE(drag.Begin({origin.x + line.left, origin.y + line.top}));
        EXPECT_EQ(drag.state(), SymbolDrag::kHandle);
        EXPECT_EQ(drag.Tag(), tagWord("tupl"));
        EXPECT_EQ(drag.Handle(), 0);
        platform::Rect area;
        EXPECT_TRUE(drag.Track({origin.x + line.left, origin.y + line.top - 25}, &area));
        EXPECT_TRUE(drag.End(&area));
    }
    platform::Rect moved;
    model().GetTupletBracketEnds(0, tuplet, &moved, nullptr);
    EXPECT_EQ(moved.top, line.top - 25);
    EXPECT_EQ(moved.bottom, line.bottom);
    b = staff();
    // The two bits name the higher end: 0x10 for the first and 0x20 for the second. Smaller y is
    // higher, so the expected value depends on whether the lifted first end is now above the
    // other.
    EXPECT_EQ(b.record(tuplet)[19] & 0x30, line.top - 25 < line.bottom ? 0x10 : 0x20);
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(), before);
    settings.enfDocument.setU8(38, style);
}

// Shift held (the chord bit in Change mode): a rest that is not selected is dragged up and down
// on its own, as one undo step; without Shift the press is left to the click.
TEST_F(Gestures, WithShiftARestIsDraggedUpAndDownAlone) {
    ASSERT_GT(click(at(0.4, 132), {16425}), 0);
    ASSERT_GT(click(at(0.6, 132), {kNote1_4}), 0);
    const auto before = staffBytes();
    store::StaffBlockRef b = staff();
    const int rest = offsetsOf(b, "stem").at(0);
    ASSERT_LT(b.record(rest)[18], 16);
    const store::ShortRect box = store::loadShortRect(b.record(rest) + 8);
    platform::Point origin;
    model().GetStaffOrigin(origin, 0);
    const platform::Point press{origin.x + (box.left + box.right) / 2, origin.y + (box.top + box.bottom) / 2};
    // A tracker of its own shows that a press without the chord bit is refused; the drag then
    // starts from a fresh one.
    ChangeDragTracker plain;
    EXPECT_FALSE(plain.Begin(model(), press, kChange));
    ChangeDragTracker t;
    ASSERT_TRUE(t.Begin(model(), press, kChange | kChord));
    // The rest is moved by the pointer's 30 units exactly, not by whole steps.
    EXPECT_TRUE(t.Track({press.x, press.y + 30}));
    bool edited = false;
    EXPECT_EQ(t.End(&edited), 0);
    EXPECT_TRUE(edited);
    b = staff();
    EXPECT_EQ(store::loadShortRect(b.record(rest) + 8).top, box.top + 30);
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(), before);
}

TEST_F(Gestures, AHairpinsClosedPointDraggedPastItsOpenEndTurnsItRound) {
    threeQuarters();
    store::ScorePartBlockRef part = store::CurrentScorePartBlock(*model().GetContext(), 0);
    part.setFlags(std::uint8_t(part.flags() | store::kPlaceSpannersAsGiven));
    const platform::Point from = at(0.3, 132), to = at(0.6, 130);
    onStaff(0);
    ASSERT_GT(store::InsertLineSymbol(*model().GetContext(),
                                      {std::int16_t(from.x), std::int16_t(from.y), std::int16_t(to.x), std::int16_t(to.y)},
                                      store::kTypeHairpin, 0, false, false, false),
              0);
    store::StaffBlockRef b = staff();
    const int hairpin = offsetsOf(b, "dyna")[0];
    const int opening = b.record(hairpin)[18];
    const store::ShortRect box = store::loadShortRect(b.record(hairpin) + 8);
    // Byte 18 says which way the hairpin opens: with 1 the closed point is at the left of the box,
    // otherwise at the right. Reading it here lets the test work for either.
    const int closedX = opening == 1 ? box.left : box.right;
    platform::Rect origin;
    model().GetStaffRect(0, &origin);
    const auto before = staffBytes();
    const platform::Point press{origin.left + closedX, origin.top + (box.top + box.bottom) / 2};
    SymbolDrag drag(model(), zoom);
    ASSERT_TRUE(drag.Begin(press));
    EXPECT_EQ(drag.state(), SymbolDrag::kHandle);
    EXPECT_EQ(drag.Handle(), 1);
    platform::Rect area;
    // The closed point is drawn towards the open end, right for 1 and left for 2, by the whole
    // width and 100 more, so it ends beyond that end.
    EXPECT_TRUE(drag.Track({press.x + (opening == 1 ? 1 : -1) * (box.width() + 100), press.y}, &area));
    EXPECT_TRUE(drag.End(&area));
    b = staff();
    // The record is looked up again because the drag may have given it another place in the
    // stream. The direction must have changed from 1 to 2 or back.
    EXPECT_EQ(b.record(offsetsOf(b, "dyna")[0])[18], opening == 1 ? 2 : 1) << "reseated by its new x, turned round";
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(), before);
}

TEST(HairpinLegs, ACollapsedHairpinHasNoLegToHit) {
    EXPECT_FALSE(SymbolDrag::HitsHairpinLeg({100, 0, 100, 40}, true, {100, 20}, 2));
    // The legs spread from a point at mid height, y = 20, to the corners at y = 0 and 40. Halfway
    // along, at x = 200, they are at y = 10 and 30; y = 20 lies between them, more than the reach
    // of 2 away from both.
    EXPECT_TRUE(SymbolDrag::HitsHairpinLeg({100, 0, 300, 40}, true, {200, 10}, 2));
    EXPECT_TRUE(SymbolDrag::HitsHairpinLeg({100, 0, 300, 40}, true, {200, 30}, 2));
    EXPECT_FALSE(SymbolDrag::HitsHairpinLeg({100, 0, 300, 40}, true, {200, 20}, 2));
}

// A beam's end dragged down past the heads of an up-stemmed group: the stem it leaves without
// length turns down at the release, and the tuplet over the group drops the bracket heights it
// kept for the old beam. One undo step gives the staff back.
TEST_F(Gestures, ABeamEndDraggedPastTheHeadsTurnsTheEmptiedStemAndResetsTheTuplet) {
    platform::ProgramSettings& settings = platform::programSettings();
    const std::uint8_t style = settings.enfDocument.u8(38);
    settings.enfDocument.setU8(38, std::uint8_t((style & ~7) | model::kTupletSloped));
    for (double x : {0.3, 0.4, 0.5}) ASSERT_GT(click(at(x, 130), {kNote1_8}), 0);
    ASSERT_TRUE(band(at(0.25, 146), at(0.6, 116)));
    onStaff(0);
    ASSERT_EQ(model::BeamNotes(model()), 3);
    model::ClearSelection(model(), 0, nullptr);
    palette.ReleaseButtons(true);
    palette.SetEditMode(kModeMask, kInsert);
    palette.SelectCommand(16499);
    const platform::Point from = at(0.28, 140), to = at(0.52, 124);
    ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, from);
    platform::Rect r{from.x, from.y, to.x, to.y};
    ASSERT_GT(ClickDispatch(model(), palette).DispatchEditClick(16499, r, zoom), 0);
    store::StaffBlockRef b = staff();
    const int tuplet = offsetsOf(b, "tupl").at(0);
    platform::Rect bracket;
    model().GetTupletBracketEnds(0, tuplet, &bracket, nullptr);  // stores the heights it reads
    b = staff();
    // Makes sure that there are heights to lose, as the zeros checked at the end would prove
    // nothing otherwise.
    ASSERT_TRUE(store::loadI16(b.record(tuplet) + 20) != 0 || store::loadI16(b.record(tuplet) + 22) != 0);
    const auto before = staffBytes();
    const std::vector<int> stems = offsetsOf(b, "stem");
    ASSERT_EQ(stems.size(), 3u);
    // In these two bits 0x08 is a stem pointing up and 0x04 one pointing down.
    ASSERT_EQ(b.record(stems[2])[18] & 0x0C, 0x08) << "stems up";
    const int beam = offsetsOf(b, "beam").at(0);
    const model::StaffMetrics m = model::ComputeStaffMetrics(model(), 0, nullptr);
    platform::Rect line;
    ASSERT_GE(model().ComputeBeamGeometry(0, beam, &line, &m, 0, 0), 0);
    platform::Point origin;
    model().GetStaffOrigin(origin, 0);
    const platform::Point press{origin.x + line.right, origin.y + line.bottom};
    SymbolDrag drag(model(), zoom);
    ASSERT_TRUE(drag.Begin(press));
    ASSERT_EQ(drag.Tag(), tagWord("beam"));
    platform::Rect area;
    // Six line spacings down carry the beam's second end below the note heads, while its first end
    // stays above them.
    EXPECT_TRUE(drag.Track({press.x, press.y + 6 * m.lineSpacing}, &area));
    EXPECT_TRUE(drag.End(&area));
    b = staff();
    const std::uint8_t* last = b.record(stems[2]);
    EXPECT_EQ(last[18] & 0x0C, 0x04) << "turned down";
    const store::ShortRect box = store::loadShortRect(last + 8);
    // The stem must not only change direction but also get a box with some height in the new one.
    EXPECT_LT(box.top, box.bottom) << "with a length again";
    EXPECT_EQ(b.record(stems[0])[18] & 0x0C, 0x08) << "a stem that kept its length stays up";
    EXPECT_EQ(store::loadI16(b.record(tuplet) + 20), 0);
    EXPECT_EQ(store::loadI16(b.record(tuplet) + 22), 0);
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(), before);
    settings.enfDocument.setU8(38, style);
}

// A note head drawn in the staff below its stem's staff follows the pointer by the lines of the
// staff it is drawn in.
TEST_F(Gestures, ANoteDrawnInTheStaffBelowIsDraggedAlongThatStaffsLines) {
    ASSERT_GT(click(at(0.5, 132), {kNote1_4}), 0);
    store::StaffBlockRef b = staff(0);
    const int note = offsetsOf(b, "not~").at(0);
    const int stem = offsetsOf(b, "stem").at(0);
    // This bit has the head drawn in the staff below, and the next line puts it on that staff's
    // middle line. As the bytes are written by hand, the column must be laid out again before the
    // head can be hit at its new place.
    b.record(note)[10] |= 0x10;
    b.record(note)[9] = 132;
    ASSERT_GE(model().RelayoutNoteColumn(offsetsOf(b, "vrte").at(0), 1, 0, 0), 0);
    b = staff(0);
    // The head as drawn: on the middle line of the second staff, beside the stem.
    const store::ShortRect stemBox = store::loadShortRect(b.record(stem) + 8);
    platform::Point origin;
    model().GetStaffOrigin(origin, 0);
    const int y = at(0.5, 132, 1).y;
    onStaff(0);
    // A negative x means not found yet. The loop tries each x from 40 units left of the stem to 40
    // right of it and stops at the first where the hit test gives this note.
    platform::Point press{-1, y};
    for (int x = origin.x + stemBox.left - 40; x <= origin.x + stemBox.right + 40 && press.x < 0; ++x)
        if (model::CStemCursor(&model(), 0, 0).HitTestNote(x, y) == note) press.x = x;
    ASSERT_GE(press.x, 0) << "the head is hit where it is drawn";
    // Four steps above the press, measured on the second staff, so the result shows which staff's
    // lines were used.
    const platform::Point target{press.x, at(0.5, 136, 1).y};
    onStaff(0);
    ChangeDragTracker tracker;
    ASSERT_TRUE(tracker.Begin(model(), press, kChange));
    EXPECT_TRUE(tracker.Track(target));
    EXPECT_EQ(staff(0).record(note)[9], 136) << "two lines up the second staff";
    onStaff(0);
    // This drag of a single head ends with 1, where the drags of a selection and of a lone rest
    // checked above end with 0.
    EXPECT_EQ(tracker.End(), 1);
}

// A cross-staff arpeggio dragged in Edit Shape by either half: the other half moves along in its
// own staff while the pointer moves, the release places both beside their columns with one box,
// and one undo step gives both staves back byte for byte.
TEST_F(Gestures, ACrossStaffArpeggioDraggedByEitherHalfMovesBothHalvesAsOneStep) {
    crossStaffArpeggio();
    const auto boxIn = [&](int s) {
        onStaff(s);
        platform::Rect r;
        model::CArpeggioCursor(&model(), 0, offsetsOf(staff(s), "arpg")[0]).GetRectScore(r);
        return r;
    };
    // The free space between the arpeggio's right edge and the left edge of the column it belongs
    // to, within one staff.
    const auto gapIn = [&](int s) {
        store::StaffBlockRef b = staff(s);
        const int column = offsetsOf(b, "vrte").at(0);
        return store::loadShortRect(b.record(column) + 8).left -
               store::loadShortRect(b.record(offsetsOf(b, "arpg")[0]) + 8).right;
    };
    ASSERT_EQ(boxIn(0), boxIn(1)) << "the halves share one box";
    const auto before0 = staffBytes(0), before1 = staffBytes(1);
    const platform::Rect start = boxIn(0);
    palette.ReleaseButtons(true);
    palette.SetEditMode(kModeMask, kEditShape);
    struct Case {
        int staff;  // the half pressed
        int dx;
    };
    // Each half is pressed in turn, and the drag goes both away from the notes and across them.
    // The undo at the end of each pass gives all cases the same starting point.
    for (const Case c : {Case{0, -400}, Case{1, -400}, Case{1, 400}}) {
        SCOPED_TRACE(::testing::Message() << "staff " << c.staff << " dx " << c.dx);
        onStaff(c.staff);
        platform::Rect own;
        model::CArpeggioCursor(&model(), 0, offsetsOf(staff(c.staff), "arpg")[0]).GetRectScore(own);
        const platform::Point press{(own.left + own.right) / 2, at(0.5, 132, c.staff).y};
        ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, press);
        SymbolDrag drag(model(), zoom);
        ASSERT_TRUE(drag.Begin(press));
        ASSERT_EQ(drag.Tag(), tagWord("arpg"));
        platform::Rect area;
        EXPECT_TRUE(drag.Track({press.x + c.dx, press.y + 20}, &area));
        // Read before the release, because End places both halves anew and would hide a half that
        // had failed to follow the pointer.
        const platform::Rect moved0 = boxIn(0), moved1 = boxIn(1);
        EXPECT_NE(moved0.left, start.left) << "moved";
        EXPECT_EQ(moved0.left, moved1.left) << "the other half moved along";
        EXPECT_EQ(moved0.top, start.top) << "sideways only";
        onStaff(c.staff);
        EXPECT_TRUE(drag.End(&area));
        EXPECT_EQ(model().IsDragInProgress(), 0);
        for (int s : {0, 1}) {
            // However far the pointer went, the release puts each half 5 to 20 units left of its
            // column.
            EXPECT_GE(gapIn(s), 5) << "staff " << s;
            EXPECT_LE(gapIn(s), 20) << "staff " << s;
        }
        EXPECT_EQ(boxIn(0), boxIn(1)) << "one box again at the release";
        doc.OnEditUndo();
        EXPECT_EQ(staffBytes(0), before0);
        EXPECT_EQ(staffBytes(1), before1);
    }
}

// Both columns of a cross-staff arpeggio dragged with the column tool: each half moves once, as
// far as its column, and the halves keep one box.
TEST_F(Gestures, AColumnDragMovesEachHalfOfACrossStaffArpeggioOnce) {
    crossStaffArpeggio();
    const auto leftOf = [&](int s, const char* what) {
        store::StaffBlockRef b = staff(s);
        // A tag passed as a pointer does not fit offsetsOf, which needs a char array, so the text
        // only chooses between two calls with literals.
        const int off = std::string(what) == "arpg" ? offsetsOf(b, "arpg")[0] : offsetsOf(b, "vrte")[0];
        return store::loadShortRect(b.record(off) + 8).left;
    };
    const int column0 = leftOf(0, "vrte"), column1 = leftOf(1, "vrte");
    const int arpeggio0 = leftOf(0, "arpg"), arpeggio1 = leftOf(1, "arpg");
    const auto before0 = staffBytes(0), before1 = staffBytes(1);
    ASSERT_TRUE(band(at(0.45, 142, 0), at(0.55, 124, 1)));
    onStaff(0);
    CColumnDragTool tool(model(), zoom);
    platform::Point p = at(0.5, 132);
    ASSERT_TRUE(tool.Begin(p));
    platform::Rect area;
    p.x += 60;
    tool.Track(p, &area);
    // The columns may stop short of the 60 units asked for, so the distance really moved is
    // measured and then expected of the rest.
    const int moved = leftOf(0, "vrte") - column0;
    ASSERT_NE(moved, 0);
    EXPECT_EQ(leftOf(1, "vrte") - column1, moved);
    // Both columns belong to the same arpeggio. If each of them moved both halves, a half would go
    // twice as far as its column, for example 120 for 60.
    EXPECT_EQ(leftOf(0, "arpg") - arpeggio0, moved) << "the upper half once";
    EXPECT_EQ(leftOf(1, "arpg") - arpeggio1, moved) << "the lower half once";
    onStaff(0);
    EXPECT_TRUE(tool.End(&area));
    doc.OnEditUndo();
    // The snapshots were taken before the band, with nothing selected, so any marks left are
    // cleared before the bytes are compared.
    for (int s : {0, 1}) {
        onStaff(s);
        model::ClearSelection(model(), 0, nullptr);
    }
    EXPECT_EQ(staffBytes(0), before0);
    EXPECT_EQ(staffBytes(1), before1);
}

}  // namespace
}  // namespace view
