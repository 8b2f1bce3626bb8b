// The inter-stave scan of a 300-dpi corpus piano page, one core: bands cut into ink boxes, rests,
// whole notes and strokes classified, stemless chords completed. The staves and the chord pass
// run once per iteration outside the timing, so each iteration starts from the same stem tables.
#include <benchmark/benchmark.h>

#include "corpus_page.h"
#include "recognition/signs/localizer/inter_stave_scanner.h"
#include "recognition/signs/localizer/stave_chords.h"

namespace {

void BM_InterStaveScanPianoPage(benchmark::State& state) {
    const recognition::bench::CorpusPage page("pf-chopin-prelude-28-9");
    if (!page.ok()) {
        state.SkipWithError("no corpus page");
        return;
    }
    const recognition::page::PageView* view = &*page.view;
    const recognition::page::PageRuns* runs = &*page.built.runs;
    const recognition::page::StaffFinderResult& staves = page.staves;
    recognition::signs::TrBuf buffers(view->width, view->height);
    recognition::signs::PageLocalizer localizer;
    int boxes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        localizer.reset();
        recognition::signs::recognizeStaveChords(localizer, staves.staves, *runs, buffers, {});
        state.ResumeTiming();
        boxes = recognition::signs::localizeInterStaveSymbols(localizer, staves.staves, *runs).boxes;
        benchmark::DoNotOptimize(boxes);
    }
    localizer.reset();
    state.counters["boxes"] = boxes;
}
BENCHMARK(BM_InterStaveScanPianoPage)->Unit(benchmark::kMillisecond);

}  // namespace
