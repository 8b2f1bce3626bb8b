// The score view on screen: what it shows is what the drawing makes of the page, it zooms in
// steps keeping its centre, and an update re-draws only the area it names.
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <span>

#include "document/document_commands.h"
#include "document/document_dialogs.h"
#include "document/score_document.h"
#include "framework/shell.h"
#include "model/draw/page_render.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "platform/app_settings.h"
#include "model/text_cursor.h"
#include "store/note_entry.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"
#include "store/structure_edits.h"
#include "support/music_font.h"
#include "support/scoped_hooks.h"
#include "view/palette_commands.h"
#include "view/palette_manager.h"
#include "view/score_view.h"
#include "view/zoom_steps.h"

namespace view {
namespace {

struct Fixture {
    Fixture() {
        // A new view opens at the zoom the last one left in the settings, and draws with the music
        // font once the program has loaded it: every test starts from the program's own start.
        platform::programSettings().imageView.setU8(1, kStartZoomIndex);
        test::LoadMusicFont();
        EXPECT_TRUE(doc.onNewDocument());
        view = new CEMFView;
        doc.addView(view);
        view->resize(700, 500);
        view->onInitialUpdate();
        view->show();
    }
    ~Fixture() {
        doc.removeView(view);
        delete view;
        platform::programSettings() = saved;
    }
    const platform::ProgramSettings saved = platform::programSettings();  // before the view changes them
    static constexpr std::uint8_t kStartZoomIndex = 6;  // 25 %, the settings' default
    // The page area of the view as a picture.
    QImage shown() const { return view->grab(view->ContentRect()).toImage().convertToFormat(QImage::Format_RGB32); }
    document::CEMFDoc doc;
    CEMFView* view;
};

// The part of the drawing's own page image that the view shows at its scroll position.
QImage expectedPart(model::ScoreModel& m, int page, int percent, QPoint at, QSize size) {
    const QImage full = model::draw::RenderScorePageImage(m, page, percent);
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::white);
    QPainter p(&out);
    p.drawImage(QPoint(0, 0), full, QRect(at, size));
    return out;
}

TEST(ScoreView, ShowsThePageAsTheDrawingMakesItAtEveryZoom) {
    Fixture f;
    for (int index : {6, 8, 9, 10}) {  // 25, 50, 100 and 200 %
        f.view->SetZoomIndex(index);
        const platform::Point at = f.view->Scroller().GetTrueScrollPosition();
        const QImage shown = f.shown();
        const QImage expected = expectedPart(*f.view->Model(), 1, zoomPercent(index), QPoint(at.x, at.y), shown.size());
        EXPECT_EQ(shown, expected) << zoomPercent(index) << " %";
    }
}

// The status bar's page, size and zoom panes show the view that becomes active, though it opened
// before it was the active one.
TEST(ScoreView, AViewGivenTheFocusWritesItsReadouts) {
    struct StatusShell : framework::Shell {
        framework::DocumentView* active = nullptr;
        std::map<int, QString> panes;
        framework::DocumentView* activeView() const override { return active; }
        void setStatusText(int pane, const QString& text) override { panes[pane] = text; }
    } shell;
    test::ScopedHooks<framework::Shell> installed(framework::installShell, &shell);
    Fixture f;
    EXPECT_TRUE(shell.panes.empty()) << "not the active view yet";
    shell.active = f.view;
    QFocusEvent focus(QEvent::FocusIn);
    QCoreApplication::sendEvent(f.view, &focus);
    EXPECT_EQ(shell.panes[1], "Page 1 / 1");
    EXPECT_EQ(shell.panes[4], QStringLiteral("%1%").arg(zoomPercent(f.view->ZoomIndex())));
    EXPECT_FALSE(shell.panes[3].isEmpty()) << "the page size";
}

// Below the vertical scroll bar, where the page buttons stand, and in the corner the view shows
// the window's ground, not whatever the screen held there.
TEST(ScoreView, TheButtonSquaresAndTheCornerHaveTheWindowsGround) {
    Fixture f;
    const QImage shot = f.view->grab().toImage();
    const QRect content = f.view->ContentRect();
    const QRgb ground = f.view->palette().color(QPalette::Window).rgb();
    EXPECT_EQ(shot.pixel(content.right() + 2, content.bottom() + 2), ground) << "the corner";
    EXPECT_EQ(shot.pixel(content.right() + 1, content.bottom() - 1), ground) << "the last button's edge";
}

TEST(ScoreView, ZoomStepsClampAndTheSameStepDrawsNothing) {
    Fixture f;
    f.view->SetZoomIndex(-1);
    EXPECT_EQ(f.view->ZoomIndex(), 0);
    f.view->SetZoomIndex(12);
    EXPECT_EQ(f.view->ZoomIndex(), 11);
    QTest::qWait(0);
    f.shown();
    f.view->ResetDrawnArea();
    f.view->SetZoomIndex(11);
    f.shown();
    EXPECT_EQ(f.view->DrawnArea(), 0);
    EXPECT_EQ(f.view->Zoom().Scale(100), 400);
}

TEST(ScoreView, AnAreaUpdateRedrawsOnlyThatArea) {
    Fixture f;
    f.view->SetZoomIndex(9);  // 100 %
    f.shown();
    f.view->ResetDrawnArea();
    document::ViewUpdateHint hint;
    hint.rect[0] = 100, hint.rect[1] = 100, hint.rect[2] = 150, hint.rect[3] = 120;
    f.view->onDocumentUpdate(nullptr, 1, &hint);
    f.shown();
    EXPECT_EQ(f.view->DrawnArea(), 50 * 20);
}

// A click whose edit stays within the record it placed redraws that record's box, a line spacing
// round it, and nothing else of the staff.
TEST(ScoreView, AClickThatPlacesOneRecordRedrawsItsBoxAlone) {
    constexpr int kAllegro = 16522;
    Fixture f;
    f.view->SetZoomIndex(8);  // 50 %
    QTest::keyClick(f.view, Qt::Key_Home);
    f.shown();
    model::ScoreModel& m = *f.view->Model();
    ASSERT_TRUE(m.SelectRowPart(store::kWalkRow, 0) && m.SelectRowPage(store::kWalkRow, 0) &&
                m.SelectRowSystem(store::kWalkRow, 0) && m.SelectRowStaff(store::kWalkRow, 0));
    platform::Rect staff;
    m.GetStaffRect(store::kWalkRow, &staff);
    // Above the staff, where a tempo word goes.
    const platform::Point press{staff.left + staff.width() / 5, staff.top - staff.height() / 2};
    const PlacedPage& placed = f.view->Layout().pages[0];
    const platform::Point scroll = f.view->Scroller().GetTrueScrollPosition();
    const QPoint client(placed.rect.left + f.view->Zoom().Scale(press.x) - scroll.x,
                        placed.rect.top + f.view->Zoom().Scale(press.y) - scroll.y);
    ASSERT_TRUE(f.view->ContentRect().contains(client));
    PaletteManager& palette = paletteManager();
    const std::uint32_t savedMode = palette.EditMode();
    palette.ReleaseButtons(true);
    palette.SetEditMode(edit_mode::kModeMask, edit_mode::kInsert);
    palette.SelectCommand(kAllegro);
    QTest::mouseMove(f.view, client);
    f.shown();
    f.view->ResetDrawnArea();
    QTest::mousePress(f.view, Qt::LeftButton, Qt::NoModifier, client);
    const long long drawn = f.view->DrawnArea();
    QTest::mouseRelease(f.view, Qt::LeftButton, Qt::NoModifier, client);
    palette.ReleaseButtons(true);
    palette.SetEditMode(0xFFFFFFFF, savedMode);

    // The tempo word's box on the page, grown by a line spacing and shown at the view's zoom.
    ASSERT_TRUE(m.SelectRowSystem(store::kWalkRow, 0) && m.SelectRowStaff(store::kWalkRow, 0));
    const store::StaffBlockRef block = m.GetRowStaffBlock(store::kWalkRow);
    int word = -1;
    for (int off = 0; off >= 0 && off <= block.sendOffset(); off = store::streams::nextRecord(block, off))
        if (store::loadTag(block.record(off)) == store::tagWord("temp")) word = off;
    ASSERT_GE(word, 0) << "the click placed the word";
    const store::ShortRect box = store::RecordView(block.record(word)).box();
    const int spacing = model::ComputeStaffMetrics(m, store::kWalkRow, nullptr).lineSpacing;
    platform::Rect area{staff.left + box.left - spacing, staff.top + box.top - spacing, staff.left + box.right + spacing,
                        staff.top + box.bottom + spacing};
    f.view->Zoom().ScaleRect(area);
    EXPECT_EQ(drawn, static_cast<long long>(area.width()) * area.height());
    EXPECT_EQ(f.shown(), expectedPart(m, 1, 50, QPoint(scroll.x, scroll.y), f.shown().size())) << "the word shows";
}

// Only the score's tempo changed: the view draws the mark again over the kept first page, the old
// mark erased, and draws nothing else of the page.
TEST(ScoreView, ATempoMarkUpdateRedrawsTheMarkAlone) {
    Fixture f;
    model::ScoreModel& m = *f.view->Model();
    store::ScoreContext& ctx = *m.GetContext();
    f.view->SetZoomIndex(8);  // 50 %
    QTest::keyClick(f.view, Qt::Key_Home);  // the page's top, where the mark stands
    ctx.tempo = 132;
    // The mark needs room above the first staff.
    ASSERT_EQ(m.SelectRowPart(store::kWalkRow, 0), store::kLevelScorePart);
    ASSERT_EQ(m.SelectRowPage(store::kWalkRow, 0), store::kLevelPage);
    ASSERT_EQ(m.SelectRowSystem(store::kWalkRow, 0), store::kLevelSystem);
    ASSERT_EQ(m.SelectRowStaff(store::kWalkRow, 0), store::kLevelStaff);
    const store::ShortRectRef staff = store::CurrentStaffRect(ctx, store::kWalkRow);
    store::ShortRect lower = staff.get();
    store::OffsetShortRect(lower, 0, 200);
    staff.set(lower);
    f.view->onDocumentUpdate(nullptr, 0, nullptr);
    const platform::Point at = f.view->Scroller().GetTrueScrollPosition();
    const QImage before = f.shown();
    const auto expected = [&] { return expectedPart(m, 1, 50, QPoint(at.x, at.y), before.size()); };
    ASSERT_EQ(before, expected());
    ctx.tempo = 60;
    ASSERT_NE(expected(), before) << "the mark shows on the page";
    f.view->ResetDrawnArea();
    f.doc.updateAllViews(nullptr, document::kHintTempoMark, nullptr);
    EXPECT_EQ(f.shown(), expected());
    EXPECT_EQ(f.view->DrawnArea(), 0) << "the page itself is not drawn again";
    EXPECT_EQ(framework::AppStateFlags() & framework::state::kTempoMarkOnly, 0u);
}

// A right press with the Text or Lyric tool in Insert or Change mode shows the selected texts as
// they stand before it acts; other tools and modes, or no selected text, paint nothing first.
TEST(ScoreView, ARightPressWithTheTextToolFirstShowsTheSelectedTexts) {
    struct PressedView : CEMFView {
        using CEMFView::mousePressEvent;
    };
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override { return count += e->type() == QEvent::Paint, false; }
    } paints;
    const platform::ProgramSettings saved = platform::programSettings();  // the zoom this view sets
    document::CEMFDoc doc;
    ASSERT_TRUE(doc.onNewDocument());
    auto* view = new PressedView;
    doc.addView(view);
    view->resize(400, 300);
    view->onInitialUpdate();
    view->show();
    view->SetZoomIndex(6);  // 25 %: the press lands beside the page
    QCoreApplication::processEvents();
    view->installEventFilter(&paints);
    model::ScoreModel& m = *view->Model();
    m.SelectRowPart(store::kWalkRow, 0);
    m.SelectRowPage(store::kWalkRow, 0);
    m.SelectRowSystem(store::kWalkRow, 0);
    ASSERT_EQ(m.SelectRowStaff(store::kWalkRow, 0), store::kLevelStaff);
    platform::Rect staff;
    m.GetStaffRect(store::kWalkRow, &staff);
    const int text = model::CTextCursor(&m, store::kWalkRow, -1).Insert({staff.left + 100, staff.top - 60, staff.left + 140, staff.top - 40}, "t");
    ASSERT_GT(text, 0);
    const std::uint32_t savedMode = paletteManager().EditMode();
    struct Case {
        int command;
        std::uint32_t mode;
        bool selected, painted;
    };
    const Case cases[] = {
        {kText, edit_mode::kInsert, true, true},    {kLyric, edit_mode::kChange, true, true},
        {kText, edit_mode::kInsert, false, false},  {kText, edit_mode::kSelect, true, false},
        {kNote1_4, edit_mode::kInsert, true, false},
    };
    for (const Case& c : cases) {
        paletteManager().ReleaseButtons(true);
        paletteManager().SetEditMode(edit_mode::kModeMask, c.mode);
        paletteManager().SelectCommand(c.command);
        store::RecordView(m.GetRowStaffBlock(store::kWalkRow).record(text)).setSelected(c.selected);
        paints.count = 0;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(395, 295), view->mapToGlobal(QPointF(395, 295)), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        view->mousePressEvent(&press);
        EXPECT_EQ(paints.count > 0, c.painted) << c.command << " " << c.mode << " " << c.selected;
    }
    paletteManager().ReleaseButtons(true);
    paletteManager().SetEditMode(0xFFFFFFFF, savedMode);
    doc.removeView(view);
    delete view;
    platform::programSettings() = saved;
}

