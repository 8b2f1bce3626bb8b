// Stems, heads and chords of every stave of a 300-dpi corpus piano page, one core. The staves are
// found once; each iteration runs the whole chord pass (candidates, stems, beam lines, chord
// analysis, clean-up). Time per page is the benchmark's time per iteration.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "imaging/bilevel_page.h"
#include "recognition/page/raster_page.h"
#include "recognition/page/staff_lines.h"
#include "recognition/signs/localizer/stave_chords.h"

namespace {

const std::filesystem::path kPianoPage =
    std::filesystem::path(QV_SHARED_DIR) / "omr-corpus/pages/pf-chopin-prelude-28-9/page-300-g4.tif";

void BM_ChordPassPianoPage(benchmark::State& state) {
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
    int heads = 0;
    for (auto _ : state) {
        recognition::signs::ResetGuard reset(localizer);
        heads = recognition::signs::recognizeStaveChords(localizer, staves.staves, *built.runs, buffers, {}).heads;
        benchmark::DoNotOptimize(heads);
    }
    state.counters["heads"] = heads;
}
BENCHMARK(BM_ChordPassPianoPage)->Unit(benchmark::kMillisecond);

}  // namespace
