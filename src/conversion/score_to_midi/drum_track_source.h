// Where the score-to-MIDI creation finds a score's automatic drum track: the sections belong to
// the score's document, which this library does not see, so the document side installs the
// lookup. Without one (or without sections) no drum track is made.
#pragma once

#include <functional>

#include "midi/objects/drum_sections.h"
#include "store/score_header.h"

namespace midi {
class CMidiSequence;
}

namespace conversion {

// Fills `sections` for the score; false when the score has none.
using DrumSectionsOfScore = std::function<bool(store::ScoreContext& ctx, midi::DrumSectionList& sections)>;

// Installs the lookup (an empty one removes it); answers the one it replaces.
DrumSectionsOfScore SetDrumSectionsOfScore(DrumSectionsOfScore lookup);

// Whether the score has drum sections, so that its MIDI carries a drum track made from its
// measures.
bool ScoreHasDrumTrack(store::ScoreContext& ctx);

// Adds the score's drum track to the freshly made MIDI of the whole score: true when one was made.
bool AddScoreDrumTrack(store::ScoreContext& ctx, midi::CMidiSequence& sequence);

}  // namespace conversion
