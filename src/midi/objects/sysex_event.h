// System-exclusive and system common events.
#pragma once

#include <span>

#include "midi/objects/event_data.h"
#include "midi/objects/midi_event.h"

namespace midi {

// Status 0xF0. The bytes are kept as they stand in a file, a closing 0xF7 included.
class CMidiSysEx : public MidiImage<CMidiSysEx, CMidiDataEvent> {
public:
    CMidiSysEx() : MidiImage(0xF0) {}
    explicit CMidiSysEx(std::span<const std::uint8_t> bytes) : MidiImage(0xF0) { m_data.assign(bytes); }

    int GetSize() const override { return 38; }
    bool ReadFromFile(SmfTrackReader& in, std::uint8_t status, std::uint32_t delta) override;
    bool WriteToFile(SmfTrackWriter& out, std::int32_t tickOffset, int pass) const override;
    std::string GetKindText() const override;
    bool MatchesKindMask(std::uint32_t mask) const override { return (mask & kKindSysEx) != 0; }
};

// System common and real-time statuses 0xF1-0xFE: 0xF1 a time-code quarter frame (message type
// and value), 0xF2 a song position (LSB, MSB), 0xF3 a song number; the others carry nothing.
class CMidiSystemEvent : public MidiImage<CMidiSystemEvent, CMidiEvent> {
public:
    explicit CMidiSystemEvent(std::uint8_t status, int byte1 = 0, int byte2 = 0)
        : MidiImage(status), m_byte1(static_cast<std::uint8_t>(byte1)), m_byte2(static_cast<std::uint8_t>(byte2)) {}

    int GetSize() const override { return 28; }
    // 0xF1 reads one byte (type in the high nibble), 0xF2 two, 0xF3 one; 0xF6 and 0xF8-0xFE
    // nothing; 0xF4, 0xF5 and 0xF7 are refused.
    bool ReadFromFile(SmfTrackReader& in, std::uint8_t status, std::uint32_t delta) override;
    bool WriteToFile(SmfTrackWriter& out, std::int32_t tickOffset, int pass) const override;
    std::string GetKindText() const override;
    std::string GetParam1Text() const override;
    std::string GetParam2Text() const override;
    // The generic kinds count their (always zero) byte as the channel slot.
    int GetChannelSlot() const override { return m_status >= 0xF4 ? 0 : kNoChannelSlot; }
    int GetByte1() const { return m_byte1; }
    int GetByte2() const { return m_byte2; }

private:
    std::uint8_t m_byte1;
    std::uint8_t m_byte2;
};

}  // namespace midi
