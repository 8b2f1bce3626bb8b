// The tempo controller's part in what happens to a score outside the controller windows:
// ritardando and accelerando lines in playback (the controller derives every staff's ramps, ten
// steps and a closing tempo each, for the score-to-MIDI creation), and the user points moving
// with their music when measures are numbered anew.
#pragma once

#include <map>
#include <vector>

#include "conversion/score_to_midi/tempo_ramp_source.h"

namespace playback_ui {

// The ramps of the score's lines, by time.
std::vector<conversion::RampTempo> DeriveTempoRamps(store::ScoreContext& ctx);

// The user points of renumbered measures take their new numbers, all at once (score part 0,
// whose measures playback numbers the points by); none is deleted.
void RenumberTempoPoints(store::ScoreContext& ctx, int scorePart, const std::map<int, int>& oldToNew);

// Installs both: the creation's ramp lookup and NumberMeasures' observer.
void InstallTempoControllerHooks();

}  // namespace playback_ui
