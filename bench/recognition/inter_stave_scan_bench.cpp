// The inter-stave scans of a 300-dpi corpus piano page, one core: bands cut into ink boxes, rests,
// whole notes and strokes classified, stemless chords completed. The staves and the chord pass
// run once per iteration outside the timing, so each iteration starts from the same stem tables.
#include <benchmark/benchmark.h>

#include "localizer_page.h"
#include "recognition/signs/dynamics/dynamics_analyser.h"
#include "recognition/signs/localizer/inter_stave_scanner.h"
#include "recognition/signs/localizer/stave_chords.h"

namespace {

void BM_InterStaveScanPianoPage(benchmark::State& state) {
    recognition::bench::LocalizerPage p;
    if (!p.ready(state)) return;
    recognition::signs::PageLocalizer& localizer = p.localizer;
    int boxes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        localizer.reset();
        recognition::signs::recognizeStaveChords(localizer, p.staves(), p.runs(), p.buffers, {});
        state.ResumeTiming();
        boxes = recognition::signs::localizeInterStaveSymbols(localizer, p.staves(), p.runs()).boxes;
        benchmark::DoNotOptimize(boxes);
    }
    localizer.reset();
    state.counters["boxes"] = boxes;
}
BENCHMARK(BM_InterStaveScanPianoPage)->Unit(benchmark::kMillisecond);

// The sign pass's scan of the gaps for dynamic and pedal marks on the same page (aim: 20 ms).
void BM_MarkScanPianoPage(benchmark::State& state) {
    recognition::bench::LocalizerPage p;
    if (!p.ready(state)) return;
    recognition::signs::PageMarks marks;
    int found = 0;
    for (auto _ : state) {
        marks.clear();
        recognition::signs::scanInterStaveMarks(p.localizer, p.staves(), p.runs(), marks, true);
        found = marks.count();
        benchmark::DoNotOptimize(found);
    }
    p.localizer.reset();
    state.counters["marks"] = found;
}
BENCHMARK(BM_MarkScanPianoPage)->Unit(benchmark::kMillisecond);

}  // namespace
