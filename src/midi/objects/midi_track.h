// CMidiTrack: the events of one track, in time order, and the mapping of its 16 channel slots
// onto output channels (port << 4 | MIDI channel), with a count of the note-ons of each slot.
//
// Events live in the track's CEventList as images that the track owns. Everything that links,
// moves or unlinks an event goes through the track's list operations below, which keep the time
// index (TrackOrderIndex) in step with the list.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "midi/objects/event_list.h"
#include "midi/objects/keyboard.h"
#include "midi/objects/midi_object.h"
#include "midi/objects/note_key_index.h"
#include "midi/objects/track_order_index.h"

namespace midi {

class CMidDoc;
class CMidiEvent;
class CMidiNote;
class CMidiSequence;

class CMidiTrack : public CMidiNode {
public:
    // Flag values.
    static constexpr std::uint16_t kConductorTrack = 2;  // track 0 of a format-1 sequence
    static constexpr std::uint16_t kTrackSelected = 4;

    CMidiTrack(CMidiSequence& sequence, int number);
    ~CMidiTrack() override;
    CMidiTrack(const CMidiTrack&) = delete;
    CMidiTrack& operator=(const CMidiTrack&) = delete;

    CMidiSequence& GetSequence() const { return m_sequence; }
    CMidDoc* GetDocument() const;

    int GetNumber() const { return m_number; }
    void SetNumber(int number) { m_number = static_cast<std::int8_t>(number); }
    int GetOrdinal() const { return m_ordinal; }
    void SetOrdinal(int ordinal) { m_ordinal = static_cast<std::int8_t>(ordinal); }
    std::uint16_t GetFlags() const { return m_flags; }
    void SetFlags(std::uint16_t flags) { m_flags = flags; }
    ListKey GetNameKey() const { return m_nameKey; }
    void SetNameKey(ListKey key) { m_nameKey = key; }
    ListKey GetInstrumentKey() const { return m_instrumentKey; }
    void SetInstrumentKey(ListKey key) { m_instrumentKey = key; }
    std::int32_t GetEndTick() const { return m_endTick; }
    void SetEndTick(std::int32_t tick) { m_endTick = tick; }
    CKeyBoard& GetKeyboard() { return m_keyboard; }
    // Score-link events the track holds (kept by the score link); cursors follow their
    // repeat-last-measure marks only when there are some.
    int GetLinkCount() const { return m_linkCount; }
    void SetLinkCount(int count) { m_linkCount = count; }
    // Heads of the link chains the score link threads through its link events: the first link
    // event, the first of the chain of system heads and the first link event of each page.
    static constexpr int kPageHeads = 64;
    CMidiEvent* GetFirstLink() const { return m_firstLink; }
    void SetFirstLink(CMidiEvent* link) { m_firstLink = link; }
    CMidiEvent* GetFirstSystemHead() const { return m_firstSystemHead; }
    void SetFirstSystemHead(CMidiEvent* link) { m_firstSystemHead = link; }
    CMidiEvent* GetPageHead(int page) const {
        return page >= 0 && page < kPageHeads ? m_pageHeads[static_cast<std::size_t>(page)] : nullptr;
    }
    void SetPageHead(int page, CMidiEvent* link) {
        if (page >= 0 && page < kPageHeads) m_pageHeads[static_cast<std::size_t>(page)] = link;
    }

    // ---- events ----
    const CEventList& GetEvents() const { return m_events; }
    CEventList& GetEvents() { return m_events; }
    CMidiEvent* GetEventAt(ListKey key) const;
    CMidiEvent* GetFirstEvent() const;
    CMidiEvent* GetLastEvent() const;
    int CountEvents() const { return static_cast<int>(m_events.GetUsedCount()); }
    // Events refused because the list could not grow. Every refusal also answers key 0 to the
    // caller and the first one is logged, so a long track never loses events unnoticed.
    std::uint64_t GetLostEventCount() const { return m_lostEvents; }
    void NoteLostEvent();

