// Clefs, key and time signatures at the stave starts of a 300-dpi corpus page whose staves are
// known, one core. Time per page is the benchmark's time per iteration (aim: under 20 ms).
#include <benchmark/benchmark.h>

#include "corpus_page.h"
#include "recognition/signs/signatures/sign_pass.h"

namespace {

void BM_StaveStartSignsChoralPage(benchmark::State& state) {
    const recognition::bench::CorpusPage page("ch-weelkes-o-how-amiable");
    if (!page.ok()) {
        state.SkipWithError("no corpus page");
        return;
    }
    const recognition::page::PageRuns* runs = &*page.built.runs;
    const recognition::page::StaffFinderResult& staves = page.staves;
    int clefs = 0;
    for (auto _ : state) {
        const recognition::signs::SignPassResult r = recognition::signs::recognizeStaveStartSigns(staves.staves, *runs);
        clefs = r.clefs.count();
        benchmark::DoNotOptimize(clefs);
    }
    state.counters["staves"] = staves.staves.count();
    state.counters["clefs"] = clefs;
}
BENCHMARK(BM_StaveStartSignsChoralPage)->Unit(benchmark::kMillisecond);

}  // namespace
