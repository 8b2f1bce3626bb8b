/*
 * Builds a font from a face name with style suffixes and a size in tenths of a point. With a
 * device the size becomes whole pixels, rounded to nearest: 120 at 96 dpi gives 11880 / 720 = 16.
 */
#include "platform/ui/styled_font.h"

#include <QPaintDevice>
#include <algorithm>

namespace platform {

bool CreateStyledPointFont(QFont& font, int tenthsOfPoint, const QString& faceName, const QPaintDevice* device) {
    static const QString kBold = QStringLiteral(" Bold");
    static const QString kItalic = QStringLiteral(" Italic");
    const qsizetype bold = faceName.indexOf(kBold);
    const qsizetype italic = faceName.indexOf(kItalic);
    // The earlier suffix decides: "Arial Italic Bold" is cut at 5 and sets both styles.
    qsizetype cut = faceName.size();
    if (bold >= 0) cut = std::min(cut, bold);
    if (italic >= 0) cut = std::min(cut, italic);
    const QString face = faceName.left(std::min<qsizetype>(cut, 31));
    if (face.isEmpty() || tenthsOfPoint <= 0) return false;

    QFont f(face);
    f.setBold(bold >= 0);
    f.setItalic(italic >= 0);
    // Point sizes follow the device's vertical resolution, as a point font on a printer does.
    if (device && device->logicalDpiY() > 0)
        f.setPixelSize(std::max(1, (tenthsOfPoint * device->logicalDpiY() + 360) / 720));
    else
        f.setPointSizeF(tenthsOfPoint / 10.0);
    // Assigned last, so `font` is unchanged on failure.
    font = f;
    return true;
}

}  // namespace platform
