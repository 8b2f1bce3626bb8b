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

#include <optional>

#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::page {

// The slope of the lines across the middle of the page, in rows per column (positive falling to
// the right), in steps of about one row per window width, within the finder's limit of 64/1024.
double estimateLineSlope(const PageRuns& runs);

// Rows a column x is moved up to level lines of that slope: round(slope x (x - width / 2)).
int levellingShift(double slope, int x, int width);

// The page with each column moved up by levellingShift (pixels moved past an edge are dropped);
// nothing when memory is short.
std::optional<PageRuns> levelledPage(const PageRuns& runs, double slope);

// Moves the staves found on the levelled page back onto the page.
void unlevelStaves(StaveSystemList& list, double slope, int width);

}  // namespace recognition::page