TEST(ScoreView, TrueScrollingShowsTheSecondPageAtItsOffset) {
    Fixture f;
    // A second, empty page after the first.
    model::ScoreModel& m = *f.view->Model();
    ASSERT_TRUE(m.SelectRowPart(store::kEditRow, 0));
    ASSERT_EQ(m.SelectRowPage(store::kEditRow, 0), store::kLevelPage);
    ASSERT_EQ(store::InsertPage(*m.GetContext(), 1), 1);
    f.view->onDocumentUpdate(nullptr, 0, nullptr);
    ASSERT_EQ(f.view->PageCount(), 2);
    f.view->SetZoomIndex(6);  // 25 %
    f.view->SetTrueScrolling(kVertical);
    const PlacedPage& first = f.view->Layout().pages[0];
    const PlacedPage& second = f.view->Layout().pages[1];
    const int pageHeight = model::draw::ScorePageRect(m, 1, platform::ZoomRatio(1, 1)).height();
    EXPECT_EQ(second.rect.top, f.view->Zoom().Scale(kPageGap / 2 + pageHeight + kPageGap))
        << "one page and one gap further than the first";
    EXPECT_EQ(first.rect.top, f.view->Zoom().Scale(kPageGap / 2));
    f.view->ShowPage(2);
    const int top = second.rect.top - f.view->Scroller().GetTrueScrollPosition().y;
    EXPECT_EQ(f.view->PageAtClientPoint(QPoint(10, top + 5)), 2);
    EXPECT_EQ(f.view->PageAtClientPoint(QPoint(10, top - 5)), 1) << "the gap above belongs to the page above";
    // What is shown at the second page's place is the drawing of page 2.
    const QImage shown = f.shown();
    const QImage expected = model::draw::RenderScorePageImage(m, 2, 25);
    ASSERT_FALSE(expected.isNull());
    const QPoint origin(second.rect.left - f.view->Scroller().GetTrueScrollPosition().x, top);
    const QRect inView = QRect(origin, expected.size()).intersected(shown.rect());
    ASSERT_FALSE(inView.isEmpty());
    EXPECT_EQ(shown.copy(inView), expected.copy(inView.translated(-origin)));
}

