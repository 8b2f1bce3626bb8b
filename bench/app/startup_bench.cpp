// Start-up time: a fresh process from its start to a shown main window (the program ends itself
// there when QV_QUIT_WHEN_SHOWN is set). Settings and the runtime folder are a scratch folder's; a
// first, untimed run warms the file caches as a user's earlier launches would. The command-line
// tools are timed from start to their usage message: the floor every run of a tool pays.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> environmentFor(const std::filesystem::path& scratch) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
            entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + (scratch / "config").string());
    env.push_back("XDG_RUNTIME_DIR=" + (scratch / "run").string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("QV_QUIT_WHEN_SHOWN=1");
    return env;
}

// Runs `program` without arguments and answers its exit status, or -1 when it did not run to its end.
int runProgram(const char* program, const std::vector<std::string>& env, bool quiet) {
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool runOnce(const std::vector<std::string>& env) { return runProgram(QV_APP_EXECUTABLE, env, false) == 0; }

void BM_StartupToShownMainWindow(benchmark::State& state) {
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("qv-startup-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch / "config");
    std::filesystem::create_directories(scratch / "run");
    ::chmod((scratch / "run").c_str(), 0700);
    const std::vector<std::string> env = environmentFor(scratch);
    if (!runOnce(env)) state.SkipWithError("the program did not start");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!runOnce(env)) {
            state.SkipWithError("the program did not start");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::filesystem::remove_all(scratch);
}
BENCHMARK(BM_StartupToShownMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

double childrenCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A tool without arguments prints its usage and ends with status 2. Besides the wall time, the
// processor time the tool used is reported per run: on a busy machine it is the steadier figure.
void BM_ToolStartToUsage(benchmark::State& state, const char* tool) {
    const std::vector<std::string> env = environmentFor(std::filesystem::temp_directory_path());
    if (runProgram(tool, env, true) != 2) state.SkipWithError("the tool did not print its usage");
    const double cpuBefore = childrenCpuSeconds();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (runProgram(tool, env, true) != 2) {
            state.SkipWithError("the tool did not print its usage");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["tool_cpu_ms"] =
        benchmark::Counter((childrenCpuSeconds() - cpuBefore) * 1e3 / double(std::max<int64_t>(1, state.iterations())));
}
BENCHMARK_CAPTURE(BM_ToolStartToUsage, smf_dump, QV_SMF_DUMP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(BM_ToolStartToUsage, enf_dump, QV_ENF_DUMP)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK_CAPTURE(BM_ToolStartToUsage, convert, QV_CONVERT)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
