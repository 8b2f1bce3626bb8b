// Tests that tell a system bar line found in one stave from a stroke that only looks like one.
//
// A bar line of a system crosses its stave and stops at the outer lines, or runs on through the
// gap to the next stave of the system. A stem carries a head beside its end and runs on past the
// lines; a stroke of a neighbouring symbol is darker on one side than the other. Each test looks
// at a few small boxes around the stroke, measured on the column and row counts of the page.
#pragma once

#include "recognition/page/barline_tables.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::page {

// The width class of the stroke at the middle of `window`: its core is the run of columns
// reaching the window's maximum count less 2 unitSmall nearest the middle, its shoulder the run
// of columns reaching `level` around the core. 0 when there is no core or the shoulder is much
// wider than the core (a blot, not a line), kBarThin for a shoulder under 2 unitSmall, kBarThick
// under 4, else 0.
int classifyBarWidthAtCore(const Rect& window, int level, const PageRuns& runs);

// Whether the bar line `entry` of `stave` ends at the stave's top (bottom) line as a bar line does:
// the column above (below) it is empty soon, or it runs on into the gap below (above) when the
// stave is joined that way, or it runs through the whole band without a side the darker.
bool checkBarlineTopEnd(const BarlineEntry& entry, const StaveGeometry& stave, const PageRuns& runs);
bool checkBarlineBottomEnd(const BarlineEntry& entry, const StaveGeometry& stave, const PageRuns& runs);

// Results of the stroke tests below.
inline constexpr int kStrokeRunsOn = -1;     // runs on past the stave like a stem
inline constexpr int kStrokeRefused = 0;
inline constexpr int kStrokeBarline = 1;
inline constexpr int kStrokeUnsure = -2;     // its sides are a little dark: neither kept nor refused

// A stroke standing alone in a stave; `box` holds its columns between the top and bottom line.
int checkIsolatedStroke(const StaveGeometry& stave, const Rect& box, const PageRuns& runs);

// Compares the ink on the two sides of the stroke in `box`; `level` is the count a bar line
// reaching past the stave must exceed near its right end.
int checkStrokeSides(const StaveGeometry& stave, const Rect& box, int level, const PageRuns& runs);

}  // namespace recognition::page
