// TIFF pages: reading every photometric, orientation and resolution form, every codec libtiff
// decodes, multi-page files and broken ones; writing the three compressions.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>

#include "image_fixtures.h"
#include "imaging/io/image_files.h"
#include "imaging/io/tiff_file.h"
#include "support/fakes.h"
#include "support/golden.h"

namespace imaging::io {
namespace {
namespace fs = std::filesystem;
using testing::Rows;
using testing::TiffPage;

// Checks the TIFF reader and writer against files made on the spot. A test describes a page as a
// TiffPage, writes it to the test folder through the fixtures or libtiff, loads it back, and
// compares rows, resolution, format word and logged messages with what the description predicts.
// Tables feed the parameterised tests for photometrics, codecs, refused kinds and written formats,
// while single tests cover multi-page files, damaged files and failed saves. Where messages
// matter, the capture object has to be built before the call that logs them.
enum class Expect { AsStored, Inverted, BottomUp };

struct TiffReadCase {
    const char* name;
    TiffPage page;
    // How the loaded rows relate to those in the file: the same bytes, the same bytes with their
    // bits flipped, or the same rows in reverse order. The test builds its expected picture from
    // this value.
    Expect rows;
    int xDpi;
    int yDpi;
};

TiffPage page(std::uint16_t photometric, std::uint16_t bits = 1) {
    TiffPage p;
    p.photometric = photometric;
    p.bitsPerSample = bits;
    return p;
}

// Takes the page by value and hands back the changed copy, so a table entry can adjust a few
// fields inside one expression.
TiffPage with(TiffPage p, auto&& change) {
    change(p);
    return p;
}

// Builds a palette in the layout libtiff expects: all reds, then all greens, then all blues, with
// `entries` values in each part. The three parts are equal, so the colours are greys. `entries`
// must be at least 2, because the ramp divides by entries - 1.
std::vector<std::uint16_t> greyMap(int entries, bool descending) {
    std::vector<std::uint16_t> map(std::size_t(entries) * 3);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < entries; ++i) {
            // With 2 entries the levels are 0 and 255; with 256 entries the level is the index
            // itself, or 255 minus the index when descending.
            const int level = (descending ? entries - 1 - i : i) * 255 / (entries - 1);
            // TIFF palettes hold 16-bit values, and 257 stretches 255 to exactly 65535.
            map[std::size_t(c * entries + i)] = std::uint16_t(level * 257);
        }
    return map;
}

// The last two numbers are the expected x and y dpi. Centimetres are converted: 118.11 x 2.54 is
// 299.9994, which must round to 300. With unit "none" the values give only an aspect ratio: y
// becomes a quarter of the width, 2400 / 4 = 600, and x is that times 144 / 72, so 1200. A missing
// or zero value falls back to 200, for one axis alone when the unit is inches, as in the 200 by
// 300 case. For polarity, 1-bit pages stay as stored when 0 is white, 8-bit pages when 0 is black.
const TiffReadCase kReadCases[] = {
    {"white_is_zero_as_stored", page(0), Expect::AsStored, 200, 200},
    {"black_is_zero_inverted", page(1), Expect::Inverted, 200, 200},
    {"orientation_bottom_left_flips_rows", with(page(0), [](auto& p) { p.orientation = 4; }), Expect::BottomUp, 200, 200},
    {"orientation_other_read_top_down", with(page(0), [](auto& p) { p.orientation = 3; }), Expect::AsStored, 200, 200},
    {"lsb_fill_order_decoded", with(page(0), [](auto& p) { p.fillOrder = 2; }), Expect::AsStored, 200, 200},
    {"inch", with(page(0), [](auto& p) { p.resolutionUnit = 2; p.xResolution = 300; p.yResolution = 300; }),
     Expect::AsStored, 300, 300},
    {"no_unit_tag_keeps_values", with(page(0), [](auto& p) { p.xResolution = 300; p.yResolution = 150; }),
     Expect::AsStored, 300, 150},
    {"centimetre_rounds_to_300", with(page(0), [](auto& p) { p.resolutionUnit = 3; p.xResolution = 118.11f; p.yResolution = 118.11f; }),
     Expect::AsStored, 300, 300},
    {"unit_none_quarter_of_width", with(page(0), [](auto& p) { p.width = 2400; p.resolutionUnit = 1; p.xResolution = 72; p.yResolution = 72; }),
     Expect::AsStored, 600, 600},
    {"unit_none_aspect_scales_x", with(page(0), [](auto& p) { p.width = 2400; p.resolutionUnit = 1; p.xResolution = 144; p.yResolution = 72; }),
     Expect::AsStored, 1200, 600},
    {"unit_none_y_zero_is_unknown", with(page(0), [](auto& p) { p.resolutionUnit = 1; p.xResolution = 72; p.yResolution = 0; }),
     Expect::AsStored, 200, 200},
    {"unit_none_y_absent_is_unknown", with(page(0), [](auto& p) { p.resolutionUnit = 1; p.xResolution = 72; }),
     Expect::AsStored, 200, 200},
    {"zero_resolution_becomes_200", with(page(0), [](auto& p) { p.resolutionUnit = 2; p.xResolution = 0; p.yResolution = 300; }),
     Expect::AsStored, 200, 300},
    {"bilevel_palette_dark_first_inverted", with(page(3), [](auto& p) { p.colourMap = greyMap(2, false); }),
     Expect::Inverted, 200, 200},
    {"bilevel_palette_light_first_as_stored", with(page(3), [](auto& p) { p.colourMap = greyMap(2, true); }),
     Expect::AsStored, 200, 200},
    {"grey_black_is_zero_as_stored", page(1, 8), Expect::AsStored, 200, 200},
    {"grey_white_is_zero_inverted", page(0, 8), Expect::Inverted, 200, 200},
    {"grey_descending_palette_inverted", with(page(3, 8), [](auto& p) { p.colourMap = greyMap(256, true); }),
     Expect::Inverted, 200, 200},
    {"grey_orientation_bottom_left", with(page(1, 8), [](auto& p) { p.orientation = 4; }), Expect::BottomUp, 200, 200},
};

class TiffRead : public ::testing::TestWithParam<TiffReadCase> {};

// Uses the handle interface directly, open, load, close, where other tests go through
// LoadImageList. This way the status codes of LoadTIFF and CloseTIFF are checked too.
TEST_P(TiffRead, LoadsBitsPolarityAndResolution) {
    const TiffReadCase& c = GetParam();
    const fs::path path = testing_support::testTempDir() / "page.tif";
    testing::writeTiff(path, std::span(&c.page, 1));
    auto handle = OpenTIFFRead(path);
    ASSERT_TRUE(handle);
    RasterImage image;
    ASSERT_EQ(LoadTIFF(*handle, image), kImageOk);
    EXPECT_EQ(image.GetImageType(), c.page.bitsPerSample == 1 ? RasterType::Bilevel : RasterType::Grey8);
    EXPECT_EQ(image.GetWidth(), int(c.page.width));
    EXPECT_EQ(image.GetHeight(), int(c.page.height));
    const Rows stored = testing::patternRows(c.page);
    // The inversion is given the row length in bits, width times bits per sample, so one helper
    // serves both 1-bit and 8-bit pages.
    const Rows expected = c.rows == Expect::AsStored ? stored
                          : c.rows == Expect::Inverted ? testing::inverted(stored, c.page.width * c.page.bitsPerSample)
                                                       : testing::reversed(stored);
    EXPECT_EQ(testing::rowsOf(image), expected);
    EXPECT_EQ(image.GetXDpi(), c.xDpi);
    EXPECT_EQ(image.GetYDpi(), c.yDpi);
    // Closing takes over the handle, so nothing may use it after this line.
    EXPECT_EQ(CloseTIFF(std::move(handle)), kImageOk);
}

// The case names become test names, which GoogleTest allows to hold only letters, digits and
// underscores, and which must be unique within the suite. New table entries have to keep to that.
INSTANTIATE_TEST_SUITE_P(Pages, TiffRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Orientation 6 swaps rows and columns. The loader does not turn such a page; it must still return
// a list and log the value it met.
TEST(TiffRead, UnknownOrientationIsReportedAsAWarning) {
    testing::CapturedMessages messages;
    const fs::path path = testing_support::testTempDir() / "page.tif";
    const TiffPage p = with(page(0), [](auto& q) { q.orientation = 6; });
    testing::writeTiff(path, std::span(&p, 1));
    auto list = LoadImageList(path, nullptr);
    ASSERT_TRUE(list);
    EXPECT_TRUE(messages.contains(" *** LoadTiff: Orientation non geree: 6.")) << messages.text();
}

struct CodecCase {
    const char* name;
    std::uint16_t compression;
    std::uint16_t bits;
};

// The CCITT codecs and JBIG appear only with 1 bit because they code two-level images; the general
// codecs are tried at both depths.
const CodecCase kCodecs[] = {
    {"none_1bit", COMPRESSION_NONE, 1},         {"ccitt_rle", COMPRESSION_CCITTRLE, 1},
    {"group3", COMPRESSION_CCITTFAX3, 1},       {"group4", COMPRESSION_CCITTFAX4, 1},
    {"lzw_1bit", COMPRESSION_LZW, 1},           {"packbits_1bit", COMPRESSION_PACKBITS, 1},
    {"deflate_1bit", COMPRESSION_ADOBE_DEFLATE, 1}, {"zstd_1bit", COMPRESSION_ZSTD, 1},
    {"lzma_1bit", COMPRESSION_LZMA, 1},         {"jbig", COMPRESSION_JBIG, 1},
    {"none_8bit", COMPRESSION_NONE, 8},         {"lzw_8bit", COMPRESSION_LZW, 8},
    {"packbits_8bit", COMPRESSION_PACKBITS, 8}, {"deflate_8bit", COMPRESSION_ADOBE_DEFLATE, 8},
    {"zstd_8bit", COMPRESSION_ZSTD, 8},         {"lzma_8bit", COMPRESSION_LZMA, 8},
};

class TiffCodec : public ::testing::TestWithParam<CodecCase> {};

// The photometric is picked so that the loader keeps the bytes as stored, 0 for 1 bit and 1 for 8
// bits. The decoded rows can then be compared with the written pattern without any inversion.
TEST_P(TiffCodec, DecodesTheExactBitsAndReportsItsCompression) {
    const CodecCase& c = GetParam();
    TiffPage p = page(c.bits == 1 ? 0 : 1, c.bits);
    // At 1 bit, 61 pixels take 8 bytes with 3 bits left over, so a mistake in row length or
    // padding shows up in the comparison.
    p.width = 61;  // not a multiple of 8 or 32
    p.height = 9;
    p.compression = c.compression;
    const fs::path path = testing_support::testTempDir() / "codec.tif";
    testing::writeTiff(path, std::span(&p, 1));
    ImageFormat format = 0;
    auto list = LoadImageList(path, &format);
    ASSERT_TRUE(list);
    // For files read from disk the reported format word is the TIFF compression tag itself.
    EXPECT_EQ(format, c.compression);
    EXPECT_EQ(testing::rowsOf(list->GetListImage(0)), testing::patternRows(p));
}

INSTANTIATE_TEST_SUITE_P(Codecs, TiffCodec, ::testing::ValuesIn(kCodecs),
                         [](const auto& info) { return std::string(info.param.name); });

// JPEG is lossy, so this case stands apart from the exact codec table and allows a difference of
// 2. A flat page of 128 is the gentlest input, since JPEG subtracts 128 first and has only zeros
// left to code.
TEST(TiffRead, JpegGreyDecodesCloseToTheStoredValues) {
    TiffPage p = page(1, 8);
    p.width = p.height = 16;
    p.compression = COMPRESSION_JPEG;
    p.rows.assign(16, std::vector<std::uint8_t>(16, 128));
    const fs::path path = testing_support::testTempDir() / "jpeg.tif";
    testing::writeTiff(path, std::span(&p, 1));
    auto list = LoadImageList(path, nullptr);
    ASSERT_TRUE(list);
    for (const auto& row : testing::rowsOf(list->GetListImage(0)))
        for (std::uint8_t v : row) EXPECT_NEAR(v, 128, 2);
}

struct UnsupportedCase {
    const char* name;
    std::uint16_t bits;
    std::uint16_t samples;
    std::uint16_t photometric;
};

class TiffUnsupported : public ::testing::TestWithParam<UnsupportedCase> {};

// Opening must succeed, because the file itself is valid; the refusal comes from LoadTIFF, which
// has to leave the image empty and log its reason.
TEST_P(TiffUnsupported, RefusedWithoutAnImage) {
    const auto& c = GetParam();
    TiffPage p = page(c.photometric, c.bits);
    p.samplesPerPixel = c.samples;
    const fs::path path = testing_support::testTempDir() / "page.tif";
    testing::writeTiff(path, std::span(&p, 1));
    testing::CapturedMessages messages;
    auto handle = OpenTIFFRead(path);
    ASSERT_TRUE(handle);
    RasterImage image;
    EXPECT_EQ(LoadTIFF(*handle, image), kImageUnsupported);
    EXPECT_TRUE(image.IsEmpty());
    EXPECT_TRUE(messages.contains("**** LoadTIFF: Image N&B et 256 niveaux de gris seulement.")) << messages.text();
}

// The numbers are bits, samples and photometric. The last two entries have 8-bit samples like an
// accepted grey page, so they are refused for their number of samples and not for their depth.
const UnsupportedCase kUnsupported[] = {
    {"four_bit_grey", 4, 1, 1},
    {"sixteen_bit_grey", 16, 1, 1},
    {"rgb", 8, 3, 2},
    {"grey_with_alpha", 8, 2, 1},
};
INSTANTIATE_TEST_SUITE_P(Kinds, TiffUnsupported, ::testing::ValuesIn(kUnsupported),
                         [](const auto& info) { return std::string(info.param.name); });

// A directory that claims a 1-bit page of `width` x `height` pixels with 16 bytes of data.
void writeHeaderOnlyTiff(const fs::path& path, std::uint32_t width, std::uint32_t height, std::uint16_t compression) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    // A failed ASSERT leaves only this helper, which must return void for that reason; the calling
    // test carries on.
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, 0);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    // The whole page is declared as one strip, so strip 0 below is all the data the directory
    // refers to.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    std::uint8_t noise[16] = {};
    // The raw call stores the bytes without running the codec, so the data need not match the
    // declared size or compression.
    ASSERT_GE(TIFFWriteRawStrip(t, 0, noise, sizeof noise), 0);
    ASSERT_TRUE(TIFFWriteDirectory(t));
    TIFFClose(t);
}