// A whole-page update draws the shown part at once and the rest when it is scrolled into view:
// a note entered at the foot of the page shows there after scrolling down.
TEST(ScoreView, AWholePageUpdateShowsTheChangeWhereverItIsScrolledTo) {
    Fixture f;
    f.view->SetZoomIndex(10);  // 200 %: the foot of the page is out of view
    QTest::keyClick(f.view, Qt::Key_Home);
    f.shown();
    model::ScoreModel& m = *f.view->Model();
    ASSERT_TRUE(m.SelectRowPart(store::kEditRow, 0));
    ASSERT_EQ(m.SelectRowPage(store::kEditRow, 0), store::kLevelPage);
    int systems = 0;
    while (m.SelectRowSystem(store::kEditRow, systems) == store::kLevelSystem) ++systems;
    ASSERT_EQ(m.SelectRowSystem(store::kEditRow, systems - 1), store::kLevelSystem);
    ASSERT_EQ(m.SelectRowStaff(store::kEditRow, 1), store::kLevelStaff);
    platform::Rect staff;
    m.GetStaffRect(store::kEditRow, &staff);
    ASSERT_GT(store::InsertNoteAtPoint(*m.GetContext(), {(staff.left + staff.right) / 2, staff.top + 36}, 4, 0, 0, 1, 0, -1, 0), 0);
    f.view->onDocumentUpdate(nullptr, 1, nullptr);
    for (const Qt::Key key : {Qt::Key_Home, Qt::Key_End}) {
        QTest::keyClick(f.view, key);
        const platform::Point at = f.view->Scroller().GetTrueScrollPosition();
        const QImage shown = f.shown();
        EXPECT_EQ(shown, expectedPart(m, 1, 200, QPoint(at.x, at.y), shown.size())) << "scrolled to y " << at.y;
    }
}

