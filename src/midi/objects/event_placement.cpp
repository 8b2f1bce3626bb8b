// Placement of events in a track: storing, time-ordered insertion with replacement, removal and
// the search for events of the same kind.
#include "midi/document/mid_doc.h"
#include "midi/objects/edit_list.h"
#include "midi/objects/midi_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"

namespace midi {
namespace {

// Both values mean that the caller names no place, so a walk starts at the end of the list it
// would come from.
bool isOpen(ListKey key) { return key == kNoKey || key == kOpenKey; }

// The answer is null for key 0, a free key or one above the high-water key, so callers test it
// before reading a tick.
CMidiEvent* eventAt(const CEventList& list, ListKey key) { return static_cast<CMidiEvent*>(list.GetAt(key)); }

}  // namespace

// Stores a copy at the place the caller names and leaves this object with its owner. Ticks are not
// compared, and no undo entry, selection or notification is made here; InsertIntoTrack does those.
ListKey CMidiEvent::PutIntoTrackList(CMidiTrack& track, bool atStart, ListKey nearKey) {
    auto* image = static_cast<CMidiEvent*>(CopyToBuffer());
    if (!image) {
        track.NoteLostEvent();
        return kNoKey;
    }
    image->setSelectionKey(kNoKey);
    const ListKey near = isOpen(nearKey) ? kNoKey : nearKey;
    const ListKey key = atStart ? track.LinkEventAfter(near, image) : track.LinkEventBefore(near, image);
    // Without a key the copy belongs to nobody, so it is freed here. Channel use is counted only
    // once the link has succeeded.
    if (key == kNoKey) {
        FreeMemory(image);
        return kNoKey;
    }
    image->AddChannelUse(track);
    return key;
}

// Puts a copy of this event at its tick, or with replace writes its content into a same-kind event
// already there. Returns the key of the stored event, 0 on failure. With events at 0, 480, 480 and
// 960, a new one at 480 goes before the first 480 when forward and behind the second when
// backward.
ListKey CMidiEvent::InsertIntoTrack(CMidiTrack& track, bool forward, bool replace, ListKey startKey, bool select,
                                    bool notify) {
    CMidDoc* doc = track.GetDocument();
    CEventList& list = track.GetEvents();
    if (select) doc->GetSequence().DeselectAll(true);

    const std::int32_t tick = m_time;
    ListLock lock(list);
    MidiEditGroup group;  // the insertion and what moves or goes with it undo as one
    // The end-of-track event must not lie before the new one: with the end at 960, an event at
    // 1000 first moves it to 1000. The change is recorded before the time is set, so undo gets the
    // old time.
    if (CMidiEvent* last = track.GetLastEvent(); last && last->IsEndOfTrack() && !IsEndOfTrack() &&
                                                 tick >= last->GetOwnTime()) {
        last->RecordChange();
        last->SetAbsoluteTime(tick);
    }
    doc->GrowLengthTo(tick);

    // The walk of the rules below starts at the first event of the new tick (forward) or the last
    // one (backward); events before that only pass, so the track's time index finds it.
    ListKey point = kNoKey;  // the new event goes before (forward) or after (backward) this one
    bool found = false;
    CMidiEvent* remembered = nullptr;
    // Answers whether the walk goes on. With replace, each further match removes the one
    // remembered before it, so of three matches the last one met survives. Removing is safe during
    // the walk because StepEvent has already moved the key past both events.
    auto visitSameTick = [&](CMidiEvent* e) {
        if (forward == false && replace && e->IsScoreLink()) return false;
        if (e->IsSameKind(*this)) {
            if (!replace) return false;
            if (remembered) remembered->RemoveFromTrack(&track, notify);
            remembered = e;
            return true;
        }
        return replace;
    };
    if (forward) {
        // The start event itself is skipped. The jump through the time index happens only when the
        // next event is too early; otherwise the walk would lose the caller's starting place among
        // events of the same tick.
        ListKey key = isOpen(startKey) ? list.GetFirstKey() : list.GetNext(startKey);
        if (CMidiEvent* first = eventAt(list, key); first && orderTick(*first) < tick)
            key = track.FirstEventAtOrAfter(tick);
        while (key != kNoKey) {
            const ListKey here = key;
            CMidiEvent* e = static_cast<CMidiEvent*>(list.StepEvent(key, true));
            const std::int32_t t = orderTick(*e);
            if (t < tick) continue;
            // Only the first event reached at or past the tick sets the point; later steps merely
            // look for events to replace.
            if (!found) {
                point = here;
                found = true;
            }
            if (t > tick || !visitSameTick(e)) break;
        }
    } else {
        ListKey key = isOpen(startKey) ? list.GetLastKey() : list.GetPrevious(startKey);
        if (CMidiEvent* first = eventAt(list, key); first && orderTick(*first) > tick)
            key = track.LastEventAtOrBefore(tick);
        while (key != kNoKey) {
            const ListKey here = key;
            CMidiEvent* e = static_cast<CMidiEvent*>(list.StepEvent(key, false));
            const std::int32_t t = orderTick(*e);
            if (t > tick) continue;
            if (!found) {
                point = here;
                found = true;
            }
            if (t < tick || !visitSameTick(e)) break;
        }
    }

    // Channel use is taken off before the copy and added after it, as the content in between
    // changes. The fields saved here would otherwise be overwritten by those of the source event.
    if (replace && remembered) {
        // The same-kind event takes the new content in place and keeps its identity.
        remembered->RemoveChannelUse(track);
        remembered->RecordChange();
        const ListKey key = remembered->m_listKey;
        const std::uint32_t number = remembered->m_track;
        const ListKey selectionKey = remembered->GetSelectionKey();
        CMidiEvent* parent = remembered->GetParent();
        remembered->CopyFromBuffer(this, false);
        remembered->m_listKey = key;
        remembered->m_track = number;
        remembered->setSelectionKey(selectionKey);
        remembered->setParentLink(parent);
        // The copied time is absolute: under a parent (a link the event was hung on) it counts
        // from the parent's start, or the event would move away from its place in the list.
        if (parent) remembered->m_time = tick - remembered->GetTimeOrigin();
        remembered->AddChannelUse(track);
        // Comes after the time has been made relative to the parent, so that the track sees the
        // final value.
        track.RefreshEventTime(key);
        if (select) remembered->SetSelected(true, false);
        doc->SetModifiedFlag();
        if (notify) remembered->Notify(kHintEventChanged);
        return key;
    }

    auto* image = static_cast<CMidiEvent*>(CopyToBuffer());
    if (!image) {
        track.NoteLostEvent();
        return kNoKey;
    }
    image->setSelectionKey(kNoKey);
    ListKey key;
    if (forward) key = track.LinkEventBefore(found ? point : kNoKey, image);
    else key = track.LinkEventAfter(found ? point : kNoKey, image);
    if (key == kNoKey) {
        FreeMemory(image);
        return kNoKey;
    }
    image->AddChannelUse(track);
    if (select) image->SetSelected(true, false);
    image->RecordInsertion();
    doc->SetModifiedFlag();
    if (notify) image->Notify(kHintEventsInserted);
    return key;
}

// Takes the event out of the track without freeing it. The key must still lead to this very
// object, else nothing happens. The removal is recorded while the event is still linked, and kept
// tells whether that record exists.
bool CMidiEvent::unstore(CMidiTrack& track, bool& kept) {
    kept = false;
    if (m_listKey == kNoKey || track.GetEventAt(m_listKey) != this) return false;
    kept = RecordRemoval() != nullptr;
    selectSelf(false, false, nullptr);
    RemoveChannelUse(track);
    track.UnlinkEvent(m_listKey);
    return true;
}

// An event that is not stored in the track is left to its owner.
int CMidiEvent::RemoveFromTrack(CMidiTrack* track, bool notify, const void* view) {
    CMidiTrack* t = trackOrOwn(track);
    bool kept = false;
    if (!t || !unstore(*t, kept)) return 0;
    if (notify) Notify(kHintEventsRemoved, view);
    t->GetDocument()->SetModifiedFlag();
    Detach();
    // With an undo record the object lives on and the answer is 1. Otherwise it is freed, and no
    // member may be touched afterwards. A 0 also covers an event that was not stored.
    if (kept) return 1;
    FreeMemory(this);
    return 0;
}

int CMidiEvent::ResortInTrack() {
    CMidiTrack* track = GetTrackObject();
    return track ? track->RepositionEvent(m_listKey) : 0;
}

// Returns the last match met before the walk passes the limit, the start event included. With
// matches at 0, 480 and 960 and tick 700, forward gives 480 and backward 960; exact gives 0 for
// both.
ListKey CMidiEvent::FindSimilar(const CMidiTrack& track, bool forward, bool exact, std::int32_t tick,
                                ListKey startKey) const {
    if (tick < 0 && !exact) tick = forward ? kNoTime - 1 : 0;
    const CEventList& list = track.GetEvents();
    ListLock lock(list);
    ListKey key = isOpen(startKey) ? (forward ? list.GetFirstKey() : list.GetLastKey()) : startKey;
    // After the line above, a negative tick remains only for an exact search. The first event
    // visited then supplies the limit, so the walk ends once it passes that event's tick.
    const bool limitFromFirst = tick < 0 || tick == kNoTime;
    std::int32_t limit = tick;
    ListKey result = kNoKey;
    std::int32_t resultTick = 0;
    bool first = true;
    while (key != kNoKey) {
        const ListKey here = key;
        const CMidiEvent* e = static_cast<const CMidiEvent*>(list.StepEvent(key, forward));
        const std::int32_t t = orderTick(*e);
        if (first && limitFromFirst) limit = t;
        first = false;
        if (forward ? t > limit : t < limit) break;
        if (e->IsSameKind(*this)) {
            result = here;
            resultTick = t;
        }
    }
    if (exact && result != kNoKey && resultTick != limit) return kNoKey;
    return result;
}

// Looks only behind this event in list order, so a match in front of it at the same tick is not
// reported. Gives the nearest match, or with all the last one.
CMidiEvent* CMidiEvent::FindSameKindAtTick(bool all) const {
    const CMidiTrack* track = GetTrackObject();
    if (!track || m_listKey == kNoKey) return nullptr;
    const CEventList& list = track->GetEvents();
    const std::int32_t tick = orderTick(*this);
    CMidiEvent* found = nullptr;
    for (ListKey key = list.GetNext(m_listKey); key != kNoKey;) {
        CMidiEvent* e = static_cast<CMidiEvent*>(list.StepEvent(key, true));
        if (orderTick(*e) != tick) break;
        if (e->IsSameKind(*this)) {
            found = e;
            if (!all) break;
        }
    }
    return found;
}

}  // namespace midi