// The file on disk is tiny; only its tags claim the size. Opening therefore succeeds, and LoadTIFF
// has to refuse the page from its dimensions, leaving the image empty.
TEST(TiffRead, PageBeyondTheByteLimitIsRefusedBeforeAllocating) {
    const fs::path path = testing_support::testTempDir() / "huge.tif";
    // 1-bit 200,000 x 100,000 is 2.5 GB of rows, past the 1 GiB limit.
    writeHeaderOnlyTiff(path, 200000, 100000, COMPRESSION_CCITTFAX4);
    auto handle = OpenTIFFRead(path);
    ASSERT_TRUE(handle);
    RasterImage image;
    EXPECT_EQ(LoadTIFF(*handle, image), kImageUnsupported);
    EXPECT_TRUE(image.IsEmpty());
}

TEST(TiffRead, ShortStripFailsAsATiffError) {
    const fs::path path = testing_support::testTempDir() / "short.tif";
    // A 64 by 64 page at 1 bit needs 8 x 64 = 512 bytes, but the strip holds 16, enough for two
    // rows.
    writeHeaderOnlyTiff(path, 64, 64, COMPRESSION_NONE);
    testing::CapturedMessages messages;
    EXPECT_FALSE(LoadImageList(path, nullptr));
    EXPECT_TRUE(messages.contains("**** ")) << "libtiff's error goes to the message sink";
}

