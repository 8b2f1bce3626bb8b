/*
 * Hands each line to one process-wide sink, or to standard error while none is set.
 */
#include "platform/log.h"

#include <atomic>
#include <cstdio>

namespace platform {
namespace {

std::atomic<LogSink> g_sink{nullptr};

}  // namespace

void writeLog(const LogCategory& category, LogLevel level, std::string_view text) {
    // Loaded once, so the pointer tested is the pointer called.
    if (const LogSink sink = g_sink.load()) {
        sink(category, level, text);
        return;
    }
    std::fprintf(stderr, "%s: %.*s\n", category.name, int(text.size()), text.data());
}

LogSink installLogSink(LogSink sink) { return g_sink.exchange(sink); }

}  // namespace platform
