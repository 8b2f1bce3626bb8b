// Gestures through the real view: a band dragged with the mouse in Select mode selects what it
// covers, and an Edit Shape drag of a note column moves it as one undo step.
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

#include "document/score_document.h"
#include "model/area_selection.h"
#include "model/column_cursor.h"
#include "model/music_font.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "platform/app_settings.h"
#include "store/byte_fields.h"
#include "store/record_types.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"
#include "view/click_dispatch.h"
#include "view/palette_manager.h"
#include "view/score_mouse.h"
#include "view/score_view.h"
#include "view/score_view_commands.h"
#include "view/score_gesture.h"
#include "support/music_font.h"

namespace view {
namespace {

using namespace edit_mode;

struct GestureView : ::testing::Test {
    GestureView() {
        EXPECT_TRUE(doc.onNewDocument());
        view = new CEMFView;
        doc.addView(view);
        view->resize(1400, 1000);
        view->onInitialUpdate();
        view->show();
        view->SetZoomIndex(8);  // 50 %
        view->ShowPage(1);
        paletteManager().ReleaseButtons(true);
    }
    ~GestureView() override {
        paletteManager().ReleaseButtons(true);
        paletteManager().SetEditMode(kModeMask, kInsert);
        doc.removeView(view);
        delete view;
        platform::programSettings() = saved;
    }
    const platform::ProgramSettings saved = platform::programSettings();  // the view's zoom goes in them
    model::ScoreModel& model() { return *view->Model(); }
    QPoint clientAt(platform::Point page) const {
        const PlacedPage& placed = view->Layout().pages[0];
        const platform::Point scroll = view->Scroller().GetTrueScrollPosition();
        return {placed.rect.left + view->Zoom().Scale(page.x) - scroll.x, placed.rect.top + view->Zoom().Scale(page.y) - scroll.y};
    }
    platform::Rect staffRect() {
        model().SelectRowPart(0, 0);
        model().SelectRowPage(0, 0);
        model().SelectRowSystem(0, 0);
        EXPECT_EQ(model().SelectRowStaff(0, 0), store::kLevelStaff);
        platform::Rect r;
        model().GetStaffRect(0, &r);
        return r;
    }
    platform::Point staffPoint(double across, int step) {
        const platform::Rect r = staffRect();
        return {r.left + int(r.width() * across), r.bottom - (step - 128) * r.height() / 8};
    }
    void insertQuarters() {
        paletteManager().SetEditMode(kModeMask, kInsert);
        paletteManager().SelectCommand(kNote1_4);
        for (double x : {0.3, 0.5, 0.7}) {
            const platform::Point p = staffPoint(x, 132);
            ScoreMouseController(model(), paletteManager()).ActivateStaffAtPoint(1, p);
            platform::Rect r{p.x, p.y, p.x, p.y};
            ASSERT_GT(ClickDispatch(model(), paletteManager()).DispatchEditClick(kNote1_4, r, platform::ZoomRatio(1, 1)), 0);
        }
        paletteManager().ReleaseButtons(true);
    }
    // A point on the head of note (at staff step) of stem, found by the view's own hit test; x 0 when none.
    platform::Point headPoint(int stem, int note, int step) {
        const store::ShortRect box = store::loadShortRect(model().GetRowStaffBlock(0).record(stem) + 8);
        const platform::Rect staff = staffRect();
        const int y = staffPoint(0.5, step).y;
        for (int x = staff.left + box.left; x <= staff.left + box.right; ++x) {
            staffRect();
            model::CStemCursor cursor(&model(), 0, 0);
            if (cursor.HitTestNote(x, y) == note) return {x, y};
        }
        return {};
    }
    std::vector<int> offsetsOf(store::TagWord tag) {
        staffRect();
        store::StaffBlockRef b = model().GetRowStaffBlock(0);
        std::vector<int> out;
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == tag) out.push_back(off);
        return out;
    }
    // With QV_SCREENSHOT_DIR set, the view as a user sees it.
    void screenshot(const char* name) {
        const QByteArray dir = qgetenv("QV_SCREENSHOT_DIR");
        if (!dir.isEmpty()) view->grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QLatin1String(name));
    }
    std::vector<std::uint8_t> staffBytes() {
        staffRect();
        store::StaffBlockRef b = model().GetRowStaffBlock(0);
        return {b.record(0), b.record(0) + b.streamEnd()};
    }

