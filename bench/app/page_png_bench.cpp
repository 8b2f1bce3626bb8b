// A page to PNG as a user runs it: `convert dense.enf page.png`, a whole process from start to
// end, on the dense page (../model/dense_page.h) at 100 %.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "dense_page_file.h"
#include "processes.h"

namespace {

using namespace bench_app;

void BM_DensePageToPngProcess(benchmark::State& state) {
    const ScratchFolder scratch("qv-png-bench");
    const std::filesystem::path score = scratch.path / "dense.enf";
    const std::filesystem::path png = scratch.path / "page.png";
    if (!writeDensePageEnf(score)) {
        state.SkipWithError("the dense page could not be saved");
        return;
    }
    const std::vector<std::string> args = {QV_CONVERT, score.string(), png.string()};
    const std::vector<std::string> env = environmentFor(scratch.path);
    double cpu = 0;
    for (auto _ : state) {
        const ProcessRun run = runProcess(args, env);
        if (run.status != 0) {
            state.SkipWithError("convert failed");
            break;
        }
        cpu += run.cpuSeconds;
        state.SetIterationTime(run.wallSeconds);
    }
    state.counters["cpu_ms"] = cpu * 1e3 / double(std::max<benchmark::IterationCount>(1, state.iterations()));
    std::error_code ec;
    state.counters["png_KB"] = double(std::filesystem::file_size(png, ec)) / 1e3;
}
BENCHMARK(BM_DensePageToPngProcess)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
