// Pairing note-offs with note-ons, inserting notes with their partners, and settling overlaps
// between notes of the same key and channel slot.
#include <algorithm>
#include <vector>

#include "midi/document/mid_doc.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/note_event.h"
#include "midi/objects/note_pairing.h"

namespace midi {
namespace {

CMidiNote* noteAt(const CEventList& list, ListKey key) {
    auto* e = static_cast<CMidiEvent*>(list.GetAt(key));
    return e ? e->AsNoteEvent() : nullptr;
}

bool isStored(const CMidiTrack& track, const CMidiEvent* e) {
    return e && track.GetEventAt(e->GetKey()) == e;
}

// The walk the key index stands in for, kept for lists out of time order: back from the new
// note-on over every event within the longest note, and forward to its end.
void overlapCandidatesByWalk(const CEventList& list, ListKey key, const CMidiNote& added, std::int64_t earliest,
                             std::int32_t end, std::vector<CMidiNote*>& candidates) {
    const std::int32_t start = added.GetOwnTime();
    const CMidiNote* addedOff = added.GetNoteOffPartner();
    auto sameKeyAndSlot = [&](const CMidiNote& n) {
        return n.GetNoteKey() == added.GetNoteKey() && n.GetChannelSlot() == added.GetChannelSlot();
    };
    {
        ListLock lock(list);
        // Other keys only bound the walk, so their ticks are read every few events: the walk may
        // pass the bound by that many of them, which it skips all the same.
        constexpr int kBoundStride = 8;
        int sinceBound = 0;
        for (ListKey k = list.GetPrevious(key); k != kNoKey;) {
            auto* e = static_cast<CMidiEvent*>(list.StepEvent(k, false));
            CMidiNote* n = e->AsNoteEvent();
            if (!n || n == addedOff || !sameKeyAndSlot(*n)) {
                if (++sinceBound < kBoundStride) continue;
                sinceBound = 0;
                if (orderTick(*e) < earliest) break;
                continue;
            }
            const std::int32_t t = n->GetOwnTime();
            if (t < earliest) break;
            if (n->IsNoteOn()) candidates.push_back(n);
            if (t < start) break;
        }
        for (ListKey k = list.GetNext(key); k != kNoKey;) {
            auto* e = static_cast<CMidiEvent*>(list.StepEvent(k, true));
            if (orderTick(*e) >= end) break;
            CMidiNote* n = e->AsNoteEvent();
            if (n && n != addedOff && n->IsNoteOn() && sameKeyAndSlot(*n)) candidates.push_back(n);
        }
    }
}

}  // namespace

ListKey CMidiNote::PutIntoTrackList(CMidiTrack& track, bool atStart, ListKey nearKey) {
    const ListKey key = CMidiEvent::PutIntoTrackList(track, atStart, nearKey);
    auto* image = noteAt(track.GetEvents(), key);
    if (!image) return kNoKey;
    image->m_partner = nullptr;
    if (image->IsNoteOn()) return key;
    switch (image->pairWithNoteOn(track)) {
        case Pairing::kPaired: return key;
        case Pairing::kRemovedWithNote: return kNoKey;
        case Pairing::kNoNoteOn: break;
    }
    // A note-off that ends no note is not kept.
    FreeMemory(track.UnlinkEvent(key));
    return kNoKey;
}

// The note-off ends a sounding note-on of its key and slot by NotePairing's rule. The sounding
// ones are those without partner, walking back from it until a paired one: notes end in the order
// they were struck, so the ones before a paired note-on are paired too.
CMidiNote::Pairing CMidiNote::pairWithNoteOn(CMidiTrack& track) {
    const CEventList& list = track.GetEvents();
    std::vector<CMidiNote*> sounding;
    {
        ListLock lock(list);
        for (ListKey key = list.GetPrevious(m_listKey); key != kNoKey;) {
            auto* e = static_cast<CMidiEvent*>(list.StepEvent(key, false));
            if (!e->IsNote() || !e->IsNoteOn()) continue;
            auto* on = static_cast<CMidiNote*>(e);
            if (!sameKeyAndSlot(*on)) continue;
            if (on->m_partner) break;
            sounding.push_back(on);
        }
    }
    if (sounding.empty()) return Pairing::kNoNoteOn;
    std::reverse(sounding.begin(), sounding.end());
    std::vector<std::int32_t> starts;
    for (const CMidiNote* on : sounding) starts.push_back(on->GetOwnTime());
    const NoteOffRule rule = noteOffRule(starts, GetOwnTime(), track.GetDocument()->AllowsOverlappingNotes());
    auto pair = [&](CMidiNote& on, CMidiNote& off) {
        on.m_partner = &off;
        off.m_partner = &on;
        track.NoteLengthOf(off);
    };
    for (std::size_t i = 0; i < rule.ended; ++i) {
        if (starts[i] == starts[i + 1]) {
            sounding[i]->RemoveFromTrack(&track, true);
            continue;
        }
        auto* cut = static_cast<CMidiNote*>(CopyToBuffer());
        if (!cut) {
            track.NoteLostEvent();
            continue;
        }
        cut->m_partner = nullptr;
        cut->setSelectionKey(kNoKey);
        cut->SetTime(starts[i + 1] - cut->GetTimeOrigin());
        if (track.LinkEventBefore(sounding[i + 1]->GetKey(), cut) == kNoKey) FreeMemory(cut);
        else pair(*sounding[i], *cut);
    }
    CMidiNote& ended = *sounding[rule.ended];
    if (!rule.moved) {
        pair(ended, *this);
        return Pairing::kPaired;
    }
    if (ended.GetOwnTime() == GetOwnTime()) {
        ended.RemoveFromTrack(&track, true);
        FreeMemory(track.UnlinkEvent(m_listKey));  // this note-off itself
        return Pairing::kRemovedWithNote;
    }
    track.MoveEventBefore(sounding[rule.ended + 1]->GetKey(), m_listKey);
    pair(ended, *this);
    return Pairing::kPaired;
}

// `forward` and `replace` apply to a note that has its partner already (the base rule).
ListKey CMidiNote::InsertWithNoteOffNoOverlap(CMidiTrack& track, ListKey startKey, std::int32_t duration) {
    return insertPair(track, startKey, duration, false, false, false);
}

ListKey CMidiNote::InsertWithNoteOff(CMidiTrack& track, bool forward, bool replace, ListKey startKey,
                                     std::int32_t duration, bool select, bool notify) {
    if (m_partner) {
        if (select) track.GetDocument()->GetSequence().DeselectAll(true);
        return InsertIntoTrack(track, forward, replace, startKey, select, notify);
    }
    return insertPair(track, startKey, duration, select, notify, true);
}

ListKey CMidiNote::insertPair(CMidiTrack& track, ListKey startKey, std::int32_t duration, bool select, bool notify,
                              bool fixOverlaps) {
    CMidDoc* doc = track.GetDocument();
    if (duration == 0) duration = std::max(1, doc->GetSnapGrid());
    if (select) doc->GetSequence().DeselectAll(true);

    // The pair is linked straight into time order, where storing both before the start key and
    // repositioning them would put them.
    auto* on = static_cast<CMidiNote*>(CopyToBuffer());
    auto* off = static_cast<CMidiNote*>(CopyToBuffer());
    return linkPair(track, on, off, IsNoteOn(), startKey, duration, select, notify, fixOverlaps);
}

ListKey CMidiNote::InsertImageWithNoteOffNoOverlap(CMidiTrack& track, CMidiNote* on, std::int32_t duration) {
    if (!on) {
        track.NoteLostEvent();
        return kNoKey;
    }
    if (duration == 0) duration = std::max(1, track.GetDocument()->GetSnapGrid());
    auto* off = static_cast<CMidiNote*>(on->CopyToBuffer());
    return linkPair(track, on, off, on->IsNoteOn(), kOpenKey, duration, false, false, false);
}

ListKey CMidiNote::linkPair(CMidiTrack& track, CMidiNote* on, CMidiNote* off, bool forward, ListKey startKey,
                            std::int32_t duration, bool select, bool notify, bool fixOverlaps) {
    CMidDoc* doc = track.GetDocument();
    if (!on || !off) {
        FreeMemory(on);
        FreeMemory(off);
        track.NoteLostEvent();
        return kNoKey;
    }
    const std::int32_t tick = on->GetOwnTime();
    on->SetNoteOn(true);
    off->SetNoteOn(false);
    if (forward) off->SetAbsoluteTime(tick + duration);
    else on->SetAbsoluteTime(std::max(0, tick - duration));
    on->setSelectionKey(kNoKey);
    off->setSelectionKey(kNoKey);
    on->m_partner = off;
    off->m_partner = on;

    ListLock lock(track.GetEvents());
    // A build links millions of notes with recording off: asked once, the group and the records
    // are skipped whole.
    const CMidDoc* current = CurrentMidiDoc();
    const bool recording = current && current->IsUndoRecording();
    MidiEditGroup group(recording);
    const ListKey before = startKey == kOpenKey ? kNoKey : startKey;
    if (before == kNoKey) track.PrefetchNotePlaces(*on, off->GetOwnTime());
    const ListKey onKey = track.LinkEventInTimeOrder(on, before);
    if (onKey == kNoKey) {
        FreeMemory(on);
        FreeMemory(off);
        return kNoKey;
    }
    on->AddChannelUse(track);
    // Each link is recorded before the next recorded change: placing the note-off may move End of
    // Track on, and that change names the note-on as its neighbour, so undo must find the note-on
    // still linked when it puts End of Track back.
    if (recording) on->RecordInsertion();
    if (track.LinkEventInTimeOrder(off, before) == kNoKey) {
        FreeMemory(off);
        on->m_partner = nullptr;
        on->CMidiEvent::RemoveFromTrack(&track, false);  // recorded, so the group undoes to nothing
        return kNoKey;
    }
    if (recording) off->RecordInsertion();
    if (select) on->SetSelected(true, false);

    if (fixOverlaps && FixOverlaps(track, onKey) == kHintEventsRemoved) return kNoKey;
    if (select) doc->SetSelectionRange(doc->GetSelectionStart(), doc->GetSelectionStart());
    doc->SetModifiedFlag();
    if (notify) on->Notify(kHintEventsInserted);
    return onKey;
}

int CMidiNote::FixOverlaps(CMidiTrack& track, ListKey key) {
    CMidDoc* doc = track.GetDocument();
    if (doc->AllowsOverlappingNotes()) return 0;
    const CEventList& list = track.GetEvents();
    CMidiNote* added = noteAt(list, key);
    if (!added || !added->IsNoteOn()) return 0;
    CMidiNote* addedOff = added->m_partner;
    if (!addedOff || addedOff->GetOwnTime() == added->GetOwnTime()) {
        added->RemoveFromTrack(&track, true);
        return kHintEventsRemoved;
    }

    // The notes of the key and slot that overlap the new one: those starting inside it, those at
    // its tick, and the nearest earlier one, which is still sounding when its note-off lies after
    // the new note's start. Older notes ended before it, and so did every note that started more
    // than the track's longest note before it.
    const std::int32_t start = added->GetOwnTime();
    const std::int32_t end = addedOff->GetOwnTime();
    const std::int64_t earliest = std::int64_t{start} - track.GetLongestNote();
    // The list's storage is kept from one note to the next (a large build settles millions); a
    // nested call while it is out finds none and makes its own.
    thread_local std::vector<CMidiNote*> spare;
    std::vector<CMidiNote*> candidates = std::move(spare);
    candidates.clear();
    if (!track.FindOverlapCandidates(*added, earliest, end, candidates)) {
        candidates.clear();
        overlapCandidatesByWalk(list, key, *added, earliest, end, candidates);
    }
    bool changed = false;
    for (CMidiNote* earlier : candidates) {
        if (!isStored(track, earlier) || !isStored(track, added)) continue;
        if (ResolveOverlap(track, *earlier, *added) != 0) changed = true;
    }
    spare = std::move(candidates);
    return changed ? kHintEventChanged : 0;
}

int CMidiNote::ResolveOverlap(CMidiTrack& track, CMidiNote& earlier, CMidiNote& added) {
    CMidiNote* earlierOff = earlier.m_partner;
    CMidiNote* addedOff = added.m_partner;
    if (!earlierOff || !addedOff) return 0;
    const std::int32_t es = earlier.GetOwnTime();
    const std::int32_t ee = earlierOff->GetOwnTime();
    const std::int32_t ns = added.GetOwnTime();
    const std::int32_t ne = addedOff->GetOwnTime();
    if (ee <= es) return 0;
    CMidDoc* doc = track.GetDocument();

    if (es < ns && ee > ns) {
        if (ne < ee) {
            // Cut the earlier note around the new one: E .. N, N' .. E'.
            auto* cutOff = static_cast<CMidiNote*>(earlierOff->CopyToBuffer());
            auto* cutOn = static_cast<CMidiNote*>(earlier.CopyToBuffer());
            if (!cutOff || !cutOn) {
                FreeMemory(cutOff);
                FreeMemory(cutOn);
                track.NoteLostEvent();
                return 0;
            }
            earlier.RecordChange();
            earlierOff->RecordChange();
            cutOff->setSelectionKey(kNoKey);
            cutOn->setSelectionKey(kNoKey);
            cutOff->SetAbsoluteTime(ns);
            cutOn->SetAbsoluteTime(ne);
            if (track.LinkEventBefore(added.GetKey(), cutOff) == kNoKey) {
                FreeMemory(cutOff);
                FreeMemory(cutOn);
                return 0;
            }
            if (track.LinkEventAfter(addedOff->GetKey(), cutOn) == kNoKey) {
                FreeMemory(track.UnlinkEvent(cutOff->GetKey()));
                FreeMemory(cutOn);
                return 0;
            }
            cutOff->m_partner = &earlier;
            earlier.m_partner = cutOff;
            cutOn->m_partner = earlierOff;
            earlierOff->m_partner = cutOn;
            track.NoteLengthOf(*cutOn);
            cutOn->AddChannelUse(track);
            cutOff->RecordInsertion();
            cutOn->RecordInsertion();
            CMidiObject* objects[2] = {cutOff, cutOn};
            CMidiHint hint;
            hint.track = track.GetNumber();
            hint.objects = objects;
            hint.count = 2;
            doc->NotifyViews(nullptr, kHintEventsInserted, &hint);
            doc->SetModifiedFlag();
            return kHintEventsInserted;
        }
        earlierOff->RecordChange();
        earlierOff->SetAbsoluteTime(ns);
        track.MoveEventBefore(added.GetKey(), earlierOff->GetKey());
        earlierOff->Notify(kHintEventsMoved);
        return kHintEventsMoved;
    }
    if (es >= ns && es < ne) {
        if (ne < ee) {
            earlier.RecordChange();
            earlier.SetAbsoluteTime(ne);
            track.MoveEventAfter(addedOff->GetKey(), earlier.GetKey());
            earlier.Notify(kHintEventsMoved);
            return kHintEventsMoved;
        }
        earlier.RemoveFromTrack(&track, true);
        return kHintEventsRemoved;
    }
    return 0;
}

}  // namespace midi