    document::CEMFDoc doc;
    CEMFView* view;
};

TEST_F(GestureView, ABandDraggedInSelectModeSelectsTheNotesItCovers) {
    insertQuarters();
    paletteManager().SetEditMode(kModeMask, kSelect);
    const QPoint from = clientAt(staffPoint(0.25, 142)), to = clientAt(staffPoint(0.55, 120));
    QTest::mouseMove(view, from);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(view, (from + to) / 2);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    staffRect();
    store::StaffBlockRef b = model().GetRowStaffBlock(0);
    std::vector<bool> selected;
    for (int off : offsetsOf(store::tagWord("stem"))) selected.push_back(b.record(off)[5] & 1);
    EXPECT_EQ(selected, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(b.flags() & model::kStaffHoldsSelection);

    // A click on the paper, even beside every staff, clears the selection and edits nothing.
    const platform::Rect staff = staffRect();
    for (const platform::Point paper : {platform::Point{staff.right + 40, staff.bottom + 10}, staffPoint(0.9, 128)}) {
        SCOPED_TRACE(paper.x);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, clientAt(paper));
        EXPECT_EQ(model().m_nSelectedCount, 0);
        staffRect();
        b = model().GetRowStaffBlock(0);
        for (int off : offsetsOf(store::tagWord("stem"))) EXPECT_FALSE(b.record(off)[5] & 1);
        EXPECT_FALSE(b.flags() & model::kStaffHoldsSelection);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, clientAt(staffPoint(0.3, 132)));  // selected again
    }
    EXPECT_FALSE(doc.isModified());
}

TEST_F(GestureView, AnEditShapeDragMovesANoteColumnAsOneUndoStep) {
    insertQuarters();
    const std::vector<std::uint8_t> before = staffBytes();
    const int column = offsetsOf(store::tagWord("vrte"))[2];
    const int stem = offsetsOf(store::tagWord("stem"))[2];
    store::StaffBlockRef b = model().GetRowStaffBlock(0);
    const store::ShortRect stemBox = store::loadShortRect(b.record(stem) + 8);
    const store::ShortRect columnBox = store::loadShortRect(b.record(column) + 8);
    const platform::Rect staff = staffRect();
    const platform::Point press{staff.left + stemBox.left + 4, staff.top + (stemBox.top + stemBox.bottom) / 2};
    paletteManager().SetEditMode(kModeMask, kEditShape);
    const QPoint from = clientAt(press), to = clientAt({press.x + 120, press.y});
    QTest::mouseMove(view, from);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    staffRect();
    b = model().GetRowStaffBlock(0);
    EXPECT_NEAR(store::loadShortRect(b.record(column) + 8).left, columnBox.left + 120, 2);
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(model().IsDragInProgress(), 0);
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(), before);
    // A double-click leaves Edit Shape, moving nothing.
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, from);
    QCoreApplication::processEvents();
    EXPECT_FALSE(paletteManager().EditMode() & kEditShape);
    EXPECT_EQ(staffBytes(), before);
}

TEST_F(GestureView, AClickInVoicePickModeGivesTheStemTheCurrentVoice) {
    insertQuarters();
    const std::vector<std::uint8_t> before = staffBytes();
    const int stem = offsetsOf(store::tagWord("stem"))[1];
    const store::ShortRect box = store::loadShortRect(model().GetRowStaffBlock(0).record(stem) + 8);
    const platform::Rect staff = staffRect();
    platform::Point press{};
    for (int y = box.top; y <= box.bottom && press.x == 0; ++y)
        for (int x = box.left; x <= box.right; ++x) {
            platform::Point local{staff.left + x, staff.top + y};
            if (model::RecordAtPoint(model(), 0, local) == stem) {
                press = {staff.left + x, staff.top + y};
                break;
            }
        }
    ASSERT_NE(press.x, 0);
    ASSERT_TRUE(EnterVoicePick(*view));
    EXPECT_FALSE(EnterVoicePick(*view));  // on already
    model().m_nVoice = 3;
    QTest::mouseMove(view, clientAt(press));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, clientAt(press));
    staffRect();
    EXPECT_EQ(model().GetRowStaffBlock(0).record(stem)[19] & 0x0F, 2);
    EXPECT_TRUE(doc.isModified());
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(), before);
}

