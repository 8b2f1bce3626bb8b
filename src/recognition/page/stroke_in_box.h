// The longest horizontal or vertical stroke that starts in a box, followed along slightly sloping
// rows (columns) beyond it.
//
// Algorithm (horizontal; vertical swaps rows and columns):
// 1. The longest black run of the box's rows, taken whole even where it leaves the box.
// 2. With maxGap > 0, one white gap shorter than maxGap is bridged on each side when the run beyond
//    it is long enough.
// 3. Each end is followed: the runs one and two rows up and down that contain the end are tried;
//    a longer run that reaches further out moves the end (and its row). The two-row step is taken
//    when it reaches clearly further, with higher demands on length.
#pragma once

#include "recognition/page/run_primitives.h"

namespace recognition::page {

struct StrokeEnds {
    Point first;  // horizontal: (x of the left end, its row); vertical: (its column, y of the top)
    Point last;   // horizontal: (x of the right end, exclusive, its row); vertical: (column, y of the
                  // bottom, exclusive)
};

StrokeEnds findHorizontalStrokeInBox(const Rect& box, int maxGap, const PageRuns& runs);
StrokeEnds findVerticalStrokeInBox(const Rect& box, int maxGap, const PageRuns& runs);

}  // namespace recognition::page
