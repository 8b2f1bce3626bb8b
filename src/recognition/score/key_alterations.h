// A key signature that mixes sharps and flats cannot be stored as one: its record keeps the run
// of sharps or flats, and the accidentals beyond the run are written onto the notes they alter.
#pragma once

#include "model/score_model.h"
#include "recognition/page/stave_geometry.h"
#include "recognition/signs/signatures/sign_pass.h"

namespace recognition::score {

// Every note of the score's last page whose letter name one of its stave's key alterations
// names, and that neither has an accidental of its own nor follows one on its step earlier in its
// measure, gets that alteration as its accidental, until the stave's clef or key changes; a note
// that a tie ends goes on in its start's pitch and is left alone. The columns changed are laid
// out again. The page's staves are `list`'s in order. Returns the notes changed.
int applyKeyAlterations(model::ScoreModel& engine, const page::StaveSystemList& list, const signs::SignPassResult& signs);

}  // namespace recognition::score
