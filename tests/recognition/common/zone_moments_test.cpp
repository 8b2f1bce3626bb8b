// Stave bands and measure zones; moments of drawn regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "recognition/common/region_moments.h"
#include "recognition/common/zone_bands.h"
#include "recognition/drawn_page.h"

namespace recognition::common {
namespace {

using page::test_pages::DrawnPage;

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
    EXPECT_EQ(bands.stave.bottom, 220);
}

TEST(ZoneBands, ZonesBetweenBarLines) {
    const page::StaveGeometry a = flatStave(100, 20);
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
    m.compute(10, 22, 91, 79, runs);
    EXPECT_GT(m.invariant1(), 0);
    EXPECT_GT(m.invariant2(), 0);  // elongated along x
    for (double v : {m.invariant3(), m.invariant4(), m.invariant5(), m.invariant6()}) EXPECT_LT(v, 0.02);
}

// The stored moments come from one pass over the pixels; the recognisers' thresholds were set on
// the figures moment() gives, so they must agree to the last bit, third orders included.
TEST(RegionMoments, StoredMomentsAreTheRawMomentsExactly) {
    DrawnPage d(100, 100, 300);
    for (int y = 20; y < 70; ++y) d.fill(15, y, 15 + (y - 20), y + 1);  // a lopsided wedge
    d.fill(60, 30, 75, 38);
    const page::PageRuns runs = *page::buildPageRuns(d.view()).runs;
    RegionMoments m;
    m.compute(12, 17, 83, 74, runs);
    ASSERT_GT(m.blackCount, 0);
    EXPECT_NE(m.moment(3, 0), 0);
    EXPECT_EQ(m.xc, m.moment(1, 0));
    EXPECT_EQ(m.yc, m.moment(0, 1));
    const std::pair<double, std::array<int, 2>> stored[] = {{m.M11, {1, 1}}, {m.M20, {2, 0}}, {m.M02, {0, 2}},
                                                             {m.M30, {3, 0}}, {m.M03, {0, 3}}, {m.M12, {1, 2}},
                                                             {m.M21, {2, 1}}};
    for (const auto& [value, pq] : stored) EXPECT_EQ(value, m.moment(pq[0], pq[1])) << pq[0] << "," << pq[1];
}

// The region's pixels are read column by column from the page: boxes crossing the columns' word
// edges and reaching past the page's edges take exactly the black pixels inside the page, in
// column order (the centroid, summed in that order, matches to the last bit).
TEST(RegionMoments, TakesExactlyThePixelsOfTheRegion) {
    DrawnPage d(90, 200, 300);
    unsigned seed = 99;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 90; ++x)
            if (((seed = seed * 1103515245u + 12345u) >> 16) % 3 == 0 || (x + y) % 17 < 3) d.set(x, y);
    const page::PageRuns runs = *page::buildPageRuns(d.view()).runs;
    const std::array<int, 4> boxes[] = {{0, 0, 90, 200}, {-5, -7, 95, 210}, {3, 63, 40, 65},  {10, 64, 20, 128},
                                        {10, 60, 11, 140}, {0, 127, 90, 129}, {5, 199, 9, 205}, {30, -3, 50, 1}};
    for (const auto& [x0, y0, x1, y1] : boxes) {
        RegionMoments m;
        m.compute(x0, y0, x1, y1, runs);
        const int w = x1 - x0, h = y1 - y0;
        const double radius = 0.5 * std::sqrt(double(w) * w + double(h) * h);
        int count = 0;
        double sx = 0, sy = 0;
        for (int x = std::max(0, x0); x < std::min(90, x1); ++x)
            for (int y = std::max(0, y0); y < std::min(200, y1); ++y)
                if (d.get(x, y)) ++count, sx += (x - x0 - w / 2) / radius, sy += (y - y0 - h / 2) / radius;
        ASSERT_EQ(m.blackCount, count) << x0 << "," << y0;
        if (w < 2) continue;  // no moments for a one-column region
        EXPECT_EQ(m.xc, sx / count) << x0 << "," << y0;
        EXPECT_EQ(m.yc, sy / count) << x0 << "," << y0;
    }
}

}  // namespace
}  // namespace recognition::common