    // Linking of event images the track is to own; each returns the key (0 when the list is full,
    // and the image is then still the caller's). Before 0: at the end; after 0: at the front.
    ListKey LinkEventBefore(ListKey before, CMidiEvent* image);
    ListKey LinkEventAfter(ListKey after, CMidiEvent* image);
    ListKey LinkEventAt(ListKey key, CMidiEvent* image);  // CEventList::SetAt
    void MoveEventBefore(ListKey before, ListKey key);
    void MoveEventAfter(ListKey after, ListKey key);
    // Takes the event out of the list; the image becomes the caller's.
    CMidiEvent* UnlinkEvent(ListKey key);
    // Call after an event's time changed while it keeps its place (the indexes re-read its tick).
    void RefreshEventTime(ListKey key);
    // Call after a stored note's key or channel slot changed.
    void RefreshNoteKey(ListKey key);
    // The same for a note that may be stored in a track of the current document, or not at all.
    static void FollowNoteKeyChange(const CMidiEvent& note);
    // A stored note's tick changed: until the track moves or refreshes it, the list may be out of
    // time order, and the key index answers nothing.
    static void FollowNoteTimeChange(const CMidiEvent& note, std::int32_t tick);
    // The note-ons of the key and slot of the stored note-on `added` whose overlaps with it are
    // to be settled (see NoteKeyIndex::overlapCandidates); false when the caller must walk.
    bool FindOverlapCandidates(const CMidiNote& added, std::int64_t earliest, std::int32_t end,
                               std::vector<CMidiNote*>& out) const {
        return m_keyIndexUsed && m_keyIndex.overlapCandidates(m_events, added, earliest, end, out);
    }
    // Off: overlaps are found by walking the list (the index answers the same; tests compare).
    void SetNoteKeyIndexUsed(bool used) {
        m_keyIndexUsed = used;
        m_keyIndex.reset();
    }
    std::size_t GetNoteKeyIndexBuildCount() const { return m_keyIndex.buildCount(); }
    // The longest note the track has held: no note sounds longer, so searches for notes still
    // sounding at a tick look back no further. It only grows; the list operations above and
    // the partner changes of notes keep it.
    std::int64_t GetLongestNote() const { return m_longestNote; }
    void NoteLengthOf(const CMidiEvent& event);

    // The first event at or after / the last event at or before a tick in list order (End of
    // Track counts as the latest tick), skipping `skip`; kNoKey when there is none.
    ListKey FirstEventAtOrAfter(std::int32_t tick, ListKey skip = kNoKey) const;
    ListKey LastEventAtOrBefore(std::int32_t tick, ListKey skip = kNoKey) const;
    std::size_t GetIndexRebuildCount() const { return m_index.rebuildCount(); }
    // For a reader appending events in time order: the time index stops following the list and
    // is rebuilt when next asked.
    void SuspendTimeIndex(bool suspend) {
        m_index.setSuspended(suspend);
        m_keyIndex.reset();
    }

    // Keeps time order after the event's time changed; 1 when it moved. End of Track moves on
    // (recorded) when the event now lies after it.
    int RepositionEvent(ListKey key);
    // Links an image where storing it before `before` (0: at the end) and RepositionEvent would
    // put it: before `before` when that is in time order, else after the events of its tick and
    // before End of Track, which moves on when the image lies after it.
    ListKey LinkEventInTimeOrder(CMidiEvent* image, ListKey before = kNoKey);
    // Before a new note is linked with LinkEventInTimeOrder, note-on and note-off, and its
    // overlaps are settled: starts, all together, the reads the time index makes to place the
    // two when they lie far back in the track and the key index's read of the note before it.
    // In a large track each is a cache miss; started together they overlap. A hint: it changes
    // nothing.
    void PrefetchNotePlaces(const CMidiNote& on, std::int32_t offTick);
    // Links a run of images in one go, as LinkEventInTimeOrder would one by one (End of Track
    // moves on once). Images in time order that start no earlier than the track's last event
    // are chained on without a search; any other run is placed image by image. All or nothing:
    // false, with every image still the caller's, when the list cannot hold them all. Partners
    // are set before the call; channel use and undo records stay with the caller.
    bool AppendInTimeOrder(std::span<CMidiEvent* const> images);
    // For a file reader that linked the events of a track read in file order (so in time order,
    // End of Track last) at the end of the list with a CEventList::RunWriter: the time and key
    // indexes are built again when next asked, and `longestNote` is the longest of the run's
    // notes. Partners are set before; channel use stays with the caller.
    void FileRunLinked(std::int64_t longestNote);

