// Writing music by mouse on the real view: a palette button makes its symbol current, a click on
// the staff inserts it as one undo step, and Undo gives the staff back byte for byte.
#include <QCoreApplication>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "document/score_document.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "store/score_dump.h"
#include "store/score_levels.h"
#include "view/palette_bars.h"
#include "view/palette_manager.h"
#include "view/score_view.h"

namespace view {
namespace {

struct PaletteFixture : ::testing::Test {
    PaletteFixture() : bars(nullptr) {
        EXPECT_TRUE(doc.onNewDocument());
        view = new CEMFView;
        doc.addView(view);
        view->resize(1400, 1000);
        view->onInitialUpdate();
        view->show();
        view->SetZoomIndex(8);  // 50 %: the page's width in the window
        view->ShowPage(1);      // from its top
        paletteManager().ReleaseButtons(true);
        paletteManager().SetEditMode(edit_mode::kModeMask, edit_mode::kInsert);
    }
    ~PaletteFixture() override {
        paletteManager().ReleaseButtons(true);
        paletteManager().SetEditMode(edit_mode::kModeMask, edit_mode::kInsert);
        doc.removeView(view);
        delete view;
    }
    model::ScoreModel& model() { return *view->Model(); }
    // The client point of a page point of page 1.
    QPoint clientAt(platform::Point page) const {
        const PlacedPage& placed = view->Layout().pages[0];
        const platform::Point scroll = view->Scroller().GetTrueScrollPosition();
        return {placed.rect.left + view->Zoom().Scale(page.x) - scroll.x, placed.rect.top + view->Zoom().Scale(page.y) - scroll.y};
    }
    // A point on the first staff of the page: `step` half spaces above the bottom line, a
    // fraction of the staff's width in.
    platform::Point staffPoint(double across, int step) {
        EXPECT_EQ(model().SelectRowPart(0, 0), store::kLevelScorePart);
        EXPECT_EQ(model().SelectRowPage(0, 0), store::kLevelPage);
        EXPECT_EQ(model().SelectRowSystem(0, 0), store::kLevelSystem);
        EXPECT_EQ(model().SelectRowStaff(0, 0), store::kLevelStaff);
        platform::Rect r;
        model().GetStaffRect(0, &r);
        const model::StaffMetrics m = model::ComputeStaffMetrics(model(), 0, nullptr);
        return {r.left + int(r.width() * across), r.bottom - (step - 128) * m.height / 8};
    }
    void clickAt(platform::Point p, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint c = clientAt(p);
        ASSERT_TRUE(view->ContentRect().contains(c)) << c.x() << ", " << c.y() << " page " << p.x << "," << p.y << " content " << view->ContentRect().width() << "x" << view->ContentRect().height() << " placed " << view->Layout().pages[0].rect.left << "," << view->Layout().pages[0].rect.top << " scroll " << view->Scroller().GetTrueScrollPosition().x << "," << view->Scroller().GetTrueScrollPosition().y;
        QTest::mouseMove(view, c);
        QTest::mouseClick(view, button, Qt::NoModifier, c);
    }
    void press(int command) {
        QToolButton* b = nullptr;
        for (int n = 0; n < kPaletteBarCount && !b; ++n) b = bars.Bar(n)->Button(command);
        ASSERT_NE(b, nullptr) << command;
        if (!b->isVisible()) bars.Bar(paletteManager().BarOfCommand(command))->show();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    std::string staffDump() { return store::dumpStaff(model().GetRowStaffBlock(0)); }

    document::CEMFDoc doc;
    CEMFView* view;
    PaletteBarWindows bars;
};

// Drawing every bar's faces was a large part of a start-up that shows a few bars: a bar draws
// them when it first shows, before it paints.
TEST(PaletteBars, DrawTheirFacesWhenFirstShown) {
    PaletteBarWindows bars(nullptr);
    CSymbolPaletteBar* notes = bars.Bar(0);
    QToolButton* first = notes->findChild<QToolButton*>();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->icon().isNull());
    bars.ShowBar(0, true);
    EXPECT_FALSE(first->icon().isNull());
    bars.ShowBar(0, false);
}

// At exit the main window, which owns the bars, may go first.
TEST(PaletteBars, OutliveTheMainWindowThatOwnsThem) {
    auto* main = new QWidget;
    PaletteBarWindows bars(main);
    delete main;
}

// The last score window hides the palettes as it closes, before the window is deleted: Begin
// Recognition closes the score windows and opens its dialog, whose event loop deletes nothing.
TEST(PaletteBars, HideWithTheLastScoreWindowClosed) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // windows of earlier tests
    PaletteBarWindows bars(nullptr);
    document::CEMFDoc doc;
    ASSERT_TRUE(doc.onNewDocument());
    auto* view = new CEMFView;
    doc.addView(view);
    view->onInitialUpdate();
    paletteManager().ShowAllBars(true);
    ASSERT_TRUE(bars.IsBarVisible(0));
    view->closeFrame();
    EXPECT_FALSE(bars.IsBarVisible(0));
    paletteManager().ShowAllBars(true);
    doc.removeView(view);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bars.IsBarVisible(0)) << "the deleted window counts no second time";
}

