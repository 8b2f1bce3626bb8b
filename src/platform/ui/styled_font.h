// Fonts named with style suffixes, as the score's text styles and tempo marks name them.
#pragma once

#include <QFont>
#include <QString>

class QPaintDevice;

namespace platform {

// The face name with " Bold" and " Italic" taken out as weight and slant, e.g. "Times New Roman
// Bold Italic" gives "Times New Roman", bold, italic. The name is cut where the first suffix found
// begins and kept to 31 characters. `tenthsOfPoint` is the size in tenths of a point, measured at
// the resolution of `device` (the screen's when null). False when the face name is empty or the
// size is not positive.
bool CreateStyledPointFont(QFont& font, int tenthsOfPoint, const QString& faceName, const QPaintDevice* device);

}  // namespace platform
