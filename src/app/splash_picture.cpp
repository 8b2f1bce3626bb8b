#include "app/splash_picture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSaveFile>
#include <QStandardPaths>
#include <array>
#include <cstdint>
#include <cstring>

#include "app/program_picture.h"

namespace app {
namespace {

constexpr auto kPrefix = QLatin1StringView("splash-");
constexpr auto kSuffix = QLatin1StringView(".pixels");

// The file: this magic, then width, height, bytes per line and QImage format as native 32-bit
// words, then the rows as the screen's pixmap holds them. Decoding a compressed picture would
// cost about what drawing it does.
constexpr std::array<char, 8> kMagic = {'Q', 'V', 'S', 'P', 'L', 'A', 'S', 'H'};
constexpr qint64 kHeaderBytes = 8 + 4 * 4;
constexpr qint64 kMaxPixelBytes = qint64(64) << 20;

QImage readPicture(const QString& file, QSize pixels) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return {};
    char header[kHeaderBytes];
    if (in.read(header, kHeaderBytes) != kHeaderBytes || std::memcmp(header, kMagic.data(), kMagic.size()) != 0)
        return {};
    std::uint32_t words[4];
    std::memcpy(words, header + kMagic.size(), sizeof words);
    const auto format = QImage::Format(words[3]);
    if (int(words[0]) != pixels.width() || int(words[1]) != pixels.height() ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied))
        return {};
    QImage image(pixels, format);
    const qint64 bytes = image.sizeInBytes();
    if (image.isNull() || qint64(words[2]) != image.bytesPerLine() || bytes > kMaxPixelBytes ||
        in.size() != kHeaderBytes + bytes || in.read(reinterpret_cast<char*>(image.bits()), bytes) != bytes)
        return {};
    return image;
}

bool writePicture(const QString& file, const QImage& image) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const std::uint32_t words[4] = {std::uint32_t(image.width()), std::uint32_t(image.height()),
                                    std::uint32_t(image.bytesPerLine()), std::uint32_t(image.format())};
    const qint64 bytes = image.sizeInBytes();
    return out.write(kMagic.data(), kMagic.size()) == qint64(kMagic.size()) &&
           out.write(reinterpret_cast<const char*>(words), sizeof words) == qint64(sizeof words) &&
           out.write(reinterpret_cast<const char*>(image.constBits()), bytes) == bytes && out.commit();
}

// A file of another description or a torn write is never read again: removed when a picture is
// written.
void removeOthers(const QString& folder, const QString& keep) {
    QDir dir(folder);
    const QStringList names = dir.entryList({kPrefix + u'*' + kSuffix}, QDir::Files);
    for (const QString& name : names)
        if (dir.filePath(name) != keep) dir.remove(name);
}

}  // namespace

QString splashPictureFile(const QString& folder, const QString& description) {
    const QByteArray hash = QCryptographicHash::hash(description.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QDir(folder).filePath(kPrefix + QString::fromLatin1(hash) + kSuffix);
}

QString splashPictureFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("quintavera"));
}

bool refreshSplashPicture(const QString& folder, QSize size, qreal dpr, const QString& musicFace) {
    if (folder.isEmpty()) return false;
    const QString file = splashPictureFile(folder, describeProgramPicture(size, dpr, musicFace));
    QImage drawn = drawProgramPicture(size, dpr, musicFace).toImage();
    if (drawn.format() != QImage::Format_RGB32 && drawn.format() != QImage::Format_ARGB32_Premultiplied)
        drawn.convertTo(QImage::Format_ARGB32_Premultiplied);
    if (readPicture(file, drawn.size()) == drawn) return true;
    if (!QDir().mkpath(folder) || !writePicture(file, drawn)) return false;
    removeOthers(folder, file);
    return true;
}

QPixmap splashPicture(const QString& folder, QSize size, qreal dpr, const QString& musicFace) {
    QPixmap picture;
    if (!folder.isEmpty()) {
        QImage kept = readPicture(splashPictureFile(folder, describeProgramPicture(size, dpr, musicFace)), size * dpr);
        if (!kept.isNull()) {
            picture = QPixmap::fromImage(std::move(kept));
            picture.setDevicePixelRatio(dpr);
        }
    }
    if (picture.isNull()) picture = drawProgramPicture(size, dpr, musicFace);
    return picture;
}

}  // namespace app
