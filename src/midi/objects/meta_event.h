// Meta events (status 0xFF): texts, names, End of Track, tempo, SMPTE offset, time and key
// signatures and the rest, with their data inline (up to 4 bytes) or in an owned block.
#pragma once

#include <span>
#include <string>
#include <string_view>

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
    // Tempos are 3 bytes.
    static constexpr std::int32_t kMaxTempo = (1 << 24) - 1;
    // Tempo events below this value are markers in score-linked documents (see GetResolvedTempo).
    static constexpr std::int32_t kTempoMarkerLimit = 4;
    static constexpr std::int32_t kRelativeTempoMarker = 2;
    // Byte that separates the verses of a lyric.
    static constexpr std::uint8_t kVerseSeparator = 0x19;

    CMidiMetaEvent() : MidiImage(0xFF) {}
    CMidiMetaEvent(int type, std::span<const std::uint8_t> data);
    static CMidiMetaEvent Tempo(std::int32_t microsecondsPerQuarter);
    static CMidiMetaEvent EndOfTrack() { return CMidiMetaEvent(kEndOfTrack, {}); }
    static CMidiMetaEvent Text(int type, std::string_view text);

    int GetSize() const override { return 42; }
    int GetMetaType() const { return m_type; }
    bool IsMetaType(int type) const override { return m_type == type; }
    void SetMetaType(int type) { m_type = static_cast<std::uint8_t>(type); }
    bool IsEndOfTrack() const override { return m_type == kEndOfTrack; }
    bool IsTextType() const { return m_type >= 0x01 && m_type <= 0x0F; }
    std::string GetText() const;
    // Tempo: 0x89 << 24 | microseconds per quarter (markers resolved); time signature: 0x93 << 24
    // | numerator << 16 | power << 8 | 32nds per quarter; lyric: 0x9F << 24; others 0.
    std::uint32_t GetShortMessage(int which = 0) const override;
    // A time signature followed by another at the same tick does not play in a score-linked
    // document.
    bool IsPlayable() const override;
    bool GetTimingInfo(MidiTimingInfo& info) const override;
    bool ReadFromFile(SmfTrackReader& in, std::uint8_t status, std::uint32_t delta) override;
    bool WriteToFile(SmfTrackWriter& out, std::int32_t tickOffset, int pass) const override;
    std::string GetKindText() const override;
    std::string GetParam2Text() const override;
    std::string GetColumnText(int column) const override;
    std::int32_t GetColumnValue(int column) const override;
    bool IsValidColumnValue(int column, std::int32_t value) const override;
    int SetColumnText(int column, std::string_view text) override;
    int SetColumnValue(int column, std::int32_t value) override;
    int GetColumnCount() const override;
    bool MatchesKindMask(std::uint32_t mask) const override { return (mask & kKindMeta) != 0; }
    int GetUniqueMetaIndex() const override;
    bool IsTrackStartMeta() const override;
    bool IsTempoOrMeter() const override { return m_type == kTempo || m_type == kTimeSignature; }
    // A meta event of the same type; tempos also compare as markers (see the implementation).
    bool IsSameKind(const CMidiEvent& other) const override;

    // Tempo events: microseconds per quarter note from 3 big-endian bytes (0 otherwise).
    std::int32_t GetTempoValue() const;
    bool IsTempoMarker() const;
    // The tempo the event stands for: a marker of a score-linked document means the tempo in
    // effect before it (value 2: scaled by 100 / its percentage); other tempos their value.
    std::int32_t GetResolvedTempo() const;
    std::uint8_t GetTempoPercentage() const { return m_tempoPercentage; }
    void SetTempoPercentage(int percentage) { m_tempoPercentage = static_cast<std::uint8_t>(percentage); }

    // Lyric verses: verse n (1-based) runs from after the (n-1)-th separator to the n-th or the
    // end. SelectLyricVerse gives the verse of a pass: verse `pass` when there are that many, else
    // verse ((pass - 1) mod count) + 1.
    int CountLyricVerses() const;
    std::span<const std::uint8_t> GetLyricVerse(int n) const;
    std::span<const std::uint8_t> SelectLyricVerse(int pass) const;

private:
    std::uint8_t m_type = 0;
    std::uint8_t m_tempoPercentage = 0;
};

}  // namespace midi
