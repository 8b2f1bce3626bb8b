// Stave-line candidates: long horizontal runs found near the middle of the page, extended to the
// real ends of their lines, merged when they belong to one line and kept when they have
// neighbours at a staff-line distance.
//
// Algorithm, one pass down the page with the row image:
// 1. Collect: a band of rows whose central window (4 unitLarge wide, centred on the page unless the
//    caller places it elsewhere) is more than half black is one entry, its run centred in the window; its ends are then probed just
//    outside the window, bridging short breaks (linePieceLengthAt).
// 2. Extend both ends of every entry row by row, up and down a few rows, while the line goes on.
// 3. Drop short entries, merge entries closer than about three quarters of the line distance,
//    extend again, drop entries much shorter than the mean.
// 4. Vote the line distance over neighbouring entries and drop lines without a neighbour at it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "recognition/page/run_primitives.h"

namespace recognition::page {

// One long run: a staff-line candidate.
struct LongRun {
    int leftX = 0;        // left end
    int leftRow = 0;
    int rightX = 0;       // right end, exclusive
    int rightRow = 0;
    int blackStart = 0;   // the run on the band's blackest row
    int blackEnd = 0;
    int blackRow = 0;
    int firstRow = 0;     // the band's first row (or, like blackRow, the mean of the end rows)
    int slope = 0;        // x 1024, from the left to the right end; set when a stave is built

    int length() const { return rightX - leftX; }
};

inline constexpr int kMaxLongRuns = 198;

struct LongRunTable {
    std::vector<LongRun> entries;  // top to bottom
    int meanLength = 0;            // measured by the last end extension
    int collectedCount = 0;        // entries right after the collection
    int dominantDistance = 0;      // the most frequent line distance of the grouping (0: none)
    int smallerDistance = 0;       // the smaller of the two most frequent distances (0: none)
    int mergeDistance = 0;         // the line distance used for merging
    int windowCentre = 0;          // x the collection window was centred on; 0: the page's middle
};

enum class CollectStatus { Ok, NoRuns, TooManyRuns };

// Step 1 over the whole page. The table is replaced; on failure it is empty.
CollectStatus collectLongRuns(const PageRuns& runs, LongRunTable& table);

// Step 1 with the window centred on `windowCentre` instead of the middle of the page. Rows for
// which `skipRow(row)` is true start no band.
CollectStatus collectLongRunsAt(const PageRuns& runs, LongRunTable& table, int windowCentre,
                                const std::function<bool(int row)>& skipRow = {});

// Step 2 on both ends of every entry; measures meanLength.
void extendLongRunEnds(const PageRuns& runs, LongRunTable& table);

// Keeps, in order, the entries longer than `limit` pixels.
void filterLongRuns(LongRunTable& table, int limit);

// The line distance for merging voted over neighbouring long entries, 0 when none is clear.
int estimateLineDistance(const PageRuns& runs, const LongRunTable& table);

// Merges entries of one line (the longer survives); sets mergeDistance.
void mergeLongRuns(const PageRuns& runs, LongRunTable& table);

// Votes the line spacing (dominantDistance, smallerDistance) and drops lines without a neighbour
// closer than dpi / 16 + max(spacing, dpi / 8).
void groupStaffLines(const PageRuns& runs, LongRunTable& table);

// Length of the staff-line piece of the row at x, bridging short breaks: a short run joins its
// neighbours when the gaps are small against the runs. `end` receives the piece's end, or when x
// lies in a white gap that is not bridged, the start of the run after the gap. 0 when x lies before
// the first run, at or beyond the page width, or in a gap that is not bridged.
int linePieceLengthAt(RunRecord row, int x, int& end, const PageRuns& runs);

// A band of line rows found by the band test in a window of a row range.
struct LineBand {
    bool found = false;
    int row = 0;        // the blackest row
    int left = 0;       // the run centred in the window, as long as the blackest row's count
    int right = 0;
};

// Looks for the first row of [fromRow, fromRow + rows) whose black count inside
// [windowLeft, windowLeft + windowWidth) exceeds `threshold`, and follows the band from there
// (at most unitLarge / 8 rows).
LineBand searchLineBand(const PageRuns& runs, int fromRow, int rows, int windowLeft, int windowWidth,
                        int threshold);

std::string dump(const LongRunTable& table);

}  // namespace recognition::page
