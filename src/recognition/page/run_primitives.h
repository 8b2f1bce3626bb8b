// The questions every stage asks the page: which run of a row or column lies at a position, how
// many black pixels a span or a rectangle holds.
//
// Coordinates are page pixels, x from the left edge, y from the top. Rectangles are half-open
// ([left, right) x [top, bottom)); runs are (start, end) with end exclusive. Run results are
// kBlackRun or kWhiteRun; a position outside the page reads as white.
#pragma once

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

// The run of row y that contains x. On return x is the run's start and end its end, both limited
// to the page width. Outside the page (y outside it or x < 0) the result is white with x = end = 0;
// for x >= width it is white with x = end = width.
int nextRowRun(int& x, int& end, int y, const PageRuns& runs);

// The same for column x (note the order: the column comes first); y is in/out as x is for rows.
// Outside the page (x outside it or y < 0) the result is white with y = end = 0; for y >= height
// white with y = end = height.
int nextColumnRun(int x, int& y, int& end, const PageRuns& runs);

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