TEST_F(GestureView, ANoteValueShowsTheLedgerLinesOfThePitchUnderThePointer) {
    const platform::Point high = staffPoint(0.4, 141), inside = staffPoint(0.4, 132);
    // The first ledger line above the staff, in client pixels, where the preview would draw it.
    const auto firstLedgerIsDark = [&] {
        QTest::mouseMove(view, clientAt(inside));  // row 0 on the staff
        QTest::mouseMove(view, clientAt(high));
        const model::StaffMetrics m = model::ComputeStaffMetrics(model(), 0, &view->Zoom());
        const PlacedPage& placed = view->Layout().pages[0];
        const platform::Point scroll = view->Scroller().GetTrueScrollPosition();
        const QImage shot = view->grab().toImage();
        const QPoint pixel(placed.rect.left + view->Zoom().Scale(high.x) - scroll.x,
                           placed.rect.top + m.zoomedTop - m.zoomedLineSpacing - scroll.y);
        return qGray(shot.pixel(pixel)) < 128;
    };
    EXPECT_FALSE(firstLedgerIsDark());
    paletteManager().SetEditMode(kModeMask, kInsert);
    paletteManager().SelectCommand(kNote1_4);
    EXPECT_TRUE(firstLedgerIsDark());
    screenshot("ledger-preview.png");
    // Only in Insert mode.
    paletteManager().SetEditMode(kModeMask, kChange);
    EXPECT_FALSE(firstLedgerIsDark());
}

// In Change mode a note head follows the pointer up and down the staff; the release hands the
// press and release points to the click edit, which moves the note with the Cluster command as
// one undo step. With Shift's chord bit and another command the press is left to the click edit.
TEST_F(GestureView, ANoteDraggedInChangeModeShowsWhereItGoesAndMovesAtTheRelease) {
    insertQuarters();
    const std::vector<std::uint8_t> before = staffBytes();
    const int stem = offsetsOf(store::tagWord("stem"))[1];
    const int note = offsetsOf(store::tagWord("not~"))[1];
    const platform::Point press = headPoint(stem, note, 132);
    ASSERT_NE(press.x, 0);
    const platform::Point to{press.x, staffPoint(0.5, 136).y};
    const auto position = [&] { return staffBytes()[std::size_t(note + 9)]; };
    paletteManager().SetEditMode(kModeMask, kChange);
    paletteManager().SelectCommand(kCluster);
    QTest::mouseMove(view, clientAt(press));
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, clientAt(press));
    QTest::mouseMove(view, clientAt(to));
    EXPECT_EQ(position(), 136) << "shown at the pointer";
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, clientAt(to));
    EXPECT_EQ(position(), 136);
    EXPECT_TRUE(doc.isModified());
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(), before);
    // The chord bit with a note command: no drag of the single note.
    paletteManager().ReleaseButtons(true);
    paletteManager().SetEditMode(kModeMask, kChange | kChord);
    paletteManager().SelectCommand(kNote1_4);
    staffRect();
    EXPECT_FALSE(ScoreGesture().BeginDrag(model(), paletteManager().EditMode(), 1, press, view->Zoom(), true, {}, kNote1_4));
}