    // ---- channel slots ----
    std::uint32_t GetChannelUseMask() const { return m_channelUseMask; }
    std::uint16_t GetChannelKey(int slot) const { return m_channelKeys[slot & 15]; }
    void SetChannelKey(int slot, std::uint16_t key) { m_channelKeys[slot & 15] = key & 0xFFF; }
    int GetUseCount(int slot) const { return m_useCounts[slot & 15]; }
    int GetEditCount(int slot) const { return m_editCounts[slot & 15]; }
    // `count` note-ons at once (a file reader counts a track's notes first).
    void AddChannelUse(int slot, bool edit, int count = 1);
    void RemoveChannelUse(int slot, bool edit);
    void AssignChannelKey(int slot);

    // Display keys: pairs (channel byte, voice byte) that colour the track's notes.
    static constexpr std::uint16_t kNoDisplayKey = 0xFFFF;
    std::uint16_t GetDisplayKey(int i) const { return m_displayKeys[i & 15]; }
    void SetDisplayKey(int i, std::uint16_t key) { m_displayKeys[i & 15] = key; }
    int GetDisplayKeyCount() const { return m_displayKeyCount; }
    void SetDisplayKeyCount(int count) { m_displayKeyCount = static_cast<std::uint16_t>(count); }

    // ---- selection, names and colours ----
    bool IsSelected() const override { return (m_flags & kTrackSelected) != 0; }
    // Sets or clears the selected flag; when it changed and the selection range is not empty, the
    // views get hint 18 with the range. Returns the old flag.
    bool SetSelected(bool selected);
    // Parts of GetDisplayName.
    static constexpr int kNameAsTrack = 1;         // the number as "Track %2u" (else "%2u")
    static constexpr int kNameNumber = 2;          // the ordinal
    static constexpr int kNameTrackName = 4;       // the track-name event at the first tick
    static constexpr int kNameInstrument = 8;      // the instrument-name event at the first tick
    std::string GetDisplayName(int flags) const;
    // A track-name event with the text at tick 0; with notify hint 26 and the console strips.
    void SetTrackName(std::string_view text, bool notify);
    // The name of the slot's first program change: an instrument-name event just before it
    // (itself after a channel prefix for the slot), else the program's name (on a drum channel
    // the kit's); empty without one. Returns the program.
    int GetChannelInstrumentName(int slot, std::string& name) const;
    // A program change at tick 0 and, with a text, the instrument name and channel prefix before
    // it. 1 when the program change was stored.
    int SetChannelInstrumentName(int slot, std::string_view text, int program, bool notify);
    // The program's name in the slot's melodic name set; program -1: the channel state's program.
    std::string GetProgramName(int slot, int program) const;
    // The same through the slot's bank; throws std::out_of_range when the channel state's bank
    // index is not one of the port's banks.
    std::string GetBankProgramName(int slot, int program) const;
    // Name sets of the slot's bank (index 0 when the channel state's bank is not one of the port's).
    int GetMelodicNameSet(int slot) const;
    int GetDrumNameSet(int slot) const;
    // The drum set when the bank's drum channels include the slot's channel, else the melodic set.
    int GetNameSet(int slot) const;
    // Whether the bank's drum channels include the slot's channel.
    bool IsDrumSlot(int slot) const;
    // Display pairs (channel byte, voice byte) colour the notes; see the implementation for the
    // modes. The pair's index.
    int FindOrAddChannelKey(int channelByte, int voiceByte, int mode);
    int CountDisplayKeys() const;
    // 0xRRGGBB of display pair `index`.
    std::uint32_t GetDrawColor(int index) const;
    // With overlapping notes allowed: whether a paired note-on starts on a key and slot already
    // sounding, or a paired note-off ends one that is not. Without: false.
    bool HasNoteConflicts() const;
    bool HasLyrics() const;

