// The image pane: loading pages, zoom and fit, the reduced copy, drawing, saving and the band
// editor.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QPainter>

#include "image_fixtures.h"
#include "imaging/image_pane.h"
#include "imaging/io/image_files.h"
#include "imaging/ops/convert.h"
#include "support/golden.h"

namespace imaging {
namespace {
namespace fs = std::filesystem;
using testing::TiffPage;

// A Bilevel page in display polarity: white with a black frame one pixel wide and a black square.
RasterImage framedPage(int width, int height) {
    RasterImage page = testing::makeImage(RasterType::Bilevel, width, height, [&](int x, int y) {
        const bool frame = x == 0 || y == 0 || x == width - 1 || y == height - 1;
        const bool square = x >= width / 4 && x < width / 2 && y >= height / 4 && y < height / 2;
        return frame || square ? 0 : 1;
    });
    page.SetColour(0, 0, 0, 0);
    page.SetColour(1, 255, 255, 255);
    return page;
}

fs::path onePageTiff(const fs::path& dir, const char* name) {
    TiffPage page;
    page.width = 40;
    page.height = 30;
    page.compression = COMPRESSION_CCITTFAX4;
    const fs::path path = dir / name;
    testing::writeTiff(path, std::vector<TiffPage>{page});
    return path;
}

TEST(ImagePane, LoadImageFileResults) {
    const fs::path dir = testing_support::testTempDir();
    const fs::path tiff = onePageTiff(dir, "pane-one.tif");
    const fs::path text = dir / "pane-text.tif";
    testing::writeFile(text, std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});

    CImagePane pane;
    ASSERT_EQ(pane.LoadImageFile(tiff, 1), 0);
    EXPECT_EQ(pane.image().GetWidth(), 40);
    EXPECT_EQ(pane.destRect().width(), 40);
    // Display polarity: entry 0 is black.
    EXPECT_EQ(pane.image().GetColourTable()[0], 0);

    // A missing file keeps what the pane held.
    EXPECT_EQ(pane.LoadImageFile(dir / "no-such.tif", 1), kPaneCannotOpen);
    EXPECT_TRUE(pane.HasImage());