// In Change mode with Trill pressed the band shows, while it is dragged, the stems under the trill
// it meets as selected (their left edges inside its x range); a band meeting no trill shows none,
// and the release takes the shown selection off before the trill is changed.
TEST_F(GestureView, ATrillBandInChangeModeShowsTheStemsUnderTheTrill) {
    constexpr int kTrill = 16440;
    insertQuarters();
    paletteManager().SetEditMode(kModeMask, kInsert);
    paletteManager().SelectCommand(kTrill);
    const platform::Point first = staffPoint(0.3, 132);
    ScoreMouseController(model(), paletteManager()).ActivateStaffAtPoint(1, first);
    platform::Rect r{first.x, first.y, first.x, first.y};
    ASSERT_GT(ClickDispatch(model(), paletteManager()).DispatchEditClick(kTrill, r, platform::ZoomRatio(1, 1)), 0);
    ASSERT_EQ(offsetsOf(store::tagWord("tril")).size(), 1u);
    paletteManager().SetEditMode(kModeMask, kChange);
    const auto selectedStems = [&] {
        std::vector<bool> selected;
        for (int off : offsetsOf(store::tagWord("stem"))) selected.push_back(model().GetRowStaffBlock(0).record(off)[5] & 1);
        return selected;
    };
    struct Case {
        double from, to;
        std::vector<bool> shown;
    };
    for (const Case& c : {Case{0.6, 0.8, {false, false, false}}, Case{0.25, 0.6, {true, true, false}}}) {
        SCOPED_TRACE(c.from);
        const QPoint from = clientAt(staffPoint(c.from, 152)), to = clientAt(staffPoint(c.to, 118));
        QTest::mouseMove(view, from);
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(view, (from + to) / 2);
        QTest::mouseMove(view, to);
        EXPECT_EQ(selectedStems(), c.shown);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
        EXPECT_EQ(selectedStems(), (std::vector<bool>{false, false, false}));
    }
}

// Change mode with a note value current, as a user leaves the palette: a note dragged up the
// staff lands where it was let go (one undo step), while a press released where it was made is
// the click that gives the note the value.
TEST_F(GestureView, ANoteDraggedInChangeModeWithANoteValueLandsWhereItIsLetGo) {
    insertQuarters();
    const std::vector<std::uint8_t> before = staffBytes();
    const int stem = offsetsOf(store::tagWord("stem"))[1];
    const int note = offsetsOf(store::tagWord("not~"))[1];
    const platform::Point press = headPoint(stem, note, 132);
    ASSERT_NE(press.x, 0);
    const auto drag = [&](platform::Point from, platform::Point to) {
        QTest::mouseMove(view, clientAt(from));
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, clientAt(from));
        QTest::mouseMove(view, clientAt(to));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, clientAt(to));
    };
    paletteManager().SetEditMode(kModeMask, kChange);
    paletteManager().SelectCommand(kNote1_4);
    drag(press, {press.x, staffPoint(0.5, 135).y});
    const std::vector<int> notes = offsetsOf(store::tagWord("not~"));
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(staffBytes()[std::size_t(notes[1] + 9)], 135);
    EXPECT_EQ(staffBytes()[std::size_t(offsetsOf(store::tagWord("stem"))[1] + 16)], before[std::size_t(stem + 16)])
        << "the drag keeps the value";
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(), before);

    paletteManager().SelectCommand(kNote1_8);
    drag(press, press);
    EXPECT_EQ(staffBytes()[std::size_t(offsetsOf(store::tagWord("not~"))[1] + 9)], 132);
    EXPECT_EQ(staffBytes()[std::size_t(offsetsOf(store::tagWord("stem"))[1] + 16)], DurationCodeOf(kNote1_8)) << "an eighth now";
}

// With Shift held in Change mode the selected notes are dragged together by whole steps through
// the view, as one undo step; an unselected note stays.
TEST_F(GestureView, SelectedNotesDraggedWithShiftMoveTogether) {
    insertQuarters();
    const std::vector<std::uint8_t> before = staffBytes();
    paletteManager().SetEditMode(kModeMask, kSelect);
    const QPoint from = clientAt(staffPoint(0.25, 142)), to = clientAt(staffPoint(0.55, 120));
    QTest::mouseMove(view, from);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
    const int stem = offsetsOf(store::tagWord("stem"))[0];
    ASSERT_TRUE(model().GetRowStaffBlock(0).record(stem)[5] & 1);
    const store::ShortRect box = store::loadShortRect(model().GetRowStaffBlock(0).record(stem) + 8);
    const platform::Rect staff = staffRect();
    const platform::Point press{staff.left + (box.left + box.right) / 2, staff.top + (box.top + box.bottom) / 2};

    paletteManager().SetEditMode(kModeMask, kChange);
    view->setFocus();
    QTest::keyPress(view, Qt::Key_Shift);
    ASSERT_TRUE(paletteManager().EditMode() & kChord);
    const int lineSpacing = model::ComputeStaffMetrics(model(), 0, nullptr).lineSpacing;
    QTest::mouseMove(view, clientAt(press), 0);
    QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier, clientAt(press));
    QTest::mouseMove(view, clientAt({press.x, press.y - lineSpacing}));  // two steps up
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier, clientAt({press.x, press.y - lineSpacing}));
    QTest::keyRelease(view, Qt::Key_Shift);
    std::vector<int> positions;
    for (int off : offsetsOf(store::tagWord("not~"))) positions.push_back(staffBytes()[std::size_t(off + 9)]);
    EXPECT_EQ(positions, (std::vector<int>{134, 134, 132}));
    EXPECT_TRUE(doc.isModified());
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(), before) << "the notes back, and Undo leaves no selection";
}

