// Stems, heads and chords of every stave of a 300-dpi corpus piano page, one core. The staves are
// found once; each iteration runs the whole chord pass (candidates, stems, beam lines, chord
// analysis, clean-up). Time per page is the benchmark's time per iteration.
#include <benchmark/benchmark.h>

#include "corpus_page.h"
#include "recognition/signs/localizer/stave_chords.h"

namespace {

void BM_ChordPassPianoPage(benchmark::State& state) {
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
    int heads = 0;
    for (auto _ : state) {
        recognition::signs::ResetGuard reset(localizer);
        heads = recognition::signs::recognizeStaveChords(localizer, staves.staves, *runs, buffers, {}).heads;
        benchmark::DoNotOptimize(heads);
    }
    state.counters["heads"] = heads;
}
BENCHMARK(BM_ChordPassPianoPage)->Unit(benchmark::kMillisecond);

}  // namespace
