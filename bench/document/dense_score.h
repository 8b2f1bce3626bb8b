// A large score for the benchmarks: 100 pages (2 score parts of 50 pages, each page 2 systems
// of 10 staves), every staff dense with notes: 8 measures of 8 chords of 3 notes, beamed in
// fours, with a slur per measure and a lyric per chord.
#pragma once

#include "store/score_header.h"

namespace bench {

inline constexpr int kParts = 2, kPages = 50, kSystems = 2, kStaves = 10;
inline constexpr int kMeasures = 8, kChords = 8, kNotes = 3;

// Builds the score into a new, empty context.
void buildDenseScore(store::ScoreContext& ctx);

}  // namespace bench