// The page as users see it: a note entered with the mouse shows its head, drawn from the music
// font the program loads at start.
TEST_F(GestureView, AnEnteredNoteIsDrawnWithItsHead) {
    if (!test::LoadMusicFont()) GTEST_SKIP() << "the music font is not installed";
    const platform::Point head = staffPoint(0.5, 133);  // in the space above the middle line
    const model::StaffMetrics m = model::ComputeStaffMetrics(model(), 0, &view->Zoom());
    // Dark pixels along the row through the head's middle, across the half staff around it.
    const auto darkAcrossHead = [&] {
        view->onDocumentUpdate(nullptr, 0, nullptr);  // the page drawn afresh
        const QImage shot = view->grab().toImage();
        const QPoint c = clientAt(head);
        int dark = 0;
        for (int x = c.x() - 2 * m.zoomedLineSpacing; x <= c.x() + 2 * m.zoomedLineSpacing; ++x)
            dark += qGray(shot.pixel(x, c.y())) < 128;
        return dark;
    };
    EXPECT_EQ(darkAcrossHead(), 0);
    paletteManager().SetEditMode(kModeMask, kInsert);
    paletteManager().SelectCommand(kNote1_4);
    ScoreMouseController(model(), paletteManager()).ActivateStaffAtPoint(1, head);
    platform::Rect r{head.x, head.y, head.x, head.y};
    ASSERT_GT(ClickDispatch(model(), paletteManager()).DispatchEditClick(kNote1_4, r, platform::ZoomRatio(1, 1)), 0);
    paletteManager().ReleaseButtons(true);
    // A head is about one line spacing wide; a stem alone darkens a pixel or two.
    EXPECT_GE(darkAcrossHead(), m.zoomedLineSpacing * 3 / 4);
    screenshot("entered-note.png");
}

// Symbols dragged over the music with the mouse: the band selects what they snap to, the symbol
// goes in at the release as one undo step, and the selection is gone afterwards.
TEST_F(GestureView, ASlurAndAnArpeggioDraggedOverTheNotesGoInAtTheRelease) {
    insertQuarters();
    const std::vector<std::uint8_t> before = staffBytes();
    const auto dragWith = [&](int command, platform::Point from, platform::Point to) {
        paletteManager().ReleaseButtons(true);
        paletteManager().SetEditMode(kModeMask, kInsert);
        paletteManager().SelectCommand(command);
        QTest::mouseMove(view, clientAt(from));
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, clientAt(from));
        QTest::mouseMove(view, clientAt({(from.x + to.x) / 2, (from.y + to.y) / 2}));
        QTest::mouseMove(view, clientAt(to));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, clientAt(to));
    };
    dragWith(16436, staffPoint(0.28, 142), staffPoint(0.52, 140));
    EXPECT_EQ(offsetsOf(store::tagWord("slur")).size(), 1u);
    EXPECT_FALSE(model().PartHasSelection(0));
    EXPECT_TRUE(doc.isModified());
    // A chord of the third quarter gets an arpeggio rolled downwards.
    paletteManager().SetEditMode(kModeMask, kInsert | kChord);
    const platform::Point chordNote = staffPoint(0.7, 136);
    ScoreMouseController(model(), paletteManager()).ActivateStaffAtPoint(1, chordNote);
    platform::Rect r{chordNote.x, chordNote.y, chordNote.x, chordNote.y};
    ASSERT_GT(ClickDispatch(model(), paletteManager()).DispatchEditClick(kNote1_4, r, platform::ZoomRatio(1, 1)), 0);
    dragWith(16556, staffPoint(0.65, 142), staffPoint(0.75, 120));
    const std::vector<int> arpeggios = offsetsOf(store::tagWord("arpg"));
    ASSERT_EQ(arpeggios.size(), 1u);
    EXPECT_EQ(model().GetRowStaffBlock(0).record(arpeggios[0])[20], 1);
    EXPECT_FALSE(model().PartHasSelection(0));
    screenshot("slur-and-arpeggio.png");
    for (int i = 0; i < 3; ++i) doc.OnEditUndo();
    EXPECT_EQ(staffBytes(), before);
}

