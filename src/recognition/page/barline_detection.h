// Bar-line detection over a page whose staves and systems are known.
//
// Order of the passes:
// 1. Column peak: the black count of an ordinary column of each stave band, the first peak of the
//    band's column-count histogram.
// 2. Gap pass: strokes through the gap above every stave joined to the one above it go to the
//    stave's row of the gap table; two of them join the staves. The gap rows of a system are then
//    merged into its first stave's row.
// 3. Each group of staves joined by system detection is prepared: its rows are emptied and staves
//    that no gap stroke joins lose their join bits.
// 4. In-stave pass: the candidate runs of dark columns of each stave band are tested (left of the
//    stave, at its start, inside); at the end of each system its rows are merged and the
//    thickness classes set.
// 5. Repeat dots, then the brace and grand-staff marks left of the staves.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "recognition/page/barline_tables.h"
#include "recognition/page/stage_messages.h"
#include "recognition/page/stage_trace.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::page {

// The two bar-line tables of a page, owned by the caller.
struct PageBarlines {
    BarlineTable onPage;  // BarlinesOnPage: the bar lines of each stave
    BarlineTable space;   // SpaceBarLines: strokes through the gap above each stave
};

// Runs every pass over the page. Sets the bar-line, brace and grand-staff words of the staves.
// False with message kStrBarlinesNoMemory when the work space cannot be had.
bool findBarlines(const PageRuns& runs, StaveSystemList& list, PageBarlines& tables,
                  std::vector<StageMessage>& messages, StageTrace* trace = nullptr);

// Every maximal run of consecutive columns of `band` whose count (counts[i] for column
// band.left + i) reaches `threshold`, at most kMaxCandidateRuns. Returns the number of runs.
int extractColumnRuns(int threshold, const Rect& band, std::span<const int> counts, CandidateRunTable& table);

// The stave band the column counts of the bar-line passes are taken over.
Rect staveBand(const StaveGeometry& stave, const PageRuns& runs);

// Per system "system K: barlines N x x ..." (counted as a reader counts them), then per stave its
// row: x, thin or thick, dots.
std::string dumpBarlines(const StaveSystemList& list, const PageBarlines& tables, const PageRuns& runs);

}  // namespace recognition::page
