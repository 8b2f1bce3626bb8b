// System-exclusive and system common events.
#pragma once

#include <span>

#include "midi/objects/event_data.h"
#include "midi/objects/midi_event.h"

namespace midi {

// Status 0xF0. The bytes are kept as they stand in a file, a closing 0xF7 included.
class CMidiSysEx : public CMidiEvent {
public:
    CMidiSysEx() : CMidiEvent(0xF0) {}
    explicit CMidiSysEx(std::span<const std::uint8_t> bytes);

    int GetSize() const override { return 38; }
    bool MatchesKindMask(std::uint32_t mask) const override { return (mask & kKindSysEx) != 0; }
    bool AllocateData(int length) override { return m_data.allocate(length); }
    int GetDataLength() const override { return m_data.length(); }
    int GetAllocatedLength() const override { return m_data.isOutside() ? m_data.length() : 0; }
    const std::uint8_t* GetAllocatedData() const override { return m_data.isOutside() ? m_data.data() : nullptr; }
    void FreeData() override { m_data.clear(); }
    const std::uint8_t* GetData() const override { return m_data.data(); }
    std::uint8_t* GetWritableData() { return m_data.data(); }
    bool SetData(std::span<const std::uint8_t> bytes) { return m_data.assign(bytes); }

protected:
    CMidiObject* CloneObject() const override;
    bool AssignObject(const CMidiObject& from) override;

private:
    EventData m_data;
};

// System common and real-time statuses 0xF1-0xFE: 0xF1 a time-code quarter frame (message type
// and value), 0xF2 a song position (LSB, MSB), 0xF3 a song number; the others carry nothing.
class CMidiSystemEvent : public CMidiEvent {
public:
    explicit CMidiSystemEvent(std::uint8_t status, int byte1 = 0, int byte2 = 0);

    int GetSize() const override { return 28; }
    // The generic kinds count their (always zero) byte as the channel slot.
    int GetChannelSlot() const override { return m_status >= 0xF4 ? 0 : kNoChannelSlot; }
    int GetByte1() const { return m_byte1; }
    int GetByte2() const { return m_byte2; }

protected:
    CMidiObject* CloneObject() const override { return cloneAs(*this); }
    bool AssignObject(const CMidiObject& from) override { return assignAs(*this, from); }

private:
    std::uint8_t m_byte1;
    std::uint8_t m_byte2;
};

}  // namespace midi
