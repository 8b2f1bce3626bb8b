// Clefs, key and time signatures at the stave starts of a 300-dpi corpus page whose staves are
// known, one core. Time per page is the benchmark's time per iteration (aim: under 20 ms).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "imaging/bilevel_page.h"
#include "recognition/page/raster_page.h"
#include "recognition/page/staff_lines.h"
#include "recognition/signs/signatures/sign_pass.h"

namespace {

const std::filesystem::path kChoralPage =
    std::filesystem::path(QV_SHARED_DIR) / "omr-corpus/pages/ch-weelkes-o-how-amiable/page-300-g4.tif";

void BM_StaveStartSignsChoralPage(benchmark::State& state) {
    const imaging::BilevelPage loaded = imaging::LoadBilevelPage(kChoralPage, 0);
    const std::optional<recognition::page::PageView> view = recognition::page::pageViewOf(loaded.image);
    if (loaded.result != 0 || !view) {
        state.SkipWithError("no corpus page");
        return;
    }
    const recognition::page::PageRunsResult built = recognition::page::buildPageRuns(*view);
    const recognition::page::StaffFinderResult staves = recognition::page::findStaffLines(*built.runs);
    int clefs = 0;
    for (auto _ : state) {
        const recognition::signs::SignPassResult r = recognition::signs::recognizeStaveStartSigns(staves.staves, *built.runs);
        clefs = r.clefs.count();
        benchmark::DoNotOptimize(clefs);
    }
    state.counters["staves"] = staves.staves.count();
    state.counters["clefs"] = clefs;
}
BENCHMARK(BM_StaveStartSignsChoralPage)->Unit(benchmark::kMillisecond);

}  // namespace
