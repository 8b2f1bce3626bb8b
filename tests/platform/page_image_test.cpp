// Page-sized images in mapped memory behave as any QImage: size, rows, writes, copies; clearing a
// page gives the pixels QImage::fill gives.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <vector>

#include "platform/ui/page_image.h"

namespace platform {
namespace {

TEST(PageImage, HoldsItsPixelsAndCopiesDetach) {
    struct Case {
        int width, height;
        QImage::Format format;
    };
    // A page at 300 dpi (mapped), an odd width of one byte a pixel, and a small one (ordinary).
    for (const Case c : {Case{2550, 3300, QImage::Format_RGB32}, Case{4097, 2051, QImage::Format_Grayscale8},
                         Case{40, 30, QImage::Format_RGB32}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        QImage image = NewPageImage(c.width, c.height, c.format);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(c.width, c.height));
        EXPECT_EQ(image.format(), c.format);
        EXPECT_EQ(image.bytesPerLine(), QImage(c.width, 1, c.format).bytesPerLine());
        image.fill(Qt::white);
        image.setPixel(c.width - 1, c.height - 1, 0);
        QImage copy = image;
        copy.setPixel(0, 0, 0);  // the copy detaches: the page keeps its own pixels
        EXPECT_EQ(image.pixel(0, 0), QColor(Qt::white).rgb());
        EXPECT_EQ(copy.pixel(0, 0), QColor(Qt::black).rgb());
        EXPECT_EQ(image.pixel(c.width - 1, c.height - 1), QColor(Qt::black).rgb());
    }
    EXPECT_TRUE(NewPageImage(0, 10, QImage::Format_RGB32).isNull());
    EXPECT_TRUE(NewPageImage(10, -1, QImage::Format_RGB32).isNull());
}

TEST(PageImage, ClearingGivesQtsWhiteAndWritesNothingElse) {
    struct Case {
        const char* name;
        int width, height;
        QImage::Format format;
        int offset;  // of the first pixel in a buffer of its own; -1: a page image
    };
    const Case cases[] = {
        {"page", 2550, 3300, QImage::Format_RGB32, -1},
        {"premultiplied, starting off any 16-byte boundary", 2049, 1031, QImage::Format_ARGB32_Premultiplied, 4},
        {"argb, ending off any 16-byte boundary", 1027, 2053, QImage::Format_ARGB32, 12},
        {"one byte a pixel", 4097, 2051, QImage::Format_Grayscale8, -1},
        {"small", 40, 30, QImage::Format_RGB32, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr int kGuard = 64;
        const qsizetype bytesPerLine = QImage(c.width, 1, c.format).bytesPerLine();
        std::vector<uchar> buffer(std::size_t(bytesPerLine) * std::size_t(c.height) + 2 * kGuard, 0x5A);
        QImage image = c.offset < 0 ? NewPageImage(c.width, c.height, c.format)
                                    : QImage(buffer.data() + c.offset, c.width, c.height, bytesPerLine, c.format);
        ASSERT_FALSE(image.isNull());
        image.fill(QColor(10, 20, 30));
        image.setPixel(c.width / 2, c.height / 2, 0);
        QImage expected = image.copy();
        expected.fill(Qt::white);
        ClearPageImage(image);
        EXPECT_EQ(image, expected);
        if (c.offset < 0) continue;
        const std::size_t end = std::size_t(c.offset) + std::size_t(image.sizeInBytes());
        EXPECT_EQ(std::count(buffer.begin(), buffer.begin() + c.offset, 0x5A), c.offset);
        EXPECT_EQ(std::size_t(std::count(buffer.begin() + std::ptrdiff_t(end), buffer.end(), 0x5A)), buffer.size() - end);
    }
}

}  // namespace
}  // namespace platform
