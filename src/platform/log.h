// The program's log lines, without Qt: engines that tools link (store, MIDI files, ENF) write here,
// so a tool that prints a dump loads no Qt. The program routes the lines into Qt's logging
// (categories, rules and message handlers); without that, each line goes to standard error as
// "category: text", the form Qt's default handler gives.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class LogLevel { Info, Warning };

struct LogCategory {
    const char* name;  // as in logging rules: "qv.midi"
};

// Writes one line (UTF-8, no newline) of `category` at `level`.
void writeLog(const LogCategory& category, LogLevel level, std::string_view text);

// The function every line goes to; null restores standard error. Answers the previous sink.
using LogSink = void (*)(const LogCategory& category, LogLevel level, std::string_view text);
LogSink installLogSink(LogSink sink);

// Sends the lines through Qt's logging under a category of the same name.
void routeLogToQt();

}  // namespace platform
