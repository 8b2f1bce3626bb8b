// Bar lines that run through the gap between two staves: the test of one candidate stroke in the
// gap, the stroke check shared with system detection, and the merge of the gap strokes of all
// staves of a system into one list in the coordinates of the system's first stave.
#pragma once

#include "recognition/page/barline_tables.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::page {

// Is the darkest stroke of `window` a bar line of `stave`? 1 yes; 0 no; -1 or -2 when dark matter
// lies on both sides of it (-1 when that matter is as dark as a spacing and a quarter or more).
// meanSpacing: the spacing the caller compares the stroke's darkness with.
int checkBarlineStroke(const StaveGeometry& stave, const Rect& window, int meanSpacing, const PageRuns& runs);

// Classifies candidate run `runIndex` of `candidates` in the gap above stave `lower` (the stave
// `lower - 1` is above the gap): 0 nothing; 2 thin and 4 thick strokes through the gap; 1, 3, 5, 6
// shorter strokes (1 thin, 2 of a bar, 3 wide, 5 uneven, 6 thick). `spacing` is the lower stave's
// line spacing. Fills entry's x0, y0, x1, y1 once the run passes the first checks; the caller sets
// the kind.
int gapBarlineTest(const CandidateRunTable& candidates, int runIndex, int spacing, const StaveSystemList& list,
                   int lower, BarlineEntry& entry, const PageRuns& runs);

// Merges the SpaceBarLines rows of the staves of every system into the row of its first stave and
// sets each stave's invSlope, leftOffset, rightOffset and the system's projectionMode.
void mergeSystemGapBarlines(StaveSystemList& list, BarlineTable& spaceBarLines, const PageRuns& runs);

}  // namespace recognition::page
