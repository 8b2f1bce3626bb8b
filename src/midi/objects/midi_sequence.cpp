/*
 * Keeps a score's tracks in two slot arrays, visible and hidden, and handles adding, removing and
 * undoing tracks, channel-wide inserts and searches, and deselection. Slots may be empty, so loops
 * step with FirstTrackIndex and NextTrackIndex, while a track's ordinal is its rank among filled
 * slots. Outside the destructor, tracks go through deleteTrack, which takes their note counts out
 * of the document's totals. AddTrack, RemoveTrack and Clear drop the selection before changing the
 * tracks. InitNew appends two tracks, so it expects a cleared sequence.
 */
#include "midi/objects/midi_sequence.h"

#include <algorithm>
#include <new>

#include "midi/document/mid_doc.h"
#include "midi/objects/channel_events.h"
#include "midi/objects/meta_event.h"

namespace midi {

CMidiSequence::CMidiSequence(CMidDoc& document) : m_document(document), m_undo(document), m_redo(document) {}

// The document clears the sequence before it goes; what is left here is freed without telling it.
CMidiSequence::~CMidiSequence() {
    // Selected entries are events owned by the tracks, so the selection is emptied first; the
    // other way round it would touch freed events.
    DeselectAll(false);
    m_tracks.clear();
    m_hiddenTracks.clear();
}

// ---- tracks ----

CMidiTrack* CMidiSequence::GetTrack(int number) const {
    if (number == kNoTrack) return nullptr;
    if (number < 0) {
        // The complement turns negative numbers into indexes: -1 gives 0 and -3 gives 2, so hidden
        // track n is stored at n - 1 and asked for as -n.
        const auto index = static_cast<std::size_t>(~number);
        return index < m_hiddenTracks.size() ? m_hiddenTracks[index].get() : nullptr;
    }
    const auto index = static_cast<std::size_t>(number);
    return index < m_tracks.size() ? m_tracks[index].get() : nullptr;
}

int CMidiSequence::CountTracks() const {
    return static_cast<int>(std::count_if(m_tracks.begin(), m_tracks.end(), [](const auto& t) { return t != nullptr; }));
}

int CMidiSequence::FirstTrackIndex() const { return NextTrackIndex(-1); }

int CMidiSequence::NextTrackIndex(int index) const {
    for (auto i = static_cast<std::size_t>(index + 1); i < m_tracks.size(); ++i)
        if (m_tracks[i]) return static_cast<int>(i);
    return kNoTrack;
}

int CMidiSequence::NthTrackIndex(int n) const {
    if (n < 0) return kNoTrack;
    for (int i = FirstTrackIndex(); i != kNoTrack; i = NextTrackIndex(i))
        if (n-- == 0) return i;
    return kNoTrack;
}

CMidiTrack* CMidiSequence::GetNthTrack(int n) const { return GetTrack(NthTrackIndex(n)); }

std::int32_t CMidiSequence::GetEndTime() const {
    std::int32_t end = 0;
    for (const auto& t : m_tracks) {
        if (!t) continue;
        const CMidiEvent* last = t->GetLastEvent();
        if (!last) continue;
        const std::int32_t tick = last->GetAbsoluteTime();
        if (tick != kNoTime) end = std::max(end, tick);
    }
    return end;
}

int CMidiSequence::GetResolution() const { return m_document.GetTicksPerWhole(); }

// Gives null when memory for the track cannot be had. Callers check this before they touch the
// slot arrays, so a failure leaves the tracks as they were.
CMidiTrack* CMidiSequence::makeTrack(int number) { return new (std::nothrow) CMidiTrack(*this, number); }

void CMidiSequence::renumberOrdinalsFrom(int number, int delta, bool notify) {
    for (auto i = static_cast<std::size_t>(std::max(number, 0)); i < m_tracks.size(); ++i) {
        CMidiTrack* t = m_tracks[i].get();
        if (!t) continue;
        t->SetOrdinal(t->GetOrdinal() + delta);
        if (notify) {
            CMidiHint hint;
            hint.track = static_cast<int>(i);
            m_document.NotifyViews(nullptr, kHintTrackChanged, &hint);
            m_document.NotifyConsoles(kConsoleTrackStrips, kHintTrackChanged, static_cast<int>(i));
        }
    }
}

// The document's per-slot counts cover every track; a track that goes takes its counts along.
void CMidiSequence::deleteTrack(std::unique_ptr<CMidiTrack>& slot, int index, bool tellConsoles) {
    if (!slot) return;
    // The track's notes leave the document's counts at once, as uncounting each would leave them.
    for (int s = 0; s < kChannelSlots; ++s) {
        const int uses = slot->GetUseCount(s);
        if (uses <= 0) continue;
        const int use = m_document.GetSlotUseCount(s);
        if (use < 0) continue;
        // The floor keeps the total from going below 0. With 10 uses in the document and 4 in this
        // track, left is 6 and the call passes -4; with 3 and 4, left is 0 and it passes -3.
        const int left = std::max(0, use - uses);
        m_document.CountSlotUse(s, false, left - use);
        if (left == 0) ClearChannelUseBit(s);
    }
    if (tellConsoles) m_document.NotifyConsoles(kConsoleTrackRemoved, kHintTrackRemoved, index);
    slot.reset();
}

int CMidiSequence::AddTrack(bool withDefaults, int number, bool notify, bool record) {
    SetCurrentMidiDoc(&m_document);
    record = record && m_document.IsUndoRecording();
    // A slot that is already filled is returned as it is, without defaults, record or notice, so
    // the result does not prove that a track was made.
    if (number != kNoTrack && GetTrack(number)) return number;
    const int index = number == kNoTrack ? static_cast<int>(m_tracks.size()) : number;
    if (index < 0 || index >= kTrackCount) return kNoTrack;

    m_document.SetSelectionRange(m_document.GetSelectionStart(), m_document.GetSelectionStart());
    DeselectAll(notify);
    std::unique_ptr<CMidiTrack> track(makeTrack(index));
    if (!track) return kNoTrack;
    MidiEditGroup group(record);
    // A number past the end leaves empty slots between: number 5 with two slots present makes
    // slots 2 to 4 empty.
    if (static_cast<std::size_t>(index) >= m_tracks.size()) m_tracks.resize(static_cast<std::size_t>(index) + 1);
    CMidiTrack* t = track.get();
    m_tracks[static_cast<std::size_t>(index)] = std::move(track);
    // The rank is the number of filled slots before this one. If slots 0 and 2 are filled, a track
    // added at 1 gets ordinal 1, and the renumbering below moves slot 2 from 1 to 2.
    t->SetOrdinal(static_cast<int>(std::count_if(m_tracks.begin(), m_tracks.begin() + index,
                                                 [](const auto& p) { return p != nullptr; })));
    if (index == 0 && m_header.format == 1) t->SetFlags(CMidiTrack::kConductorTrack);
    // The track is recorded before its events, so an undo that runs backwards takes the events out
    // first and then the track.
    if (record) RecordEdit(nullptr, new TrackEditRecord(*this, true, index));
    if (withDefaults) {
        t->InsertKeySignature(0, false, 0);
        const ListKey key = CMidiMetaEvent::EndOfTrack().PutIntoTrackList(*t, false, kNoKey);
        if (record && key != kNoKey) t->GetEventAt(key)->RecordInsertion();
        m_document.RemapTrackPorts(*t, 255);
    }
    ++m_header.trackCount;
    if (notify) {
        CMidiHint hint;
        hint.track = index;
        m_document.NotifyViews(nullptr, kHintTrackAdded, &hint);
    }
    renumberOrdinalsFrom(index + 1, +1, notify);
    return index;
}

// Swaps in a blank track with the same ordinal and flags, so the other tracks and trackCount need
// no change. The replacement is made before the old track goes, so a failed allocation loses
// nothing. Hidden tracks are refused, and no edit is recorded here.
void CMidiSequence::EmptyTrack(int number) {
    const CMidiTrack* old = GetTrack(number);
    if (number < 0 || !old) return;
    std::unique_ptr<CMidiTrack> empty(makeTrack(number));
    if (!empty) return;
    empty->SetOrdinal(old->GetOrdinal());
    empty->SetFlags(old->GetFlags());
    deleteTrack(m_tracks[static_cast<std::size_t>(number)], number, false);
    m_tracks[static_cast<std::size_t>(number)] = std::move(empty);
}

int CMidiSequence::RemoveTrack(int number, bool notify, bool record) {
    SetCurrentMidiDoc(&m_document);
    if (number < 0) return RemoveHiddenTrack(-number);
    CMidiTrack* t = GetTrack(number);
    if (!t) return kNoTrack;
    record = record && m_document.IsUndoRecording();
    MidiEditGroup group(record);
    m_document.SetSelectionRange(m_document.GetSelectionStart(), m_document.GetSelectionStart());
    DeselectAll(notify);
    if (notify) {
        CMidiHint hint;
        hint.track = number;
        // Views and consoles hear of the removal while the track and its events are still there.
        m_document.NotifyViews(nullptr, kHintTrackRemoved, &hint);
        m_document.NotifyConsoles(kConsoleTrackRemoved, kHintTrackRemoved, number);
    }
    if (record) {
        // Each removal is recorded, so undo brings the events back under their keys.
        for (int left = t->CountEvents(); left > 0; left = t->CountEvents()) {
            t->GetLastEvent()->RemoveFromTrack(t, false);
            if (t->CountEvents() >= left) break;  // an event that would not go: the track takes it along
        }
    }
    deleteTrack(m_tracks[static_cast<std::size_t>(number)], number, false);
    --m_header.trackCount;
    while (!m_tracks.empty() && !m_tracks.back()) m_tracks.pop_back();
    renumberOrdinalsFrom(number + 1, -1, notify);
    // Filed after the event removals, so a newest-first undo makes the track again before the
    // events return to it.
    if (record) RecordEdit(nullptr, new TrackEditRecord(*this, false, number));
    m_document.SetModifiedFlag();
    return number;
}

// Makes track 0 or hidden track n and returns n, also when it already exists. Unlike AddTrack it
// leaves trackCount and the other tracks' ordinals alone and files no track record.
int CMidiSequence::CreateSpecialTrack(bool withDefaults, int n) {
    if (n < 0 || n >= kTrackCount) return kNoTrack;
    if (GetTrack(n == 0 ? 0 : -n)) return n;
    std::unique_ptr<CMidiTrack> track(makeTrack(n == 0 ? 0 : -n));
    if (!track) return kNoTrack;
    CMidiTrack* t = track.get();
    t->SetOrdinal(0);
    if (n == 0) {
        if (m_tracks.empty()) m_tracks.resize(1);
        m_tracks[0] = std::move(track);
    } else {
        if (m_hiddenTracks.size() < static_cast<std::size_t>(n)) m_hiddenTracks.resize(static_cast<std::size_t>(n));
        m_hiddenTracks[static_cast<std::size_t>(n - 1)] = std::move(track);
    }
    if (withDefaults) {
        t->InsertKeySignature(0, false, 0);
        CMidiMetaEvent::EndOfTrack().PutIntoTrackList(*t, false, kNoKey);
    }
    return n;
}

// Takes the positive number that CreateSpecialTrack returns, not the negative one GetTrack
// expects; 0 means the first visible track.
int CMidiSequence::RemoveHiddenTrack(int n) {
    if (n == 0) {
        if (m_tracks.empty() || !m_tracks[0]) return kNoTrack;
        deleteTrack(m_tracks[0], 0, false);
        while (!m_tracks.empty() && !m_tracks.back()) m_tracks.pop_back();
        return 0;
    }
    if (n < 0 || static_cast<std::size_t>(n) > m_hiddenTracks.size() || !m_hiddenTracks[static_cast<std::size_t>(n - 1)])
        return kNoTrack;
    deleteTrack(m_hiddenTracks[static_cast<std::size_t>(n - 1)], -n, false);
    while (!m_hiddenTracks.empty() && !m_hiddenTracks.back()) m_hiddenTracks.pop_back();
    return n;
}

// ---- channel keys ----

void CMidiSequence::InsertControlChangeOnChannel(std::uint16_t key, std::int32_t tick, int controller, int value) {
    // A track can have several slots with the same key, and each one in use gets its own control
    // change.
    for (int i = FirstTrackIndex(); i != kNoTrack; i = NextTrackIndex(i)) {
        CMidiTrack* t = GetTrack(i);
        for (int s = 0; s < kChannelSlots; ++s)
            if (t->GetUseCount(s) != 0 && t->GetChannelKey(s) == key) t->InsertControlChange(s, tick, controller, value);
    }
}

// Matches on the channel key alone, so slots without a counted use get the program change too.
void CMidiSequence::SetProgramOnChannel(std::uint16_t key, std::int32_t tick, int program) {
    for (int i = FirstTrackIndex(); i != kNoTrack; i = NextTrackIndex(i)) {
        CMidiTrack* t = GetTrack(i);
        for (int s = 0; s < kChannelSlots; ++s)
            if (t->GetChannelKey(s) == key) t->InsertProgramChange(s, tick, program);
    }
}

namespace {

// A channel's control change nearest to a tick over every track: the latest at or before it, or
// the earliest from it on. The first one found keeps a tie.
CMidiControlChange* nearestControlChange(const CMidiSequence& sequence, int controller, std::uint16_t key,
                                         std::int32_t tick, bool forward) {
    // With changes at 100 and 300 in different tracks and tick 200, a backward search gives 100
    // and a forward one 300.
    CMidiEvent* nearest = nullptr;
    for (int i = sequence.FirstTrackIndex(); i != kNoTrack; i = sequence.NextTrackIndex(i)) {
        const CMidiTrack* t = sequence.GetTrack(i);
        for (int s = 0; s < kChannelSlots; ++s) {
            if (t->GetUseCount(s) == 0 || t->GetChannelKey(s) != key) continue;
            ListKey found = kNoKey;
            const int at = forward ? t->GetControllerFrom(s, controller, tick, &found)
                                   : t->GetControllerAt(s, controller, tick, &found);
            if (at < 0) continue;
            CMidiEvent* e = t->GetEventAt(found);
            if (!nearest || (forward ? e->GetOwnTime() < nearest->GetOwnTime()
                                     : e->GetOwnTime() > nearest->GetOwnTime()))
                nearest = e;
        }
    }
    return nearest ? nearest->AsControlChange() : nullptr;
}

}  // namespace

CMidiControlChange* CMidiSequence::FindLastControlChange(int controller, std::uint16_t key, std::int32_t tick) const {
    return nearestControlChange(*this, controller, key, tick, false);
}

CMidiControlChange* CMidiSequence::FindFirstControlChange(int controller, std::uint16_t key, std::int32_t tick) const {
    return nearestControlChange(*this, controller, key, tick, true);
}

// Takes each track's earliest program change from the tick on, then returns the latest of these.
// From tick 0, with changes at 100 and 500 in one track and 300 in another, the answer is 300.
CMidiProgramChange* CMidiSequence::FindProgramChangeFrom(std::uint16_t key, std::int32_t tick) const {
    CMidiProgramChange* best = nullptr;
    std::int32_t bestTick = 0;
    for (int i = FirstTrackIndex(); i != kNoTrack; i = NextTrackIndex(i)) {
        const CMidiTrack* t = GetTrack(i);
        CMidiEvent* first = nullptr;
        for (int s = 0; s < kChannelSlots; ++s) {
            if (t->GetUseCount(s) == 0 || t->GetChannelKey(s) != key) continue;
            ListKey found = kNoKey;
            t->GetProgramFrom(s, tick, &found);
            CMidiEvent* e = t->GetEventAt(found);
            if (e && (!first || e->GetOwnTime() < first->GetOwnTime())) first = e;
        }
        if (first && (!best || first->GetOwnTime() > bestTick)) {
            best = first->AsProgramChange();
            bestTick = first->GetOwnTime();
        }
    }
    return best;
}

// Counts matching slots in use, so a track with two slots on the key adds 2.
int CMidiSequence::CountTracksOnChannel(std::uint16_t key) const {
    int count = 0;
    for (int i = FirstTrackIndex(); i != kNoTrack; i = NextTrackIndex(i)) {
        const CMidiTrack* t = GetTrack(i);
        for (int s = 0; s < kChannelSlots; ++s)
            if (t->GetUseCount(s) != 0 && t->GetChannelKey(s) == key) ++count;
    }
    return count;
}

// ---- selection ----

void CMidiSequence::DeselectAll(bool notify) {
    if (m_selection.IsEmpty()) return;
    while (!m_selection.IsEmpty()) static_cast<CMidiEvent*>(m_selection.PopLast())->DropSelectionKey();
    if (notify) {
        CMidiHint hint;
        hint.track = kNoTrack;
        m_document.NotifyViews(nullptr, kHintSelectionChanged, &hint);
    }
}

// ---- life ----

void CMidiSequence::Clear() {
    SetCurrentMidiDoc(&m_document);
    // The selection goes first because its keys are dropped on the selected events themselves,
    // which are freed with their tracks.
    DeselectAll(false);
    m_selection.Free();
    m_undo.DeleteAllEdits();
    m_redo.DeleteAllEdits();
    for (std::size_t i = 0; i < m_tracks.size(); ++i) deleteTrack(m_tracks[i], static_cast<int>(i), true);
    m_tracks.clear();
    for (std::size_t i = 0; i < m_hiddenTracks.size(); ++i) deleteTrack(m_hiddenTracks[i], ~static_cast<int>(i), false);
    m_hiddenTracks.clear();
    m_header = CMidiSequenceHeader{};
    m_header.format = 0;
    m_channelUseMask = 0;
    m_document.ResetTiming();
    m_document.GetMeasureMap().DestroyRecords();
    // Has to follow both the header reset, which would overwrite it, and ResetTiming. A whole note
    // of 1920 ticks gives a division of 480.
    m_header.division = static_cast<std::int16_t>(m_document.GetTicksPerWhole() / 4);
}

int CMidiSequence::InitNew() {
    SetCurrentMidiDoc(&m_document);
    m_document.SetMidiDocLength(10000, true, false);
    const bool record = m_document.IsUndoRecording();
    if (AddTrack(true, kNoTrack, false, record) == kNoTrack) return 0;
    if (AddTrack(true, kNoTrack, false, record) == kNoTrack) return 0;
    m_header.format = 1;
    // AddTrack sets this flag only when the format is already 1, and here the format is set after
    // the tracks are made.
    GetTrack(0)->SetFlags(CMidiTrack::kConductorTrack);
    InsertSmpteOffset(0, 0, 0, 0, 0);
    InsertTempo(CMidiMetaEvent::kDefaultTempo, 0);
    InsertTimeSignature(4, 2, 0, 8, 0);
    DeselectAll(false);
    // Emptying both lists leaves the new score with nothing to undo, whatever the steps above
    // recorded.
    m_undo.DeleteAllEdits();
    m_redo.DeleteAllEdits();
    return 1;
}

// Both calls run unrecorded, since this one record serves both directions: flipping m_added makes
// the next call do the opposite. A track that comes back is bare; events removed with recording on
// have their own removal records.
int TrackEditRecord::UndoEdit() {
    if (m_added) m_sequence->RemoveTrack(m_number, true, false);
    else m_sequence->AddTrack(false, m_number, true, false);
    m_added = !m_added;
    return 1;
}

}  // namespace midi
