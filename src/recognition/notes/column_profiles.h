// Column measurements of small boxes shared by the head refinement and the sign recognisers:
// run lengths through a row, stroke lengths bridging a gap, run lengths along a diagonal, the
// peak search backwards, and two rectangle helpers.
//
// A profile starts its maximum at 0 and its minimum at 4095, so an empty range leaves (0, 4095).
#pragma once

#include <span>

#include "platform/geometry.h"
#include "recognition/page/run_image.h"

namespace recognition::notes {

using platform::Rect;

struct ProfileRange {
    int max = 0;
    int min = 4095;
};

// For each column x0..x1-1 the length of the black column run containing row y (0 when white).
ProfileRange columnRunProfile(int x0, int x1, int y, std::span<int> out, const page::PageRuns& runs);
// As columnRunProfile, adding the black runs through start - g and end + g when the run (or the
// white gap at y) starts or ends within `limit` of y.
ProfileRange columnStrokeProfile(int x0, int x1, int y, std::span<int> out, int g, int limit,
                                 const page::PageRuns& runs);
// Run lengths along the line (x0, y0)-(x1, y1) (direction >= 0) or along the box's other diagonal.
ProfileRange slopedColumnProfile(int x0, int y0, int x1, int y1, std::span<int> out, int direction,
                                 const page::PageRuns& runs);
// From `start` down to 0: the first index holding v; else the index of the largest value above
// v - t seen before a value below both v - t and that largest value; -1 when none.
int findPeakBackwards(std::span<const int> p, int start, int v, int t);
// 0 unless a corner of one rectangle lies inside the other (edges included); else the overlap area
// in thousandths of a's area.
int rectOverlapPerMille(const Rect& a, const Rect& b);
Rect unionShortRects(const Rect& a, const Rect& b);

}  // namespace recognition::notes
