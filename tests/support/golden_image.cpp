/*
 * Compares a drawn image with a golden PNG, allowing for small differences in colour. Both images
 * are brought to one pixel format, their sizes are checked, and then pixels beyond the tolerance
 * are counted while a difference image is filled in. The files that help to find the cause are
 * written just when the comparison fails.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <cstdlib>

#include "support/golden.h"

namespace testing_support {

void expectImageMatchesGolden(const QImage& actualImage, const std::filesystem::path& path, int channelTolerance,
                              int maxDifferentPixels) {
    const QString file = QString::fromStdString(path.string());
    const char* update = std::getenv("UPDATE_GOLDENS");
    if (update && *update == '1') {
        std::filesystem::create_directories(path.parent_path());
        if (!actualImage.save(file, "PNG")) ADD_FAILURE() << "cannot write golden " << path;
        return;
    }
    QImage expected(file);
    if (expected.isNull()) {
        ADD_FAILURE() << "golden image missing: " << path << " (run with UPDATE_GOLDENS=1 to create it)";
        return;
    }
    // With both images in a 32-bit format, the loop below can read their scan lines as QRgb
    // values.
    const QImage actual = actualImage.convertToFormat(QImage::Format_RGB32);
    expected = expected.convertToFormat(QImage::Format_RGB32);
    const std::filesystem::path stem = path.parent_path() / path.stem();
    auto writeActual = [&] { actual.save(QString::fromStdString(stem.string() + ".actual.png"), "PNG"); };
    // The loop indexes both images by the golden's size, so unequal sizes must end here.
    if (actual.size() != expected.size()) {
        writeActual();
        ADD_FAILURE() << "image size " << actual.width() << "x" << actual.height() << " differs from the golden's "
                      << expected.width() << "x" << expected.height() << " (" << path << ")";
        return;
    }
    QImage diff(expected.size(), QImage::Format_RGB32);
    int different = 0;
    for (int y = 0; y < expected.height(); ++y) {
        const QRgb* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        const QRgb* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        QRgb* d = reinterpret_cast<QRgb*>(diff.scanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            // One channel is enough, and the limit itself still passes: with a tolerance of 64, a
            // difference of 64 is accepted and 65 counts.
            const bool differs = std::abs(qRed(e[x]) - qRed(a[x])) > channelTolerance ||
                                 std::abs(qGreen(e[x]) - qGreen(a[x])) > channelTolerance ||
                                 std::abs(qBlue(e[x]) - qBlue(a[x])) > channelTolerance;
            if (differs) {
                ++different;
                d[x] = qRgb(255, 0, 0);
            } else {
                // Keeps a quarter of the golden's contrast against white: black becomes 192 and
                // white stays 255, so the red pixels stand out.
                const int g = 255 - (255 - qGray(e[x])) / 4;
                d[x] = qRgb(g, g, g);
            }
        }
    }
    if (different <= maxDifferentPixels) return;
    writeActual();
    diff.save(QString::fromStdString(stem.string() + ".diff.png"), "PNG");
    ADD_FAILURE() << different << " pixels differ from " << path << " (at most " << maxDifferentPixels
                  << " allowed); see " << stem.string() << ".diff.png and .actual.png";
}

}  // namespace testing_support
