// The questions every stage asks the page: which run of a row or column lies at a position, how
// many black pixels a span or a rectangle holds.
//
// Coordinates are page pixels, x from the left edge, y from the top. Rectangles are half-open
// ([left, right) x [top, bottom)); runs are (start, end) with end exclusive. Run results are
// kBlackRun or kWhiteRun; a position outside the page reads as white.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/geometry.h"
#include "recognition/page/run_image.h"

namespace recognition::page {

using platform::Point;
using platform::Rect;

inline constexpr int kBlackRun = 0;
inline constexpr int kWhiteRun = 1;

// The record of row y (column x), or a null record outside the page.
inline RunRecord rowRecordAt(int y, const PageRuns& runs) { return runs.rows.record(y); }
inline RunRecord columnRecordAt(int x, const PageRuns& runs) {
    return x < runs.width ? runs.columns.record(x) : RunRecord();
}

// Black pixels of the record's line in [from, to). Logarithmic in the number of runs.
int blackCountInSpan(int from, int to, RunRecord record);

namespace detail {

// p's place in its line's bits, where every lookup of p's run starts: p's colour, the mask that
// turns a word of the line into "differs from p's colour" (XOR), and the differing bits of p's word
// above p (lowest first) and below it (highest first). A zero `up` or `down` means the run goes on
// past the word that way. Bits past the line's end read white.
struct BitsAtP {
    bool black;
    std::uint64_t flip;
    std::uint64_t up;
    std::uint64_t down;
};
[[gnu::always_inline]] inline BitsAtP bitsAt(const std::uint64_t* bits, int p) {
    const std::uint64_t word = bits[p >> 6];
    const int b = p & 63;
    const bool black = (word >> b) & 1;
    const std::uint64_t flip = black ? ~std::uint64_t(0) : 0;
    const std::uint64_t differs = word ^ flip;
    return {black, flip, differs >> b, differs << (63 - b)};
}

// The run of a line's bits that holds p when both its ends lie in p's word, limited to `limit`;
// false otherwise (a white run reaching the line's end is not closed here). Most runs asked for are
// short, and this answer needs no call and one read.
[[gnu::always_inline]] inline bool runWithinWord(const std::uint64_t* bits, int p, int limit, int& start, int& end,
                                                 int& colour) {
    const BitsAtP at = bitsAt(bits, p);
    if (at.up == 0 || at.down == 0) return false;
    start = std::min(p + 1 - std::countl_zero(at.down), limit);
    end = std::min(p + std::countr_zero(at.up), limit);
    colour = at.black ? kBlackRun : kWhiteRun;
    return true;
}

// The lines of one direction of a page: rows (Rows) or columns, each `length` pixels long.
template <bool Rows>
struct Axis {
    static const RunImage& image(const PageRuns& runs) { return Rows ? runs.rows : runs.columns; }
    static int lineCount(const PageRuns& runs) { return Rows ? runs.height : runs.width; }
    static int length(const PageRuns& runs) { return Rows ? runs.width : runs.height; }
};

// The run of a line that holds p beyond that answer: on a line with bits (`bits`), and elsewhere.
template <bool Rows>
int runBeyondWord(const std::uint64_t* bits, int& p, int& end, int line, const PageRuns& runs);
template <bool Rows>
int runOutsideWord(int& p, int& end, int line, const PageRuns& runs);

// The run of row (column) `line` that holds p, both limited to the line's length; p becomes the
// run's start. A line outside the page or p < 0 reads white with p = end = 0, p at or beyond the
// length white with p = end = the length.
template <bool Rows>
inline int nextRun(int& p, int& end, int line, const PageRuns& runs) {
    using A = Axis<Rows>;
    if (unsigned(line) < unsigned(A::lineCount(runs)) && unsigned(p) < unsigned(A::length(runs)))
        if (const std::uint64_t* bits = A::image(runs).lineBits(line)) {
            int colour;
            if (runWithinWord(bits, p, A::length(runs), p, end, colour)) return colour;
            return runBeyondWord<Rows>(bits, p, end, line, runs);
        }
    return runOutsideWord<Rows>(p, end, line, runs);
}

}  // namespace detail

// The run of row y that contains x. On return x is the run's start and end its end, both limited
// to the page width. Outside the page (y outside it or x < 0) the result is white with x = end = 0;
// for x >= width it is white with x = end = width.
inline int nextRowRun(int& x, int& end, int y, const PageRuns& runs) {
    return detail::nextRun<true>(x, end, y, runs);
}

// The same for column x (note the order: the column comes first); y is in/out as x is for rows.
// Outside the page (x outside it or y < 0) the result is white with y = end = 0; for y >= height
// white with y = end = height.
inline int nextColumnRun(int x, int& y, int& end, const PageRuns& runs) {
    return detail::nextRun<false>(y, end, x, runs);
}

// The run of a row or column that holds a point, as a value: its colour and its extent.
struct RunSpan {
    bool black = false;
    int start = 0;
    int end = 0;
    int length() const { return end - start; }
};
inline RunSpan rowRunAt(int x, int y, const PageRuns& runs) {
    int s = x, e = x;
    const int k = nextRowRun(s, e, y, runs);
    return {k == kBlackRun && e > s, s, e};
}
inline RunSpan columnRunAt(int x, int y, const PageRuns& runs) {
    int s = y, e = y;
    const int k = nextColumnRun(x, s, e, runs);
    return {k == kBlackRun && e > s, s, e};
}

// True when row y holds no black pixel in [from, to); y on the page, 0 <= from < to <= width. The
// answer of a run lookup at `from` whose white run reaches `to`, without finding where it ends.
inline bool rowIsWhiteIn(int y, int from, int to, const PageRuns& runs) {
    if (const std::uint64_t* bits = runs.rows.lineBits(y)) {
        const int a = from >> 6;
        const int b = (to - 1) >> 6;
        const std::uint64_t head = ~std::uint64_t(0) << (from & 63);
        const std::uint64_t tail = ~std::uint64_t(0) >> (63 - ((to - 1) & 63));
        if (a == b) return (bits[a] & head & tail) == 0;
        if (bits[a] & head) return false;
        for (int i = a + 1; i < b; ++i)
            if (bits[i]) return false;
        return (bits[b] & tail) == 0;
    }
    return blackCountInSpan(from, to, runs.rows.record(y)) == 0;
}

// Length of the black run of the row that contains x (its end limited to `width`), or 0 when x lies
// before the first run, in a white gap or at or beyond `width`. `end` receives the run's end when x
// is black, the start of the next run when x lies in a gap, else the start of the first run.
int blackRunLengthAt(RunRecord rowRecord, int x, int& end, int width);

struct ProjectionStats {
    int range = 0;  // max - min
    int min = 0;
    int max = 0;
    int mean = 0;  // rounded
};

// Black pixels of every row (counts[y - top]) or column (counts[x - left]) of the rectangle.
// counts must hold one value per row (column). A rectangle that is empty or reaches outside the
// page gives all zeros and leaves counts untouched.
ProjectionStats horizontalProjection(const Rect& rect, std::span<int> counts, const PageRuns& runs);
ProjectionStats verticalProjection(const Rect& rect, std::span<int> counts, const PageRuns& runs);

// Black pixels of column x0 + i in rows [tops[i], tops[i] + height) cut to the page, for each i
// (0 where nothing of the span lies on the page): the counts of a band that slants across the
// columns. The columns lie on the page; counts holds tops.size() values.
void slantedColumnCounts(int x0, std::span<const int> tops, int height, std::span<int> counts, const PageRuns& runs);

// Convenience forms that return the counts; empty when the rectangle is refused.
std::vector<int> rowCounts(const Rect& rect, const PageRuns& runs, ProjectionStats* stats = nullptr);
std::vector<int> columnCounts(const Rect& rect, const PageRuns& runs, ProjectionStats* stats = nullptr);

// A rectangle limited to the page.
Rect clipToPage(const Rect& rect, const PageRuns& runs);

// The statistics of the column (row) counts of a rectangle limited to the page; all zero when
// nothing of it lies on the page.
ProjectionStats columnStatsOf(const Rect& rect, const PageRuns& runs);
ProjectionStats rowStatsOf(const Rect& rect, const PageRuns& runs);

}  // namespace recognition::page
