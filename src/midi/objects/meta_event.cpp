#include "midi/objects/meta_event.h"

namespace midi {

CMidiMetaEvent::CMidiMetaEvent(int type, std::span<const std::uint8_t> data)
    : MidiImage(0xFF), m_type(static_cast<std::uint8_t>(type)) {
    m_data.assign(data);
}

CMidiMetaEvent CMidiMetaEvent::Tempo(std::int32_t microsecondsPerQuarter) {
    const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(microsecondsPerQuarter >> 16),
                                   static_cast<std::uint8_t>(microsecondsPerQuarter >> 8),
                                   static_cast<std::uint8_t>(microsecondsPerQuarter)};
    return CMidiMetaEvent(kTempo, bytes);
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
    return meta && (GetTempoValue() & meta->GetTempoValue()) != 0;
}

}  // namespace midi
