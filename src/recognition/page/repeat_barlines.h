// Repeat bar lines: dots in the second and third spaces of a stave beside a close pair of bar lines.
//
// After all staves are done, each row is compacted (refused slots dropped) and every close pair of
// entries is looked at by its width classes: dots are searched right of a thin line after a thick
// one, left of a thin line before a thick one, on both sides of two thick lines and of two close
// thin lines. Found dots set kBarRepeatDots on the entry beside them.
#pragma once

#include <iosfwd>

#include "recognition/page/barline_tables.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::page {

// Compacts every row of the list's staves and marks the entries with repeat dots beside them.
// Returns the number of staves.
// `log` receives a line for every pair whose dots were refused for a stroke right beyond them.
int markRepeatBarlines(const StaveSystemList& list, BarlineTable& table, const PageRuns& runs,
                       std::ostream* log = nullptr);

// Looks right (direction +1) or left (-1) of the entry for dots in the two middle spaces with the
// outer spaces light; `pairDistance` is the x0 distance of the pair. With `checkBeyond` a search to
// the right also refuses dots that a full stroke follows right after (they belong to that symbol:
// a note's head, a clef's dots). Sets kBarRepeatDots on success.
enum class RepeatDots { None, Found, StrokeBeyond };
RepeatDots findRepeatDotsOf(BarlineEntry& entry, int direction, int pairDistance, bool checkBeyond,
                            const StaveGeometry& stave, const PageRuns& runs);
inline bool findRepeatDots(BarlineEntry& entry, int direction, int pairDistance, const StaveGeometry& stave,
                           const PageRuns& runs) {
    return findRepeatDotsOf(entry, direction, pairDistance, true, stave, runs) == RepeatDots::Found;
}

}  // namespace recognition::page
