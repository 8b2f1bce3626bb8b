// System bar lines on drawn pages: the stroke tests, the decision per gap stroke, the vote that
// splits a bracket the bar lines do not support, and dots that a stroke follows.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "drawn_page.h"
#include "recognition/page/barline_detection.h"
#include "recognition/page/repeat_barlines.h"
#include "recognition/page/staff_lines.h"
#include "recognition/page/system_barline_checks.h"

namespace recognition::page {
namespace {

using test_pages::DrawnPage;
using test_pages::StaveDrawing;
using test_pages::drawVertical;

constexpr int kTop = 400;  // top row of the stave's top line; lines 20 apart, 2 thick (300 dpi)

struct Found {
    PageRuns runs;
    StaffFinderResult staves;
    PageBarlines tables;
    std::string log;
};

Found recognise(const DrawnPage& page) {
    Found f;
    f.runs = *buildPageRuns(page.view()).runs;
    f.staves = findStaffLines(f.runs);
    std::vector<StageMessage> messages;
    StageTrace trace;
    EXPECT_TRUE(findBarlines(f.runs, f.staves.staves, f.tables, messages, &trace));
    for (const StageTrace::Entry& e : trace.entries())
        if (e.name == "system-barlines" || e.name == "repeat-dots") f.log += e.text;
    return f;
}

// One stave from x 200 to 2300 with a stroke at x 1200 drawn by `draw`.
struct StrokeCase {
    const char* name;
    void (*draw)(DrawnPage&);
    int isolated;   // checkIsolatedStroke
    bool topEnd;    // checkBarlineTopEnd
    bool bottomEnd; // checkBarlineBottomEnd
};

void plainBarline(DrawnPage& p) { drawVertical(p, 1200, kTop, kTop + 82, 3); }
void stemAbove(DrawnPage& p) { drawVertical(p, 1200, kTop - 60, kTop + 82, 3); }
void stemWithHead(DrawnPage& p) {
    drawVertical(p, 1200, kTop, kTop + 82, 3);
    p.fill(1180, kTop + 62, 1202, kTop + 80);  // a filled head on the stroke's lower left
}

const StrokeCase kStrokeCases[] = {
    {"plain_bar_line", plainBarline, kStrokeBarline, true, true},
    {"stem_above_the_stave", stemAbove, kStrokeRunsOn, false, true},
    {"stem_with_a_head", stemWithHead, kStrokeRefused, true, true},
};

class StrokeChecks : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(StrokeChecks, TellBarLinesFromStems) {
    const StrokeCase& c = GetParam();
    DrawnPage page(2550, 1000, 300);
    StaveDrawing{200, 2300, kTop, 20, 2}.draw(page);
    c.draw(page);
    Found f = recognise(page);
    ASSERT_EQ(f.staves.staves.count(), 1);
    const StaveGeometry& st = f.staves.staves[0];
    const Rect box{1200, kTop, 1203, kTop + 81};
    EXPECT_EQ(checkIsolatedStroke(st, box, f.runs), c.isolated);
    const BarlineEntry e{1200, kTop - 4, 1203, kTop + 85, kBarThin};
    EXPECT_EQ(checkBarlineTopEnd(e, st, f.runs), c.topEnd);
    EXPECT_EQ(checkBarlineBottomEnd(e, st, f.runs), c.bottomEnd);
}

INSTANTIATE_TEST_SUITE_P(Isolated, StrokeChecks, ::testing::ValuesIn(kStrokeCases),
                         [](const ::testing::TestParamInfo<StrokeCase>& info) { return std::string(info.param.name); });

TEST(BarWidthAtCore, ThinThickAndBlots) {
    struct Case {
        int width;
        int blot;  // columns of a lower stroke beside the line
        int expected;
    };
    for (const Case c : {Case{3, 0, kBarThin}, Case{10, 0, kBarThick}, Case{20, 0, 0}, Case{3, 12, 0}}) {
        DrawnPage page(600, 400, 300);
        drawVertical(page, 300, 100, 200, c.width);
        if (c.blot) page.fill(300 + c.width, 120, 300 + c.width + c.blot, 190);
        const PageRuns runs = *buildPageRuns(page.view()).runs;
        EXPECT_EQ(classifyBarWidthAtCore(Rect{290, 100, 290 + 2 * c.width + 2 * c.blot + 20 - c.width, 200}, 20, runs),
                  c.expected)
            << c.width << ' ' << c.blot;
    }
}


// Staves from x 200 to 2300, 80 rows high, `gap` rows apart, joined at the left by a line through
// the whole system.
std::vector<int> drawSystem(DrawnPage& page, int staves, int gap) {
    std::vector<int> tops;
    for (int t = 0; t < staves; ++t) {
        tops.push_back(kTop + t * (80 + gap));
        StaveDrawing{200, 2300, double(tops.back()), 20, 2}.draw(page);
    }
    drawVertical(page, 200, kTop, tops.back() + 82, 3);
    drawVertical(page, 2297, kTop, tops.back() + 82, 3);
    return tops;
}

std::vector<int> xsOf(const BarlineRow& row) {
    std::vector<int> xs;
    for (int j = 1; j < row.header.end; ++j) xs.push_back(row.entry(j).x0);
    return xs;
}

TEST(SystemBarlines, AGapStrokeIsKeptOnlyWhereTheStavesHaveTheBarLine) {
    DrawnPage page(2550, 1400, 300);
    const std::vector<int> tops = drawSystem(page, 2, 120);
    for (const int x : {800, 1400}) drawVertical(page, x, kTop, tops[1] + 82, 3);
    // Strokes in the gap alone, as a stem between the staves would be.
    for (const int x : {1100, 1700}) drawVertical(page, x, tops[0] + 82, tops[1], 3);
    Found f = recognise(page);
    ASSERT_EQ(f.staves.staves.count(), 2);
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(f.staves.staves[t].barlineLinks & 2) << f.log;  // bar lines from the system pass
        EXPECT_EQ(xsOf(f.tables.onPage.row(t)), (std::vector<int>{200, 800, 1400, 2297})) << f.log;
    }
    EXPECT_NE(f.log.find("gap stroke at 1100:"), std::string::npos) << f.log;
}

// The strokes through the gap between two staves join them by bar lines when there are two,
// whatever they are: the line opening the system and the one closing it do; the opening line
// alone does not.
TEST(SystemBarlines, TwoStrokesThroughTheGapJoinTheStavesWhateverTheirKinds) {
    for (const bool closing : {false, true}) {
        SCOPED_TRACE(closing);
        DrawnPage page(2550, 1400, 300);
        const int lower = kTop + 80 + 120;
        for (const int top : {kTop, lower}) StaveDrawing{200, 2300, double(top), 20, 2}.draw(page);
        drawVertical(page, 200, kTop, lower + 82, 3);
        drawVertical(page, 2297, closing ? kTop : lower, lower + 82, 3);
        drawVertical(page, 2297, kTop, kTop + 82, 3);
        for (const int x : {800, 1400}) {
            drawVertical(page, x, kTop, kTop + 82, 3);
            drawVertical(page, x, lower, lower + 82, 3);
        }
        Found f = recognise(page);
        ASSERT_EQ(f.staves.staves.count(), 2);
        EXPECT_EQ(f.tables.space.row(1).header.end > 2, closing) << f.log;
        EXPECT_EQ((f.staves.staves[1].barlineLinks & 8) != 0, closing) << f.log;
        EXPECT_EQ((f.staves.staves[0].barlineLinks & 4) != 0, closing) << f.log;
    }
}

TEST(SystemBarlines, BracketedStavesWhoseBarLinesStopAtAGapAreSplitThere) {
    DrawnPage page(2550, 1600, 300);
    const std::vector<int> tops = drawSystem(page, 3, 120);
    for (const int x : {800, 1400, 1900}) {
        drawVertical(page, x, kTop, tops[1] + 82, 3);   // through the first two staves
        drawVertical(page, x, tops[2], tops[2] + 82, 3);// the third stave's own
    }
    Found f = recognise(page);
    ASSERT_EQ(f.staves.staves.count(), 3);
    const StaveSystemList& list = f.staves.staves;
    // The bracket keeps the first two staves together and lets the third go.
    EXPECT_TRUE(list[0].bracketLinks & kBracketJoinedBelow) << f.log;
    EXPECT_TRUE(list[1].bracketLinks & kBracketJoinedAbove) << f.log;
    EXPECT_FALSE(list[1].bracketLinks & kBracketJoinedBelow) << f.log;
    EXPECT_FALSE(list[2].bracketLinks & kBracketJoinedAbove) << f.log;
    EXPECT_FALSE(list[2].barlineLinks & 8) << f.log;
    EXPECT_NE(f.log.find("bar lines stop below stave 1"), std::string::npos) << f.log;
}

TEST(RepeatDots, AStrokeBesideTheDotsTakesThemAway) {
    for (const bool stroke : {false, true}) {
        SCOPED_TRACE(stroke);
        DrawnPage page(2550, 1000, 300);
        StaveDrawing{200, 2300, kTop, 20, 2}.draw(page);
        drawVertical(page, 1200, kTop, kTop + 82, 10);
        drawVertical(page, 1216, kTop, kTop + 82, 3);
        page.fill(1226, kTop + 25, 1234, kTop + 34);  // dots in spaces 2 and 3
        page.fill(1226, kTop + 45, 1234, kTop + 54);
        if (stroke) drawVertical(page, 1239, kTop, kTop + 42, 3);
        drawVertical(page, 2297, kTop, kTop + 82, 3);
        const Found f = recognise(page);
        const BarlineRow& row = f.tables.onPage.row(0);
        bool dots = false;
        for (int j = 1; j < row.header.end; ++j) dots = dots || (row.entry(j).kind & kBarRepeatDots);
        EXPECT_EQ(dots, !stroke) << dump(row) << f.log;
    }
}

}  // namespace
}  // namespace recognition::page
