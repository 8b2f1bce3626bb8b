/*
 * Records changes to events and plays them backwards for undo and redo. The Add functions wrap a
 * change in a CEditRecord and pass it to append, which gives it to the list; EndGroup closes the
 * bracket around such changes. UndoGroup walks back to find how many records form the last group,
 * then pops them one at a time, and CEditRecord::Undo applies each inverse and notes the affected
 * object in Gathered. Views hear of the result only after the last record is undone. Tracks are
 * looked up in the current document, so UndoGroup makes its owner current before undoing.
 */
#include "midi/objects/edit_list.h"

#include <algorithm>
#include <vector>

#include "midi/document/mid_doc.h"
#include "midi/objects/midi_event.h"

namespace midi {

// What the undo of a group did, for the hints sent once the whole group is undone.
struct CEditRecord::Gathered {
    std::vector<CMidiObject*> reinserted;
    std::vector<CMidiObject*> removed;
    std::vector<CMidiObject*> changed;
    // Extents measured before a change was undone. An entry is added only when the change was also
    // recorded into the opposite list and its extent is not empty, so this can be shorter than
    // `changed` and must not be paired with it by index.
    std::vector<MidiExtent> extents;
    std::vector<CMidiObject*> unowned;  // removed objects no record took over: freed at the end
    std::vector<int> renamedTracks;
};

namespace {

// Finds an event by track and key in whatever document is current; null when there is no document,
// track or event there.
CMidiObject* findLive(int track, ListKey key) {
    CMidDoc* doc = CurrentMidiDoc();
    if (!doc) return nullptr;
    CMidiTrack* t = doc->GetSequence().GetTrack(track);
    return t ? static_cast<CMidiObject*>(t->GetEventAt(key)) : nullptr;
}

// Meta type 0x03 is the track name in Standard MIDI Files, so undoing a change to one must also
// refresh what shows that name.
bool isTrackName(const CMidiObject* object) { return object && object->IsMetaType(0x03); }

}  // namespace

CEditRecord::CEditRecord(Kind kind, int track, ListKey key, ListKey neighbourKey, std::uint16_t value,
                         CMidiObject* object)
    : m_kind(kind), m_track(track), m_key(key), m_neighbourKey(neighbourKey), m_value(value), m_object(object) {}

CEditRecord::CEditRecord(Kind kind, std::uint32_t groupFlags) : m_kind(kind), m_groupFlags(groupFlags) {}

CEditRecord::~CEditRecord() {
    // An inserted object belongs to its track, so only the kinds that own their object free it.
    if (OwnsObject()) FreeMemory(m_object);
}

CMidiObject* CEditRecord::ReleaseObject() {
    CMidiObject* object = m_object;
    m_object = nullptr;
    return object;
}

int CEditRecord::Undo(Gathered& gathered, CEditList* opposite) {
    switch (m_kind) {
    case kInserted: {
        CMidiObject* live = findLive(m_track, m_key);
        if (!live) return 0;
        // Recorded while the object is still in its track, before UndoInsertion takes it out. When
        // the opposite list took a record, that record owns the object.
        const bool kept = opposite && live->RecordRemoval(opposite);
        if (isTrackName(live)) gathered.renamedTracks.push_back(m_track);
        live->UndoInsertion();
        gathered.removed.push_back(live);
        if (!kept) gathered.unowned.push_back(live);
        return 1;
    }
    case kRemoved: {
        CMidiObject* object = m_object;
        // If the object does not go back, m_object stays set and the record frees it on
        // destruction.
        if (!object || !object->UndoRemoval(*this)) return 0;
        m_object = nullptr;  // the track owns it again
        if (opposite) object->RecordInsertion(opposite);
        if (isTrackName(object)) gathered.renamedTracks.push_back(m_track);
        gathered.reinserted.push_back(object);
        return 1;
    }
    case kChanged: {
        CMidiObject* live = findLive(m_track, m_key);
        if (!live || !m_object) return 0;
        const MidiExtent extent = live->GetExtent();
        // The opposite record must hold the state from before the undo, so RecordChange comes
        // ahead of UndoChange, as does reading the extent.
        const bool recorded = opposite && live->RecordChange(opposite);
        if (!live->UndoChange(*this)) return 0;
        if (isTrackName(live)) gathered.renamedTracks.push_back(m_track);
        gathered.changed.push_back(live);
        if (recorded && !extent.isEmpty()) gathered.extents.push_back(extent);
        return 1;
    }
    case kEdit:
        if (!m_object) return 0;
        // An edit acts through the record's own object, not one looked up in a track. RecordEdit
        // runs second, so it sees the object as the undo left it.
        m_object->UndoEdit();
        if (opposite) m_object->RecordEdit(opposite);
        return 1;
    case kGroupBegin:
    case kGroupEnd: return 0;
    }
    return 0;
}

// ---- CEditList ----

CEditRecord* CEditList::append(std::unique_ptr<CEditRecord> record) {
    if (!record) return nullptr;
    if (m_records.AddLast(record.get()) == kNoKey) {
        record->ReleaseObject();  // the caller keeps what the record was to own
        return nullptr;
    }
    // The list holds a plain pointer from here on; whoever pops the record must delete it.
    return record.release();
}

CEditRecord* CEditList::AddInserted(CMidiObject* object, int track, ListKey key, ListKey neighbourKey,
                                    std::uint16_t value) {
    return append(std::make_unique<CEditRecord>(CEditRecord::kInserted, track, key, neighbourKey, value, object));
}

CEditRecord* CEditList::AddRemoved(CMidiObject* object, int track, ListKey key, ListKey neighbourKey,
                                   std::uint16_t value) {
    return append(std::make_unique<CEditRecord>(CEditRecord::kRemoved, track, key, neighbourKey, value, object));
}

CEditRecord* CEditList::AddChanged(CMidiObject* image, int track, ListKey key, ListKey neighbourKey,
                                   std::uint16_t value) {
    return append(std::make_unique<CEditRecord>(CEditRecord::kChanged, track, key, neighbourKey, value, image));
}

CEditRecord* CEditList::AddEdited(CMidiObject* object) {
    return append(std::make_unique<CEditRecord>(CEditRecord::kEdit, -1, kNoKey, kNoKey, 0, object));
}

bool CEditList::BeginGroup(std::uint32_t flags) {
    return append(std::make_unique<CEditRecord>(CEditRecord::kGroupBegin, flags)) != nullptr;
}

CEditRecord* CEditList::GetLast() const { return static_cast<CEditRecord*>(m_records.GetLastEvent()); }

bool CEditList::EndGroup(std::uint32_t flags) {
    if (!append(std::make_unique<CEditRecord>(CEditRecord::kGroupEnd, flags))) return false;
    ListLock lock(m_records);
    // Walking back from the new end, each end record raises the depth and each begin lowers it, so
    // depth 0 marks the matching begin. Changes inside nested groups count too, which keeps an
    // outer group that holds only a filled inner one.
    int depth = 0;
    int changes = 0;
    ListKey key = m_records.GetLastKey();
    ListKey begin = kNoKey;
    while (key != kNoKey) {
        // StepEvent moves `key` on to the previous record, so the key of the one it returns is
        // saved first.
        const ListKey here = key;
        auto* r = static_cast<CEditRecord*>(m_records.StepEvent(key, false));
        if (r->GetKind() == CEditRecord::kGroupEnd) ++depth;
        else if (r->GetKind() == CEditRecord::kGroupBegin) {
            if (--depth == 0) {
                begin = here;
                break;
            }
        } else ++changes;
    }
    if (begin == kNoKey || changes > 0) return true;
    // An empty group never stays in a list.
    for (;;) {
        const ListKey last = m_records.GetLastKey();
        delete static_cast<CEditRecord*>(m_records.PopLast());
        if (last == begin) break;
    }
    return true;
}

int CEditList::UndoGroup(CEditList* opposite) {
    if (m_records.IsEmpty()) return 0;
    // An undo is an operation of the owner's sequence: its records find their tracks in the
    // current document.
    SetCurrentMidiDoc(&m_owner);
    CMidDoc* doc = &m_owner;

    // The records to undo: back to the begin matching the last end, or the last record alone.
    std::size_t taken = 0;
    std::uint32_t flags = 0;
    // -2 means no track seen yet. Records on tracks 3 and 3 give 3; 3 and then 5 give kNoTrack,
    // which then sticks. Edit records carry no track and are left out.
    int commonTrack = -2;
    {
        // This pass only counts. The flags of the whole group must be known before the opposite
        // group can be opened with them, so popping waits.
        ListLock lock(m_records);
        int depth = 0;
        ListKey key = m_records.GetLastKey();
        while (key != kNoKey) {
            auto* r = static_cast<CEditRecord*>(m_records.StepEvent(key, false));
            ++taken;
            const auto kind = r->GetKind();
            if (kind == CEditRecord::kGroupEnd || kind == CEditRecord::kGroupBegin) flags |= r->GetGroupFlags();
            else if (kind != CEditRecord::kEdit)
                commonTrack = commonTrack == -2 || commonTrack == r->GetTrack() ? r->GetTrack() : kNoTrack;
            if (kind == CEditRecord::kGroupEnd) ++depth;
            else if (kind == CEditRecord::kGroupBegin) --depth;
            // A begin, two changes and an end give depths 1, 1, 1, 0 from the back, so four
            // records are taken. A single change leaves the depth at 0 and is taken alone.
            if (depth <= 0) break;
        }
    }
    if (commonTrack == -2) commonTrack = kNoTrack;

    if (opposite) BeginMidiEditGroup(opposite, flags);
    CEditRecord::Gathered gathered;
    int undone = 0;
    for (std::size_t i = 0; i < taken; ++i) {
        std::unique_ptr<CEditRecord> r(static_cast<CEditRecord*>(m_records.PopLast()));
        if (r) undone += r->Undo(gathered, opposite);
    }
    if (opposite) EndMidiEditGroup(opposite, flags);

    // The measure map is rebuilt before any hint goes out, so views that respond find the new
    // measures.
    if (flags & CEditRecord::kTimingChanged) {
        doc->RebuildMeasureMap();
        CMidiHint hint;
        hint.track = kNoTrack;
        doc->NotifyViews(nullptr, kHintLengthChanged, &hint);
        doc->NotifyConsoles(kConsoleTrackStrips, kHintLengthChanged, 0);
    }
    auto send = [&](int hintNumber, const std::vector<CMidiObject*>& objects, const std::vector<MidiExtent>* extents) {
        if (objects.empty()) return;
        CMidiHint hint;
        hint.track = commonTrack;
        hint.objects = objects.data();
        hint.count = static_cast<int>(objects.size());
        if (extents && !extents->empty()) {
            hint.extents = extents->data();
            hint.extentCount = static_cast<int>(extents->size());
        }
        doc->NotifyViews(nullptr, hintNumber, &hint);
    };
    send(kHintEventsInserted, gathered.reinserted, nullptr);
    send(kHintEventsRemoved, gathered.removed, nullptr);
    send(kHintEventsMoved, gathered.changed, &gathered.extents);
    // A track is listed once per undone name event; one hint per track is enough.
    std::sort(gathered.renamedTracks.begin(), gathered.renamedTracks.end());
    gathered.renamedTracks.erase(std::unique(gathered.renamedTracks.begin(), gathered.renamedTracks.end()),
                                 gathered.renamedTracks.end());
    for (int track : gathered.renamedTracks) {
        CMidiHint hint;
        hint.track = track;
        doc->NotifyViews(nullptr, kHintTrackChanged, &hint);
        doc->NotifyConsoles(kConsoleTrackStrips, kHintTrackChanged, track);
        // The staff of a linked score is named as its track is again.
        doc->SetStaffNameFromTrackName(track);
    }
    // Freed last, because the removal hint above carries pointers to these objects.
    for (CMidiObject* object : gathered.unowned) CMidiObject::FreeMemory(object);
    return undone;
}

void CEditList::DeleteAllEdits() {
    while (!m_records.IsEmpty()) delete static_cast<CEditRecord*>(m_records.PopLast());
    m_records.Free();
}

// ---- groups ----

void BeginMidiEditGroup(CEditList* list, std::uint32_t flags) {
    CMidDoc* doc = CurrentMidiDoc();
    if (!doc || !doc->IsUndoRecording()) return;
    if (!list) {
        // A null list means a fresh edit, after which the redo records no longer match the
        // sequence. UndoGroup passes its list explicitly and so does not empty the redo list.
        doc->GetSequence().GetRedoList().DeleteAllEdits();
        list = &doc->GetSequence().GetUndoList();
    }
    list->BeginGroup(flags);
}

void EndMidiEditGroup(CEditList* list, std::uint32_t flags) {
    CMidDoc* doc = CurrentMidiDoc();
    if (!doc || !doc->IsUndoRecording()) return;
    if (!list) list = &doc->GetSequence().GetUndoList();
    list->EndGroup(flags);
}

MidiEditGroup::MidiEditGroup(bool active, CEditList* list, std::uint32_t flags)
    : m_active(active), m_list(list), m_flags(flags) {
    if (m_active) BeginMidiEditGroup(m_list, m_flags);
}

MidiEditGroup::~MidiEditGroup() {
    // The document is looked up again here, so the one that was current when the group was opened
    // must still be current when it goes out of scope.
    if (m_active) EndMidiEditGroup(m_list, m_flags);
}

}  // namespace midi
