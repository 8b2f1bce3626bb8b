// CMidiSequence: the music of one MIDI document. Tracks by number (0-126; track 0 is the
// conductor track of tempo and signatures), hidden tracks for the score conversion (addressed by
// negative numbers), the file header values, the document's selection list and the undo and redo
// lists of edit records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "midi/objects/edit_list.h"
#include "midi/objects/event_list.h"
#include "midi/objects/midi_object.h"
#include "midi/objects/midi_track.h"

namespace midi {

class CMeasureMap;
class CMeasureRecord;
class CMidDoc;
class CMidiControlChange;
class CMidiProgramChange;

// The values of a time-signature event.
struct TimeSignature {
    int numerator = 4;
    int power = 2;  // the denominator as a power of two
    int clocks = 96;  // MIDI clocks per metronome click
    int thirtySeconds = 8;  // 32nd notes per quarter note
    bool operator==(const TimeSignature&) const = default;
};

// Sanitises a numerator and power as read or entered: a power with the top bit set or above 7
// becomes 2 (a quarter), as does a power of 0 with a numerator of 0; a numerator of 0 becomes 4.
void sanitizeMeter(int& numerator, int& power);

// The header values of the sequence's MThd chunk; a new sequence (InitNew) has format 1.
class CMidiSequenceHeader : public CMidiObject {
public:
    std::int16_t format = 0;
    std::int16_t trackCount = 0;
    std::int16_t division = 96;
    bool riff = false;  // read from a RIFF MIDI file (form "RMID")
};

// Undo record of a track added or removed; undoing it does the opposite.
class TrackEditRecord : public MidiImage<TrackEditRecord, CMidiObject> {
public:
    TrackEditRecord(CMidiSequence& sequence, bool added, int number)
        : m_sequence(&sequence), m_added(added), m_number(number) {}
    bool IsAdded() const { return m_added; }
    int GetNumber() const { return m_number; }
    int UndoEdit() override;

private:
    CMidiSequence* m_sequence;
    bool m_added;
    int m_number;
};

class CMidiSequence : public CMidiNode {
public:
    explicit CMidiSequence(CMidDoc& document);
    ~CMidiSequence() override;
    CMidiSequence(const CMidiSequence&) = delete;
    CMidiSequence& operator=(const CMidiSequence&) = delete;

    CMidDoc& GetDocument() const { return m_document; }
    CMidiSequenceHeader& GetHeader() { return m_header; }
    const CMidiSequenceHeader& GetHeader() const { return m_header; }

    // ---- tracks ----
    // kNoTrack gives null; -n gives hidden track n; numbers past the arrays give null.
    CMidiTrack* GetTrack(int number) const;
    int CountTracks() const;
    int FirstTrackIndex() const;            // kNoTrack when none
    int NextTrackIndex(int index) const;    // kNoTrack when none
    int NthTrackIndex(int n) const;         // n counted from 0 over existing tracks
    CMidiTrack* GetNthTrack(int n) const;
    int GetTrackArraySize() const { return static_cast<int>(m_tracks.size()); }
    int GetHiddenTrackArraySize() const { return static_cast<int>(m_hiddenTracks.size()); }

    // Adds a track (number kNoTrack: appended); with defaults it gets a C major key signature and
    // End of Track at tick 0. Returns the number, kNoTrack when no track can be made (also when
    // every number 0..126 is taken).
    int AddTrack(bool withDefaults, int number = kNoTrack, bool notify = true, bool record = true);
    // Returns the number, kNoTrack when there was no such track. Negative numbers remove hidden
    // tracks.
    int RemoveTrack(int number, bool notify = true, bool record = true);
    // Replaces a track by an empty one of the same number, ordinal and flags, freeing its events
    // at once: no undo, no notice. A reader of a large file keeps one track at a time this way.
    void EmptyTrack(int number);
    // Ensures track 0 (n = 0) or hidden track n exists; n, or kNoTrack when it cannot be made.
    int CreateSpecialTrack(bool withDefaults, int n);
    int RemoveHiddenTrack(int n);

    // The latest absolute tick of the tracks' last events.
    std::int32_t GetEndTime() const;
    int GetResolution() const;  // the document's ticks per whole note

    // ---- channel keys ----
    std::uint32_t GetChannelUseMask() const { return m_channelUseMask; }
    void SetChannelUseBit(int slot) { m_channelUseMask |= 1u << (slot & 15); }
    void ClearChannelUseBit(int slot) { m_channelUseMask &= ~(1u << (slot & 15)); }
    // In every track, every slot mapped to the key that has counted note-ons gets the control
    // change; every slot mapped to the key (used or not) gets the program change.
    void InsertControlChangeOnChannel(std::uint16_t key, std::int32_t tick, int controller, int value);
    void SetProgramOnChannel(std::uint16_t key, std::int32_t tick, int program);
    // The change of the controller in effect at the tick over all used slots mapped to the key.
    CMidiControlChange* FindLastControlChange(int controller, std::uint16_t key, std::int32_t tick) const;
    // The earliest change of the controller at or after the tick over all used slots mapped to
    // the key: what a channel starts with when it sets the controller a few ticks in.
    CMidiControlChange* FindFirstControlChange(int controller, std::uint16_t key, std::int32_t tick) const;
    // Per track the first program change at or after the tick of a used slot mapped to the key;
    // over all tracks the latest of them.
    CMidiProgramChange* FindProgramChangeFrom(std::uint16_t key, std::int32_t tick) const;
    // Number of track channel slots in use with that key.
    int CountTracksOnChannel(std::uint16_t key) const;

