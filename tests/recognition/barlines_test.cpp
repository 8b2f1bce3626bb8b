// Bar-line detection on drawn pages and on tables built in code: candidate runs, the in-stave test,
// repeat dots, thickness classes, the system merge and the grouping into visible bar lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drawn_page.h"
#include "recognition/page/barline_detection.h"
#include "recognition/page/repeat_barlines.h"
#include "recognition/page/staff_lines.h"
#include "recognition/page/system_barlines.h"

namespace recognition::page {
namespace {

using test_pages::DrawnPage;
using test_pages::StaveDrawing;
using test_pages::drawVertical;

TEST(ColumnRuns, KeepsTheFirst99Runs) {
    std::vector<int> counts(600, 0);
    for (int i = 0; i < 150; ++i) counts[std::size_t(4 * i)] = 10;
    CandidateRunTable table;
    EXPECT_EQ(extractColumnRuns(5, Rect{100, 0, 700, 50}, counts, table), kMaxCandidateRuns);
    EXPECT_EQ(table.front().x, 100);
    EXPECT_EQ(table.back().x, 100 + 4 * 98);
    EXPECT_EQ(table.back().width, 1);
}

// One stave at 300 dpi (spacing 20, lines 2 px) from x 200 to 2300, with strokes drawn on it.
struct StrokeCase {
    const char* name;
    int x;
    int width;
    int fromLine;   // top of the stroke: y of this line (0 top) minus `above` pixels
    int above;
    int toLine;     // bottom: y of this line plus `below` pixels
    int below;
    bool found;
    enum class Beside { Nothing, HollowHeadAtTop, DynamicTouchingBelow } beside = Beside::Nothing;
};

// A half note's hollow head centred on the top end of a down stem drawn at x, right of the stem.
void drawHollowHead(DrawnPage& page, int x, int y) {
    const int cx = x + 11;
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -12; dx <= 12; ++dx) {
            const double r = (dx * dx) / 144.0 + (dy * dy) / 64.0;
            if (r <= 1.0 && r >= 0.45) page.set(cx + dx, y + dy);
        }
}

// An italic dynamic letter whose top joins the lower end of a stroke at x inside the stave and whose
// slanting stem and cross stroke run on below it, left of the stroke's columns.
void drawDynamicBelow(DrawnPage& page, int x, int bottomLine) {
    for (int y = bottomLine - 4; y < bottomLine + 45; ++y) {
        const int right = x + 3 - (y - bottomLine + 4) / 3;
        page.fill(right - 6, y, right, y + 1);
    }
    page.fill(x - 20, bottomLine + 9, x + 1, bottomLine + 11);
}

const StrokeCase kStrokeCases[] = {
    {"thin_bar_line", 1200, 3, 0, 0, 4, 2, true},
    {"stem_above_the_stave", 1200, 3, 0, 40, 4, 2, false},
    {"stroke_after_the_start", 230, 3, 0, 0, 4, 2, false},
    {"sixteen_columns_wide", 1200, 16, 0, 0, 4, 2, false},
    {"short_stroke_of_a_single_stave", 1200, 3, 1, 0, 4, 2, false},
    {"half_note_stem_down_from_the_top_line", 1200, 3, 0, 0, 3, 10, false, StrokeCase::Beside::HollowHeadAtTop},
    {"bar_line_a_dynamic_touches_below", 1200, 3, 0, 0, 4, 2, true, StrokeCase::Beside::DynamicTouchingBelow},
};

class InStaveStrokes : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(InStaveStrokes, OnlyBarLinesAreKept) {
    const StrokeCase& c = GetParam();
    DrawnPage page(2550, 1000, 300);
    StaveDrawing st{200, 2300, 400, 20, 2};
    st.draw(page);
    drawVertical(page, 2297, 400, 482, 3);  // the closing bar line
    const int y0 = int(st.top) + 20 * c.fromLine - c.above;
    const int y1 = int(st.top) + 20 * c.toLine + c.below;
    drawVertical(page, c.x, y0, y1, c.width);
    if (c.beside == StrokeCase::Beside::HollowHeadAtTop) drawHollowHead(page, c.x, int(st.top));
    if (c.beside == StrokeCase::Beside::DynamicTouchingBelow) drawDynamicBelow(page, c.x, int(st.top) + 80);
    const PageRuns runs = *buildPageRuns(page.view()).runs;
    StaffFinderResult staves = findStaffLines(runs);
    ASSERT_EQ(staves.staves.count(), 1);
    PageBarlines tables;
    std::vector<StageMessage> messages;
    ASSERT_TRUE(findBarlines(runs, staves.staves, tables, messages));
    const BarlineRow& row = tables.onPage.row(0);
    bool found = false, closing = false;
    for (int j = 1; j < row.header.end; ++j) {
        found = found || std::abs(row.entry(j).x0 - c.x) <= 2;
        closing = closing || std::abs(row.entry(j).x0 - 2297) <= 3;
    }
    EXPECT_EQ(found, c.found) << dump(row);
    EXPECT_TRUE(closing) << dump(row);
}

INSTANTIATE_TEST_SUITE_P(Strokes, InStaveStrokes, ::testing::ValuesIn(kStrokeCases),
                         [](const ::testing::TestParamInfo<StrokeCase>& info) { return std::string(info.param.name); });

// Thick-thin bar lines with two dots right of them; `inkInFirstSpace` adds a blot in the top space.
BarlineRow repeatRow(bool inkInFirstSpace, StaveGeometry& stave, PageRuns& runs) {
    DrawnPage page(2550, 1000, 300);
    StaveDrawing st{200, 2300, 400, 20, 2};
    st.draw(page);
    drawVertical(page, 1200, 400, 482, 10);
    drawVertical(page, 1216, 400, 482, 3);
    page.fill(1226, 425, 1234, 434);  // dots in spaces 2 and 3
    page.fill(1226, 445, 1234, 454);
    if (inkInFirstSpace) page.fill(1226, 406, 1234, 414);
    runs = *buildPageRuns(page.view()).runs;
    StaveSystemList list = findStaffLines(runs).staves;
    stave = list[0];
    stave.columnPeak = 10;
    BarlineRow row;
    row.append({1200, 396, 1210, 486, kBarThick});
    row.append({1216, 396, 1219, 486, kBarThin});
    return row;
}

TEST(RepeatDots, DotsInTheMiddleSpacesMarkTheThinLine) {
    for (const bool ink : {false, true}) {
        SCOPED_TRACE(ink);
        StaveGeometry stave;
        PageRuns runs;
        BarlineRow row = repeatRow(ink, stave, runs);
        BarlineEntry thin = row.entry(2);
        EXPECT_EQ(findRepeatDots(thin, +1, 16, stave, runs), !ink);
        EXPECT_EQ((thin.kind & kBarRepeatDots) != 0, !ink);
        EXPECT_EQ(pairBarlineCode(row.entry(1), thin, 4), ink ? kBarCodeDouble : kBarCodeRepeatStart);
    }
}

TEST(Thickness, TwoClearWidthsMakeTwoClasses) {
    struct Case {
        int thinWidth, wideWidth;
        int wideClass;
    };
    for (const Case c : {Case{3, 8, kBarThick}, Case{3, 5, kBarThin}}) {
        BarlineTable table;
        for (int t = 0; t < 2; ++t) {
            table.row(t).append({100, 0, 100 + c.thinWidth, 80, kBarAccepted});
            table.row(t).append({500, 0, 500 + c.wideWidth, 80, kBarAccepted});
            table.row(t).append({900, 0, 900 + c.thinWidth, 80, kBarAccepted});
        }
        PageRuns runs;
        classifySystemBarlineThickness(0, 2, table, runs);
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(table.row(t).entry(1).kind, kBarThin);
            EXPECT_EQ(table.row(t).entry(2).kind, c.wideClass) << c.wideWidth;
        }
    }
}

