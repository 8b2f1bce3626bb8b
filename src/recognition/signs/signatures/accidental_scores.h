// The accidentals in front of note heads as the note recogniser reads them: its head-shape scores
// are the sharp, natural and flat scores of the sign features, run on the boxes its head tests
// cut left of each head.
#pragma once

#include "recognition/common/head_shape_scores.h"

namespace recognition::signs {

using platform::Rect;

// first: the sharp, second: the natural, third: the flat. A sharp or natural box is centred on
// the head's row and about four fifths of the stave height high; a flat box spans a quarter of the
// stave height above and below the bowl's row.
class AccidentalScores final : public common::HeadShapeScores {
public:
    int first(const Rect& box, Rect& out, int yr, int staveHeight, int lineThickness,
              const page::PageRuns& runs) override;
    int second(const Rect& box, Rect& out, int yr, int staveHeight, int lineThickness,
               const page::PageRuns& runs) override;
    int third(const Rect& box, Rect& out, int yr, int staveHeight, int lineThickness,
              const page::PageRuns& runs) override;
};

// One shared instance: the scores keep no state, so every stave and thread may use it.
AccidentalScores& accidentalScores();

}  // namespace recognition::signs
