// The staff finder on drawn pages: staves of many resolutions, spacings, thicknesses and skews are
// found with their lines, spacing, ends and the page skew.
#include "recognition/page/staff_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "drawn_page.h"
#include "recognition/page/line_slope.h"
#include "recognition/page/systems.h"

namespace recognition::page {
namespace {

using test_pages::DrawnPage;
using test_pages::StaveDrawing;

struct StaveCase {
    const char* name;
    int dpi;
    int spacing;
    int thickness;
    double skewDeg;
    int staves;
    bool broken;
};

// Letter pages; staves from 8 % to 92 % of the width, spread over the height.
const StaveCase kStaveCases[] = {
    {"clean_300dpi", 300, 20, 2, 0, 10, false},
    {"clean_200dpi_thin", 200, 13, 1, 0, 8, false},
    {"clean_350dpi", 350, 24, 3, 0, 12, false},
    {"clean_400dpi", 400, 28, 3, 0, 9, false},
    {"clean_600dpi", 600, 40, 5, 0, 10, false},
    {"wide_spacing_300dpi", 300, 30, 3, 0, 6, false},
    {"narrow_spacing_300dpi", 300, 12, 2, 0, 14, false},
    {"thick_lines_300dpi", 300, 22, 6, 0, 8, false},
    {"one_stave", 300, 20, 2, 0, 1, false},
    {"one_stave_600dpi", 600, 42, 4, 0, 1, false},
    {"skew_1_percent_down", 300, 20, 3, 0.573, 8, false},
    {"skew_1_percent_up", 300, 20, 3, -0.573, 8, false},
    {"skew_1_5deg_300dpi", 300, 22, 3, 1.5, 6, false},
    {"skew_2_5deg_thick_lines", 300, 22, 6, 2.5, 6, false},
    {"skew_2deg_600dpi_up", 600, 44, 8, -2.0, 6, false},
    {"skew_3deg_thin_lines", 300, 20, 2, 3.0, 8, false},
    {"skew_3deg_200dpi_up", 200, 14, 2, -3.0, 6, false},
    {"skew_3deg_350dpi_thick", 350, 24, 5, 3.0, 8, false},
    {"broken_lines_300dpi", 300, 20, 2, 0, 8, true},
    {"broken_lines_200dpi", 200, 13, 2, 0, 8, true},
    {"broken_skewed_lines", 300, 20, 3, 0.8, 8, true},
};

class StaveTable : public ::testing::TestWithParam<StaveCase> {};

TEST_P(StaveTable, FindsEveryStaveWithItsLinesEndsAndSkew) {
    const StaveCase& c = GetParam();
    DrawnPage page(int(8.5 * c.dpi), 11 * c.dpi, c.dpi);
    const PageUnits units = pageUnitsForDpi(c.dpi);
    const double slope = std::tan(c.skewDeg * M_PI / 180.0);
    const int left = page.width() * 8 / 100;
    const int right = page.width() * 92 / 100;
    const double period = page.height() * 0.8 / c.staves;
    std::vector<StaveDrawing> drawn;
    for (int i = 0; i < c.staves; ++i) {
        StaveDrawing st;
        st.left = left;
        st.right = right;
        st.spacing = c.spacing;
        st.thickness = c.thickness;
        st.slope = slope;
        st.top = page.height() * 0.1 + i * period - (slope < 0 ? slope * (right - left) : 0);
        if (c.broken)
            for (int k = 1; k <= 6; ++k) {
                const int x = left + (right - left) * k / 7 + 37 * i % 50;
                st.breaks.push_back({x, x + 2 * units.unitSmall});
            }
        st.draw(page);
        drawn.push_back(st);
    }
    const PageRunsResult built = buildPageRuns(page.view());
    ASSERT_TRUE(built.runs);
    const StaffFinderResult result = findStaffLines(*built.runs);
    ASSERT_TRUE(result.found);
    const StaveSystemList& list = result.staves;
    ASSERT_EQ(list.count(), c.staves);
    EXPECT_TRUE(result.messages.empty());
    const int u = units.unitSmall;
    // Line positions within 2 px at 300 dpi and below, the same distance on paper above.
    const double tolerance = 2.0 * std::max(1.0, c.dpi / 300.0);
    for (int i = 0; i < c.staves; ++i) {
        SCOPED_TRACE("stave " + std::to_string(i));
        const StaveGeometry& st = list[i];
        const StaveDrawing& d = drawn[std::size_t(i)];
        EXPECT_NEAR(st.spacing, c.spacing, 1);
        EXPECT_NEAR(st.leftX, d.left, 2 * u);
        EXPECT_NEAR(st.rightX, d.right, 2 * u);
        for (int x = d.left + 3 * u; x < d.right - 3 * u; x += (d.right - d.left) / 9) {
            const LinesAtX lines = getStaveLinesAtX(st, x);
            ASSERT_TRUE(lines.inside) << "x " << x;
            for (int k = 0; k < kStaveLines; ++k)
                EXPECT_NEAR(lines.y[std::size_t(k)], d.lineY(k, x), tolerance) << "line " << k << " at x " << x;
        }
        EXPECT_EQ(st.systemLinks & (kSystemJoinedAbove | kSystemJoinedBelow), 0);
    }
    // The skew word: none for a level page; otherwise the run in x per pixel of drift.
    const double drift = slope * (right - left);
    if (std::abs(drift) <= 15) {
        EXPECT_EQ(list.skewSlope, 0);
    } else {
        EXPECT_NEAR(list.skewSlope, (right - left) / drift, std::abs((right - left) / drift) * 0.1 + 1);
    }
    EXPECT_EQ(systemsOf(list).size(), std::size_t(c.staves));
}

INSTANTIATE_TEST_SUITE_P(Pages, StaveTable, ::testing::ValuesIn(kStaveCases),
                         [](const ::testing::TestParamInfo<StaveCase>& info) { return std::string(info.param.name); });

StaffFinderResult findOn(const DrawnPage& page) { return findStaffLines(*buildPageRuns(page.view()).runs); }

TEST(StaffFinder, ThinScannedLinesBrokenEveryFewColumnsKeepTheirStaves) {
    // Noise breaks each line of a thin or blurred scan every few columns, at other columns on every
    // line, so no piece of a line is long; the staves keep their lines and spacing. Their ends are
    // not held here: the end probes still stop up to a few spacings short on such lines.
    struct WornCase {
        int dpi, spacing, thickness;
        double skewDeg;
        int wear;
    };
    for (const WornCase& c : {WornCase{300, 20, 2, 0, 4}, WornCase{300, 20, 2, 0.6, 4}, WornCase{300, 16, 1, -0.3, 6},
                              WornCase{400, 27, 2, -0.4, 5}}) {
        SCOPED_TRACE("dpi " + std::to_string(c.dpi) + " spacing " + std::to_string(c.spacing) + " skew " +
                     std::to_string(c.skewDeg));
        DrawnPage page(int(8.5 * c.dpi), 11 * c.dpi, c.dpi);
        const double slope = std::tan(c.skewDeg * M_PI / 180.0);
        const int left = page.width() * 8 / 100;
        const int right = page.width() * 92 / 100;
        std::vector<StaveDrawing> drawn;
        for (int i = 0; i < 8; ++i) {
            StaveDrawing st;
            st.left = left;
            st.right = right;
            st.spacing = c.spacing;
            st.thickness = c.thickness;
            st.slope = slope;
            st.wear = c.wear;
            st.top = page.height() * (0.1 + 0.1 * i) - (slope < 0 ? slope * (right - left) : 0);
            st.draw(page);
            drawn.push_back(st);
        }
        const StaffFinderResult result = findOn(page);
        ASSERT_TRUE(result.found);
        ASSERT_EQ(result.staves.count(), 8);
        EXPECT_EQ(systemsOf(result.staves).size(), 8u);
        const double tolerance = 2.0 * std::max(1.0, c.dpi / 300.0);
        for (int i = 0; i < 8; ++i) {
            const StaveGeometry& st = result.staves[i];
            const StaveDrawing& d = drawn[std::size_t(i)];
            EXPECT_NEAR(st.spacing, c.spacing, 1) << "stave " << i;
            for (int x = left + 6 * c.spacing; x < right - 6 * c.spacing; x += (right - left) / 9) {
                const LinesAtX lines = getStaveLinesAtX(st, x);
                ASSERT_TRUE(lines.inside) << "stave " << i << " x " << x;
                for (int k = 0; k < kStaveLines; ++k)
                    EXPECT_NEAR(lines.y[std::size_t(k)], d.lineY(k, x), tolerance) << "stave " << i << " line " << k << " x " << x;
            }
        }
    }
}

TEST(StaffFinder, KeepsTheFirst36StavesOfAPageWith37) {
    DrawnPage page(2550, 4800, 300);
    for (int i = 0; i < 37; ++i) {
        StaveDrawing st;
        st.left = 200;
        st.right = 2350;
        st.top = 150 + i * 122;
        st.spacing = 14;
        st.draw(page);
    }
    const StaffFinderResult result = findOn(page);
    ASSERT_TRUE(result.found);
    EXPECT_EQ(result.staves.count(), kMaxStaves);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].textId, kStrTooManyStaves);
    EXPECT_EQ(result.messages[0].argument, 36);
    EXPECT_EQ(result.messages[0].severity, MessageSeverity::Warning);
    EXPECT_NEAR(result.staves[35].firstPoint().y[0], 150 + 35 * 122, 2);
}

