// The controller windows as the user meets them: laid over a staff of a real score by the pane,
// edited with the mouse, committed as one undo step; and the pane committing pending edits
// before the windows go.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QTest>
#include <QWidget>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "document/score_document.h"
#include "document/structure_commands.h"
#include "model/draw/page_render.h"
#include "model/recording_painter.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/temp_files.h"
#include "platform/zoom_ratio.h"
#include "model/controller_colours.h"
#include "playback_ui/controllers/controller_pane.h"
#include "playback_ui/controllers/controller_window.h"
#include "playback_ui/controllers/score_tempo_buffer.h"
#include "store/column_records.h"
#include "store/note_entry.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/staff_records.h"
#include "store/store_hooks.h"
#include "store/undo_history.h"
#include "support/golden.h"
#include "support/scoped_hooks.h"

namespace playback_ui {
namespace {

constexpr std::size_t kModeByte = 104;

// A score with the controller hooks, three single notes on the first staff of a system, and a
// stand-in for the score view the windows are children of.
class ControllerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setPrivateTempDir(testing_support::testTempDir());
        shownMode = settings().u8(kModeByte);
        ASSERT_TRUE(doc->onNewDocument());
        view.resize(2400, 1200);
        view.show();
        CGrCtWnd::SetStatusSink([this](const std::string& text) { status.push_back(text); });
    }
    void TearDown() override {
        CGrCtWnd::SetStatusSink(nullptr);
        settings().setU8(kModeByte, shownMode);
    }
    static platform::EnfViewSettings& settings() { return platform::programSettings().enfView; }

    model::ScoreModel& m() { return *doc->scoreModel(); }
    store::ScoreContext& ctx() { return *m().GetContext(); }
    bool select(int system, int row = 0) {
        return store::SelectScorePart(ctx(), row, 0) && store::SelectPage(ctx(), row, 0) &&
               store::SelectSystem(ctx(), row, system) && store::SelectStaff(ctx(), row, 0);
    }
    // Notes at staff x 300, 500, 700 of the system's first staff, velocities 40/50/60 (played 10 less).
    void notes(int system) {
        ASSERT_TRUE(select(system));
        const store::ShortRect r = store::CurrentStaffRect(ctx(), 0).get();
        const int v[] = {40, 50, 60};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(select(system));
            ASSERT_GT(store::InsertNoteAtPoint(ctx(), {r.left + 300 + 200 * i, r.top + (r.bottom - r.top) / 2}, 4, 0,
                                               store::StemRec::kUp, 1, 0, -1, 0),
                      0);
        }
        ASSERT_TRUE(select(system));
        int i = 0;
        for (std::uint8_t* n : noteRecords()) {
            store::NoteRec(n).setWorkingVelocity(std::uint8_t(v[i % 3]));
            store::NoteRec(n).setVelocity(std::uint8_t(v[i++ % 3] - 10));
        }
        ASSERT_EQ(i, 3);
    }
    std::vector<std::uint8_t*> noteRecords() {
        std::vector<std::uint8_t*> out;
        int offset = 0;
        store::StaffBlockRef b = store::CurrentStaffBlock(ctx(), 0);
        for (std::uint8_t* r = store::StepRecordInBlock(b, offset); r; r = store::StepRecordInBlock(b, offset))
            if (store::NoteRec::accepts(store::loadTag(r))) out.push_back(r);
        return out;
    }
    // "velocity/played ..." of the selected staff's notes.
    std::string bytes(int system) {
        if (!select(system)) return "no staff";
        std::string out;
        for (std::uint8_t* n : noteRecords())
            out += (out.empty() ? "" : " ") + std::to_string(store::NoteRec(n).workingVelocity()) + "/" +
                   std::to_string(store::NoteRec(n).velocity());
        return out;
    }
    CGrCtPane& pane() { return dynamic_cast<CGrCtPane&>(*m().m_Pane); }
    // The pane places the window of the system's first staff as page drawing does.
    CGrCtWnd* place(int system, platform::Rect rect = {100, 200, 2280, 340}) { return placeIn(view, system, rect); }
    // The velocity window over the first staff, its notes made and the windows shown over the staves.
    CGrCtWnd* velocityWindow() {
        notes(0);
        settings().setU8(kModeByte, 0x12);
        return place(0);
    }
    // Gives every point of the window's curve `value`, marked as not yet written.
    static void pend(CGrCtWnd& window, int value) {
        for (CGrCtPoint& p : window.Plot().Curve().Points()) p.value = value;
        window.Plot().Curve().SetModified(true);
    }
    CGrCtWnd* placeIn(QWidget& in, int system, platform::Rect rect = {100, 200, 2280, 340}) {
        if (!select(system)) return nullptr;
        model::RecordingPainter painter;
        pane().BeginPage(&in, doc.get(), 1, 0);
        const bool lineView = (settings().u8(kModeByte) & 0x0F) == 3;
        pane().PlaceWindow(rect, m().GetPackedCursorPosition(0), 0, painter, lineView, platform::ZoomRatio{});
        pane().EndPage();
        pane().ShowWindows(&in, in.rect(), [](int) { return std::optional<QPoint>(QPoint(0, 0)); });
        return pane().Window(&in, m().GetControllerKey(0));
    }
    // Drags through the curve's points from `from` to `to`.
    static void drag(CGrCtWnd& w, double x1, int v1, double x2, int v2, Qt::KeyboardModifiers keys = {}) {
        CGrCtPlot& plot = w.Plot();
        const QPoint a(plot.XToPixel(x1), plot.ValueToPixel(v1)), b(plot.XToPixel(x2), plot.ValueToPixel(v2));
        QTest::mousePress(&w, Qt::LeftButton, keys, a);
        QTest::mouseMove(&w, b);
        QTest::mouseRelease(&w, Qt::LeftButton, keys, b);
    }

    ControllerModelHooks hooks;
    test::ScopedHooks<model::ModelHooks> hooksGuard{model::installModelHooks, &hooks};
    std::unique_ptr<document::CEMFDoc> doc = std::make_unique<document::CEMFDoc>();
    QWidget view;
    std::vector<std::string> status;
    std::uint8_t shownMode = 0;
};

