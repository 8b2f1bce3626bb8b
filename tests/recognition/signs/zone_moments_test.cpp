// Stave bands and measure zones; moments of drawn regions.
#include <gtest/gtest.h>

#include <cmath>

#include "recognition/drawn_page.h"
#include "recognition/signs/region_moments.h"
#include "recognition/signs/zone_bands.h"

namespace recognition::signs {
namespace {

using page::test_pages::DrawnPage;

// Both sample points get the same five rows, so the stave is level. Top 100 with spacing 20 puts
// the lines at 100 to 180.
page::StaveGeometry flatStave(int top, int spacing, int left = 100, int right = 900) {
    page::StaveGeometry g;
    g.spacing = spacing, g.leftX = left, g.rightX = right, g.pointCount = 2;
    for (int p = 0; p < 2; ++p) {
        g.points[std::size_t(p)].x = p ? right : left;
        for (int k = 0; k < 5; ++k) g.points[std::size_t(p)].y[std::size_t(k)] = top + spacing * k;
    }
    return g;
}

TEST(ZoneBands, FirstStaveBandsStopAtThePageAndTheNextStave) {
    const page::StaveGeometry a = flatStave(100, 20), b = flatStave(400, 20);
    ZoneBands bands;
    computeStaveBand({nullptr, &a, &b}, 1000, bands);
    EXPECT_EQ(bands.above, (Rect{100, 0, 900, 100}));   // mid 140 - 40 - 160 limited by the page top
    EXPECT_EQ(bands.below, (Rect{100, 180, 900, 340}));  // 180 .. 340, above 400 - 20
    // The stave band reaches two spacings under the bottom line, 180 + 40, and so overlaps the top
    // of the band below.
    EXPECT_EQ(bands.stave.bottom, 220);
}

TEST(ZoneBands, ZonesBetweenBarLines) {
    const page::StaveGeometry a = flatStave(100, 20);
    // Zone n ends at bar n, counted from 1, and the margin of 4 keeps it off the strokes. Zone 1
    // runs from the stave's end, 100 + 4, to 300 - 4; zone 2 from 303 + 4 to 600 - 4.
    const std::vector<Rect> bars = {{300, 100, 303, 180}, {600, 100, 603, 180}, {885, 100, 888, 180}};
    ZoneBands bands;
    ASSERT_TRUE(computeZoneBands(1, {nullptr, &a, nullptr}, 1000, 4, bars, 1, bands));
    EXPECT_EQ(bands.stave.left, 104);
    EXPECT_EQ(bands.stave.right, 296);
    ASSERT_TRUE(computeZoneBands(2, {nullptr, &a, nullptr}, 1000, 4, bars, 1, bands));
    EXPECT_EQ(bands.stave.left, 307);
    EXPECT_EQ(bands.stave.right, 596);
    // The zone after the last bar line would start within a line spacing of the stave's end.
    EXPECT_FALSE(computeZoneBands(4, {nullptr, &a, nullptr}, 1000, 4, bars, 1, bands));
}

TEST(RegionMoments, EmptyThinAndSolidRegions) {
    DrawnPage d(100, 100, 300);
    d.fill(10, 10, 20, 20);
    const page::PageRuns runs = *page::buildPageRuns(d.view()).runs;
    RegionMoments m;
    m.compute(50, 50, 70, 70, runs);
    EXPECT_EQ(m.blackCount, 0);
    EXPECT_EQ(m.invariant1(), 0);
    m.compute(10, 10, 11, 20, runs);  // one pixel wide
    EXPECT_EQ(m.moment(0, 1), 0);
    m.compute(10, 10, 20, 20, runs);
    EXPECT_EQ(m.blackCount, 100);
    // The radius is half the diagonal of the 10 by 10 region and scales the centroid. Columns 10
    // to 19 average 14.5, half a pixel left of the box centre at 15, hence -0.5 / radius; rows
    // work the same way.
    EXPECT_DOUBLE_EQ(m.radius, 0.5 * std::sqrt(200.0));
    EXPECT_NEAR(m.xc, -0.5 / m.radius, 1e-12);
    EXPECT_NEAR(m.yc, -0.5 / m.radius, 1e-12);
}

TEST(RegionMoments, DrawnEllipseIsSymmetric) {
    DrawnPage d(100, 100, 300);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const double dx = (x + 0.5 - 50) / 30.0, dy = (y + 0.5 - 50) / 18.0;
            if (dx * dx + dy * dy <= 1) d.set(x, y);
        }
    const page::PageRuns runs = *page::buildPageRuns(d.view()).runs;
    RegionMoments m;
    // The ink covers columns 20 to 79 and rows 32 to 67, so the region holds the whole ellipse.
    // Cutting off one side would spoil the symmetry that keeps the last four invariants near zero.
    m.compute(10, 22, 91, 79, runs);
    EXPECT_GT(m.invariant1(), 0);
    EXPECT_GT(m.invariant2(), 0);  // elongated along x
    for (double v : {m.invariant3(), m.invariant4(), m.invariant5(), m.invariant6()}) EXPECT_LT(v, 0.02);
}

}  // namespace
}  // namespace recognition::signs
