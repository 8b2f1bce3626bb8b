// The drum set: for each of the 25 note positions of a percussion staff (0 the lowest) the MIDI
// drum key its notes play on channel 10, 0 for none.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace midi {

inline constexpr int kDrumPositions = 25;
using DrumKeyMap = std::array<std::uint8_t, kDrumPositions>;

// The program's default set.
void InitDefaultDrumKeys(std::span<std::uint8_t, kDrumPositions> map);

}  // namespace midi
