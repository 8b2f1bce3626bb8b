// What one output channel currently sounds like: one record per channel key (port << 4 | MIDI
// channel), 32 ports of 16 channels.
#pragma once

#include <array>
#include <cstdint>

namespace midi {

struct ChannelStateRecord {
    // Flag bits: a held value is left alone when the player chases the sequence's state.
    static constexpr std::uint8_t kProgramHeld = 0x01;
    static constexpr std::uint8_t kVolumeHeld = 0x02;
    static constexpr std::uint8_t kPanHeld = 0x04;
    static constexpr std::uint8_t kMuted = 0x80;
    static constexpr std::uint8_t kNoProgram = 255;

    std::uint16_t bank = 0;  // index into the port's bank list
    std::uint8_t program = kNoProgram;
    std::uint8_t volume = 100;  // controller 7
    std::uint8_t pan = 64;      // controller 10
    std::int8_t transposition = 0;  // semitones
    std::uint8_t flags = 0;

    bool operator==(const ChannelStateRecord&) const = default;
};

inline constexpr int kOutputPorts = 32;
inline constexpr int kChannelKeys = kOutputPorts * 16;

inline constexpr int portOfKey(int key) { return (key >> 4) & 0xFF; }
inline constexpr int channelOfKey(int key) { return key & 0x0F; }
inline constexpr int makeChannelKey(int port, int channel) { return port << 4 | channel; }

using ChannelStateTable = std::array<ChannelStateRecord, kChannelKeys>;

}  // namespace midi
