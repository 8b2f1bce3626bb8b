// Pixel operations: thresholds, Otsu, colour to grey, reduction, inversion, crop and paste.
#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "imaging/ops/convert.h"
#include "imaging/ops/crop.h"
#include "imaging/ops/scale.h"
#include "imaging/ops/threshold.h"

namespace imaging::ops {
namespace {
using testing::makeImage;
using testing::picture;

// The pixel functions are plain pointers, so the lambdas in the table must not capture. A range is
// needed because every split in the gap between two modes may be equally good.
struct OtsuCase {
    const char* name;
    int (*pixel)(int x, int y);
    int low, high;  // the answer lies in [low, high]
};

// The expected answer is the split t plus 20, where grey levels up to t form the dark class. Modes
// 30 and 90 are separated by any t from 30 to 89, which gives 50 to 109. For 250 and 255, t is at
// least 250, so the sum passes 254 and is cut to that limit.
TEST(OtsuThreshold, ChoosesBetweenTheModesPlusTwenty) {
    const OtsuCase cases[] = {
        {"uniform grey keeps t = 0", [](int, int) { return 128; }, 20, 20},
        {"black and white: every t separates, the first wins", [](int x, int) { return x < 8 ? 0 : 255; }, 20, 20},
        {"modes 40 and 200", [](int x, int y) { return (x + y) % 3 ? 40 + (x % 5) : 200 - (y % 5); }, 40 + 20, 195 + 20},
        {"dark page with light text", [](int x, int) { return x < 14 ? 30 : 90; }, 30 + 20, 89 + 20},
        {"mostly white limited to 254", [](int x, int) { return x == 0 ? 250 : 255; }, 254, 254},
    };
    for (const auto& c : cases) {
        RasterImage image = makeImage(RasterType::Grey8, 16, 16, c.pixel);
        const int t = OtsuThreshold(image);
        EXPECT_GE(t, c.low) << c.name;
        EXPECT_LE(t, c.high) << c.name;
    }
}

TEST(Threshold, ValuesBelowTheThresholdBecomeBlack) {
    // The values rise in steps of 25, so 5, 30, 55 and 80 lie below 100 and give four '#' in the
    // first check.
    RasterImage grey = makeImage(RasterType::Grey8, 11, 1, [](int x, int) { return x * 25 + 5; });  // 5 .. 255
    grey.SetXDpi(300);
    RasterImage out;
    ASSERT_EQ(ThresholdToBilevel(out, grey, 100), kImageOk);
    EXPECT_EQ(picture(out), "####.......\n");
    EXPECT_EQ(out.GetXDpi(), 300);
    // The same output image is reused, so each call has to replace the earlier result completely.
    // Nothing is below 0, so the whole row turns white.
    ASSERT_EQ(ThresholdToBilevel(out, grey, 0), kImageOk);
    EXPECT_EQ(picture(out), "...........\n");
    ASSERT_EQ(ThresholdToBilevel(out, grey, 255), kImageOk);
    EXPECT_EQ(picture(out), "##########.\n") << "only 255 stays white";
}

// MakeBilevel converts the image in place, which is why the second call already meets a Bilevel
// image. Colour and empty images are both refused with kImageNoMemory, so that result does not
// only mean a failed allocation.
TEST(Threshold, MakeBilevelByType) {
    RasterImage grey = makeImage(RasterType::Grey8, 2, 1, [](int x, int) { return x * 255; });
    ASSERT_EQ(MakeBilevel(grey, 128), kImageOk);
    EXPECT_EQ(picture(grey), "#.\n");
    EXPECT_EQ(MakeBilevel(grey, 128), kImageOk) << "a Bilevel image stays as it is";
    RasterImage rgb = makeImage(RasterType::Rgb24, 2, 1, [](int, int) { return 0; });
    EXPECT_EQ(MakeBilevel(rgb, 128), kImageNoMemory);
    RasterImage empty;
    EXPECT_EQ(MakeBilevel(empty, 128), kImageNoMemory);
}

TEST(Convert, RgbToGreyAveragesTheThreeBytes) {
    RasterImage rgb;
    ASSERT_EQ(CreateImage(rgb, 1, 2, RasterType::Rgb24), kImageOk);
    // The sums are 61 and 764; divided by 3 and truncated they give 20 and 254, where rounding
    // would give 255 for the second.
    const std::uint8_t px[] = {10, 20, 31, 255, 255, 254};
    std::copy(std::begin(px), std::end(px), rgb.GetRow(0));
    RasterImage grey = NewGreyFromRgb(std::move(rgb));
    ASSERT_EQ(grey.GetImageType(), RasterType::Grey8);
    EXPECT_EQ(testing::pixelAt(grey, 0, 0), 20);
    EXPECT_EQ(testing::pixelAt(grey, 1, 0), 254);
}

TEST(Convert, InvertComplementsPaddingTooAndRefusesColour) {
    RasterImage bilevel = NewBilevelImage(1, 3);
    ASSERT_EQ(Invert(bilevel), kImageOk);
    // One byte holds all the pixels of this row, yet byte 3 must flip as well: the inversion runs
    // over the whole stored row, padding included. Code comparing raw rows therefore has to mask
    // the unused bits, as rowsOf does.
    EXPECT_EQ(bilevel.GetRow(0)[0], 0xFF);
    EXPECT_EQ(bilevel.GetRow(0)[3], 0xFF);
    RasterImage grey = makeImage(RasterType::Grey8, 2, 1, [](int x, int) { return x * 100; });
    ASSERT_EQ(Invert(grey), kImageOk);
    EXPECT_EQ(testing::pixelAt(grey, 1, 0), 155);
    // The text is compared in full, so creating the colour image inside the guard must not log
    // anything either.
    testing::CapturedMessages messages;
    RasterImage rgb = makeImage(RasterType::Rgb24, 1, 1, [](int, int) { return 7; });
    EXPECT_EQ(Invert(rgb), kImageUnsupported);
    EXPECT_EQ(rgb.GetRow(0)[0], 7);
    EXPECT_EQ(messages.text(), "**** Invert: Image type not handled.\n");
}

TEST(Scale, HalvingCountsWhitePixelsOfEachBlock) {
    // A 1 bit counts as black here, so blocks full of ones come out as grey 0.
    RasterImage black = makeImage(RasterType::Bilevel, 8, 2, [](int, int) { return 1; });
    RasterImage out;
    ASSERT_EQ(HalveToGrey(out, black), kImageOk);
    ASSERT_EQ(out.GetWidth(), 4);
    ASSERT_EQ(out.GetHeight(), 1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(testing::pixelAt(out, x, 0), 0);
    // One black pixel per 2 x 2 block, on a width that leaves a partial byte (13 -> 6 columns).
    RasterImage sparse = makeImage(RasterType::Bilevel, 13, 4, [](int x, int y) { return x % 2 == 0 && y % 2 == 1; });
    // Each block has three white pixels out of four, and 255 * 3 / 4 truncates to 191. The odd
    // thirteenth column has no partner and is dropped.
    ASSERT_EQ(HalveToGrey(out, sparse), kImageOk);
    ASSERT_EQ(out.GetWidth(), 6);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(testing::pixelAt(out, x, y), 191) << x << "," << y;
}

TEST(Scale, AreaAverageUsesTheColumnAndRowBounds) {
    // 10 x 10 to 3 x 3: bounds 0, 3, 6, 10 both ways. Black columns 0..2 and rows 6..9.
    RasterImage image = makeImage(RasterType::Bilevel, 10, 10, [](int x, int y) { return x < 3 || y >= 6; });
    RasterImage out;
    ASSERT_EQ(ScaleToGrey(out, image, 3, 3), kImageOk);
    // The last column and row of blocks are four pixels wide or high, not three, so no source
    // pixel is left out.
    const int expected[3][3] = {{0, 255, 255}, {0, 255, 255}, {0, 0, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(testing::pixelAt(out, x, y), expected[y][x]) << x << "," << y;
    // A block half black: 255 - 255 / 2.
    RasterImage half = makeImage(RasterType::Bilevel, 4, 4, [](int x, int) { return x < 1; });
    ASSERT_EQ(ScaleToGrey(out, half, 2, 1), kImageOk);
    // The left block covers columns 0 and 1 over all four rows, with 4 of its 8 pixels black. 255
    // / 2 truncates to 127, which leaves 128.
    EXPECT_EQ(testing::pixelAt(out, 0, 0), 128);
    EXPECT_EQ(testing::pixelAt(out, 1, 0), 255);
}

TEST(Scale, ScaleBilevelThresholdsTheReduction) {
    RasterImage image = makeImage(RasterType::Bilevel, 40, 40, [](int x, int) { return x < 20; });
    // Each target column covers ten source columns, so the edge at 20 falls between blocks. Every
    // average is then 0 or 255, and the result does not hinge on rounding near 128.
    RasterImage small = ScaleBilevel(image, 4, 3, 128);
    ASSERT_EQ(small.GetImageType(), RasterType::Bilevel);
    EXPECT_EQ(picture(small), "##..\n##..\n##..\n");
}

TEST(Crop, CutsAtTheEdgeAndMovesTheOrigin) {
    // The diagonal pattern changes with every step in x or y, so a crop that is off by one pixel
    // fails the comparison.
    RasterImage image = makeImage(RasterType::Bilevel, 20, 4, [](int x, int y) { return (x + y) % 3 == 0; });
    image.SetXDpi(300);
    image.setOrigin(2, 3, 0);
    // A width of 50 is cut to the 10 columns left. Column 10 is not on a byte boundary, so the
    // bits must be shifted while copying.
    RasterImage part = CropImage(image, 10, 1, 50, 2);
    ASSERT_EQ(part.GetWidth(), 10);
    ASSERT_EQ(part.GetHeight(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(testing::pixelAt(part, x, y), testing::pixelAt(image, x + 10, y + 1));
    // The origin moves back by the crop offset, from (2, 3) to (-8, 2).
    EXPECT_EQ(part.originX(), 2 - 10);
    EXPECT_EQ(part.originY(), 3 - 1);
    EXPECT_EQ(part.GetXDpi(), 300);

    RasterImage grey = makeImage(RasterType::Grey8, 5, 5, [](int x, int y) { return x * 10 + y; });
    RasterImage g = CropImage(grey, 1, 2, 2, 2);
    // Pixel (1, 1) of the part is (2, 3) in the source, hence 2 * 10 + 3.
    EXPECT_EQ(testing::pixelAt(g, 1, 1), 23);
    // Only the far edge is clipped; a start left of the image or at its width yields an empty
    // image, as does a colour source.
    EXPECT_TRUE(CropImage(grey, -1, 0, 2, 2).IsEmpty());
    EXPECT_TRUE(CropImage(grey, 5, 0, 2, 2).IsEmpty());
    EXPECT_TRUE(CropImage(makeImage(RasterType::Rgb24, 2, 2, [](int, int) { return 0; }), 0, 0, 1, 1).IsEmpty());
}

TEST(Paste, CopiesBitsAndClipsAtTheEdges) {
    RasterImage dest = makeImage(RasterType::Bilevel, 6, 3, [](int, int) { return 1; });
    // Each source row reads ".#.", so the paste has to write white over black as well as black;
    // merging only the 1 bits would leave the page unchanged.
    RasterImage source = makeImage(RasterType::Bilevel, 3, 2, [](int x, int) { return x == 1; });
    ASSERT_EQ(PasteBilevel(dest, source, 4, 2), kImageOk);
    EXPECT_EQ(picture(dest), "######\n######\n####.#\n");
    // Unlike a crop, a paste accepts a negative position: source column 0 is dropped, and columns
    // 1 and 2 land on 0 and 1.
    ASSERT_EQ(PasteBilevel(dest, source, -1, 0), kImageOk);
    EXPECT_EQ(picture(dest), "#.####\n#.####\n####.#\n");
    RasterImage grey = makeImage(RasterType::Grey8, 2, 2, [](int, int) { return 0; });
    EXPECT_EQ(PasteBilevel(dest, grey, 0, 0), kImageNoMemory);
}

}  // namespace
}  // namespace imaging::ops