TEST_F(PaletteFixture, AQuarterNoteClickedOnTheStaffIsOneUndoStep) {
    const platform::Point at = staffPoint(0.5, 132);  // the middle line
    const std::string before = staffDump();
    const std::string score = store::dump(*model().GetContext());
    press(kNote1_4);
    ASSERT_EQ(paletteManager().GetCurrentCommand(), kNote1_4);
    clickAt(at);
    staffPoint(0.5, 132);
    const std::string after = staffDump();
    EXPECT_NE(after.find("not~"), std::string::npos) << after;
    EXPECT_NE(after.find("vrte"), std::string::npos);
    EXPECT_TRUE(doc.isModified());

    doc.OnEditUndo();
    staffPoint(0.5, 132);
    EXPECT_EQ(staffDump(), before);
    EXPECT_EQ(store::dump(*model().GetContext()), score);
}

TEST_F(PaletteFixture, NotesOutsideTheirRangeAndModifierButtonsChangeNothing) {
    press(kNote1_8);
    const std::string before = store::dump(*model().GetContext());
    clickAt(staffPoint(0.4, 136 + 12));  // twelve steps above the top line
    EXPECT_EQ(store::dump(*model().GetContext()), before);
    clickAt(staffPoint(0.4, 136 + 11));
    EXPECT_NE(store::dump(*model().GetContext()), before) << "eleven steps above is still taken";

    // With only a modifier current (Parenthesis) a click is refused.
    paletteManager().ReleaseButtons(true);
    press(kParenthesis);
    const std::string now = store::dump(*model().GetContext());
    clickAt(staffPoint(0.6, 132));
    EXPECT_EQ(store::dump(*model().GetContext()), now);
}

TEST_F(PaletteFixture, ATieAndADynamicClickedOnTheStaffAreOneUndoStepEach) {
    press(kNote1_4);
    clickAt(staffPoint(0.3, 132));
    clickAt(staffPoint(0.5, 132));
    staffPoint(0.3, 132);
    const std::string notes = staffDump();
    press(16414);  // Tie
    ASSERT_EQ(paletteManager().GetCurrentCommand(), 16414);
    clickAt(staffPoint(0.3, 132));
    staffPoint(0.3, 132);
    const std::string tied = staffDump();
    EXPECT_NE(tied.find("tieb"), std::string::npos) << tied;
    EXPECT_NE(tied.find("tie-"), std::string::npos);
    press(16513);  // Forte
    clickAt(staffPoint(0.4, 120));
    staffPoint(0.4, 120);
    EXPECT_NE(staffDump().find("dyns"), std::string::npos) << staffDump();

    doc.OnEditUndo();
    staffPoint(0.3, 132);
    EXPECT_EQ(staffDump(), tied);
    doc.OnEditUndo();
    staffPoint(0.3, 132);
    EXPECT_EQ(staffDump(), notes);
}

TEST_F(PaletteFixture, TheHandToolDragsThePage) {
    view->SetZoomIndex(10);  // 200 %: the page is larger than the window
    view->ShowPage(1);
    paletteManager().SetEditMode(edit_mode::kModeMask, edit_mode::kHand);
    const std::string score = store::dump(*model().GetContext());
    const platform::Point before = view->Scroller().GetTrueScrollPosition();
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 400));
    QTest::mouseMove(view, QPoint(300, 250));
    EXPECT_EQ(view->cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 250));
    const platform::Point after = view->Scroller().GetTrueScrollPosition();
    EXPECT_NEAR(after.x - before.x, 100, 16) << "scrolled in whole scroll units";
    EXPECT_NEAR(after.y - before.y, 150, 16);
    EXPECT_EQ(view->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(store::dump(*model().GetContext()), score) << "the hand edits nothing";
}

}  // namespace
}  // namespace view
