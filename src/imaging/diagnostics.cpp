/*
 * Formats library messages into single lines for a replaceable sink, and reports fatal conditions
 * through a second one. LibMessage only wraps its arguments for LibMessageV, which filters by
 * level, builds the line and calls the sink. Both sinks and the level limit are atomics, so they
 * can be swapped while other threads report, though a sink loaded just before a swap may still be
 * called after it.
 */
#include "imaging/diagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace imaging {

Q_LOGGING_CATEGORY(lcImaging, "qv.imaging")

namespace {

void logLine(int level, const std::string& line) {
    if (level <= 1) qCWarning(lcImaging, "%s", line.c_str());
    else if (level == 2) qCInfo(lcImaging, "%s", line.c_str());
    else qCDebug(lcImaging, "%s", line.c_str());
}

void fatalToLog(const char* module, const char* message) {
    qCCritical(lcImaging, "%s: %s.", module ? module : "", message);
    std::exit(1);
}

std::atomic<MessageSink> g_sink{&logLine};
std::atomic<FatalSink> g_fatal{&fatalToLog};
std::atomic<int> g_maxLevel{1};

const char* prefixFor(int level) {
    switch (level) {
        case 1: return "**** ";
        case 2: return " *** ";
        case 3: return "  ** ";
        default: return "   * ";
    }
}

}  // namespace

MessageSink SetMessageSink(MessageSink sink) { return g_sink.exchange(sink); }

// Null is replaced by the default here, so LibFatal can call the stored pointer without a test.
FatalSink SetFatalSink(FatalSink sink) { return g_fatal.exchange(sink ? sink : &fatalToLog); }

void SetMaxMessageLevel(int level) { g_maxLevel = level; }

int GetMaxMessageLevel() { return g_maxLevel; }

void LibMessageV(const char* module, int level, const char* format, va_list args) {
    // Loaded once, so the pointer tested for null is the one called at the end.
    MessageSink sink = g_sink.load();
    if (!sink || level > g_maxLevel) return;
    std::string line = prefixFor(level);
    if (module) {
        line += module;
        line += ": ";
    }
    va_list copy;
    // The first vsnprintf only measures, but it uses up its argument list, so it gets a copy and
    // the second call gets the original.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        std::vector<char> text(std::size_t(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        line.append(text.data(), std::size_t(n));
    }
    // libtiff's texts and a few of our own end with a line feed already.
    while (!line.empty() && line.back() == '\n') line.pop_back();
    line += '.';
    sink(level, line);
}

void LibMessage(const char* module, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LibMessageV(module, level, format, args);
    va_end(args);
}

void LibFatal(const char* module, const char* message) { g_fatal.load()(module, message); }

}  // namespace imaging
