// The run and projection primitives: runs at a position with their outside cases, counts in spans,
// projections and their bounds, strokes in a box, line pieces over breaks, profile fits.
#include "recognition/page/run_primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drawn_page.h"
#include "recognition/page/long_runs.h"
#include "recognition/page/profile_fits.h"
#include "recognition/page/stroke_in_box.h"

namespace recognition::page {
namespace {

using test_pages::DrawnPage;

PageRuns runsOf(const DrawnPage& page) { return *buildPageRuns(page.view()).runs; }

// 100 x 50 at 300 dpi: row 10 black over [0, 20) and [30, 100); rows from 45 white; column 40 black
// over rows [5, 45).
class Primitives : public ::testing::Test {
protected:
    Primitives() : m_page(100, 50, 300) {
        m_page.fill(0, 10, 20, 11);
        m_page.fill(30, 10, 100, 11);
        m_page.fill(40, 5, 41, 45);
        m_runs = runsOf(m_page);
    }
    DrawnPage m_page;
    PageRuns m_runs;
};

struct RunCase {
    const char* name;
    int pos;    // x (rows) or y (columns) on entry
    int line;   // y (rows) or x (columns)
    int colour;
    int start;
    int end;
};

TEST_F(Primitives, NextRowRunFindsTheRunAndItsOutsideCases) {
    const RunCase cases[] = {
        {"starts_black_at_0", 0, 10, kBlackRun, 0, 20},
        {"gap_between_runs", 25, 10, kWhiteRun, 20, 30},
        {"inside_last_run_limited_to_width", 99, 10, kBlackRun, 30, 100},
        {"all_white_row", 0, 47, kWhiteRun, 0, 100},
        {"stroke_crossing_the_row", 40, 30, kBlackRun, 40, 41},
        {"white_after_the_last_run", 60, 30, kWhiteRun, 41, 100},
        {"above_the_page", 5, -1, kWhiteRun, 0, 0},
        {"below_the_page", 5, 50, kWhiteRun, 0, 0},
        {"left_of_the_page", -3, 10, kWhiteRun, 0, 0},
        {"at_the_width", 100, 10, kWhiteRun, 100, 100},
    };
    for (const RunCase& c : cases) {
        int x = c.pos, end = -7;
        EXPECT_EQ(nextRowRun(x, end, c.line, m_runs), c.colour) << c.name;
        EXPECT_EQ(x, c.start) << c.name;
        EXPECT_EQ(end, c.end) << c.name;
    }
}

TEST_F(Primitives, NextColumnRunFindsTheRunAndItsOutsideCases) {
    const RunCase cases[] = {
        {"white_above_the_stroke", 0, 40, kWhiteRun, 0, 5},
        {"inside_the_stroke", 30, 40, kBlackRun, 5, 45},
        {"white_to_the_bottom", 47, 40, kWhiteRun, 45, 50},
        {"at_the_height", 50, 40, kWhiteRun, 50, 50},
        {"above_the_page", -1, 40, kWhiteRun, 0, 0},
        {"column_at_the_width", 10, 100, kWhiteRun, 0, 0},
        {"column_left_of_the_page", 10, -1, kWhiteRun, 0, 0},
    };
    for (const RunCase& c : cases) {
        int y = c.pos, end = -7;
        EXPECT_EQ(nextColumnRun(c.line, y, end, m_runs), c.colour) << c.name;
        EXPECT_EQ(y, c.start) << c.name;
        EXPECT_EQ(end, c.end) << c.name;
    }
}

TEST_F(Primitives, BlackCountInSpanCountsOnlyTheCoveredPixels) {
    const RunRecord row = rowRecordAt(10, m_runs);
    struct {
        int from, to, count;
    } cases[] = {{5, 5, 0}, {0, 100, 90}, {15, 35, 10}, {19, 31, 2}, {20, 30, 0}, {50, 40, 0}, {99, 200, 1}};
    for (const auto& c : cases) EXPECT_EQ(blackCountInSpan(c.from, c.to, row), c.count) << c.from << ".." << c.to;
}

TEST_F(Primitives, BlackRunLengthAtReportsTheRunOrTheNextStart) {
    const RunRecord row = rowRecordAt(10, m_runs);
    int end = 0;
    EXPECT_EQ(blackRunLengthAt(row, 50, end, m_runs.width), 70);
    EXPECT_EQ(end, 100);
    EXPECT_EQ(blackRunLengthAt(row, 25, end, m_runs.width), 0);
    EXPECT_EQ(end, 30);
    EXPECT_EQ(blackRunLengthAt(row, 100, end, m_runs.width), 0);
    EXPECT_EQ(end, 0);
}

// Runs of every length and gaps of every length, crossing the index's block edges and the bit
// words' edges: each lookup and count agrees with the pixels, with the index and bits and without
// them (a record without them searches). Also after a rebuild into the same buffers from other
// bits, and for a copied image.
TEST(RunLookups, AgreeWithThePixelsAtEveryPosition) {
    DrawnPage page(203, 75, 300);
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width();) {
            const int length = 1 + int(next() % (y % 3 == 0 ? 70 : 9));
            if (next() % 2) page.fill(x, y, x + length, y + 1);
            x += length;
        }
    page.fill(0, 40, 203, 41);
    page.fill(31, 0, 33, 75);
    PageRuns runs = runsOf(page);
    auto check = [&page](const PageRuns& r, bool indexed) {
        for (int y = 0; y < page.height(); ++y) {
            const RunRecord full = rowRecordAt(y, r);
            ASSERT_EQ(full.blocks() != nullptr, indexed);
            ASSERT_EQ(full.bits() != nullptr, indexed);
            for (const RunRecord record : {full, RunRecord(full.words().data())}) {
                int black = 0;
                for (int x = 0; x <= page.width(); ++x) {
                    ASSERT_EQ(blackCountInSpan(0, x, record), black) << x << "," << y;
                    ASSERT_EQ(blackCountInSpan(x, page.width() + 5, record), int(record.blackCount()) - black);
                    if (x < page.width()) black += page.get(x, y);
                    for (const int length : {1, 2, 63, 64, 65, 129}) {
                        int inSpan = 0;
                        for (int i = x; i < std::min(x + length, page.width()); ++i) inSpan += page.get(i, y);
                        ASSERT_EQ(blackCountInSpan(x, x + length, record), inSpan) << x << "+" << length << "," << y;
                    }
                }
            }
            for (int x = 0; x < page.width(); ++x) {
                int s = x, e = x;
                const int colour = nextRowRun(s, e, y, r);
                ASSERT_EQ(colour == kBlackRun, page.get(x, y)) << x << "," << y;
                ASSERT_TRUE(s <= x && x < e) << x << "," << y;
                for (int i = s; i < e; ++i) ASSERT_EQ(page.get(i, y), page.get(x, y)) << x << "," << y;
                ASSERT_TRUE(s == 0 || page.get(s - 1, y) != page.get(x, y)) << x << "," << y;
                ASSERT_TRUE(e == page.width() || page.get(e, y) != page.get(x, y)) << x << "," << y;
                int end = 0;
                ASSERT_EQ(blackRunLengthAt(full, x, end, page.width()), page.get(x, y) ? e - s : 0);
            }
        }
        for (int x = 0; x < page.width(); ++x)
            for (int y = 0; y < page.height(); ++y) {
                int s = y, e = y;
                ASSERT_EQ(nextColumnRun(x, s, e, r) == kBlackRun, page.get(x, y)) << x << "," << y;
                ASSERT_TRUE(s <= y && y < e) << x << "," << y;
                ASSERT_TRUE(s == 0 || page.get(x, s - 1) != page.get(x, y)) << x << "," << y;
                ASSERT_TRUE(e == page.height() || page.get(x, e) != page.get(x, y)) << x << "," << y;
            }
        for (const Rect& box : {Rect{0, 0, 203, 75}, Rect{60, 3, 131, 70}, Rect{63, 63, 65, 66}, Rect{200, 0, 203, 1}}) {
            std::vector<int> rows(std::size_t(box.height())), columns(std::size_t(box.width()));
            horizontalProjection(box, rows, r);
            verticalProjection(box, columns, r);
            for (int y = box.top; y < box.bottom; ++y)
                for (int x = box.left; x < box.right; ++x) {
                    rows[std::size_t(y - box.top)] -= page.get(x, y);
                    columns[std::size_t(x - box.left)] -= page.get(x, y);
                }
            ASSERT_EQ(rows, std::vector<int>(rows.size(), 0)) << box.left << "," << box.top;
            ASSERT_EQ(columns, std::vector<int>(columns.size(), 0)) << box.left << "," << box.top;
        }
    };
    check(runs, true);
    check(PageRuns{runs.width, runs.height, runs.units, RunImage(runs.rows), RunImage(runs.columns)}, true);
    // Other bits into the same buffers: the index follows the new records.
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) page.set(x, y, !page.get(x, y) || (x + y) % 5 == 0);
    ASSERT_EQ(rebuildRunImages(runs, page.view()), RunBuildStatus::Ok);
    check(runs, true);
}

