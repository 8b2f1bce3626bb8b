// Writing a page's spanner candidates into the score, after its notes: hairpins and ties first
// (a curve that could only be a slur waits), then the curves left over, now allowed to become
// slurs, then the ties of the chords' other notes, the tuplet brackets and last the voltas.
#pragma once

#include <string>
#include <vector>

#include "recognition/page/stave_geometry.h"
#include "recognition/signs/spanners/spanner_candidates.h"
#include "store/score_header.h"

namespace recognition::signs::spanners {

struct EmitReport {
    int ties = 0;
    int slurs = 0;
    int chordTies = 0;
    int hairpins = 0;
    int tuplets = 0;
    int voltaEnds = 0;              // starts and ends of endings set on bar lines
    std::vector<std::string> notes;  // one line per candidate: what became of it
};

// Cursor row `row` stands on the page the candidates were found on; page stave n is staff n of it.
EmitReport emitSpanners(SpannerCandidates& c, store::ScoreContext& ctx, int row, const page::StaveSystemList& staves,
                        int dpi);

// The hairpin into its stave's staff; true when written.
bool writeHairpin(const SpannerCandidate& h, store::ScoreContext& ctx, int row, const page::StaveSystemList& staves);
// A complete bracket as a tuplet of three over the stems below or above it; true when written.
bool writeTupletBracket(const TupletBracketCandidate& t, store::ScoreContext& ctx, int row,
                        const page::StaveSystemList& staves);
// The start (end) of an ending on the bar line nearest the volta's left (right) end, on the top
// staff of a system only. True when set.
bool writeVoltaStart(VoltaCandidate& v, store::ScoreContext& ctx, int row, const page::StaveSystemList& staves);
bool writeVoltaEnd(const VoltaCandidate& v, store::ScoreContext& ctx, int row, const page::StaveSystemList& staves);

std::string dump(const EmitReport& r);

}  // namespace recognition::signs::spanners
