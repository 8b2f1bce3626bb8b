// Start-up time: a fresh process from its start to a shown and painted main window (the program
// ends itself there when QV_QUIT_WHEN_SHOWN is set), without a document and with the dense page
// (../model/dense_page.h) opened from the command line. Settings and the runtime folder are a
// scratch folder's; a first, untimed run warms the file caches and saves the settings as a user's
// earlier launches would, so the timed runs are a returning user's (a first launch also shows the
// About box and the navigator). The command-line tools are timed from start to their usage message: the floor every run
// of a tool pays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dense_page_file.h"
#include "processes.h"

namespace {

using namespace bench_app;

// Times `args` run by run; skips when a run does not end with `expected`. The processor time
// of the child is reported beside the wall time: on a busy machine it is the steadier figure.
// `firstEnv`, when given, is the untimed first run's environment.
void timeRuns(benchmark::State& state, const std::vector<std::string>& args, const std::vector<std::string>& env,
              int expected, const std::vector<std::string>& firstEnv = {}) {
    if (runProcess(args, firstEnv.empty() ? env : firstEnv).status != expected) {
        state.SkipWithError("the program did not run to its end");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        const ProcessRun run = runProcess(args, env);
        if (run.status != expected) {
            state.SkipWithError("the program did not run to its end");
            break;
        }
        cpu += run.cpuSeconds;
        state.SetIterationTime(run.wallSeconds);
    }
    const double runs = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["cpu_ms"] = cpu * 1e3 / runs;
}

// The program's first run in a scratch folder: a screenshot request makes it end through its
// normal shut-down, which saves the settings (the quick exit of the timed runs saves nothing).
std::vector<std::string> firstLaunch(std::vector<std::string> env, const ScratchFolder& scratch) {
    env.push_back("QV_SCREENSHOT=" + (scratch.path / "first-launch.png").string());
    return env;
}

void BM_StartupToShownMainWindow(benchmark::State& state) {
    const ScratchFolder scratch("qv-startup-bench");
    const std::vector<std::string> env = environmentFor(scratch.path);
    timeRuns(state, {QV_APP_EXECUTABLE}, env, 0, firstLaunch(env, scratch));
}
BENCHMARK(BM_StartupToShownMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// On a virtual X display when Xvfb is installed (the label says which).
void BM_StartupWithScoreToShownWindow(benchmark::State& state) {
    const ScratchFolder scratch("qv-startup-score-bench");
    const std::filesystem::path score = scratch.path / "dense.enf";
    if (!writeDensePageEnf(score)) {
        state.SkipWithError("the dense page could not be saved");
        return;
    }
    const VirtualDisplay display;
    const bool x11 = !display.display().empty();
    state.SetLabel(x11 ? "xvfb" : "offscreen");
    const std::vector<std::string> env = environmentFor(scratch.path, x11 ? "xcb" : "offscreen", display.display());
    timeRuns(state, {QV_APP_EXECUTABLE, score.string()}, env, 0, firstLaunch(env, scratch));
}
BENCHMARK(BM_StartupWithScoreToShownWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A tool without arguments prints its usage and ends with status 2.
void BM_ToolStartToUsage(benchmark::State& state, const char* tool) {
    const ScratchFolder scratch("qv-tool-bench");
    timeRuns(state, {tool}, environmentFor(scratch.path), 2);
}
BENCHMARK_CAPTURE(BM_ToolStartToUsage, smf_dump, QV_SMF_DUMP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(BM_ToolStartToUsage, enf_dump, QV_ENF_DUMP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(BM_ToolStartToUsage, convert, QV_CONVERT)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
