// Loading one page of a file as a black-and-white page in either polarity.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include "image_fixtures.h"
#include "imaging/bilevel_page.h"
#include "imaging/io/image_files.h"
#include "support/golden.h"

namespace imaging {
namespace {
namespace fs = std::filesystem;
using testing::TiffPage;

// Writes small TIFF files and loads single pages of them as black and white, comparing pixels, raw
// bytes and result codes. The two pages built here, one fax-compressed bilevel and one 8-bit grey,
// serve the page selection and polarity tests. The remaining tests cover the size limit and paths
// that hold no page. A failed load is told by the page's result code, so that is checked before
// the image is used.
std::vector<TiffPage> mixedPages() {
    TiffPage bilevel;
    bilevel.width = 11;
    bilevel.height = 2;
    // A set bit is black. With 11 pixels a row uses the first byte and the top three bits of the
    // second: 0x0F 0xE0 is 0000 1111 111, that is ....#######.
    bilevel.rows = {{0xF0, 0x00}, {0x0F, 0xE0}};
    bilevel.xResolution = 300;
    bilevel.yResolution = 300;
    bilevel.resolutionUnit = RESUNIT_INCH;
    bilevel.compression = COMPRESSION_CCITTFAX4;
    TiffPage grey;
    grey.bitsPerSample = 8;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    grey.width = 4;
    grey.height = 2;
    // With MINISBLACK 0 is black, so the first row becomes ##.. once thresholded.
    grey.rows = {{0, 0, 255, 255}, {255, 255, 0, 0}};
    return {bilevel, grey};
}

TEST(BilevelPage, LoadsTheRequestedPageOnly) {
    const fs::path path = testing_support::testTempDir() / "pages.tif";
    testing::writeTiff(path, mixedPages());

    BilevelPage first = LoadBilevelPage(path, 0);
    ASSERT_EQ(first.result, 0);
    // The count covers the whole file although a single page is loaded.
    EXPECT_EQ(first.pageCount, 2);
    EXPECT_EQ(testing::picture(first.image), "####.......\n....#######\n");
    EXPECT_EQ(first.image.GetXDpi(), 300);

    BilevelPage second = LoadBilevelPage(path, 1);
    ASSERT_EQ(second.result, 0);
    EXPECT_EQ(second.image.GetImageType(), RasterType::Bilevel) << "grey pages are thresholded";
    EXPECT_EQ(testing::picture(second.image), "##..\n..##\n");

    // Page numbers start at 0, so 2 is already one past the last page.
    EXPECT_EQ(LoadBilevelPage(path, 2).result, kPageMissing);
    EXPECT_EQ(LoadBilevelPage(path, -1).result, kPageMissing);
}

TEST(BilevelPage, PaneConventionHasZeroForBlackAndWhitePadding) {
    const fs::path path = testing_support::testTempDir() / "pages.tif";
    testing::writeTiff(path, mixedPages());
    BilevelPage page = LoadBilevelPage(path, 0, PagePolarity::BlackIsZero);
    ASSERT_EQ(page.result, 0);
    const auto table = page.image.GetColourTable();
    EXPECT_EQ(table[0] + table[1] + table[2], 0) << "entry 0 is black";
    // Entries take four bytes each, so entry 1 begins at byte 4; the fourth byte of an entry is
    // not looked at.
    EXPECT_EQ(table[4] + table[5] + table[6], 3 * 255) << "entry 1 is white";
    // Row 0 is ####....... : 0000 1111 111 then white (1) padding up to the 32-bit word.
    const std::uint8_t* row = page.image.GetRow(0);
    EXPECT_EQ(row[0], 0x0F);
    EXPECT_EQ(row[1], 0xFF);
    EXPECT_EQ(row[2], 0xFF);
    EXPECT_EQ(row[3], 0xFF);

    BilevelPage library = LoadBilevelPage(path, 0, PagePolarity::BlackIsOne);
    // In the second row 0xE0 holds the last three pixels, all black, and five padding bits; the
    // third byte is padding throughout.
    EXPECT_EQ(library.image.GetRow(1)[1], 0xE0) << "black padding bits are cleared";
    EXPECT_EQ(library.image.GetRow(1)[2], 0x00);
}

TEST(BilevelPage, RefusesPagesOf32768PixelsOrMore) {
    const fs::path path = testing_support::testTempDir() / "wide.tif";
    TiffPage wide;
    // One more than 32767, the largest signed 16-bit value; the same file rewritten one pixel
    // narrower must load.
    wide.width = 32768;
    wide.height = 2;
    wide.compression = COMPRESSION_CCITTFAX4;
    testing::writeTiff(path, std::span(&wide, 1));
    EXPECT_EQ(LoadBilevelPage(path, 0).result, kPageNotLoadable);
    wide.width = 32767;
    testing::writeTiff(path, std::span(&wide, 1));
    EXPECT_EQ(LoadBilevelPage(path, 0).result, 0);
}

TEST(BilevelPage, FilesThatAreNotPages) {
    const fs::path dir = testing_support::testTempDir();
    testing::writeFile(dir / "notes.txt", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'});
    EXPECT_EQ(LoadBilevelPage(dir / "notes.txt", 0).result, kPageNotLoadable);
    EXPECT_EQ(LoadBilevelPage(dir / "missing.tif", 0).result, kPageNotLoadable);
    // A FIFO or a device is not opened for reading: it would block or never end.
    ASSERT_EQ(::mkfifo((dir / "pipe.tif").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.tif");
    // The names end in .tif on purpose: the extension must not be enough to get a pipe or a folder
    // opened.
    for (const fs::path& path : {dir / "pipe.tif", dir / "folder.tif", fs::path("/dev/zero")}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(LoadBilevelPage(path, 0).result, kPageNotLoadable);
        // The general loader has to refuse the same paths, not just the page loader built for
        // black and white.
        EXPECT_FALSE(io::LoadImageList(path, nullptr));
    }
}

}  // namespace
}  // namespace imaging
