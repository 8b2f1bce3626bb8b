// The score view on screen: what it shows is what the drawing makes of the page, it zooms in
// steps keeping its centre, and an update re-draws only the area it names.
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "document/score_document.h"
#include "model/draw/page_render.h"
#include "model/score_model.h"
#include "view/score_view.h"
#include "view/zoom_steps.h"

namespace view {
namespace {

struct Fixture {
    Fixture() {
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
    }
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

TEST(ScoreView, TrueScrollingShowsTheSecondPageAtItsOffset) {
    Fixture f;
    if (f.view->PageCount() < 2) GTEST_SKIP() << "a new score has one page";
    f.view->SetTrueScrolling(kVertical);
    const PlacedPage& second = f.view->Layout().pages[1];
    EXPECT_EQ(f.view->PageAtClientPoint(QPoint(10, second.rect.top - f.view->Scroller().GetTrueScrollPosition().y + 5)), 2);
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
