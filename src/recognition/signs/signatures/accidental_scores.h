// The accidentals in front of note heads as the note recogniser reads them: its head-shape scores
// are the sharp, natural and flat scores of the sign features, run on the boxes its head tests
// cut left of each head.
#pragma once

#include "recognition/notes/head_refinement.h"

namespace recognition::signs {

using platform::Rect;

// first: the sharp, second: the natural, third: the flat. A sharp or natural box is centred on
// the head's row and about 2 x 2H/5 high; a flat box spans H/4 above and below the bowl's row.
class AccidentalScores final : public notes::HeadShapeScores {
public:
    int first(const Rect& box, Rect& out, int yr, int H, int lineThickness, const page::PageRuns& runs) override;
    int second(const Rect& box, Rect& out, int yr, int H, int lineThickness, const page::PageRuns& runs) override;
    int third(const Rect& box, Rect& out, int yr, int H, int lineThickness, const page::PageRuns& runs) override;
};

// One shared instance: the scores keep no state, so every stave and thread may use it.
AccidentalScores& accidentalScores();

}  // namespace recognition::signs
