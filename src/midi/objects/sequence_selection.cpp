// The document's selection of events and of a time range over the selected tracks.
#include <algorithm>
#include <vector>

#include "midi/document/mid_doc.h"
#include "midi/objects/midi_cursor.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/note_event.h"

namespace midi {

// The key stored in the event counts only if the selection list holds this very object there. An
// object whose key leads to nothing or to another event gives 0 and changes nothing.
int CMidiSequence::RemoveFromSelection(CMidiEvent& event) {
    const ListKey key = event.GetSelectionKey();
    if (key == kNoKey || m_selection.GetAt(key) != &event) return 0;
    m_selection.Remove(key);
    event.DropSelectionKey();
    return 1;
}

// A paired note-on moves only the start and a paired note-off only the end, while other events
// move both: a selected pair at 100 and 340 gives 100 to 340. With nothing selected, start stays
// kNoTime and end stays 0.
MidiExtent CMidiSequence::GetSelectionExtent() const {
    MidiExtent extent{kNoTime, 0, 0, 0};
    ListLock lock(m_selection);
    // StepEvent moves k on as it returns the event, so the loop needs no step of its own.
    for (ListKey k = m_selection.GetFirstKey(); k != kNoKey;) {
        const auto* e = static_cast<const CMidiEvent*>(m_selection.StepEvent(k, true));
        const std::int32_t t = e->GetAbsoluteTime();
        const bool paired = e->IsNote() && e->GetPartner();
        if (!(paired && e->IsNoteOff())) extent.start = std::min(extent.start, t);
        if (!(paired && e->IsNoteOn())) extent.end = std::max(extent.end, t);
    }
    return extent;
}

// kNoTime for either end keeps the document's present value, and ends given in reverse are
// swapped, so 960 and 480 select 480 to 960.
int CMidiSequence::SetSelectionRange(std::int32_t start, std::int32_t end, std::uint32_t channelGroups) {
    SetCurrentMidiDoc(&m_document);
    const std::int32_t oldStart = m_document.GetSelectionStart();
    const std::int32_t oldEnd = m_document.GetSelectionEnd();
    if (start == kNoTime) start = oldStart;
    if (end == kNoTime) end = oldEnd;
    if (start > end) std::swap(start, end);

    // Noted before the flags change, because a track deselected below must still be notified.
    std::vector<int> wasSelected;
    for (int i = FirstTrackIndex(); i != kNoTrack; i = NextTrackIndex(i))
        if (GetTrack(i)->IsSelected()) wasSelected.push_back(i);
    if (start >= end) {
        for (int i = FirstTrackIndex(); i != kNoTrack; i = NextTrackIndex(i)) GetTrack(i)->SetSelected(false);
    } else if (wasSelected.empty()) {
        for (int i = FirstTrackIndex(); i != kNoTrack; i = NextTrackIndex(i)) GetTrack(i)->SetSelected(true);
    }
    // The range has to be stored first, since SelectEventsInRange reads it back from the document.
    m_document.SetSelectionRange(start, end);
    SelectEventsInRange(channelGroups);

    // The stretches whose look changed: the union of both ranges when they overlap, else each.
    std::vector<MidiExtent> stretches;
    // Ranges that only touch, such as 0-480 and 480-960, fail this test and give two stretches.
    if (oldStart < end && start < oldEnd) {
        stretches.push_back({std::min(oldStart, start), std::max(oldEnd, end), 0, 0});
    } else {
        if (oldStart < oldEnd) stretches.push_back({oldStart, oldEnd, 0, 0});
        if (start < end) stretches.push_back({start, end, 0, 0});
    }
    for (int i = FirstTrackIndex(); i != kNoTrack; i = NextTrackIndex(i)) {
        if (!GetTrack(i)->IsSelected() && std::find(wasSelected.begin(), wasSelected.end(), i) == wasSelected.end())
            continue;
        CMidiHint hint;
        hint.track = i;
        // The hint points into the local vector, so the extents are gone once this function
        // returns.
        hint.extents = stretches.data();
        hint.extentCount = static_cast<int>(stretches.size());
        m_document.NotifyViews(nullptr, kHintSelectionRange, &hint);
    }
    return 1;
}

// The note-off of a note stands for the pair: a note is selected when both ends lie in the range.
void CMidiSequence::SelectEventsInRange(std::uint32_t channelGroups) {
    const std::int32_t start = m_document.GetSelectionStart();
    const std::int32_t end = m_document.GetSelectionEnd();
    if (start >= end) return;
    CMidiCursor cursor(*this, 0, kTrackCount - 1, channelGroups, start, start, end, CMidiTrack::kTrackSelected,
                       CMidiTrack::kTrackSelected, false);
    // Both limits count as inside, so a note that ends exactly at the range's end is still
    // selected.
    auto inside = [&](const CMidiEvent* e) {
        const std::int32_t t = e->GetOwnTime();
        return t >= start && t <= end;
    };
    for (;;) {
        if (CMidiEvent* e = cursor.CurrentForward()) {
            const CMidiEvent* partner = e->IsNote() ? e->GetPartner() : nullptr;
            // A paired note-on is passed over and its note-off decides. With a range of 480 to
            // 960, a note from 400 to 900 stays out because its partner lies before the range. A
            // note-on without a partner is judged by its own time.
            if (!(e->IsNoteOn() && partner) && inside(e) && (!partner || inside(partner)))
                e->SetSelected(true, false);
        }
        if (!cursor.StepForward()) break;
    }
}

bool CMidiSequence::HasNoteConflicts() const {
    for (int i = FirstTrackIndex(); i != kNoTrack; i = NextTrackIndex(i))
        if (GetTrack(i)->HasNoteConflicts()) return true;
    return false;
}

}  // namespace midi
