// Making the bar lines of a system's staves agree, and reading them as the bar lines a reader sees.
//
// Each stave's bar lines are found on their own and differ a little from stave to stave; every
// staff of a system must have the same measures. The merge walks the slots of the system's rows
// together: a bar line most staves have is filled into the others at the leftmost x, one few
// staves have is dropped, and all rows end with the same count. The thickness pass then decides
// thin or thick per slot from the widths found in the whole system.
#pragma once

#include <string>
#include <vector>

#include "recognition/page/barline_tables.h"
#include "recognition/page/stave_geometry.h"
#include "recognition/page/systems.h"

namespace recognition::page {

// Merges the rows of every system of the list (staves chained by kSystemJoinedBelow). Entries are
// inserted and removed through the row's bounded operations: a full row refuses an entry and the
// merge goes on.
void mergeSystemBarlines(const StaveSystemList& list, BarlineTable& table, const PageRuns& runs);

// The same for one system. `tolerance` (pixels; 5 unitSmall at the start of a page) grows with the
// number of staves of a system and never shrinks within a page.
void mergeOneSystemBarlines(const SystemSpan& system, BarlineTable& table, const StaveSystemList& list,
                            const PageRuns& runs, int& tolerance);

// Sets the width class (kBarThin or kBarThick) of every slot of the staves [first, end) from the
// widths of their entries: two classes when the two most frequent widths differ clearly, else one.
void classifySystemBarlineThickness(int first, int end, BarlineTable& table, const PageRuns& runs);

// Kind codes of a visible bar line, as the score's bar-line records know them.
inline constexpr int kBarCodePlain = 128;       // an entry without a width class
inline constexpr int kBarCodeSingle = 129;      // one thin or thick line
inline constexpr int kBarCodeDouble = 131;      // two lines
inline constexpr int kBarCodeFinal = 132;       // thin then thick
inline constexpr int kBarCodeRepeatStart = 136; // thick, thin with dots
inline constexpr int kBarCodeRepeatEnd = 137;   // thin with dots, thick
inline constexpr int kBarCodeDottedDouble = 139;// two thin lines, both with dots
inline constexpr int kBarCodeTriple = 140;      // thin, thick, thin
inline constexpr int kBarCodeThickDotsAfter = 143;
inline constexpr int kBarCodeThickDotsBefore = 144;
inline constexpr int kBarCodeThickDotsBoth = 145;

// One bar line as a reader sees it: one entry, or a close pair or triple of entries.
struct VisibleBarline {
    int firstSlot = 0;  // the row's slots firstSlot .. lastSlot
    int lastSlot = 0;
    int x0 = 0;         // page pixels, the first entry's x0 to the last entry's x1
    int x1 = 0;
    int code = 0;       // kBarCode*
    bool leading = false;  // the plain line that opens the system at its left end
    friend bool operator==(const VisibleBarline&, const VisibleBarline&) = default;
};

// The code of a close pair of entries, the earlier one first.
int pairBarlineCode(const BarlineEntry& first, const BarlineEntry& second, int unitSmall);

// Groups the merged entries of a stave's row into visible bar lines: entries whose x0 lie within
// 8 unitSmall of each other make a pair or a triple. Entries ending more than 2 unitSmall left of the
// stave (bracket strokes) are left out; an entry at the stave's left end (within 4 unitSmall) is the
// leading line.
std::vector<VisibleBarline> groupVisibleBarlines(const BarlineRow& row, const StaveGeometry& stave, int unitSmall);

// The bar lines a reader counts in a system: every visible bar line but the leading line (a repeat
// sign at the start counts: it is no plain line).
int countedBarlines(const std::vector<VisibleBarline>& barlines);

// Makes every stave's row begin with an entry at the stave's left end, as the sign recogniser
// expects: a row whose first entry lies more than unitLarge right of the left end gets one
// inserted (with the first entry's other words); a row whose second entry lies within 4 unitSmall
// of the left end loses its first. A full row refuses the insert.
void ensureStaveStartBarlines(const StaveSystemList& list, BarlineTable& table, const PageRuns& runs);

std::string dump(const VisibleBarline& barline);

}  // namespace recognition::page
