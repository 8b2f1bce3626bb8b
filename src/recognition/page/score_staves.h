// What the staves of a page become in the score, before anything is written to it: the staff sizes
// the page adds, the line check that repairs or drops a stave, and the grouping roles of each
// staff in its system's layout.
//
// A stave whose lines do not keep their spacing at some sample point is repaired when three of its
// four gaps agree (the odd line moves to where the other three put it) and dropped otherwise. A
// dropped stave takes its rows of both bar-line tables with it, so the staves after it keep their
// own bar lines.
#pragma once

#include <vector>

#include "recognition/page/barline_detection.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::page {

inline constexpr int kMaxStaffSizes = 16;

// The heights of the staff sizes a page adds to a table that holds `existing` heights: heights
// within 4 pixels cluster; each cluster's rounded mean is rounded to a multiple of 4; a value
// within 4 of an earlier one or within 1 of an existing height is not added; the table holds at
// most kMaxStaffSizes. A seventeenth distinct height joins the nearest cluster.
std::vector<int> pageStaffSizes(const std::vector<int>& heights, const std::vector<int>& existing);

// The index of the height nearest `height` (the first on a tie); -1 for an empty table.
int nearestStaffSize(int height, const std::vector<int>& sizes);

// The stave heights of the list (bottom minus top line at the first sample point), setting each
// stave's spacing to a quarter of it, rounded.
std::vector<int> staveHeights(StaveSystemList& list);

enum class LineCheck { Fine, Repaired, Dropped };

// Checks the five lines at every sample point against the spacing (a gap is good within 4
// unitSmall); repairs a stave with one bad line.
LineCheck checkStaveLines(StaveGeometry& stave, int unitSmall);

// Runs the line check on every stave; removes the dropped ones together with their rows of both
// bar-line tables, and the system links of their neighbours. Returns the number removed.
int dropBrokenStaves(StaveSystemList& list, PageBarlines& tables, int unitSmall);

// Grouping bits of a staff-layout entry.
inline constexpr int kGroupBracketMember = 0x001;
inline constexpr int kGroupBracketFirst = 0x002;
inline constexpr int kGroupBracketLast = 0x004;
inline constexpr int kGroupBraceMember = 0x010;
inline constexpr int kGroupBraceFirst = 0x020;
inline constexpr int kGroupBraceLast = 0x040;
inline constexpr int kGroupGrandMember = 0x100;
inline constexpr int kGroupGrandFirst = 0x200;
inline constexpr int kGroupGrandLast = 0x400;

// The grouping bits of a stave from its bracket, brace and grand-staff links.
int staffGroupingBits(const StaveGeometry& stave);

}  // namespace recognition::page
