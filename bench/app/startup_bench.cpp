// Start-up time: a fresh process from its start to a shown main window (the program ends itself
// there when QV_QUIT_WHEN_SHOWN is set). Settings and the runtime folder are a scratch folder's; a
// first, untimed run warms the file caches as a user's earlier launches would.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

bool runOnce(const std::vector<std::string>& env) {
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(QV_APP_EXECUTABLE), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, QV_APP_EXECUTABLE, nullptr, nullptr, argv, envp.data()) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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

}  // namespace
