// The page mask: fills, restored staff lines, clipping and paired swaps.
#include <gtest/gtest.h>

#include "recognition/common/page_mask.h"
#include "recognition/common/symbol_lists.h"
#include "recognition/drawn_page.h"

namespace recognition::common {
namespace {

using page::test_pages::DrawnPage;

TEST(PageMask, FillWhitesExactlyTheColumnsOfTheRectangle) {
    DrawnPage d(40, 4, 300);
    d.fill(0, 0, 40, 4);
    page::StaveSystemList none;
    PageMask mask;
    mask.init(d.view(), none, 3);
    mask.fillRect({3, 0, 12, 1});
    const page::PageView v = mask.view();
    EXPECT_EQ(v.row(0)[0], 0xFF & ~(0xFF >> 3));  // columns 3..7 white
    EXPECT_EQ(v.row(0)[1], 0xFF >> 4);            // columns 8..11 white, 12.. black
    EXPECT_EQ(v.row(1)[0], 0xFF);
    mask.fillRect({30, 2, 60, 3});  // past the right edge: up to the last column
    for (int x = 0; x < 40; ++x) EXPECT_EQ(mask.view().isBlack(x, 2), x < 30) << x;
    mask.fillRect({20, 3, 20, 4});  // no width
    EXPECT_TRUE(mask.view().isBlack(20, 3));
}

TEST(PageMask, TrebleClefGrowsAndStaffLinesComeBack) {
    DrawnPage d(200, 200, 300);
    const page::test_pages::StaveDrawing st{10, 190, 60, 20, 2, 0, {}};
    st.draw(d);
    d.fill(20, 40, 40, 160);  // a clef-like block over the stave
    page::StaveSystemList staves;
    page::StaveGeometry g;
    g.spacing = 20, g.leftX = 10, g.rightX = 190, g.pointCount = 2;
    for (int p = 0; p < 2; ++p) {
        g.points[std::size_t(p)].x = p ? 190 : 10;
        for (int k = 0; k < 5; ++k) g.points[std::size_t(p)].y[std::size_t(k)] = int(st.lineY(k, 10));
    }
    staves.staves.push_back(g);
    PageMask mask;
    const int s[] = {10};
    mask.init(d.view(), staves, 3, s);
    EXPECT_EQ(mask.lineSegments().size(), 5u * 8u);
    ClefList clefs;
    clefs.addClef(0, {20, 52, 40, 148}, 1);  // grows by 96 / 6 = 16 rows each way
    clefs.markInMask(mask);
    EXPECT_FALSE(mask.view().isBlack(30, 40));
    EXPECT_FALSE(mask.view().isBlack(30, 100));
    mask.restoreStaffLines();
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(mask.view().isBlack(30, 60 + 20 * k)) << k;
    EXPECT_FALSE(mask.view().isBlack(30, 70));
}

TEST(PageMask, SwapsInPairsLeaveThePageAsItWas) {
    DrawnPage d(64, 8, 300);
    d.fill(0, 0, 64, 8);
    page::StaveSystemList none;
    PageMask mask;
    mask.init(d.view(), none, 3);
    mask.fillRect({0, 0, 8, 8});
    {
        SwapGuard untouched(mask);
        EXPECT_TRUE(mask.view().isBlack(0, 0));
    }
    EXPECT_FALSE(mask.view().isBlack(0, 0));
    mask.swapBits();
    mask.swapBits();
    EXPECT_TRUE(mask.filledIsCurrent());
    EXPECT_FALSE(mask.view().isBlack(0, 0));
    EXPECT_TRUE(d.get(0, 0));  // the caller's page is never written
}

// The mask drawn from the page's row runs holds the page as the mask drawn from its bits does, in
// both copies, with the same staff-line segments; a fill reaching the last column and a second
// init on the same mask included.
TEST(PageMask, DrawnFromTheRunsItHoldsThePage) {
    DrawnPage d(203, 120, 300);
    const page::test_pages::StaveDrawing st{10, 190, 40, 12, 2, 0, {}};
    st.draw(d);
    d.fill(60, 20, 70, 110);
    d.fill(180, 5, 203, 9);
    for (int x = 0; x < 203; x += 3) d.set(x, 100);
    page::StaveSystemList staves;
    page::StaveGeometry g;
    g.spacing = 12, g.leftX = 10, g.rightX = 190, g.pointCount = 2;
    for (int p = 0; p < 2; ++p) {
        g.points[std::size_t(p)].x = p ? 190 : 10;
        for (int k = 0; k < 5; ++k) g.points[std::size_t(p)].y[std::size_t(k)] = int(st.lineY(k, 10));
    }
    staves.staves.push_back(g);
    const page::PageRuns runs = *page::buildPageRuns(d.view()).runs;
    const int s[] = {2};
    PageMask fromBits, fromRuns;
    fromBits.init(d.view(), staves, 3, s);
    fromRuns.init(d.view(), page::StaveSystemList{}, 3);
    fromRuns.init(runs, staves, 3, s);
    EXPECT_EQ(fromRuns.lineSegments().size(), fromBits.lineSegments().size());
    for (PageMask* m : {&fromBits, &fromRuns}) {
        m->fillRect({150, 0, 250, 50});
        m->restoreStaffLines();
    }
    auto expectAlike = [&](const char* copy) {
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 203; ++x)
                ASSERT_EQ(fromRuns.view().isBlack(x, y), fromBits.view().isBlack(x, y)) << copy << ' ' << x << ',' << y;
    };
    expectAlike("filled");
    const SwapGuard untouchedBits(fromBits), untouchedRuns(fromRuns);
    expectAlike("untouched");
    EXPECT_TRUE(fromRuns.view().isBlack(202, 6));
}

}  // namespace
}  // namespace recognition::common
