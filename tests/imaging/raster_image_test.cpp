// The raster image record: strides, row addressing, types, resolution, copies and lists.
#include <gtest/gtest.h>

#include <cmath>

#include "image_fixtures.h"
#include "imaging/diagnostics.h"
#include "imaging/raster_image.h"
#include "imaging/raster_image_list.h"

namespace imaging {
namespace {

// One row of expectations; `stride` is in bytes and `colours` counts table entries, 0 for Rgb24,
// which has no table.
struct StrideCase {
    RasterType type;
    int width;
    int stride;
    int colours;
};

TEST(RasterImage, StrideAndTableByTypeAndWidth) {
    // Rows are padded to a multiple of 4 bytes. 33 bilevel pixels need 5 bytes and take 8; 9
    // pixels of 4 bits also need 5 and take 8; 3 Rgb24 pixels need 9 and take 12.
    const StrideCase cases[] = {
        {RasterType::Bilevel, 1, 4, 2},   {RasterType::Bilevel, 32, 4, 2},  {RasterType::Bilevel, 33, 8, 2},
        {RasterType::Grey4, 9, 8, 16},    {RasterType::Grey8, 5, 8, 256},   {RasterType::Palette8, 4, 4, 256},
        {RasterType::Rgb24, 3, 12, 0},    {RasterType::Rgb24, 1, 4, 0},
    };
    for (const auto& c : cases) {
        RasterImage image;
        // The height comes before the width, here 2 rows.
        ASSERT_EQ(CreateImage(image, 2, c.width, c.type), kImageOk);
        EXPECT_EQ(image.GetStride(), c.stride) << "width " << c.width;
        EXPECT_EQ(image.GetColourCount(), c.colours);
        // A 40-byte header, 4 bytes per table entry, then the rows: a bilevel image 33 wide takes
        // 40 + 8 + 16 = 64 bytes.
        EXPECT_EQ(image.GetPackedDib().size(), std::size_t(40 + 4 * c.colours + 2 * c.stride));
        EXPECT_EQ(image.GetXDpi(), 200);
        EXPECT_EQ(image.GetYDpi(), 200);
        // Palette8 starts with the grey ramp, so it classifies as Grey8 until its table changes.
        EXPECT_EQ(image.GetImageType(), c.type == RasterType::Palette8 ? RasterType::Grey8 : c.type);
    }
}

TEST(RasterImage, RowsAreBottomUpInMemory) {
    RasterImage one = NewBilevelImage(1, 1);
    EXPECT_EQ(one.GetRow(0), one.GetImageBits()) << "a one-row image's top row is its first row";
    RasterImage image;
    ASSERT_EQ(CreateImage(image, 3, 5, RasterType::Grey8), kImageOk);
    EXPECT_EQ(image.GetRow(2), image.GetImageBits()) << "the bottom row comes first";
    // Five grey pixels take 8 bytes a row, so the top row lies 16 bytes into the pixels and each
    // step down the page goes 8 bytes back.
    EXPECT_EQ(image.GetRow(0) + 2 * image.GetRowStep(), image.GetRow(2));
    EXPECT_EQ(image.GetRowStep(), -8);
}

TEST(RasterImage, ChangingOneTableEntryMakesGreyAPalette) {
    RasterImage image;
    ASSERT_EQ(CreateImage(image, 1, 1, RasterType::Grey8), kImageOk);
    // One component of the white entry differs by one, which is enough: the type follows the
    // table's present content, not the type given at creation.
    image.SetColour(255, 255, 255, 254);
    EXPECT_EQ(image.GetImageType(), RasterType::Palette8);
    EXPECT_EQ(RasterImage().GetImageType(), RasterType::Unsupported);
}

TEST(RasterImage, RefusesBadTypesAndSizesBeforeAllocating) {
    RasterImage image;
    EXPECT_EQ(CreateImage(image, 10, 10, static_cast<RasterType>(5)), kImageUnsupported);
    EXPECT_EQ(CreateImage(image, 0, 10, RasterType::Bilevel), kImageUnsupported);
    EXPECT_EQ(CreateImage(image, 10, -1, RasterType::Bilevel), kImageUnsupported);
    // 2^31 - 1 squared bytes: far past the limit, and the product would overflow 64 bits unchecked.
    EXPECT_EQ(CreateImage(image, 0x7FFFFFFF, 0x7FFFFFFF, RasterType::Rgb24), kImageUnsupported);
    // The same image went through all the refused calls and still holds nothing.
    EXPECT_TRUE(image.IsEmpty());
}

TEST(RasterImage, ResolutionIsTrueDotsPerInch) {
    struct Case {
        int dpi;
        std::int32_t pelsPerMeter;
    };
    // One convention everywhere: a dpi value reads back unchanged, and pels per metre written by
    // other programs read as the dpi they mean.
    for (const Case c : {Case{200, 7874}, Case{300, 11811}, Case{350, 13780}, Case{600, 23622}, Case{72, 2835}}) {
        // 200 dpi is 7874.02 pels per metre, stored as 7874, which reads back as 199.9996 and
        // rounds to 200. X is set in dpi and Y in pels, so both directions are covered.
        RasterImage image = NewBilevelImage(1, 1);
        image.SetXDpi(c.dpi);
        EXPECT_EQ(image.GetXPelsPerMeter(), c.pelsPerMeter);
        image.SetYPelsPerMeter(c.pelsPerMeter);
        EXPECT_EQ(image.GetYDpi(), c.dpi);
    }
    // One dpi is about 39.37 pels, so rounding to whole pels shifts a value by at most 0.013 dpi
    // and rounding back always recovers it.
    for (int dpi = 1; dpi <= 5000; ++dpi) ASSERT_EQ(PelsPerMeterToDpi(DpiToPelsPerMeter(dpi)), dpi);
}

TEST(RasterImage, CopyKeepsPixelsTableResolutionAndOrigin) {
    RasterImage source = testing::makeImage(RasterType::Grey8, 7, 3, [](int x, int y) { return x * 30 + y; });
    source.SetColour(3, 1, 2, 3);
    // The copy takes the resolution through whole dpi: 299.97 becomes 300, which is written as
    // 11811, so this one field differs from the source.
    source.SetXPelsPerMeter(11810);  // 299.97 dpi
    source.setOrigin(1.5, -2.0, 0.25);
    source.setUserWord(77);
    RasterImage copy;
    ASSERT_EQ(CopyImage(copy, source), kImageOk);
    EXPECT_EQ(testing::rowsOf(copy), testing::rowsOf(source));
    EXPECT_EQ(copy.GetImageType(), RasterType::Palette8);
    EXPECT_TRUE(std::equal(copy.GetColourTable().begin(), copy.GetColourTable().end(), source.GetColourTable().begin()));
    EXPECT_EQ(copy.GetXPelsPerMeter(), 11811) << "whole dpi";
    EXPECT_EQ(copy.originX(), 1.5);
    EXPECT_EQ(copy.originY(), -2.0);
    EXPECT_EQ(copy.angle(), 0.25);
    EXPECT_EQ(copy.userWord(), 77);
}

TEST(RasterImage, UpdateOriginTurnsAndMovesTheOrigin) {
    RasterImage source = NewBilevelImage(1, 1), dest = NewBilevelImage(1, 1);
    source.setOrigin(10, 20, 0.5);
    source.setUserWord(3);
    // The quarter turn takes (10, 20) to (20, -10), and the shift (1, 2) is added afterwards,
    // giving (21, -8). The angles add up, and the user word is carried along.
    UpdateOrigin(source, dest, 1, 2, M_PI / 2);
    EXPECT_NEAR(dest.originX(), 20 + 1, 1e-9);
    EXPECT_NEAR(dest.originY(), -10 + 2, 1e-9);
    EXPECT_NEAR(dest.angle(), 0.5 + M_PI / 2, 1e-12);
    EXPECT_EQ(dest.userWord(), 3);
}

TEST(RasterImageList, GrowsByWholeBlocksAndOwnsItsImages) {
    RasterImageList list;
    RasterImage first = NewBilevelImage(2, 2);
    list.AddImage(std::move(first));
    // Reading `first` after the move is intended: being left empty is part of what the list
    // promises.
    EXPECT_TRUE(first.IsEmpty()) << "the list takes the pixels over";
    EXPECT_EQ(list.GetCapacity(), 128);
    // Image i is i pixels wide, so the width read at index 5 at the end shows that order and
    // content survived the growth.
    for (int i = 1; i < 128; ++i) list.AddImage(NewBilevelImage(1, i));
    EXPECT_EQ(list.GetCapacity(), 128);
    list.AddImage(NewBilevelImage(1, 1));
    EXPECT_EQ(list.GetCapacity(), 256);
    EXPECT_EQ(list.GetImageCount(), 129);
    EXPECT_EQ(list.GetListImage(5).GetWidth(), 5);
}

TEST(Diagnostics, MessagesCarryLevelPrefixModuleAndAreFilteredByLevel) {
    testing::CapturedMessages messages;
    LibMessage("Mod", 1, "error %d", 1);
    LibMessage(nullptr, 2, "warning");
    LibMessage("Mod", 3, "trace\n");
    LibMessage("Mod", 4, "detail");
    // A full stop is added to each text, before a newline it already ends with. Without a module
    // the name and its colon are left out, and level 4 lies above the limit in force here.
    EXPECT_EQ(messages.text(), "**** Mod: error 1.\n *** warning.\n  ** Mod: trace.\n");
    SetMaxMessageLevel(1);
    LibMessage("Mod", 2, "hidden");
    EXPECT_EQ(messages.text(), "**** Mod: error 1.\n *** warning.\n  ** Mod: trace.\n");
}

}  // namespace
}  // namespace imaging
