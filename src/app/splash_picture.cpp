/*
 * Answers the kept splash picture when there is one for the description, else a fresh drawing, and
 * writes fresh drawings for later starts. Reader and writer build the description from the same
 * three values, so refreshSplashPicture must get the size, density and font that splashPicture
 * got.
 */
#include "app/splash_picture.h"

#include <QImage>

#include "app/program_picture.h"
#include "platform/ui/kept_picture.h"

namespace app {
namespace {
const QString kKind = QStringLiteral("splash");
}

QString splashPictureFile(const QString& folder, const QString& description) {
    return platform::keptPictureFile(folder, kKind, description);
}

QString splashPictureFolder() { return platform::keptPictureFolder(); }

bool refreshSplashPicture(const QString& folder, QSize size, qreal dpr, const QString& musicFace) {
    if (folder.isEmpty()) return false;
    QImage drawn = drawProgramPicture(size, dpr, musicFace).toImage();
    if (drawn.format() != QImage::Format_RGB32 && drawn.format() != QImage::Format_ARGB32_Premultiplied)
        drawn.convertTo(QImage::Format_ARGB32_Premultiplied);
    return platform::keepPicture(folder, kKind, describeProgramPicture(size, dpr, musicFace), drawn);
}

QPixmap splashPicture(const QString& folder, QSize size, qreal dpr, const QString& musicFace) {
    QPixmap picture;
    if (!folder.isEmpty()) {
        // The size is in logical pixels, the kept picture in device pixels: 520 x 300 at a ratio
        // of 2 is asked for as 1040 x 600.
        QImage kept = platform::readKeptPicture(splashPictureFile(folder, describeProgramPicture(size, dpr, musicFace)), size * dpr);
        if (!kept.isNull()) {
            picture = QPixmap::fromImage(std::move(kept));
            picture.setDevicePixelRatio(dpr);
        }
    }
    if (picture.isNull()) picture = drawProgramPicture(size, dpr, musicFace);
    return picture;
}

}  // namespace app
