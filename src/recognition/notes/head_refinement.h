// Refinement of a chord's head boxes on column profiles: each head is looked for again left of
// its reference x as an ordinary head, as one or two narrow heads, or as a round symmetric head;
// overlapping readings are settled by score, and neighbours of a refined head search again beside
// it. The passes repeat while a reading changes, at most kMaxRefinePasses times, so heads that keep
// displacing each other cannot hold the page.
#pragma once

#include <span>

#include "platform/geometry.h"
#include "recognition/common/head_shape_scores.h"
#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::notes {

using platform::Rect;

// Bound on the passes of one refinement: every pass either settles a head or moves a loser's
// reference x; 16 heads cannot need more than a few rounds each.
inline constexpr int kMaxRefinePasses = 32;

// Head-kind codes of a refined head.
inline constexpr int kHeadKindPlain = 0x80;
inline constexpr int kHeadKindPlainSecond = 8;
inline constexpr int kHeadKindNarrow = 0x20;
inline constexpr int kHeadKindNarrowPair = 0x30;
inline constexpr int kHeadKindRound = 0xc0;

// The accidental a head-kind code stands for, for traces: "sharp", "natural", "flat",
// "double-flat", "double-sharp", or "?".
const char* accidentalName(int headKind);

using common::HeadShapeScores;
using common::NullHeadShapeScores;

struct HeadReading {
    Rect box;
    int code = 0;
    int score = 0;
};

// The three tests: a head left of xr centred at yr, on `step`; yT and yB the stave's top and
// bottom line at the head, `staveHeight` their distance at the stave's first sample point. `buffer`
// holds at least twice the widest box's width plus two values.
HeadReading testHeadLeftOf(int xr, int step, int yr, int staveHeight, int yT, int yB, std::span<int> buffer,
                           const page::PageRuns& runs, HeadShapeScores& scores, int lineThickness = 0);
HeadReading testNarrowHeadLeftOf(int xr, int step, int yr, int staveHeight, int yT, int yB, std::span<int> buffer,
                                 const page::PageRuns& runs, HeadShapeScores& scores, int lineThickness = 0);
HeadReading testRoundHead(int xr, int step, int yr, int staveHeight, std::span<int> buffer,
                          const page::PageRuns& runs);

// Refines `boxes` in place (fewer than 16): a refined head gets its new box and its head-kind code
// in place of its step; an unrefined head gets 0 as its step and keeps its box, whose right edge
// then holds its step. True when at least one head was refined. `passes` receives the number of
// passes run. A reading centred left of `fromX` (the end of the stave's opening signatures) is
// no reading. `lineThickness` is that of the stave's lines (0: not measured).
bool refineChordHeads(std::span<Rect> boxes, std::span<int> steps, std::span<int> buffer, const page::StaveGeometry& g,
                      const page::PageRuns& runs, HeadShapeScores& scores, int* passes = nullptr, int fromX = 0,
                      int lineThickness = 0);

}  // namespace recognition::notes
