// The writer of "instemp.def": the reader in new_score.cpp takes back exactly what it writes.
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "model/new_score.h"
#include "platform/temp_files.h"
#include "store/byte_fields.h"

namespace model {
namespace {

// Longest names the dialogs store (the fields' widths less their NUL); shorter names are padded
// with dots to these widths after their end mark.
constexpr std::size_t kLongNameWidth = 25;
constexpr std::size_t kShortNameWidth = 11;
constexpr int kProgramOffset = 40;
constexpr int kTranspositionOffset = 42;

// A name between quotes: cut to its width, then a backslash and a zero, then dots up to the width.
std::string quotedName(const std::string& name, std::size_t width) {
    const std::string cut = name.substr(0, width);
    std::string out = "\"" + cut + "\\0";
    out.append(width - cut.size(), '.');
    out += '"';
    return out;
}

}  // namespace

QByteArray FormatInstrumentTemplates(PartTable table) {
    QByteArray out;
    if (!table) return out;
    char line[160];
    std::snprintf(line, sizeof line, "%d, %d, %d,\r\n", table.size(), int(table.instrumentNameSet()), int(table.drumNameSet()));
    out += line;
    for (int i = 0; i < table.size(); ++i) {
        const std::uint8_t* e = table.entry(i).data();
        const std::string longName = quotedName(table.GetLongName(i), kLongNameWidth);
        const std::string shortName = quotedName(table.GetShortName(i), kShortNameWidth);
        std::snprintf(line, sizeof line, "        %3d, %s, %s, %3d, %3d, 0, %3d, \"\\000\", \"\\000\", 0,\r\n", i,
                      longName.c_str(), shortName.c_str(), int(store::loadI16(e + kProgramOffset)),
                      int(store::loadI16(e + kTranspositionOffset)), int(std::int32_t(table.entry(i).colour())));
        out += line;
    }
    return out;
}

bool WriteInstrumentTemplateFile(PartTable table, const QString& path, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (!table) return fail(QStringLiteral("no table"));
    if (path.isEmpty()) return fail(QStringLiteral("no folder for the user's files"));
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) return fail(QStringLiteral("the folder %1 cannot be created").arg(folder));
    const QByteArray text = FormatInstrumentTemplates(table);
    platform::AtomicFile file(std::filesystem::path(path.toStdString()));
    if (!file.open() ||
        !file.write({reinterpret_cast<const std::uint8_t*>(text.constData()), std::size_t(text.size())}) ||
        !file.commit())
        return fail(QString::fromStdString(file.error()));
    return true;
}

bool WriteInstrumentTemplateFile(PartTable table, QString* error) {
    return WriteInstrumentTemplateFile(table, UserInstrumentTemplateFilePath(), error);
}

}  // namespace model
