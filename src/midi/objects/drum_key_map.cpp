#include "midi/objects/drum_key_map.h"

#include <algorithm>

namespace midi {

void InitDefaultDrumKeys(std::span<std::uint8_t, kDrumPositions> map) {
    // Bass drums low on the staff, toms and snares in the middle, cymbals and small percussion high.
    static constexpr DrumKeyMap kDefault = {36, 61, 60, 63, 35, 37, 38, 42, 46, 44, 45, 69, 49,
                                            51, 53, 74, 54, 55, 56, 76, 57, 75, 59, 79, 81};
    std::copy(kDefault.begin(), kDefault.end(), map.begin());
}

}  // namespace midi
