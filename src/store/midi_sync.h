// The switch for the linked MIDI's immediate updates after edits. Multi-step edits switch it off
// around their steps, restore the state they found and rebuild the MIDI once:
//   const int wasOn = EnableMidiSync(0);  ...edit...;  if (wasOn) EnableMidiSync(1);
#pragma once

#include "store/score_header.h"

namespace store {

// on = 0 suppresses the updates and locks the MIDI link table; any other value clears both.
// Answers 1 when the updates were on before the call.
int EnableMidiSync(int on);
bool IsMidiSyncSuppressed();

// The MIDI updates of an edit, skipped while sync is off.
int RebuildMeasureMidi(ScoreContext& ctx, int row, int recordOffset);
int RebuildStaffMidi(ScoreContext& ctx, int row);
int UpdateMidiFrom(ScoreContext& ctx, int row, int recordOffset, int nextOffset);

}  // namespace store
