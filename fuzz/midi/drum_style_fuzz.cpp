// Feeds arbitrary bytes to the drum style reader. What it accepts must hold only MIDI data bytes
// and a cycle of at least one measure and beat, and must read back the same once written.
#include <cstddef>
#include <cstdint>
#include <span>

#include "midi/objects/drum_style.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    midi::DrumStyle style;
    if (!midi::ParseDrumStyle(std::span<const std::uint8_t>(data, size), style, true)) {
        if (style.hasHits()) __builtin_trap();
        return 0;
    }
    if (style.measuresPerCycle < 1 || style.beatsPerMeasure < 1) __builtin_trap();
    for (const midi::DrumHit& hit : style.hits) {
        if (hit.key > 127 || hit.velocity > 127) __builtin_trap();
        if (hit.measure >= style.measuresPerCycle || hit.beat >= style.beatsPerMeasure) __builtin_trap();
    }
    midi::DrumStyle again;
    if (!midi::ParseDrumStyle(midi::FormatDrumStyle(style), again, true) || again.hits != style.hits) __builtin_trap();
    return 0;
}
