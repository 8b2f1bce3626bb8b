/*
 * Applies a crescendo or decrescendo to the notes that follow the ramp event in its own track. One
 * pass over the event list finds where the ramp really ends, and a second rewrites velocities and
 * marks the link events on the way. Both passes stop at the first event past the end, so they need
 * the list in time order.
 */
#include "conversion/midi_link/dynamic_ramp_event.h"

#include <algorithm>

#include "conversion/midi_link/span_marker_event.h"
#include "midi/objects/event_list.h"
#include "midi/objects/note_event.h"

namespace conversion {

CDynamicRampEvent* AsDynamicRampEvent(midi::CMidiEvent* event) {
    if (!event || event->GetStatus() != kDynamicRampType) return nullptr;
    return static_cast<CDynamicRampEvent*>(event);
}

void CDynamicRampEvent::ApplyRamp(bool reset) {
    midi::CMidiTrack* track = GetTrackObject();
    const midi::ListKey key = GetKey();
    // The key must still lead back to this very event, since both walks start from it.
    if (!track || key == midi::kNoKey || key == 0xFFFF || track->GetEventAt(key) != this || m_length <= 0) return;
    const std::int32_t t0 = GetOwnTime();
    std::int32_t t1 = t0 + m_length;
    const midi::CEventList& list = track->GetEvents();
    // The level reaches the end level at the last note that starts within the ramp.
    std::int32_t lastNote = -1;
    for (midi::ListKey k = list.GetNext(key); k != midi::kNoKey; k = list.GetNext(k)) {
        const midi::CMidiEvent* e = track->GetEventAt(k);
        if (e->GetAbsoluteTime() > t1) break;
        if (e->IsNoteOn() && e->GetVelocity() != 0) lastNote = e->GetAbsoluteTime();
    }
    // With no later note in the ramp, the end stays at t0 plus the length.
    if (lastNote > t0) t1 = lastNote;
    for (midi::ListKey k = list.GetNext(key); k != midi::kNoKey; k = list.GetNext(k)) {
        midi::CMidiEvent* e = track->GetEventAt(k);
        const std::int32_t t = e->GetAbsoluteTime();
        if (t > t1) break;
        if (CScoreLinkEvent* link = AsScoreLinkEvent(e)) {
            link->m_hairpinVoices =
                static_cast<std::uint8_t>(reset ? link->m_hairpinVoices & ~0x0F : link->m_hairpinVoices | 0x0F);
            continue;
        }
        if (!e->IsNoteOn() || e->GetVelocity() == 0) continue;
        int level = kVelocityNeutral;
        // From level 85 to 105 over ticks 0 to 480, a note at 240 gets 95, so velocity 64 becomes
        // 74. The check on t1 avoids a division by zero.
        if (!reset) level = t1 > t0 ? m_startLevel + (m_endLevel - m_startLevel) * (t - t0) / (t1 - t0) : m_startLevel;
        const int velocity = std::clamp(e->GetVelocity() + level - kVelocityNeutral, 0, 127);
        e->SetVelocity(velocity);
        if (midi::CMidiNote* off = e->GetNoteOffPartner(); off && off->GetVelocity() != 0) off->SetVelocity(velocity);
    }
}

}  // namespace conversion
