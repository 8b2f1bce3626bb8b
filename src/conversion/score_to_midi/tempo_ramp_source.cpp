/*
 * Keeps one lookup function for the whole process, which the setter swaps for another and the
 * query calls with the caller's score context.
 */
#include "conversion/score_to_midi/tempo_ramp_source.h"

#include <utility>

namespace conversion {
namespace {

TempoRampsOfScore& lookup() {
    static TempoRampsOfScore installed;
    return installed;
}

}  // namespace

TempoRampsOfScore SetTempoRampsOfScore(TempoRampsOfScore replacement) {
    return std::exchange(lookup(), std::move(replacement));
}

std::vector<RampTempo> TempoRampsOf(store::ScoreContext& ctx) {
    // Calling an empty std::function would throw, so this test comes first.
    if (!lookup()) return {};
    return lookup()(ctx);
}

}  // namespace conversion
