// The measure check of a page written into the score, with every source of readings the
// recognisers offer, in the order they are asked: the batch and the tests run it alike.
#pragma once

#include "model/score_model.h"
#include "recognition/measures/measure_check.h"
#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"
#include "recognition/signs/spanners/spanner_candidates.h"

namespace recognition::score {

// The page is the engine's edit row's page; page stave n is staff n of it, read from `runs`.
// `smallChords`: the spanner pass's small chords (those it left full notes may be grace notes).
// `oneMoreBeam`: the beamed stems whose ink shows one beam more than counted (page stave, stem
// box), null to weigh a beam more on any group as a usual misreading.
measures::MeasureCheckReport checkWrittenMeasures(model::ScoreEngine& engine, const page::PageRuns& runs,
                                                  const page::StaveSystemList& staves,
                                                  const std::vector<signs::spanners::SmallChord>& smallChords = {},
                                                  const std::vector<std::pair<int, platform::Rect>>* oneMoreBeam = nullptr);

}  // namespace recognition::score
