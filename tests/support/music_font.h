// Tests that draw with the program's music font load it as the program does at start; where the
// font package is not installed they skip.
#pragma once

#include <QDir>
#include <QStringList>

#include "model/music_font.h"

namespace test {

// The folders the font package installs its OpenType fonts in, one per installed version.
inline QStringList MusicFontFolders() {
    QStringList folders;
    for (const QString& v : QDir(QStringLiteral("/usr/share/lilypond")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders << QStringLiteral("/usr/share/lilypond/%1/fonts/otf").arg(v);
    return folders;
}

// Loads the music font; false when it is not installed.
inline bool LoadMusicFont() { return model::CheckConfiguredMusicFont(MusicFontFolders()).available; }

}  // namespace test
