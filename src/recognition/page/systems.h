// Which staves of a page belong together.
//
// Two staves form one system when a vertical line (a system line, bracket or brace) joins them
// through the gap at their left ends. Bar lines running through the gap at their right ends mark
// them too; runs of joined staves are grouped, and pages made of two-stave systems are recognised.
//
// Algorithm:
// 1. At each stave's left end, a column profile shows a vertical line reaching above or below the
//    stave; the left end moves to it.
// 2. For each pair of neighbouring staves, a column profile of the gap at their left ends shows a
//    connecting line when one column is dark over 5/8 of the gap; both staves then start at it.
// 3. At the right ends, a line through the gap is confirmed as a bar line of both staves by the
//    bar-line stroke check.
#pragma once

#include <vector>

#include "recognition/page/stave_geometry.h"

namespace recognition::page {

// Sets systemLinks, bracketLinks and leftLineLinks of every stave and moves left ends to the lines
// joining them. Returns false only when the page cannot be analysed (never for an ordinary page).
bool detectSystems(StaveSystemList& list, const PageRuns& runs);

// On a page of two-stave systems, completes the pair marks in bracketLinks when most staves carry
// them already. Returns the number of pairs, or the index of the first pair that does not fit.
int markPairedStaves(StaveSystemList& list);

// One system: the staves first .. first + count - 1 joined by kSystemJoinedBelow.
struct SystemSpan {
    int first = 0;
    int count = 0;
    friend bool operator==(const SystemSpan&, const SystemSpan&) = default;
};

// The systems of a page in order: each run of staves joined by kSystemJoinedBelow.
std::vector<SystemSpan> systemsOf(const StaveSystemList& list);

}  // namespace recognition::page
