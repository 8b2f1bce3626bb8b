// Edit records and the undo and redo lists of a MIDI document.
//
// Every recorded change of events and tracks is a CEditRecord appended to a CEditList; changes
// that belong together are bracketed by group-begin and group-end records. Undoing a group runs
// the inverse of each record from the last to the first and records those inverses, as a group,
// into the opposite list, so the same code serves undo and redo.
#pragma once

#include <cstdint>
#include <memory>

#include "midi/objects/event_list.h"
#include "midi/objects/midi_object.h"

namespace midi {

class CMidDoc;

class CEditRecord : public CMidiObject {
public:
    enum Kind : std::int32_t {
        kInserted = 1,  // object: the inserted object itself (not owned)
        kRemoved = 2,   // object: the removed object (owned)
        kChanged = 3,   // object: an image of the object before the change (owned)
        kEdit = 4,      // object: a copy of the object or a given record object (owned)
        kGroupBegin = 5,
        kGroupEnd = 6,
    };
    // Flag bits of group records.
    static constexpr std::uint32_t kTimingChanged = 0x1;

    CEditRecord(Kind kind, int track, ListKey key, ListKey neighbourKey, std::uint16_t value,
                CMidiObject* object);
    CEditRecord(Kind kind, std::uint32_t groupFlags);  // group begin or end
    ~CEditRecord() override;
    CEditRecord(const CEditRecord&) = delete;
    CEditRecord& operator=(const CEditRecord&) = delete;

    Kind GetKind() const { return m_kind; }
    int GetTrack() const { return m_track; }
    ListKey GetRecordKey() const { return m_key; }
    ListKey GetNeighbourKey() const { return m_neighbourKey; }
    std::uint16_t GetValue() const { return m_value; }
    CMidiObject* GetObject() const { return m_object; }
    std::uint32_t GetGroupFlags() const { return m_groupFlags; }
    bool OwnsObject() const { return m_kind == kRemoved || m_kind == kChanged || m_kind == kEdit; }
    // Hands the owned object to the caller (the record then holds none).
    CMidiObject* ReleaseObject();

    struct Gathered;
    // Runs the inverse of this record, recording it into `opposite` when given; what was undone
    // joins `gathered` for the views' hints. 1 when something was undone.
    int Undo(Gathered& gathered, CEditList* opposite);

private:
    Kind m_kind;
    int m_track = -1;
    ListKey m_key = 0;
    ListKey m_neighbourKey = 0;
    std::uint16_t m_value = 0;
    CMidiObject* m_object = nullptr;
    std::uint32_t m_groupFlags = 0;
};

class CEditList {
public:
    // A list of the sequence of `owner`: undoing it tells that document.
    explicit CEditList(CMidDoc& owner) : m_owner(owner) {}
    ~CEditList() { DeleteAllEdits(); }
    CEditList(const CEditList&) = delete;
    CEditList& operator=(const CEditList&) = delete;

    // Append a record; the result is the record, null when it could not be stored (a record that
    // was to own its object then leaves the object to the caller).
    CEditRecord* AddInserted(CMidiObject* object, int track, ListKey key, ListKey neighbourKey,
                             std::uint16_t value = 0);
    CEditRecord* AddRemoved(CMidiObject* object, int track, ListKey key, ListKey neighbourKey,
                            std::uint16_t value = 0);
    CEditRecord* AddChanged(CMidiObject* image, int track, ListKey key, ListKey neighbourKey,
                            std::uint16_t value = 0);
    CEditRecord* AddEdited(CMidiObject* object);

    bool BeginGroup(std::uint32_t flags);
    // Closes the innermost open group; a group that holds no change is dropped with its begin.
    bool EndGroup(std::uint32_t flags);

    // Undoes the last group (or the last record when it is not a group end), recording the
    // inverse into `opposite` when given. Returns the number of records undone; 0 when the list
    // is empty.
    int UndoGroup(CEditList* opposite);

    // Deletes every record and what it owns, and frees the list's block.
    void DeleteAllEdits();

    bool IsEmpty() const { return m_records.IsEmpty(); }
    CEditRecord* GetLast() const;
    const CEventList& GetRecords() const { return m_records; }

private:
    CEditRecord* append(std::unique_ptr<CEditRecord> record);

    CMidDoc& m_owner;
    CEventList m_records;
};

// Open and close a group of changes in `list` (null: the current document's undo list, whose
// redo list is then emptied). Nothing happens while the document's undo recording is off.
void BeginMidiEditGroup(CEditList* list = nullptr, std::uint32_t flags = 0);
void EndMidiEditGroup(CEditList* list = nullptr, std::uint32_t flags = 0);

// Opens a group for its lifetime.
class MidiEditGroup {
public:
    explicit MidiEditGroup(bool active = true, CEditList* list = nullptr, std::uint32_t flags = 0);
    ~MidiEditGroup();
    MidiEditGroup(const MidiEditGroup&) = delete;
    MidiEditGroup& operator=(const MidiEditGroup&) = delete;

private:
    bool m_active;
    CEditList* m_list;
    std::uint32_t m_flags;
};

}  // namespace midi
