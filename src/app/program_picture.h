// The program's picture, shown by the splash window and the About box.
#pragma once

#include <QPixmap>
#include <QSize>

namespace app {

// Drawn for the screen at `devicePixelRatio`; the music symbols come from the music font
// (`musicFace`, by default the one in use) when it is available.
QPixmap drawProgramPicture(QSize size, qreal devicePixelRatio);
QPixmap drawProgramPicture(QSize size, qreal devicePixelRatio, const QString& musicFace);

// What the picture drawn with `musicFace` depends on besides the installed fonts: equal
// descriptions draw equal pictures with the same fonts.
QString describeProgramPicture(QSize size, qreal devicePixelRatio, const QString& musicFace);

}  // namespace app