// Four staves one above the other, joined into one system.
StaveSystemList fourStaves() {
    StaveSystemList list;
    for (int t = 0; t < 4; ++t) {
        StaveGeometry st;
        st.spacing = 20;
        st.leftX = 100;
        st.rightX = 2000;
        st.pointCount = 2;
        st.points[0] = {100, {200 * t + 100, 200 * t + 120, 200 * t + 140, 200 * t + 160, 200 * t + 180}};
        st.points[1] = {2000, st.points[0].y};
        st.systemLinks = (t > 0 ? kSystemJoinedAbove : 0) | (t < 3 ? kSystemJoinedBelow : 0);
        list.staves.push_back(st);
    }
    return list;
}

TEST(SystemMerge, ABarLineOfMostStavesIsFilledInAndOneOfFewIsDropped) {
    const StaveSystemList list = fourStaves();
    BarlineTable table;
    for (int t = 0; t < 4; ++t) {
        table.row(t).append({500, 0, 503, 80, kBarThin});
        if (t != 2) table.row(t).append({900 + t, 0, 903 + t, 80, kBarThin});  // three of four
        if (t == 1) table.row(t).append({1300, 0, 1303, 80, kBarThin});         // one of four
        table.row(t).append({1800, 0, 1803, 80, kBarThin});
    }
    PageRuns runs;
    mergeSystemBarlines(list, table, runs);
    for (int t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        const BarlineRow& row = table.row(t);
        ASSERT_EQ(row.header.end, 4) << dump(row);
        EXPECT_EQ(row.entry(1).x0, 500);
        EXPECT_EQ(row.entry(2).x0, t == 2 ? 900 : 900 + t);
        EXPECT_EQ(row.entry(3).x0, 1800);
    }
}

