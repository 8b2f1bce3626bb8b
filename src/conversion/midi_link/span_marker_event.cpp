/*
 * Ramps note velocities between two linked markers in a track. ApplySpan checks that both ends are
 * usable, finds the note where the ramp finishes, then walks the event list from this marker to
 * its partner, rewriting velocities and flagging link events. It can start from either end, since
 * the walk follows the order of the two times.
 */
#include "conversion/midi_link/span_marker_event.h"

#include <algorithm>
#include <climits>

#include "midi/objects/event_list.h"
#include "midi/objects/note_event.h"

namespace conversion {

CSpanMarkerEvent* AsSpanMarkerEvent(midi::CMidiEvent* event) {
    if (!event || (event->GetStatus() != kSpanStartType && event->GetStatus() != kSpanEndType)) return nullptr;
    return static_cast<CSpanMarkerEvent*>(event);
}

std::int32_t CSpanMarkerEvent::PartnerDistance() const {
    if (!m_partner) return INT_MAX;
    // Widened to 64 bits so that the subtraction of two distant 32-bit times cannot overflow.
    const std::int64_t d = std::int64_t{m_partner->GetOwnTime()} - GetOwnTime();
    return static_cast<std::int32_t>(d < 0 ? -d : d);
}

void CSpanMarkerEvent::ApplySpan(std::uint8_t flagBit, bool reset) {
    midi::CMidiTrack* track = GetTrackObject();
    const midi::ListKey key = GetKey();
    // The walks below step through the list by key, so the key must lead back to this very marker.
    if (!m_partner || !track || key == midi::kNoKey || key == 0xFFFF || track->GetEventAt(key) != this) return;
    std::int32_t t0 = GetOwnTime();
    std::int32_t t1 = m_partner->GetOwnTime();
    if (t0 == t1) return;
    const int l0 = m_value;
    const int l1 = m_partner->m_value;
    const midi::CEventList& list = track->GetEvents();
    const bool forward = t0 < t1;
    auto step = [&list](midi::ListKey k, bool ahead) { return ahead ? list.GetNext(k) : list.GetPrevious(k); };

    // The level reaches the partner's at the last note before it.
    for (midi::ListKey k = step(m_partner->GetKey(), !forward); k != midi::kNoKey && k != key; k = step(k, !forward)) {
        const midi::CMidiEvent* e = track->GetEventAt(k);
        if (e->IsNoteOn() && e->GetVelocity() != 0) {
            t1 = e->GetOwnTime();
            break;
        }
    }
    bool first = true;
    for (midi::ListKey k = step(key, forward); k != midi::kNoKey && k != m_partner->GetKey(); k = step(k, forward)) {
        midi::CMidiEvent* e = track->GetEventAt(k);
        if (CScoreLinkEvent* link = AsScoreLinkEvent(e)) {
            // Link events are flagged whatever their voice, as this comes before the voice test.
            link->m_hairpinVoices = static_cast<std::uint8_t>(reset ? link->m_hairpinVoices & ~flagBit
                                                                    : link->m_hairpinVoices | flagBit);
            continue;
        }
        if (!e->IsNoteOn() || e->GetVoice() != m_voice) continue;
        const std::int32_t t = e->GetOwnTime();
        if (first) {
            first = false;
            // The product is non-negative when t lies between t0 and t1, whichever of them is
            // earlier.
            if ((t - t0) * (t1 - t) >= 0) t0 = t;  // the level starts at the first note
        }
        int level = kVelocityNeutral;
        // From level 85 at tick 0 to 105 at 480, a note at 240 gets 85 + 20 * 240 / 480 = 95, and
        // a base of 64 becomes 74. With t1 equal to t0 the level stays neutral, which also avoids
        // a division by zero.
        if (!reset && t1 != t0) level = l0 + (l1 - l0) * (t - t0) / (t1 - t0);
        const int velocity = std::clamp(e->GetReleaseVelocity() + level - kVelocityNeutral, 0, 127);
        e->SetVelocity(velocity);
        // A note-off with velocity 0 keeps it.
        if (midi::CMidiNote* off = e->GetNoteOffPartner(); off && off->GetVelocity() != 0) off->SetVelocity(velocity);
    }
}

}  // namespace conversion