// A drag over the velocity window's three bars writes the notes as one staff step: Undo brings
// back both velocity bytes; drawing the same values again adds no step.
TEST_F(ControllerWindowTest, AVelocityDragIsOneUndoStep) {
    CGrCtWnd* w = velocityWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->geometry(), QRect(100, 200, 2180, 140));
    const std::vector<CGrCtPoint> bars = w->Plot().Curve().Points();
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0].value, 40);
    EXPECT_EQ(bars[2].value, 60);

    const std::string before = bytes(0);
    const int steps = store::CanUndo(m().GetHeader());
    drag(*w, bars[0].x, 100, bars[2].x, 40);
    EXPECT_EQ(bytes(0), "100/90 70/60 40/30");
    EXPECT_FALSE(w->IsModified());
    EXPECT_TRUE(doc->isModified());
    EXPECT_EQ(store::CanUndo(m().GetHeader()), steps + 1);

    drag(*w, bars[0].x, 100, bars[2].x, 40);  // what is there already
    EXPECT_EQ(store::CanUndo(m().GetHeader()), steps + 1);

    doc->OnEditUndo();
    EXPECT_EQ(bytes(0), before);
}

// Edits another window holds go into the score in the same undo step as the drag; with another
// staff among them the step keeps the whole score, so one Undo takes both back.
TEST_F(ControllerWindowTest, ADragCommitsEveryPendingWindowInOneStep) {
    notes(0);
    notes(1);
    settings().setU8(kModeByte, 0x12);
    CGrCtWnd* first = place(0);
    CGrCtWnd* second = place(1, {100, 600, 2280, 740});
    ASSERT_TRUE(first && second);
    const std::string before0 = bytes(0), before1 = bytes(1);
    pend(*second, 90);
    const int steps = store::CanUndo(m().GetHeader());
    const std::vector<CGrCtPoint> bars = first->Plot().Curve().Points();
    drag(*first, bars[0].x, 100, bars[2].x, 40);
    EXPECT_EQ(bytes(0), "100/90 70/60 40/30");
    EXPECT_EQ(bytes(1), "90/80 90/80 90/80");
    EXPECT_FALSE(second->IsModified());
    EXPECT_EQ(store::CanUndo(m().GetHeader()), steps + 1);
    doc->OnEditUndo();
    EXPECT_EQ(bytes(0), before0);
    EXPECT_EQ(bytes(1), before1);
}

