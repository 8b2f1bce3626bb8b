// Strokes of a measure zone: merging across bands, re-measuring and vertical splits.
#include <gtest/gtest.h>

#include "recognition/common/zone_strokes.h"
#include "recognition/drawn_page.h"

namespace recognition::common {
namespace {

using page::test_pages::DrawnPage;

TEST(ZoneStrokes, TouchingStrokesMergeAndAWhiteColumnKeepsThemApart) {
    StrokeList a, b, c, out;
    b.entries = {{100, 3, 40, 10}, {103, 3, 40, 10}};   // touching
    c.entries = {{200, 3, 40, 50}, {204, 3, 40, 50}};   // one white column between
    a.entries = {{300, 2, 8, 90}};
    mergeStrokeLists(out, a, b, c, 4);
    ASSERT_EQ(out.entries.size(), 4u);
    EXPECT_EQ(out.entries[0], (StrokeEntry{98, 12, 10, 10}));  // one stroke, widened by u
    EXPECT_EQ(out.entries[1].left, 198);
    EXPECT_EQ(out.entries[2].left, 202);
    EXPECT_EQ(out.entries[3], (StrokeEntry{298, 6, 8, 90}));   // peak at least 2u
}

TEST(ZoneStrokes, OneWhiteRowJoinsTwoSplit) {
    DrawnPage d(200, 300, 300);
    page::test_pages::drawVertical(d, 50, 20, 80, 3);
    d.fill(50, 50, 53, 51, false);  // one white row
    page::test_pages::drawVertical(d, 120, 20, 80, 3);
    d.fill(120, 50, 123, 52, false);  // two white rows
    const page::PageRuns runs = *page::buildPageRuns(d.view()).runs;
    ZoneBands bands;
    bands.above = {0, 0, 200, 100};
    bands.stave = {0, 100, 200, 200};
    bands.below = {0, 200, 200, 300};
    ZoneStrokeLists lists;
    lists.merged.entries = {{49, 3, 10, 50}, {119, 3, 10, 50}};
    refineZoneStrokes(bands, lists, 20, 3, runs);
    ASSERT_EQ(lists.merged.entries.size(), 3u) << dump(lists.merged);
    EXPECT_EQ(lists.merged.entries[0].value, 60);
    EXPECT_EQ(lists.merged.entries[1].value, 30);
    EXPECT_EQ(lists.merged.entries[2].value, 28);
}

// Naturals as printed at a small line spacing (12 px): two thin strokes, the left one higher,
// joined by two thick crossbars, three of them a few columns apart. The columns between a
// natural's strokes count its crossbars and the stave lines, more than the widening level; the
// merge margins of neighbouring naturals' strokes overlap; and the first natural's left stroke,
// found in the band above too, gets a margin reaching its right stroke. Each stroke must still
// come out alone, with its own top and foot.
TEST(ZoneStrokes, ANaturalsTwoStrokesStayApart) {
    DrawnPage d(300, 260, 300);
    page::test_pages::StaveDrawing stave;
    stave.left = 20, stave.right = 280, stave.top = 100, stave.spacing = 12, stave.thickness = 2;
    stave.draw(d);
    const int lefts[] = {150, 161, 172}, centres[] = {96, 136, 118};
    for (int k = 0; k < 3; ++k) {
        const int x = lefts[k], c = centres[k];
        page::test_pages::drawVertical(d, x, c - 17, c + 9, 2);
        page::test_pages::drawVertical(d, x + 6, c - 9, c + 17, 2);
        d.fill(x, c - 8, x + 8, c - 4);
        d.fill(x, c + 4, x + 8, c + 8);
    }
    const page::PageRuns runs = *page::buildPageRuns(d.view()).runs;
    ZoneBands bands;
    bands.above = {140, 4, 240, 100};
    bands.stave = {140, 76, 240, 172};
    bands.below = {140, 148, 240, 244};
    ZoneStrokeLists lists;
    ASSERT_TRUE(findZoneStrokes(bands, lists, 4, 12, 2, runs));
    const std::vector<StrokeEntry>& e = lists.merged.entries;
    ASSERT_EQ(e.size(), 6u) << dump(lists.merged);
    for (int k = 0; k < 3; ++k) {
        const StrokeEntry& a = e[std::size_t(2 * k)];
        const StrokeEntry& b = e[std::size_t(2 * k + 1)];
        EXPECT_LE(a.left, lefts[k]) << k;
        EXPECT_GE(a.left + a.width, lefts[k] + 2) << k;
        EXPECT_LE(a.left + a.width, lefts[k] + 6) << "widened onto the right stroke: " << k;
        EXPECT_GE(b.left, lefts[k] + 2) << k;
        // One stroke's length (a stave line a row off may join it), the left one a unit higher
        // at both ends.
        for (const StrokeEntry* one : {&a, &b}) {
            EXPECT_GE(one->value, 26) << k;
            EXPECT_LE(one->value, 30) << k;
        }
        EXPECT_LE(a.centreY - a.value / 2 + 4, b.centreY - b.value / 2) << k;
        EXPECT_LE(a.centreY + a.value / 2 + 4, b.centreY + b.value / 2) << k;
    }
}

TEST(ZoneStrokes, ColumnRunsAndSortedBoxes) {
    const int profile[] = {0, 5, 6, 0, 0, 7, 7, 7, 1};
    StrokeList list;
    EXPECT_EQ(collectColumnRuns(5, {10, 0, 19, 5}, profile, list), 2);
    EXPECT_EQ(list.entries[0], (StrokeEntry{11, 2, 6, 0}));
    EXPECT_EQ(list.entries[1], (StrokeEntry{15, 3, 7, 0}));
    BoxList boxes;
    insertBoxSorted({50, 10, 60, 20}, boxes);
    insertBoxSorted({20, 10, 30, 20}, boxes);
    insertBoxSorted({50, 5, 60, 9}, boxes);
    EXPECT_EQ(boxes.lastIndex, 1);
    EXPECT_EQ(boxes.boxes[0].left, 20);
    EXPECT_EQ(boxes.boxes[1].top, 5);
    EXPECT_EQ(boxes.boxes[2].top, 10);
}

}  // namespace
}  // namespace recognition::common
