// The print preview at the small zooms a page fits a window with: every staff line and note head
// the page drawing shows at that scale is on screen, and the preview's buttons page and zoom.
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include "document/score_document.h"
#include "model/draw/page_render.h"
#include "model/score_model.h"
#include "page_score.h"
#include "store/note_entry.h"
#include "store/score_levels.h"
#include "store/signatures.h"
#include "view/print_preview.h"
#include "view/score_view.h"

namespace view {
namespace {

// Checks the preview by drawing the same page twice: once as the preview's label shows it, once
// directly through RenderScorePage at the same resolution. The helpers turn both pictures to grey
// and compare staff line counts and ink, allowing a shift of one pixel. The fixture writes notes
// on page 1 before it creates the view, so the two pages differ. The second test works the toolbar
// actions and the zoom steps instead.
QImage grey(const QImage& image) { return image.convertToFormat(QImage::Format_Grayscale8); }

// Staff lines: runs of rows in which more than a third of the width is ink.
int staffLines(const QImage& image) {
    // Grayscale8 holds one byte per pixel, so a scan line can be indexed directly by x.
    const QImage g = grey(image);
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < g.height(); ++y) {
        const uchar* row = g.constScanLine(y);
        int ink = 0;
        for (int x = 0; x < g.width(); ++x) ink += row[x] < 160;
        // Multiplying avoids a rounded third: a row 300 pixels wide needs 101 ink pixels to count.
        const bool line = ink * 3 > g.width();
        // Counts only the row where a run begins, so a line two rows thick is still one line.
        lines += line && !inLine;
        inLine = line;
    }
    return lines;
}

// Ink pixels of `a` with no ink of `b` within one pixel.
int unmatchedInk(const QImage& a, const QImage& b) {
    const QImage ga = grey(a), gb = grey(b);
    int unmatched = 0;
    for (int y = 0; y < ga.height(); ++y)
        for (int x = 0; x < ga.width(); ++x) {
            if (ga.constScanLine(y)[x] >= 128) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    // Neighbours beyond the edge of `b` count as blank, so images of unequal size
                    // can be compared. Ink at (10, 10) is matched by ink anywhere from (9, 9) to
                    // (11, 11).
                    near = nx >= 0 && ny >= 0 && nx < gb.width() && ny < gb.height() && gb.constScanLine(ny)[nx] < 128;
                }
            unmatched += !near;
        }
    return unmatched;
}

int inkPixels(const QImage& image) {
    const QImage g = grey(image);
    int ink = 0;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x) ink += g.constScanLine(y)[x] < 128;
    return ink;
}

class PrintPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(doc.onNewDocument());
        testing::AddPages(doc, 2);
        model::ScoreModel& m = *doc.scoreModel();
        // A run of quarter notes on the first staff of page 1, over and between its lines.
        m.SelectRowPart(0, 0);
        m.SelectRowPage(0, 0);
        // Row 0 is walked down from part to staff first, since the insertions below work on the
        // model's current context.
        ASSERT_TRUE(m.SelectRowSystem(0, 0));
        ASSERT_TRUE(m.SelectRowStaff(0, 0));
        platform::Rect r;
        m.GetStaffRect(0, &r);
        ASSERT_GE(store::InsertClef(*m.GetContext(), {r.left + 20, r.top + r.height() / 2}, 1), 0);
        for (int i = 0; i < 8; ++i) {
            const int position = 126 + i;
            // The staff height spans eight steps, with 136 at the top and 128 at the bottom. For a
            // height of 80, position 126 lies 100 below the top, under the staff, and position 133
            // lies 30 below it.
            const int y = r.top + (136 - position) * r.height() / 8;
            ASSERT_GE(store::InsertNoteAtPoint(*m.GetContext(), {r.left + 400 + 150 * i, y}, 4, 0, 0x08, 1, 0, -1, 0), 0);
        }
        view = new CEMFView;
        doc.addView(view);
        view->resize(500, 400);
        view->onInitialUpdate();
    }
    void TearDown() override {
        // The fixture deletes the view itself, so the document has to let go of it first.
        doc.removeView(view);
        delete view;
    }
    // The page as the score's own drawing shows it at the scale the preview prints it at.
    QImage drawnPage(int number, int dpi) {
        model::ScoreModel& m = *view->Model();
        const platform::ZoomRatio printed(97 * dpi, 100 * 300);
        // Used only for its size, so that the reference has the same pixel dimensions as the
        // preview's page.
        const QImage shown = PrintedPageImage(m, view->cursorRow(), number, dpi);
        QImage page(shown.size(), QImage::Format_RGB32);
        // A new QImage has undefined contents; without the fill, leftovers could count as ink.
        page.fill(Qt::white);
        QPainter qp(&page);
        model::QtPainter painter(qp, true);
        model::draw::RenderScorePage(m, number, painter, printed, store::kWalkRow);
        return page;
    }

    document::CEMFDoc doc;
    CEMFView* view = nullptr;
};

