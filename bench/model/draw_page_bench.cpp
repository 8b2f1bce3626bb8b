// Drawing one dense page (dense_page.h) at 100 % into an image. Aim: well under 8 ms a page on one
// core.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "dense_page.h"
#include "model/draw/page.h"
#include "model/draw/page_render.h"
#include "model/painter.h"
#include "platform/ui/page_image.h"

namespace {

using namespace model;
using model::bench::DenseScore;

void ensureApp() {
    static int argc = 1;
    static char name[] = "model_bench";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Kept to the end of the process: the fonts it loads outlive every benchmark.
        new QGuiApplication(argc, argv);
        model::bench::useInstalledMusicFont();
    }
}

// Cold: each iteration draws as at a zoom not drawn before, its glyph masks made anew; what pays is
// the glyphs repeated within the page. Warm: redrawing at the same zoom (scrolling, follow).
void drawDensePage(benchmark::State& state, bool warm) {
    ensureApp();
    DenseScore score;
    const platform::ZoomRatio zoom(1, 1);
    const platform::Rect page = draw::ScorePageRect(*score.model, 1, zoom);
    // The image is made and cleared as the program's own page images are (RenderScorePageImage).
    QImage image = platform::NewPageImage(page.width(), page.height(), QImage::Format_RGB32);
    for (auto _ : state) {
        if (!warm) DropGlyphMasks();
        platform::ClearPageImage(image);
        QPainter qp(&image);
        QtPainter painter(qp);
        draw::RenderScorePage(*score.model, 1, painter, zoom);
    }
    if (const char* dump = std::getenv("QV_DUMP_PAGES")) image.save(QString::fromUtf8(dump) + "/dense-bench.png");
    DropGlyphMasks();
}

void BM_DrawDensePage(benchmark::State& state) { drawDensePage(state, false); }
BENCHMARK(BM_DrawDensePage)->Unit(benchmark::kMillisecond);

void BM_DrawDensePageWarm(benchmark::State& state) { drawDensePage(state, true); }
BENCHMARK(BM_DrawDensePageWarm)->Unit(benchmark::kMillisecond);

// The part of the page time that is clearing the image, for reference.
void BM_ClearPageImage(benchmark::State& state) {
    ensureApp();
    QImage image = platform::NewPageImage(2550, 3300, QImage::Format_RGB32);
    for (auto _ : state) platform::ClearPageImage(image);
}
BENCHMARK(BM_ClearPageImage)->Unit(benchmark::kMillisecond);

}  // namespace
