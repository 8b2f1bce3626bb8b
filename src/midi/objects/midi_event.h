// CMidiEvent: the base of everything a track holds (channel messages, notes, system-exclusive,
// system common and meta events).
//
// An event lives in a track as an image the track's event list owns; code walks the list and
// calls the images' virtual operations. Temporary events (a tempo to insert, a template to search
// for) enter a track only as copies. An event's time is relative to its parent event (the
// score-link event of the score column it was made from), and so is its score-record offset.
//
// Operations work on CurrentMidiDoc (its undo lists, hints, selection and length); a track given
// to them belongs to that document. Document and sequence operations make their document current.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "midi/objects/event_extras.h"
#include "midi/objects/event_pool.h"
#include "midi/objects/midi_object.h"

namespace midi {

class CMidDoc;
class CMidiControlChange;
class CMidiMetaEvent;
class CMidiNote;
class CMidiProgramChange;
class CMidiTrack;
class SmfTrackReader;
class SmfTrackWriter;

// What a tempo, time or key signature event sets (GetTimingInfo); each kind fills its own fields.
struct MidiTimingInfo {
    std::int32_t tick = 0;
    std::int32_t microsecondsPerWhole = 0;
    int numerator = 0;
    int power = 0;  // the denominator as a power of two
    int sharpsOrFlats = 0;
    bool minor = false;
};

// What the score-link event of a bar line tells the measure map about the measure it starts.
// Flags use the bit values of CMeasureRecord's structure flags.
struct MeasureLinkMarks {
    int measureCount = 1;         // measures the link stands for (a multi-measure rest: more)
    std::uint8_t repeatFlags = 0;
    int highestEnding = 0;
    std::uint32_t endingMask = 0;  // bit n-1: ending n
    std::uint16_t markFlags = 0;   // navigation marks of the bar line
};

// Events derive from the root directly: nothing attaches items to an event, and the chain head
// of CMidiNode would cost every event of a file 8 bytes.
class CMidiEvent : public CMidiObject {
public:
    // Bits of MatchesKindMask.
    enum KindBit : std::uint32_t {
        kKindNoteOn = 1u << 0,
        kKindNoteOff = 1u << 1,
        kKindControlChange = 1u << 2,
        kKindMeta = 1u << 3,
        kKindSysEx = 1u << 4,
        kKindProgramChange = 1u << 5,
        kKindPolyPressure = 1u << 6,
        kKindChannelPressure = 1u << 7,
        kKindPitchBend = 1u << 8,
        kKindOther = 1u << 9,
    };

    explicit CMidiEvent(std::uint8_t status);
    // Copies take their own extras record (see event_extras.h). Inline: a file reader makes its
    // notes as copies, millions of them.
    CMidiEvent(const CMidiEvent& other)
        : CMidiObject(other), m_time(other.m_time), m_listKey(other.m_listKey), m_track(other.m_track),
          m_status(other.m_status) {
        if (other.m_extra) m_extra = event_extras::allocate(event_extras::at(other.m_extra)) & 0xFFFFFF;
    }
    CMidiEvent& operator=(const CMidiEvent& other);
    ~CMidiEvent() override { event_extras::release(m_extra); }

    // Events live in the event pool (see event_pool.h). Only the sized delete is declared, so
    // deleting through a base pointer hands the pool the size of the event's own class.
    static void* operator new(std::size_t size) { return allocateEventMemory(size); }
    static void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
        return allocateEventMemory(size, tag);
    }
    static void operator delete(void* memory, std::size_t size) noexcept { releaseEventMemory(memory, size); }
    static void operator delete(void* memory, const std::nothrow_t&) noexcept { releaseEventMemory(memory); }

    // A new event of the class that `status` selects, with the defaults a file reader gives it;
    // null for statuses no event carries (data bytes, 0xF7).
    static std::unique_ptr<CMidiEvent> CreateForStatus(std::uint8_t status);

    // ---- fields ----
    std::uint8_t GetStatus() const { return m_status; }
    std::int32_t GetTime() const { return m_time; }  // relative to the time origin
    void SetTime(std::int32_t time) { m_time = time; }
    ListKey GetSelectionKey() const { return m_extra ? event_extras::at(m_extra).selectionKey : kNoKey; }
    CMidiEvent* GetParent() const { return m_extra ? event_extras::at(m_extra).parent : nullptr; }
    std::int16_t GetOwnRecordOffset() const { return extras().scoreOffset; }
    // Storing an image in a track gives it its place.
    void SetPlacement(int track, ListKey key) {
        m_track = static_cast<std::uint32_t>(track) & 0xFF;
        m_listKey = key;
    }
    // For the owner of the selection list when it empties the list wholesale.
    void DropSelectionKey() { setSelectionKey(kNoKey); }

