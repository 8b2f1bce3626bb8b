// Staves that stop before the middle of the page: a ragged last system of one stave or a grand
// staff, a fifth, a third or half of the page wide, with and without an indent, is found with its
// ends and joins the systems like the full staves above it, also where thin print breaks its lines
// into pieces.
#include "recognition/page/short_staves.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawn_page.h"
#include "recognition/page/systems.h"

namespace recognition::page {
namespace {

using test_pages::DrawnPage;
using test_pages::StaveDrawing;

struct ShortCase {
    const char* name;
    int dpi;
    int stavesPerSystem;  // 1 or a grand staff of 2
    double widthFrac;     // of the full staves' width
    double indentFrac;    // of the full staves' width
    int wear = 0;         // thin print: every line broken about once in this many columns (StaveDrawing)
};

const ShortCase kShortCases[] = {
    {"one_stave_fifth", 300, 1, 0.2, 0.0},         {"one_stave_fifth_indented", 300, 1, 0.2, 0.1},
    {"one_stave_third", 300, 1, 1.0 / 3, 0.0},     {"one_stave_third_indented", 300, 1, 1.0 / 3, 0.12},
    {"one_stave_half", 300, 1, 0.5, 0.0},          {"one_stave_half_indented", 300, 1, 0.5, 0.1},
    {"grand_staff_fifth", 300, 2, 0.2, 0.0},       {"grand_staff_fifth_indented", 300, 2, 0.2, 0.1},
    {"grand_staff_third", 300, 2, 1.0 / 3, 0.0},   {"grand_staff_half_indented", 300, 2, 0.5, 0.15},
    {"one_stave_fifth_400dpi", 400, 1, 0.2, 0.0},  {"grand_staff_third_200dpi", 200, 2, 1.0 / 3, 0.1},
    {"grand_staff_fifth_worn", 300, 2, 0.2, 0.0, 12}, {"grand_staff_third_worn", 300, 2, 1.0 / 3, 0.1, 12},
};

// Bar lines through a system: at the ends and evenly between, joining the staves of a grand staff.
void drawSystem(DrawnPage& page, const std::vector<StaveDrawing>& staves) {
    const StaveDrawing& top = staves.front();
    const int bottom = int(staves.back().top) + 4 * staves.back().spacing + staves.back().thickness;
    const int measures = std::max(1, (top.right - top.left) / 500);
    for (int m = 0; m <= measures; ++m) {
        const int x = m == measures ? top.right - 3 : top.left + (top.right - top.left) * m / measures;
        if (staves.size() > 1 || m > 0) test_pages::drawVertical(page, x, int(top.top), bottom, 3);
    }
}

class ShortStaveTable : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortStaveTable, FindsTheShortLastSystemWithItsEnds) {
    const ShortCase& c = GetParam();
    DrawnPage page(int(8.5 * c.dpi), 11 * c.dpi, c.dpi);
    const int spacing = c.dpi * 20 / 300;
    const int left = page.width() * 8 / 100;
    const int right = page.width() * 92 / 100;
    const int fullWidth = right - left;
    const int systems = c.stavesPerSystem == 1 ? 6 : 4;
    const double period = page.height() * 0.85 / systems;
    std::vector<StaveDrawing> drawn;
    for (int s = 0; s < systems; ++s) {
        const bool last = s == systems - 1;
        std::vector<StaveDrawing> system;
        for (int k = 0; k < c.stavesPerSystem; ++k) {
            StaveDrawing st;
            st.left = left + (last ? int(c.indentFrac * fullWidth) : 0);
            st.right = last ? st.left + int(c.widthFrac * fullWidth) : right;
            st.spacing = spacing;
            st.thickness = std::max(1, c.dpi / 150);
            st.top = page.height() * 0.08 + s * period + k * 10 * spacing;
            st.wear = c.wear;
            st.draw(page);
            system.push_back(st);
        }
        drawSystem(page, system);
        drawn.insert(drawn.end(), system.begin(), system.end());
    }
    const StaffFinderResult result = findStaffLines(*buildPageRuns(page.view()).runs);
    ASSERT_TRUE(result.found);
    const StaveSystemList& list = result.staves;
    ASSERT_EQ(list.count(), int(drawn.size()));
    const int u = pageUnitsForDpi(c.dpi).unitSmall;
    for (int i = 0; i < list.count(); ++i) {
        SCOPED_TRACE("stave " + std::to_string(i));
        const StaveDrawing& d = drawn[std::size_t(i)];
        EXPECT_NEAR(list[i].spacing, spacing, 1);
        EXPECT_NEAR(list[i].leftX, d.left, 2 * u);
        EXPECT_NEAR(list[i].rightX, d.right, spacing);
        EXPECT_NEAR(getStaveLinesAtX(list[i], (d.left + d.right) / 2).y[0], d.lineY(0, d.left), 2);
    }
    const std::vector<SystemSpan> spans = systemsOf(list);
    ASSERT_EQ(int(spans.size()), systems);
    for (const SystemSpan& span : spans) EXPECT_EQ(span.count, c.stavesPerSystem);
}

INSTANTIATE_TEST_SUITE_P(Pages, ShortStaveTable, ::testing::ValuesIn(kShortCases),
                         [](const ::testing::TestParamInfo<ShortCase>& info) { return std::string(info.param.name); });

TEST(ShortStaves, APageOfOnlyShortStavesFindsThem) {
    DrawnPage page(2550, 1600, 300);
    std::vector<StaveDrawing> drawn;
    for (const int top : {300, 900}) {
        StaveDrawing st;
        st.left = 200;
        st.right = 800;
        st.top = top;
        st.draw(page);
        drawn.push_back(st);
    }
    const StaffFinderResult result = findStaffLines(*buildPageRuns(page.view()).runs);
    ASSERT_TRUE(result.found);
    ASSERT_EQ(result.staves.count(), 2);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(result.staves[i].rightX, 800, 20) << i;
}

TEST(ShortStaves, RulesAndStavesOfAnotherSizeAreRefused) {
    // Under two full staves: a short stave of twice the line distance, then three short rules of
    // the page's line distance but five times its thickness.
    DrawnPage page(2550, 2400, 300);
    for (const int top : {300, 700}) {
        StaveDrawing st{200, 2350, double(top), 20, 2};
        st.draw(page);
    }
    StaveDrawing wide{200, 700, 1200, 40, 2};
    wide.draw(page);
    for (int k = 0; k < 3; ++k) page.fill(200, 1800 + 20 * k, 700, 1810 + 20 * k);
    StageTrace trace;
    const StaffFinderResult result = findStaffLines(*buildPageRuns(page.view()).runs, &trace);
    EXPECT_EQ(result.staves.count(), 2);
    // The second search is in the trace: its windows with their long runs.
    int windows = 0;
    for (const StageTrace::Entry& e : trace.entries())
        if (e.name.starts_with("short_staves.window_") && !e.marks.empty()) ++windows;
    EXPECT_EQ(windows, 3);
}

TEST(ShortStaves, TheMusicAreaComesFromTheStavesOrTheLongRuns) {
    DrawnPage page(2550, 1000, 300);
    StaveDrawing st{300, 900, 400, 20, 2};
    st.draw(page);
    const PageRuns runs = *buildPageRuns(page.view()).runs;
    const MusicArea fromRuns = musicAreaOf(StaveSystemList{}, runs);
    EXPECT_EQ(fromRuns.left, 300);
    EXPECT_EQ(fromRuns.right, 900);
    StaveSystemList list;
    list.staves.resize(2);
    list[0].leftX = 250, list[0].rightX = 2000;
    list[1].leftX = 400, list[1].rightX = 2300;
    const MusicArea fromStaves = musicAreaOf(list, runs);
    EXPECT_EQ(fromStaves.left, 250);
    EXPECT_EQ(fromStaves.right, 2300);
    EXPECT_EQ(shortStaveWindows(fromStaves), (std::vector<int>{250 + 2050 / 8, 250 + 2050 / 4, 250 + 3 * 2050 / 8}));
    EXPECT_TRUE(shortStaveWindows(musicAreaOf(StaveSystemList{}, *buildPageRuns(DrawnPage(500, 500, 300).view()).runs))
                    .empty());
}

}  // namespace
}  // namespace recognition::page
