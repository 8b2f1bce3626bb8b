// Diagnostics of the image library: a level-filtered message sink and a fatal sink.
//
// Level 1 is used for errors, 2 for warnings, 3 for traces. A message passes to the sink only when
// its level is at most the configured maximum (1 by default). The default sink writes each line to
// the "qv.imaging" logging category with a prefix by level ("**** " for 1, " *** " for 2, "  ** "
// for 3, "   * " otherwise), then "<module>: " when a module is named, the text and ".".
// The fatal sink is called when an image list cannot grow; its default logs and ends the process
// with exit code 1.
#pragma once

#include <QLoggingCategory>
#include <string>

namespace imaging {

Q_DECLARE_LOGGING_CATEGORY(lcImaging)

// Receives one formatted line (prefix, module and text, without the final newline).
using MessageSink = void (*)(int level, const std::string& line);
using FatalSink = void (*)(const char* module, const char* message);

// Sets the sinks (null silences messages; a null fatal sink restores the default) and answers
// the previous one.
MessageSink SetMessageSink(MessageSink sink);
FatalSink SetFatalSink(FatalSink sink);
void SetMaxMessageLevel(int level);
int GetMaxMessageLevel();

// printf-style message from `module` (may be null) at `level`.
void LibMessage(const char* module, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void LibMessageV(const char* module, int level, const char* format, va_list args);

// Reports an unrecoverable condition; the default sink does not return.
void LibFatal(const char* module, const char* message);

}  // namespace imaging
