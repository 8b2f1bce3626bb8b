// One entry of the clock's event ring, and the words the clock understands. A word is
// status | data1 << 8 | data2 << 16 | top byte << 24: a top byte below 0x7F is the output port,
// 0x7F sends to the device mask given with the word, 0x80 and above is a command.
#pragma once

#include <cstdint>

namespace midi {

struct TimerEvent {
    std::int32_t tick = 0;
    std::uint32_t forwardWord = 0;
    std::uint32_t backwardWord = 0;
    std::int32_t forwardId = -1;   // track << 24 | list key; -1 for markers
    std::int32_t backwardId = -1;

    bool operator==(const TimerEvent&) const = default;
};

inline constexpr std::uint8_t kWordToMask = 0x7F;  // top byte: the device mask comes with the word

// Command bytes (top byte of a word).
namespace timer_command {
inline constexpr std::uint8_t kStartMarker = 0x80;
inline constexpr std::uint8_t kChannelFlags = 0x81;     // key << 12 | flags (bit 7 muted)
inline constexpr std::uint8_t kTransposition = 0x82;    // key << 12 | semitones (signed byte); key 0xFFF: all
inline constexpr std::uint8_t kPortLeftLevel = 0x83;    // device << 12 | level 0-100
inline constexpr std::uint8_t kPortRightLevel = 0x84;
inline constexpr std::uint8_t kPortLevel = 0x85;
inline constexpr std::uint8_t kResetStates = 0x86;
inline constexpr std::uint8_t kTickRate = 0x87;         // ticks per second << 8 | SMPTE flag
inline constexpr std::uint8_t kTicksPerWhole = 0x88;    // ticks << 8 | SMPTE flag
inline constexpr std::uint8_t kTempo = 0x89;            // microseconds per quarter (below 4: a marker)
inline constexpr std::uint8_t kReset = 0x90;            // count-in << 8
inline constexpr std::uint8_t kTimeSignature = 0x93;    // numerator << 16 | power << 8 | 32nds
inline constexpr std::uint8_t kPositionMarker = 0x96;   // the tick the music continues at
inline constexpr std::uint8_t kConsoleDefault = 0x98;
inline constexpr std::uint8_t kOutputMask = 0x99;       // the mask comes with the word
inline constexpr std::uint8_t kMoveKey = 0x9C;          // old key << 12 | new key
inline constexpr std::uint8_t kSpeedRatio = 0x9D;       // a << 12 | b: play at a:b
inline constexpr std::uint8_t kLyric = 0x9F;            // low bits: the verse pass
}  // namespace timer_command

inline constexpr std::uint8_t topByte(std::uint32_t word) { return static_cast<std::uint8_t>(word >> 24); }
inline constexpr std::uint32_t commandWord(std::uint8_t command, std::uint32_t value = 0) {
    return std::uint32_t{command} << 24 | (value & 0xFFFFFF);
}

}  // namespace midi