TEST_F(PrintPreviewTest, AtSmallZoomsEveryStaffLineAndHeadOfThePageIsShown) {
    PrintPreview preview(*view);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    ASSERT_EQ(preview.pageCount(), 2);
    auto* label = qobject_cast<QLabel*>(preview.findChild<QScrollArea*>()->widget());
    ASSERT_TRUE(label);
    for (double zoom : {0.38, 0.57}) {
        SCOPED_TRACE(zoom);
        preview.setZoom(zoom);
        // Rounded to whole dots per inch: a logical 100 at zoom 0.38 gives 38, and a page 323
        // pixels wide.
        const int dpi = int(std::lround(preview.logicalDpiX() * zoom));
        const QImage shown = label->pixmap().toImage();
        EXPECT_NEAR(shown.width(), 8.5 * preview.logicalDpiX() * zoom, 1) << "a Letter page at its size on paper";
        const QImage drawn = drawnPage(1, dpi);
        const int lines = staffLines(drawn);
        // Keeps the next comparison from passing on two blank pictures.
        EXPECT_GE(lines, 10);
        EXPECT_EQ(staffLines(shown), lines);
        // The limit is an integer division: 5000 ink pixels allow at most 49 strays, and fewer
        // than 100 would fail even a perfect match. This direction finds ink the preview lost, the
        // next one ink it added.
        EXPECT_LT(unmatchedInk(drawn, shown), inkPixels(drawn) / 100);
        EXPECT_LT(unmatchedInk(shown, drawn), inkPixels(drawn) / 100);
    }
}

TEST_F(PrintPreviewTest, ButtonsTurnPagesAndStepTheZoom) {
    PrintPreview preview(*view);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    EXPECT_GT(preview.zoom(), 0.1) << "opens with the page fitted to the window";
    // The small margin absorbs floating-point rounding.
    EXPECT_LE(preview.zoom(), preview.fitZoom() + 1e-9);
    QAction* next = nullptr;
    QAction* previous = nullptr;
    // The actions are found by their exact text, ampersands included; a changed label leaves a
    // null pointer and stops the test at the assertion.
    for (QAction* a : preview.findChild<QToolBar*>()->actions()) {
        if (a->text() == "&Next Page") next = a;
        if (a->text() == "Pre&v Page") previous = a;
    }
    ASSERT_TRUE(next && previous);
    EXPECT_FALSE(previous->isEnabled());
    const QImage first = preview.shownImage();
    next->trigger();
    EXPECT_EQ(preview.page(), 2);
    EXPECT_FALSE(next->isEnabled());
    EXPECT_NE(preview.shownImage(), first);
    previous->trigger();
    EXPECT_EQ(preview.page(), 1);

    // The zoom starts at a set value and then moves by steps: up from 0.38 to 0.5, then two steps
    // down to 0.25.
    preview.setZoom(0.38);
    preview.zoomIn();
    EXPECT_DOUBLE_EQ(preview.zoom(), 0.5);
    preview.zoomOut();
    preview.zoomOut();
    EXPECT_DOUBLE_EQ(preview.zoom(), 0.25);
}

}  // namespace
}  // namespace view
