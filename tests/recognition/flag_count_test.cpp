// Flags on stems, counted by the profile of black reach and by dark bands beside the stem.
#include "recognition/page/flag_count.h"

#include <gtest/gtest.h>

#include <cmath>

#include "drawn_page.h"

namespace recognition::page {
namespace {

using test_pages::DrawnPage;

// 300 dpi, spacing 20: stave height 80, stroke width 3, filled heads 24 wide.
const FlagMeasures kMeasures{80, 3, 24};
// An up stem three columns wide from row 100 to 200; its right side is x = 103.
const Rect kStem{100, 100, 103, 200};

// A flag stroke leaving the stem's right side at `fromRow`, widening to six pixels over its first
// rows as a flag grows out of its stem, and falling half a column per row for `rows` rows.
void drawFlag(DrawnPage& page, int fromRow, int rows) {
    for (int i = 0; i < rows; ++i) {
        const int left = kStem.right + i / 2 - 1;
        page.fill(std::max(left, kStem.right), fromRow + i, left + std::min(6, 2 + i), fromRow + i + 1);
    }
}

DrawnPage stemPage() {
    DrawnPage page(400, 300, 300);
    page.fill(kStem.left, kStem.top, kStem.right, kStem.bottom);
    return page;
}

TEST(FlagsByProfile, CountsEachGradualFlag) {
    struct {
        const char* name;
        std::vector<int> flagRows;
        int flags;
    } cases[] = {{"eighth", {100}, 1}, {"sixteenth", {100, 118}, 2}, {"no_flag", {}, 0}};
    for (const auto& c : cases) {
        DrawnPage page = stemPage();
        for (const int row : c.flagRows) drawFlag(page, row, 32);
        const PageRuns runs = *buildPageRuns(page.view()).runs;
        Rect box{-1, -1, -1, -1};
        EXPECT_EQ(countFlagsByProfile(kStem, true, box, kMeasures, runs), c.flags) << c.name;
        if (c.flags > 0) {
            EXPECT_EQ(box.left, kStem.right) << c.name;
            EXPECT_GE(box.width(), kMeasures.staveHeight / 8) << c.name;
            EXPECT_GT(box.height(), kMeasures.staveHeight / 5) << c.name;
        } else {
            EXPECT_EQ(box, (Rect{-1, -1, -1, -1})) << c.name;
        }
    }
}

// Stave lines crossing a flag hide a line's rows of it each; the flag goes on beyond them. Lines
// three rows thick (the stroke width) cross the flag of an up stem (hanging from its top) and of a
// down stem (rising from its bottom). At the end of a stave the lines stop at the closing bar line
// two spaces on, still far wider than the flag.
TEST(FlagsByProfile, StaveLinesCrossingAFlagLeaveItOneFlag) {
    struct {
        const char* name;
        bool up;
        std::vector<int> lineRows;
        int barX = 0;  // a bar line closing the stave there; 0: the lines run on
    } cases[] = {
        {"up_no_line", true, {}},
        {"up_one_line", true, {112}},
        {"up_two_lines", true, {106, 113}},
        {"down_two_lines", false, {183, 190}},
        {"up_lines_ending_at_a_bar_line", true, {106, 113}, 141},
    };
    for (const auto& c : cases) {
        DrawnPage page = stemPage();
        if (c.up) {
            drawFlag(page, 100, 32);
        } else {
            for (int i = 0; i < 32; ++i) {
                const int left = kStem.right + i / 2 - 1;
                page.fill(std::max(left, kStem.right), 199 - i, left + std::min(6, 2 + i), 200 - i);
            }
        }
        for (const int row : c.lineRows) page.fill(0, row, c.barX > 0 ? c.barX + 3 : 400, row + 3);
        if (c.barX > 0) page.fill(c.barX, 90, c.barX + 3, 210);
        const PageRuns runs = *buildPageRuns(page.view()).runs;
        Rect box;
        EXPECT_EQ(countFlagsByProfile(kStem, c.up, box, kMeasures, runs), 1) << c.name;
    }
}

// On a turned page a stem leans: its box is a column wider than its stroke. The flag of a down
// stem grows out of its foot over ten rows, then rises beside it one white column apart for a
// few rows before it curves away: half the box's width from its right side lies on the flag.
TEST(FlagsByProfile, AFlagOnALeaningStemIsRead) {
    DrawnPage page(400, 300, 300);
    page.fill(99, 100, 102, 150);  // the upper half a column left of the lower
    page.fill(100, 150, 103, 200);
    const Rect leaning{99, 100, 103, 200};
    for (int i = 0; i < 10; ++i) page.fill(102, 199 - i, 103 + i, 200 - i);
    for (int i = 10; i < 40; ++i) {
        const int left = 104 + std::max(0, i - 14) / 2;
        page.fill(left, 199 - i, left + 6, 200 - i);
    }
    const PageRuns runs = *buildPageRuns(page.view()).runs;
    Rect box;
    EXPECT_EQ(countFlagsByProfile(leaning, false, box, kMeasures, runs), 1);
}

// A speck of the scan breaks a stave line by one white pixel just right of the stem, where the
// flag leaves it: the line is still a line, and the flag is read beside it.
TEST(FlagsByProfile, AStaveLineBrokenBesideTheFlagsRootIsNoFlag) {
    DrawnPage page = stemPage();
    drawFlag(page, 104, 32);
    page.fill(0, 102, 400, 105);
    page.fill(kStem.right + 15, 102, kStem.right + 16, 105, false);
    const PageRuns runs = *buildPageRuns(page.view()).runs;
    Rect box;
    EXPECT_EQ(countFlagsByProfile(kStem, true, box, kMeasures, runs), 1);
    EXPECT_GT(box.bottom, 130);
}

TEST(FlagsByProfile, AHeadBesideTheStemIsNoFlag) {
    DrawnPage page = stemPage();
    page.fill(kStem.right, 100, kStem.right + 14, 112);
    const PageRuns runs = *buildPageRuns(page.view()).runs;
    Rect box;
    EXPECT_EQ(countFlagsByProfile(kStem, true, box, kMeasures, runs), 0);
}

TEST(FlagsByBands, HalfDarkBandsTallerThanAnEighthOfTheStaveAreFlags) {
    struct {
        const char* name;
        int bandRows;
        int bandWidth;
        int flags;
    } cases[] = {
        {"exactly_an_eighth", 10, 12, 0}, {"one_row_more", 11, 12, 1}, {"two_flags_high", 31, 12, 2},
        {"solid_block", 20, 24, 0},
    };
    for (const auto& c : cases) {
        DrawnPage page = stemPage();
        page.fill(kStem.right, 120, kStem.right + c.bandWidth, 120 + c.bandRows);
        const PageRuns runs = *buildPageRuns(page.view()).runs;
        Rect box;
        EXPECT_EQ(countFlagsByBands(kStem, true, box, kMeasures, runs), c.flags) << c.name;
        if (c.flags > 0) {
            EXPECT_EQ(box, (Rect{kStem.right, 120, kStem.right + 24, 120 + c.bandRows})) << c.name;
        }
    }
}

TEST(ProfilePeaks, PeakAndFlank) {
    const std::vector<int> v{0, 2, 5, 9, 8, 6, 4, 2, 1, 1, 5, 7, 3};
    int end = int(v.size());
    EXPECT_EQ(findProfilePeak(v, 1, end), 3);
    EXPECT_EQ(end, 9);  // stops at the first rise from a low value
    end = 4;
    EXPECT_EQ(findProfilePeak(v, 4, end), -1);
    EXPECT_TRUE(hasGradualFlank(3, v, false));
    const std::vector<int> cliff{0, 6, 8, 9, 2, 1, 1};
    EXPECT_FALSE(hasGradualFlank(3, cliff, false));
    EXPECT_TRUE(hasGradualFlank(3, cliff, true));
}

}  // namespace
}  // namespace recognition::page
