// Meta events (status 0xFF): texts, names, End of Track, tempo, SMPTE offset, time and key
// signatures and the rest, with their data inline (up to 4 bytes) or in an owned block.
#pragma once

#include <span>

#include "midi/objects/event_data.h"
#include "midi/objects/midi_event.h"

namespace midi {

class CMidiMetaEvent : public CMidiEvent {
public:
    enum Type : std::uint8_t {
        kSequenceNumber = 0x00,
        kText = 0x01,
        kCopyright = 0x02,
        kTrackName = 0x03,
        kInstrumentName = 0x04,
        kLyric = 0x05,
        kChannelPrefix = 0x20,
        kEndOfTrack = 0x2F,
        kTempo = 0x51,
        kSmpteOffset = 0x54,
        kTimeSignature = 0x58,
        kKeySignature = 0x59,
        kSequencerSpecific = 0x7F,
    };
    static constexpr std::int32_t kDefaultTempo = 500000;  // microseconds per quarter note

    CMidiMetaEvent() : CMidiEvent(0xFF) {}
    CMidiMetaEvent(int type, std::span<const std::uint8_t> data);
    static CMidiMetaEvent Tempo(std::int32_t microsecondsPerQuarter);
    static CMidiMetaEvent EndOfTrack() { return CMidiMetaEvent(kEndOfTrack, {}); }

    int GetSize() const override { return 42; }
    int GetMetaType() const { return m_type; }
    bool IsMetaType(int type) const override { return m_type == type; }
    bool IsEndOfTrack() const override { return m_type == kEndOfTrack; }
    bool MatchesKindMask(std::uint32_t mask) const override { return (mask & kKindMeta) != 0; }
    int GetUniqueMetaIndex() const override;
    bool IsTrackStartMeta() const override;
    bool IsTempoOrMeter() const override { return m_type == kTempo || m_type == kTimeSignature; }
    // A meta event of the same type; tempos also compare as markers (see the implementation).
    bool IsSameKind(const CMidiEvent& other) const override;

    // Tempo events: microseconds per quarter note from 3 big-endian bytes (0 otherwise).
    std::int32_t GetTempoValue() const;
    std::uint8_t GetTempoPercentage() const { return m_tempoPercentage; }
    void SetTempoPercentage(int percentage) { m_tempoPercentage = static_cast<std::uint8_t>(percentage); }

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
    std::uint8_t m_type = 0;
    EventData m_data;
    std::uint8_t m_tempoPercentage = 0;
};

}  // namespace midi
