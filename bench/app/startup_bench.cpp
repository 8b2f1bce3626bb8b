// Start-up time: a fresh process from its start to a shown and painted main window (the program
// ends itself there when QV_QUIT_WHEN_SHOWN is set), without a document and with the dense page
// (../model/dense_page.h) opened from the command line. Beside it, the platform's floor: an empty Qt Widgets
// window of the same size shown on the same display (empty_window/main.cpp); the start-up with a
// score alternates its runs with the floor's, so its ratio to the floor holds on a busy machine. Settings and the runtime folder are a
// scratch folder's; a first, untimed run warms the file caches and saves the settings as a user's
// earlier launches would, so the timed runs are a returning user's (a first launch also shows the
// About box and the navigator). The command-line tools are timed from start to their usage message: the floor every run
// of a tool pays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dense_page_file.h"
#include "processes.h"

namespace {

using namespace bench_app;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One run; a run that does not end with `expected` is started once more before it counts as
// failed: an X server on a loaded machine now and then refuses a connection.
ProcessRun runTryingTwice(const std::vector<std::string>& args, const std::vector<std::string>& env, int expected) {
    ProcessRun run = runProcess(args, env);
    if (run.status != expected) run = runProcess(args, env);
    return run;
}

// Times `args` run by run; skips when a run does not end with `expected`. The processor time
// of the child is reported beside the wall time: on a busy machine it is the steadier figure.
// `firstEnv`, when given, is the untimed first run's environment. With `floor`, each run is
// preceded by one of that program (same environment, status 0), and the counters give its
// medians and the medians' ratios.
void timeRuns(benchmark::State& state, const std::vector<std::string>& args, const std::vector<std::string>& env,
              int expected, const std::vector<std::string>& firstEnv = {},
              const std::optional<std::vector<std::string>>& floor = std::nullopt) {
    if (runTryingTwice(args, firstEnv.empty() ? env : firstEnv, expected).status != expected ||
        (floor && runTryingTwice(*floor, env, 0).status != 0)) {
        state.SkipWithError("the program did not run to its end");
        return;
    }
    std::vector<double> wall, cpu, floorWall, floorCpu;
    for (auto _ : state) {
        if (floor) {
            const ProcessRun base = runTryingTwice(*floor, env, 0);
            if (base.status != 0) {
                state.SkipWithError("the floor program did not run to its end");
                break;
            }
            floorWall.push_back(base.wallSeconds);
            floorCpu.push_back(base.cpuSeconds);
        }
        const ProcessRun run = runTryingTwice(args, env, expected);
        if (run.status != expected) {
            state.SkipWithError("the program did not run to its end");
            break;
        }
        wall.push_back(run.wallSeconds);
        cpu.push_back(run.cpuSeconds);
        state.SetIterationTime(run.wallSeconds);
    }
    double cpuSum = 0;
    for (double c : cpu) cpuSum += c;
    state.counters["cpu_ms"] = cpuSum * 1e3 / double(std::max<std::size_t>(1, cpu.size()));
    if (!floor || floorWall.empty()) return;
    state.counters["floor_ms"] = median(floorWall) * 1e3;
    state.counters["floor_cpu_ms"] = median(floorCpu) * 1e3;
    state.counters["vs_floor"] = median(wall) / median(floorWall);
    state.counters["cpu_vs_floor"] = median(cpu) / std::max(1e-9, median(floorCpu));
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
    timeRuns(state, {QV_APP_EXECUTABLE, score.string()}, env, 0, firstLaunch(env, scratch),
             std::vector<std::string>{QV_EMPTY_WINDOW});
}
BENCHMARK(BM_StartupWithScoreToShownWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The floor alone: what any Qt Widgets program pays here to show a window of that size.
void BM_EmptyWidgetsWindowToShown(benchmark::State& state) {
    const ScratchFolder scratch("qv-startup-floor-bench");
    const VirtualDisplay display;
    const bool x11 = !display.display().empty();
    state.SetLabel(x11 ? "xvfb" : "offscreen");
    const std::vector<std::string> env = environmentFor(scratch.path, x11 ? "xcb" : "offscreen", display.display());
    timeRuns(state, {QV_EMPTY_WINDOW}, env, 0);
}
BENCHMARK(BM_EmptyWidgetsWindowToShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// A tool without arguments prints its usage and ends with status 2.
void BM_ToolStartToUsage(benchmark::State& state, const char* tool) {
    const ScratchFolder scratch("qv-tool-bench");
    timeRuns(state, {tool}, environmentFor(scratch.path), 2);
}
BENCHMARK_CAPTURE(BM_ToolStartToUsage, smf_dump, QV_SMF_DUMP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(BM_ToolStartToUsage, enf_dump, QV_ENF_DUMP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(BM_ToolStartToUsage, convert, QV_CONVERT)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(BM_ToolStartToUsage, floor_plain, QV_TOOL_FLOOR_PLAIN)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(BM_ToolStartToUsage, floor_qt_gui, QV_TOOL_FLOOR_QT_GUI)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
