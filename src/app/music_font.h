// The music-symbol font: the configured face must be available for scores to draw correctly.
#pragma once

#include <QString>
#include <QStringList>

namespace app {

// Folders searched for the font file when the face is not installed for the whole system: the
// program's own font folder and the folders of the LilyPond font package.
QStringList musicFontFolders();

// The score fonts' start-up check (model::CheckConfiguredMusicFont): sets MusicFontFaceName to the
// configured face and loads it. When the face is found in `folders` or installed, in the pinned
// version and with every glyph the score draws, answers 1; otherwise shows warning 105 and
// answers 0. Start-up goes on in both cases.
int CheckMusicFontVersion(const QStringList& folders);

}  // namespace app
