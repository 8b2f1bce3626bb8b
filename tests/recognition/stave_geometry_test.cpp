// Stave geometry: lines at any x and at the ends, pruning of sample points, refused staves and the
// page skew estimated from the drift of the staves.
#include "recognition/page/stave_geometry.h"

#include <gtest/gtest.h>

#include "drawn_page.h"

namespace recognition::page {
namespace {

using test_pages::DrawnPage;

StaveGeometry staveWithPoints(std::vector<SamplePoint> points) {
    StaveGeometry st;
    st.spacing = 20;
    st.pointCount = int(points.size());
    std::copy(points.begin(), points.end(), st.points.begin());
    st.leftX = points.front().x;
    st.rightX = points.back().x;
    return st;
}

TEST(StaveGeometry, LinesAtXInterpolateInsideAndCopyEndPointsOutside) {
    const StaveGeometry st = staveWithPoints({{100, {200, 220, 240, 260, 280}},
                                              {300, {210, 230, 250, 270, 290}},
                                              {500, {210, 230, 250, 270, 290}}});
    // Exactly at the left x: outside, the first point.
    LinesAtX at = getStaveLinesAtX(st, 100);
    EXPECT_FALSE(at.inside);
    EXPECT_EQ(at.x, 100);
    EXPECT_EQ(at.y[0], 200);
    // One pixel right: inside, interpolated with truncation.
    at = getStaveLinesAtX(st, 101);
    EXPECT_TRUE(at.inside);
    EXPECT_EQ(at.y[0], 200);
    at = getStaveLinesAtX(st, 200);
    EXPECT_EQ(at.y, (std::array<int, 5>{205, 225, 245, 265, 285}));
    at = getStaveLinesAtX(st, 499);
    EXPECT_EQ(at.y[4], 290);
    // Beyond the right x: the last point, its x included.
    at = getStaveLinesAtX(st, 900);
    EXPECT_FALSE(at.inside);
    EXPECT_EQ(at.x, 500);
    at = getStaveLinesAtX(st, -5);
    EXPECT_EQ(at.x, 100);

    // The list's current stave answers the same; a current index past the list answers nothing.
    StaveSystemList list;
    list.staves = {staveWithPoints({{0, {10, 20, 30, 40, 50}}, {1000, {10, 20, 30, 40, 50}}}), st};
    list.current = 1;
    EXPECT_EQ(getCurrentStaveLinesAtX(list, 200).y, (std::array<int, 5>{205, 225, 245, 265, 285}));
    list.current = 2;
    EXPECT_FALSE(getCurrentStaveLinesAtX(list, 200).inside);
    EXPECT_EQ(getCurrentStaveLinesAtX(list, 200).y, (std::array<int, 5>{}));
}

TEST(StaveGeometry, PruningDropsPointsOutOfOrder) {
    StaveSystemList list;
    list.staves.push_back(staveWithPoints({{100, {}}, {300, {}}, {250, {}}, {400, {}}, {380, {}}}));
    pruneStavePoints(list);
    const StaveGeometry& st = list[0];
    ASSERT_EQ(st.pointCount, 3);
    EXPECT_EQ(st.points[1].x, 300);
    EXPECT_EQ(st.points[2].x, 400);
    EXPECT_EQ(st.rightX, 400);
}

// A five-line trace with straight lines from x0 to x1.
StaveTrace straightTrace(int x0, int x1, int top, int spacing) {
    StaveTrace trace;
    trace.first = kFirstStaveRecord;
    trace.end = kFirstStaveRecord + 5;
    trace.spacing = spacing;
    for (int k = 0; k < 5; ++k) {
        TraceLine& line = trace.line(kFirstStaveRecord + k);
        const int y = top + k * spacing;
        line.points[kFirstPointSlot] = {x0, y};
        line.points[kFirstPointSlot + 1] = {(2 * x0 + x1) / 3, y};
        line.points[kFirstPointSlot + 2] = {(x0 + 2 * x1) / 3, y};
        line.points[kFirstPointSlot + 3] = {x1, y};
        line.end = kFirstPointSlot + 4;
    }
    trace.bestLeft = {x0, 5, kFirstStaveRecord + 4};
    trace.bestRight = {x1, 5, kFirstStaveRecord};
    return trace;
}

TEST(StaveGeometry, AddingRefusesNarrowStavesCrowdedLinesAndSolidBlocks) {
    DrawnPage page(2400, 1000, 300);
    page.fill(900, 500, 1500, 600);  // solid ink over a stave's middle
    const PageRuns runs = *buildPageRuns(page.view()).runs;
    StaveSystemList list;
    // Narrower than an eighth of the page width.
    EXPECT_FALSE(addStaveGeometry(list, straightTrace(1000, 1299, 100, 20), runs));
    // Wide enough: five sample points at the ends, quarters and middle.
    EXPECT_TRUE(addStaveGeometry(list, straightTrace(1000, 1300, 100, 20), runs));
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list[0].pointCount, 5);
    EXPECT_EQ(list[0].points[1].x, 1000 + (300 >> 2));
    EXPECT_EQ(list[0].points[2].x, 1150);
    EXPECT_EQ(list[0].points[2].y, (std::array<int, 5>{100, 120, 140, 160, 180}));
    // Lines closer than half a spacing.
    StaveTrace crowded = straightTrace(200, 2200, 300, 20);
    for (int s = kFirstPointSlot; s < kFirstPointSlot + 4; ++s) crowded.line(kFirstStaveRecord + 1).points[std::size_t(s)].y = 305;
    EXPECT_FALSE(addStaveGeometry(list, crowded, runs));
    // Its inner sample boxes are solid black.
    EXPECT_FALSE(addStaveGeometry(list, straightTrace(1000, 1400, 505, 20), runs));
    EXPECT_EQ(list.count(), 1);
}

TEST(StaveGeometry, SkewFollowsTheDriftOfMostStaves) {
    DrawnPage page(2500, 3300, 300);
    const PageRuns runs = *buildPageRuns(page.view()).runs;
    auto listWithDrifts = [](std::vector<int> drifts) {
        StaveSystemList list;
        for (int d : drifts) list.staves.push_back(staveWithPoints({{200, {500}}, {2200, {500 + d}}}));
        return list;
    };
    struct {
        std::vector<int> drifts;
        int skew;
    } cases[] = {
        {{20, 20, 20, 20, 20}, 100},            // (2000 + 10) / 20
        {{-21, -21, -21, -21}, -95},            // (2000 + 11) / -21
        {{0, 3, -15, 15, 0}, 0},                // level
        {{20, 20, 20, 20, 0}, 100},             // one level stave against four down
        {{20, 20, -20, -20, 0, 0}, 0},          // no clear direction
        {{60, 20}, 67},                         // both down: (2000 + 30) / 60 = 33, 100: mean 66.5
    };
    for (const auto& c : cases) {
        StaveSystemList list = listWithDrifts(c.drifts);
        EXPECT_EQ(estimatePageSkew(list, runs), c.skew) << ::testing::PrintToString(c.drifts);
        EXPECT_EQ(list.skewSlope, c.skew);
    }
    // Staves not wider than 16 unitLarge have no drift.
    StaveSystemList narrow;
    narrow.staves.push_back(staveWithPoints({{200, {500}}, {1000, {540}}}));
    estimatePageSkew(narrow, runs);
    EXPECT_EQ(narrow[0].drift, 0);
}

TEST(StaveGeometry, LastColumnAtLeast) {
    const std::vector<int> counts{5, 9, 2, 9, 1};
    EXPECT_EQ(lastColumnAtLeast(9, Rect{10, 0, 15, 20}, counts), 13);
    EXPECT_EQ(lastColumnAtLeast(10, Rect{10, 0, 15, 20}, counts), 9);
}

}  // namespace
}  // namespace recognition::page