// The pages measure 40x30, 48x31 and 56x32, so a page that is repeated, skipped or out of order is
// noticed by its size.
std::vector<TiffPage> threePages() {
    std::vector<TiffPage> pages(3);
    for (int i = 0; i < 3; ++i) {
        pages[std::size_t(i)].width = std::uint32_t(40 + 8 * i);
        pages[std::size_t(i)].height = std::uint32_t(30 + i);
        pages[std::size_t(i)].compression = COMPRESSION_CCITTFAX4;
    }
    return pages;
}

TEST(TiffPages, ThreePageFileGivesThreeImagesInOrder) {
    const fs::path path = testing_support::testTempDir() / "three.tif";
    const auto pages = threePages();
    testing::writeTiff(path, pages);
    // The empty callback is enough here: the pages are already bilevel, so no threshold has to be
    // asked for.
    auto list = LoadTIFFListBilevel(path, {});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->GetImageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->GetListImage(i).GetWidth(), 40 + 8 * i);
        EXPECT_EQ(testing::rowsOf(list->GetListImage(i)), testing::patternRows(pages[std::size_t(i)]));
    }
}

TEST(TiffPages, TruncatedSecondPageFailsTheWholeLoadAndClosesTheFile) {
    const fs::path path = testing_support::testTempDir() / "three.tif";
    testing::writeTiff(path, threePages());
    // Cut the file inside the second page: the first directory then points past the end.
    std::uint64_t secondDirectory = 0;
    {
        TIFF* t = TIFFOpen(path.c_str(), "r");
        // Opening has already read the first directory, so this one call moves on to the second.
        ASSERT_TRUE(TIFFReadDirectory(t));
        secondDirectory = TIFFCurrentDirOffset(t);
        TIFFClose(t);
    }
    auto bytes = testing::readFile(path);
    // Six bytes of the second directory remain, too few for its entry count and even one whole
    // entry. The first page stays intact, so the failure can only come from stepping to the next
    // page.
    bytes.resize(std::size_t(secondDirectory) + 6);
    testing::writeFile(path, bytes);

    // Counted after the file above has been closed and before the two loads, so a handle left open
    // by either failing load would raise the number.
    const int filesBefore = testing::openFileCount();
    testing::CapturedMessages messages;
    ImageFormat format = 0;
    EXPECT_FALSE(LoadImageList(path, &format));
    EXPECT_FALSE(LoadImageListBilevel(path, {}, &format));
    // The format is filled in even though the load failed; it comes from the readable first page.
    EXPECT_EQ(format, kFormatTiffG4);
    EXPECT_EQ(testing::openFileCount(), filesBefore);
    EXPECT_TRUE(messages.contains("**** ")) << messages.text();
}

