// The large score of the document benchmarks: 100 pages (2 score parts of 50 pages, each page 2
// systems of 10 staves), every staff dense with notes: 8 measures of 8 chords of 3 notes, beamed
// in fours, with a slur per measure and a lyric per chord.
#pragma once

#include "store/score_header.h"
#include "store/score_tree.h"

namespace bench_document {

// Fills the empty context of a new score.
void buildScore(store::ScoreContext& ctx);

struct Score {
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    Score() = default;
    ~Score() { store::DestroyScoreHeader(header); }
    Score(const Score&) = delete;
    Score& operator=(const Score&) = delete;
};

}  // namespace bench_document
