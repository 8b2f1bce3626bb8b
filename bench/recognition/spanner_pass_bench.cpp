// The spanner search of a 300-dpi corpus piano page, one core: the chord pass runs once outside the
// timing (the search reads its head widths and beams); each iteration finds every tie, slur,
// hairpin, volta and tuplet bracket of the page. Their writing into the score is part of the
// page-to-score benchmark.
#include <benchmark/benchmark.h>

#include "localizer_page.h"
#include "recognition/signs/localizer/stave_chords.h"
#include "recognition/signs/spanners/spanner_localizer.h"

namespace {

void BM_SpannerSearchPianoPage(benchmark::State& state) {
    recognition::bench::LocalizerPage p;
    if (!p.ready(state)) return;
    recognition::signs::PageLocalizer& localizer = p.localizer;
    recognition::signs::ResetGuard reset(localizer);
    recognition::signs::recognizeStaveChords(localizer, p.staves(), p.runs(), p.buffers, {});
    std::size_t found = 0;
    for (auto _ : state) {
        recognition::signs::spanners::SpannerLocalizer spanners(localizer, p.staves(), p.runs());
        spanners.localizeStaves();
        found = spanners.candidates.curves.size() + spanners.candidates.tuplets.size() + spanners.candidates.voltas.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["candidates"] = double(found);
}
BENCHMARK(BM_SpannerSearchPianoPage)->Unit(benchmark::kMillisecond);

}  // namespace
