// Bar lines inside a stave: is one candidate run of dark columns of a stave band a bar line?
//
// A bar line crosses the five lines and stops at them. The strokes it must be told from are stems
// (they run on beyond the stave and carry heads, flags or beams), the bracket and brace at the left
// end, clefs just after it, and clutter. The test classifies the run's width (thin 2, thick 4),
// then checks its height, that it ends at the outer lines, that its sides are alike (a stem has a
// head on one side) and that it stands out of the lines around it.
#pragma once

#include <span>

#include "recognition/page/barline_tables.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::page {

// Which test: a stave of a system of several staves, or a stave that is a system by itself (a
// stricter test: the stroke must be a long vertical stroke, its sides alike without neighbours).
enum class StaveKind { InSystem, Single };

// Tests candidate run `index` of `candidates` (the runs of the stave band of `stave`). `row` holds
// the stave's entries so far; the entry will take `slot`. `a` is the width argument
// (spacing + columnPeak / 8). Returns the kind: 0 no bar line, 1 accepted without a width class,
// 2 thin, 4 thick; fills the entry's box (kind included) when a run was classified.
int testInStaveBarline(const CandidateRunTable& candidates, int index, const BarlineRow& row, int slot, int a,
                       BarlineEntry& entry, const StaveGeometry& stave, StaveKind kind, const PageRuns& runs);

// The run of columns of a stave window whose counts reach `threshold`, nearest the window's middle
// (counts[i] is column window.left + i). Result: -1 none (x, width 0), 0 clutter or too wide, 2
// thin, 4 thick; x and width receive the run.
int classifyStaveRun(const Rect& window, int threshold, int maxCount, int meanCount, std::span<const int> counts,
                     int& x, int& width, const PageRuns& runs);

// The tall-stroke classifier: a core of columns near the maximum and its shoulders at `level`.
// 0 not a bar line, 2 thin, 4 thick.
int classifyTallRun(const Rect& window, int level, int maxCount, std::span<const int> counts, int& x, int& width,
                    const PageRuns& runs);

}  // namespace recognition::page
