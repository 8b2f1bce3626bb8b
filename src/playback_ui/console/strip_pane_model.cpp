/*
 * Turns the tracks and channel slots of the current MIDI document into an ordered list of control
 * strips and keeps their control ids in step with their positions. Build makes the list from
 * scratch, while InsertStrip and RemoveStrip change one entry and shift the ids of those behind
 * it, since RouteControl works out the strip from the id alone. Each of these changes ends in a
 * callback, sent once the list and the ids are settled.
 */
#include "playback_ui/console/strip_pane_model.h"

#include "midi/document/mid_doc.h"
#include "midi/objects/midi_track.h"
#include "playback_ui/controls/vl_scroll_bar.h"

namespace playback_ui {

void StripPaneModel::Clear() {
    m_strips.clear();
    m_endId = kStripFirstId;
}

void StripPaneModel::Build() {
    Clear();
    // The strips are those of the current MIDI document: the console keeps none and follows it.
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    // Without a document the list stays empty, but onBuilt is still called.
    if (doc) {
        const midi::CMidiSequence& seq = doc->GetSequence();
        for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
            const midi::CMidiTrack* track = seq.GetTrack(t);
            if (!track) continue;
            for (int slot = 0; slot < midi::kChannelSlots; ++slot) {
                // One bit per slot: a mask of 5 gives strips for slots 0 and 2.
                if (!(track->GetChannelUseMask() >> slot & 1u)) continue;
                auto strip = std::make_unique<CConsoleTrackStrip>();
                strip->CreateControls(m_endId, t, slot, true);
                m_strips.push_back(std::move(strip));
                m_endId += kIdsPerStrip;
            }
        }
    }
    if (onBuilt) onBuilt();
}

bool StripPaneModel::InsertStrip(int track, int slot) {
    // Track in the high half, slot in the low: track 1, slot 3 gives 65539, which sorts after the
    // slots of track 0.
    const std::int32_t key = orderKey(track, slot);
    std::size_t at = 0;
    while (at < m_strips.size() && orderKey(m_strips[at]->Track(), m_strips[at]->Slot()) < key) ++at;
    // A duplicate is refused before any strip has been renumbered.
    if (at < m_strips.size() && orderKey(m_strips[at]->Track(), m_strips[at]->Slot()) == key) return false;
    // Frees the id block at the new position: inserting at 1 moves the old strip 1 from 21215 to
    // 21230.
    for (std::size_t i = at; i < m_strips.size(); ++i) m_strips[i]->MoveStrip(kIdsPerStrip);
    auto strip = std::make_unique<CConsoleTrackStrip>();
    strip->CreateControls(kStripFirstId + kIdsPerStrip * static_cast<int>(at), track, slot, true);
    m_strips.insert(m_strips.begin() + static_cast<std::ptrdiff_t>(at), std::move(strip));
    m_endId += kIdsPerStrip;
    if (onInserted) onInserted(static_cast<int>(at));
    return true;
}

bool StripPaneModel::RemoveStrip(int track, int slot) {
    const std::int32_t key = orderKey(track, slot);
    for (std::size_t i = 0; i < m_strips.size(); ++i) {
        if (orderKey(m_strips[i]->Track(), m_strips[i]->Slot()) != key) continue;
        // The strip outlives its row's widgets, which are told after the others moved.
        const std::unique_ptr<CConsoleTrackStrip> removed = std::move(m_strips[i]);
        m_strips.erase(m_strips.begin() + static_cast<std::ptrdiff_t>(i));
        for (std::size_t j = i; j < m_strips.size(); ++j) m_strips[j]->MoveStrip(-kIdsPerStrip);
        if (onRemoved) onRemoved(static_cast<int>(i));
        return true;
    }
    return false;
}

bool StripPaneModel::RemoveTrackStrips(int track, int slot) {
    bool removed = false;
    // Walks backwards because RemoveStrip erases from the same vector; the entries still to be
    // visited keep their indices.
    for (std::size_t i = m_strips.size(); i-- > 0;) {
        const CConsoleTrackStrip& s = *m_strips[i];
        if (s.Track() == track && (slot == 255 || s.Slot() == slot)) removed |= RemoveStrip(s.Track(), s.Slot());
    }
    return removed;
}

void StripPaneModel::ReapplySettings() {
    for (auto& s : m_strips) {
        s->ApplyControlChange(kStripVolume, SB_THUMBPOSITION, s->Volume(), false);
        s->ApplyControlChange(kStripPan, SB_THUMBPOSITION, s->Pan(), true);
        s->ApplyControlChange(kStripTransposition, kNotifySelChange, s->Transposition(), true);
        s->ApplyControlChange(kStripInstrument, kNotifySelChange, s->Program(), true);
    }
}

void StripPaneModel::SetRecordingLock(bool lock) {
    // A repeated value is ignored, so only a change from locked to unlocked reaches the strips.
    if (lock == m_recordingLock) return;
    m_recordingLock = lock;
    // Recording is not offered, so no strip is a record target: a lock changes nothing but is kept.
    if (!lock)
        for (auto& s : m_strips) s->SetRecordingLock(false);
}

bool StripPaneModel::RouteControl(int id, int code, int position) {
    if (id < kStripFirstId || id >= m_endId) return false;
    // Id 21232 is 32 past the first id: 32 / 15 gives row 2, and the remainder 2 is the control
    // within it.
    const int row = (id - kStripFirstId) / kIdsPerStrip;
    if (row >= Count()) return false;
    Strip(row).ApplyControlChange((id - kStripFirstId) % kIdsPerStrip, code, position, true);
    return true;
}

std::vector<int> StripPaneModel::BandStarts() const {
    std::vector<int> starts;
    // Strips are sorted by track, so comparing neighbours is enough: tracks 1, 1, 2, 4 give starts
    // 0, 2, 3.
    for (int i = 0; i < Count(); ++i)
        if (i == 0 || m_strips[static_cast<std::size_t>(i)]->Track() != m_strips[static_cast<std::size_t>(i) - 1]->Track())
            starts.push_back(i);
    return starts;
}

}  // namespace playback_ui
