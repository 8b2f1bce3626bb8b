// The image pane showing a 350-dpi Letter page (a corpus PDF converted through the interpreter):
// a repaint at fit-to-window (a 1:1 copy of the reduced page, under 1 Mpx) and a zoom change
// (the reduced copy built again). Aim: the repaint under 8 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <filesystem>

#include "imaging/image_pane.h"
#include "imaging/pdf/pdf_to_tiff.h"

namespace {
namespace fs = std::filesystem;

// The converted page, made once per run.
imaging::CImagePane& letterPane() {
    static imaging::CImagePane pane;
    static const bool loaded = [] {
        imaging::CImagePane& p = pane;
        const fs::path pdf = fs::path(QV_SHARED_DIR) / "omr-corpus/pages/pf-chopin-nocturne-e-minor/page.pdf";
        const fs::path tiff = fs::temp_directory_path() / ("qv-pane-bench-" + std::to_string(::getpid()) + ".tif");
        if (imaging::pdf::ConvertPdfToTiff(pdf, tiff)) p.LoadImageFile(tiff, 1);
        fs::remove(tiff);
        if (!p.HasImage()) p.CreateBlankImage(2975, 3850, 1);
        return true;
    }();
    (void)loaded;
    return pane;
}

void BM_PaneRepaintFitToWindow(benchmark::State& state) {
    imaging::CImagePane& pane = letterPane();
    QImage window(1000, 800, QImage::Format_RGB32);
    pane.FitToWindow(window.size());
    {
        QPainter warm(&window);
        pane.Draw(warm, window.rect());
    }
    for (auto _ : state) {
        QPainter p(&window);
        pane.Draw(p, window.rect());
        benchmark::DoNotOptimize(window.bits());
    }
    state.counters["px"] = double(pane.destRect().width()) * pane.destRect().height();
}
BENCHMARK(BM_PaneRepaintFitToWindow)->Unit(benchmark::kMillisecond);

void BM_PaneZoomChange(benchmark::State& state) {
    imaging::CImagePane& pane = letterPane();
    bool quarter = true;
    for (auto _ : state) {
        pane.SetZoom(quarter ? 25 : 33);
        quarter = !quarter;
    }
}
BENCHMARK(BM_PaneZoomChange)->Unit(benchmark::kMillisecond);

}  // namespace