// Lookups answer short runs from the word of bits that holds the position, runs reaching a few
// words from the lines' bits and longer ones from the records: blocks of every size (up to whole
// lines), lines ending on and off a word's edge and runs ending at the line's end, checked at every
// position of every row and column.
TEST(RunLookups, RunsOfAnyReachAgreeWithThePixels) {
    for (const auto& [width, height] : {std::pair{640, 384}, std::pair{650, 391}}) {
        DrawnPage page(width, height, 300);
        unsigned seed = 777;
        auto next = [&seed](int n) { return int(((seed = seed * 1103515245u + 12345u) >> 16) % unsigned(n)); };
        for (int i = 0; i < 90; ++i) {
            const int w = 1 + next(i % 3 == 0 ? 500 : 70), h = 1 + next(i % 3 == 1 ? 350 : 70);
            const int x = next(width), y = next(height);
            page.fill(x, y, x + w, y + h, i % 4 != 3);
        }
        page.fill(0, 3, width, 4);                 // a whole row
        page.fill(5, 0, 6, height);                // a whole column
        page.fill(63, 7, 129, 8);                  // a run from a word's last bit to past the next word
        page.fill(width - 64, 9, width, 10);       // a run ending at the line's end
        page.fill(0, 11, 1, 12);                   // one pixel at the line's start
        page.fill(width - 1, 0, width, height);    // the last column
        page.fill(200, 20, 201, 21, false);        // a one-pixel gap in the row run
        const PageRuns runs = runsOf(page);
        // Expected: for each position of a line, its run from a scan of the pixels.
        auto check = [](int length, auto pixel, auto lookup, const char* what, int line) {
            for (int s = 0; s < length;) {
                int e = s;
                while (e < length && pixel(e) == pixel(s)) ++e;
                for (int p = s; p < e; ++p) {
                    int start = p, end = p;
                    const int colour = lookup(start, end);
                    ASSERT_EQ(colour == kBlackRun, pixel(s)) << what << " " << line << " at " << p;
                    ASSERT_EQ(start, s) << what << " " << line << " at " << p;
                    ASSERT_EQ(end, e) << what << " " << line << " at " << p;
                }
                s = e;
            }
        };
        for (int y = 0; y < height; ++y)
            check(
                width, [&](int x) { return page.get(x, y); },
                [&](int& s, int& e) { return nextRowRun(s, e, y, runs); }, "row", y);
        for (int x = 0; x < width; ++x)
            check(
                height, [&](int y) { return page.get(x, y); },
                [&](int& s, int& e) { return nextColumnRun(x, s, e, runs); }, "column", x);
    }
}

