// Whole-process timing for the benchmarks that start the program or a tool: each run is a fresh
// process, timed from its start to its end, with its own processor time and peak memory as the
// system accounts them.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench_app {

// A private settings and runtime folder, removed with the object.
struct ScratchFolder {
    std::filesystem::path path;
    explicit ScratchFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path / "config");
        std::filesystem::create_directories(path / "run");
        ::chmod((path / "run").c_str(), 0700);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
};

// This process's environment with the settings and runtime folders of `scratch`, the given
// platform plug-in (and display, for one that needs it) and QV_QUIT_WHEN_SHOWN.
inline std::vector<std::string> environmentFor(const std::filesystem::path& scratch, const std::string& platform = "offscreen",
                                               const std::string& display = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("XDG_CONFIG_HOME=", 0) == 0 || entry.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
            entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("DISPLAY=", 0) == 0)
            continue;
        env.push_back(entry);
    }
    env.push_back("XDG_CONFIG_HOME=" + (scratch / "config").string());
    env.push_back("XDG_RUNTIME_DIR=" + (scratch / "run").string());
    env.push_back("QT_QPA_PLATFORM=" + platform);
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    env.push_back("QV_QUIT_WHEN_SHOWN=1");
    return env;
}

struct ProcessRun {
    int status = -1;  // the exit status; -1 when it did not start or did not end by exit
    double wallSeconds = 0;
    double cpuSeconds = 0;     // user + system
    double peakMebibytes = 0;  // the largest resident size it reached; with `peak` only
};

// Runs args[0] with the arguments and environment given; its output goes to /dev/null. With
// `peak` it runs under the peak launcher (peak_launcher/main.cpp), which costs a fork more.
inline ProcessRun runProcess(std::vector<std::string> args, const std::vector<std::string>& env, bool peak = false) {
    const std::string peakFile = std::filesystem::temp_directory_path() / ("qv-bench-peak-" + std::to_string(::getpid()));
    if (peak) args.insert(args.begin(), {QV_PEAK_LAUNCHER, peakFile});
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ProcessRun run;
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    const pid_t ended = ::wait4(pid, &status, 0, &usage);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (ended != pid || !WIFEXITED(status)) return run;
    run.status = WEXITSTATUS(status);
    // The launcher's times include those of the program it waited for.
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (peak) {
        long kibibytes = 0;
        std::ifstream(peakFile) >> kibibytes;
        run.peakMebibytes = double(kibibytes) / 1024.0;
        std::filesystem::remove(peakFile);
    }
    return run;
}

// A virtual X display for the run of one benchmark (Xvfb, when installed): start-up on it pays
// for the X connection, the window's mapping and its first paint as on a desktop.
class VirtualDisplay {
public:
    VirtualDisplay() {
        const char* server = "/usr/bin/Xvfb";
        if (::access(server, X_OK) != 0) return;
        int fds[2];
        if (::pipe(fds) != 0) return;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);  // the programs started later need not have it
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {server, "-displayfd", fd, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&m_pid, server, &actions, nullptr, argv.data(), environ) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The server writes its display number and a line end once it accepts connections; the
        // pipe stays open to the end, as the server fails when it cannot write both.
        m_numberPipe = fds[0];
        std::string digits;
        char c = 0;
        while (m_pid > 0 && ::read(m_numberPipe, &c, 1) == 1 && c != '\n') digits.push_back(c);
        if (!digits.empty()) m_display.append(1, ':').append(digits);
    }
    ~VirtualDisplay() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_numberPipe);
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when no server runs.
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = 0;
    int m_numberPipe = -1;
    std::string m_display;
};

}  // namespace bench_app
