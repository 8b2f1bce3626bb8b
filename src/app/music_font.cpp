#include "app/music_font.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>

#include "platform/app_settings.h"
#include "platform/services.h"
#include "platform/strings.h"

namespace app {
namespace {
constexpr std::uint32_t kFaceStringId = 46002;
constexpr std::uint32_t kFileStringId = 46003;
constexpr std::uint32_t kWrongFontStringId = 105;
}  // namespace

QStringList musicFontFolders() {
    QStringList folders;
    if (QCoreApplication::instance()) folders << QCoreApplication::applicationDirPath() + "/fonts";
    // The LilyPond package keeps its fonts in a versioned folder outside the font path.
    for (const QString& root : {QStringLiteral("/usr/share/lilypond"), QStringLiteral("/usr/local/share/lilypond")}) {
        const QDir dir(root);
        for (const QString& version : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed))
            folders << dir.filePath(version + "/fonts/otf");
    }
    return folders;
}

int CheckMusicFontVersion(const QStringList& folders) {
    const QString face = platform::loadQString(kFaceStringId);
    platform::MusicFontFaceName() = face;
    if (QFontDatabase::hasFamily(face)) return 1;
    const QString file = platform::loadQString(kFileStringId);
    for (const QString& folder : folders) {
        const QString path = QDir(folder).filePath(file);
        if (!QFileInfo(path).isFile()) continue;
        const int id = QFontDatabase::addApplicationFont(path);
        if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(face)) return 1;
    }
    platform::MessageBoxById(kWrongFontStringId, platform::MessageIcon::Warning);
    return 0;
}

}  // namespace app
