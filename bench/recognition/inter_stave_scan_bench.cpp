// The inter-stave scan of a 300-dpi corpus piano page, one core: bands cut into ink boxes, rests,
// whole notes and strokes classified, stemless chords completed. The staves and the chord pass
// run once per iteration outside the timing, so each iteration starts from the same stem tables.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "imaging/bilevel_page.h"
#include "recognition/page/raster_page.h"
#include "recognition/page/staff_lines.h"
#include "recognition/signs/localizer/inter_stave_scanner.h"
#include "recognition/signs/localizer/stave_chords.h"

namespace {

const std::filesystem::path kPianoPage =
    std::filesystem::path(QV_SHARED_DIR) / "omr-corpus/pages/pf-chopin-prelude-28-9/page-300-g4.tif";

void BM_InterStaveScanPianoPage(benchmark::State& state) {
    const imaging::BilevelPage loaded = imaging::LoadBilevelPage(kPianoPage, 0);
    const std::optional<recognition::page::PageView> view = recognition::page::pageViewOf(loaded.image);
    if (loaded.result != 0 || !view) {
        state.SkipWithError("no corpus page");
        return;
    }
    const recognition::page::PageRunsResult built = recognition::page::buildPageRuns(*view);
    const recognition::page::StaffFinderResult staves = recognition::page::findStaffLines(*built.runs);
    recognition::signs::TrBuf buffers(view->width, view->height);
    recognition::signs::PageLocalizer localizer;
    int boxes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        localizer.reset();
        recognition::signs::recognizeStaveChords(localizer, staves.staves, *built.runs, buffers, {});
        state.ResumeTiming();
        boxes = recognition::signs::localizeInterStaveSymbols(localizer, staves.staves, *built.runs).boxes;
        benchmark::DoNotOptimize(boxes);
    }
    localizer.reset();
    state.counters["boxes"] = boxes;
}
BENCHMARK(BM_InterStaveScanPianoPage)->Unit(benchmark::kMillisecond);

}  // namespace
