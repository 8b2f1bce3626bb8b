// Where the MIDI side sends what must sound at once (program, volume and pan of a channel as it
// is assigned, All Notes Off, the channel flag words of solo and mute). The playback layer
// provides the real output; documents start with a null output.
#pragma once

#include <cstdint>

namespace midi {

class MidiOutput {
public:
    virtual ~MidiOutput() = default;
    // `word`: status | data1 << 8 | data2 << 16 | port << 24 for channel messages, or a command
    // byte in the top 8 bits (0x81 channel flags, 0x82 transposition, 0x86 reset states, ...).
    virtual void MidiMessage(std::uint32_t word, std::uint32_t parameter) = 0;
};

class NullMidiOutput final : public MidiOutput {
public:
    void MidiMessage(std::uint32_t, std::uint32_t) override {}
};

inline constexpr std::uint32_t shortMessageWord(std::uint8_t status, std::uint8_t data1, std::uint8_t data2,
                                                std::uint8_t port) {
    return std::uint32_t{status} | std::uint32_t{data1} << 8 | std::uint32_t{data2} << 16 |
           std::uint32_t{port} << 24;
}

// Command words of the output (top byte).
inline constexpr std::uint32_t kChannelFlagsCommand = 0x81u << 24;  // | key << 12 | flags byte
inline constexpr std::uint8_t kControllerAllNotesOff = 0x7B;
inline constexpr std::uint8_t kControllerVolume = 7;
inline constexpr std::uint8_t kControllerPan = 10;

}  // namespace midi
