// Stems, heads and chords of every stave of a 300-dpi corpus piano page, one core. The staves are
// found once; each iteration runs the whole chord pass (candidates, stems, beam lines, chord
// analysis, clean-up). Time per page is the benchmark's time per iteration.
#include <benchmark/benchmark.h>

#include "localizer_page.h"
#include "recognition/signs/localizer/stave_chords.h"

namespace {

void BM_ChordPassPianoPage(benchmark::State& state) {
    recognition::bench::LocalizerPage p;
    if (!p.ready(state)) return;
    recognition::signs::PageLocalizer& localizer = p.localizer;
    int heads = 0;
    for (auto _ : state) {
        recognition::signs::ResetGuard reset(localizer);
        heads = recognition::signs::recognizeStaveChords(localizer, p.staves(), p.runs(), p.buffers, {}).heads;
        benchmark::DoNotOptimize(heads);
    }
    state.counters["heads"] = heads;
}
BENCHMARK(BM_ChordPassPianoPage)->Unit(benchmark::kMillisecond);

}  // namespace
