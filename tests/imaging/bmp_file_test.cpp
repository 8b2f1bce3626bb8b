// BMP files and in-memory DIBs: polarity and palettes, broken and hostile files, saving, the
// format word of loads and saves.
#include <gtest/gtest.h>

#include <QImage>
#include <array>

#include "image_fixtures.h"
#include "imaging/bilevel_page.h"
#include "imaging/io/bmp_file.h"
#include "imaging/io/dib.h"
#include "imaging/io/image_files.h"
#include "platform/byte_cursor.h"
#include "platform/memory_blocks.h"
#include "support/golden.h"

namespace imaging::io {
namespace {
namespace fs = std::filesystem;
using Colour = std::array<std::uint8_t, 3>;  // red, green, blue

// Builds BMP files and bare DIBs byte by byte from a small description, feeds them to the loaders
// and compares pixels, format word and messages. The description goes through dibOf, and bmpOf
// puts the file header in front; broken files are made by patching or shortening a good one.
// Loaded images follow one convention whatever the palette says: a set bit is black in bilevel
// images, and 0 is black in grey ones. Further tests save and reload images, read DIBs from memory
// blocks, whose contents are checked against the block's size, and convert images to QImage.
struct BmpLayout {
    std::int32_t width = 4;
    std::int32_t height = 2;
    std::uint16_t bits = 1;
    std::vector<Colour> table;
    testing::Rows rows;  // top row first, used bytes only
    std::uint32_t headerSize = 40;
    std::uint32_t compression = 0;
    // 11811 pixels per metre times 0.0254 is 299.9994, so images load with 300 dpi.
    std::int32_t pelsPerMeter = 11811;
};

// The DIB part (header, table, rows) and the whole file.
std::vector<std::uint8_t> dibOf(const BmpLayout& s) {
    platform::ByteWriter w;
    w.u32le(s.headerSize);
    w.u32le(std::uint32_t(s.width));
    w.u32le(std::uint32_t(s.height));
    w.u16le(1);
    w.u16le(s.bits);
    w.u32le(s.compression);
    // The image size may be 0 for uncompressed rows, since it follows from width, height and
    // depth.
    w.u32le(0);
    w.u32le(std::uint32_t(s.pelsPerMeter));
    w.u32le(std::uint32_t(s.pelsPerMeter));
    // Without a table, as in the 24-bit case, the count is 0.
    w.u32le(std::uint32_t(s.table.size()));
    w.u32le(0);
    // Pads longer headers: version 5 with 124 bytes gets 84 zeros. The size must be at least 40,
    // as the subtraction is unsigned and would wrap.
    w.zeros(s.headerSize - 40);
    for (const Colour& c : s.table) {
        // The file stores blue, green, red and a reserved byte, while Colour has red first.
        w.u8(c[2]);
        w.u8(c[1]);
        w.u8(c[0]);
        w.u8(0);
    }
    // Rows are padded to a multiple of four bytes: two 24-bit pixels use 6 bytes and take 8. No
    // row may hold more bytes than the stride, or the padding length would wrap.
    const std::size_t stride = std::size_t(StrideFor(std::abs(s.width), s.bits));
    // A positive height means the bottom row is stored first, so the rows are written in reverse.
    for (auto it = s.rows.rbegin(); it != s.rows.rend(); ++it) {
        w.bytes(*it);
        w.zeros(stride - it->size());
    }
    return w.take();
}

// The offset of the rows is the 14-byte file header plus info header plus table. With 256 greys
// that is 14 + 40 + 1024 = 1078, and two rows of 4 bytes make a file of 1086 bytes, the figure a
// broken case below expects in its message.
std::vector<std::uint8_t> bmpOf(const BmpLayout& s) {
    const std::vector<std::uint8_t> dib = dibOf(s);
    platform::ByteWriter w;
    w.u8('B');
    w.u8('M');
    w.u32le(std::uint32_t(14 + dib.size()));
    w.u32le(0);
    w.u32le(14 + s.headerSize + std::uint32_t(s.table.size()) * 4);
    w.bytes(dib);
    return w.take();
}

// Spreads the greys evenly from 0 to 255; 16 entries step by 17, so entry 10 is 170. Needs at
// least two entries, because it divides by entries - 1.
std::vector<Colour> greyTable(int entries, bool descending) {
    std::vector<Colour> t;
    for (int i = 0; i < entries; ++i) {
        const auto v = std::uint8_t((descending ? entries - 1 - i : i) * 255 / (entries - 1));
        t.push_back({v, v, v});
    }
    return t;
}

BmpLayout bilevel(std::vector<Colour> table) {
    BmpLayout s;
    s.table = std::move(table);
    s.rows = {{0xA0}, {0x50}};  // #.#. and .#.#
    return s;
}

// The values of the first row straddle the middle of the range and those of the second are all
// dark, which makes thresholding easy to predict.
BmpLayout grey(std::vector<Colour> table) {
    BmpLayout s;
    s.bits = 8;
    s.table = std::move(table);
    s.rows = {{0, 10, 200, 255}, {1, 2, 3, 4}};
    return s;
}

// The layout is what goes into the file; type and rows are what the loaded image must have, after
// any inversion or palette lookup.
struct LoadCase {
    const char* name;
    BmpLayout layout;
    RasterType type;
    testing::Rows rows;
};

const Colour kWhite{255, 255, 255}, kBlack{0, 0, 0};

// With black first a set bit means white, so 1010 is stored and 0101 expected, with the padding
// bits left at 0. A descending ramp is undone the same way: 10 becomes 245. In the colour palette
// the pixels are looked up and replaced by their luminance; the second row uses entries 1 to 4,
// which are white.
const LoadCase kLoads[] = {
    {"bilevel_white_first_as_stored", bilevel({kWhite, kBlack}), RasterType::Bilevel, {{0xA0}, {0x50}}},
    {"bilevel_black_first_inverted", bilevel({kBlack, kWhite}), RasterType::Bilevel, {{0x50}, {0xA0}}},
    {"grey_ramp_as_stored", grey(greyTable(256, false)), RasterType::Grey8, {{0, 10, 200, 255}, {1, 2, 3, 4}}},
    {"grey_descending_inverted", grey(greyTable(256, true)), RasterType::Grey8, {{255, 245, 55, 0}, {254, 253, 252, 251}}},
    {"colour_palette_by_luminance",
     grey([] {
         std::vector<Colour> t(256, kWhite);
         t[0] = {255, 0, 0};    // red: 76
         t[10] = {0, 255, 0};   // green: 150
         t[200] = {0, 0, 255};  // blue: 29
         return t;
     }()),
     RasterType::Grey8, {{76, 150, 29, 255}, {255, 255, 255, 255}}},
    {"four_bit_grey", [] {
         BmpLayout s;
         s.bits = 4;
         s.table = greyTable(16, false);
         s.rows = {{0x0F, 0x5A}, {0x12, 0x34}};
         return s;
     }(), RasterType::Grey4, {{0x0F, 0x5A}, {0x12, 0x34}}},
    {"colour_24_bit", [] {
         BmpLayout s;
         s.bits = 24;
         s.width = 2;
         s.rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
         return s;
     }(), RasterType::Rgb24, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}},
    {"version_5_header", [] {
         BmpLayout s = bilevel({kWhite, kBlack});
         s.headerSize = 124;
         return s;
     }(), RasterType::Bilevel, {{0xA0}, {0x50}}},
};

class BmpLoad : public ::testing::TestWithParam<LoadCase> {};

// Loads straight from memory, so no path or file extension can help in recognising the format.
TEST_P(BmpLoad, PixelsPolarityAndResolution) {
    const LoadCase& c = GetParam();
    ImageFormat format = 0;
    auto list = LoadImageListFromMemory(bmpOf(c.layout), &format);
    ASSERT_TRUE(list);
    EXPECT_EQ(format, kFormatBmp);
    const RasterImage& image = list->GetListImage(0);
    EXPECT_EQ(image.GetImageType(), c.type);
    EXPECT_EQ(testing::rowsOf(image), c.rows);
    EXPECT_EQ(image.GetXDpi(), 300);
}

// Test names may hold only letters, digits and underscores, which is why the case names are
// written that way.
INSTANTIATE_TEST_SUITE_P(Files, BmpLoad, ::testing::ValuesIn(kLoads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BmpLoad, ConversionThresholdsGreyAndRefusesColour) {
    const fs::path dir = testing_support::testTempDir();
    testing::writeFile(dir / "grey.bmp", bmpOf(grey(greyTable(256, false))));
    auto list = LoadImageListBilevel(dir / "grey.bmp", {}, nullptr);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetListImage(0).GetImageType(), RasterType::Bilevel);
    // 0 and 10 fall on the black side, 200 and 255 on the white; the second row, 1 to 4, is all
    // black.
    EXPECT_EQ(testing::picture(list->GetListImage(0)), "##..\n####\n");

    BmpLayout colour;
    colour.bits = 24;
    // Four pixels of three bytes fill 12 bytes, so these rows need no padding.
    colour.rows = {std::vector<std::uint8_t>(12, 9), std::vector<std::uint8_t>(12, 9)};
    testing::writeFile(dir / "colour.bmp", bmpOf(colour));
    EXPECT_FALSE(LoadImageListBilevel(dir / "colour.bmp", {}, nullptr));
    EXPECT_TRUE(LoadImageList(dir / "colour.bmp", nullptr));
}

struct BrokenCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* detail;  // part of the FormatError text
};

