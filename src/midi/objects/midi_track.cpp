#include "midi/objects/midi_track.h"

#include <algorithm>
#include <climits>
#include <string>

#include "midi/document/mid_doc.h"
#include "midi/midi_log.h"
#include "midi/objects/channel_events.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/note_event.h"

namespace midi {
namespace {

CMidiEvent* eventAt(const CEventList& list, ListKey key) { return static_cast<CMidiEvent*>(list.GetAt(key)); }

// End of Track is normally the last entry; a few events stored after it are looked past before
// the time index is asked.
constexpr int kEndOfTrackLookback = 8;

}  // namespace

CMidiTrack::CMidiTrack(CMidiSequence& sequence, int number)
    : m_sequence(sequence), m_number(static_cast<std::int8_t>(number)) {
    for (int slot = 0; slot < kChannelSlots; ++slot) m_channelKeys[static_cast<std::size_t>(slot)] = static_cast<std::uint16_t>(slot);
    m_displayKeys.fill(kNoDisplayKey);
}

CMidiTrack::~CMidiTrack() {
    // The events are freed last to first where they stand and the list is dropped whole after:
    // unlinking each would keep up bookkeeping that goes with the track (a score's creation
    // clears hundreds of thousands of events each time).
    // With nothing selected (a cleared sequence) no event has a selection entry to leave.
    {
        const bool selected = !m_sequence.GetSelectionList().IsEmpty();
        ListLock lock(m_events);
        for (ListKey k = m_events.GetLastKey(); k != kNoKey; k = m_events.GetPrevious(k)) {
            auto* event = static_cast<CMidiEvent*>(m_events.GetAt(k));
            if (selected) event->Detach();
            CMidiObject::FreeMemory(event);
        }
    }
    m_events.Free();
    // Told only while the track's document is current: telling its views would make it current.
    if (CMidDoc* doc = CurrentMidiDoc(); doc && doc == GetDocument()) {
        CMidiHint hint;
        hint.track = m_number;
        doc->NotifyViews(nullptr, kHintTrackRemoved, &hint);
    }
}

CMidDoc* CMidiTrack::GetDocument() const { return &m_sequence.GetDocument(); }

// ---- events ----

CMidiEvent* CMidiTrack::GetEventAt(ListKey key) const { return eventAt(m_events, key); }
CMidiEvent* CMidiTrack::GetFirstEvent() const { return static_cast<CMidiEvent*>(m_events.GetFirstEvent()); }
CMidiEvent* CMidiTrack::GetLastEvent() const { return static_cast<CMidiEvent*>(m_events.GetLastEvent()); }

void CMidiTrack::NoteLostEvent() {
    if (m_lostEvents++ == 0)
        platform::writeLog(kMidiLog, platform::LogLevel::Warning,
                           "track " + std::to_string(m_number) + " cannot hold more events; events are being refused");
}

ListKey CMidiTrack::afterLink(ListKey key, CMidiEvent* image) {
    if (key == kNoKey) {
        NoteLostEvent();
        return kNoKey;
    }
    image->SetPlacement(m_number, key);
    m_index.onLinked(m_events, key);
    m_keyIndex.onLinked(m_events, key);
    NoteLengthOf(*image);
    return key;
}

void CMidiTrack::NoteLengthOf(const CMidiEvent& event) {
    const CMidiEvent* partner = event.GetPartner();
    if (!partner) return;
    const std::int64_t length = std::int64_t{partner->GetOwnTime()} - event.GetOwnTime();
    m_longestNote = std::max<std::int64_t>(m_longestNote, length < 0 ? -length : length);
}

ListKey CMidiTrack::LinkEventBefore(ListKey before, CMidiEvent* image) {
    return afterLink(m_events.InsertBefore(before, image), image);
}

ListKey CMidiTrack::LinkEventAfter(ListKey after, CMidiEvent* image) {
    return afterLink(m_events.InsertAfter(after, image), image);
}

ListKey CMidiTrack::LinkEventAt(ListKey key, CMidiEvent* image) {
    if (GetEventAt(key)) return kNoKey;  // the key belongs to another event
    return afterLink(m_events.SetAt(key, image), image);
}

void CMidiTrack::MoveEventBefore(ListKey before, ListKey key) {
    m_index.onUnlinking(m_events, key);
    m_keyIndex.onUnlinking(key);
    m_events.MoveBefore(before, key);
    m_index.onLinked(m_events, key);
    m_keyIndex.onLinked(m_events, key);
    if (const CMidiEvent* e = GetEventAt(key)) NoteLengthOf(*e);
}

void CMidiTrack::MoveEventAfter(ListKey after, ListKey key) {
    m_index.onUnlinking(m_events, key);
    m_keyIndex.onUnlinking(key);
    m_events.MoveAfter(after, key);
    m_index.onLinked(m_events, key);
    m_keyIndex.onLinked(m_events, key);
    if (const CMidiEvent* e = GetEventAt(key)) NoteLengthOf(*e);
}

CMidiEvent* CMidiTrack::UnlinkEvent(ListKey key) {
    m_index.onUnlinking(m_events, key);
    m_keyIndex.onUnlinking(key);
    return static_cast<CMidiEvent*>(m_events.Remove(key));
}

void CMidiTrack::RefreshEventTime(ListKey key) {
    m_index.onUnlinking(m_events, key);
    m_index.onLinked(m_events, key);
    RefreshNoteKey(key);
    if (const CMidiEvent* e = GetEventAt(key)) NoteLengthOf(*e);
}

void CMidiTrack::RefreshNoteKey(ListKey key) {
    m_keyIndex.onUnlinking(key);
    m_keyIndex.onLinked(m_events, key);
}

void CMidiTrack::FollowNoteKeyChange(const CMidiEvent& note) {
    const ListKey key = note.GetKey();
    if (key == kNoKey || !note.IsNote()) return;
    if (CMidiTrack* track = note.GetTrackObject(); track && track->GetEventAt(key) == &note) track->RefreshNoteKey(key);
    else NoteKeyIndex::noteUnfollowedChange();  // perhaps stored in a document that is not current
}

void CMidiTrack::FollowNoteTimeChange(const CMidiEvent& note, std::int32_t tick) {
    const ListKey key = note.GetKey();
    if (CMidiTrack* track = note.GetTrackObject(); track && track->GetEventAt(key) == &note)
        track->m_keyIndex.onTimeChanging(key, tick);
}

ListKey CMidiTrack::FirstEventAtOrAfter(std::int32_t tick, ListKey skip) const {
    ListLock lock(m_events);
    if (auto key = m_index.firstAtOrAfter(m_events, tick, skip)) return *key;
    // Out of time order: the first one in list order.
    for (ListKey key = m_events.GetFirstKey(); key != kNoKey; key = m_events.GetNext(key))
        if (key != skip && orderTick(*eventAt(m_events, key)) >= tick) return key;
    return kNoKey;
}

ListKey CMidiTrack::LastEventAtOrBefore(std::int32_t tick, ListKey skip) const {
    ListLock lock(m_events);
    if (auto key = m_index.lastAtOrBefore(m_events, tick, skip)) return *key;
    for (ListKey key = m_events.GetLastKey(); key != kNoKey; key = m_events.GetPrevious(key))
        if (key != skip && orderTick(*eventAt(m_events, key)) <= tick) return key;
    return kNoKey;
}

// ---- order ----

ListKey CMidiTrack::findEndOfTrack(ListKey skip) {
    ListKey key = m_events.GetLastKey();
    for (int i = 0; key != kNoKey && i < kEndOfTrackLookback; ++i) {
        const ListKey here = key;
        auto* e = static_cast<CMidiEvent*>(m_events.StepEvent(key, false));
        if (here != skip && e->IsEndOfTrack()) return here;
    }
    if (key == kNoKey) return kNoKey;
    // In time order End of Track is the run of the latest tick.
    for (ListKey k = FirstEventAtOrAfter(kNoTime, skip); k != kNoKey; k = m_events.GetNext(k))
        if (k != skip && eventAt(m_events, k)->IsEndOfTrack()) return k;
    return kNoKey;
}

void CMidiTrack::moveEndOfTrackTo(std::int32_t tick, ListKey skip) {
    // Mostly End of Track closes the list and already lies at or past the tick.
    if (const ListKey last = m_events.GetLastKey(); last != kNoKey && last != skip)
        if (const CMidiEvent* e = eventAt(m_events, last); e->IsEndOfTrack() && e->GetOwnTime() >= tick) return;
    const ListKey key = findEndOfTrack(skip);
    CMidiEvent* eot = eventAt(m_events, key);
    if (!eot || eot->GetOwnTime() >= tick) return;
    eot->RecordChange();
    eot->SetAbsoluteTime(tick);
    if (key != m_events.GetLastKey()) {
        MoveEventBefore(kNoKey, key);
        eot->Notify(kHintEventsMoved);
    } else {
        eot->Notify(kHintEventChanged);
    }
}

void CMidiTrack::growTo(std::int32_t tick) {
    GetDocument()->GrowLengthTo(tick);
    if (m_endTick < tick) m_endTick = tick;
}

int CMidiTrack::RepositionEvent(ListKey key) {
    CMidiEvent* e = GetEventAt(key);
    if (!e) return 0;
    ListLock lock(m_events);
    MidiEditGroup group;
    std::int32_t tick = e->GetOwnTime();
    if (tick < 0) {
        e->SetAbsoluteTime(0);
        tick = 0;
    }
    if (!e->IsEndOfTrack()) moveEndOfTrackTo(tick, key);
    growTo(tick);

    const std::int32_t order = orderTick(*e);
    m_index.onUnlinking(m_events, key);
    m_keyIndex.onUnlinking(key);
    int moved = 0;
    const ListKey next = m_events.GetNext(key);
    const ListKey prev = m_events.GetPrevious(key);
    if (next != kNoKey && orderTick(*eventAt(m_events, next)) < order) {
        const ListKey before = FirstEventAtOrAfter(order, key);
        e->RecordChange();
        m_events.MoveBefore(before, key);
        moved = 1;
    } else if (prev != kNoKey && orderTick(*eventAt(m_events, prev)) > order) {
        const ListKey after = LastEventAtOrBefore(order, key);
        e->RecordChange();
        m_events.MoveAfter(after, key);
        moved = 1;
    }
    m_index.onLinked(m_events, key);
    m_keyIndex.onLinked(m_events, key);
    NoteLengthOf(*e);
    return moved;
}

ListKey CMidiTrack::placed(ListKey key) {
    if (key != kNoKey) m_lastPlaced = key;
    return key;
}

ListKey CMidiTrack::LinkEventInTimeOrder(CMidiEvent* image, ListKey before) {
    std::int32_t tick = image->GetOwnTime();
    if (tick < 0) {
        image->SetAbsoluteTime(0);
        tick = 0;
    }
    ListLock lock(m_events);
    if (!image->IsEndOfTrack()) moveEndOfTrackTo(tick, kNoKey);
    growTo(tick);
    const std::int32_t order = orderTick(*image);
    if (const CMidiEvent* next = before != kNoKey ? eventAt(m_events, before) : nullptr;
        next && orderTick(*next) >= order) {
        const CMidiEvent* prev = eventAt(m_events, m_events.GetPrevious(before));
        if (!prev || orderTick(*prev) <= order) return LinkEventBefore(before, image);
    }
    // The place is after the last event at or before the image's tick. An event that starts no
    // earlier than the last one goes at the end.
    ListKey key = m_events.GetLastKey();
    if (key != kNoKey && orderTick(*eventAt(m_events, key)) <= order) return placed(LinkEventAfter(key, image));
    // Events made in time order land next to the one placed before them (a score's measures are
    // filled one by one ahead of the link events of the measures after them): a few steps from
    // there find the place.
    // In a build in random order the place is seldom near, and each step of a walk there is a
    // cache miss: after the walks failed often, only every kNearProbe-th placement tries one.
    const CMidiEvent* last = m_lastPlaced != kNoKey ? eventAt(m_events, m_lastPlaced) : nullptr;
    if (last && (m_nearCredit > 0 || ++m_nearProbe % kNearProbe == 0)) {
        constexpr int kNearSteps = 8;
        ListKey at = m_lastPlaced;
        ListKey found = kNoKey;
        bool ok = false;
        if (orderTick(*last) <= order) {
            for (int i = 0; i < kNearSteps && !ok; ++i) {
                const ListKey next = m_events.GetNext(at);
                if (next == kNoKey || orderTick(*eventAt(m_events, next)) > order) {
                    found = at;
                    ok = true;
                }
                at = next;
            }
        } else {
            for (int i = 0; i < kNearSteps && at != kNoKey && !ok; ++i) {
                at = m_events.GetPrevious(at);
                if (at == kNoKey || orderTick(*eventAt(m_events, at)) <= order) {
                    found = at;
                    ok = true;
                }
            }
        }
        if (ok) {
            m_nearCredit = std::min(m_nearCredit + 1, kNearCredit);
            return placed(LinkEventAfter(found, image));
        }
        m_nearCredit = std::max(m_nearCredit - 2, 0);
    }
    // Else a few steps back from the end, as far as the longest note reaches past them: an event
    // further back (a build in random order) would only visit the tail for nothing.
    constexpr int kTailSteps = 16;
    if (key != kNoKey && std::int64_t{eventAt(m_events, key)->GetOwnTime()} - order > m_longestNote)
        return placed(LinkEventAfter(LastEventAtOrBefore(order), image));
    for (int i = 0; key != kNoKey && i < kTailSteps; ++i, key = m_events.GetPrevious(key))
        if (orderTick(*eventAt(m_events, key)) <= order) return placed(LinkEventAfter(key, image));
    if (key == kNoKey) return placed(LinkEventAfter(kNoKey, image));
    return placed(LinkEventAfter(LastEventAtOrBefore(order), image));
}

void CMidiTrack::PrefetchNotePlaces(const CMidiNote& on, std::int32_t offTick) {
    const CMidiEvent* last = GetLastEvent();
    if (!last) return;
    const std::int32_t onTick = on.GetOwnTime();
    // As LinkEventInTimeOrder decides: the index places an event further back than the longest
    // note from the last one, as the event after the last one at or before its tick.
    std::int32_t asked[2];
    std::size_t count = 0;
    for (const std::int32_t tick : {onTick, offTick})
        if (tick >= 0 && std::int64_t{last->GetOwnTime()} - tick > m_longestNote) asked[count++] = tick + 1;
    // Each read below waits for the one before it in its index, but not for the other index's:
    // the two chains advance a stage each in turn, so that a stage of one waits for memory while
    // the other's loads are on their way. The time index's leaves and the key's record first.
    const bool keys = m_keyIndexUsed;
    if (keys) m_keyIndex.prefetchRun(on);
    for (std::size_t i = 0; i < count; ++i) m_index.prefetchLeaf(asked[i]);
    if (keys) m_keyIndex.prefetchHeads(on);
    if (count > 0) m_index.startPrefetch(m_events, std::span<const std::int32_t>(asked, count));
    if (keys) m_keyIndex.prefetchLeaf(on, onTick);
    if (count > 0) m_index.stepPrefetch(m_events);
    const ListKey earlier = keys ? m_keyIndex.prefetchEarlier(m_events, on, onTick) : kNoKey;
    if (count > 0) m_index.stepPrefetch(m_events);
    if (const CMidiObject* note = m_events.GetAt(earlier)) __builtin_prefetch(note);
}

bool CMidiTrack::AppendInTimeOrder(std::span<CMidiEvent* const> images) {
    if (images.empty()) return true;
    const std::size_t wanted = std::size_t{m_events.GetUsedCount()} + images.size() + 1;
    if (wanted > CEventList::kMaxCapacity || !m_events.Reserve(static_cast<std::uint32_t>(wanted))) {
        NoteLostEvent();
        return false;
    }
    ListLock lock(m_events);
    MidiEditGroup group;
    std::int32_t latest = 0;
    bool ordered = true;
    std::int32_t previous = INT32_MIN;
    for (CMidiEvent* image : images) {
        if (image->GetOwnTime() < 0) image->SetAbsoluteTime(0);
        const std::int32_t tick = image->GetOwnTime();
        latest = std::max(latest, tick);
        if (image->IsEndOfTrack() || tick < previous) ordered = false;
        previous = tick;
    }
    moveEndOfTrackTo(latest, kNoKey);
    growTo(latest);

    // The run goes in front of End of Track when that closes the list, else at the end; it must
    // not start before the event it follows.
    const ListKey eot = findEndOfTrack(kNoKey);
    const ListKey before = eot != kNoKey && eot == m_events.GetLastKey() ? eot : kNoKey;
    const ListKey tail = before != kNoKey ? m_events.GetPrevious(before) : m_events.GetLastKey();
    if (const CMidiEvent* last = GetEventAt(tail); last && orderTick(*last) > images.front()->GetOwnTime()) ordered = false;
    if (!ordered) {
        // Room was reserved, so no link below is refused.
        for (CMidiEvent* image : images) LinkEventInTimeOrder(image, kNoKey);
        return true;
    }
    // The index would be updated for every link; it is rebuilt when next asked instead.
    const bool wasSuspended = m_index.isSuspended();
    m_index.setSuspended(true);
    m_keyIndex.reset();
    const auto count = static_cast<std::uint32_t>(images.size());
    if (const ListKey first = m_events.InsertRunBefore(before, count, [&](std::uint32_t i) { return images[i]; })) {
        for (std::uint32_t i = 0; i < count; ++i) images[i]->SetPlacement(m_number, first + i);
    } else {  // free keys are handed out first, as one-by-one linking does
        for (CMidiEvent* image : images) image->SetPlacement(m_number, m_events.InsertBefore(before, image));
    }
    for (CMidiEvent* image : images) NoteLengthOf(*image);
    m_index.setSuspended(wasSuspended);
    return true;
}

void CMidiTrack::FileRunLinked(std::int64_t longestNote) {
    m_index.reset();
    m_keyIndex.reset();
    m_longestNote = std::max(m_longestNote, longestNote);
}

// ---- channel slots ----

void CMidiTrack::AddChannelUse(int slot, bool edit, int count) {
    if (count <= 0) return;
    slot &= 15;
    const auto s = static_cast<std::size_t>(slot);
    CMidDoc* doc = GetDocument();
    m_channelUseMask |= 1u << slot;
    m_sequence.SetChannelUseBit(slot);
    m_useCounts[s] += count;
    doc->CountSlotUse(slot, edit, count);
    if (edit) m_editCounts[s] = static_cast<std::uint8_t>(m_editCounts[s] + count);
    if (m_useCounts[s] == count) {
        if (doc->AssignsChannelKeys()) AssignChannelKey(slot);
        doc->NotifyConsoles(kConsoleSlotUsed, 0, std::int64_t{m_number} << 16 | slot);
    }
}

void CMidiTrack::RemoveChannelUse(int slot, bool edit) {
    slot &= 15;
    const auto s = static_cast<std::size_t>(slot);
    CMidDoc* doc = GetDocument();
    if (m_useCounts[s] > 0) --m_useCounts[s];
    if (m_useCounts[s] == 0 && (m_channelUseMask & (1u << slot))) {
        m_channelUseMask &= ~(1u << slot);
        doc->NotifyConsoles(kConsoleSlotUnused, 0, std::int64_t{m_number} << 16 | slot);
    }
    if (doc->UncountSlotUse(slot, edit) == 0) m_sequence.ClearChannelUseBit(slot);
    if (edit && m_editCounts[s] > 0) --m_editCounts[s];
}

void CMidiTrack::AssignChannelKey(int slot) {
    slot &= 15;
    CMidDoc* doc = GetDocument();
    const std::uint16_t current = m_channelKeys[static_cast<std::size_t>(slot)];
    const int port = portOfKey(current);
    auto taken = [&](int key) {
        for (int i = m_sequence.FirstTrackIndex(); i != kNoTrack; i = m_sequence.NextTrackIndex(i)) {
            const CMidiTrack* t = m_sequence.GetTrack(i);
            for (int s = 0; s < kChannelSlots; ++s) {
                if (t == this && s == slot) continue;
                if (t->GetChannelKey(s) == key && t->GetUseCount(s) != 0) return true;
            }
        }
        if (m_number < 0) {  // a hidden track also keeps clear of its own other slots
            for (int s = 0; s < kChannelSlots; ++s)
                if (s != slot && GetChannelKey(s) == key && GetUseCount(s) != 0) return true;
        }
        return false;
    };
    int key = current;
    for (int channel = channelOfKey(current); channel < 16; ++channel) {
        key = makeChannelKey(port, channel);
        if (!taken(key)) break;
    }
    if (key != current) m_channelKeys[static_cast<std::size_t>(slot)] = static_cast<std::uint16_t>(key);

    ChannelStateRecord& state = doc->GetChannelState(key);
    if (state.program != ChannelStateRecord::kNoProgram) return;
    // The new channel sounds like the nearest channel in use before it: a lower slot of this
    // track, else the highest used slot of the track before.
    int sourceKey = -1;
    for (int s = slot - 1; s >= 0 && sourceKey < 0; --s)
        if (GetUseCount(s) != 0) sourceKey = GetChannelKey(s);
    if (sourceKey < 0 && m_number >= 1) {
        if (const CMidiTrack* before = m_sequence.GetTrack(m_number - 1)) {
            for (int s = kChannelSlots - 1; s >= 0 && sourceKey < 0; --s)
                if (before->GetUseCount(s) != 0) sourceKey = before->GetChannelKey(s);
        }
    }
    if (sourceKey < 0) return;
    const ChannelStateRecord source = doc->GetChannelState(sourceKey);
    if (source.program == ChannelStateRecord::kNoProgram) return;

    MidiOutput& out = doc->GetOutput();
    const auto p = static_cast<std::uint8_t>(portOfKey(key));
    const auto c = static_cast<std::uint8_t>(channelOfKey(key));
    state.program = source.program;
    state.flags |= ChannelStateRecord::kProgramHeld;
    out.MidiMessage(shortMessageWord(static_cast<std::uint8_t>(0xC0 | c), source.program, 0, p), 0);
    if (source.volume != state.volume) {
        state.volume = source.volume;
        state.flags |= ChannelStateRecord::kVolumeHeld;
        out.MidiMessage(shortMessageWord(static_cast<std::uint8_t>(0xB0 | c), kControllerVolume, source.volume, p), 0);
    }
    if (source.pan != state.pan) {
        state.pan = source.pan;
        state.flags |= ChannelStateRecord::kPanHeld;
        out.MidiMessage(shortMessageWord(static_cast<std::uint8_t>(0xB0 | c), kControllerPan, source.pan, p), 0);
    }
    out.MidiMessage(kChannelFlagsCommand | std::uint32_t(key) << 12 | state.flags, 0);
}

// ---- channel events ----

ListKey CMidiTrack::InsertControlChange(int slot, std::int32_t tick, int controller, int value) {
    CMidDoc* doc = GetDocument();
    if (tick < 0) tick = 0;
    doc->GrowLengthTo(tick);
    CMidiControlChange change(slot, controller, value);
    change.SetTime(tick);
    const bool forward = tick < doc->GetMidiDocLength() / 2;
    return change.InsertIntoTrack(*this, forward, true, kOpenKey, true, true);
}

ListKey CMidiTrack::InsertProgramChange(int slot, std::int32_t tick, int program) {
    CMidDoc* doc = GetDocument();
    if (tick < 0) tick = 0;
    doc->GrowLengthTo(tick);
    CMidiProgramChange change(slot, program);
    change.SetTime(tick);
    const bool forward = tick < doc->GetMidiDocLength() / 2;
    const ListKey key = change.InsertIntoTrack(*this, forward, true, kOpenKey, true, true);
    if (CMidiEvent* stored = GetEventAt(key)) stored->Notify(kHintEventChanged);
    return key;
}

int CMidiTrack::GetProgramFrom(int slot, std::int32_t tick, ListKey* key) const {
    if (GetUseCount(slot) == 0) return 0;
    ListLock lock(m_events);
    for (ListKey k = FirstEventAtOrAfter(tick); k != kNoKey;) {
        const ListKey here = k;
        auto* e = static_cast<CMidiEvent*>(m_events.StepEvent(k, true));
        if (e->IsProgramChange() && e->GetChannelSlot() == (slot & 15)) {
            if (key) *key = here;
            return static_cast<CMidiProgramChange*>(e)->GetProgram();
        }
    }
    if (key) *key = kNoKey;
    return 0;
}

int CMidiTrack::GetControllerAt(int slot, int controller, std::int32_t tick, ListKey* key) const {
    return findController(slot, controller, tick, false, key);
}

int CMidiTrack::GetControllerFrom(int slot, int controller, std::int32_t tick, ListKey* key) const {
    return findController(slot, controller, tick, true, key);
}

int CMidiTrack::findController(int slot, int controller, std::int32_t tick, bool forward, ListKey* key) const {
    ListLock lock(m_events);
    for (ListKey k = forward ? FirstEventAtOrAfter(tick) : LastEventAtOrBefore(tick); k != kNoKey;) {
        const ListKey here = k;
        auto* e = static_cast<CMidiEvent*>(m_events.StepEvent(k, forward));
        if (e->IsController(controller) && (e->GetStatus() & 0xF0) == 0xB0 && e->GetChannelSlot() == (slot & 15)) {
            if (key) *key = here;
            return static_cast<CMidiControlChange*>(e)->GetValue();
        }
    }
    if (key) *key = kNoKey;
    return -1;
}

ListKey CMidiTrack::InsertKeySignature(int sharpsOrFlats, bool minor, std::int32_t tick) {
    if (tick < 0) tick = 0;
    GetDocument()->GrowLengthTo(tick);
    const std::uint8_t data[2] = {static_cast<std::uint8_t>(static_cast<std::int8_t>(sharpsOrFlats)),
                                  static_cast<std::uint8_t>(minor ? 1 : 0)};
    CMidiMetaEvent signature(CMidiMetaEvent::kKeySignature, data);
    signature.SetTime(tick);
    MidiEditGroup group;
    const ListKey key = signature.InsertIntoTrack(*this, true, true, kOpenKey, true, true);
    if (m_number == 0) GetDocument()->RebuildMeasureMap();
    return key;
}

}  // namespace midi
