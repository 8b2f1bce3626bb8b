// The walks down the lines of a hairpin, row by row along one edge of the line's runs.
#pragma once

#include "platform/geometry.h"
#include "recognition/page/run_image.h"

namespace recognition::signs::spanners {

// Follows the left edge of a thin line down-left (or, past an apex, down-right until it leaves).
// `p` moves; true when it ends at least one row below `q`. `head`: the stave's head width, `beam`:
// its beam thickness (the tolerances of the walk).
bool followLeftEdgeDown(platform::Point& p, const platform::Point& q, int head, int beam, const page::PageRuns& runs);

// The same along the right edge, down-right from `p` (or down-left past an apex).
bool followRightEdgeDown(const platform::Point& q, platform::Point& p, int head, int beam, const page::PageRuns& runs);

}  // namespace recognition::signs::spanners
