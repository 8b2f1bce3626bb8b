// The program's picture, shown by the splash window and the About box.
#pragma once

#include <QPixmap>
#include <QSize>

namespace app {

// Drawn for the screen at `devicePixelRatio`; the music symbols come from the music font when it is
// available.
QPixmap drawProgramPicture(QSize size, qreal devicePixelRatio);

}  // namespace app
