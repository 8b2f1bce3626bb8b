// peak-launcher RESULT PROGRAM [ARG ...]: runs PROGRAM and writes its peak resident size in KiB
// to the file RESULT. A process started straight from a benchmark inherits the benchmark's own
// size as the floor of its peak (the system counts the memory it had before its exec); started
// from this small process instead, its peak is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) return 127;
    const pid_t child = ::fork();
    if (child < 0) return 127;
    if (child == 0) {
        ::execv(argv[2], argv + 2);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) return 127;
    if (std::FILE* result = std::fopen(argv[1], "w")) {
        std::fprintf(result, "%ld\n", usage.ru_maxrss);
        std::fclose(result);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
