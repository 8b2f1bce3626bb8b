// The automatic drum track: each section's drum pattern repeated over its measures on channel 10,
// in a track of its own appended to the sequence.
#pragma once

#include "midi/objects/drum_sections.h"

namespace midi {

class CMidiSequence;

inline constexpr int kDrumTrackSlot = 9;  // channel 10
inline constexpr std::uint32_t kDrumTrackNameId = 61482;

// Appends the drum track; false (and no track) when no section has hits or no track can be made.
// Measures up to the one holding the sequence's last event are filled.
bool BuildDrumTrack(CMidiSequence& sequence, DrumSectionList& sections);

}  // namespace midi