// After a drag the window shows what the notes took, not what was drawn: here a second voice's
// stem stands left of the first's in its column, where the write, searching the curve forward,
// does not reach its bar, so that note keeps its velocity and its bar goes back.
TEST_F(ControllerWindowTest, AfterADragTheWindowShowsWhatTheScoreHolds) {
    notes(0);
    ASSERT_TRUE(select(0));
    std::vector<std::uint8_t*> stems;
    int offset = 0;
    store::StaffBlockRef block = store::CurrentStaffBlock(ctx(), 0);
    for (std::uint8_t* r = store::StepRecordInBlock(block, offset); r; r = store::StepRecordInBlock(block, offset))
        if (store::loadTag(r) == store::tagWord("stem")) stems.push_back(r);
    ASSERT_EQ(stems.size(), 3u);
    // The second stem moves left of the first.
    store::ShortRect box = store::RecordView(stems[1]).box();
    const int width = box.right - box.left;
    box.left = std::int16_t(store::RecordView(stems[0]).box().left - 12);
    box.right = std::int16_t(box.left + width);
    store::RecordView(stems[1]).setBox(box);

    for (const std::uint8_t mode : {0x12, 0x13}) {
        SCOPED_TRACE(int(mode));
        settings().setU8(kModeByte, mode);
        CGrCtWnd* w = place(0);
        ASSERT_NE(w, nullptr);
        const std::vector<CGrCtPoint> bars = w->Plot().Curve().Points();
        ASSERT_EQ(bars.size(), 3u);
        const int left = bars[0].value;  // the moved stem's note
        drag(*w, bars[0].x, 100 + mode, bars[2].x, 100 + mode);
        std::vector<int> shown;
        for (const CGrCtPoint& p : w->Plot().Curve().Points()) shown.push_back(p.value);
        EXPECT_EQ(shown, (std::vector<int>{left, 100 + mode, 100 + mode}));
        EXPECT_FALSE(w->IsModified());
    }
}

// The pointer over a window shows the curve x and value under it; leaving clears it.
TEST_F(ControllerWindowTest, TheStatusPaneFollowsThePointer) {
    CGrCtWnd* w = velocityWindow();
    ASSERT_NE(w, nullptr);
    const QPoint at(w->Plot().XToPixel(500), w->Plot().ValueToPixel(85));
    QTest::mouseMove(w, at);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0], "500,85");
    EXPECT_EQ(status[1], "");
}

// Edits the window holds when the pane changes what it shows go into the notes first: on a
// switch from velocity to tempo, and when the staff's room changes size (a new window comes).
TEST_F(ControllerWindowTest, PendingEditsAreWrittenBeforeTheWindowsGo) {
    CGrCtWnd* w = velocityWindow();
    ASSERT_NE(w, nullptr);
    pend(*w, 90);
    CGrCtWnd* bigger = place(0, {100, 180, 2280, 360});
    ASSERT_NE(bigger, nullptr);
    EXPECT_NE(bigger, w);
    EXPECT_EQ(bytes(0), "90/80 90/80 90/80");
    EXPECT_EQ(bigger->Plot().Curve().Points()[0].value, 90);  // read from the score again

    pend(*bigger, 20);
    settings().setU8(kModeByte, 0x22);
    CGrCtWnd* tempo = place(0, {100, 180, 2280, 360});
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->kind(), CGrCtWnd::Kind::Tempo);
    EXPECT_EQ(bytes(0), "20/10 20/10 20/10");
    EXPECT_EQ(pane().WindowCount(), 1);

    // Shown no longer over the staves: the windows go.
    settings().setU8(kModeByte, 0x21);
    pane().ShowWindows(&view, view.rect(), [](int) { return std::optional<QPoint>(QPoint(0, 0)); });
    EXPECT_EQ(pane().WindowCount(), 0);
}

// Remaking the MIDI of the edited controllers writes what their windows hold as one undo step and
// remakes the MIDI of each velocity window's staff; Undo takes the edit back.
TEST_F(ControllerWindowTest, RebuildingTheControllersMidiWritesTheirEditsAsOneUndoStep) {
    CGrCtWnd* w = velocityWindow();
    ASSERT_NE(w, nullptr);
    pend(*w, 90);
    struct StaffRequests final : store::NullStoreHooks {
        int staves = 0;
        int CreateMidiOfStaff(store::ScoreContext&, int, int, int, int, int) override { return ++staves; }
    } requests;
    const test::ScopedHooks<store::StoreHooks> installed(store::installStoreHooks, &requests);
    const std::string before = bytes(0);
    const int steps = store::CanUndo(m().GetHeader());
    m().RebuildControllerMidi();
    EXPECT_EQ(bytes(0), "90/80 90/80 90/80");
    EXPECT_FALSE(w->IsModified());
    EXPECT_EQ(requests.staves, 1);
    EXPECT_EQ(store::CanUndo(m().GetHeader()), steps + 1);
    doc->OnEditUndo();
    EXPECT_EQ(bytes(0), before);
}

