// Counting the flags of a stem from profiles of black pixels.
//
// Two methods: by profile (the black reach of every row to the right of the stem; each gradual
// peak is traced as a flag stroke row by row) and by bands (rows of a strip right of the stem that
// are dark but not solid, each band a head width wide making one or more flags). Hymnal fonts use
// the bands.
//
// The measures are those of the stave: its height H (top line to bottom line), its vertical stroke
// width V and the running mean width of filled heads.
#pragma once

#include <span>

#include "recognition/page/run_primitives.h"

namespace recognition::page {

struct FlagMeasures {
    int staveHeight = 0;      // H
    int strokeWidth = 0;      // V
    int filledHeadWidth = 0;  // running mean of filled-head widths
};

// Flags on the stem (x0, y0, x1, y1): 0 .. 6. `up`: the stem points up, so its flags hang down from
// its top end. flagBox receives the flags' rectangle when the count is above 0.
int countFlagsByProfile(const Rect& stem, bool up, Rect& flagBox, const FlagMeasures& m, const PageRuns& runs);
int countFlagsByBands(const Rect& stem, bool up, Rect& flagBox, const FlagMeasures& m, const PageRuns& runs);

// values[y - firstRow] for each row in [firstRow, lastRow): 0 when the pixel at x is white, else the
// black run's end minus max(clampX, its start).
void rowReachProfile(int x, int firstRow, int lastRow, int clampX, std::span<int> values, const PageRuns& runs);

// The next peak of a profile from `start` (-1 when start is at `end`): the top of the first climb,
// moved to any higher value on the way down. `end` (in) bounds the walk and (out) receives where
// the walk down stopped: at the first rise from a low value.
int findProfilePeak(std::span<const int> values, int start, int& end);

// True when the profile falls off the peak gradually, towards smaller indexes when `towardsStart`.
bool hasGradualFlank(int peak, std::span<const int> values, bool towardsStart);

}  // namespace recognition::page