TEST(SystemMerge, FullRowsRefuseFilledEntries) {
    const StaveSystemList list = fourStaves();
    BarlineTable table;
    for (int t = 0; t < 4; ++t)
        for (int j = 0; j < kMaxBarlineEntries; ++j)
            if (t != 3 || j != 7) table.row(t).append({100 + 12 * j, 0, 103 + 12 * j, 80, kBarThin});
    PageRuns runs;
    runs.units.unitSmall = 1;  // a tolerance of 5 px keeps the entries 12 px apart distinct
    mergeSystemBarlines(list, table, runs);
    for (int t = 0; t < 4; ++t) EXPECT_LE(table.row(t).header.end, kBarlineRowSlots);
    EXPECT_EQ(table.row(3).entry(8).x0, 100 + 12 * 7);
}

TEST(VisibleBarlines, PairsAndTriplesAreOneBarLineAndTheOpeningLineIsNotCounted) {
    StaveGeometry stave;
    stave.leftX = 100;
    stave.rightX = 2000;
    BarlineRow row;
    row.append({80, 0, 85, 80, kBarThick});      // bracket left of the stave
    row.append({100, 0, 103, 80, kBarThin});     // opening line
    row.append({600, 0, 603, 80, kBarThin});     // single
    row.append({900, 0, 910, 80, kBarThick});    // repeat start: thick, thin with dots
    row.append({916, 0, 919, 80, kBarThin | kBarRepeatDots});
    row.append({1400, 0, 1403, 80, kBarThin});   // thin, thick, thin
    row.append({1410, 0, 1420, 80, kBarThick});
    row.append({1426, 0, 1429, 80, kBarThin});
    row.append({1985, 0, 1988, 80, kBarThin});   // final: thin, thick
    row.append({1992, 0, 2000, 80, kBarThick});
    const std::vector<VisibleBarline> bars = groupVisibleBarlines(row, stave, 4);
    std::vector<int> codes;
    for (const VisibleBarline& v : bars) codes.push_back(v.code);
    EXPECT_EQ(codes, (std::vector<int>{kBarCodeSingle, kBarCodeSingle, kBarCodeRepeatStart, kBarCodeTriple,
                                       kBarCodeFinal}));
    EXPECT_TRUE(bars.front().leading);
    EXPECT_EQ(countedBarlines(bars), 4);
}

}  // namespace
}  // namespace recognition::page

namespace recognition::page {
namespace {

TEST(StaveStartBarlines, EveryRowBeginsAtItsStave) {
    StaveSystemList list = fourStaves();
    BarlineTable table;
    table.row(0).append({160, 90, 163, 190, kBarThin});   // 60 px after the start: a leading entry
    table.row(1).append({110, 290, 113, 390, kBarThin});  // near the start: kept as it is
    table.row(2).append({100, 490, 103, 590, kBarThin});  // a start entry and one 12 px after it
    table.row(2).append({112, 490, 115, 590, kBarThin});
    PageRuns runs;
    ensureStaveStartBarlines(list, table, runs);
    EXPECT_EQ(table.row(0).header.end, 3);
    EXPECT_EQ(table.row(0).entry(1).x0, 100);
    EXPECT_EQ(table.row(0).entry(1).y0, 90);
    EXPECT_EQ(table.row(0).entry(2).x0, 160);
    EXPECT_EQ(table.row(1).header.end, 2);
    EXPECT_EQ(table.row(2).header.end, 2);
    EXPECT_EQ(table.row(2).entry(1).x0, 112);
    EXPECT_EQ(table.row(3).header.end, 2);  // an empty row gets the start entry alone
    EXPECT_EQ(table.row(3).entry(1).x0, 100);
}

}  // namespace
}  // namespace recognition::page
