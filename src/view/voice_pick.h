// The voice pick: in voice-pick mode a click on a stem, tie, slur, trill, hairpin or text line
// gives it the current voice. A tie passes the voice on to the stems at its two ends.
#pragma once

#include "platform/geometry.h"

namespace model {
class ScoreModel;
}

namespace view {

// The voice the score model's current voice (1-4 a voice, 5 none) gives the pick: 0-3, or 4 for
// none.
int PickVoiceOf(const model::ScoreModel& model);

// Row 0 stands on the staff under the page point. `voice` 0-3, or 4 for none: spanners then play
// for every voice and stems are left alone. True when the symbol under the point took it; the
// change is one undo step and the staff's MIDI is made again.
bool ApplyVoiceAtPoint(model::ScoreModel& model, platform::Point pagePoint, int voice);

}  // namespace view
