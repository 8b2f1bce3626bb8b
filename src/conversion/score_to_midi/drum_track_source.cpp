/*
 * Keeps one process-wide lookup that both queries ask for a score's drum sections; with none
 * installed, or when it answers false, they answer false too and the sequence stays as it was.
 */
#include "conversion/score_to_midi/drum_track_source.h"

#include <utility>

#include "midi/objects/drum_track.h"

namespace conversion {
namespace {

// Being a function-local static, it is constructed on first use.
DrumSectionsOfScore& lookup() {
    static DrumSectionsOfScore installed;
    return installed;
}

}  // namespace

DrumSectionsOfScore SetDrumSectionsOfScore(DrumSectionsOfScore replacement) {
    return std::exchange(lookup(), std::move(replacement));
}

bool ScoreHasDrumTrack(store::ScoreContext& ctx) {
    midi::DrumSectionList sections;
    return lookup() && lookup()(ctx, sections);
}

bool AddScoreDrumTrack(store::ScoreContext& ctx, midi::CMidiSequence& sequence) {
    if (!lookup()) return false;
    midi::DrumSectionList sections;
    if (!lookup()(ctx, sections)) return false;
    return midi::BuildDrumTrack(sequence, sections);
}

}  // namespace conversion
