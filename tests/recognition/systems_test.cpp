// Systems from the lines that join staves: piano pages of two-stave systems, a choral system of
// three, staves that only look joined, and single staves.
#include "recognition/page/systems.h"

#include <gtest/gtest.h>

#include "drawn_page.h"
#include "recognition/page/staff_lines.h"
#include "support/golden.h"
#include "support/test_paths.h"

namespace recognition::page {
namespace {

using test_pages::DrawnPage;
using test_pages::drawVertical;
using test_pages::StaveDrawing;

constexpr int kLeft = 250;
constexpr int kRight = 2300;
constexpr int kSpacing = 20;
constexpr int kStaveHeight = 4 * kSpacing;

struct SystemDrawing {
    int top = 0;             // top line of the first stave
    int staves = 2;
    int gap = 110;           // from a stave's bottom line to the next stave's top line
    int connectorRows = -1;  // rows of the joining line in each gap; -1 the whole gap
    bool barsThroughGaps = true;

    int staveTop(int i) const { return top + i * (kStaveHeight + gap); }
    int bottom() const { return staveTop(staves - 1) + kStaveHeight + 2; }

    void draw(DrawnPage& page) const {
        for (int i = 0; i < staves; ++i) {
            StaveDrawing st;
            st.left = kLeft;
            st.right = kRight;
            st.top = staveTop(i);
            st.spacing = kSpacing;
            st.draw(page);
            // Bar lines of the stave itself.
            for (const int x : {900, 1600, kRight - 3}) drawVertical(page, x, staveTop(i), staveTop(i) + kStaveHeight + 2, 3);
            if (i + 1 < staves) {
                const int gapTop = staveTop(i) + kStaveHeight + 2;
                const int gapBottom = staveTop(i + 1);
                if (connectorRows != 0) {
                    const int rows = connectorRows < 0 ? gapBottom - gapTop : connectorRows;
                    const int from = gapTop + (gapBottom - gapTop - rows) / 2;
                    drawVertical(page, kLeft, from, from + rows, 3);
                }
                if (barsThroughGaps)
                    for (const int x : {900, 1600, kRight - 3}) drawVertical(page, x, gapTop, gapBottom, 3);
            }
        }
        // The line that opens the system runs over every stave.
        if (connectorRows != 0 || staves == 1) drawVertical(page, kLeft, staveTop(0), staveTop(0) + kStaveHeight + 2, 3);
        if (staves > 1 && connectorRows != 0)
            drawVertical(page, kLeft, staveTop(staves - 1), staveTop(staves - 1) + kStaveHeight + 2, 3);
    }
};

StaveSystemList staffsOf(const std::vector<SystemDrawing>& systems, int pageHeight = 3300) {
    DrawnPage page(2550, pageHeight, 300);
    for (const SystemDrawing& s : systems) s.draw(page);
    return findStaffLines(*buildPageRuns(page.view()).runs).staves;
}

constexpr int kJoined = kSystemJoinedAbove | kSystemJoinedBelow;

TEST(Systems, PianoPageOfTwoStaveSystems) {
    std::vector<SystemDrawing> systems;
    for (int i = 0; i < 4; ++i) systems.push_back({300 + i * 700});
    const StaveSystemList list = staffsOf(systems);
    ASSERT_EQ(list.count(), 8);
    EXPECT_EQ(systemsOf(list), (std::vector<SystemSpan>{{0, 2}, {2, 2}, {4, 2}, {6, 2}}));
    for (int i = 0; i < 8; i += 2) {
        SCOPED_TRACE("pair " + std::to_string(i / 2));
        EXPECT_EQ(list[i].systemLinks & kJoined, kSystemJoinedBelow);
        EXPECT_EQ(list[i + 1].systemLinks & kJoined, kSystemJoinedAbove);
        EXPECT_EQ(list[i].bracketLinks & 0x1E, kBracketRightBar | kBracketJoinedBelow);
        EXPECT_EQ(list[i + 1].bracketLinks & 0x1E, kBracketRightBar | kBracketJoinedAbove);
        // Joined staves start at the line that joins them.
        EXPECT_NEAR(list[i].leftX, kLeft, 8);
        EXPECT_NEAR(list[i + 1].leftX, kLeft, 8);
    }
}

TEST(Systems, PianoPageReadsAsItsGolden) {
    // The whole result in one readable view: lines at the sample points, ends, flags, systems.
    DrawnPage page(2550, 1800, 300);
    for (int i = 0; i < 2; ++i) SystemDrawing{300 + i * 700}.draw(page);
    const StaffFinderResult result = findStaffLines(*buildPageRuns(page.view()).runs);
    testing_support::expectMatchesGolden(dump(result), QV_TEST_DATA("goldens/piano_page_staves.golden.txt"));
}

TEST(Systems, ChoralSystemOfThreeIsOneRun) {
    SystemDrawing s{400};
    s.staves = 3;
    const StaveSystemList list = staffsOf({s});
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(systemsOf(list), (std::vector<SystemSpan>{{0, 3}}));
    EXPECT_EQ(list[0].bracketLinks & 0x1C, kBracketRunMember | kBracketJoinedBelow);
    EXPECT_EQ(list[1].bracketLinks & 0x1C, kBracketRunMember | kBracketJoinedBelow | kBracketJoinedAbove);
    EXPECT_EQ(list[2].bracketLinks & 0x1C, kBracketRunMember | kBracketJoinedAbove);
}

TEST(Systems, StavesWithoutAJoiningLineAreSeparate) {
    // A line covering less than 5/8 of the gap, and bar lines through the gap at the right but
    // nothing at the left.
    SystemDrawing shortLine{400};
    shortLine.connectorRows = 50;
    shortLine.barsThroughGaps = false;
    SystemDrawing barsOnly{1400};
    barsOnly.connectorRows = 0;
    const StaveSystemList list = staffsOf({shortLine, barsOnly});
    ASSERT_EQ(list.count(), 4);
    EXPECT_EQ(systemsOf(list).size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list[i].systemLinks & kJoined, 0) << i;
}

TEST(Systems, ASingleStaveIsNeverJoined) {
    SystemDrawing single{1200};
    single.staves = 1;
    const StaveSystemList list = staffsOf({single});
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list[0].systemLinks & kJoined, 0);
    EXPECT_EQ(systemsOf(list), (std::vector<SystemSpan>{{0, 1}}));
}

TEST(Systems, PairMarksCompleteWhenMostStavesCarryThem) {
    StaveSystemList list;
    list.staves.resize(6);
    for (int i = 0; i < 6; i += 2) {
        list[i].systemLinks = kSystemJoinedBelow;
        list[i + 1].systemLinks = kSystemJoinedAbove;
    }
    list[0].bracketLinks = kBracketJoinedBelow;
    list[1].bracketLinks = kBracketJoinedAbove;
    list[2].bracketLinks = kBracketJoinedBelow;
    list[3].bracketLinks = kBracketJoinedAbove;
    EXPECT_EQ(markPairedStaves(list), 3);
    EXPECT_EQ(list[4].bracketLinks, kBracketJoinedBelow);
    EXPECT_EQ(list[5].bracketLinks, kBracketJoinedAbove);

    // Half of them is not most: nothing changes.
    list[2].bracketLinks = list[3].bracketLinks = list[4].bracketLinks = list[5].bracketLinks = 0;
    markPairedStaves(list);
    EXPECT_EQ(list[4].bracketLinks, 0);

    // A pair that does not fit stops the pass.
    list[2].systemLinks = kSystemJoinedBelow | kSystemJoinedAbove;
    EXPECT_EQ(markPairedStaves(list), 2);
}

}  // namespace
}  // namespace recognition::page