    // ---- CMidiObject ----
    int GetOwnerNumber() const override { return static_cast<int>(m_track); }
    ListKey GetKey(int which = 0) const override;
    ListKey GetNextKey() const override;
    ListKey GetPreviousKey() const override;
    CMidiObject* FindByKey(int track, ListKey key) const override;
    MidiExtent GetExtent() const override;
    int UndoChange(CEditRecord& record) override;
    int UndoRemoval(CEditRecord& record) override;
    int UndoInsertion() override;
    int GetTrackNumber() const override { return static_cast<int>(m_track); }
    bool IsSelected() const override { return GetSelectionKey() != kNoKey; }
    // Drops the event's links to the document (its selection entry) before it is freed.
    virtual void Detach();

    // ---- selection, links, notification ----
    virtual std::uint8_t GetVoice() const { return kNoVoice; }
    virtual void SetSelected(bool select, bool notify = true, const void* view = nullptr);
    virtual void ResetLinks();
    virtual void Notify(int hint, const void* view = nullptr, int value = 0);

    // ---- placement in a track ----
    // Removes the event (which must be the image stored under its own key) from the track (null:
    // the track of its number). 1 when an edit record kept the image; otherwise the image is freed
    // and the result is 0. An event not stored there is left to its owner (result 0).
    virtual int RemoveFromTrack(CMidiTrack* track = nullptr, bool notify = true, const void* view = nullptr);
    // Stores an image of the event without regard to time: at start, after the near key (first
    // when it is 0 or kOpenKey); otherwise before it (last when 0 or kOpenKey). The key, 0 when
    // the list is full. Notes pair note-offs with note-ons here.
    virtual ListKey PutIntoTrackList(CMidiTrack& track, bool atStart, ListKey nearKey);
    // Inserts a copy in time order, forward from the start key (or the first entry) or backward
    // from it (or the last entry); with replace, events of the same kind at that tick give way.
    ListKey InsertIntoTrack(CMidiTrack& track, bool forward, bool replace, ListKey startKey, bool select,
                            bool notify);
    // The key of the last event the receiver (as a template) accepts as the same kind, searching
    // forward up to / backward down to the tick from the start key; see the implementation.
    ListKey FindSimilar(const CMidiTrack& track, bool forward, bool exact, std::int32_t tick, ListKey startKey) const;
    // After a time change: back into time order. 1 when the event moved.
    int ResortInTrack();
    // The next event of the same tick that is of the same kind (with `all`, the last such).
    CMidiEvent* FindSameKindAtTick(bool all) const;

    // Count or uncount the note-on of the event's slot in the track (note-ons only).
    virtual void AddChannelUse(CMidiTrack& track);
    virtual void RemoveChannelUse(CMidiTrack& track);
    virtual int GetChannelSlot() const { return kNoChannelSlot; }
    virtual std::uint16_t GetChannelKey() const { return kNoChannelKey; }
    virtual void SetChannel(int slot) { (void)slot; }

    // ---- kinds ----
    virtual bool IsEndOfTrack() const { return false; }
    virtual bool IsPlayable() const { return (m_status & 0x80) != 0; }
    virtual bool IsNote() const { return false; }
    virtual bool IsNoteOn() const { return false; }
    virtual bool IsNoteOff() const { return false; }
    virtual void SetTied(bool tied) { (void)tied; }
    virtual bool IsTied() const { return false; }
    virtual bool IsAccented() const { return false; }
    virtual bool IsController(int controller) const {
        (void)controller;
        return false;
    }
    virtual bool MatchesKindMask(std::uint32_t mask) const { return (mask & kKindOther) != 0; }
    virtual int GetUniqueMetaIndex() const { return 0; }
    virtual bool IsTrackStartMeta() const { return false; }
    virtual bool IsTempoOrMeter() const { return false; }
    virtual bool IsScoreLink() const { return false; }
    // Score-link events of bar lines answer true and fill the marks.
    virtual bool GetMeasureLinkMarks(MeasureLinkMarks& marks) const {
        (void)marks;
        return false;
    }
    // Navigation marks of a score-link event; kRepeatLastMeasure asks the cursor to play the
    // measure before it again.
    static constexpr int kRepeatLastMeasure = 0x08;
    virtual int GetNavigationMarks() const { return 0; }
    // Tempo, time and key signatures fill `info` and answer true.
    virtual bool GetTimingInfo(MidiTimingInfo& info) const {
        (void)info;
        return false;
    }
    virtual bool IsProgramChange() const { return false; }
    // Whether `other` counts as the same kind as this event for the insertion and search rules.
    virtual bool IsSameKind(const CMidiEvent& other) const {
        (void)other;
        return false;
    }

