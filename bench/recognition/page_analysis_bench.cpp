// Page analysis of a 350-dpi page: run-length images, staves and systems, bar lines, one core.
//
// The page is an engraved piano page of the corpus (its 400-dpi file resampled to 350 dpi), so
// the run counts are those of real music. Time per page is the benchmark's time per iteration.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/bilevel_page.h"
#include "recognition/page/barline_detection.h"
#include "recognition/page/raster_page.h"
#include "recognition/page/run_image.h"
#include "recognition/page/staff_lines.h"

using namespace recognition::page;

namespace {

const std::filesystem::path kPage =
    std::filesystem::path(QV_SHARED_DIR) / "omr-corpus/pages/pf-chopin-prelude-28-9/page-400-g4.tif";

// A 1-bit page, top-down, 1 for black.
struct Page {
    int width = 0, height = 0, stride = 0;
    std::vector<std::uint8_t> bits;

    Page(int w, int h) : width(w), height(h), stride((w + 7) / 8), bits(std::size_t(stride) * std::size_t(h), 0) {}
    void set(int x, int y) { bits[std::size_t(y) * std::size_t(stride) + std::size_t(x >> 3)] |= std::uint8_t(0x80 >> (x & 7)); }
    PageView view() const { return {bits.data(), width, height, stride, 350, Polarity::OneIsBlack, RowOrder::TopDown}; }
};

// The corpus page at 350 dpi, nearest neighbour; null without the corpus.
const Page* page350() {
    static const std::optional<Page> page = []() -> std::optional<Page> {
        const imaging::BilevelPage loaded = imaging::LoadBilevelPage(kPage, 0);
        const std::optional<PageView> source = pageViewOf(loaded.image);
        if (loaded.result != 0 || !source) return std::nullopt;
        Page p(source->width * 7 / 8, source->height * 7 / 8);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (source->isBlack(x * 8 / 7, y * 8 / 7)) p.set(x, y);
        return p;
    }();
    return page ? &*page : nullptr;
}

// The same page turned by a degree, as a scanner leaves it.
const Page* turnedPage350() {
    static const std::optional<Page> page = []() -> std::optional<Page> {
        const Page* straight = page350();
        if (!straight) return std::nullopt;
        const PageView in = straight->view();
        Page p(in.width, in.height);
        const double s = std::sin(M_PI / 180), c = std::cos(M_PI / 180);
        const double cx = in.width / 2.0, cy = in.height / 2.0;
        for (int y = 0; y < in.height; ++y)
            for (int x = 0; x < in.width; ++x) {
                const int sx = int(std::lround(c * (x - cx) + s * (y - cy) + cx));
                const int sy = int(std::lround(-s * (x - cx) + c * (y - cy) + cy));
                if (sx >= 0 && sy >= 0 && sx < in.width && sy < in.height && in.isBlack(sx, sy)) p.set(x, y);
            }
        return p;
    }();
    return page ? &*page : nullptr;
}

void BM_RunLengthImages(benchmark::State& state) {
    const Page* page = page350();
    if (!page) return state.SkipWithError(("cannot read " + kPage.string()).c_str());
    const PageView view = page->view();
    for (auto _ : state) {
        PageRunsResult r = buildPageRuns(view);
        benchmark::DoNotOptimize(r.runs->rows.wordsUsed());
    }
}
BENCHMARK(BM_RunLengthImages)->Unit(benchmark::kMillisecond);

void BM_StavesAndSystems(benchmark::State& state) {
    const Page* page = page350();
    if (!page) return state.SkipWithError(("cannot read " + kPage.string()).c_str());
    const PageRunsResult built = buildPageRuns(page->view());
    for (auto _ : state) {
        StaffFinderResult r = findStaffLines(*built.runs);
        benchmark::DoNotOptimize(r.staves.count());
    }
}
BENCHMARK(BM_StavesAndSystems)->Unit(benchmark::kMillisecond);

// Both together: what page analysis costs before bar lines. The turned page is searched on a
// levelled copy.
void pageToStaves(benchmark::State& state, const Page* page) {
    if (!page) return state.SkipWithError(("cannot read " + kPage.string()).c_str());
    const PageView view = page->view();
    int staves = 0;
    for (auto _ : state) {
        PageRunsResult built = buildPageRuns(view);
        StaffFinderResult r = findStaffLines(*built.runs);
        staves = r.staves.count();
        benchmark::DoNotOptimize(staves);
    }
    state.counters["staves"] = staves;
}

void BM_PageToStaves(benchmark::State& state) { pageToStaves(state, page350()); }
BENCHMARK(BM_PageToStaves)->Unit(benchmark::kMillisecond);

void BM_PageToStavesTurned(benchmark::State& state) { pageToStaves(state, turnedPage350()); }
BENCHMARK(BM_PageToStavesTurned)->Unit(benchmark::kMillisecond);

// Bar lines of the piano page whose staves and systems are known (aim: under 10 ms a page).
void BM_FindBarlines(benchmark::State& state) {
    const Page* page = page350();
    if (!page) return state.SkipWithError(("cannot read " + kPage.string()).c_str());
    const PageRunsResult built = buildPageRuns(page->view());
    const StaffFinderResult found = findStaffLines(*built.runs);
    PageBarlines tables;
    std::vector<StageMessage> messages;
    for (auto _ : state) {
        StaveSystemList list = found.staves;
        findBarlines(*built.runs, list, tables, messages);
        benchmark::DoNotOptimize(tables.onPage.row(0).header.end);
    }
}
BENCHMARK(BM_FindBarlines)->Unit(benchmark::kMillisecond);

}  // namespace
