// The staff finder: from the run-length images of a page to its staves and systems.
//
// Algorithm:
// 0. The slope of the lines is measured in the middle of the page; a skewed page is searched on a
//    levelled copy and the staves are moved back onto the page (line_slope.h).
// 1. Long horizontal runs near the middle of the page are collected, extended to the ends of their
//    lines, merged and grouped by their line distance (long_runs.h).
// 2. From each candidate line on, consecutive lines one distance apart make a stave trace
//    (stave_trace.h); its ends are settled on profiles at both ends (stave_ends.h) and it becomes a
//    StaveGeometry (stave_geometry.h). At most 36 staves are kept.
// 3. Staves that stop before the middle of the page are searched in windows at the left of the
//    music area (short_staves.h).
// 4. The geometry of all staves is refined, systems are detected (systems.h) and sample points are
//    pruned; at last the page skew is estimated from the staves on the page.
#pragma once

#include <string>
#include <vector>

#include "recognition/page/line_slope.h"
#include "recognition/page/long_runs.h"
#include "recognition/page/stage_messages.h"
#include "recognition/page/stage_trace.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::page {

struct StaffFinderResult {
    bool found = false;  // at least one stave, systems detected
    StaveSystemList staves;
    std::vector<StageMessage> messages;  // for the user: more staves than kept
};

// Runs the whole staff finder on a page. A page without staves is no error: found is false and
// there is no message.
StaffFinderResult findStaffLines(const PageRuns& runs, StageTrace* trace = nullptr);

// The staves with their systems and the messages.
std::string dump(const StaffFinderResult& result);

// Steps 2 to 4 (without the skew) over a prepared long-run table of a level page; returns the
// number of staves, 0 when none. `levelling` places the trace's marks on the page.
int findStaves(const PageRuns& runs, LongRunTable& table, StaffFinderResult& result, StageTrace* trace = nullptr,
               const Levelling& levelling = {});

// Step 1 after the collection: extends, filters, merges and groups the collected long runs.
void prepareLongRuns(const PageRuns& runs, LongRunTable& table);

// Step 2: appends to result.staves the staves the table's entries make; returns how many.
int addStavesFromLongRuns(const PageRuns& runs, LongRunTable& table, StaffFinderResult& result,
                          StageTrace* trace = nullptr);

}  // namespace recognition::page
