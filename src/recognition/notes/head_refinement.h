// Refinement of a chord's head boxes on column profiles: each head is looked for again left of
// its reference x as an ordinary head, as one or two narrow heads, or as a round symmetric head;
// overlapping readings are settled by score, and neighbours of a refined head search again beside
// it. The passes repeat while a reading changes, at most kMaxRefinePasses times, so heads that keep
// displacing each other cannot hold the page.
#pragma once

#include <span>

#include "platform/geometry.h"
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

// The head-shape scores of the sign recogniser's feature measurements (0, or up to 1000); each
// sets `out` to the head's box when it scores. The readings are the signs in front of a note head,
// their codes those of a note's accidental: the first score is the sharp (0x80), the second the
// natural (8), the third the flat (0x20); the round head (0xc0) is the double sharp. `yr` is the
// row the box is centred on, `lineThickness` that of the stave's lines (0: not measured). The null
// scores leave the ordinary and narrow tests without a reading, so only round heads are refined.
class HeadShapeScores {
public:
    virtual ~HeadShapeScores() = default;
    virtual int first(const Rect& box, Rect& out, int yr, int staveHeight, int lineThickness,
                      const page::PageRuns& runs) = 0;
    virtual int second(const Rect& box, Rect& out, int yr, int staveHeight, int lineThickness,
                       const page::PageRuns& runs) = 0;
    virtual int third(const Rect& box, Rect& out, int yr, int staveHeight, int lineThickness,
                      const page::PageRuns& runs) = 0;
};

class NullHeadShapeScores : public HeadShapeScores {
public:
    int first(const Rect&, Rect&, int, int, int, const page::PageRuns&) override { return 0; }
    int second(const Rect&, Rect&, int, int, int, const page::PageRuns&) override { return 0; }
    int third(const Rect&, Rect&, int, int, int, const page::PageRuns&) override { return 0; }
};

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