    // ---- selection and undo ----
    CEventList& GetSelectionList() { return m_selection; }
    const CEventList& GetSelectionList() const { return m_selection; }
    int CountSelected() const { return static_cast<int>(m_selection.GetUsedCount()); }
    // Deselects every event (hint 21 when something was selected and notify is set).
    void DeselectAll(bool notify);
    // 1 when the selection list held this very event under its selection key.
    int RemoveFromSelection(CMidiEvent& event);
    // Earliest and latest tick of the selected events (a note counts from its note-on to its
    // note-off); kNoTime and 0 when nothing is selected.
    MidiExtent GetSelectionExtent() const;
    // The document's selection range (kNoTime keeps an end; a reversed pair is swapped). An empty
    // range deselects every track, a range with no track selected selects them all; then the events
    // inside are selected and the tracks that are or were selected get hint 28 with the changed
    // stretches. `channelGroups`: bit s slot s, bit 16 events without a channel.
    int SetSelectionRange(std::int32_t start, std::int32_t end, std::uint32_t channelGroups = 0x1FFFF);
    // Selects the events of the selected tracks inside the range whose partners lie inside too.
    void SelectEventsInRange(std::uint32_t channelGroups = 0x1FFFF);
    bool HasNoteConflicts() const;
    CEditList& GetUndoList() { return m_undo; }
    CEditList& GetRedoList() { return m_redo; }

    // ---- tempo, signatures and the measure map (track 0) ----
    // Inserts a tempo (microseconds per quarter; 0 means 500,000) at the tick, replacing one of
    // that tick when asked; values below 4 are markers (see CMidiMetaEvent::GetResolvedTempo).
    // The low byte of `percentageAndNotify` is a marker's percentage; when it is not 0 the
    // consoles are told. Rebuilds the measure map. The key, kNoKey when there is no track 0, the
    // tempo does not fit 3 bytes, or the list is full.
    ListKey InsertTempo(std::int32_t microsecondsPerQuarter, std::int32_t tick, bool forward = true,
                        bool replace = true, ListKey startKey = kOpenKey, int percentageAndNotify = 0);
    // Microseconds per quarter in effect at the tick (markers ignored); without a tempo event the
    // rate of the initial timing values.
    std::int32_t GetTempoAt(std::int32_t tick) const;
    // Zero values take defaults (see sanitizeMeter; clocks from the resolution, 8 32nds).
    ListKey InsertTimeSignature(int numerator, int power, int clocks, int thirtySeconds, std::int32_t tick);
    TimeSignature GetTimeSignatureAt(std::int32_t tick) const;
    ListKey InsertKeySignature(int sharpsOrFlats, bool minor, std::int32_t tick);
    ListKey InsertSmpteOffset(int hours, int minutes, int seconds, int frames, int fractionalFrames);
    // Sets the document's current timing from the tempo (0: the one in effect) and meter (0: the
    // one in effect) at the tick; at tick 0 they become the initial values too.
    void ApplyTimingAt(std::int32_t tick, std::int32_t microsecondsPerQuarter, int numerator, int power);
    // Rebuilds the map from track 0: a change takes effect at the next measure boundary; the map
    // reaches one measure past the document's length. 0 (map unchanged) while the document is
    // suppressed or without track 0.
    int BuildMeasureMap(CMeasureMap& map) const;
    // Fills the time of one record (start, length, tick rate, meter, key) for a tempo given in
    // microseconds per whole note.
    void FillMeasureRecord(CMeasureRecord& record, std::int32_t start, std::int64_t microsecondsPerWhole,
                           int numerator, int power, int sharpsOrFlats, bool minor) const;
    // Marks repeats, endings and jumps from the measure-link events of track 0.
    void MarkMeasuresFromLinks(CMeasureMap& map) const;

    // ---- life ----
    void Clear();
    // A new empty sequence: two tracks with defaults, SMPTE offset, tempo and 4/4 at tick 0 of
    // track 0, length 10000. 1 on success.
    int InitNew();

private:
    CMidiTrack* makeTrack(int number);
    void renumberOrdinalsFrom(int number, int delta, bool notify);
    void deleteTrack(std::unique_ptr<CMidiTrack>& slot, int index, bool tellConsoles);

    CMidDoc& m_document;
    CMidiSequenceHeader m_header;
    std::vector<std::unique_ptr<CMidiTrack>> m_tracks;
    std::vector<std::unique_ptr<CMidiTrack>> m_hiddenTracks;
    std::uint32_t m_channelUseMask = 0;
    CEventList m_selection;
    CEditList m_undo;
    CEditList m_redo;
};

}  // namespace midi