// Saving writes what the open windows hold into the score and the file; the windows stay open
// and unmarked. A reload shows the score's values again.
TEST_F(ControllerWindowTest, SavingWritesTheOpenWindowsEditsAndKeepsThemOpen) {
    CGrCtWnd* w = velocityWindow();
    ASSERT_NE(w, nullptr);
    pend(*w, 90);
    const QString path = QString::fromStdString((testing_support::testTempDir() / "pending.enf").string());
    ASSERT_TRUE(doc->onSaveDocument(path));
    EXPECT_EQ(bytes(0), "90/80 90/80 90/80");
    EXPECT_FALSE(w->IsModified());
    EXPECT_EQ(pane().Window(&view, m().GetControllerKey(0)), w);
    EXPECT_EQ(m().UpdateControllerPanes(1, nullptr, 1), 0) << "nothing left to write";
    {
        document::CEMFDoc reopened;
        ASSERT_TRUE(reopened.onOpenDocument(path));
        store::ScoreContext& file = *reopened.scoreModel()->GetContext();
        ASSERT_TRUE(store::SelectScorePart(file, 0, 0) && store::SelectPage(file, 0, 0) &&
                    store::SelectSystem(file, 0, 0) && store::SelectStaff(file, 0, 0));
        int offset = 0, written = 0;
        store::StaffBlockRef b = store::CurrentStaffBlock(file, 0);
        for (std::uint8_t* r = store::StepRecordInBlock(b, offset); r; r = store::StepRecordInBlock(b, offset))
            if (store::NoteRec::accepts(store::loadTag(r))) written += store::NoteRec(r).velocity() == 80;
        EXPECT_EQ(written, 3) << "the file holds the played velocities the window gave";
    }
    ASSERT_TRUE(select(0));

    // The score changed under the window: reloading shows it.
    for (std::uint8_t* n : noteRecords()) store::NoteRec(n).setWorkingVelocity(33);
    EXPECT_EQ(m().ReloadControllerWindows(nullptr), 0);
    EXPECT_EQ(w->Plot().Curve().Points()[0].value, 33);
}

// In the line view the window draws the staff it lies over on the score's background behind its
// curve, so the view's own red never shows; in the filled view the plot has its background.
TEST_F(ControllerWindowTest, InTheLineViewTheWindowDrawsItsStaff) {
    notes(0);
    view.setAutoFillBackground(true);
    QPalette red = view.palette();
    red.setColor(QPalette::Window, Qt::red);
    view.setPalette(red);
    const std::uint32_t background = settings().u32(8), behind = settings().u32(20);
    settings().setU32(8, 0xE0F0FF);
    settings().setU32(20, 0x00A000);
    for (std::uint8_t mode : {0x13, 0x12}) {
        SCOPED_TRACE(mode);
        settings().setU8(kModeByte, mode);
        CGrCtWnd* w = place(0);
        ASSERT_NE(w, nullptr);
        const QImage image = w->grab().toImage();
        int staffPixels = 0, backgroundPixels = 0, redPixels = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                staffPixels += c.green() > 0x80 && c.red() < 0x40 && c.blue() < 0x40;
                backgroundPixels += c == QColor(0xFF, 0xF0, 0xE0);
                redPixels += c == QColor(Qt::red);
            }
        EXPECT_EQ(redPixels, 0);
        if (mode == 0x13) {
            EXPECT_GT(backgroundPixels, image.width() * image.height() / 4) << "the score's background";
            EXPECT_GT(staffPixels, 5 * image.width() / 2) << "five staff lines across the window";
        } else {
            EXPECT_EQ(staffPixels, 0);
            EXPECT_EQ(backgroundPixels, 0);
        }
    }
    settings().setU32(8, background);
    settings().setU32(20, behind);
}

