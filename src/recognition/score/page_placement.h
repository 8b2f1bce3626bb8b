// Where the staves, systems and bar lines of one recognised page stand, in page pixels, ready to be
// written into a score.
#pragma once

#include <string>
#include <vector>

#include "recognition/page/barline_detection.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::score {

struct StaffPlacement {
    int top = 0;     // y of the top line
    int bottom = 0;  // y of the bottom line
    int left = 0;
    int right = 0;
    int grouping = 0;  // page::kGroup* bits
};

struct BarPlacement {
    int x = 0;      // the bar line's centre
    int style = 0;  // a "barl" style (129 a single line)
    bool leading = false;  // the plain line that opens the system: it closes no measure
};

struct SystemPlacement {
    std::vector<StaffPlacement> staves;
    std::vector<BarPlacement> barlines;  // the opening plain line first when the page has one
};

struct PagePlacement {
    int dpi = 300;
    int widthPx = 0;
    int heightPx = 0;
    std::vector<SystemPlacement> systems;
};

// The systems of the page: staves at their first sample point (the page is deskewed), bar lines
// from the first stave's row of each system, grouped as a reader sees them.
PagePlacement placementOf(const page::StaveSystemList& list, const page::PageBarlines& tables,
                          const page::PageRuns& runs);

// Rewrites each stave's row of the bar-line table with the bar lines the placement writes: a
// double, final or repeat bar line becomes one entry spanning its strokes (its last stroke's kind
// and height), the lines left out after the opening one stay before them, and the row ends with
// the last bar line written. The signs after bar lines and the localizer then see the bar lines
// as the score holds them.
void rewriteWrittenBarlines(const page::StaveSystemList& list, page::PageBarlines& tables, const page::PageRuns& runs);

std::string dump(const PagePlacement& placement);

}  // namespace recognition::score
