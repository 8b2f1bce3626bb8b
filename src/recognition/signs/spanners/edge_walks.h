// The walks down the lines of a hairpin, row by row along one edge of the line's runs.
#pragma once

#include "platform/geometry.h"
#include "recognition/page/run_image.h"

namespace recognition::signs::spanners {

enum class Edge { Left, Right };

// Follows one edge of a thin line down: the left edge down-left (or, past an apex, down-right until
// it leaves), the right edge mirrored. `p` is where the edge starts, its first pixel on the left,
// one past its last on the right, and moves; `q` is the line's other end on the start row. True
// when the walk ends at least one row below `q`. `head`: the stave's head width, `beam`: its beam
// thickness (the tolerances of the walk).
bool followEdgeDown(Edge edge, platform::Point& p, const platform::Point& q, int head, int beam,
                    const page::PageRuns& runs);

inline bool followLeftEdgeDown(platform::Point& p, const platform::Point& q, int head, int beam,
                               const page::PageRuns& runs) {
    return followEdgeDown(Edge::Left, p, q, head, beam, runs);
}

inline bool followRightEdgeDown(const platform::Point& q, platform::Point& p, int head, int beam,
                                const page::PageRuns& runs) {
    return followEdgeDown(Edge::Right, p, q, head, beam, runs);
}

}  // namespace recognition::signs::spanners
