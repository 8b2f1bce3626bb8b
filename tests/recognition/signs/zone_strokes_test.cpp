// Strokes of a measure zone: merging across bands, re-measuring and vertical splits.
#include <gtest/gtest.h>

#include "recognition/drawn_page.h"
#include "recognition/signs/zone_strokes.h"

namespace recognition::signs {
namespace {

using page::test_pages::DrawnPage;

TEST(ZoneStrokes, TouchingStrokesMergeAndAWhiteColumnKeepsThemApart) {
    StrokeList a, b, c, out;
    b.entries = {{100, 3, 40, 10}, {103, 3, 40, 10}};   // touching
    c.entries = {{200, 3, 40, 50}, {204, 3, 40, 50}};   // one white column between
    // The rightmost stroke comes from the first list, yet it must end up last: the output is
    // ordered by left edge, not by list.
    a.entries = {{300, 2, 8, 90}};
    mergeStrokeLists(out, a, b, c, 4);
    ASSERT_EQ(out.entries.size(), 4u);
    EXPECT_EQ(out.entries[0], (StrokeEntry{98, 12, 10, 10}));  // one stroke, widened by u
    // Left edges move out by 2, half of u. Widened strokes starting at 198 and 202 would overlap,
    // so joining has to be judged on the extents before widening.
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
    // The entries start one column left of the ink, and their values are replaced by measured
    // ones. The first stroke counts rows 20 to 80 as 60, white row included; the second becomes 20
    // to 50 and 52 to 80, giving 30 and 28.
    lists.merged.entries = {{49, 3, 10, 50}, {119, 3, 10, 50}};
    refineZoneStrokes(bands, lists, 20, 3, runs);
    ASSERT_EQ(lists.merged.entries.size(), 3u) << dump(lists.merged);
    EXPECT_EQ(lists.merged.entries[0].value, 60);
    EXPECT_EQ(lists.merged.entries[1].value, 30);
    EXPECT_EQ(lists.merged.entries[2].value, 28);
}

TEST(ZoneStrokes, ColumnRunsAndSortedBoxes) {
    const int profile[] = {0, 5, 6, 0, 0, 7, 7, 7, 1};
    StrokeList list;
    // Profile index 0 is column 10, the box's left edge. A count equal to the threshold 5 belongs
    // to a run, so the first starts at 11, is 2 wide and peaks at 6.
    EXPECT_EQ(collectColumnRuns(5, {10, 0, 19, 5}, profile, list), 2);
    EXPECT_EQ(list.entries[0], (StrokeEntry{11, 2, 6, 0}));
    EXPECT_EQ(list.entries[1], (StrokeEntry{15, 3, 7, 0}));
    BoxList boxes;
    insertBoxSorted({50, 10, 60, 20}, boxes);
    insertBoxSorted({20, 10, 30, 20}, boxes);
    // Equal left edges are ordered by top, so this box goes before the first one inserted.
    insertBoxSorted({50, 5, 60, 9}, boxes);
    EXPECT_EQ(boxes.lastIndex, 1);
    EXPECT_EQ(boxes.boxes[0].left, 20);
    EXPECT_EQ(boxes.boxes[1].top, 5);
    EXPECT_EQ(boxes.boxes[2].top, 10);
}

}  // namespace
}  // namespace recognition::signs
