/*
 * Carries out what events of every kind share: choosing a class for a status byte, time relative
 * to a parent chain, membership of the selection list, and undo. An event keeps only its track
 * number and list key, so lookups go through the current document, and most operations give null
 * or 0 or do nothing without one. Selection key, parent and score offset sit in an optional extras
 * record that is made when one of them first leaves its default. Undo takes an event out of the
 * selection and the channel counts, changes it, then enters it again, in that order.
 */
#include "midi/objects/midi_event.h"

#include "midi/document/mid_doc.h"
#include "midi/objects/channel_events.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/note_event.h"
#include "midi/objects/sysex_event.h"

namespace midi {

// The event pool hands out 8-byte aligned blocks.
static_assert(alignof(CMidiNote) <= 8 && alignof(CMidiMetaEvent) <= 8 && alignof(CMidiSysEx) <= 8 &&
              alignof(CMidiControlChange) <= 8 && alignof(CMidiPitchBend) <= 8);
// Files hold millions of notes: the channel fields and note flags fill the base's last bytes.
static_assert(sizeof(CMidiNote) == 32 && sizeof(CMidiControlChange) == 24);
namespace {

// Parent chains are short (a score-link event and its measure); the cap only stops a cycle.
constexpr int kMaxParentDepth = 64;

}  // namespace

CMidiEvent::CMidiEvent(std::uint8_t status) : m_status(status) {}

// The copy takes over the list key, track number and selection key too, so two events can then
// claim one place. That is why other methods here compare the stored pointer with `this` before
// they act on a key.
CMidiEvent& CMidiEvent::operator=(const CMidiEvent& other) {
    if (this == &other) return *this;
    // Done before the other fields change: making a record can throw, and the event is then still
    // as it was.
    if (other.m_extra) writableExtras() = event_extras::at(other.m_extra);
    else if (m_extra) {
        event_extras::release(m_extra);
        // Index 0 means no record; a stale index would make the destructor release the record a
        // second time.
        m_extra = 0;
    }
    CMidiObject::operator=(other);
    m_time = other.m_time;
    m_listKey = other.m_listKey;
    m_track = other.m_track;
    m_status = other.m_status;
    return *this;
}

// For channel messages the high four bits choose the class and the low four are the channel slot:
// 0x93 gives a note in slot 3.
std::unique_ptr<CMidiEvent> CMidiEvent::CreateForStatus(std::uint8_t status) {
    const int slot = status & 0x0F;
    switch (status & 0xF0) {
    case 0x80:
    case 0x90: return std::make_unique<CMidiNote>(CMidiNote::FromMessage(status, slot, 60, 120));
    case 0xA0: return std::make_unique<CMidiPolyPressure>(slot, 60, 0);
    case 0xB0: return std::make_unique<CMidiControlChange>(slot, 0, 0);
    case 0xC0: return std::make_unique<CMidiProgramChange>(slot, 0);
    case 0xD0: return std::make_unique<CMidiChannelPressure>(slot, 0);
    case 0xE0: return std::make_unique<CMidiPitchBend>(slot, 0, 0);
    case 0xF0: break;
    default: return nullptr;  // a data byte
    }
    // From 0xF0 up the low bits are part of the kind, not a channel, so the whole byte decides.
    switch (status) {
    case 0xF0: return std::make_unique<CMidiSysEx>();
    case 0xFF: return std::make_unique<CMidiMetaEvent>();
    case 0xF4:
    case 0xF5:
    case 0xF7: return nullptr;  // undefined, or the end of a system-exclusive message
    default: return std::make_unique<CMidiSystemEvent>(status);
    }
}

// The number is resolved in whichever document is current, so the event's own document must be the
// current one.
CMidiTrack* CMidiEvent::GetTrackObject() const {
    CMidDoc* doc = CurrentMidiDoc();
    if (!doc || m_track == kNoTrack) return nullptr;
    return doc->GetSequence().GetTrack(static_cast<int>(m_track));
}

// ---- keys and lookups ----

ListKey CMidiEvent::GetKey(int) const { return m_listKey; }

ListKey CMidiEvent::GetNextKey() const {
    const CMidiTrack* track = GetTrackObject();
    return track ? track->GetEvents().GetNext(m_listKey) : kNoKey;
}

ListKey CMidiEvent::GetPreviousKey() const {
    const CMidiTrack* track = GetTrackObject();
    return track ? track->GetEvents().GetPrevious(m_listKey) : kNoKey;
}

// Uses only its arguments; the receiver's own track and key play no part.
CMidiObject* CMidiEvent::FindByKey(int track, ListKey key) const {
    CMidDoc* doc = CurrentMidiDoc();
    const CMidiTrack* t = doc ? doc->GetSequence().GetTrack(track) : nullptr;
    return t ? t->GetEventAt(key) : nullptr;
}

MidiExtent CMidiEvent::GetExtent() const {
    const std::int32_t t = GetAbsoluteTime();
    return {t, t, 0, 0};
}

// The mask 0xE0 drops the bit that separates note-off from note-on: 0x83 and 0x93 both give 0x80,
// while 0xA3 gives 0xA0. The cast is unchecked, so an event with such a status must really be a
// CMidiNote.
CMidiNote* CMidiEvent::AsNoteEvent() { return (m_status & 0xE0) == 0x80 ? static_cast<CMidiNote*>(this) : nullptr; }
const CMidiNote* CMidiEvent::AsNoteEvent() const {
    return (m_status & 0xE0) == 0x80 ? static_cast<const CMidiNote*>(this) : nullptr;
}
CMidiControlChange* CMidiEvent::AsControlChange() {
    return (m_status & 0xF0) == 0xB0 ? static_cast<CMidiControlChange*>(this) : nullptr;
}
CMidiProgramChange* CMidiEvent::AsProgramChange() {
    return (m_status & 0xF0) == 0xC0 ? static_cast<CMidiProgramChange*>(this) : nullptr;
}
CMidiMetaEvent* CMidiEvent::AsMetaEvent() { return m_status == 0xFF ? static_cast<CMidiMetaEvent*>(this) : nullptr; }
const CMidiMetaEvent* CMidiEvent::AsMetaEvent() const {
    return m_status == 0xFF ? static_cast<const CMidiMetaEvent*>(this) : nullptr;
}

// ---- time and parents ----

std::int32_t CMidiEvent::GetTimeOrigin() const {
    // Adds the relative times up the chain. With a parent at 480 under a root at 1920 the origin
    // is 2400, and an event with m_time 10 sounds at 2410. The 64-bit sum cannot overflow within
    // the depth cap.
    std::int64_t origin = 0;
    const CMidiEvent* e = this;
    for (int depth = 0; e->GetParent() && depth < kMaxParentDepth; ++depth) {
        // An override stands for the rest of the chain above this event. An event without a parent
        // is not asked for one.
        const std::int32_t over = e->GetTimeOverride();
        if (over != kNoTime) {
            origin += over;
            break;
        }
        e = e->GetParent();
        origin += e->m_time;
    }
    return static_cast<std::int32_t>(origin);
}

void CMidiEvent::SetAbsoluteTime(std::int32_t tick) {
    if (tick < 0) tick = 0;
    // The stored time may be negative: with origin 2400, tick 2000 is kept as -400.
    m_time = tick - GetTimeOrigin();
    if (m_listKey != kNoKey && IsNote()) CMidiTrack::FollowNoteTimeChange(*this, tick);
    if (CMidDoc* doc = CurrentMidiDoc()) doc->GrowLengthTo(tick);
}

int CMidiEvent::GetParentRecordOffset() const {
    int sum = 0;
    const CMidiEvent* e = GetParent();
    for (int depth = 0; e && depth < kMaxParentDepth; ++depth, e = e->GetParent()) sum += e->GetOwnRecordOffset();
    return sum;
}

void CMidiEvent::SetScoreRecordOffset(int absoluteOffset) {
    // The difference must fit 16 bits. If the parents add up to 105, absolute offset 108 is stored
    // as 3.
    setOwnRecordOffset(static_cast<std::int16_t>(absoluteOffset - GetParentRecordOffset()));
}

void CMidiEvent::SetParent(CMidiEvent* parent, bool record, bool keepAbsolute) {
    if (parent == GetParent()) return;
    // Recorded before the link changes, so that undo gets the old state.
    if (record) RecordChange();
    // Time and offset keep their relative values here, so the absolute ones shift with the new
    // parent.
    if (!keepAbsolute) {
        setParentLink(parent);
        return;
    }
    // Both are read while the old parent still counts. Moving tick 2410 under a root at 1920 then
    // stores 490.
    const std::int32_t tick = GetOwnTime();
    const int offset = GetScoreRecordOffset();
    setParentLink(parent);
    SetAbsoluteTime(tick);
    SetScoreRecordOffset(offset);
}

// The question climbs until a class that overrides this answers; a chain without one ends in -1.
int CMidiEvent::GetScorePosition() const {
    const CMidiEvent* parent = GetParent();
    return parent ? parent->GetScorePosition() : -1;
}

void CMidiEvent::SetScorePosition(int position) {
    if (CMidiEvent* parent = GetParent()) parent->SetScorePosition(position);
}

void CMidiEvent::ResetLinks() {
    if (!m_extra) return;
    // Only forgets the key; the selection list is not touched, unlike in Detach.
    setSelectionKey(kNoKey);
    if (GetParent()) {
        // The tick must be taken before the link is cut; with no parent the origin is 0, so it
        // becomes m_time unchanged.
        const std::int32_t tick = GetOwnTime();
        setParentLink(nullptr);
        m_time = tick;
    }
    setOwnRecordOffset(0);
}

// ---- selection and notification ----

void CMidiEvent::selectSelf(bool select, bool notify, const void* view) {
    CMidDoc* doc = CurrentMidiDoc();
    if (!doc) return;
    CEventList& selection = doc->GetSequence().GetSelectionList();
    if (select) {
        // Keeps an event from being entered twice.
        if (GetSelectionKey() != kNoKey) return;
        const ListKey key = selection.AddLast(this);
        if (key == kNoKey) return;
        setSelectionKey(key);
        if (notify) Notify(kHintSelectionChanged, view);
        const std::int32_t start = doc->GetSelectionStart();
        // While the range is empty it follows the earliest selected event. With start and end at
        // 960, adding an event at 480 moves both to the snapped 480; adding one at 1440 leaves
        // them.
        if (start >= doc->GetSelectionEnd()) {
            const std::int32_t tick = GetAbsoluteTime();
            if (selection.GetUsedCount() == 1 || tick < start) {
                const std::int32_t snapped = doc->SnapToGrid(tick);
                doc->SetSelectionRange(snapped, snapped);
            }
        }
    } else {
        const ListKey key = GetSelectionKey();
        if (key == kNoKey) return;
        // A copied event can carry the key of another's entry, which must stay.
        if (selection.GetAt(key) == this) selection.Remove(key);
        setSelectionKey(kNoKey);
        if (notify) Notify(kHintSelectionChanged, view);
    }
}

void CMidiEvent::SetSelected(bool select, bool notify, const void* view) { selectSelf(select, notify, view); }

// Unlike deselecting, this sends no hint, and it clears the key even when no document is current.
void CMidiEvent::Detach() {
    const ListKey key = GetSelectionKey();
    if (key == kNoKey) return;
    if (CMidDoc* doc = CurrentMidiDoc()) {
        CEventList& selection = doc->GetSequence().GetSelectionList();
        if (selection.GetAt(key) == this) selection.Remove(key);
    }
    setSelectionKey(kNoKey);
}

void CMidiEvent::Notify(int hint, const void* view, int value) {
    CMidDoc* doc = CurrentMidiDoc();
    if (!doc) return;
    // The hint points at this local array, so it is valid only during the call.
    CMidiObject* objects[1] = {this};
    CMidiHint h;
    h.track = static_cast<int>(m_track);
    h.value = value;
    h.hasValue = value != 0;
    h.objects = objects;
    h.count = 1;
    doc->NotifyViews(view, hint, &h);
    // Selecting is not an edit and leaves the modified flag alone.
    if (hint != kHintSelectionChanged) doc->SetModifiedFlag();
}

// ---- channel use ----

void CMidiEvent::AddChannelUse(CMidiTrack& track) {
    if (IsNoteOn()) track.AddChannelUse(GetChannelSlot(), false);
}

void CMidiEvent::RemoveChannelUse(CMidiTrack& track) {
    if (IsNoteOn()) track.RemoveChannelUse(GetChannelSlot(), false);
}

// ---- undo ----

int CMidiEvent::UndoChange(CEditRecord& record) {
    CMidiTrack* track = GetTrackObject();
    // Only the image stored under its own key may be changed; this is checked before the record
    // gives up its object.
    if (!track || track->GetEventAt(m_listKey) != this) return 0;
    auto* image = static_cast<CMidiEvent*>(record.ReleaseObject());
    if (!image) return 0;
    const bool wasSelected = image->IsSelected();
    // Deselecting and uncounting need the present slot and selection key, which the copy below
    // overwrites.
    selectSelf(false, false, nullptr);
    RemoveChannelUse(*track);
    // The recorded image brings its own key and track number, but this event stays where it is
    // stored, so both are put back.
    const ListKey key = m_listKey;
    const std::uint32_t number = m_track;
    CopyFromBuffer(image, true);
    m_listKey = key;
    m_track = number;
    // The key copied from the image names an old entry; left in place, it would make selectSelf
    // return without adding a new one.
    setSelectionKey(kNoKey);
    AddChannelUse(*track);
    if (wasSelected) selectSelf(true, false, nullptr);
    // The undone change may have moved the event in time, so its former neighbour restores the
    // order.
    track->MoveEventAfter(record.GetNeighbourKey(), key);
    return 1;
}

int CMidiEvent::UndoRemoval(CEditRecord& record) {
    CMidDoc* doc = CurrentMidiDoc();
    CMidiTrack* track = doc ? doc->GetSequence().GetTrack(record.GetTrack()) : nullptr;
    if (!track) return 0;
    // Read first, since the next line clears the key that holds the answer.
    const bool wasSelected = IsSelected();
    setSelectionKey(kNoKey);
    const ListKey key = track->LinkEventAt(record.GetRecordKey(), this);
    if (key == kNoKey) return 0;
    AddChannelUse(*track);
    if (wasSelected) selectSelf(true, false, nullptr);
    track->MoveEventAfter(record.GetNeighbourKey(), key);
    return 1;
}

int CMidiEvent::UndoInsertion() {
    CMidiTrack* track = GetTrackObject();
    if (!track || track->GetEventAt(m_listKey) != this) return 0;
    // Selection and channel count are settled while the event is still in the track.
    selectSelf(false, false, nullptr);
    RemoveChannelUse(*track);
    track->UnlinkEvent(m_listKey);
    return 1;
}

// ---- ties (notes override) ----

CMidiNote* CMidiEvent::FindTieNext(bool, int, int) const { return nullptr; }
CMidiNote* CMidiEvent::FindTiePrevious(bool, int, int) const { return nullptr; }
CMidiNote* CMidiEvent::FindTied(int, int, int) const { return nullptr; }

}  // namespace midi