    // ---- channel events ----
    ListKey InsertControlChange(int slot, std::int32_t tick, int controller, int value);
    ListKey InsertProgramChange(int slot, std::int32_t tick, int program);
    // Program of the slot's first program change at or after the tick (0 when the slot has no
    // counted note-ons: *key is then left alone; 0 and *key 0 when there is no such change).
    int GetProgramFrom(int slot, std::int32_t tick, ListKey* key) const;
    // Value of the slot's last change of the controller at or before the tick; -1 when none.
    int GetControllerAt(int slot, int controller, std::int32_t tick, ListKey* key) const;
    // Value of the slot's first change of the controller at or after the tick; -1 when none.
    int GetControllerFrom(int slot, int controller, std::int32_t tick, ListKey* key) const;
    // A key signature (sharps positive, flats negative) at the tick, replacing one of that tick.
    ListKey InsertKeySignature(int sharpsOrFlats, bool minor, std::int32_t tick);
    // The key signature in effect at the tick: sharps (positive) or flats and the minor flag; 0
    // and false before the first one.
    std::pair<int, bool> GetKeySignatureAt(std::int32_t tick) const;

private:
    ListKey afterLink(ListKey key, CMidiEvent* image);
    ListKey placed(ListKey key);
    ListKey findEndOfTrack(ListKey skip);
    void moveEndOfTrackTo(std::int32_t tick, ListKey skip);
    void growTo(std::int32_t tick);
    // The slot's nearest change of the controller from the tick on, back (`forward` false) or on.
    int findController(int slot, int controller, std::int32_t tick, bool forward, ListKey* key) const;

    CMidiSequence& m_sequence;
    ListKey m_nameKey = 0;
    ListKey m_instrumentKey = 0;
    std::uint16_t m_flags = 0;
    std::int8_t m_number = 0;
    std::int8_t m_ordinal = 0;
    CEventList m_events;
    mutable TrackOrderIndex m_index;  // a cache of the list's time order
    mutable NoteKeyIndex m_keyIndex;  // a cache of the notes of each key and slot
    ListKey m_lastPlaced = kNoKey;    // LinkEventInTimeOrder's last place: where the next one starts
    // A walk from the last place pays while it mostly finds the place: a success earns one
    // credit (at most kNearCredit), a failure costs two, and without credit only a probe walks.
    static constexpr int kNearCredit = 8;
    static constexpr unsigned kNearProbe = 64;
    int m_nearCredit = kNearCredit;
    unsigned m_nearProbe = 0;
    bool m_keyIndexUsed = true;
    std::int32_t m_endTick = 0;
    CKeyBoard m_keyboard;
    std::uint32_t m_channelUseMask = 0;
    std::array<std::uint16_t, 16> m_channelKeys{};
    std::array<std::int32_t, 16> m_useCounts{};
    std::array<std::uint8_t, 16> m_editCounts{};
    std::array<std::uint16_t, 16> m_displayKeys{};
    std::uint16_t m_displayKeyCount = 0;
    std::uint64_t m_lostEvents = 0;
    std::int64_t m_longestNote = 0;
    int m_linkCount = 0;
    CMidiEvent* m_firstLink = nullptr;
    CMidiEvent* m_firstSystemHead = nullptr;
    std::array<CMidiEvent*, kPageHeads> m_pageHeads{};
};

}  // namespace midi
