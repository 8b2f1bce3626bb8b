// The measure check of a page written into the score, with every source of readings the
// recognisers offer, in the order they are asked: the batch and the tests run it alike.
#pragma once

#include "model/score_model.h"
#include "recognition/measures/measure_check.h"
#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::score {

// The page is the engine's edit row's page; page stave n is staff n of it, read from `runs`.
measures::MeasureCheckReport checkWrittenMeasures(model::ScoreEngine& engine, const page::PageRuns& runs,
                                                  const page::StaveSystemList& staves);

}  // namespace recognition::score