// The callback receives the grey page and a suggested threshold, and its answer is what counts.
// Values below the answer turn black: with 151, the pixels 10, 100 and 150 are black and 250 is
// white, which gives "###.".
TEST(TiffPages, GreyPagesBecomeBilevelAtTheAnsweredThreshold) {
    TiffPage grey = page(1, 8);
    grey.width = 4;
    grey.height = 1;
    grey.rows = {{10, 100, 150, 250}};
    const fs::path path = testing_support::testTempDir() / "grey.tif";
    testing::writeTiff(path, std::span(&grey, 1));
    int suggested = -1;
    auto list = LoadTIFFListBilevel(path, [&](const RasterImage& image, int otsu) {
        EXPECT_EQ(image.GetImageType(), RasterType::Grey8);
        suggested = otsu;
        return 151;
    });
    ASSERT_TRUE(list);
    // The variable starts at -1, so this also proves that the callback was called.
    EXPECT_GE(suggested, 20);
    EXPECT_EQ(testing::picture(list->GetListImage(0)), "###.\n");
}

TEST(TiffPages, WriteHandleRefusesToStep) {
    auto handle = OpenTIFFWrite(testing_support::testTempDir() / "out.tif");
    ASSERT_TRUE(handle);
    testing::CapturedMessages messages;
    EXPECT_EQ(NextTIFFImage(*handle), kImageUnsupported);
    EXPECT_TRUE(messages.contains("NextTIFFImage: fichier TIFF pas en lecture"));
}

