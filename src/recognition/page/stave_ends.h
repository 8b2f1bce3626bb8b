// Finding where the lines of a stave candidate really begin and end.
//
// The lines of a trace were found near the middle of the page. Their ends are followed outward row
// by row (extendTraceLines), counted into classes of line ends (countLineEnds), and checked on
// boxes at both ends of the stave: the row profile of a box shows whether the stave's lines run
// solid through it (reachStaveEnds), its column profile where they break (improveEnds). Guide lines
// one spacing above and below the stave take part while the ends are found, so that a stave
// candidate that took a neighbouring line can shed it (trimStaveTrace).
#pragma once

#include "recognition/page/stave_trace.h"

namespace recognition::page {

enum class Side { Left = 0, Right = 1 };

// End statistics of one side: the most and second most frequent line end.
void countLineEnds(StaveTrace& trace, Side side, const PageRuns& runs);

// Drops outer lines until five remain (the narrower first; both when equal and more than seven).
// With addGuides, guide lines one spacing above and below are then added while fewer than seven
// records count as in use. Returns the number of records counted as in use.
int trimStaveTrace(StaveTrace& trace, bool addGuides, const PageRuns& runs);

// Follows the end points of all lines outward with the line-end probe, up to 9 steps per line.
void extendTraceLines(StaveTrace& trace, Side side, const PageRuns& runs);

// Checks the box at the side's best end: 0 while the stave end has not been found, 1 once it has,
// 2 when improveEnds moved it.
int reachStaveEnds(StaveTrace& trace, bool improve, Side side, const PageRuns& runs);

// The band of one line in a window of a row profile: its thickness in rows, 0 when none. `row`
// receives the band's row nearest the window's middle, `peak` its largest count.
int findBandInProfile(int& row, int& peak, int s, int largest, int meanLess, std::span<const int> profile,
                      int unitSmall);

// The whole end-finding sequence for a new candidate.
void settleStaveEnds(StaveTrace& trace, const PageRuns& runs);

}  // namespace recognition::page