TEST(StaffFinder, PagesWithoutStavesFindNothingAndSayNothing) {
    DrawnPage blank(2550, 3300, 300);
    // Long rules: one alone, two a spacing apart; a stave needs at least three lines.
    DrawnPage rules(2550, 3300, 300);
    rules.fill(200, 500, 2350, 503);
    rules.fill(200, 1500, 2350, 1502);
    rules.fill(200, 1520, 2350, 1522);
    for (const DrawnPage* page : {&blank, &rules}) {
        const StaffFinderResult result = findOn(*page);
        EXPECT_FALSE(result.found);
        EXPECT_EQ(result.staves.count(), 0);
        EXPECT_TRUE(result.messages.empty());
    }
}

TEST(StaffFinder, MusicOnTheLinesDoesNotMoveThem) {
    // Heads, stems, beams and a bar line on a stave: the lines stay where they are.
    DrawnPage page(2550, 1200, 300);
    StaveDrawing st;
    st.left = 250;
    st.right = 2300;
    st.top = 500;
    st.spacing = 20;
    st.thickness = 3;
    st.draw(page);
    for (int x = 400; x < 2200; x += 90) {
        const int head = 480 + (x / 90 % 9) * 10;
        page.fill(x, head, x + 24, head + 17);
        page.fill(x + 22, head - 70, x + 25, head + 8);
    }
    page.fill(422, 400, 1100, 410);
    page.fill(1400, 500, 1404, 583);
    const StaffFinderResult result = findOn(page);
    ASSERT_EQ(result.staves.count(), 1);
    const StaveGeometry& g = result.staves[0];
    for (int x = 300; x < 2250; x += 150) {
        const LinesAtX lines = getStaveLinesAtX(g, x);
        for (int k = 0; k < kStaveLines; ++k) EXPECT_NEAR(lines.y[std::size_t(k)], st.lineY(k, x), 2) << x;
    }
    EXPECT_NEAR(g.leftX, 250, 8);
    EXPECT_NEAR(g.rightX, 2300, 8);
}

