// The Transpose dialog's choices, kept from one use to the next in the 8-byte settings blob 135:
//   0-1 flags (bit 0 enharmonically, 1 adjust stems, 2 transpose symbols, 3 ask for a new chord
//       symbol, 4 move rests; bit 15 the blob was never written)
//   2 mode, 3 direction, 4 half steps, 5 octaves, 6 strategy (signed bytes), 7 reserved
#pragma once

#include <cstdint>
#include <span>

namespace model {

struct TransposeOptions {
    static constexpr std::size_t kBlobSize = 8;
    static constexpr std::uint16_t kNeverWritten = 0x8000;

    int mode = 1;       // 0 Clef, 1 Key, 2 Pitch
    int direction = 2;  // 0 none, 1 up, -1 down, 2 closest
    int halfSteps = 0;  // -12..12
    int enharmonically = 0;
    int octaves = 0;    // -2..2
    int adjustStems = 0;
    int transposeSymbols = 1;
    int askNewChordSymbol = 0;
    int moveRests = 0;
    int strategy = 1;   // 0 "Keep Line-Space", 1 "Link Accidentals to Key"

    void Reset() { *this = TransposeOptions(); }
    // Reads the blob. One of another length, or never written, gives the defaults; values out of
    // their ranges are brought into them. False when the defaults were taken.
    bool LoadGlobals(std::span<const std::uint8_t> blob);
    // Writes all eight bytes (bit 15 ends clear).
    void StoreGlobals(std::span<std::uint8_t> blob) const;
};

}  // namespace model