    // ---- notes (answer 0 or do nothing for other events) ----
    virtual int GetNoteKey() const { return 0; }
    virtual void SetKey(int key) { (void)key; }
    virtual int GetVelocity() const { return 0; }
    virtual void SetVelocity(int velocity) { (void)velocity; }
    virtual int GetReleaseVelocity() const { return 0; }
    virtual void SetReleaseVelocity(int velocity) { (void)velocity; }
    virtual std::int32_t GetDuration() const { return 0; }
    virtual std::int32_t GetTiedDuration() const { return 0; }
    virtual void SetDuration(std::int32_t duration) { (void)duration; }
    virtual void SetNoteOn(bool on) { (void)on; }
    virtual CMidiNote* GetNoteOffPartner() const { return nullptr; }
    virtual CMidiNote* GetNoteOnPartner() const { return nullptr; }
    virtual CMidiNote* GetPartner() const { return nullptr; }
    virtual void SetPartner(CMidiNote* partner) { (void)partner; }
    virtual CMidiNote* FindTieNext(bool wantNoteOn, int key = 0, int slot = kNoChannelSlot) const;
    virtual CMidiNote* FindTiePrevious(bool wantNoteOn, int key = 0, int slot = kNoChannelSlot) const;
    virtual CMidiNote* FindTied(int direction, int key = 0, int slot = kNoChannelSlot) const;

    // ---- data of system-exclusive and meta events ----
    virtual bool AllocateData(int length) {
        (void)length;
        return false;
    }
    virtual int GetDataLength() const { return 0; }
    virtual int GetAllocatedLength() const { return 0; }
    virtual const std::uint8_t* GetAllocatedData() const { return nullptr; }
    virtual void FreeData() {}
    virtual const std::uint8_t* GetData() const { return nullptr; }

    // ---- standard MIDI files ----
    // Reads the event's data after its status byte; `delta` is its delta time. False drops the
    // event (its bytes are consumed). Reading errors throw the CmmioError classes.
    virtual bool ReadFromFile(SmfTrackReader& in, std::uint8_t status, std::uint32_t delta);
    // Writes delta time, status (under running status) and data at the event's absolute tick
    // minus `tickOffset`; `pass` selects a lyric's verse. False when nothing was written.
    virtual bool WriteToFile(SmfTrackWriter& out, std::int32_t tickOffset, int pass) const;

    // ---- event list columns ----
    // Columns: 0 kind, 1 channel, 2 time, 3 duration, 4-9 parameters 1-6.
    enum Column : int { kColKind = 0, kColChannel, kColTime, kColDuration, kColParam1, kColParam2 };
    // GetColumnValue: the column has no value / holds a text.
    static constexpr std::int32_t kNoValue = INT32_MAX;
    static constexpr std::int32_t kTextValue = INT32_MAX - 1;
    virtual std::string GetKindText() const;
    virtual std::string GetChannelText() const { return {}; }
    std::string GetTimeText() const;
    virtual std::string GetDurationText() const { return {}; }
    virtual std::string GetParam1Text() const { return {}; }
    virtual std::string GetParam2Text() const { return {}; }
    virtual std::string GetColumnText(int column) const;
    virtual std::string GetColumnLabel(int column) const;
    virtual std::int32_t GetColumnValue(int column) const;
    virtual bool IsValidColumnText(int column, std::string_view text) const;
    virtual bool IsValidColumnValue(int column, std::int32_t value) const;
    // Set a column; every change is recorded for undo and marks the document modified. The hint
    // that follows: 19 changed, 20 moved in time (the caller re-sorts the event with
    // ResortInTrack), 0 nothing changed or refused.
    virtual int SetColumnText(int column, std::string_view text);
    virtual int SetColumnValue(int column, std::int32_t value);
    // The highest column shown.
    virtual int GetColumnCount() const { return 5; }

    // ---- time and parents ----
    virtual std::int32_t GetTimeOverride() const { return kNoTime; }
    // Gives the event a new parent; with record the change is recorded first; with keepAbsolute
    // the absolute time and score-record offset stay as they were.
    virtual void SetParent(CMidiEvent* parent, bool record, bool keepAbsolute);
    virtual std::int32_t GetAbsoluteTime() const { return GetOwnTime(); }
    // Score position of the parent; -1 without parent.
    virtual int GetScorePosition() const;
    virtual void SetScorePosition(int position);

