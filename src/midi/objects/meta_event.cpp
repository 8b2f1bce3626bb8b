/*
 * Builds meta events and turns their raw data bytes into tempos, meters, keys, texts and lyric
 * verses. The tempo, meter and key readers check type and length first and answer 0 or false when
 * these do not fit. GetTempoValue reads the plain number, IsTempoMarker decides whether it stands
 * for a relative tempo, and GetResolvedTempo then asks the current document's sequence for the
 * tempo at the event's time. The short message and the timing info both use the resolved value.
 */
#include "midi/objects/meta_event.h"

#include <algorithm>

#include "midi/document/mid_doc.h"
#include "midi/objects/midi_sequence.h"

namespace midi {

CMidiMetaEvent::CMidiMetaEvent(int type, std::span<const std::uint8_t> data)
    : MidiImage(0xFF), m_type(static_cast<std::uint8_t>(type)) {
    m_data.assign(data);
}

CMidiMetaEvent CMidiMetaEvent::Tempo(std::int32_t microsecondsPerQuarter) {
    // Big-endian, low 24 bits only: 500000 is 0x07A120 and gives the bytes 07 A1 20.
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(microsecondsPerQuarter >> 16),
                                   static_cast<std::uint8_t>(microsecondsPerQuarter >> 8),
                                   static_cast<std::uint8_t>(microsecondsPerQuarter)};
    return CMidiMetaEvent(kTempo, bytes);
}