TEST(ScoreView, KeysScrollByLinesAndPages) {
    Fixture f;
    f.view->SetZoomIndex(10);  // 200 %: the page is larger than the window
    QTest::keyClick(f.view, Qt::Key_Home);
    const int line = f.view->Scroller().y().line;
    QTest::keyClick(f.view, Qt::Key_Down);
    EXPECT_EQ(f.view->Scroller().GetTrueScrollPosition().y, line);
    QTest::keyClick(f.view, Qt::Key_Up);
    QTest::keyClick(f.view, Qt::Key_Up);
    EXPECT_EQ(f.view->Scroller().GetTrueScrollPosition().y, 0);
    QTest::keyClick(f.view, Qt::Key_End);
    const ScrollAxis& y = f.view->Scroller().y();
    EXPECT_EQ(f.view->Scroller().GetTrueScrollPosition().y, y.extent - y.client);
}

}  // namespace
}  // namespace view

namespace view {
namespace {

// While Instrument Templates or the System Manager run, the view they were opened from fills the
// system they work on, and shows it plain again once they close.
TEST(ScoreView, TheCurrentSystemIsFilledWhileInstrumentTemplatesOrTheSystemManagerRun) {
    struct ActiveShell : framework::Shell {
        framework::DocumentView* active = nullptr;
        framework::DocumentView* activeView() const override { return active; }
    } shell;
    test::ScopedHooks<framework::Shell> installed(framework::installShell, &shell);
    struct Dialogs : document::DocumentDialogs {
        std::function<void()> during;
        bool askInstrumentTemplates(document::CEMFDoc&, std::span<std::uint8_t>, int) override {
            during();
            return false;
        }
        int runSystemManager(document::CEMFDoc&) override {
            during();
            return 0;
        }
    } dialogs;
    test::ScopedHooks dialogsGuard(document::installDocumentDialogs, &dialogs);
    platform::EnfViewSettings& settings = platform::programSettings().enfView;
    const std::uint32_t colour = settings.u32(56);
    settings.setU32(56, 0x0000FF00);  // the current system's colour: a green the page has nowhere else
    Fixture f;
    shell.active = f.view;
    const int zoom = f.view->ZoomIndex();
    f.view->SetZoomIndex(6);  // 25 %: the whole page shows
    // The editing cursor on the second system, as the pointer over it leaves it.
    model::ScoreModel& m = *f.view->Model();
    ASSERT_TRUE(m.SelectRowPart(0, 0) && m.SelectRowPage(0, 0) && m.SelectRowSystem(0, 1) && m.SelectRowStaff(0, 0));
    const auto filled = [&] {
        const QImage shown = f.shown();
        int n = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) n += shown.pixel(x, y) == qRgb(0, 255, 0);
        return n;
    };
    EXPECT_EQ(filled(), 0);
    int during = 0;
    dialogs.during = [&] { during = filled(); };
    document::EditInstrumentTemplates(f.doc);
    EXPECT_GT(during, 1000);
    EXPECT_EQ(filled(), 0);
    during = 0;
    document::OpenSystemManager(f.doc, false);
    EXPECT_GT(during, 1000);
    EXPECT_EQ(filled(), 0);
    settings.setU32(56, colour);
    f.view->SetZoomIndex(zoom);  // the index is the program's, kept for the next view
}

TEST(ZoomWindow, KeepsEightViewsMostRecentFirstAndItsOptionsByGroup) {
    CZoomWnd& z = CZoomWnd::instance();
    struct Source : ZoomSource {
        bool paintZoomed(QPainter&, QSize, QPoint, int, bool) override { return true; }
        QWidget* zoomSourceWidget() override { return nullptr; }
    };
    std::array<Source, 9> views;
    for (Source& v : views) z.AddView(&v);
    EXPECT_EQ(z.FirstView(), &views[8]);
    EXPECT_EQ(z.RemoveView(&views[0]), 8) << "the oldest fell out when the ninth came";
    EXPECT_EQ(z.BringViewToFront(&views[4]), 4);
    EXPECT_EQ(z.FirstView(), &views[4]);
    for (Source& v : views) z.RemoveView(&v);
    EXPECT_EQ(z.FirstView(), nullptr);

    z.SetFlags(CZoomWnd::kDefaultFlags);
    EXPECT_EQ(z.GetMagnification(), 3);
    EXPECT_NE(z.IsOptionSet(0), 0u) << "image mode by default";
    EXPECT_EQ(z.SetOption(CZoomWnd::FindOptionByCommand(286)), 4);
    EXPECT_EQ(z.GetMagnification(), 2);
    EXPECT_EQ(z.IsOptionSet(0), 0x100u) << "another group is unchanged";
    EXPECT_EQ(z.SetOption(2), -1) << "a separator";
    EXPECT_EQ(z.SetOption(10), -1);
}

TEST(ZoomWindow, ShowsTheScoreAroundThePointer) {
    Fixture f;
    CZoomWnd& z = CZoomWnd::instance();
    f.view->onCommand(284);  // ENF: shows the window
    ASSERT_TRUE(z.isVisible());
    EXPECT_EQ(z.FirstView(), static_cast<ZoomSource*>(f.view));
    // Before the pointer comes, it shows what the middle of the view shows (it showed the page's
    // corner, all paper and grey).
    const platform::Rect first = f.view->Layout().pages[0].rect;
    EXPECT_GT(z.Centre().x(), 0);
    EXPECT_GT(z.Centre().y(), 0);
    EXPECT_LT(z.Centre().x(), first.width() * 100);
    // Centred on the first ink of the page as the drawing makes it at 100 %.
    const QImage page = model::draw::RenderScorePageImage(*f.view->Model(), 1, 100);
    QPoint centre;
    for (int y = 0; y < page.height() && centre.isNull(); ++y)
        for (int x = 0; x < page.width() && centre.isNull(); ++x)
            if (qGray(page.pixel(x, y)) < 100) centre = QPoint(x, y);
    ASSERT_FALSE(centre.isNull());
    EXPECT_EQ(z.Refresh(&centre, 1, false), 1);
    const QImage shot = z.grab().toImage();
    bool ink = false;
    for (int y = 0; y < shot.height() && !ink; ++y)
        for (int x = 0; x < shot.width() && !ink; ++x) ink = qGray(shot.pixel(x, y)) < 100;
    EXPECT_TRUE(ink);
    f.view->onCommand(282);
    EXPECT_FALSE(z.isVisible());
}

}  // namespace
}  // namespace view
