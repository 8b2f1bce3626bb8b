// The dense page (../model/dense_page.h) shown by one score view at 100 %, for the view
// benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include "../model/dense_page.h"
#include "bench_app.h"
#include "document/score_document.h"
#include "view/score_view.h"

namespace view::bench {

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

}  // namespace view::bench
