// smf-dump on a generated 50 MB file (../midi/dense_smf.h), a whole process, beside midicsv on the
// same file in the same iterations (its text is of the same kind: one line per event). Reported:
// the processor time as a ratio to midicsv's, and the peak memory per note of the file.
#include <benchmark/benchmark.h>

#include <fstream>

#include "../midi/dense_smf.h"
#include "processes.h"

namespace {

using namespace bench_app;

constexpr std::size_t kFileBytes = 50u << 20;

void BM_SmfDumpOf50MBFile(benchmark::State& state) {
    const ScratchFolder scratch("qv-smf-dump-bench");
    const std::filesystem::path file = scratch.path / "dense.mid";
    std::size_t notes = 0;
    const std::vector<std::uint8_t> smf = midi::bench::denseSmfFile(kFileBytes, &notes);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(smf.data()), std::streamsize(smf.size()));
    const std::vector<std::string> env = environmentFor(scratch.path);
    const std::vector<std::string> ours = {QV_SMF_DUMP, file.string()};
    const std::vector<std::string> theirs = {"/usr/bin/midicsv", file.string()};
    const bool yardstick = ::access(theirs[0].c_str(), X_OK) == 0;
    double ourSeconds = 0;
    double theirSeconds = 0;
    double peak = 0;
    for (auto _ : state) {
        const ProcessRun run = runProcess(ours, env, true);
        if (run.status != 0) {
            state.SkipWithError("smf-dump failed");
            break;
        }
        ourSeconds += run.cpuSeconds;
        peak = std::max(peak, run.peakMebibytes);
        state.SetIterationTime(run.wallSeconds);
        if (yardstick) theirSeconds += runProcess(theirs, env).cpuSeconds;
    }
    state.counters["notes_M"] = double(notes) / 1e6;
    state.counters["peak_MiB"] = peak;
    state.counters["peak_B/note"] = peak * 1024 * 1024 / double(notes);
    if (yardstick && theirSeconds > 0) state.counters["cpu_vs_midicsv"] = ourSeconds / theirSeconds;
}
BENCHMARK(BM_SmfDumpOf50MBFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