// A row is white over a span when its bits there are all zero: spans of every length from 1 to
// four words starting at every position of rows whose runs cross word edges in both colours, on a
// page ending on and off a word's edge.
TEST(RunLookups, WhiteSpansOfARowAgreeWithThePixels) {
    for (const int width : {640, 650}) {
        DrawnPage page(width, 40, 300);
        for (int y = 0; y < 40; ++y)
            for (int x = (y * 37) % 90; x < width; x += 45 + (x * y) % 140) page.fill(x, y, std::min(width, x + 1 + (x + y) % 70), y + 1);
        page.fill(0, 5, width, 6, false);  // one white row
        const PageRuns runs = runsOf(page);
        for (int y = 0; y < 40; ++y) {
            // Black pixels before x: [x] = count of [0, x).
            std::vector<int> before(std::size_t(width) + 1, 0);
            for (int x = 0; x < width; ++x) before[std::size_t(x) + 1] = before[std::size_t(x)] + (page.get(x, y) ? 1 : 0);
            for (int from = 0; from < width; ++from)
                for (int to = from + 1; to <= std::min(width, from + 256); ++to)
                    ASSERT_EQ(rowIsWhiteIn(y, from, to, runs), before[std::size_t(to)] == before[std::size_t(from)])
                        << "row " << y << " [" << from << ", " << to << ")";
        }
    }
}

// The profiles count bits with the processor's popcount where there is one and with the portable
// count elsewhere: both give the naive count on every span of a line crossing word edges.
TEST(RunLookups, BothBitCountersCountEverySpan) {
    const std::uint64_t bits[4] = {0x8000000000000001u, 0xF0F0F0F0F0F0F0F0u, ~std::uint64_t(0), 0x123456789ABCDEF0u};
    auto naive = [&bits](int from, int to) {
        int n = 0;
        for (int i = from; i < to; ++i) n += int((bits[i >> 6] >> (i & 63)) & 1);
        return n;
    };
    for (int from = 0; from < 256; ++from)
        for (int to = from + 1; to <= 256; ++to) {
            ASSERT_EQ(bitCountInSpan<popcount64>(bits, from, to), naive(from, to)) << from << "-" << to;
            ASSERT_EQ(bitCountInSpan<hardwarePopcount64>(bits, from, to), naive(from, to)) << from << "-" << to;
        }
}

