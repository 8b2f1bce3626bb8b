// The slope of a page's staff lines, and a levelled copy of a skewed page for the staff finder.
//
// The long-run collection reads one pixel row at a time in a window 4 unitLarge wide: a line that
// drops by more than about its own thickness across the window breaks into pieces there, and thin
// lines on a page skewed by a degree are missed. So the staff finder first measures the slope of
// the lines in the middle of the page and, when the page is skewed, finds the staves on a copy
// whose columns are shifted to level the lines, then maps the staves back onto the page.
//
// Slope: for every candidate slope the black pixels of the window are counted along rows of that
// slope; the slope whose row counts are most concentrated (largest sum of squares) is the lines'.
#pragma once

#include <cmath>
#include <optional>
#include <vector>

#include "recognition/page/run_image.h"
#include "recognition/page/stage_trace.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::page {

// The slope of the lines across the middle of the page, in rows per column (positive falling to
// the right), in steps of about one row per window width, within the finder's limit of 64/1024.
double estimateLineSlope(const PageRuns& runs);

// How a page's columns move to level lines of a slope. The levelled page is taller than the page by
// a margin above and below, so that nothing moves off it.
struct Levelling {
    double slope = 0.0;  // rows per column
    int width = 0;       // of the page
    int margin = 0;      // rows added above and below

    // Rows the pixels of column x move down on the levelled page.
    int offset(int x) const { return margin - int(std::lround(slope * (x - width / 2))); }
};

// The levelling of lines of `slope` on the page; without margins when the taller page would be
// too large.
Levelling levellingFor(double slope, const PageRuns& runs);

// The page with each column moved by the levelling's offset; nothing when memory is short.
std::optional<PageRuns> levelledPage(const PageRuns& runs, const Levelling& levelling);

// Moves the staves found on the levelled page back onto the page.
void unlevelStaves(StaveSystemList& list, const Levelling& levelling);

// The long runs of a table found on the levelled page as trace lines on the page.
std::vector<TraceMark> longRunMarks(const LongRunTable& table, const Levelling& levelling, std::uint32_t rgb);

}  // namespace recognition::page
