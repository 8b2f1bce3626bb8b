// The floor of a tool's start on this machine: a C++ program that only prints its usage.
#include <cstdio>

int main() {
    std::fputs("usage: tool-floor IN OUT\n", stderr);
    return 2;
}