// Works on a copy, so one good file serves many cases. It always writes four bytes in
// little-endian order, and a patch at 0 therefore overwrites the signature and the low half of the
// size field as well.
std::vector<std::uint8_t> patched(std::vector<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    platform::storeU32le(bytes.data() + at, value);
    return bytes;
}

// Corrects the size field after shortening the file; otherwise the wrong length would be reported
// before the missing rows. Dropping 3 of the 8 row bytes leaves 5.
std::vector<std::uint8_t> cut(std::vector<std::uint8_t> bytes, std::size_t drop) {
    bytes.resize(bytes.size() - drop);
    platform::storeU32le(bytes.data() + 2, std::uint32_t(bytes.size()));
    return bytes;
}

// The offsets count from the start of the file: 2 is the file size, 10 the offset of the rows, 14
// the header size, 18 the width, 22 the height and 14 + 32 the number of colours. The huge case
// needs 100000 times 100000 bytes, which exceeds 32 bits, so the message also shows that the
// product is not cut off.
std::vector<BrokenCase> brokenCases() {
    const std::vector<std::uint8_t> good = bmpOf(grey(greyTable(256, false)));
    BmpLayout sixteen = grey({});
    sixteen.bits = 16;
    sixteen.rows = {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}};
    return {
        {"size_field_one_byte_off", patched(good, 2, std::uint32_t(good.size() + 1)), "differs from the file's length"},
        {"too_short", std::vector<std::uint8_t>(good.begin(), good.begin() + 17), "longer than 17 bytes"},
        {"not_bm", patched(good, 0, 0x4949), "signature"},
        {"rows_truncated", cut(good, 3), "need 8 bytes, the file holds 5"},
        {"huge_size_few_rows", patched(patched(good, 18, 100000), 22, 100000), "need 10000000000 bytes"},
        {"negative_width", patched(good, 18, std::uint32_t(-4)), "width -4"},
        {"top_down_rows", patched(good, 22, std::uint32_t(-2)), "height -2"},
        {"core_header", patched(good, 14, 12), "info header size 12"},
        {"header_past_the_rows", patched(good, 14, 2000), "info header size 2000"},
        {"rows_offset_past_end", patched(good, 10, std::uint32_t(good.size())), "leaves no rows"},
        {"rows_offset_below_header", patched(good, 10, 4), "info header size 40"},
        {"sixteen_bits", bmpOf(sixteen), "bit count 16"},
        {"two_to_the_31_colours", patched(good, 14 + 32, 0x7FFFFFFFu),
         "a table of 2147483647 colours does not fit in a file of 1086 bytes"},
    };
}

