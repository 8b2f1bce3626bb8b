// The view's scroll arithmetic: long scores scroll in units of several pixels and still stop
// exactly at their last row; moves never leave the range.
#include <gtest/gtest.h>

#include "view/page_layout.h"
#include "view/scroll_math.h"

namespace view {
namespace {

// At 1:1 the zoomed extent equals the extent passed in, so the expected ends can be written as
// plain differences such as 100'000 - 600.
const platform::ZoomRatio kOne(1, 1);

TEST(ViewScroller, ALongScoreReachesItsEndExactly) {
    ViewScroller s;
    s.setClientSize(800, 600);
    s.SetScrollExtent(2000, 100'000, kOne);
    // A bar range of at most 32767 can't count 100'000 pixels one by one, so a bar unit has to
    // cover several; the true position must still reach 99'400.
    EXPECT_GT(s.y().factor, 1);
    EXPECT_LE(s.y().range, 32767);
    s.OnScroll(-1, kBottom);
    EXPECT_EQ(s.GetTrueScrollPosition().y, 100'000 - 600);
    // Line and page moves in either direction stay inside the range.
    for (int i = 0; i < 50; ++i) s.OnScroll(-1, kPageDown);
    EXPECT_EQ(s.GetTrueScrollPosition().y, 100'000 - 600);
    s.OnScroll(-1, kLineUp);
    EXPECT_EQ(s.GetTrueScrollPosition().y, 100'000 - 600 - 60);
    for (int i = 0; i < 400; ++i) s.OnScroll(-1, kPageUp);
    EXPECT_EQ(s.GetTrueScrollPosition().y, 0);
    // Walking down by lines passes every position a line apart and ends at the last row.
    int last = -1;
    // From 0 the walk needs 99'400 / 60 steps: 1656 full lines reach 99'360 and the next is cut to
    // 40 pixels. The remaining passes push against the end and must stay there.
    for (int i = 0; i < 2000; ++i) {
        s.OnScroll(-1, kLineDown);
        const int y = s.GetTrueScrollPosition().y;
        ASSERT_LE(y, 100'000 - 600);
        // The last alternative lets the first pass through, when last is still -1 and there is no
        // earlier position to compare with.
        ASSERT_TRUE(y == last + 60 || y == 100'000 - 600 || last < 0) << i;
        last = y;
    }
    EXPECT_EQ(last, 100'000 - 600);
}

TEST(ViewScroller, NothingMovesAtTheStartOrToTheSamePlace) {
    ViewScroller s;
    s.setClientSize(800, 600);
    s.SetScrollExtent(2000, 100'000, kOne);
    // Starts at a value that can't be the answer, so a call that left it unwritten would fail the
    // check.
    platform::Point moved{1, 1};
    s.ScrollByAmount(0, -10, false, &moved);
    EXPECT_EQ(moved, (platform::Point{0, 0}));
    EXPECT_EQ(s.GetTrueScrollPosition(), (platform::Point{0, 0}));
    EXPECT_EQ(s.ScrollByAmount(0, 0, true), 0) << "an absolute move to where it is";
    s.ScrollByAmount(0, 1234, false, &moved);
    // The reported move is that of the contents, opposite in sign to the change of position.
    EXPECT_EQ(moved.y, -1234);
    EXPECT_EQ(s.GetTrueScrollPosition().y, 1234);
    const platform::Point c = s.GetScrollCorrection();
    EXPECT_EQ(c.y + s.y().position, 1234) << "bar position plus correction is the true position";
}

TEST(ViewScroller, AScoreThatFitsDoesNotScroll) {
    ViewScroller s;
    s.setClientSize(800, 600);
    s.SetScrollExtent(500, 400, kOne);
    EXPECT_EQ(s.y().limit(), 0);
    s.OnScroll(kBottom, kBottom);
    s.ScrollByAmount(50, 50, false);
    EXPECT_EQ(s.GetTrueScrollPosition(), (platform::Point{0, 0}));
}

TEST(ViewScroller, ZoomKeepsTheCentre) {
    ViewScroller s;
    s.setClientSize(400, 300);
    s.SetScrollExtent(2550, 3300, platform::ZoomRatio(25, 100));
    s.ScrollToTruePosition(100, 200);
    // Both are read before the new extent is set, because CenterOnPoint needs the old zoomed
    // extent and the old position to find the old centre.
    const platform::Point before = s.GetZoomedExtent(), at = s.GetTrueScrollPosition();
    const platform::Point centre{at.x + 200, at.y + 150};
    s.SetScrollExtent(2550, 3300, platform::ZoomRatio(50, 100));
    s.CenterOnPoint(before, at);
    const platform::Point now = s.GetTrueScrollPosition();
    // The centre (300, 350) should land near (600, 700). The 2 pixels allow for rounding: a
    // quarter of 2550 is 637.5.
    EXPECT_NEAR(now.x + 200, centre.x * 2, 2);
    EXPECT_NEAR(now.y + 150, centre.y * 2, 2);

    // A page that fitted the window (its extent is the window's) zooms in from its top left.
    s.setClientSize(800, 900);
    // 3200 x 3600 at 25 % is exactly the 800 x 900 window.
    s.SetScrollExtent(3200, 3600, platform::ZoomRatio(25, 100));
    const platform::Point fitted = s.GetZoomedExtent();
    s.SetScrollExtent(2550, 3300, platform::ZoomRatio(50, 100));
    s.CenterOnPoint(fitted, {0, 0});
    EXPECT_EQ(s.GetTrueScrollPosition(), (platform::Point{0, 0}));
}

TEST(PageLayout, PagesFollowEachOtherWithAGapAndPointsInTheGapBelongAbove) {
    const std::vector<PageSize> pages(3, PageSize{2550, 3300});
    const platform::ZoomRatio quarter(25, 100);
    const ViewLayout v = layoutPages(pages, kVertical, 1, quarter, {800, 600});
    ASSERT_EQ(v.pages.size(), 3u);
    EXPECT_EQ(v.pages[0].rect.top, 25);  // half a gap of 200, at 25 %
    // In pixels: 25 above the first page, 825 for the page (3300 at 25 %) and 50 for a whole gap,
    // so page 2 starts at 900.
    EXPECT_EQ(v.pages[1].rect.top, 25 + 825 + 50);
    EXPECT_EQ(v.extent.y, 3 * (3300 + 200));
    EXPECT_EQ(v.LocatePageAtPoint(0), 0);
    EXPECT_EQ(v.LocatePageAtPoint(25 + 825 + 10), 0) << "the gap below page 1";
    EXPECT_EQ(v.LocatePageAtPoint(v.pages[1].rect.top), 1);
    EXPECT_EQ(v.LocatePageAtPoint(1'000'000), 2) << "below the last page";
    const ViewLayout h = layoutPages(pages, kHorizontal, 1, quarter, {800, 600});
    // The sum is scaled once, as adding separately rounded parts could differ by a pixel.
    EXPECT_EQ(h.pages[1].rect.left, quarter.Scale(100 + 2550 + 200));
    const ViewLayout single = layoutPages(pages, kPageMode, 2, quarter, {800, 900});
    ASSERT_EQ(single.pages.size(), 1u);
    EXPECT_EQ(single.pages[0].number, 2);
    // The extent is in unzoomed units: 900 pixels at 25 % are 3600, more than the page's 3300.
    EXPECT_EQ(single.extent.y, 3600) << "a page smaller than the window scrolls as the window";
}

}  // namespace
}  // namespace view
