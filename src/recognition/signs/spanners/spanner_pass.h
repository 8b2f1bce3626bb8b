// The spanner pass of a recognised page: after its notes are in the score, the ties, slurs,
// hairpins, voltas and tuplet brackets are found on the page and written against them.
#pragma once

#include <string>

#include "model/score_engine.h"
#include "recognition/page/stage_trace.h"
#include "recognition/signs/spanners/emit_spanners.h"
#include "recognition/signs/spanners/spanner_localizer.h"

namespace recognition::signs::spanners {

struct SpannerPassReport {
    SpannerCandidates found;
    EmitReport written;
    std::string failure;  // the search stopped early (what it found before is still written)
};

// What the search of a page found, before anything is written.
struct PageSpanners {
    SpannerCandidates found;
    int headWidth = 0;    // the head width the ties of chords are curved with
    std::string failure;  // the search stopped early (what it found before is kept)
};

// The search half: touches no score, so a worker thread may run it. `localizer` holds the page's
// staves as the chord pass read them (head widths, beams, signs).
PageSpanners readPageSpanners(const page::PageRuns& runs, const page::StaveSystemList& staves,
                              PageLocalizer& localizer, const SpannerOptions& options = {},
                              page::StageTrace* trace = nullptr);
// The writing half: what readPageSpanners found into the page cursor row 0 of the engine's
// context stands on.
SpannerPassReport writePageSpanners(model::ScoreEngine& engine, const page::PageRuns& runs,
                                    const page::StaveSystemList& staves, PageSpanners& read,
                                    page::StageTrace* trace = nullptr);

// Both halves. Cursor row 0 of the engine's context stands on the page just written.
SpannerPassReport recognizePageSpanners(model::ScoreEngine& engine, const page::PageRuns& runs,
                                        const page::StaveSystemList& staves, PageLocalizer& localizer,
                                        const SpannerOptions& options = {}, page::StageTrace* trace = nullptr);

std::string dump(const SpannerPassReport& r);

}  // namespace recognition::signs::spanners
