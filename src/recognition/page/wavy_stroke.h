// Is a tall narrow stroke a wavy line (an arpeggio sign) rather than a straight one?
//
// Algorithm: the stroke's columns are found on the column profile and widened; the left and right
// edge of the stroke are measured on every row. A wavy line shows maxima and minima on both edges
// at a regular period, the left edge's maxima opposite the right edge's minima, covering most of
// the stroke's height; a straight stroke has no amplitude and is refused.
#pragma once

#include <span>

#include "recognition/page/run_primitives.h"

namespace recognition::page {

// True when the stroke in `rect` is wavy; rect then becomes the traced stroke. `capacity` is the
// number of profile values the caller can spare (strokes needing more are refused); `periodLimit`
// the longest wave period accepted, in rows.
bool isWavyStroke(Rect& rect, int capacity, int periodLimit, const PageRuns& runs);

// The wavy test of a stroke through the gap between two staves: period limit a fifth of the
// rectangle's height, no capacity limit.
bool isWavyGapStroke(Rect& rect, const PageRuns& runs);

// The black run of `row` inside [left, right): looked for a quarter of the way into the span
// (its own run when black, else the next black run to the right). left and right become the run's
// start and end when it lies inside the span, else both -1.
void findStrokeRunInSpan(int& left, int& right, int row, const PageRuns& runs);

// Fills invalid entries (-1) of a profile in place by linear interpolation between the valid
// entries around them (0 at index 0 when none comes before; a trailing run falls to 0 one entry
// after its start). With `clean`, entries above `maximum` and jumps of more than 5 between
// neighbours are first made invalid, together with entries leaning on them.
void cleanProfile(std::span<int> values, int maximum, bool clean);

}  // namespace recognition::page