CMidiMetaEvent CMidiMetaEvent::Text(int type, std::string_view text) {
    return CMidiMetaEvent(type, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string CMidiMetaEvent::GetText() const {
    const auto b = m_data.bytes();
    return std::string(b.begin(), b.end());
}

int CMidiMetaEvent::GetUniqueMetaIndex() const {
    switch (m_type) {
    case kSequenceNumber: return 1;
    case kCopyright: return 2;
    case kTrackName: return 3;
    case kEndOfTrack: return 4;
    case kSmpteOffset: return 5;
    default: return 0;
    }
}

bool CMidiMetaEvent::IsTrackStartMeta() const {
    return m_type == kSequenceNumber || m_type == kCopyright || m_type == kTrackName || m_type == kSmpteOffset;
}

std::int32_t CMidiMetaEvent::GetTempoValue() const {
    if (m_type != kTempo || m_data.length() < 3) return 0;
    const std::uint8_t* d = m_data.data();
    return std::int32_t{d[0]} << 16 | std::int32_t{d[1]} << 8 | d[2];
}

bool CMidiMetaEvent::IsTempoMarker() const {
    if (m_type != kTempo) return false;
    const CMidDoc* doc = CurrentMidiDoc();
    // GetTempoValue gives 0 for data that is too short, so such an event also counts as a marker
    // when its offset is -1.
    return doc && doc->IsScoreLinked() && GetScoreRecordOffset() == -1 && GetTempoValue() < kTempoMarkerLimit;
}

std::int32_t CMidiMetaEvent::GetResolvedTempo() const {
    const std::int32_t value = GetTempoValue();
    if (!IsTempoMarker()) return value;
    const std::int32_t before = CurrentMidiDoc()->GetSequence().GetTempoAt(GetOwnTime());
    if (value != kRelativeTempoMarker || m_tempoPercentage == 0) return before;
    // A percentage of 80 after a tempo of 500000 gives 50000000 / 80 = 625000, which is slower.
    // The product is taken in 64 bits, and the result is held to the 3 bytes a tempo has.
    return static_cast<std::int32_t>(std::min<std::int64_t>(kMaxTempo, std::int64_t{before} * 100 / m_tempoPercentage));
}

std::uint32_t CMidiMetaEvent::GetShortMessage(int) const {
    switch (m_type) {
    case kTempo: return 0x89u << 24 | (static_cast<std::uint32_t>(GetResolvedTempo()) & 0xFFFFFF);
    case kTimeSignature: {
        if (m_data.length() < 4) return 0;
        const std::uint8_t* d = m_data.data();
        // A 4/4 signature stored as 4, 2, 24, 8 gives 0x93040208; the third byte is left out.
        return 0x93u << 24 | std::uint32_t{d[0]} << 16 | std::uint32_t{d[1]} << 8 | d[3];
    }
    case kLyric: return 0x9Fu << 24;
    default: return 0;
    }
}

bool CMidiMetaEvent::IsPlayable() const {
    if (m_type != kTimeSignature) return true;
    const CMidDoc* doc = CurrentMidiDoc();
    return !(doc && doc->IsScoreLinked() && FindSameKindAtTick(false));
}

// Writes only the fields of its own kind and the tick, and nothing at all when it returns false,
// so one record can gather tempo, meter and key from several events.
bool CMidiMetaEvent::GetTimingInfo(MidiTimingInfo& info) const {
    const std::uint8_t* d = m_data.data();
    switch (m_type) {
    case kTempo: {
        if (m_data.length() != 3) return false;
        const std::int32_t tempo = GetResolvedTempo();
        if (tempo <= 0) return false;
        // Even kMaxTempo times 4 is 67108860, which fits in 32 bits.
        info.microsecondsPerWhole = tempo * 4;
        break;
    }
    case kTimeSignature:
        if (m_data.length() != 4) return false;
        info.numerator = d[0];
        info.power = d[1];
        break;
    case kKeySignature:
        if (m_data.length() != 2) return false;
        // The byte is signed: 0xFD means -3, three flats.
        info.sharpsOrFlats = static_cast<std::int8_t>(d[0]);
        info.minor = d[1] != 0;
        break;
    default: return false;
    }
    info.tick = GetOwnTime();
    return true;
}

int CMidiMetaEvent::CountLyricVerses() const {
    const auto b = m_data.bytes();
    return 1 + static_cast<int>(std::count(b.begin(), b.end(), kVerseSeparator));
}

std::span<const std::uint8_t> CMidiMetaEvent::GetLyricVerse(int n) const {
    const auto b = m_data.bytes();
    std::size_t begin = 0;
    // For the bytes a, b, 0x19, c, d and n = 2, begin moves to 3 and the result is the two bytes
    // c, d. An n below 1 gives the first verse, and a missing verse looks the same as an empty
    // one.
    for (int verse = 1; verse < n; ++verse) {
        const auto it = std::find(b.begin() + static_cast<std::ptrdiff_t>(begin), b.end(), kVerseSeparator);
        if (it == b.end()) return {};
        begin = static_cast<std::size_t>(it - b.begin()) + 1;
    }
    const auto end = std::find(b.begin() + static_cast<std::ptrdiff_t>(begin), b.end(), kVerseSeparator);
    return b.subspan(begin, static_cast<std::size_t>(end - b.begin()) - begin);
}

std::span<const std::uint8_t> CMidiMetaEvent::SelectLyricVerse(int pass) const {
    const int count = CountLyricVerses();
    if (pass < 1) pass = 1;
    // The count is at least 1, so the remainder is defined: with 3 verses, pass 5 gives 4 % 3 + 1
    // = 2.
    return GetLyricVerse(pass <= count ? pass : (pass - 1) % count + 1);
}

// Tempo events that stand for a tempo relative to the one in effect ("markers") carry the
// absolute score-record offset -1; an offset of 0 matches either kind.
bool CMidiMetaEvent::IsSameKind(const CMidiEvent& other) const {
    if (!other.IsMetaType(m_type)) return false;
    if (m_type != kTempo) return true;
    const int mine = GetScoreRecordOffset();
    const int theirs = other.GetScoreRecordOffset();
    if (mine == 0 || theirs == 0) return true;
    const bool mineIsMarker = mine == -1;
    const bool theirsIsMarker = theirs == -1;
    if (mineIsMarker != theirsIsMarker) return false;
    if (!mineIsMarker) return true;
    const auto* meta = other.AsMetaEvent();
    // Marker values compare as sets of bits: 3 matches 1 and 2, while 1 does not match 2 and 0
    // matches nothing.
    return meta && (GetTempoValue() & meta->GetTempoValue()) != 0;
}

}  // namespace midi