// A pending edit under the third system, then a system inserted above it: the structure command
// commits the controllers first, so the velocities land on the staff the user drew on.
TEST_F(ControllerWindowTest, APendingEditLandsOnItsStaffBeforeASystemIsInserted) {
    ASSERT_TRUE(select(2)) << "the new score has fewer than three systems";
    notes(2);
    settings().setU8(kModeByte, 0x12);
    CGrCtWnd* w = place(2);
    ASSERT_NE(w, nullptr);
    for (CGrCtPoint& p : w->Plot().Curve().Points()) p.value = 99;
    w->Plot().Curve().SetModified(true);
    ASSERT_TRUE(select(0));
    ASSERT_TRUE(document::InsertSystem(*doc, false));
    EXPECT_EQ(bytes(3), "99/89 99/89 99/89");
}

// A tempo drag under the system's first staff goes into the score's tempo block through the edit
// bracket; the window shows the committed point afterwards.
TEST_F(ControllerWindowTest, ATempoDragIsCommittedIntoTheScore) {
    ASSERT_TRUE(select(0));
    ctx().tempo = 120;
    settings().setU8(kModeByte, 0x22);
    CGrCtWnd* w = place(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Plot().Curve().DefaultValue(), 120);
    const int steps = store::CanUndo(m().GetHeader());
    drag(*w, 800, 90, 1200, 150);  // without Shift the drag keeps its first value
    EXPECT_EQ(store::CanUndo(m().GetHeader()), steps + 1);
    ASSERT_GT(ctx().tempoBlockSize, 0);
    CGrCtTempoBuffer buffer;
    buffer.AttachToContext(&ctx());
    ASSERT_EQ(buffer.Entries().size(), 1u);
    EXPECT_EQ(buffer.Entries()[0].value, 90);
    ASSERT_EQ(w->Plot().Curve().Points().size(), 1u);
    EXPECT_EQ(w->Plot().Curve().Points()[0].value, 90);
    EXPECT_FALSE(w->IsModified());

    drag(*w, 900, 90, 1000, 90);  // the tempo there is 90 already
    EXPECT_EQ(store::CanUndo(m().GetHeader()), steps + 1);
}

// A tempo drag takes the edits another system's tempo window holds into the same edit, and that
// window then shows what the score holds.
TEST_F(ControllerWindowTest, ATempoDragCommitsTheOtherPendingTempoWindows) {
    ASSERT_TRUE(select(1)) << "the new score has one system";
    ctx().tempo = 120;
    settings().setU8(kModeByte, 0x22);
    CGrCtWnd* first = place(0);
    CGrCtWnd* second = place(1, {100, 600, 2280, 740});
    ASSERT_TRUE(first && second);
    second->Plot().Curve().SetPoint(800, 60, kTempoPointChanged);
    const int steps = store::CanUndo(m().GetHeader());
    drag(*first, 800, 90, 1200, 150);
    EXPECT_EQ(store::CanUndo(m().GetHeader()), steps + 1);
    const auto values = [this] {
        CGrCtTempoBuffer buffer;
        buffer.AttachToContext(&ctx());
        std::vector<int> out;
        for (const TempoPoint& p : buffer.Entries()) out.push_back(p.value);
        return out;
    };
    EXPECT_EQ(values(), (std::vector<int>{90, 60}));
    EXPECT_FALSE(second->IsModified());
    ASSERT_EQ(second->Plot().Curve().Points().size(), 1u);
    EXPECT_EQ(second->Plot().Curve().Points()[0].value, 60);
    doc->OnEditUndo();
    EXPECT_EQ(values(), std::vector<int>{});
}

