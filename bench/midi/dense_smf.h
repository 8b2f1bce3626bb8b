// A generated format-1 Standard MIDI File of dense notes: 16 tracks, each on its own channel,
// with chords of three notes every 24 ticks that overlap the next chord, written with running
// status as sequencers do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/byte_cursor.h"

namespace midi::bench {

// About `targetBytes` long; the same bytes for the same size. `notes` (when given) takes the
// number of notes in it.
inline std::vector<std::uint8_t> denseSmfFile(std::size_t targetBytes, std::size_t* notes = nullptr) {
    constexpr int kTracks = 16;
    std::mt19937 rng(4711);
    platform::ByteWriter out;
    out.reserve(targetBytes + 4096);
    out.text("MThd");
    out.u32be(6);
    out.u16be(1);
    out.u16be(kTracks);
    out.u16be(480);
    const std::size_t perTrack = targetBytes / kTracks;
    std::size_t count = 0;
    for (int t = 0; t < kTracks; ++t) {
        out.text("MTrk");
        const std::size_t sizeAt = out.size();
        out.u32be(0);
        const std::size_t start = out.size();
        const auto status = static_cast<std::uint8_t>(0x90 | t);
        out.u8(0);
        out.u8(status);
        out.u8(60);
        out.u8(1);  // a first note, so every later event may use running status
        ++count;
        int sounding[3] = {60, 60, 60};
        while (out.size() - start < perTrack) {
            for (int k = 0; k < 3; ++k) {  // end the last chord, start the next one
                out.smfVarLen(k == 0 ? 24 : 0);
                out.u8(static_cast<std::uint8_t>(sounding[k]));
                out.u8(0);
                sounding[k] = 36 + static_cast<int>(rng() % 60);
                out.smfVarLen(0);
                out.u8(static_cast<std::uint8_t>(sounding[k]));
                out.u8(static_cast<std::uint8_t>(40 + rng() % 80));
                ++count;
            }
        }
        out.bytes(std::vector<std::uint8_t>{0x00, 0xFF, 0x2F, 0x00});
        out.patchU32be(sizeAt, static_cast<std::uint32_t>(out.size() - start));
    }
    if (notes) *notes = count;
    return out.take();
}

}  // namespace midi::bench