TEST(StaffFinder, ShortStrokesBetweenStavesAreNoStaffLines) {
    // Under each stave, a short stroke in the middle of the page three quarters of a spacing below
    // the bottom line, like a slur or a rule under a chord name. The length filters drop it even
    // when no line end had to be extended.
    DrawnPage page(2066, 2750, 250);
    std::vector<StaveDrawing> drawn;
    for (int i = 0; i < 6; ++i) {
        StaveDrawing st;
        st.left = 175;
        st.right = 1893;
        st.top = 360 + 350 * i;
        st.spacing = 16;
        st.draw(page);
        page.sloped(945, 1082, st.top + 64 + 12, -0.022, 3);
        drawn.push_back(st);
    }
    const StaffFinderResult result = findOn(page);
    ASSERT_EQ(result.staves.count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(result.staves[i].spacing, 16, 1) << i;
        EXPECT_NEAR(getStaveLinesAtX(result.staves[i], 1000).y[4], drawn[std::size_t(i)].lineY(4, 1000), 2) << i;
    }
}

TEST(StaffFinder, ATraceRecordsTheStagesWithoutChangingTheResult) {
    DrawnPage page(2550, 1200, 300);
    for (const double top : {300.0, 700.0}) {
        StaveDrawing st;
        st.left = 200;
        st.right = 2350;
        st.top = top;
        st.slope = 0.01;
        st.draw(page);
    }
    const PageRuns runs = *buildPageRuns(page.view()).runs;
    StageTrace trace;
    const std::string traced = dump(findStaffLines(runs, &trace));
    EXPECT_EQ(traced, dump(findStaffLines(runs)));
    std::vector<std::string> names;
    for (const StageTrace::Entry& e : trace.entries()) names.push_back(e.name + (e.marks.empty() ? "" : " (marks)"));
    for (const char* name : {"line_slope", "long_runs.collected (marks)", "long_runs.grouped", "staves", "staves (marks)"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // The stave marks lie on the page, not on the levelled copy the finder searched.
    const StageTrace::Entry& marks = trace.entries().back();
    ASSERT_FALSE(marks.marks.empty());
    EXPECT_NEAR(marks.marks.front().y0, 300 + 0.01 * (marks.marks.front().x0 - 200), 3);
}

TEST(LineSlope, MeasuresTheStavesSlopeAndLevelsThePage) {
    for (const double slope : {0.0, 0.01, -0.025, 0.05}) {
        SCOPED_TRACE(slope);
        DrawnPage page(2550, 2000, 300);
        for (int i = 0; i < 4; ++i) {
            StaveDrawing st;
            st.left = 200;
            st.right = 2350;
            st.top = 300 + 400 * i;
            st.slope = slope;
            st.draw(page);
        }
        page.fill(1250, 250, 1253, 1900);  // a long vertical stroke through the middle
        const PageRuns runs = *buildPageRuns(page.view()).runs;
        const double measured = estimateLineSlope(runs);
        // Within one step: a row across the 6 unitLarge window.
        EXPECT_NEAR(measured, slope, 1.0 / 300);
        if (slope == 0.0) {
            EXPECT_EQ(measured, 0.0);
        }
        // On the levelled page a line keeps one row over its whole width, the page centre's row
        // moved down by the margin.
        const Levelling levelling = levellingFor(measured, runs);
        const std::optional<PageRuns> level = levelledPage(runs, levelling);
        ASSERT_TRUE(level);
        EXPECT_EQ(level->height, runs.height + 2 * levelling.margin);
        const int row = int(std::floor(300 + slope * (1275 - 200))) + levelling.margin;
        for (const int x : {300, 1275, 2250})
            EXPECT_NEAR(level->columns.record(x).start(0), row, 4) << x;
    }
}

}  // namespace
}  // namespace recognition::page
