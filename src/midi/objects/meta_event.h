// Meta events (status 0xFF): texts, names, End of Track, tempo, SMPTE offset, time and key
// signatures and the rest, with their data inline (up to 4 bytes) or in an owned block.
#pragma once

#include <span>

#include "midi/objects/event_data.h"
#include "midi/objects/midi_event.h"

namespace midi {

class CMidiMetaEvent : public MidiImage<CMidiMetaEvent, CMidiDataEvent> {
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

    CMidiMetaEvent() : MidiImage(0xFF) {}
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

private:
    std::uint8_t m_type = 0;
    std::uint8_t m_tempoPercentage = 0;
};

}  // namespace midi
