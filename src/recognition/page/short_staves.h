// Staves that stop before the middle of the page.
//
// The long-run collection looks only at a window in the middle of the page, so a stave that ends
// before it (a ragged last system, a coda taking a fifth of the width) leaves no run there and is
// never found. This second search runs the same collection in windows at the left of the music
// area, where every stave runs once its indent is past, and passes over the rows of the staves
// already found. A page whose staves all reach the middle gives no new candidate and keeps its
// result exactly.
//
// Algorithm:
// 1. The music area: from the leftmost left end to the rightmost right end of the staves found;
//    without staves, from the long horizontal runs of the page.
// 2. For each window (centred an eighth, a quarter and three eighths of the area's width from its
//    left end, so that one of them lies inside a short stave with or without an indent): collect
//    long runs outside the found staves that run on at both sides of the window (a line ending in
//    it would get a guessed end), prepare them as the main search does and build staves.
// 3. A stave is kept when its line distance and line thickness are the page's (those of a stave
//    found before, within a tolerance) and no stave found covers its rows; it is inserted in page
//    order and takes part in the system detection like any other.
#pragma once

#include <string>
#include <vector>

#include "recognition/page/line_slope.h"
#include "recognition/page/staff_lines.h"

namespace recognition::page {

// Left and right x of the page's music.
struct MusicArea {
    int left = 0;
    int right = 0;
    int width() const { return right - left; }
};

// The music area of the staves found, or of the page's long horizontal runs when there are none;
// an empty area when neither exists.
MusicArea musicAreaOf(const StaveSystemList& list, const PageRuns& runs);

// The centres of the windows searched for short staves.
std::vector<int> shortStaveWindows(const MusicArea& area);

// The typical thickness in pixels of a stave's lines, measured on the column image at its sample
// points; 0 when no line is met.
int staveLineThickness(const StaveGeometry& stave, const PageRuns& runs);

// Inserts into result.staves the staves only the left windows see (step 2 and 3), before the
// geometry is refined and systems are detected. Returns the number inserted.
int addShortStaves(const PageRuns& runs, StaffFinderResult& result, const Levelling& levelling = {},
                   StageTrace* trace = nullptr);

}  // namespace recognition::page
