// Scores for the clipboard's tests and its peer process: notes, rests, a chord, a tie, a
// dynamic and bar lines in the first staves of a new score, and record selections over them.
#pragma once

#include <string>

#include "engine_fixture.h"

namespace model::testing {

// A one-page score of `systems` systems of `staves` staves of the system type's defaults, with
// bar lines and, in system 0, staves 0 and 1: a quarter note, a tied pair, another note, a rest and a
// dynamic in the first measure.
void buildClipboardScore(Document& d, int systemType, int systems, int staves);
// Marks staves [first, last] of a system and selects their records whose anchor lies in the
// staff-relative x range [x0, x1).
void selectRecords(Document& d, int system, int first, int last, int x0, int x1);
// Marks whole systems [first, last] of page 0.
void selectSystems(Document& d, int first, int last);
// Clears every mark and selected bit.
void clearSelection(Document& d);
// The dump of a system's staves (records only).
std::string dumpSystem(Document& d, int system);
// Page point of a staff's x (staff-relative) at its middle line.
platform::Point staffPoint(Document& d, int system, int staff, int x);

}  // namespace model::testing
