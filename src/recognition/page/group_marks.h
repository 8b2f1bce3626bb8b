// Brace and grand-staff marks left of a system's staves.
//
// A curly brace joins the staves of one keyboard part. Left of each stave and left of each gap
// between joined staves, the column counts are cut into segments of dark columns; a segment's
// width-per-level profile falls steadily from its foot to its tip where a brace's curve passes,
// while a straight system line keeps its width at every level. A line or parabola fit of the
// profile decides.
#pragma once

#include <span>

#include "recognition/page/stave_geometry.h"

namespace recognition::page {

// Sets braceLinks and grandStaffLinks of every stave (bit 4 joined with the next stave, 8 with the
// previous) and clears leftLineLinks and the group-mark scratch word.
void detectStaveGroupMarks(StaveSystemList& list, const PageRuns& runs);

// The shape tests on a width-per-level profile of `length` levels.
bool matchBraceProfile(std::span<const int> levels, int length, int unitSmall);
bool matchCurlyProfile(std::span<const int> levels, int length, int unitSmall);

}  // namespace recognition::page
