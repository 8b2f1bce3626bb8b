// The score view showing the dense page (../model/dense_page.h) at 100 %: a full repaint (the page
// drawn again into the view's page image and copied to the window) and a scroll by one line (the
// window's content moves, one strip is copied from the page image). Aim: under 8 ms for the
// repaint and under 4 ms for the line scroll, on one core.
#include <benchmark/benchmark.h>

#include "../model/dense_page.h"
#include "bench_app.h"
#include "document/score_document.h"
#include "view/score_view.h"
#include "view/scroll_math.h"

namespace {

using view::bench::ensureApp;

// A document holding the dense page, shown by one view at 100 % (zoom step 9).
struct ShownPage {
    ShownPage() {
        ensureApp();
        doc.onNewDocument();
        view = new view::CEMFView;
        doc.addView(view);
        view->resize(1000, 800);
        view->onInitialUpdate();
        model::bench::buildDensePage(*view->Model());  // the dense page becomes page 1
        view->onDocumentUpdate(nullptr, 0, nullptr);
        view->SetZoomIndex(9);
        view->show();
        paint();
    }
    // Paints the view into a pixmap as the window system would ask it to.
    void paint() { benchmark::DoNotOptimize(view->grab(view->ContentRect())); }
    ~ShownPage() {
        doc.removeView(view);
        delete view;
    }
    ShownPage(const ShownPage&) = delete;
    ShownPage& operator=(const ShownPage&) = delete;

    document::CEMFDoc doc;
    view::CEMFView* view = nullptr;
};

void BM_ViewFullRepaint(benchmark::State& state) {
    ShownPage shown;
    for (auto _ : state) {
        shown.view->onDocumentUpdate(nullptr, 1, nullptr);  // the whole page is drawn again
        shown.paint();
    }
}
BENCHMARK(BM_ViewFullRepaint)->Unit(benchmark::kMillisecond);

void BM_ViewLineScroll(benchmark::State& state) {
    ShownPage shown;
    bool down = true;
    for (auto _ : state) {
        shown.view->ScrollRequest(-1, down ? view::kLineDown : view::kLineUp);
        shown.paint();
        down = !down;
    }
}
BENCHMARK(BM_ViewLineScroll)->Unit(benchmark::kMillisecond);

}  // namespace