    std::int32_t GetTimeOrigin() const;
    // The event's own absolute tick (GetAbsoluteTime without the tie rules of notes).
    std::int32_t GetOwnTime() const { return GetParent() ? GetTimeOrigin() + m_time : m_time; }
    // A negative tick becomes 0; the document's length grows to the tick.
    void SetAbsoluteTime(std::int32_t tick);
    int GetParentRecordOffset() const;
    // Absolute score-record offset: -1 means no score record.
    int GetScoreRecordOffset() const { return GetParentRecordOffset() + GetOwnRecordOffset(); }
    void SetScoreRecordOffset(int absoluteOffset);
    // Hangs an event that has no parent under `parent`, keeping its tick, with the absolute
    // score-record offset given. `parentTick` and `parentRecordOffset` are the parent's own
    // (GetOwnTime, GetScoreRecordOffset), read once by a caller that hangs many events under it.
    void SetFirstParent(CMidiEvent* parent, std::int32_t parentTick, int parentRecordOffset, int absoluteOffset) {
        setParentLink(parent);
        m_time -= parentTick;
        setOwnRecordOffset(static_cast<std::int16_t>(absoluteOffset - parentRecordOffset));
    }

    CMidiTrack* GetTrackObject() const;
    CMidiNote* AsNoteEvent();
    const CMidiNote* AsNoteEvent() const;
    CMidiControlChange* AsControlChange();
    CMidiProgramChange* AsProgramChange();
    CMidiMetaEvent* AsMetaEvent();
    const CMidiMetaEvent* AsMetaEvent() const;

protected:
    // Every field given and nothing else done, for the notes a file reader makes. The key and the
    // track share one word, which is stored whole: set as two bit-fields, the compiler reads the
    // word of the fresh memory back first to merge them, a wait on the cache line for each note.
    CMidiEvent(std::uint8_t status, std::int32_t time, int track, ListKey key) noexcept : m_time(time), m_status(status) {
        const std::uint32_t place = (key & 0xFFFFFF) | (static_cast<std::uint32_t>(track) & 0xFF) << 24;
        std::memcpy(reinterpret_cast<unsigned char*>(&m_time) + sizeof m_time, &place, sizeof place);
    }

    // The track an operation works on: the one given, else the one of the event's number.
    CMidiTrack* trackOrOwn(CMidiTrack* track) const { return track ? track : GetTrackObject(); }
    // Selection list entry of this event only (notes select their pair through SetSelected).
    void selectSelf(bool select, bool notify, const void* view);
    // Records the removal, deselects, uncounts and unlinks the image stored under this event's
    // key. False when it is not stored there; `kept`: an edit record took the image over.
    bool unstore(CMidiTrack& track, bool& kept);

    // The fields kept outside the event, read as defaults while it has no record.
    const EventExtras& extras() const { return m_extra ? event_extras::at(m_extra) : event_extras::kDefaults; }
    // The event's own record, made on first use (std::bad_alloc when none can be had).
    EventExtras& writableExtras() {
        if (!m_extra) m_extra = event_extras::allocate(event_extras::kDefaults) & 0xFFFFFF;
        return event_extras::at(m_extra);
    }
    // Setters that make no record for a default value.
    void setSelectionKey(ListKey key) {
        if (m_extra || key != kNoKey) writableExtras().selectionKey = key;
    }
    void setParentLink(CMidiEvent* parent) {
        if (m_extra || parent) writableExtras().parent = parent;
    }
    void setOwnRecordOffset(std::int16_t offset) {
        if (m_extra || offset != 0) writableExtras().scoreOffset = offset;
    }

    // 16 bytes after the vtable pointer, whose last 4 channel events and notes fill with their
    // own bytes: a note read from a file takes 32 bytes, and a large file holds millions.
    std::int32_t m_time = 0;
    std::uint32_t m_listKey : 24 = kNoKey;  // keys stay below 2^24
    std::uint32_t m_track : 8 = kNoTrack;
    std::uint32_t m_status : 8;
    std::uint32_t m_extra : 24 = 0;  // index of the event's EventExtras record, 0 for none
};

// The tick by which a track orders its events: the event's own absolute tick, End of Track last.
// Only meta events can end a track: the status is read first, sparing other events the call.
inline std::int32_t orderTick(const CMidiEvent& event) {
    return event.GetStatus() == 0xFF && event.IsEndOfTrack() ? kNoTime : event.GetOwnTime();
}

}  // namespace midi
