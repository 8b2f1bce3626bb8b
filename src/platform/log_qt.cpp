/*
 * Sends log lines to Qt once routeLogToQt has installed `toQt` as the sink. Each line finds its
 * category by name, and Qt's rules for that category decide whether it is shown.
 */
#include <QLoggingCategory>
#include <QString>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/log.h"

namespace platform {
namespace {

// Qt keeps a category's rules by its address, so each name gets one category for the process.
QLoggingCategory& qtCategory(const char* name) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<QLoggingCategory>> categories;
    const std::lock_guard lock(mutex);
    std::unique_ptr<QLoggingCategory>& c = categories[name];
    // QLoggingCategory keeps the name pointer it is given, so it gets the map key's text, which
    // stays in place as the map grows.
    if (!c) c = std::make_unique<QLoggingCategory>(categories.find(name)->first.c_str());
    return *c;
}

void toQt(const LogCategory& category, LogLevel level, std::string_view text) {
    const QLoggingCategory& c = qtCategory(category.name);
    const QString line = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (level == LogLevel::Info) {
        // Passing the line through "%s" keeps percent signs in it from being read as formats.
        if (c.isInfoEnabled()) QMessageLogger(nullptr, 0, nullptr, c.categoryName()).info("%s", qUtf8Printable(line));
    } else if (c.isWarningEnabled()) {
        QMessageLogger(nullptr, 0, nullptr, c.categoryName()).warning("%s", qUtf8Printable(line));
    }
}

}  // namespace

void routeLogToQt() { installLogSink(toQt); }

}  // namespace platform
