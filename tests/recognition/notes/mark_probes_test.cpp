// Articulation marks drawn above and below chords on a drawn stave: each probe finds its own mark,
// and dots of dotted notes, staff lines and line pieces are not taken for marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "recognition/notes/mark_probes.h"
#include "recognition/notes/note_drawing.h"

namespace recognition::notes {
namespace {

using test_notes::DrawnPage;
using test_notes::NotePage;

using test_notes::strokeLine;

void dot(DrawnPage& d, double cx, double cy) { test_notes::drawEllipse(d, cx, cy, 3, 3, true, 0); }

// An engraved fermata arch over (cx, baseY): 50 px wide and 20 high, its crown flat for some 20 px
// and 7 px thick, thinning to 4 px at its feet; the dot inside.
void engravedFermata(DrawnPage& d, double cx, double baseY) {
    auto inside = [](double dx, double dy, double rx, double ry) {
        return std::pow(std::abs(dx) / rx, 3) + std::pow(std::abs(dy) / ry, 3) <= 1;
    };
    for (int y = int(baseY) - 21; y <= int(baseY); ++y)
        for (int x = int(cx) - 26; x <= int(cx) + 26; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - baseY;
            if (dy <= 0 && inside(dx, dy, 25, 20) && !inside(dx, dy, 21, 13)) d.set(x, y);
        }
    dot(d, cx, baseY - 5);
}

// The marks, drawn around a head centred at hx: above for a down stem, below for an up stem.
void accent(DrawnPage& d, double hx, double y) { test_notes::drawAccent(d, hx + 14, y); }  // y: the tip's row
void roof(DrawnPage& d, double hx, double apexY, bool apexUp) {
    const double feet = apexUp ? apexY + 18 : apexY - 18;
    strokeLine(d, hx, apexY, hx - 11, feet, 3);
    strokeLine(d, hx, apexY, hx + 11, feet, 3);
}
void fermata(DrawnPage& d, double hx, double baseY, bool above) { test_notes::drawFermata(d, hx, baseY, above); }
void dash(DrawnPage& d, double hx, int y) { d.fill(int(hx) - 13, y, int(hx) + 13, y + 3); }
void downBow(DrawnPage& d, double hx, int y) {
    d.fill(int(hx) - 12, y, int(hx) + 13, y + 5);
    d.fill(int(hx) - 12, y, int(hx) - 9, y + 20);
    d.fill(int(hx) + 10, y, int(hx) + 13, y + 20);
}

struct DrawnChord {
    NotePage page;
    StemRecord chord;
    double hx = 0;
};

// A filled head at `step`; a down stem (marks above) or an up stem (marks below).
void makeChord(DrawnChord& c, int step, bool down, const std::function<void(DrawnPage&, double)>& marks) {
    const int stemX = 500;
    c.hx = down ? stemX + 14 : stemX - 11;
    c.page.head(c.hx, step);
    const int y = int(c.page.stepY(step));
    if (down) c.page.stem(stemX, y, y + 70);
    else c.page.stem(stemX, y - 70, y + 2);
    marks(c.page.drawn, c.hx);
    c.page.finish();
    c.chord.stemBox = down ? Rect{stemX, y, stemX + 3, y + 70} : Rect{stemX, y - 70, stemX + 3, y + 2};
}

struct MarkCase {
    const char* name;
    int step;
    bool down;
    bool bowing;
    unsigned expected;
    std::function<void(DrawnPage&, double)> draw;
};

class Marks : public ::testing::TestWithParam<MarkCase> {};

TEST_P(Marks, FoundAroundAnalysedChord) {
    const MarkCase& m = GetParam();
    DrawnChord c;
    makeChord(c, m.step, m.down, m.draw);
    ASSERT_TRUE(c.chord.analyseChord(c.page.metrics)) << m.name;
    // The final stem check looks for the marks of the chord as it stays.
    ASSERT_FALSE(c.chord.failsStemCheck(c.page.metrics, m.bowing)) << m.name << "\n" << dump(c.chord);
    EXPECT_EQ(c.chord.markFlags, m.expected) << m.name << "\n" << dump(c.chord);
    for (int k = 0; k < kMaxMarks; ++k)
        if (m.expected & (1u << k)) {
            const Rect& r = c.chord.markRects[std::size_t(k)];
            EXPECT_FALSE(r.isEmpty()) << m.name;
            // The mark lies beyond the head on its side.
            if (m.down) {
                EXPECT_LE(r.bottom, c.chord.headsBox.top + 1) << m.name;
            } else {
                EXPECT_GE(r.top, c.chord.headsBox.bottom - 1) << m.name;
            }
        }
}

const MarkCase kMarks[] = {
    {"staccato above", 131, true, false, kMarkStaccatoAbove, [](DrawnPage& d, double hx) { dot(d, hx, 234); }},
    {"staccato below", 131, false, false, kMarkStaccatoBelow, [](DrawnPage& d, double hx) { dot(d, hx, 268); }},
    {"tenuto above", 131, true, false, kMarkTenutoAbove, [](DrawnPage& d, double hx) { dash(d, hx, 232); }},
    {"tenuto below", 131, false, false, kMarkTenutoBelow, [](DrawnPage& d, double hx) { dash(d, hx, 266); }},
    {"accent above", 131, true, false, kMarkAccentAbove, [](DrawnPage& d, double hx) { accent(d, hx, 175); }},
    {"accent below", 131, false, false, kMarkAccentBelow, [](DrawnPage& d, double hx) { accent(d, hx, 305); }},
    {"soft accent above", 131, true, false, kMarkSoftAccentAbove, [](DrawnPage& d, double hx) { roof(d, hx, 160, true); }},
    {"soft accent below", 131, false, false, kMarkSoftAccentBelow, [](DrawnPage& d, double hx) { roof(d, hx, 320, false); }},
    {"fermata above", 131, true, false, kMarkFermataAbove, [](DrawnPage& d, double hx) { fermata(d, hx, 192, true); }},
    {"fermata below", 131, false, false, kMarkFermataBelow, [](DrawnPage& d, double hx) { fermata(d, hx, 290, false); }},
    {"engraved fermata with a flat crown", 131, true, false, kMarkFermataAbove,
     [](DrawnPage& d, double hx) { engravedFermata(d, hx, 192); }},
    {"down-bow", 131, true, true, kMarkDownBow, [](DrawnPage& d, double hx) { downBow(d, hx, 165); }},
    {"up-bow", 131, true, true, kMarkUpBow, [](DrawnPage& d, double hx) { roof(d, hx, 190, false); }},
    {"bow signs need the option", 131, true, false, 0, [](DrawnPage& d, double hx) { downBow(d, hx, 165); }},
    // Several marks on one chord.
    {"accent and staccato above", 131, true, false, kMarkAccentAbove | kMarkStaccatoAbove,
     [](DrawnPage& d, double hx) { accent(d, hx, 175), dot(d, hx, 234); }},
    {"soft accent and tenuto below", 131, false, false, kMarkSoftAccentBelow | kMarkTenutoBelow,
     [](DrawnPage& d, double hx) { roof(d, hx, 320, false), dash(d, hx, 266); }},
    {"a fermata hides the staccato search", 131, true, false, kMarkFermataAbove,
     [](DrawnPage& d, double hx) { fermata(d, hx, 192, true), dot(d, hx, 234); }},
    // The up stem ends at row 180: the upper dot lies in the window above it.
    {"dots on both sides: the lower one", 131, false, false, kMarkStaccatoBelow,
     [](DrawnPage& d, double hx) { dot(d, hx, 268), dot(d, hx + 11, 172); }},
    // What must not be taken.
    {"nothing but staff lines, head in a space", 131, false, false, 0, [](DrawnPage&, double) {}},
    {"nothing but staff lines, head on a line", 134, true, false, 0, [](DrawnPage&, double) {}},
    {"dot of a dotted note in its space", 131, false, false, 0, [](DrawnPage& d, double hx) { dot(d, hx + 24, 250); }},
    {"dot of a dotted note on a line", 130, true, false, 0, [](DrawnPage& d, double hx) { dot(d, hx + 24, 250); }},
    {"a line piece wider than two heads", 131, false, false, 0,
     [](DrawnPage& d, double hx) { d.fill(int(hx) - 40, 268, int(hx) + 40, 270); }},
    // Below the stave: a dot alone is a mark, a dot among the letters of a lyric is none, a dot
    // beside a taller sign (a note's accidental) stays a mark.
    {"staccato below the stave", 127, false, false, kMarkStaccatoBelow, [](DrawnPage& d, double hx) { dot(d, hx, 308); }},
    {"a letter right of the dot below the stave", 123, false, false, 0,
     [](DrawnPage& d, double hx) { dot(d, hx + 5, 348), d.fill(int(hx) + 16, 340, int(hx) + 24, 356); }},
    {"a letter left of the dot below the stave", 123, false, false, 0,
     [](DrawnPage& d, double hx) { dot(d, hx - 8, 348), d.fill(int(hx) - 24, 340, int(hx) - 16, 356); }},
    {"a tall sign beside the dot below the stave", 123, false, false, kMarkStaccatoBelow,
     [](DrawnPage& d, double hx) { dot(d, hx - 8, 348), d.fill(int(hx) - 24, 322, int(hx) - 20, 374); }},
};
INSTANTIATE_TEST_SUITE_P(Drawn, Marks, ::testing::ValuesIn(kMarks), [](const ::testing::TestParamInfo<MarkCase>& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST(Marks, TenutoOnALedgerLineIsCleared) {
    StemRecord s;
    s.markFlags = kMarkTenutoBelow | kMarkStaccatoAbove;
    s.markRects[std::size_t(markRectIndex(kMarkTenutoBelow))] = {100, 300, 130, 302};
    common::StaveMetrics m;
    m.staveHeight = 80;  // lines grow by (80 + 5) / 10 = 8 rows
    EXPECT_FALSE(s.clearCoveredMarks({100, 280, 130, 282}, m));
    EXPECT_TRUE(s.clearCoveredMarks({100, 295, 130, 297}, m));
    EXPECT_EQ(s.markFlags, unsigned(kMarkStaccatoAbove));
    EXPECT_FALSE(s.clearCoveredMarks({100, 295, 130, 297}, m));  // no tenuto left
}

TEST(Marks, ProbesWithoutPageOrBuffersFindNothing) {
    common::StaveMetrics m;
    Rect a, b;
    EXPECT_EQ(findStaccatoMark({10, 10, 40, 40}, 10, m, a, b), 0u);
    StemRecord s;
    s.stemBox = {10, 10, 13, 80};
    EXPECT_EQ(s.findMarks(m), 0);
}

TEST(Marks, StaccatoDotSizeFollowsTheUnit) {
    // A dot 6 px across: taken with unit 10 (sizes 4..7), refused with unit 6 (at most 6 - 2 = 4).
    NotePage p;
    dot(p.drawn, 300, 420);
    p.finish();
    Rect a, b;
    EXPECT_EQ(findStaccatoMark({280, 380, 320, 410}, 10, p.metrics, a, b), unsigned(kMarkStaccatoBelow));
    EXPECT_EQ(findStaccatoMark({280, 380, 320, 410}, 6, p.metrics, a, b), 0u);
}

TEST(SolidBlock, ConvexOutlineAndAspect) {
    NotePage p;
    dot(p.drawn, 200, 420);                       // 6 x 6
    p.drawn.fill(300, 410, 306, 423);             // 6 wide, 13 high
    p.drawn.fill(400, 410, 412, 422);             // a square with a hole in its upper half
    p.drawn.fill(403, 410, 409, 416, false);
    p.finish();
    std::span<int> rows = p.metrics.getTrBuf(4), edges = p.metrics.getTrBuf(5);
    Rect out;
    EXPECT_GT(findSolidBlock({185, 405, 215, 435}, rows, edges, 2, 10, 0, out, p.runs), 0);
    EXPECT_EQ(out.top, 417);
    EXPECT_EQ(out.bottom, 423);
    const Rect before = out;
    EXPECT_EQ(findSolidBlock({290, 400, 316, 430}, rows, edges, 2, 20, 0, out, p.runs), 0);
    EXPECT_EQ(out, before);
    EXPECT_EQ(findSolidBlock({390, 400, 422, 430}, rows, edges, 2, 20, 0, out, p.runs), 0);
}

// The farthest reach over rows (columns) of a page whose runs of both directions cross word edges
// and touch the page's edges, against the runs scanned pixel by pixel: runs one shorter than the
// limit, at it and beyond it, positions and ranges at and off the page's edges, every tie rule.
TEST(MarkProbes, TheFarthestReachAgreesWithTheRunsOfThePixels) {
    const int width = 200, height = 190;
    DrawnPage d(width, height, 300);
    for (int y = 0; y < height; ++y)
        for (int x = (y * 37) % 90; x < width; x += 45 + (x * y) % 140) d.fill(x, y, std::min(width, x + 1 + (x + 3 * y) % 150), y + 1);
    for (int x = 0; x < width; x += 7) d.fill(x, (x * 13) % 120, x + 1, std::min(height, (x * 13) % 120 + 1 + x % 97));
    d.fill(0, 60, width, 61);
    d.fill(150, 0, 151, height);
    const page::PageRuns runs = *page::buildPageRuns(d.view()).runs;
    // The reach of the black run through (x, y) along rows (columns), toward the start (`back`) or
    // the end of the line; 0 for a white position or a run of `limit` or more.
    auto reach = [&](int x, int y, bool rows, bool back, int limit) {
        auto at = [&](int i) { return rows ? d.get(i, y) : d.get(x, i); };
        const int p = rows ? x : y, length = rows ? width : height;
        if (!at(p)) return 0;
        int s = p, e = p + 1;
        while (s > 0 && at(s - 1)) --s;
        while (e < length && at(e)) ++e;
        if (e - s >= limit) return 0;
        return back ? p - s : e - p;
    };
    for (const int limit : {0, 1, 2, 3, 10, 40, 63, 64, 65, 150, 500}) {
        for (const int x : {-1, 0, 1, 9, 63, 64, 100, 150, width - 2, width - 1, width})
            for (const auto& [from, to] : {std::pair{0, height - 1}, std::pair{-3, 4}, std::pair{55, 65},
                                           std::pair{height - 5, height + 2}, std::pair{70, 70}, std::pair{9, 8}})
                for (const bool takeLast : {false, true})
                    for (const bool left : {true, false}) {
                        int best = from, bestReach = -1;
                        for (int y = from; y <= to; ++y) {
                            const int r = reach(x, y, true, left, limit);
                            if (r > bestReach || (takeLast && r == bestReach)) best = y, bestReach = r;
                        }
                        const int got = left ? rowOfFarthestLeftReach(x, from, to, takeLast, limit, runs)
                                             : rowOfFarthestRightReach(x, from, to, takeLast, limit, runs);
                        ASSERT_EQ(got, best) << "x " << x << " rows " << from << ".." << to << " limit " << limit
                                             << (left ? " left" : " right") << (takeLast ? " last" : " first");
                    }
        for (const int y : {-1, 0, 1, 60, 63, 64, 100, height - 2, height - 1, height})
            for (const auto& [from, to] : {std::pair{0, width - 1}, std::pair{-3, 4}, std::pair{140, 160},
                                           std::pair{width - 5, width + 2}, std::pair{70, 70}, std::pair{9, 8}})
                for (const int mode : {-1, 0, 1})
                    for (const bool down : {true, false}) {
                        std::vector<int> order;
                        if (mode != 0) {
                            for (int x = from; x <= to; ++x) order.push_back(x);
                        } else if (to >= from) {
                            const int middle = (from + to) / 2;
                            order.push_back(middle);
                            for (int k = 1; k <= (to - from) / 2 + 1; ++k) {
                                if (middle - k >= from) order.push_back(middle - k);
                                if (middle + k <= to) order.push_back(middle + k);
                            }
                        }
                        int best = from, bestReach = -1;
                        for (const int x : order) {
                            const int r = reach(x, y, false, !down, limit);
                            if (r > bestReach || (mode > 0 && r == bestReach)) best = x, bestReach = r;
                        }
                        const int got = down ? columnOfFarthestDownReach(from, to, y, mode, limit, runs)
                                             : columnOfFarthestUpReach(from, to, y, mode, limit, runs);
                        ASSERT_EQ(got, best) << "y " << y << " columns " << from << ".." << to << " limit " << limit
                                             << " mode " << mode << (down ? " down" : " up");
                    }
    }
}

}  // namespace
}  // namespace recognition::notes
