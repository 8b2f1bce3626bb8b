/*
 * Keeps drawn pictures as raw pixel files in a cache folder. The file name carries a hash of the
 * description, so a changed description leads to another file. keepPicture reads the present file
 * first, writes only when the pixels differ, and then clears out the kind's other files. The
 * reader takes the expected size from its caller and treats every mismatch as a missing picture.
 */
#include "platform/ui/kept_picture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <array>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

constexpr auto kSuffix = QLatin1StringView(".pixels");

// The file: this magic, then width, height, bytes per line and QImage format as native 32-bit
// words, then the rows as the image holds them. Decoding a compressed picture would cost about
// what drawing it does.
constexpr std::array<char, 8> kMagic = {'Q', 'V', 'S', 'P', 'L', 'A', 'S', 'H'};
constexpr qint64 kHeaderBytes = 8 + 4 * 4;
// Largest pixel block that is read back: 4096 x 4096 at 4 bytes is exactly 64 MiB and still
// passes.
constexpr qint64 kMaxPixelBytes = qint64(64) << 20;

bool writePicture(const QString& file, const QImage& image) {
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const std::uint32_t words[4] = {std::uint32_t(image.width()), std::uint32_t(image.height()),
                                    std::uint32_t(image.bytesPerLine()), std::uint32_t(image.format())};
    const qint64 bytes = image.sizeInBytes();
    // The chain stops at the first short write, so commit() is not reached and the earlier file
    // stays in place.
    return out.write(kMagic.data(), kMagic.size()) == qint64(kMagic.size()) &&
           out.write(reinterpret_cast<const char*>(words), sizeof words) == qint64(sizeof words) &&
           out.write(reinterpret_cast<const char*>(image.constBits()), bytes) == bytes && out.commit();
}

// A file of another description or a torn write is never read again: removed when a picture of
// the kind is written.
void removeOthers(const QString& folder, const QString& kind, const QString& keep) {
    // The comparison with `keep` is by text, so both paths must be built by QDir::filePath on the
    // same folder.
    QDir dir(folder);
    const QStringList names = dir.entryList({kind + u'-' + u'*' + kSuffix}, QDir::Files);
    for (const QString& name : names)
        if (dir.filePath(name) != keep) dir.remove(name);
}

}  // namespace

QString keptPictureFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("quintavera"));
}

QString keptPictureFile(const QString& folder, const QString& kind, const QString& description) {
    // 24 hex digits are the first 96 bits of the hash.
    const QByteArray hash = QCryptographicHash::hash(description.toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QDir(folder).filePath(kind + u'-' + QString::fromLatin1(hash) + kSuffix);
}

QImage readKeptPicture(const QString& file, QSize pixels) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return {};
    char header[kHeaderBytes];
    if (in.read(header, kHeaderBytes) != kHeaderBytes || std::memcmp(header, kMagic.data(), kMagic.size()) != 0)
        return {};
    std::uint32_t words[4];
    std::memcpy(words, header + kMagic.size(), sizeof words);
    const auto format = QImage::Format(words[3]);
    // Size and format are checked before the image is made, so the memory taken depends on the
    // caller's size and not on the file's words.
    if (int(words[0]) != pixels.width() || int(words[1]) != pixels.height() ||
        (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied))
        return {};
    QImage image(pixels, format);
    const qint64 bytes = image.sizeInBytes();
    // The file must have its exact length: 100 x 50 in RGB32 has 400 bytes per line, 20000 in all,
    // so 20024 with the header.
    if (image.isNull() || qint64(words[2]) != image.bytesPerLine() || bytes > kMaxPixelBytes ||
        in.size() != kHeaderBytes + bytes || in.read(reinterpret_cast<char*>(image.bits()), bytes) != bytes)
        return {};
    return image;
}

bool keepPicture(const QString& folder, const QString& kind, const QString& description, const QImage& picture) {
    if (folder.isEmpty() || picture.isNull() ||
        (picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32_Premultiplied))
        return false;
    const QString file = keptPictureFile(folder, kind, description);
    if (readKeptPicture(file, picture.size()) == picture) return true;
    if (!QDir().mkpath(folder) || !writePicture(file, picture)) return false;
    // Only after a successful write, so a failed one leaves the older pictures alone.
    removeOthers(folder, kind, file);
    return true;
}

}  // namespace platform