struct TagValues {
    std::uint16_t compression = 0, bits = 0, photometric = 0;
    std::uint32_t rowsPerStrip = 0;
    int strips = 0;
    std::string software;
    float xResolution = 0;
    bool hasUnit = false;
};

// Reads the tags with libtiff alone, so the writer is not judged by the project's own reader. If
// the file cannot be opened, the zero defaults come back and the checks in the caller fail.
TagValues readTags(const fs::path& path) {
    TagValues v;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return v;
    TIFFGetField(t, TIFFTAG_COMPRESSION, &v.compression);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &v.bits);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &v.photometric);
    TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &v.rowsPerStrip);
    v.strips = int(TIFFNumberOfStrips(t));
    char* software = nullptr;
    // The text belongs to the open TIFF handle, so it is copied into the string before TIFFClose.
    if (TIFFGetField(t, TIFFTAG_SOFTWARE, &software)) v.software = software;
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &v.xResolution);
    std::uint16_t unit = 0;
    // TIFFGetField reports whether the tag is present and does not substitute the default unit, so
    // a file without the tag gives false.
    v.hasUnit = TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &unit);
    TIFFClose(t);
    return v;
}

struct WriteCase {
    const char* name;
    RasterType type;
    ImageFormat format;
    std::uint16_t compression;
};

