// Bar lines of a system whose staves are joined by strokes through the gaps.
//
// Each merged gap stroke marks where a bar line should cross every stave of the system. For each
// one the bar line is looked for in every stave in a window around the stroke's projection onto
// the stave, as the run of dark columns nearest the window's middle; it is kept when the staves
// agree (their offsets from the projection differ by less than three quarters of a spacing) and
// all but a quarter of them have it. The thickness pass then decides thin or thick.
#pragma once

#include <iosfwd>
#include <span>

#include "recognition/page/barline_tables.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::page {

// The system is the staves [first, end). With keepSearch false its staves get barlineLinks bit 2:
// their bar lines come from this pass and the in-stave search skips them. A bar line is kept when
// the staves that have it agree on its x and enough of them see it end as a bar line ends; staves
// whose bar lines mostly stop at a gap lose their joins across it. `log` receives one line per
// gap stroke with the decision.
void verifySystemBarlines(int first, int end, bool keepSearch, StaveSystemList& list, BarlineTable& onPage,
                          const BarlineTable& space, const PageRuns& runs, std::ostream* log = nullptr);

// The run of columns reaching `threshold` nearest the window's middle (counts[i] for column
// window.left + i): 0 none, 2 thin, 4 thick, 32 too wide for a bar line; x and width receive it.
int findCentralRun(const Rect& window, int threshold, std::span<const int> counts, int& x, int& width,
                   const PageRuns& runs);

}  // namespace recognition::page