TEST(BmpBroken, EveryBrokenFileIsRefusedWithAReadableReason) {
    for (const BrokenCase& c : brokenCases()) {
        SCOPED_TRACE(c.name);
        try {
            ParseBMP(c.bytes);
            // Reached only if nothing was thrown; without it a file that parses would pass
            // unnoticed.
            ADD_FAILURE() << "parsed";
        } catch (const platform::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.detail), std::string::npos) << e.what();
        }
        ImageFormat format = 0;
        // ParseBMP throws, but the loader turns that into an empty result and still reports the
        // format.
        EXPECT_FALSE(LoadImageListFromMemory(c.bytes, &format));
        EXPECT_EQ(format, kFormatBmp) << "a file that was read is reported as 1024";
    }
}

// A file that starts like a BMP is read as one only: whether it loads, is broken or is colour where
// black and white is asked, libtiff is never asked about it (it would log a "bad magic number").
TEST(BmpBroken, NoLoaderTakesABmpForATiff) {
    const fs::path dir = testing_support::testTempDir();
    BmpLayout colour;
    colour.bits = 24;
    colour.rows = {std::vector<std::uint8_t>(12, 9), std::vector<std::uint8_t>(12, 9)};
    const std::vector<std::uint8_t> good = bmpOf(grey(greyTable(256, false)));
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool loads;
    } cases[] = {
        {"grey", good, true},
        {"colour", bmpOf(colour), true},
        {"size_field_one_byte_off", patched(good, 2, std::uint32_t(good.size() + 1)), false},
        // biClrUsed counts more colours than 8 bits index: noted, and the table the file holds is used.
        {"257_colours", patched(good, 14 + 32, 257), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / (std::string(c.name) + ".bmp");
        testing::writeFile(path, c.bytes);
        // Made anew in each round, so the checks below concern the messages of this file alone.
        const testing::CapturedMessages messages;
        ImageFormat format = 0;
        EXPECT_EQ(LoadImageList(path, &format).has_value(), c.loads);
        EXPECT_EQ(format, kFormatBmp);
        EXPECT_EQ(LoadImageListFromMemory(c.bytes, nullptr).has_value(), c.loads);
        // The results of these two calls don't matter here; they run so that their messages are
        // captured as well.
        LoadImageListBilevel(path, {}, nullptr);
        LoadBilevelPage(path, 0);
        // One page even for the file that can't be loaded: the quick count does not depend on a
        // successful load.
        EXPECT_EQ(CountImageFilePagesQuickly(path), 1);
        EXPECT_FALSE(messages.contains("TIFF") || messages.contains("magic")) << messages.text();
        if (!c.loads) {
            EXPECT_TRUE(messages.contains(path.string() + ": not a BMP that can be read")) << messages.text();
        }
    }
    const testing::CapturedMessages messages;
    const auto many = LoadImageList(dir / "257_colours.bmp", nullptr);
    ASSERT_TRUE(many);
    // The rows begin at 1078, which leaves room for exactly 256 entries, so the picture must match
    // the one with the right count.
    EXPECT_EQ(testing::picture(many->GetListImage(0)), testing::picture(LoadImageList(dir / "grey.bmp", nullptr)->GetListImage(0)));
    EXPECT_TRUE(messages.contains("257_colours.bmp: the header counts 257 colours")) << messages.text();

    // Other files are counted by their TIFF directories.
    RasterImageList pages;
    // Each round loads the file afresh and moves the image out of the temporary list, so the three
    // pages are separate images.
    for (int i = 0; i < 3; ++i) pages.AddImage(std::move(LoadImageList(dir / "grey.bmp", nullptr)->GetListImage(0)));
    ASSERT_EQ(SaveImageList(dir / "three.tif", pages, kFormatTiffNone), 0);
    EXPECT_EQ(CountImageFilePagesQuickly(dir / "three.tif"), 3);
    testing::writeFile(dir / "text.tif", std::vector<std::uint8_t>{'t', 'e', 'x', 't'});
    EXPECT_EQ(CountImageFilePagesQuickly(dir / "text.tif"), 0);
    EXPECT_EQ(CountImageFilePagesQuickly(dir / "missing.tif"), 0);
}

