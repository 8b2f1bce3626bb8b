// Page analysis of a 350-dpi page: run-length images, staves and systems, one core.
//
// The page is an engraved piano page of the corpus (its 400-dpi file resampled to 350 dpi), so
// the run counts are those of real music. Time per page is the benchmark's time per iteration.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "recognition/page/run_image.h"
#include "recognition/page/staff_lines.h"
#include "tiff_page.h"

using namespace recognition::page;

namespace {

const std::string kPage = std::string(QV_OMR_CORPUS_DIR) + "/pages/pf-chopin-prelude-28-9/page-400-g4.tif";

// The page at 350 dpi, nearest neighbour.
const recog_tools::TiffPage* page350() {
    static recog_tools::TiffPage page;
    static bool loaded = false;
    if (loaded) return page.bits.empty() ? nullptr : &page;
    loaded = true;
    recog_tools::TiffPage source;
    std::string error;
    if (!recog_tools::readTiffPage(kPage, source, error)) return nullptr;
    page.width = source.width * 7 / 8;
    page.height = source.height * 7 / 8;
    page.dpi = 350;
    const int inStride = (source.width + 7) / 8;
    const int outStride = (page.width + 7) / 8;
    page.bits.assign(std::size_t(outStride) * std::size_t(page.height), 0);
    for (int y = 0; y < page.height; ++y) {
        const std::uint8_t* in = source.bits.data() + std::size_t(y * 8 / 7) * std::size_t(inStride);
        std::uint8_t* out = page.bits.data() + std::size_t(y) * std::size_t(outStride);
        for (int x = 0; x < page.width; ++x) {
            const int sx = x * 8 / 7;
            if (in[sx >> 3] & (0x80 >> (sx & 7))) out[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
        }
    }
    return &page;
}

void BM_RunLengthImages(benchmark::State& state) {
    const recog_tools::TiffPage* page = page350();
    if (!page) return state.SkipWithError(("cannot read " + kPage).c_str());
    const PageView view = page->view();
    for (auto _ : state) {
        PageRunsResult r = buildPageRuns(view);
        benchmark::DoNotOptimize(r.runs->rows.wordsUsed());
    }
}
BENCHMARK(BM_RunLengthImages)->Unit(benchmark::kMillisecond);

void BM_StavesAndSystems(benchmark::State& state) {
    const recog_tools::TiffPage* page = page350();
    if (!page) return state.SkipWithError(("cannot read " + kPage).c_str());
    const PageRunsResult built = buildPageRuns(page->view());
    for (auto _ : state) {
        StaffFinderResult r = findStaffLines(*built.runs);
        benchmark::DoNotOptimize(r.staves.count());
    }
}
BENCHMARK(BM_StavesAndSystems)->Unit(benchmark::kMillisecond);

// Both together: what page analysis costs before bar lines.
void BM_PageToStaves(benchmark::State& state) {
    const recog_tools::TiffPage* page = page350();
    if (!page) return state.SkipWithError(("cannot read " + kPage).c_str());
    const PageView view = page->view();
    for (auto _ : state) {
        PageRunsResult built = buildPageRuns(view);
        StaffFinderResult r = findStaffLines(*built.runs);
        benchmark::DoNotOptimize(r.staves.count());
    }
    state.counters["staves"] = double(findStaffLines(*buildPageRuns(view).runs).staves.count());
}
BENCHMARK(BM_PageToStaves)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The same page turned by a degree, as a scanner leaves it: the finder works on a levelled copy.
void BM_PageToStavesTurned(benchmark::State& state) {
    const recog_tools::TiffPage* straight = page350();
    if (!straight) return state.SkipWithError(("cannot read " + kPage).c_str());
    static recog_tools::TiffPage page = [&] {
        recog_tools::TiffPage p = *straight;
        std::fill(p.bits.begin(), p.bits.end(), 0);
        const int stride = (p.width + 7) / 8;
        const double s = std::sin(M_PI / 180), c = std::cos(M_PI / 180);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const int sx = int(std::lround(c * (x - p.width / 2) + s * (y - p.height / 2) + p.width / 2));
                const int sy = int(std::lround(-s * (x - p.width / 2) + c * (y - p.height / 2) + p.height / 2));
                if (sx < 0 || sy < 0 || sx >= p.width || sy >= p.height) continue;
                if (straight->bits[std::size_t(sy) * std::size_t(stride) + std::size_t(sx >> 3)] & (0x80 >> (sx & 7)))
                    p.bits[std::size_t(y) * std::size_t(stride) + std::size_t(x >> 3)] |= std::uint8_t(0x80 >> (x & 7));
            }
        return p;
    }();
    const PageView view = page.view();
    for (auto _ : state) {
        PageRunsResult built = buildPageRuns(view);
        StaffFinderResult r = findStaffLines(*built.runs);
        benchmark::DoNotOptimize(r.staves.count());
    }
    state.counters["staves"] = double(findStaffLines(*buildPageRuns(view).runs).staves.count());
}
BENCHMARK(BM_PageToStavesTurned)->Unit(benchmark::kMillisecond);

}  // namespace
