// Rotation: angle normalisation, exact turns, the direction of each path, resolution and origin,
// and the in-place three-shear rotation.
#include <gtest/gtest.h>

#include <cmath>

#include "image_fixtures.h"
#include "imaging/ops/rotate.h"
#include "imaging/ops/shear_rotate.h"

namespace imaging::ops {
namespace {
using testing::makeImage;
using testing::picture;

// Black for Bilevel (1) and Grey8 (0).
bool black(const RasterImage& image, int x, int y) {
    const int v = testing::pixelAt(image, x, y);
    return image.GetBitCount() == 1 ? v == 1 : v < 128;
}

// A 41 x 41 page with one horizontal stroke from the centre to the right edge.
RasterImage strokeToTheRight(RasterType type) {
    const bool bilevel = type == RasterType::Bilevel;
    return makeImage(type, 41, 41, [&](int x, int y) {
        const bool on = y == 20 && x >= 20;
        return bilevel ? int(on) : on ? 0 : 255;
    });
}

// Mean row of the black pixels right of the centre column, relative to the centre row.
double rightHalfRise(const RasterImage& image) {
    const int cx = image.GetWidth() / 2, cy = image.GetHeight() / 2;
    double sum = 0;
    int n = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = cx + 5; x < image.GetWidth(); ++x)
            if (black(image, x, y)) {
                sum += cy - y;
                ++n;
            }
    return n ? sum / n : 0;
}

// "up" when the stroke's right end rose (counter-clockwise as displayed), "down" when it fell.
std::string turn(const RasterImage& image) {
    const double rise = rightHalfRise(image);
    return rise > 1 ? "up" : rise < -1 ? "down" : "level";
}

const char* const kSmall = "#..\n.##\n";  // 3 x 2

RasterImage small(RasterType type) {
    return makeImage(type, 3, 2, [type](int x, int y) {
        const bool on = (y == 0 && x == 0) || (y == 1 && x > 0);
        return type == RasterType::Bilevel ? int(on) : on ? 255 : 0;  // grey: 255 marks '#'
    });
}

std::string smallPicture(const RasterImage& image) {
    if (image.GetBitCount() == 1) return picture(image);
    std::string out;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) out += testing::pixelAt(image, x, y) == 255 ? '#' : '.';
        out += '\n';
    }
    return out;
}

struct ExactCase {
    double angle;
    const char* result;
};

TEST(Rotate, ExactTurnsAfterOneNormalisationStep) {
    const ExactCase cases[] = {
        {90, ".#\n.#\n#.\n"},  // the top row is the source's right column read top to bottom
        {450, ".#\n.#\n#.\n"},
        {-90, ".#\n#.\n#.\n"}, {270, ".#\n#.\n#.\n"},
        {180, "##.\n..#\n"},   {-180, "##.\n..#\n"},
        {0, kSmall},           {360, kSmall},
    };
    for (RasterType type : {RasterType::Bilevel, RasterType::Grey8}) {
        ASSERT_EQ(smallPicture(small(type)), kSmall);
        for (const auto& c : cases) {
            RasterImage out;
            ASSERT_EQ(Rotate(out, small(type), c.angle, true), kImageOk) << c.angle;
            EXPECT_EQ(smallPicture(out), c.result) << "angle " << c.angle << " type " << int(type);
        }
    }
}

TEST(Rotate, HalfTurnOfWholeBytesAndOfPartialBytes) {
    for (int width : {16, 13}) {
        RasterImage image = makeImage(RasterType::Bilevel, width, 3, [](int x, int y) { return (x * 3 + y * 5) % 7 < 3; });
        RasterImage out;
        ASSERT_EQ(Rotate(out, image, 180, false), kImageOk);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(testing::pixelAt(out, x, y), testing::pixelAt(image, width - 1 - x, 2 - y)) << width;
    }
}

TEST(Rotate, DirectionOfEachPath) {
    struct Case {
        RasterType type;
        double angle;
        const char* turn;
    };
    const Case cases[] = {
        {RasterType::Bilevel, 10, "up"},   // forward mapping: counter-clockwise
        {RasterType::Grey8, 10, "down"},   // resampling: clockwise
        {RasterType::Grey8, -10, "up"},    // so grey pages take the negated angle
        {RasterType::Bilevel, 90, "up"},   {RasterType::Grey8, 90, "up"},
        {RasterType::Bilevel, -30, "down"},
    };
    for (const auto& c : cases) {
        RasterImage out;
        ASSERT_EQ(Rotate(out, strokeToTheRight(c.type), c.angle, true), kImageOk);
        if (c.angle == 90) {
            // The stroke now points up from the centre.
            EXPECT_TRUE(black(out, 20, 5)) << int(c.type);
            continue;
        }
        EXPECT_EQ(turn(out), c.turn) << "type " << int(c.type) << " angle " << c.angle;
    }
}

