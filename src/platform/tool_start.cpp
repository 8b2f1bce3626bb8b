/*
 * Filters Qt's messages for command-line tools and ends their process early.
 */
#include "platform/tool_start.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

#include "platform/address_sanitizer.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace platform {

namespace {

// Null until a handler has been replaced; filterMessage then prints to stderr itself.
QtMessageHandler g_previous = nullptr;

void filterMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtInfoMsg || type == QtDebugMsg) return;
    if (type == QtWarningMsg && message.contains(QLatin1String("XDG_RUNTIME_DIR not set"))) return;
    if (g_previous) {
        g_previous(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type == QtFatalMsg) std::abort();
}

}  // namespace

void quietToolMessages() {
    // Installed once only: a second installation would get filterMessage back as g_previous, and
    // it would call itself without end.
    static const bool installed = [] {
        g_previous = qInstallMessageHandler(filterMessage);
        routeLogToQt();
        return true;
    }();
    (void)installed;
}

int endTool(int status) {
    syncSettingsIfOpen();
    if (QV_ADDRESS_SANITIZER) return status;
    // _Exit runs no exit handlers or destructors, so buffered output must be flushed first.
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace platform