TEST(BmpBroken, CompressedFileIsReportedAndRefused) {
    BmpLayout rle = grey(greyTable(256, false));
    // 1 is the 8-bit run-length compression. The rows are still plain bytes, as the header field
    // alone is enough for the refusal.
    rle.compression = 1;
    const fs::path path = testing_support::testTempDir() / "rle.bmp";
    testing::writeFile(path, bmpOf(rle));
    ImageFormat format = 0;
    EXPECT_FALSE(LoadImageList(path, &format));
    EXPECT_EQ(format, kFormatCompressedBmp);
    // The page loader passes the reason on with a code of its own instead of the general
    // kPageNotLoadable.
    EXPECT_EQ(LoadBilevelPage(path, 0).result, kPageCompressedBmp);
}

TEST(BmpBroken, UnreadableFileLeavesTheFormatWordAlone) {
    // An arbitrary starting value that must survive. The word is set once a file has been read,
    // even a broken one, but not when there was nothing to read.
    ImageFormat format = 77;
    EXPECT_FALSE(LoadImageList(testing_support::testTempDir() / "missing.bmp", &format));
    EXPECT_EQ(format, 77u);
}

TEST(BmpSave, RoundTripsEachDepthAndWritesOnlyTheFirstImage) {
    const fs::path dir = testing_support::testTempDir();
    for (RasterType type : {RasterType::Bilevel, RasterType::Grey4, RasterType::Grey8, RasterType::Rgb24}) {
        // 13 pixels leave the last byte of bilevel and 4-bit rows partly used and need padding at
        // each depth. The largest 8-bit value is 12 * 19 + 4 = 232, so nothing overflows a byte.
        RasterImage image = testing::makeImage(type, 13, 5, [type](int x, int y) {
            return type == RasterType::Bilevel ? (x + y) % 2 : type == RasterType::Grey4 ? (x + y) % 16 : x * 19 + y;
        });
        image.SetXDpi(350);
        RasterImageList list;
        RasterImage copy;
        // The list takes its image by move, so a copy goes in and the original stays for the
        // comparison.
        CopyImage(copy, image);
        list.AddImage(std::move(copy));
        list.AddImage(NewBilevelImage(3, 3));
        list.AddImage(NewBilevelImage(3, 3));
        ASSERT_EQ(SaveImageList(dir / "out.bmp", list, kFormatBmp), kImageOk);
        ImageFormat format = 0;
        auto back = LoadImageList(dir / "out.bmp", &format);
        ASSERT_TRUE(back);
        EXPECT_EQ(format, kFormatBmp);
        // Three images went in; a BMP holds one, and the others are dropped without an error.
        EXPECT_EQ(back->GetImageCount(), 1);
        EXPECT_EQ(back->GetListImage(0).GetImageType(), type);
        EXPECT_EQ(testing::rowsOf(back->GetListImage(0)), testing::rowsOf(image)) << int(type);
        // The file stores whole pixels per metre, and 350 dpi is about 13779.5, so the value
        // returns intact only through rounding.
        EXPECT_EQ(back->GetListImage(0).GetXDpi(), 350);
    }
}

