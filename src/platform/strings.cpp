#include "platform/strings.h"

#include <QString>

#include "resources/string_table.h"

namespace platform {

std::string loadString(std::uint32_t id) {
    const std::string_view* s = resources::findString(id);
    return s ? std::string(*s) : std::string();
}

bool hasString(std::uint32_t id) { return resources::findString(id) != nullptr; }

QString loadQString(std::uint32_t id) {
    const std::string_view* s = resources::findString(id);
    return s ? QString::fromUtf8(s->data(), qsizetype(s->size())) : QString();
}

QString formatString(std::uint32_t id, const QString& a1, const QString& a2) {
    QString t = loadQString(id);
    // Replaced in one pass so that an argument holding "%2" is left alone.
    QString out;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == u'%' && i + 1 < t.size() && (t[i + 1] == u'1' || t[i + 1] == u'2')) {
            out += t[i + 1] == u'1' ? a1 : a2;
            ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

}  // namespace platform
