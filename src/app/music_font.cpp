/*
 * Lists the folders that may hold the music font and has the model check the configured face
 * against them. The check's result becomes 1 or 0, and a failure also puts up a warning box.
 */
#include "app/music_font.h"

#include <QCoreApplication>
#include <QDir>

#include "model/music_font.h"
#include "platform/services.h"

namespace app {
namespace {
constexpr std::uint32_t kWrongFontStringId = 105;
}  // namespace

QStringList musicFontFolders() {
    QStringList folders;
    if (QCoreApplication::instance()) folders << QCoreApplication::applicationDirPath() + "/fonts";
    // The LilyPond package keeps its fonts in a versioned folder outside the font path.
    for (const QString& root : {QStringLiteral("/usr/share/lilypond"), QStringLiteral("/usr/local/share/lilypond")}) {
        const QDir dir(root);
        // Reversed name order puts higher names first, but as text: "2.24" comes before "2.22",
        // yet "2.9" before "2.24". A root that does not exist adds nothing.
        for (const QString& version : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
            folders << dir.filePath(version + "/fonts/otf");
    }
    return folders;
}

int CheckMusicFontVersion(const QStringList& folders) {
    if (model::CheckConfiguredMusicFont(folders).ok()) return 1;
    platform::MessageBoxById(kWrongFontStringId, platform::MessageIcon::Warning);
    return 0;
}

}  // namespace app
