// The score view showing the dense page (../model/dense_page.h) at 100 %: a full repaint (the page
// drawn again into the view's page image and copied to the window) and a scroll by one line (the
// window's content moves, one strip is copied from the page image). Aim: under 8 ms for the
// repaint and under 4 ms for the line scroll, on one core.
#include <benchmark/benchmark.h>

#include "../model/dense_page.h"
#include "shown_page.h"
#include "document/score_document.h"
#include "view/score_view.h"
#include "view/scroll_math.h"

namespace {

using view::bench::ShownPage;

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
