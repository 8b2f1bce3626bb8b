// Strokes through the gap between two staves: thin and thick bar lines, wavy arpeggio lines, the
// stroke check, the merge of a system's gap strokes, and bar-line rows that are full.
#include "recognition/page/gap_barlines.h"

#include <gtest/gtest.h>

#include <cmath>

#include "drawn_page.h"
#include "recognition/page/wavy_stroke.h"

namespace recognition::page {
namespace {

using test_pages::DrawnPage;
using test_pages::drawVertical;
using test_pages::StaveDrawing;

// Two staves at 300 dpi (u = 4), spacing 20, 100 rows apart, from x 200 to 2200.
struct TwoStaves {
    DrawnPage page{2400, 800, 300};
    StaveSystemList list;

    TwoStaves() {
        for (const int top : {200, 380}) {
            StaveDrawing st;
            st.left = 200;
            st.right = 2200;
            st.top = top;
            st.spacing = 20;
            st.draw(page);
            StaveGeometry g;
            g.spacing = 20;
            g.leftX = 200;
            g.rightX = 2200;
            g.pointCount = 2;
            g.points[0] = {200, {top, top + 20, top + 40, top + 60, top + 80}};
            g.points[1] = {2200, {top, top + 20, top + 40, top + 60, top + 80}};
            list.staves.push_back(g);
        }
        list[0].systemLinks = kSystemJoinedBelow;
        list[1].systemLinks = kSystemJoinedAbove;
    }
    PageRuns runs() const { return *buildPageRuns(page.view()).runs; }
};

TEST(GapBarlines, ThroughStrokesAreThinOrThickByTheirWidth) {
    struct {
        int width;
        int kind;
    } cases[] = {{3, 2}, {5, 2}, {8, 2}, {9, 4}, {12, 4}, {20, 4}, {21, 0}, {30, 0}};
    for (const auto& c : cases) {
        TwoStaves s;
        drawVertical(s.page, 1000, 200, 460, c.width);
        const PageRuns runs = s.runs();
        const CandidateRunTable candidates{{1000, c.width}};
        BarlineEntry entry;
        EXPECT_EQ(gapBarlineTest(candidates, 0, 20, s.list, 1, entry, runs), c.kind) << "width " << c.width;
        if (c.kind != 0) {
            EXPECT_EQ(entry.x0, 1000);
            EXPECT_EQ(entry.x1, 1000 + c.width);
            EXPECT_EQ(entry.y0, 280 + 4);  // the upper stave's bottom line + u
            EXPECT_EQ(entry.y1, entry.y0 + (380 - 4 - entry.y0));
        }
    }
}

TEST(GapBarlines, ShortOrFaintStrokesAreNoBarLines) {
    TwoStaves s;
    drawVertical(s.page, 600, 300, 330, 3);   // a quarter of the gap
    drawVertical(s.page, 1400, 286, 320, 3);  // a stem hanging from the upper stave, under 5/8 of the gap
    const PageRuns runs = s.runs();
    const CandidateRunTable candidates{{600, 3}, {1400, 3}};
    BarlineEntry entry;
    EXPECT_EQ(gapBarlineTest(candidates, 0, 20, s.list, 1, entry, runs), 0);
    EXPECT_EQ(gapBarlineTest(candidates, 1, 20, s.list, 1, entry, runs), 0);
}

// A wavy stroke `width` columns wide around x, swinging `amplitude` columns with `period` rows.
void drawWavy(DrawnPage& page, int x, int y0, int y1, int width, int amplitude, int period) {
    for (int y = y0; y < y1; ++y) {
        const int centre = x + int(std::lround(amplitude * std::sin(2 * M_PI * (y - y0) / period)));
        page.fill(centre - width / 2, y, centre - width / 2 + width, y + 1);
    }
}

TEST(WavyStroke, AnArpeggioLineIsWavyAStraightStrokeIsNot) {
    DrawnPage page(600, 600, 300);
    drawWavy(page, 100, 50, 350, 6, 3, 24);
    drawVertical(page, 300, 50, 350, 6);
    drawWavy(page, 450, 50, 200, 6, 3, 24);  // waves over half the stroke, straight below
    drawVertical(page, 447, 200, 350, 6);
    const PageRuns runs = *buildPageRuns(page.view()).runs;
    Rect wavy{90, 50, 111, 350};
    EXPECT_TRUE(isWavyGapStroke(wavy, runs));
    EXPECT_GE(wavy.left, 90);
    EXPECT_LE(wavy.right, 111);
    Rect straight{290, 50, 311, 350};
    EXPECT_FALSE(isWavyGapStroke(straight, runs));
    Rect halfWavy{440, 50, 461, 350};
    EXPECT_FALSE(isWavyGapStroke(halfWavy, runs));
    Rect wide{0, 50, 200, 350};  // wider than half its height
    EXPECT_FALSE(isWavyGapStroke(wide, runs));
    // A buffer too small for the stroke's rows refuses it.
    Rect small{90, 50, 111, 350};
    EXPECT_FALSE(isWavyStroke(small, 100, 60, runs));
}

TEST(WavyStroke, AnArpeggioThroughTheGapIsNoBarLine) {
    TwoStaves s;
    drawWavy(s.page, 1000, 286, 376, 6, 3, 24);
    drawVertical(s.page, 1200, 200, 460, 3);
    const PageRuns runs = s.runs();
    // Close neighbours skip the stroke check, so the wavy test decides.
    const CandidateRunTable candidates{{993, 4}, {998, 6}, {1005, 4}};
    BarlineEntry entry;
    EXPECT_EQ(gapBarlineTest(candidates, 1, 20, s.list, 1, entry, runs), 0);
    const CandidateRunTable bar{{1200, 3}};
    EXPECT_EQ(gapBarlineTest(bar, 0, 20, s.list, 1, entry, runs), 2);
}

TEST(CleanProfile, SpikesAreDroppedAndGapsInterpolated) {
    std::vector<int> spike{4, 4, 5, 14, 5, 6, 6};
    cleanProfile(spike, 100, true);
    EXPECT_EQ(spike, (std::vector<int>{4, 4, 5, 5, 5, 6, 6}));
    std::vector<int> gaps{-1, 2, -1, -1, 8, -1, -1};
    cleanProfile(gaps, 100, false);
    EXPECT_EQ(gaps, (std::vector<int>{0, 2, 4, 6, 8, 4, 0}));  // a trailing gap falls to 0
    std::vector<int> tall{3, 40, 3};
    cleanProfile(tall, 10, true);
    EXPECT_EQ(tall, (std::vector<int>{3, 3, 3}));
}

TEST(CheckBarlineStroke, InkOnBothSidesIsNoBarLine) {
    TwoStaves s;
    drawVertical(s.page, 1000, 200, 282, 3);  // a bar line of the upper stave
    drawVertical(s.page, 1300, 200, 282, 3);  // a stroke between two dark blocks
    s.page.fill(1285, 210, 1300, 272);
    s.page.fill(1303, 230, 1318, 272);
    const PageRuns runs = s.runs();
    EXPECT_EQ(checkBarlineStroke(s.list[0], Rect{990, 200, 1013, 282}, 20, runs), 1);
    EXPECT_EQ(checkBarlineStroke(s.list[0], Rect{1290, 200, 1313, 282}, 20, runs), -1);
}

TEST(MergeGapBarlines, StrokesOfOneSystemMergeIntoTheFirstStavesRow) {
    TwoStaves s;
    StaveGeometry third = s.list[1];
    for (auto& p : third.points)
        for (auto& y : p.y) y += 180;
    third.systemLinks = kSystemJoinedAbove;
    s.list[1].systemLinks |= kSystemJoinedBelow;
    s.list.staves.push_back(third);
    const PageRuns runs = s.runs();
    BarlineTable space;
    // Gap strokes above stave 1 and above stave 2: two at x 1000 and 1002 (one bar line through
    // both gaps) and one at 1600 of stave 2 alone.
    space.row(1).append({1000, 286, 1003, 376, 2});
    space.row(1).append({1300, 286, 1303, 376, 0});  // kind 0: dropped
    space.row(2).append({1002, 466, 1005, 556, 2});
    space.row(2).append({1600, 466, 1603, 556, 4});
    mergeSystemGapBarlines(s.list, space, runs);
    const BarlineRow& merged = space.row(0);
    ASSERT_EQ(merged.entryCount(), 2);
    EXPECT_EQ(merged.entry(1).x0, 1000);
    EXPECT_EQ(merged.entry(1).kind, kGapMerged);
    EXPECT_EQ(merged.entry(1).y0, 200 - 4);
    EXPECT_EQ(merged.entry(2).x0, 1600);
    EXPECT_EQ(s.list[0].projectionMode, 2);
    EXPECT_EQ(s.list[1].invSlope, 32767);
    // The member staves keep their own entries.
    EXPECT_EQ(space.row(2).entryCount(), 2);
}

TEST(MergeGapBarlines, AMergedRowStopsAtItsLastSlot) {
    // 240 distinct gap strokes in a system of three staves: the first stave's row takes 149 and
    // the other rows keep theirs.
    TwoStaves s;
    StaveGeometry third = s.list[1];
    for (auto& p : third.points)
        for (auto& y : p.y) y += 180;
    s.list[1].systemLinks |= kSystemJoinedBelow;
    s.list.staves.push_back(third);
    const PageRuns runs = s.runs();
    BarlineTable space;
    for (int k = 0; k < 120; ++k) {
        space.row(1).append({300 + 15 * k, 286, 302 + 15 * k, 376, 2});
        space.row(2).append({307 + 15 * k, 466, 309 + 15 * k, 556, 2});
    }
    const BarlineRow before = space.row(1);
    mergeSystemGapBarlines(s.list, space, runs);
    EXPECT_EQ(space.row(0).entryCount(), kMaxBarlineEntries);
    EXPECT_EQ(space.row(1).header.end, before.header.end);
    EXPECT_EQ(space.row(1).slots, before.slots);
}

TEST(BarlineRow, AFullRowRefusesInserts) {
    BarlineRow row;
    EXPECT_EQ(row.entryCount(), 0);
    for (int i = 0; i < kMaxBarlineEntries; ++i) ASSERT_TRUE(row.append({i, 0, i + 1, 10, kBarThin}));
    EXPECT_EQ(row.header.end, kBarlineRowSlots);
    EXPECT_FALSE(row.append({500, 0, 501, 10, kBarThin}));
    EXPECT_FALSE(row.insertAt(1, {500, 0, 501, 10, kBarThin}));
    EXPECT_EQ(row.entry(kMaxBarlineEntries).x0, kMaxBarlineEntries - 1);

    BarlineRow small;
    small.append({10, 0, 11, 5, 1});
    small.append({30, 0, 31, 5, 1});
    ASSERT_TRUE(small.insertAt(2, {20, 0, 21, 5, 1}));
    EXPECT_EQ(small.entry(2).x0, 20);
    EXPECT_EQ(small.entry(3).x0, 30);
    EXPECT_FALSE(small.insertAt(5, {40, 0, 41, 5, 1}));
}

}  // namespace
}  // namespace recognition::page
