/*
 * Implements the behaviour of a note half: its message bytes, its link to the other half, and the
 * chains that ties form across notes. Partners are held as pointers, while tie neighbours are not
 * stored but searched for among the track's events at the same tick. Durations, absolute times,
 * selection and merging all build on that search, so they need notes that are stored in a track.
 * Edits are recorded before they change a note, and the track is told when a key, slot or length
 * changes.
 */
#include "midi/objects/note_event.h"

#include <algorithm>
#include <cstdlib>

#include "midi/document/mid_doc.h"
#include "midi/objects/edit_list.h"
#include "midi/objects/midi_track.h"

namespace midi {
namespace {

// Tie chains are a few notes long; the cap only stops a chain damaged into a cycle.
constexpr int kMaxTieSteps = 1 << 16;

}  // namespace

CMidiNote::CMidiNote(bool noteOn, int voice)
    : MidiImage(noteOn ? 0x90 : 0x80, 0, 60, 120),
      m_flags(noteOn ? kNoteOn : 0) {
    SetVoice(voice);
}

// The constructor sets the flag from both status and velocity, then the status is put back as
// given. A message 0x90 with velocity 0 thus has IsNoteOn() false and m_status 0x90, so the flag
// decides what the note is, not the status.
CMidiNote CMidiNote::FromMessage(std::uint8_t status, int slot, int key, int velocity) {
    const bool on = (status & 0xF0) == 0x90 && (velocity & 0x7F) > 0;
    CMidiNote note(on, kNoVoice);
    note.m_status = static_cast<std::uint8_t>(status & 0xF0);
    note.m_slot = static_cast<std::uint8_t>(slot & 0x0F);
    note.SetData1(key);
    note.SetData2(velocity);
    return note;
}

ListKey CMidiNote::GetKey(int which) const {
    if (which < 0) return m_partner ? m_partner->m_listKey : kNoKey;
    return m_listKey;
}

// ---- messages and values ----

std::uint32_t CMidiNote::GetShortMessage(int which) const {
    if (which < 0) return m_partner ? m_partner->GetShortMessage(0) : 0;
    std::uint32_t word = channelWordBase() | std::uint32_t{m_data2} << 16;
    // A half is continued when the chain goes on beyond it: a note-on with an earlier note-on, or
    // a note-off with a later note-off. Its key byte then stays 0 in the word.
    const bool continued = IsTied() && (IsNoteOn() ? FindTiePrevious(true) : FindTieNext(false)) != nullptr;
    if (!continued) word |= std::uint32_t{m_data1} << 8;
    return word;
}

bool CMidiNote::SetFromShortMessage(std::uint32_t word) {
    // Compared before SetNoteOn can rewrite m_status; the result says whether the word had the
    // note's former message type.
    const bool matched = ((word >> 4) & 0x0F) == (m_status >> 4);
    m_slot = static_cast<std::uint8_t>(word & 0x0F);
    m_data1 = static_cast<std::uint8_t>((word >> 8) & 0x7F);
    m_data2 = static_cast<std::uint8_t>((word >> 16) & 0x7F);
    if (m_data2 == 0) SetNoteOn(false);
    else if (((word >> 4) & 0x0F) == 0x9) SetNoteOn(true);
    // Key and slot were written straight into the fields, so the track has to be told here.
    CMidiTrack::FollowNoteKeyChange(*this);
    return matched;
}

void CMidiNote::SetKey(int key) {
    // Only the low seven bits count: 188 is 60 here, and for a note already at 60 the track is not
    // told.
    if ((key & 0x7F) == m_data1) return;
    SetData1(key);
    CMidiTrack::FollowNoteKeyChange(*this);
}

void CMidiNote::SetVelocity(int velocity) {
    int v = std::clamp(velocity, 0, 127);
    // With an accent of 25, velocity 80 becomes 100 and 120 is held at 127. The fixed value is
    // applied last and so wins over the accent. Flags set later don't change a stored velocity
    // until this is called again.
    if (IsAccented()) v = std::min(127, v + v * GetAccentPercentage() / 100);
    if (IsFixedVelocity()) v = kFixedVelocityValue;
    m_data2 = static_cast<std::uint8_t>(v);
}

void CMidiNote::SetAccent(bool accent, int percentage) {
    if (accent) {
        m_flags |= kAccent;
        const auto value = static_cast<std::uint8_t>(std::clamp(percentage, 0, 255));
        // Extras are created only for a nonzero percentage, but once they exist a zero must be
        // written too, or an older percentage would remain.
        if (m_extra || value != 0) writableExtras().accentPercentage = value;
    } else {
        m_flags &= static_cast<std::uint8_t>(~kAccent);
    }
}

void CMidiNote::SetFixedVelocity(bool fixed) {
    if (fixed) m_flags |= kFixedVelocity;
    else m_flags &= static_cast<std::uint8_t>(~kFixedVelocity);
}

void CMidiNote::SetNoteOn(bool on) {
    // Status and flag change together. The partner is left as it is.
    m_status = on ? 0x90 : 0x80;
    if (on) m_flags |= kNoteOn;
    else m_flags &= static_cast<std::uint8_t>(~kNoteOn);
}

void CMidiNote::SetTied(bool tied) {
    if (tied) m_flags |= kTied;
    else m_flags &= static_cast<std::uint8_t>(~kTied);
}

// ---- durations ----

std::int32_t CMidiNote::GetDuration() const {
    if (!m_partner) return kNoTime;
    return std::abs(m_partner->GetOwnTime() - GetOwnTime());
}

std::int32_t CMidiNote::GetTiedDuration() const {
    // Follows the chain from this note's own note-off. For a note-on with tied notes at 0-480 and
    // 480-960, the walk ends at 960 and GetAbsoluteTime gives 0, so the result is 960. A tied
    // note-off that nothing continues falls back to the plain duration.
    const CMidiNote* off = IsNoteOn() ? m_partner : this;
    if (!off) return GetDuration();
    for (int steps = 0; off->IsTied(); ++steps) {
        const CMidiNote* next = off->FindTieNext(true);
        if (!next || !next->m_partner || steps >= kMaxTieSteps) return GetDuration();
        off = next->m_partner;
    }
    return off->GetOwnTime() - GetAbsoluteTime();
}

void CMidiNote::SetDuration(std::int32_t duration) {
    if (!m_partner) return;
    MidiEditGroup group;
    // Recorded before the tick changes, so that the record holds the old one. The resort
    // afterwards puts the partner back in its place in the time-ordered list.
    m_partner->RecordChange();
    m_partner->SetAbsoluteTime(IsNoteOn() ? GetOwnTime() + duration : GetOwnTime() - duration);
    m_partner->ResortInTrack();
}

void CMidiNote::SetPartner(CMidiNote* partner) {
    m_partner = partner;
    CMidiTrack* track = m_listKey != kNoKey ? GetTrackObject() : nullptr;
    // Only a note actually stored under its key reports its length. Just this side of the link is
    // set; the caller must set the other half as well.
    if (track && track->GetEventAt(m_listKey) == this) track->NoteLengthOf(*this);
}

// ---- ties ----

CMidiNote* CMidiNote::FindTieNext(bool wantNoteOn, int key, int slot) const {
    // A note-on asks its note-off, which does the search. The check that the partner really is a
    // note-off keeps two linked note-ons from calling each other without end.
    if (IsNoteOn()) return m_partner && m_partner->IsNoteOff() ? m_partner->FindTieNext(wantNoteOn, key, slot) : nullptr;
    // From a tied note-off forward to the tied note-on that continues it.
    CMidiNote* on = findTiedAtTick(true, key, slot);
    return on && !wantNoteOn ? on->m_partner : on;
}

CMidiNote* CMidiNote::FindTiePrevious(bool wantNoteOn, int key, int slot) const {
    if (IsNoteOff()) return m_partner && m_partner->IsNoteOn() ? m_partner->FindTiePrevious(wantNoteOn, key, slot) : nullptr;
    // From a tied note-on back to the tied note-off it continues.
    CMidiNote* off = findTiedAtTick(false, key, slot);
    return off && wantNoteOn ? off->m_partner : off;
}

CMidiNote* CMidiNote::findTiedAtTick(bool forward, int key, int slot) const {
    if (!IsTied()) return nullptr;
    const CMidiTrack* track = GetTrackObject();
    // A copy can carry a list key without being the event stored there, and the neighbours of that
    // entry would then not be its own.
    if (!track || track->GetEventAt(m_listKey) != this) return nullptr;
    const int k = key ? key : m_data1;
    const int s = slot > 15 ? m_slot : slot;
    const std::int32_t tick = GetOwnTime();
    const CEventList& list = track->GetEvents();
    ListKey step = m_listKey;
    // The first step only moves past this note; the loop then reads events until the tick changes.
    list.StepEvent(step, forward);
    while (step != kNoKey) {
        auto* e = static_cast<CMidiEvent*>(list.StepEvent(step, forward));
        // Own ticks are compared, because GetAbsoluteTime of a tied note searches through this
        // method and would lead back here.
        if (e->GetOwnTime() != tick) break;
        // Forward a note-on continues this note-off; backward a note-off is continued by it.
        if (e->IsNote() && e->IsNoteOn() == forward && e->IsTied() && e->GetNoteKey() == k && e->GetChannelSlot() == s)
            return static_cast<CMidiNote*>(e);
    }
    return nullptr;
}

CMidiNote* CMidiNote::FindTied(int direction, int key, int slot) const {
    return direction > 0 ? FindTieNext(IsNoteOn(), key, slot) : FindTiePrevious(IsNoteOn(), key, slot);
}

std::int32_t CMidiNote::GetAbsoluteTime() const {
    if (!IsTied()) return GetOwnTime();
    const CMidiNote* n = this;
    for (int steps = 0; n->IsTied() && steps < kMaxTieSteps; ++steps) {
        // Note-ons step to earlier note-ons and note-offs to later note-offs, so the two halves
        // reach opposite ends of the chain. With ties at 0-480 and 480-960, any note-on gives 0
        // and any note-off 960.
        const CMidiNote* step = n->IsNoteOn() ? n->FindTiePrevious(true) : n->FindTieNext(false);
        if (!step || step == n) break;
        n = step;
    }
    return n->GetOwnTime();
}

void CMidiNote::MergeTieChain() {
    CMidiNote* on = IsNoteOn() ? this : m_partner;
    if (!on || !on->m_partner) return;
    CMidiTrack* track = GetTrackObject();
    if (!track) return;
    // Gathers the inner halves first, since the tie search needs them still in the track. For
    // notes A and B tied together the list is A's note-off and B's note-on, and A's note-on is
    // then paired with B's note-off. Only notes after this one are merged.
    std::vector<CMidiNote*> chain;
    CMidiNote* lastOff = on->m_partner;
    for (int steps = 0; lastOff->IsTied() && steps < kMaxTieSteps; ++steps) {
        CMidiNote* next = lastOff->FindTieNext(true);
        if (!next || !next->m_partner || next->m_partner == lastOff) break;
        chain.push_back(lastOff);
        chain.push_back(next);
        lastOff = next->m_partner;
    }
    if (chain.empty()) return;
    MidiEditGroup group;
    on->RecordChange();
    lastOff->RecordChange();
    // The base class version removes one event alone. The override in this class would take the
    // partner along, and with it the note-on that has to stay.
    for (CMidiNote* n : chain) n->CMidiEvent::RemoveFromTrack(track, true, nullptr);
    on->m_partner = lastOff;
    lastOff->m_partner = on;
    track->NoteLengthOf(*on);
}

// ---- selection, links, notification ----

void CMidiNote::SetSelected(bool select, bool notify, const void* view) {
    if (!m_partner || IsSelected() == select) return;
    // Both halves are set before the neighbours are visited; the test at the top then ends the
    // recursion when it comes back along the chain. Inner calls don't notify, so views hear once
    // for the whole chain.
    selectSelf(select, false, view);
    m_partner->selectSelf(select, false, view);
    for (CMidiNote* n : {this, m_partner}) {
        for (int direction : {-1, 1}) {
            CMidiNote* tied = n->FindTied(direction);
            if (tied && tied->IsSelected() != select) tied->SetSelected(select, false, view);
        }
    }
    if (notify) Notify(kHintSelectionChanged, view);
}

void CMidiNote::ResetLinks() {
    CMidiEvent::ResetLinks();
    m_partner = nullptr;
}

void CMidiNote::Notify(int hint, const void* view, int value) {
    CMidDoc* doc = CurrentMidiDoc();
    if (!doc) return;
    // Without a partner the pointer starts at the second element, so views never get a null
    // object. The array and the hint live on the stack and are valid only during the NotifyViews
    // call.
    CMidiObject* objects[2] = {m_partner, this};
    CMidiHint h;
    h.track = static_cast<int>(m_track);
    h.value = value;
    h.hasValue = value != 0;
    h.objects = m_partner ? objects : objects + 1;
    h.count = m_partner ? 2 : 1;
    doc->NotifyViews(view, hint, &h);
    // A change of selection alone does not mark the document as modified.
    if (hint != kHintSelectionChanged) doc->SetModifiedFlag();
}

void CMidiNote::SetParent(CMidiEvent* parent, bool record, bool keepAbsolute) {
    CMidiEvent::SetParent(parent, record, keepAbsolute);
    if (IsNoteOn() && m_partner) m_partner->CMidiEvent::SetParent(parent, record, keepAbsolute);
}

// ---- removal ----

int CMidiNote::RemoveFromTrack(CMidiTrack* track, bool notify, const void* view) {
    CMidiTrack* t = trackOrOwn(track);
    if (!t) return 0;
    // Both halves leave the track before views are notified, and memory is freed only after that,
    // so views can still read the notes. A result of 0 covers both a freed note and one that was
    // not removed, so a caller must not use the note after it; 1 means the object still exists.
    CMidiNote* partner = m_partner;
    bool kept = false;
    bool partnerKept = false;
    MidiEditGroup group;
    if (!unstore(*t, kept)) return 0;
    const bool partnerRemoved = partner && partner->unstore(*t, partnerKept);
    if (notify) Notify(kHintEventsRemoved, view);
    t->GetDocument()->SetModifiedFlag();
    if (partnerRemoved && !partnerKept) FreeMemory(partner);
    if (kept) return 1;
    FreeMemory(this);
    return 0;
}

}  // namespace midi