TEST(BmpSave, LayoutOfTheFileHeader) {
    // Height comes first: 2 rows of 33 pixels. Each row needs 5 bytes and is padded to 8, which
    // gives the 16 at the end of the sum; the 8 before it are the two table entries.
    const auto bytes = EncodeBMP(NewBilevelImage(2, 33));
    ASSERT_EQ(bytes.size(), 14u + 40 + 8 + 16);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(platform::loadU32le(bytes.data() + 2), bytes.size());
    EXPECT_EQ(platform::loadU32le(bytes.data() + 10), 14u + 40 + 8);
    EXPECT_EQ(platform::loadU32le(bytes.data() + 14), 40u);
}

TEST(BmpSave, UnwritableTargetGivesMinusTwoAndEmptyListMinusOne) {
    RasterImageList list;
    // The folder is writable here, so the error comes from the empty list alone.
    EXPECT_EQ(SaveBMP(testing_support::testTempDir() / "x.bmp", list), kImageNoMemory);
    list.AddImage(NewBilevelImage(1, 1));
    EXPECT_EQ(SaveBMP(testing_support::testTempDir() / "no-such-folder" / "x.bmp", list), kImageBmpWriteFailed);
}

// Frees the block at the end of the scope, also when a failed ASSERT leaves the test early.
struct BlockGuard {
    platform::BlockHandle handle;
    ~BlockGuard() { platform::freeBlock(handle); }
};

// Allocates exactly as many bytes as the DIB has, so a header that promises more reaches past the
// block.
BlockGuard blockOf(const std::vector<std::uint8_t>& bytes) {
    BlockGuard b{platform::allocBlock(bytes.size())};
    platform::BlockLock lock(b.handle);
    std::copy(bytes.begin(), bytes.end(), lock.data());
    return b;
}