    struct Case {
        fs::path path;
        int page;
        int result;
    };
    for (const Case& c : {Case{tiff, 2, kPageMissing}, Case{text, 1, kPageNotLoadable}}) {
        CImagePane p;
        p.LoadImageFile(tiff, 1);
        EXPECT_EQ(p.LoadImageFile(c.path, c.page), c.result) << c.path;
        EXPECT_FALSE(p.HasImage());
    }
}

// A grey page is made black and white at the automatic threshold, or, when the load asks, at what
// the installed asker answers; a load that does not ask never calls it.
TEST(ImagePane, GreyPagesAskForTheirThresholdOnlyWhenTheLoadAsks) {
    TiffPage grey;
    grey.width = 256;
    grey.height = 2;
    grey.bitsPerSample = 8;
    grey.photometric = PHOTOMETRIC_MINISBLACK;
    grey.rows.assign(2, std::vector<std::uint8_t>(256));
    for (auto& row : grey.rows)
        for (int x = 0; x < 256; ++x) row[std::size_t(x)] = std::uint8_t(x);
    const fs::path path = testing_support::testTempDir() / "pane-grey.tif";
    testing::writeTiff(path, std::vector<TiffPage>{grey});
    const auto blackColumns = [](const CImagePane& pane) {
        int n = 0;
        for (int x = 0; x < pane.image().GetWidth(); ++x) n += testing::pixelAt(pane.image(), x, 0) == 0;
        return n;
    };

    int asked = 0, suggested = -1;
    io::AskThresholdFn previous = SetPaneThresholdAsker([&](const RasterImage& page, int automatic) {
        ++asked;
        suggested = automatic;
        EXPECT_EQ(page.GetBitCount(), 8);
        return 100;
    });
    CImagePane pane;
    ASSERT_EQ(pane.LoadImageFile(path, 1), 0);
    const int automaticBlack = blackColumns(pane);
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(pane.LoadImageFile(path, 1, true), 0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(automaticBlack, suggested);  // the automatic threshold was offered
    EXPECT_EQ(blackColumns(pane), 100);    // grey levels 0..99 are darker than the answer
    SetPaneThresholdAsker({});
    ASSERT_EQ(pane.LoadImageFile(path, 1, true), 0);
    EXPECT_EQ(blackColumns(pane), automaticBlack);
    SetPaneThresholdAsker(std::move(previous));
}

TEST(ImagePane, ZoomBuildsTheReducedCopyOnlyBelowFullSize) {
    CImagePane pane;
    ASSERT_EQ(pane.TakeImage(framedPage(2000, 3000)), 0);
    EXPECT_TRUE(pane.displayCopy().IsEmpty());
    pane.SetZoom(50);
    EXPECT_EQ(pane.destRect().width(), 1000);
    EXPECT_EQ(pane.destRect().height(), 1500);
    EXPECT_EQ(pane.displayCopy().GetWidth(), 1000);
    EXPECT_EQ(pane.displayCopy().GetHeight(), 1500);
    // The black square stays black in the copy, the paper white.
    EXPECT_EQ(testing::pixelAt(pane.displayCopy(), 300, 500), 0);
    EXPECT_EQ(testing::pixelAt(pane.displayCopy(), 800, 1200), 1);
    pane.SetZoom(100);
    EXPECT_TRUE(pane.displayCopy().IsEmpty());
}

TEST(ImagePane, FitToWindowCentresAndRoundsThePercent) {
    CImagePane pane;
    pane.TakeImage(framedPage(2000, 3000));
    platform::Rect r;
    int percent = 0;
    ASSERT_EQ(pane.FitToWindow(QSize(500, 500), &r, &percent), 0);
    EXPECT_EQ(r.left, 83);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 416);
    EXPECT_EQ(r.bottom, 500);
    EXPECT_EQ(percent, 17);
    EXPECT_EQ(pane.displayCopy().GetWidth(), 333);
    EXPECT_EQ(pane.FitToWindow(QSize(0, 500)), kPaneFailed);
}

TEST(ImagePane, DrawBelowFullSizeCopiesTheReducedCopy) {
    CImagePane pane;
    pane.TakeImage(framedPage(800, 1200));
    pane.SetZoom(25);
    QImage grab(200, 300, QImage::Format_RGB32);
    grab.fill(Qt::red);
    {
        QPainter p(&grab);
        ASSERT_EQ(pane.Draw(p, grab.rect()), 0);
    }
    for (int y = 0; y < 300; y += 7)
        for (int x = 0; x < 200; x += 5)
            ASSERT_EQ(qGray(grab.pixel(x, y)) < 128, testing::pixelAt(pane.displayCopy(), x, y) == 0) << x << "," << y;
    // Part of the window: only that part is painted.
    QImage part(200, 300, QImage::Format_RGB32);
    part.fill(Qt::red);
    {
        QPainter p(&part);
        pane.Draw(p, QRect(100, 100, 20, 20));
    }
    EXPECT_EQ(part.pixel(99, 99), qRgb(255, 0, 0));
    EXPECT_EQ(part.pixel(110, 110), grab.pixel(110, 110));
}

TEST(ImagePane, DrawAboveFullSizeEnlargesTheExposedPart) {
    CImagePane pane;
    pane.TakeImage(framedPage(40, 40));
    pane.SetZoom(200);
    QImage grab(80, 80, QImage::Format_RGB32);
    grab.fill(Qt::red);
    {
        QPainter p(&grab);
        pane.Draw(p, QRect(0, 0, 80, 80));
    }
    EXPECT_EQ(grab.pixel(0, 0), qRgb(0, 0, 0));      // the frame
    EXPECT_EQ(grab.pixel(1, 1), qRgb(0, 0, 0));      // two pixels wide at 200 %
    EXPECT_EQ(grab.pixel(2, 2), qRgb(255, 255, 255));
    EXPECT_EQ(grab.pixel(25, 25), qRgb(0, 0, 0));    // the square, 10 .. 19 at 100 %
    // Ink and paper take the owner's colours.
    pane.SetPaletteEntry(0, qRgb(0, 0, 200));
    QPainter p(&grab);
    pane.Draw(p, QRect(0, 0, 80, 80));
    EXPECT_EQ(grab.pixel(0, 0), qRgb(0, 0, 200));
}

TEST(ImagePane, EmptyPaneAndBlankImages) {
    CImagePane pane;
    QImage grab(10, 10, QImage::Format_RGB32);
    QPainter p(&grab);
    EXPECT_EQ(pane.Draw(p, grab.rect()), kPaneFailed);
    EXPECT_EQ(pane.CreateBlankImage(30, 20, 2), kPaneFailed);
    EXPECT_FALSE(pane.HasImage());
    ASSERT_EQ(pane.CreateBlankImage(30, 20, 1), 0);
    EXPECT_EQ(testing::pixelAt(pane.image(), 29, 19), 1);
    EXPECT_EQ(pane.sourceRect().right, 30);
}

TEST(ImagePane, AppendSavesKeepThePaneImage) {
    const fs::path path = testing_support::testTempDir() / "pane-append.tif";
    fs::remove(path);
    CImagePane pane;
    pane.TakeImage(framedPage(64, 48));
    ASSERT_EQ(pane.SaveImage(path, io::kFormatTiffG4, false), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(pane.SaveImage(path, io::kFormatTiffG4, true), 0);
    // The pane still holds its page, untouched, in display polarity.
    ASSERT_TRUE(pane.HasImage());
    EXPECT_EQ(testing::pixelAt(pane.image(), 0, 0), 0);
    EXPECT_EQ(testing::pixelAt(pane.image(), 5, 5), 1);
    int count = 0;
    ASSERT_EQ(CountImageFilePages(path, count), 0);
    EXPECT_EQ(count, 4);
    // Each saved page reads back as the pane showed it.
    CImagePane last;
    ASSERT_EQ(last.LoadImageFile(path, 4), 0);
    EXPECT_EQ(testing::rowsOf(last.image()), testing::rowsOf(pane.image()));
}

TEST(ImagePane, RotateSlotTurnsClockwiseBothWays) {
    // A black pixel at the top left of a wide page lands at the top right after a clockwise turn.
    const auto page = [] {
        RasterImage p = testing::makeImage(RasterType::Bilevel, 60, 20, [](int x, int y) { return x < 4 && y < 4 ? 0 : 1; });
        p.SetColour(0, 0, 0, 0);
        p.SetColour(1, 255, 255, 255);
        return p;
    };
    RasterImage library = page();
    ASSERT_EQ(RotateSlot(library, 90, true), 0);
    EXPECT_EQ(library.GetWidth(), 20);
    EXPECT_EQ(library.GetHeight(), 60);
    EXPECT_EQ(testing::pixelAt(library, 18, 1), 0);
    EXPECT_EQ(testing::pixelAt(library, 1, 1), 1);

    RasterImage shears = testing::makeImage(RasterType::Bilevel, 40, 40, [](int x, int y) { return x >= 10 && x < 14 && y < 30 && y > 5 ? 0 : 1; });
    ASSERT_EQ(RotateSlot(shears, 90, false), 0);
    EXPECT_EQ(shears.GetWidth(), 40);
    // The vertical bar left of the centre becomes a horizontal bar above the centre.
    EXPECT_EQ(testing::pixelAt(shears, 20, 11), 0);
    EXPECT_EQ(testing::pixelAt(shears, 11, 20), 1);
}

TEST(ImagePane, BandEditorWritesBackOnDetach) {
    CImagePane pane;
    pane.CreateBlankImage(64, 32, 1);
    CDibSectionDC dc;
    const platform::Rect upsideDown{40, 20, 8, 4};  // given right-to-left and bottom-to-top
    ASSERT_EQ(dc.Attach(pane, &upsideDown), 1);
    EXPECT_EQ(dc.band().top, 4);
    EXPECT_EQ(dc.band().bottom, 20);
    {
        QPainter p(&dc.surface());
        p.translate(-dc.band().left, -dc.band().top);
        p.fillRect(QRect(10, 6, 5, 3), Qt::black);
    }
    // Nothing reaches the page before Detach.
    EXPECT_EQ(testing::pixelAt(pane.image(), 12, 7), 1);
    dc.Detach();
    EXPECT_EQ(pane.image().GetBitCount(), 1);
    EXPECT_EQ(testing::pixelAt(pane.image(), 12, 7), 0);
    EXPECT_EQ(testing::pixelAt(pane.image(), 12, 10), 1);

    const platform::Rect outside{100, 100, 120, 120};
    EXPECT_EQ(dc.Attach(pane, &outside), 0);
    const platform::Rect topRow{0, 0, 64, 1};
    ASSERT_EQ(dc.Attach(pane, &topRow), 1);
    EXPECT_EQ(dc.surface().height(), 1);
}

}  // namespace
}  // namespace imaging
