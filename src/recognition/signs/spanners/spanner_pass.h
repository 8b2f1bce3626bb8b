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

// `localizer` holds the page's staves as the chord pass left them (head widths, beams, signs).
// Cursor row 0 of the engine's context stands on the page just written.
SpannerPassReport recognizePageSpanners(model::ScoreEngine& engine, const page::PageRuns& runs,
                                        const page::StaveSystemList& staves, PageLocalizer& localizer,
                                        const SpannerOptions& options = {}, page::StageTrace* trace = nullptr);

std::string dump(const SpannerPassReport& r);

}  // namespace recognition::signs::spanners
