// After recognition a slur belongs to the voice whose stems it follows closest: each slur's word
// of voice takes the voice with the smallest mean distance from the slur's chord to the centres
// of the stems it spans, or -1 when it spans no stem.
#pragma once

#include "model/score_engine.h"

namespace recognition::signs::spanners {

// Every slur of every score part, page, system and staff; the row's cursor is put back where it
// stood. Returns the slurs given a voice.
int assignSlurVoices(model::ScoreEngine& engine, int row);

}  // namespace recognition::signs::spanners
