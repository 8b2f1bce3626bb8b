/*
 * Carries the dialog's choices to and from their settings bytes. LoadGlobals resets first, so a
 * refused blob leaves the defaults, and StoreGlobals writes the layout that LoadGlobals reads.
 */
#include "model/operations/transpose_options.h"

#include <algorithm>

namespace model {

bool TransposeOptions::LoadGlobals(std::span<const std::uint8_t> blob) {
    Reset();
    if (blob.size() != kBlobSize) return false;
    const int flags = blob[0] | blob[1] << 8;
    if (flags & kNeverWritten) return false;
    // The bytes hold signed values: 0xFF reads as -1, which is a valid direction but an unknown
    // mode that falls back to 1.
    const auto s8 = [&](std::size_t i) { return int(std::int8_t(blob[i])); };
    mode = s8(2) >= 0 && s8(2) <= 2 ? s8(2) : 1;
    const int d = s8(3);
    direction = d >= -1 && d <= 2 ? d : 2;
    halfSteps = std::clamp(s8(4), -12, 12);
    octaves = std::clamp(s8(5), -2, 2);
    strategy = s8(6) >= 1 ? 1 : 0;
    enharmonically = flags & 0x01 ? 1 : 0;
    adjustStems = flags & 0x02 ? 1 : 0;
    transposeSymbols = flags & 0x04 ? 1 : 0;
    askNewChordSymbol = flags & 0x08 ? 1 : 0;
    moveRests = flags & 0x10 ? 1 : 0;
    return true;
}

void TransposeOptions::StoreGlobals(std::span<std::uint8_t> blob) const {
    if (blob.size() < kBlobSize) return;
    const int flags = (enharmonically ? 0x01 : 0) | (adjustStems ? 0x02 : 0) | (transposeSymbols ? 0x04 : 0) |
                      (askNewChordSymbol ? 0x08 : 0) | (moveRests ? 0x10 : 0);
    blob[0] = std::uint8_t(flags);
    // Leaves kNeverWritten clear, so the next load accepts the blob.
    blob[1] = 0;
    blob[2] = std::uint8_t(mode);
    blob[3] = std::uint8_t(direction);
    blob[4] = std::uint8_t(halfSteps);
    blob[5] = std::uint8_t(octaves);
    blob[6] = std::uint8_t(strategy);
    blob[7] = 0;
}

}  // namespace model
