// Page-sized images in mapped memory behave as any QImage: size, rows, writes, copies.
#include <gtest/gtest.h>

#include <QImage>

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

}  // namespace
}  // namespace platform
