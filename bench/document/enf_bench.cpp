// Writing and reading a large score as ENF (the dense score of bench/store/dense_score.h). Bytes
// per second count the file's size; the file stays in memory, so the figures are those of the
// format code, not of the disk.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_enf_score.h"
#include "document/enf/enf_score.h"

namespace {

using namespace store;
using namespace document::enf;
using bench_document::Score;
using store::bench::buildDenseScore;

const EnfWriteOptions kQuiet{.unknownChunkSaved = [](TagWord) {}};

void BM_WriteEnf(benchmark::State& state) {
    Score score;
    buildDenseScore(*score.ctx);
    std::size_t bytes = 0;
    for (auto _ : state) {
        EnfOutput out;
        if (!writeEnf(*score.ctx, {}, out, kQuiet)) state.SkipWithError("write failed");
        bytes = out.size();
        benchmark::DoNotOptimize(out.data().data());
    }
    state.SetBytesProcessed(std::int64_t(bytes) * state.iterations());
    state.counters["file_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_WriteEnf)->Unit(benchmark::kMillisecond);

void BM_ReadEnf(benchmark::State& state) {
    std::vector<std::uint8_t> file;
    {
        Score score;
        buildDenseScore(*score.ctx);
        EnfOutput out;
        writeEnf(*score.ctx, {}, out, kQuiet);
        file = out.take();
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto* score = new Score;
        state.ResumeTiming();
        const EnfReadResult read = readEnf(file, *score->ctx, {});
        state.PauseTiming();
        delete score;
        state.ResumeTiming();
        if (!read) {
            state.SkipWithError(("read failed: " + read.detail).c_str());
            break;
        }
    }
    state.SetBytesProcessed(std::int64_t(file.size()) * state.iterations());
}
BENCHMARK(BM_ReadEnf)->Unit(benchmark::kMillisecond);

}  // namespace