TEST(Rotate, BoundingBoxGrowsAndCornersAreFilled) {
    RasterImage grey = makeImage(RasterType::Grey8, 40, 20, [](int, int) { return 100; });
    RasterImage out;
    ASSERT_EQ(Rotate(out, grey, 10, true), kImageOk);
    // W' = 20 sin 10 + 40 cos 10 + 0.5, H' = 40 sin 10 + 20 cos 10 + 0.5.
    EXPECT_EQ(out.GetWidth(), 43);
    EXPECT_EQ(out.GetHeight(), 27);
    EXPECT_EQ(testing::pixelAt(out, 0, 0), 255);
    EXPECT_EQ(testing::pixelAt(out, 21, 13), 100);
    ASSERT_EQ(Rotate(out, grey, 10, false), kImageOk);
    EXPECT_EQ(testing::pixelAt(out, 0, 0), 0) << "without white fill the corners are black";

    RasterImage bilevel = makeImage(RasterType::Bilevel, 40, 20, [](int, int) { return 0; });
    ASSERT_EQ(Rotate(out, bilevel, 10, false), kImageOk);
    EXPECT_EQ(testing::pixelAt(out, 0, 0), 1);
}

TEST(Rotate, TinyAngleThatKeepsTheSizeCopies) {
    RasterImage image = makeImage(RasterType::Bilevel, 30, 30, [](int x, int y) { return (x ^ y) & 1; });
    RasterImage out;
    ASSERT_EQ(Rotate(out, image, 0.5, true), kImageOk);
    EXPECT_EQ(picture(out), picture(image));
}

TEST(Rotate, OtherTypesOnlyByZero) {
    for (RasterType type : {RasterType::Rgb24, RasterType::Grey4}) {
        RasterImage image = makeImage(type, 4, 4, [](int, int) { return 3; });
        RasterImage out;
        testing::CapturedMessages messages;
        EXPECT_EQ(Rotate(out, image, 90, true), kImageUnsupported);
        EXPECT_EQ(Rotate(out, image, 10, true), kImageUnsupported);
        EXPECT_TRUE(messages.contains("**** Rotate: Image type not supported."));
        EXPECT_EQ(Rotate(out, image, 0, true), kImageOk);
    }
}

TEST(Rotate, QuarterTurnInPlaceExchangesResolutionAndRecordsTheOrigin) {
    for (int angle : {90, -90, 270}) {
        RasterImage image = makeImage(RasterType::Bilevel, 30, 10, [](int, int) { return 0; });
        image.SetXDpi(300);
        image.SetYDpi(200);
        ASSERT_EQ(RotateImageInPlace(image, angle), kImageOk);
        EXPECT_EQ(image.GetWidth(), 10);
        EXPECT_EQ(image.GetXDpi(), 200) << angle;
        EXPECT_EQ(image.GetYDpi(), 300) << angle;
    }
    RasterImage image = NewBilevelImage(10, 30);
    ASSERT_EQ(RotateImageInPlace(image, 90), kImageOk);
    // The first image's origin (0, 0) was the top-left corner; a counter-clockwise quarter turn
    // puts it at the bottom-left, (0, W).
    EXPECT_NEAR(image.originX(), 0, 1e-9);
    EXPECT_NEAR(image.originY(), 30, 1e-9);
    EXPECT_NEAR(image.angle(), M_PI / 2, 1e-12);

    RasterImage rgb = makeImage(RasterType::Rgb24, 2, 2, [](int, int) { return 1; });
    EXPECT_EQ(RotateImageInPlace(rgb, 90), kImageNoMemory);
    EXPECT_EQ(rgb.GetWidth(), 2);
}

TEST(ShearRotate, ZeroAngleAndClearedFlagChangeNothing) {
    RasterImage image = makeImage(RasterType::Bilevel, 37, 23, [](int x, int y) { return (x * y) % 5 == 1; });
    const std::string before = picture(image);
    EXPECT_EQ(ShearRotateImage(image, 0, true), 1);
    EXPECT_EQ(picture(image), before);
    EXPECT_EQ(ShearRotateImage(image, 20, false), 0);
    EXPECT_EQ(picture(image), before);
    RasterImage empty;
    EXPECT_EQ(ShearRotateImage(empty, 5, true), 0);
}

TEST(ShearRotate, TurnsClockwiseAndFillsCorners) {
    RasterImage image = strokeToTheRight(RasterType::Bilevel);
    ASSERT_EQ(ShearRotateImage(image, 10, true), 1);
    // 1 bits come in at the uncovered corners.
    EXPECT_EQ(testing::pixelAt(image, 0, 0), 1);
    EXPECT_EQ(testing::pixelAt(image, 40, 40), 1);
    // Away from the corners, the stroke's right part went down (clockwise as displayed).
    int strokeRow = -1;
    for (int y = 5; y < 36; ++y)
        if (testing::pixelAt(image, 35, y)) strokeRow = y;
    EXPECT_GT(strokeRow, 20) << picture(image);

    RasterImage grey = makeImage(RasterType::Grey8, 41, 41, [](int, int) { return 200; });
    ASSERT_EQ(ShearRotateImage(grey, 10, true), 1);
    EXPECT_EQ(testing::pixelAt(grey, 0, 0), 0) << "8-bit corners are filled with 0 bytes";
    EXPECT_EQ(testing::pixelAt(grey, 20, 20), 200);
}

TEST(ShearRotate, RefusesABitmapShorterThanItsHeader) {
    RasterImage image = makeImage(RasterType::Bilevel, 64, 64, [](int, int) { return 0; });
    auto dib = image.GetPackedDib();
    // Claim twice the height: the rows would run past the block.
    std::vector<std::uint8_t> copy(dib.begin(), dib.end());
    copy[8] = 128;
    const std::vector<std::uint8_t> before = copy;
    EXPECT_EQ(RotateDibByShears(copy, 5, true), 0);
    EXPECT_EQ(copy, before);
}

}  // namespace
}  // namespace imaging::ops
