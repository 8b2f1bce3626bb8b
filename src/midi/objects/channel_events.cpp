/*
 * Converts channel events between their stored form, a slot and two 7-bit data bytes, and packed
 * 32-bit words. Going out, channelWordBase resolves the slot through the track's channel key;
 * coming in, SetFromShortMessage takes the low nibble as the slot without asking the track.
 */
#include "midi/objects/channel_events.h"

#include "midi/objects/midi_track.h"

namespace midi {

CMidiChannelEvent::CMidiChannelEvent(std::uint8_t status, int slot, int data1, int data2)
    : CMidiEvent(status),
      m_slot(static_cast<std::uint8_t>(slot & 0x0F)),
      m_data1(static_cast<std::uint8_t>(data1 & 0x7F)),
      m_data2(static_cast<std::uint8_t>(data2 & 0x7F)) {}

std::uint16_t CMidiChannelEvent::GetChannelKey() const {
    if (m_track == kNoTrack) return m_slot;
    const CMidiTrack* track = GetTrackObject();
    return track ? track->GetChannelKey(m_slot) : std::uint16_t{m_slot};
}

void CMidiChannelEvent::SetChannel(int slot) {
    slot &= 0x0F;
    if (slot == m_slot) return;
    // Channel use is counted just for a note-on held in a track's list; otherwise the pointer
    // stays null and the counts are left alone.
    CMidiTrack* track = IsNoteOn() && m_listKey != kNoKey ? GetTrackObject() : nullptr;
    if (track) {
        track->AddChannelUse(slot, false);
        track->RemoveChannelUse(m_slot, false);
    }
    m_slot = static_cast<std::uint8_t>(slot);
    // Called after the slot is stored, so it sees the new one.
    CMidiTrack::FollowNoteKeyChange(*this);
}

std::uint32_t CMidiChannelEvent::channelWordBase() const {
    const std::uint16_t key = GetChannelKey();
    // Status 0x90 with key 0x23 gives channel 3 on port 2: 0x02000093.
    return std::uint32_t{static_cast<std::uint8_t>((m_status & 0xF0) | (key & 0x0F))} |
           std::uint32_t{static_cast<std::uint32_t>((key >> 4) & 0x7F)} << 24;
}

std::uint32_t CMidiChannelEvent::GetShortMessage(int) const {
    std::uint32_t word = channelWordBase() | std::uint32_t{m_data1} << 8;
    if (HasTwoDataBytes()) word |= std::uint32_t{m_data2} << 16;
    return word;
}

bool CMidiChannelEvent::SetFromShortMessage(std::uint32_t word) {
    m_slot = static_cast<std::uint8_t>(word & 0x0F);
    m_data1 = static_cast<std::uint8_t>((word >> 8) & 0x7F);
    if (HasTwoDataBytes()) m_data2 = static_cast<std::uint8_t>((word >> 16) & 0x7F);
    // A status mismatch is reported, not prevented: slot and data are already overwritten by now.
    return ((word >> 4) & 0x0F) == (m_status >> 4);
}

bool CMidiControlChange::IsSameKind(const CMidiEvent& other) const {
    return (other.GetStatus() & 0xF0) == 0xB0 && other.IsController(m_data1) &&
           other.GetChannelSlot() == m_slot;
}

bool CMidiProgramChange::IsSameKind(const CMidiEvent& other) const {
    return other.IsProgramChange() && other.GetChannelSlot() == m_slot;
}

}  // namespace midi
