// Turning a drifting 400-dpi scan level, as the deskew retry does before it reads the page again,
// one core. The page is a scan-like page of the corpus; the slope a degree, as scanners leave pages.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "imaging/bilevel_page.h"
#include "recognition/score/page_source.h"

namespace {

const std::filesystem::path kPage =
    std::filesystem::path(QV_SHARED_DIR) / "omr-corpus/pages/org-weckmann-mwp5v-scan-thick/page-400-g4.tif";

void BM_TurnScanPageLevel(benchmark::State& state) {
    const imaging::BilevelPage loaded = imaging::LoadBilevelPage(kPage, 0);
    if (loaded.result != 0) return state.SkipWithError(("cannot read " + kPage.string()).c_str());
    imaging::RasterImage page;
    for (auto _ : state) {
        state.PauseTiming();
        imaging::CopyImage(page, loaded.image);
        state.ResumeTiming();
        benchmark::DoNotOptimize(recognition::score::turnPageLevel(page, 57));
        benchmark::DoNotOptimize(page.GetImageBits());
    }
}
BENCHMARK(BM_TurnScanPageLevel)->Unit(benchmark::kMillisecond);

}  // namespace
