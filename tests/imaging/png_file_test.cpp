// PNG encoding of drawn pages: every image decodes to its own pixels (grey pages, colour,
// alpha, runs longer than one match, streams of several blocks), stored as grey exactly when
// every pixel is grey, with the image's resolution.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <random>

#include "imaging/io/png_file.h"

namespace imaging::io {
namespace {

// A page in small: white, staff-like lines, anti-aliased strokes and text, a filled block.
QImage pageLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int y = 20; y < height - 20; y += 9) p.drawLine(5, y, width - 5, y);
    p.setPen(QPen(Qt::black, 2.5));
    p.drawEllipse(QRectF(30.3, 17.6, 11.2, 8.1));
    p.drawLine(QPointF(40.5, 20), QPointF(40.5, height - 3.3));
    p.drawText(QRect(0, height / 2, width, 30), Qt::AlignCenter, QStringLiteral("Lyric text"));
    p.fillRect(width / 3, 3, width / 3, 12, Qt::black);
    return image;
}

QImage noise(int width, int height, bool grey, unsigned seed) {
    std::mt19937 rng(seed);
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = int(rng() % 256);
            image.setPixel(x, y, grey ? qRgb(v, v, v) : qRgb(v, int(rng() % 256), int(rng() % 256)));
        }
    return image;
}

QImage withAlpha() {
    QImage image(37, 11, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgba(x * 7, y * 20, 90, (x * 13 + y) % 256));
    return image;
}

QImage onePixel() {
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(qRgb(77, 77, 77));
    return image;
}

QImage oneColouredPixel() {
    QImage image = pageLike(300, 80);
    image.setPixel(299, 79, qRgb(200, 0, 0));  // the last pixel makes it a colour image
    return image;
}

// Among rows that differ from the rows above only here and there, one pixel is not grey.
QImage colouredPixelAmidAPage() {
    QImage image = pageLike(2551, 160);
    image.setPixel(1203, 104, qRgb(90, 90, 91));
    return image;
}

struct PngCase {
    const char* name;
    QImage image;
    int colourType;  // as the file header stores it
};

TEST(EncodePng, DecodesToTheImagesOwnPixels) {
    QImage grey = pageLike(2551, 160);  // rows of runs far longer than one match
    grey.setDotsPerMeterX(11811);
    grey.setDotsPerMeterY(11811);
    const PngCase cases[] = {
        {"grey page", grey, 0},
        {"one pixel", onePixel(), 0},
        {"grey noise over several blocks", noise(431, 400, true, 1), 0},
        {"colour noise", noise(97, 53, false, 2), 2},
        {"one coloured pixel", oneColouredPixel(), 2},
        {"a coloured pixel amid a page", colouredPixelAmidAPage(), 2},
        {"alpha", withAlpha(), 6},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage& source = c.image;
        const std::vector<std::uint8_t> png = EncodePng(source);
        ASSERT_GT(png.size(), 33u);
        EXPECT_EQ(png[25], c.colourType);
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(png.data(), int(png.size()), "PNG"));
        const QImage::Format common = source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
        EXPECT_EQ(decoded.convertToFormat(common), source.convertToFormat(common));
        if (source.dotsPerMeterX() == 11811) {
            EXPECT_EQ(decoded.dotsPerMeterX(), 11811);
        }
    }
    EXPECT_TRUE(EncodePng(QImage()).empty());
}

}  // namespace
}  // namespace imaging::io