// `format` is the word passed to the save call and `compression` the tag expected in the file. The
// bilevel rows also cover two packed words, which must end up as the plain TIFF compression
// values.
const WriteCase kWrites[] = {
    {"bilevel_group4", RasterType::Bilevel, kFormatTiffG4, COMPRESSION_CCITTFAX4},
    {"bilevel_none", RasterType::Bilevel, kFormatPackedNone, COMPRESSION_NONE},
    {"bilevel_packbits", RasterType::Bilevel, kFormatPackedPackBits, COMPRESSION_PACKBITS},
    {"grey_none", RasterType::Grey8, kFormatTiffNone, COMPRESSION_NONE},
    {"grey_packbits", RasterType::Grey8, kFormatTiffPackBits, COMPRESSION_PACKBITS},
};

class TiffWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(TiffWrite, RoundTripsBitsResolutionAndTags) {
    const auto& c = GetParam();
    RasterImage image = testing::makeImage(c.type, 45, 7, [](int x, int y) { return (x * 7 + y * 13) % 5 == 0 ? 1 : (x * y) % 251; });
    // Different values for x and y reveal swapped axes.
    image.SetXDpi(300);
    image.SetYDpi(150);
    RasterImageList list;
    RasterImage copy;
    // The list takes ownership of the image it is given, so a copy goes in and the original stays
    // available for the comparison at the end.
    ASSERT_EQ(CopyImage(copy, image), kImageOk);
    list.AddImage(std::move(copy));
    const fs::path path = testing_support::testTempDir() / "out.tif";
    ASSERT_EQ(SaveImageList(path, list, c.format), kImageOk);

    const TagValues tags = readTags(path);
    EXPECT_EQ(tags.compression, c.compression);
    EXPECT_EQ(tags.bits, c.type == RasterType::Bilevel ? 1 : 8);
    EXPECT_EQ(tags.photometric, c.type == RasterType::Bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    EXPECT_EQ(tags.strips, 1);
    // The image is 7 rows high, so the single strip covers all of it.
    EXPECT_EQ(tags.rowsPerStrip, 7u);
    EXPECT_EQ(tags.software, "Orvex");
    EXPECT_EQ(tags.xResolution, 300.0f);
    // The resolution is written without a unit, and the reader takes such values as they are,
    // which is why 300 and 150 come back unchanged below.
    EXPECT_FALSE(tags.hasUnit);

    ImageFormat format = 0;
    auto back = LoadImageList(path, &format);
    ASSERT_TRUE(back);
    EXPECT_EQ(format, c.compression);
    const RasterImage& loaded = back->GetListImage(0);
    EXPECT_EQ(loaded.GetImageType(), c.type);
    EXPECT_EQ(testing::rowsOf(loaded), testing::rowsOf(image));
    EXPECT_EQ(loaded.GetXDpi(), 300);
    EXPECT_EQ(loaded.GetYDpi(), 150);
}

INSTANTIATE_TEST_SUITE_P(Formats, TiffWrite, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.name); });