// A slanted band's count of each column is the pixels of its own span, cut to the page: spans
// wholly above or below the page count nothing, spans over its top or bottom edge only their part
// on it, on lines crossing word edges.
TEST(RunLookups, SlantedColumnCountsAgreeWithThePixels) {
    DrawnPage page(150, 140, 300);
    for (int x = 0; x < 150; ++x)
        for (int y = (x * 7) % 11; y < 140; y += 3 + (x + y) % 9) page.fill(x, y, x + 1, std::min(140, y + 1 + (x * y) % 5));
    const PageRuns runs = runsOf(page);
    for (const int height : {1, 40, 70, 300}) {
        SCOPED_TRACE(height);
        // Tops from far above the page to below it, rising by a row every second column.
        std::vector<int> tops(150);
        for (int i = 0; i < 150; ++i) tops[std::size_t(i)] = -90 + i + i / 2;
        std::vector<int> counts(150, -1);
        slantedColumnCounts(0, tops, height, counts, runs);
        for (int x = 0; x < 150; ++x) {
            int n = 0;
            for (int y = std::max(0, tops[std::size_t(x)]); y < std::min(140, tops[std::size_t(x)] + height); ++y)
                n += page.get(x, y) ? 1 : 0;
            ASSERT_EQ(counts[std::size_t(x)], n) << "column " << x << " top " << tops[std::size_t(x)];
        }
    }
}

TEST_F(Primitives, ProjectionsAreRefusedOutsideThePage) {
    std::vector<int> counts(60, -1);
    // Bottom at the page height is inside.
    ProjectionStats s = horizontalProjection(Rect{0, 0, 100, 50}, counts, m_runs);
    EXPECT_EQ(s.max, 90);
    EXPECT_EQ(s.min, 0);
    EXPECT_EQ(counts[10], 90);
    EXPECT_EQ(counts[30], 1);
    EXPECT_EQ(s.mean, (90 + 39 + 25) / 50);
    // One row lower is refused: all results 0, counts untouched.
    std::fill(counts.begin(), counts.end(), -1);
    s = horizontalProjection(Rect{0, 0, 100, 51}, counts, m_runs);
    EXPECT_EQ(s.max, 0);
    EXPECT_EQ(s.mean, 0);
    EXPECT_EQ(counts[0], -1);
    s = verticalProjection(Rect{30, 0, 101, 50}, counts, m_runs);
    EXPECT_EQ(s.range, 0);
    EXPECT_EQ(counts[0], -1);
    s = verticalProjection(Rect{35, 0, 45, 50}, counts, m_runs);
    EXPECT_EQ(s.max, 40);
    EXPECT_EQ(s.min, 1);
    EXPECT_EQ(s.range, 39);
}

TEST(StrokeInBox, FollowsAClimbingStrokeToEndsOnOtherRows) {
    DrawnPage page(600, 200, 300);
    // Climbs one row every 40 columns, 3 rows thick.
    for (int x = 50; x < 550; ++x) page.fill(x, 120 - (x - 50) / 40, x + 1, 123 - (x - 50) / 40);
    const PageRuns runs = runsOf(page);
    const StrokeEnds ends = findHorizontalStrokeInBox(Rect{280, 100, 320, 125}, 0, runs);
    EXPECT_EQ(ends.first.x, 50);
    EXPECT_EQ(ends.last.x, 550);
    EXPECT_GT(ends.first.y, ends.last.y);
}

TEST(StrokeInBox, BridgesOneShortGapOnEachSide) {
    DrawnPage page(600, 100, 300);
    page.fill(100, 50, 300, 52);
    page.fill(304, 50, 400, 52);
    page.fill(20, 50, 97, 52);
    const PageRuns runs = runsOf(page);
    EXPECT_EQ(findHorizontalStrokeInBox(Rect{150, 45, 250, 55}, 0, runs).last.x, 300);
    const StrokeEnds bridged = findHorizontalStrokeInBox(Rect{150, 45, 250, 55}, 6, runs);
    EXPECT_EQ(bridged.first.x, 20);
    EXPECT_EQ(bridged.last.x, 400);
}