// An arpeggio pulled away from its chord in Edit Shape, through the view: it stops within reach
// of the chord, and the release leaves it there as one undo step.
TEST_F(GestureView, AnArpeggioDraggedAwayInEditShapeStopsWithinReachOfItsChord) {
    insertQuarters();
    paletteManager().SetEditMode(kModeMask, kInsert | kChord);
    paletteManager().SelectCommand(kNote1_4);
    const platform::Point chordNote = staffPoint(0.7, 136);
    ScoreMouseController(model(), paletteManager()).ActivateStaffAtPoint(1, chordNote);
    platform::Rect r{chordNote.x, chordNote.y, chordNote.x, chordNote.y};
    ASSERT_GT(ClickDispatch(model(), paletteManager()).DispatchEditClick(kNote1_4, r, platform::ZoomRatio(1, 1)), 0);
    const auto drag = [&](platform::Point from, platform::Point to) {
        QTest::mouseMove(view, clientAt(from));
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, clientAt(from));
        QTest::mouseMove(view, clientAt({(from.x + to.x) / 2, (from.y + to.y) / 2}));
        QTest::mouseMove(view, clientAt(to));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, clientAt(to));
    };
    paletteManager().ReleaseButtons(true);
    paletteManager().SetEditMode(kModeMask, kInsert);
    paletteManager().SelectCommand(16556);
    drag(staffPoint(0.65, 142), staffPoint(0.75, 120));
    const int arpeggio = offsetsOf(store::tagWord("arpg")).at(0);
    const int column = offsetsOf(store::tagWord("vrte")).at(2);
    const auto boxOf = [&](int offset) { return store::loadShortRect(model().GetRowStaffBlock(0).record(offset) + 8); };
    const std::vector<std::uint8_t> before = staffBytes();
    const store::ShortRect box = boxOf(arpeggio);
    const platform::Rect staff = staffRect();
    const platform::Point press{staff.left + (box.left + box.right) / 2, staff.top + (box.top + box.bottom) / 2};
    paletteManager().ReleaseButtons(true);
    paletteManager().SetEditMode(kModeMask, kEditShape);
    drag(press, {press.x - 300, press.y + 40});
    staffRect();
    EXPECT_EQ(boxOf(column).left - boxOf(arpeggio).right, 19) << "the widest gap to its chord";
    EXPECT_EQ(boxOf(arpeggio).top, box.top) << "sideways only";
    EXPECT_EQ(model().IsDragInProgress(), 0);
    screenshot("arpeggio-edit-shape.png");
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(), before);
}

// A repeat bar placed with the mouse: its box holds the strokes and the dots on both sides, so
// whatever picks or repaints the bar by its box takes all of it.
TEST_F(GestureView, ARepeatBarsStrokesAndDotsAreDrawnInsideItsBox) {
    if (!test::LoadMusicFont()) GTEST_SKIP() << "the music font is not installed";
    const platform::Point at = staffPoint(0.5, 132);
    paletteManager().SetEditMode(kModeMask, kInsert);
    paletteManager().SelectCommand(16461);  // repeat dots on both sides
    QTest::mouseMove(view, clientAt(at));
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, clientAt(at));
    paletteManager().ReleaseButtons(true);
    const std::vector<int> bars = offsetsOf(store::tagWord("barl"));
    ASSERT_EQ(bars.size(), 1u);
    const store::ShortRect box = store::loadShortRect(model().GetRowStaffBlock(0).record(bars[0]) + 8);
    const platform::Rect staff = staffRect();
    view->onDocumentUpdate(nullptr, 0, nullptr);
    const QImage shot = view->grab().toImage();
    screenshot("repeat-bar.png");
    const int left = clientAt({staff.left + box.left, 0}).x(), right = clientAt({staff.left + box.right, 0}).x();
    // Along the row of the upper dots: ink on both sides of the strokes, none outside the box
    // (give or take the pixel the zoom rounds to).
    const int y = clientAt(staffPoint(0.5, 133)).y();
    int inside = 0, outside = 0;
    for (int x = left - (right - left); x <= right + (right - left); ++x) {
        if (qGray(shot.pixel(x, y)) >= 128) continue;
        (x >= left - 1 && x <= right + 1 ? inside : outside) += 1;
    }
    EXPECT_GE(inside, 4) << "strokes and dots";
    EXPECT_EQ(outside, 0);
}

