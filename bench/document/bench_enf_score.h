// The large score of the document benchmarks (the dense score of bench/store/dense_score.h) and
// the score header that holds it.
#pragma once

#include "../store/dense_score.h"
#include "store/score_header.h"
#include "store/score_tree.h"

namespace bench_document {

// Fills the empty context of a new score.
inline void buildScore(store::ScoreContext& ctx) { store::bench::buildDenseScore(ctx); }

struct Score {
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    Score() = default;
    ~Score() { store::DestroyScoreHeader(header); }
    Score(const Score&) = delete;
    Score& operator=(const Score&) = delete;
};

}  // namespace bench_document
