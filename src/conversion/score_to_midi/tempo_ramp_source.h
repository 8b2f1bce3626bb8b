// Where the score-to-MIDI creation finds the tempo ramps of ritardando and accelerando lines: the
// tempo controller derives them (its measures and musical time are the user points' own), and it
// sits above this library, so it installs the lookup. Without one the lines play no ramp.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "store/score_header.h"

namespace conversion {

// One tempo of a ramp: at `offset` column ticks into the measure numbered `measure`.
struct RampTempo {
    int measure = 0;
    std::uint32_t offset = 0;
    int bpm = 0;
};

using TempoRampsOfScore = std::function<std::vector<RampTempo>(store::ScoreContext& ctx)>;

// Installs the lookup (an empty one removes it); answers the one it replaces.
TempoRampsOfScore SetTempoRampsOfScore(TempoRampsOfScore lookup);

// The ramps of the score's lines and the closing tempo of each, by time; empty without a lookup.
std::vector<RampTempo> TempoRampsOf(store::ScoreContext& ctx);

}  // namespace conversion
