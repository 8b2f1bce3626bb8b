/*
 * Answers string-table lookups as std::string or QString, and leaves the filling in of arguments
 * to formatMessage.
 */
#include "platform/strings.h"

#include <QString>

#include "platform/messages.h"
#include "resources/string_table.h"

namespace platform {

std::string loadString(std::uint32_t id) {
    const std::string_view* s = resources::findString(id);
    return s ? std::string(*s) : std::string();
}

bool hasString(std::uint32_t id) { return resources::findString(id) != nullptr; }

QString loadQString(std::uint32_t id) {
    const std::string_view* s = resources::findString(id);
    // A string_view need not end in a null character, so its size is passed too; a missing id
    // gives a null QString.
    return s ? QString::fromUtf8(s->data(), qsizetype(s->size())) : QString();
}

QString formatString(std::uint32_t id, const QString& a1, const QString& a2) {
    return QString::fromStdString(formatMessage(id, a1.toStdString(), a2.toStdString()));
}

}  // namespace platform