TEST(StrokeInBox, VerticalStrokeOfABarLine) {
    DrawnPage page(300, 400, 300);
    page.fill(150, 80, 153, 300);
    page.fill(100, 100, 110, 110);  // a blob beside it does not count
    const PageRuns runs = runsOf(page);
    const StrokeEnds ends = findVerticalStrokeInBox(Rect{140, 150, 160, 200}, 0, runs);
    EXPECT_GE(ends.first.x, 150);
    EXPECT_LT(ends.first.x, 153);
    EXPECT_EQ(ends.first.y, 80);
    EXPECT_EQ(ends.last.y, 300);
}

TEST(LinePiece, BridgesShortBreaksBetweenLongRuns) {
    // At 300 dpi o = dpi / 8 = 37: gaps below o / 4 between runs at least twice as long join.
    DrawnPage page(800, 3, 300);
    for (const auto& [from, to] : {std::pair{10, 20}, {30, 40}, {100, 300}, {306, 500}, {520, 540}, {700, 710}, {720, 730}})
        page.fill(from, 1, to, 2);
    const PageRuns runs = runsOf(page);
    const RunRecord row = rowRecordAt(1, runs);
    int end = 0;
    EXPECT_EQ(linePieceLengthAt(row, 303, end, runs), 400);  // a 6-pixel break between long runs
    EXPECT_EQ(end, 500);
    EXPECT_EQ(linePieceLengthAt(row, 510, end, runs), 0);  // a 20-pixel gap is not bridged
    EXPECT_EQ(end, 520);
    EXPECT_EQ(linePieceLengthAt(row, 200, end, runs), 200);  // a long run stands on its own
    EXPECT_EQ(linePieceLengthAt(row, 5, end, runs), 0);
    EXPECT_EQ(end, 10);
    EXPECT_EQ(linePieceLengthAt(row, 800, end, runs), 0);
}

TEST(ProfileFits, FitLineCountsTheOriginAsAPoint) {
    const std::vector<int> profile{0, 5, 5, 5, 0};
    LineFit fit;
    EXPECT_EQ(fitLine(profile, 5, 1, fit), 4);
    EXPECT_FLOAT_EQ(fit.slope, 1.5f);
    EXPECT_FLOAT_EQ(fit.intercept, 1.5f);
    EXPECT_FLOAT_EQ(fit.residual, 1.3125f);
    // Too few points against 2 x unitSmall: no fit, residual 0.
    LineFit none{7, 7, 7};
    EXPECT_EQ(fitLine(profile, 5, 4, none), 0);
    EXPECT_FLOAT_EQ(none.slope, 7);
    EXPECT_FLOAT_EQ(none.residual, 0);
}

TEST(ProfileFits, FitParabolaThroughOriginFindsTheCurve) {
    // Values of 2 i^2 + 3 i: the points and the origin lie on one parabola.
    std::vector<int> profile(12, 0);
    for (int i = 1; i < 12; ++i) profile[std::size_t(i)] = 2 * i * i + 3 * i;
    ParabolaFit fit;
    EXPECT_EQ(fitParabola(profile, 12, 1, fit), 12);
    EXPECT_NEAR(fit.a, 2, 1e-3);
    EXPECT_NEAR(fit.b, 3, 1e-3);
    EXPECT_NEAR(fit.c, 0, 1e-2);
    EXPECT_NEAR(fit.residual, 0, 1e-3);
}

TEST(ProfileFits, FirstHistogramPeakSitsAboveTheFirstFrequentValue) {
    // 100 columns crossing five lines two pixels thick (count 10) and a few stems.
    ProjectionHistogram h;
    std::vector<int> counts(100, 10);
    counts[20] = counts[21] = 60;
    const Rect rect{0, 0, 100, 80};
    EXPECT_EQ(projectionHistogram(rect, counts, h), 98);
    h.spacing = 20;
    EXPECT_EQ(findFirstHistogramPeak(h), 11);
    // A histogram of a handful of columns ends too.
    std::vector<int> few{3, 3, 3};
    EXPECT_EQ(projectionHistogram(Rect{0, 0, 3, 40}, few, h), 3);
    h.spacing = 20;
    EXPECT_LE(findFirstHistogramPeak(h), 4087);
    EXPECT_EQ(projectionHistogram(Rect{0, 0, 3, 2}, few, h), 0);
}

TEST(ProfileFits, CountColumnsPerLevel) {
    const std::vector<int> counts{0, 1, 3, 3, 2};
    std::vector<int> levels(4, -1);
    countColumnsPerLevel(Rect{10, 0, 15, 4}, 11, 100, counts, levels);
    EXPECT_EQ(levels, (std::vector<int>{4, 4, 3, 2}));
}

}  // namespace
}  // namespace recognition::page