// An arpeggio beside a chord, as drawn at 50 %: what the arpeggio adds to the picture (its wave,
// and the arrow at its foot when it rolls down) lies inside its box, so it keeps the gap the
// layout leaves to the chord.
TEST_F(GestureView, AnArpeggioIsDrawnInsideItsBox) {
    if (!test::LoadMusicFont()) GTEST_SKIP() << "the music font is not installed";
    insertQuarters();
    paletteManager().SetEditMode(kModeMask, kInsert | kChord);
    paletteManager().SelectCommand(kNote1_4);
    const platform::Point chordNote = staffPoint(0.7, 136);
    ScoreMouseController(model(), paletteManager()).ActivateStaffAtPoint(1, chordNote);
    platform::Rect r{chordNote.x, chordNote.y, chordNote.x, chordNote.y};
    ASSERT_GT(ClickDispatch(model(), paletteManager()).DispatchEditClick(kNote1_4, r, platform::ZoomRatio(1, 1)), 0);
    paletteManager().ReleaseButtons(true);
    paletteManager().SetEditMode(kModeMask, kInsert);
    paletteManager().SelectCommand(16556);
    const auto grab = [&] {
        staffRect();
        view->onDocumentUpdate(nullptr, 0, nullptr);
        return view->grab().toImage();
    };
    const QImage without = grab();
    for (const bool down : {true, false}) {
        SCOPED_TRACE(down ? "rolling down" : "rolling up");
        const platform::Point from = staffPoint(0.65, down ? 142 : 120), to = staffPoint(0.75, down ? 120 : 142);
        QTest::mouseMove(view, clientAt(from));
        QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, clientAt(from));
        QTest::mouseMove(view, clientAt({(from.x + to.x) / 2, (from.y + to.y) / 2}));
        QTest::mouseMove(view, clientAt(to));
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, clientAt(to));
        const std::vector<int> arpeggios = offsetsOf(store::tagWord("arpg"));
        ASSERT_EQ(arpeggios.size(), 1u);
        const store::ShortRect box = store::loadShortRect(model().GetRowStaffBlock(0).record(arpeggios[0]) + 8);
        const platform::Rect staff = staffRect();
        const QImage with = grab();
        screenshot(down ? "arpeggio-rolling-down.png" : "arpeggio-rolling-up.png");
        const QPoint topLeft = clientAt({staff.left + box.left, staff.top + box.top});
        const QPoint bottomRight = clientAt({staff.left + box.right, staff.top + box.bottom});
        // Changed pixels in a window three box widths either side; the arrow hangs below the box
        // by half a segment at most.
        const int width = bottomRight.x() - topLeft.x();
        int inside = 0, outside = 0;
        for (int y = topLeft.y() - width; y <= bottomRight.y() + 2 * width; ++y)
            for (int x = topLeft.x() - 3 * width; x <= bottomRight.x() + 3 * width; ++x) {
                if (std::abs(qGray(with.pixel(x, y)) - qGray(without.pixel(x, y))) < 64) continue;
                (x >= topLeft.x() - 1 && x <= bottomRight.x() + 1 ? inside : outside) += 1;
            }
        EXPECT_GT(inside, 2 * width) << "the wave is drawn";
        EXPECT_EQ(outside, 0) << "nothing of it beside its box";
        doc.OnEditUndo();
    }
}

}  // namespace
}  // namespace view