TEST(GlobalDib, BuildsTheImageAndRoundsTheResolution) {
    BmpLayout layout = bilevel({kBlack, kWhite});
    layout.pelsPerMeter = 11800;  // 299.7 dpi
    BlockGuard block = blockOf(dibOf(layout));
    RasterImage image = NewImageFromGlobalDib(block.handle);
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(testing::rowsOf(image), (testing::Rows{{0x50}, {0xA0}})) << "dark first entry: inverted";
    EXPECT_EQ(image.GetXDpi(), 300);
    // The value is derived again from the rounded 300 dpi and is not the 11800 of the header.
    EXPECT_EQ(image.GetXPelsPerMeter(), 11811);
    EXPECT_TRUE(platform::isLiveBlock(block.handle)) << "the block stays with its owner";
}

// Offsets count from the info header here, 14 less than in a file. A height of 3 needs 12 bytes of
// rows where the block has 8. The colour count 0x40000000 times four bytes is 2 to the 32nd, which
// would wrap to 0 in 32-bit arithmetic and pass for an empty table.
TEST(GlobalDib, ForeignBlocksAreCheckedAgainstTheirRealSize) {
    const std::vector<std::uint8_t> good = dibOf(grey(greyTable(256, false)));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    auto at = [&](std::size_t offset, std::uint32_t value) { return patched(good, offset, value); };
    const Case cases[] = {
        {"height past the block", at(8, 3)},
        {"colour count past the block", at(32, 0x40000000)},
        {"header size past the block", at(0, 100000)},
        {"header shorter than 40", at(0, 12)},
        {"compressed", at(16, 1)},
        {"shorter than a header", std::vector<std::uint8_t>(good.begin(), good.begin() + 20)},
    };
    for (const Case& c : cases) {
        BlockGuard block = blockOf(c.bytes);
        RasterImage image;
        EXPECT_EQ(ImageFromGlobalDib(block.handle, image), kImageNoMemory) << c.name;
        // A refused block must leave the caller's image empty, not half filled.
        EXPECT_TRUE(image.IsEmpty()) << c.name;
    }
    RasterImage image;
    EXPECT_EQ(ImageFromGlobalDib(platform::kNullBlock, image), kImageNoMemory);
}

TEST(GlobalDib, NewImageFromDibNeedsEveryRow) {
    const auto dib = dibOf(grey(greyTable(256, false)));
    // The block is split by hand: 40 bytes of header, 256 entries of four bytes, then the rows.
    const auto header = std::span(dib).subspan(0, 40);
    const auto table = std::span(dib).subspan(40, 1024);
    const auto rows = std::span(dib).subspan(40 + 1024);
    EXPECT_FALSE(NewImageFromDib(header, table, rows).IsEmpty());
    // One byte short of the 8 the two rows need is enough for an empty image.
    EXPECT_TRUE(NewImageFromDib(header, table, rows.subspan(1)).IsEmpty());
    EXPECT_TRUE(NewImageFromDib(header.subspan(0, 39), table, rows).IsEmpty());
}

TEST(DibSection, QImageShowsTheSamePixels) {
    // Sets the bits on the diagonal; a set bit is black, so pixels (0, 0) and (1, 1) must come out
    // black.
    RasterImage bilevel = testing::makeImage(RasterType::Bilevel, 9, 2, [](int x, int y) { return x == y; });
    bilevel.SetXDpi(300);
    QImage q = CreateDibSectionFromImage(bilevel);
    ASSERT_EQ(q.size(), QSize(9, 2));
    EXPECT_EQ(q.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(q.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(q.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(q.dotsPerMeterX(), 11811);

    RasterImage rgb;
    CreateImage(rgb, 1, 1, RasterType::Rgb24);
    // Pixels are held in BMP order with blue first, so the conversion has to swap the ends to give
    // red 200 and blue 10.
    rgb.GetRow(0)[0] = 10;  // blue
    rgb.GetRow(0)[2] = 200;  // red
    EXPECT_EQ(CreateDibSectionFromImage(rgb).pixel(0, 0), qRgb(200, 0, 10));

    // Pixel 2 has the value 10 of 15, which scales to 10 * 17 = 170.
    RasterImage grey4 = testing::makeImage(RasterType::Grey4, 3, 1, [](int x, int) { return x * 5; });
    EXPECT_EQ(CreateDibSectionFromImage(grey4).pixel(2, 0), qRgb(170, 170, 170));
    EXPECT_TRUE(CreateDibSectionFromImage(RasterImage()).isNull());
}

}  // namespace
}  // namespace imaging::io