// Three saves fail in different ways: a page the codec rejects after an acceptable first page, an
// image type the writer does not handle, and an unsupported format word. The old bytes must
// survive all three.
TEST(TiffWrite, FailedSaveKeepsThePreviousFile) {
    const fs::path path = testing_support::testTempDir() / "keep.tif";
    testing::writeFile(path, std::vector<std::uint8_t>{'o', 'l', 'd'});
    RasterImageList list;
    list.AddImage(testing::makeImage(RasterType::Bilevel, 8, 8, [](int, int) { return 1; }));
    list.AddImage(testing::makeImage(RasterType::Grey8, 8, 8, [](int x, int) { return x * 30; }));
    testing::CapturedMessages messages;
    // Group 4 cannot hold a grey page: libtiff refuses it.
    EXPECT_EQ(SaveImageList(path, list, kFormatTiffG4), kImageTiffError);
    // The list keeps growing, so the RGB page comes third, behind two pages that can be written
    // uncompressed.
    list.AddImage(testing::makeImage(RasterType::Rgb24, 8, 8, [](int, int) { return 9; }));
    EXPECT_EQ(SaveImageList(path, list, kFormatTiffNone), kImageUnsupported);
    EXPECT_TRUE(messages.contains("CompressTIFF: Ne gere pas ce type d'image"));
    EXPECT_EQ(SaveImageList(path, list, 7), kImageUnsupported);
    EXPECT_EQ(testing::readFile(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    // A default-constructed iterator marks the end, so this counts the folder's entries; the kept
    // file must be the only one.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST(TiffWrite, PackedAndPlainFormatWordsWriteTheSameFile) {
    // Must stay alive until the last save, since the files are compared byte for byte.
    testing_support::FakeServices services;  // a fixed clock: the DateTime tags agree
    RasterImageList list;
    list.AddImage(testing::makeImage(RasterType::Bilevel, 30, 20, [](int x, int y) { return (x + y) % 3 == 0; }));
    const fs::path dir = testing_support::testTempDir();
    ASSERT_EQ(SaveImageList(dir / "a.tif", list, kFormatPackedG4), kImageOk);
    ASSERT_EQ(SaveImageList(dir / "b.tif", list, kFormatTiffG4), kImageOk);
    EXPECT_EQ(testing::readFile(dir / "a.tif"), testing::readFile(dir / "b.tif"));
    // Format word 0 gives the same Group 4 file for this bilevel page.
    ASSERT_EQ(SaveImageTIFF(dir / "c.tif", list.GetListImage(0), 0), kImageOk);
    EXPECT_EQ(testing::readFile(dir / "a.tif"), testing::readFile(dir / "c.tif"));
}

// The pages are 10, 20 and 30 pixels wide and set every column, every second and every third one,
// so they cannot be mistaken for one another.
TEST(TiffWrite, MultiPageListKeepsEveryPage) {
    RasterImageList list;
    for (int i = 1; i <= 3; ++i)
        list.AddImage(testing::makeImage(RasterType::Bilevel, 10 * i, 5, [i](int x, int) { return x % i == 0; }));
    const fs::path path = testing_support::testTempDir() / "pages.tif";
    ASSERT_EQ(SaveTIFFList(path, list, TiffCompression::Group4), kImageOk);
    auto back = LoadImageList(path, nullptr);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetImageCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(testing::rowsOf(back->GetListImage(i)), testing::rowsOf(list.GetListImage(i)));
}

// The uncompressed file serves as the reference for the Group 4 decoder on a full-size page; 2479
// by 3508 pixels is about A4 at 300 dpi.
TEST(TiffRead, CorpusGroup4PageMatchesItsUncompressedTwin) {
    const fs::path dir = testing::sharedDir() / "omr-corpus/pages/abc-araber";
    if (!fs::exists(dir / "page-300-raw.tif")) GTEST_SKIP() << "corpus not present";
    ImageFormat format = 0;
    auto g4 = LoadImageList(dir / "page-300-g4.tif", &format);
    auto raw = LoadImageList(dir / "page-300-raw.tif", nullptr);
    ASSERT_TRUE(g4 && raw);
    EXPECT_EQ(format, kFormatTiffG4);
    const RasterImage& page = g4->GetListImage(0);
    EXPECT_EQ(page.GetWidth(), 2479);
    EXPECT_EQ(page.GetHeight(), 3508);
    EXPECT_EQ(page.GetXDpi(), 300);
    EXPECT_EQ(page.GetYDpi(), 300);
    EXPECT_EQ(testing::rowsOf(page), testing::rowsOf(raw->GetListImage(0)));
}

}  // namespace
}  // namespace imaging::io
