// Staff spacing and skew of a page, and the thumbnails and content rectangle of the previews.
#include <gtest/gtest.h>

#include <cmath>

#include "image_fixtures.h"
#include "imaging/bilevel_page.h"
#include "imaging/preview_thumbnail.h"
#include "imaging/staff_geometry.h"

namespace imaging {
namespace {

// A white page in display polarity (a 0 bit black).
RasterImage whitePage(int width, int height) {
    RasterImage page = testing::makeImage(RasterType::Bilevel, width, height, [](int, int) { return 1; });
    page.SetColour(0, 0, 0, 0);
    page.SetColour(1, 255, 255, 255);
    return page;
}

void setBlack(RasterImage& page, int x, int y) {
    if (x >= 0 && y >= 0 && x < page.GetWidth() && y < page.GetHeight())
        page.GetRow(y)[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
}

// Staves of five lines `gap` apart, `thick` rows thick, falling `drop` pixels per 100 to the right.
RasterImage stavesPage(int width, int height, int gap, int thick, double drop, int staves = 6) {
    RasterImage page = whitePage(width, height);
    for (int s = 0; s < staves; ++s) {
        const int top = height / 8 + 40 + s * (gap * 9);
        for (int line = 0; line < 5; ++line)
            for (int x = 0; x < width; ++x) {
                const int y = top + line * gap + int(std::floor(x * drop / 100.0));
                for (int t = 0; t < thick; ++t) setBlack(page, x, y + t);
            }
    }
    return page;
}

TEST(StaffGeometry, SpacingAndSkewOfDrawnStaves) {
    struct Case {
        double drop;
        double angle;
    };
    for (const Case& c : {Case{0.0, 0.0}, Case{1.0, -0.573}, Case{-1.0, 0.573}}) {
        const RasterImage page = stavesPage(1200, 1600, 20, 2, c.drop);
        int spacing = 0;
        const double angle = MeasureStaffGeometry(page, true, spacing, 300);
        EXPECT_NEAR(angle, c.angle, 0.04) << c.drop;
        EXPECT_NEAR(spacing, 20, 1) << c.drop;
    }
}

TEST(StaffGeometry, BlankPagesAndBlocksGiveNoStaves) {
    int spacing = -1;
    EXPECT_EQ(MeasureStaffGeometry(whitePage(800, 1000), false, spacing, 300), 0.0);
    EXPECT_EQ(spacing, 0);
    // Lines thicker than dpi / 5 + 1 rows are blocks, not lines: no centre and no stave.
    const RasterImage thick = stavesPage(800, 1000, 40, 20, 0.0, 2);
    EXPECT_EQ(MeasureStaffGeometry(thick, true, spacing, 50), 0.0);
    // A page of two lines per strip only: no stave, the spacing is the last gap seen.
    RasterImage two = whitePage(800, 1000);
    for (int x = 0; x < 800; ++x) setBlack(two, x, 300), setBlack(two, x, 317);
    EXPECT_EQ(MeasureStaffGeometry(two, false, spacing, 300), 0.0);
    EXPECT_EQ(spacing, 17);
}

TEST(StaffGeometry, NearestStaveEntryTakesTheFirstOnATie) {
    const StaveEntry entries[] = {{10, 100}, {10, 120}, {10, 140}};
    StaveEntry at{0, 130};
    EXPECT_EQ(NearestStaveEntry(entries, at), 10);
    EXPECT_EQ(at.y, 120);
    at = {0, 101};
    EXPECT_EQ(NearestStaveEntry(entries, at), 1);
    EXPECT_EQ(at.y, 100);
}

TEST(StaffGeometry, NormalizeResolutionLeavesTheImageAlone) {
    RasterImage page = whitePage(16, 16);
    page.SetXPelsPerMeter(11811);
    page.SetYPelsPerMeter(11811);
    EXPECT_EQ(NormalizeResolution(page), (std::pair{300, 300}));
    EXPECT_EQ(page.GetXPelsPerMeter(), 11811);
    EXPECT_EQ(page.GetXDpi(), 300);
    EXPECT_EQ(NormalizeResolution(RasterImage()), (std::pair{0, 0}));
}

BilevelPage corpusPage(const char* id, const char* file) {
    return LoadBilevelPage(testing::sharedDir() / "omr-corpus" / "pages" / id / file, 0, PagePolarity::BlackIsZero);
}

// The same engraving at two resolutions: the spacings keep the ratio of the resolutions.
TEST(StaffGeometry, CorpusSpacingFollowsTheResolution) {
    for (const char* id : {"in-arban-first-studies", "pf-brahms-waltz-39-10", "ch-weelkes-o-how-amiable"}) {
        BilevelPage at300 = corpusPage(id, "page-300-g4.tif");
        BilevelPage at400 = corpusPage(id, "page-400-g4.tif");
        if (at300.result != 0 || at400.result != 0) GTEST_SKIP() << "no corpus page " << id;
        int s300 = 0, s400 = 0;
        MeasureStaffGeometry(at300.image, true, s300, 300);
        MeasureStaffGeometry(at400.image, true, s400, 400);
        EXPECT_GE(s300, 15) << id;
        EXPECT_NEAR(s400, s300 * 4.0 / 3.0, 1.5) << id;
    }
}

// Scanned pages turned by a known angle (clockwise positive in the corpus): the staves fall or
// rise by it.
TEST(StaffGeometry, CorpusSkewOfTurnedScans) {
    struct Case {
        const char* id;
        double turnedDeg;
    };
    for (const Case& c : {Case{"ch-bach-christ-lag-scan-thin", -0.7}, Case{"pf-clementi-op36-1-scan-thick", 1.2}}) {
        BilevelPage page = corpusPage(c.id, "page-300-raw.tif");
        if (page.result != 0) page = corpusPage(c.id, "page-300-g4.tif");
        if (page.result != 0) GTEST_SKIP() << "no corpus page " << c.id;
        int spacing = 0;
        const double angle = MeasureStaffGeometry(page.image, false, spacing, 300);
        EXPECT_NEAR(std::abs(angle), std::abs(c.turnedDeg), 0.15) << c.id << " " << angle;
    }
}

TEST(PreviewThumbnail, ReductionFitsTheControl) {
    struct Case {
        int w, h, cw, ch;
        ThumbnailSize expected;
    };
    const Case cases[] = {
        {2550, 3300, 100, 120, {28, 91, 117}},
        {50, 40, 100, 120, {1, 50, 40}},   // smaller than the control: 1:1
        {2550, 3300, 0, 120, {1, 0, 0}},   // no client area: nothing to show
    };
    for (const Case& c : cases) {
        const ThumbnailSize t = ComputeReduction(c.w, c.h, QSize(c.cw, c.ch));
        EXPECT_EQ(t.reduction, c.expected.reduction) << c.w << "x" << c.h;
        EXPECT_EQ(t.width, c.expected.width);
        EXPECT_EQ(t.height, c.expected.height);
    }
}

TEST(PreviewThumbnail, BlocksDarkenWithTheirInk) {
    RasterImage page = whitePage(40, 40);
    for (int x = 0; x < 40; ++x) setBlack(page, x, 5);  // a thin line: visible after reduction
    for (int y = 20; y < 30; ++y)
        for (int x = 0; x < 10; ++x) setBlack(page, x, y);
    ThumbnailSize size;
    const QImage thumb = BuildThumbnail(page, QSize(4, 4), &size);
    ASSERT_EQ(size.reduction, 10);
    ASSERT_EQ(thumb.size(), QSize(4, 4));
    EXPECT_EQ(qGray(thumb.pixel(0, 2)), 0);      // the solid block: darkest
    EXPECT_LT(qGray(thumb.pixel(2, 0)), 255);    // the line's blocks are grey, not lost
    EXPECT_GT(qGray(thumb.pixel(2, 0)), 0);
    EXPECT_EQ(qGray(thumb.pixel(3, 3)), 255);
    const QImage white = BuildThumbnail(whitePage(40, 40), QSize(4, 4));
    EXPECT_EQ(qGray(white.pixel(1, 1)), 255);
    EXPECT_TRUE(BuildThumbnail(page, QSize(0, 0)).isNull());
}

TEST(PreviewThumbnail, ContentRectDropsADarkBorderAndSpecks) {
    const int w = 640, h = 800;
    RasterImage page = whitePage(w, h);
    // A scanner border 24 pixels wide down the left edge.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 24; ++x) setBlack(page, x, y);
    // Printed content: text-like rows between 200 and 500.
    for (int y = 200; y < 500; ++y)
        for (int x = 160; x < 480; x += 3) setBlack(page, x, y);
    // A speck of three rows near the top.
    for (int y = 50; y < 53; ++y) setBlack(page, 300, y);
    platform::Rect r;
    ASSERT_TRUE(FindContentRect(page, 1, r));
    const int m = std::min(w, h) / 32;
    // Bands are 8 pixels wide: the sides are found to a band.
    EXPECT_NEAR(r.left, 160 - m, 8);
    EXPECT_NEAR(r.right, 480 + m, 20);
    EXPECT_NEAR(r.top, 206 - m, 2);
    EXPECT_NEAR(r.bottom, 493 + m, 2);
    platform::Rect reduced;
    FindContentRect(page, 4, reduced);
    EXPECT_EQ(reduced.left, r.left / 4);
    EXPECT_FALSE(FindContentRect(RasterImage(), 1, r));
}

}  // namespace
}  // namespace imaging
