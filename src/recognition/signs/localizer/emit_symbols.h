// Writing a page's recognition results into the score, in one fixed order: the beamed chords
// (each beam with its stems), then the clefs, key and time signatures, then every chord not yet
// written, stave by stave. The localizer's stave slot n is staff n of the score's current page.
#pragma once

#include "recognition/signs/localizer/page_localizer.h"
#include "store/score_header.h"

namespace recognition::signs {

struct EmitCounts {
    int beamedChords = 0;
    int chords = 0;  // unbeamed
};

// Every stem not yet written, stave slot by slot; a slot without a staff on the page is skipped
// and a CLocExc costs that stem only. Returns the chords written.
int writeStaveChords(PageLocalizer& l, store::ScoreContext& ctx, int row);

// Cursor row `row` stands on the page the localizer's staves belong to.
EmitCounts emitRecognisedSymbols(PageLocalizer& l, store::ScoreContext& ctx, int row);

}  // namespace recognition::signs