// Two views of one score: each gets its own window over the staff, a child of that view, linked
// to the other view's window of the same staff. A new window shows its partner's curve, edits not
// yet written included; a commit in one shows in the other; a window that goes (its view let go
// of, or deleted without that) leaves its partners' lists.
TEST_F(ControllerWindowTest, TwoViewsOfOneScoreShareTheirStavesWindows) {
    notes(0);
    settings().setU8(kModeByte, 0x12);
    CGrCtWnd* first = place(0);
    ASSERT_NE(first, nullptr);
    for (CGrCtPoint& p : first->Plot().Curve().Points()) p.value = 77;
    first->Plot().Curve().SetModified(true);

    QWidget second;
    second.resize(2400, 1200);
    second.show();
    CGrCtWnd* other = placeIn(second, 0);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->parentWidget(), &second);
    EXPECT_TRUE(other->isVisible());
    EXPECT_EQ(first->LinkedWindows(), std::vector<CGrCtWnd*>{other});
    EXPECT_EQ(other->LinkedWindows(), std::vector<CGrCtWnd*>{first});
    ASSERT_EQ(other->Plot().Curve().Points().size(), 3u);
    EXPECT_EQ(other->Plot().Curve().Points()[1].value, 77);
    EXPECT_EQ(pane().WindowCount(), 2);
    // Drawn again, the staff keeps one window per view and one link.
    EXPECT_EQ(placeIn(second, 0), other);
    EXPECT_EQ(first->LinkedWindows().size(), 1u);

    const std::vector<CGrCtPoint> bars = other->Plot().Curve().Points();
    drag(*other, bars[0].x, 100, bars[2].x, 40);
    EXPECT_EQ(bytes(0), "100/90 70/60 40/30");
    std::vector<int> shown;
    for (const CGrCtPoint& p : first->Plot().Curve().Points()) shown.push_back(p.value);
    EXPECT_EQ(shown, (std::vector<int>{100, 70, 40}));
    EXPECT_FALSE(first->IsModified());  // the other view's pending 77 is not written over it
    // A pending edit written as the staff's room changes size shows in the other view too.
    for (CGrCtPoint& p : first->Plot().Curve().Points()) p.value = 55;
    first->Plot().Curve().SetModified(true);
    first = place(0, {100, 180, 2280, 360});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(bytes(0), "55/45 55/45 55/45");
    EXPECT_EQ(other->Plot().Curve().Points()[0].value, 55);
    EXPECT_EQ(first->Plot().Curve().Points()[0].value, 55);
    EXPECT_EQ(other->LinkedWindows(), std::vector<CGrCtWnd*>{first});
    pane().ReleaseView(&view);
    EXPECT_EQ(bytes(0), "55/45 55/45 55/45");

    // The first view draws again; then the second view goes away.
    first = place(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->LinkedWindows(), std::vector<CGrCtWnd*>{other});
    pane().ReleaseView(&second);
    EXPECT_TRUE(first->LinkedWindows().empty());
    EXPECT_EQ(pane().Window(&second, m().GetControllerKey(0)), nullptr);
    EXPECT_EQ(pane().WindowCount(), 1);

    // A view deleted without letting go takes its window with it; the partner's list is clean.
    auto third = std::make_unique<QWidget>();
    third->resize(2400, 1200);
    ASSERT_NE(placeIn(*third, 0), nullptr);
    EXPECT_EQ(first->LinkedWindows().size(), 1u);
    third.reset();
    EXPECT_TRUE(first->LinkedWindows().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The tempo window of a system in a second view shows a tempo drawn in the first.
TEST_F(ControllerWindowTest, ATempoEditShowsInTheOtherViewsWindow) {
    ASSERT_TRUE(select(0));
    ctx().tempo = 120;
    settings().setU8(kModeByte, 0x22);
    CGrCtWnd* first = place(0);
    QWidget second;
    second.resize(2400, 1200);
    CGrCtWnd* other = placeIn(second, 0);
    ASSERT_TRUE(first && other);
    EXPECT_EQ(other->LinkedWindows(), std::vector<CGrCtWnd*>{first});
    drag(*first, 800, 90, 1200, 150);
    ASSERT_EQ(other->Plot().Curve().Points().size(), 1u);
    EXPECT_EQ(other->Plot().Curve().Points()[0].value, 90);
    EXPECT_EQ(other->Plot().Curve().DefaultValue(), 120);
}

// Page drawing asks for the controllers of every staff (velocity) or of each system's first staff
// (tempo): behind the staves in the band mode, as windows over them in the filled and line views,
// not at all while they are invisible.
class SpyPane : public model::NullControllerPane {
public:
    void PlaceWindow(const platform::Rect&, std::uint32_t key, int, model::Painter&, bool,
                     const platform::ZoomRatio&) override {
        staves.insert("window " + std::to_string(key & 0xFF));
    }
    void RenderBackground(const platform::Rect&, std::uint32_t key, model::Painter&) override {
        staves.insert("band " + std::to_string(key & 0xFF));
    }
    std::set<std::string> staves;
};

TEST_F(ControllerWindowTest, PageDrawingAsksForTheControllersOfTheStavesShown) {
    ASSERT_TRUE(select(0));
    if (m().GetRowStaffCount(0) < 2) {
        ASSERT_TRUE(document::InsertStaff(*doc, true));
    }
    ASSERT_TRUE(select(0));
    ASSERT_GE(m().GetRowStaffCount(0), 2);
    struct Case {
        std::uint8_t mode;
        std::set<std::string> staves;
    };
    const Case cases[] = {
        {0x21, {"band 0"}},
        {0x11, {"band 0", "band 1"}},
        {0x22, {"window 0"}},
        {0x13, {"window 0", "window 1"}},
        {0x20, {}},
    };
    auto spy = std::make_unique<SpyPane>();
    SpyPane* seen = spy.get();
    std::unique_ptr<model::ControllerPane> own = std::exchange(m().m_Pane, std::move(spy));
    for (const Case& c : cases) {
        seen->staves.clear();
        settings().setU8(kModeByte, c.mode);
        model::RecordingPainter painter;
        model::draw::RenderScorePage(m(), 1, painter, platform::ZoomRatio{}, 0);
        EXPECT_EQ(seen->staves, c.staves) << "mode " << int(c.mode);
    }
    m().m_Pane = std::move(own);
}

// The band mode's image: a picture of a quarter of the staff's size in the background-mode plot
// colour with the staff's curve in the background-mode curve colour, stretched over the band and
// kept for the next paint; the other modes draw no image behind the staff.
TEST_F(ControllerWindowTest, TheBandImageIsDrawnInTheBackgroundColours) {
    notes(0);
    const platform::EnfViewSettings keptSettings = settings();
    model::SetControllerColour(model::ControllerColour::BackgroundPlot, 0xFFFFFF);
    model::SetControllerColour(model::ControllerColour::BackgroundCurve, 0x0000C0);
    m().ApplyControllerSettings();
    const auto qcolour = [](std::uint32_t bgr) {
        return QColor(int(bgr & 0xFF), int(bgr >> 8 & 0xFF), int(bgr >> 16 & 0xFF));
    };
    const QColor plot = qcolour(model::GetControllerColour(model::ControllerColour::BackgroundPlot));
    const QColor curve = qcolour(model::GetControllerColour(model::ControllerColour::BackgroundCurve));
    ASSERT_TRUE(select(0));
    const store::ShortRect staff = store::CurrentStaffRect(ctx(), 0).get();
    const QSize quarter((staff.right - staff.left) / 4, (staff.bottom - staff.top) / 4);
    const std::uint32_t key = m().GetControllerKey(0);
    const platform::Rect band{100, 200, 2280, 340};
    const auto render = [&] {
        model::RecordingPainter painter;
        pane().RenderBackground(band, key, painter);
        return painter.lines;
    };
    for (std::uint8_t mode : {0x11, 0x21, 0x12, 0x10}) {
        SCOPED_TRACE(int(mode));
        ASSERT_TRUE(select(0));
        settings().setU8(kModeByte, mode);
        pane().RemoveControllers(m().GetPackedCursorPosition(0), 0);
        const std::vector<std::string> lines = render();
        if ((mode & 0x0F) != 1) {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(pane().CachedBandImage(key), nullptr);
            continue;
        }
        const std::string size = std::to_string(quarter.width()) + "x" + std::to_string(quarter.height());
        EXPECT_EQ(lines, std::vector<std::string>{"image " + size + " at 100,200,2280,340"});
        const QImage* image = pane().CachedBandImage(key);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixelColor(0, 0), plot);
        // Three velocity bars; a tempo step line across the picture.
        int columns = 0;
        for (int x = 0; x < image->width(); ++x)
            for (int y = 0; y < image->height(); ++y)
                if (image->pixelColor(x, y) == curve) {
                    ++columns;
                    break;
                }
        if (mode == 0x11) EXPECT_EQ(columns, 3);
        else EXPECT_GE(columns, image->width() - 1);
    }
    // Drawn again, the picture is the one kept; a velocity changed behind the pane's back draws
    // it anew; letting the pane know drops it.
    settings().setU8(kModeByte, 0x11);
    render();
    const qint64 kept = pane().CachedBandImage(key)->cacheKey();
    render();
    EXPECT_EQ(pane().CachedBandImage(key)->cacheKey(), kept);
    ASSERT_TRUE(select(0));
    store::NoteRec(noteRecords()[1]).setWorkingVelocity(120);
    render();
    EXPECT_NE(pane().CachedBandImage(key)->cacheKey(), kept);
    ASSERT_TRUE(select(0));
    m().RemoveControllersAt(0, 1);
    EXPECT_EQ(pane().CachedBandImage(key), nullptr);
    settings() = keptSettings;
}

}  // namespace
}  // namespace playback_ui

