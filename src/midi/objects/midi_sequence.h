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

class CMidDoc;
class CMidiControlChange;
class CMidiProgramChange;

// The header values of the sequence's MThd chunk; a new sequence (InitNew) has format 1.
class CMidiSequenceHeader : public CMidiObject {
public:
    std::int16_t format = 0;
    std::int16_t trackCount = 0;
    std::int16_t division = 96;
};

// Undo record of a track added or removed; undoing it does the opposite.
class TrackEditRecord : public MidiImage<TrackEditRecord, CMidiObject> {
public:
    TrackEditRecord(CMidiSequence& sequence, bool added, int number)
        : m_pSequence(&sequence), m_added(added), m_number(number) {}
    bool IsAdded() const { return m_added; }
    int GetNumber() const { return m_number; }
    int UndoEdit() override;

private:
    CMidiSequence* m_pSequence;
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
    CEditList& GetUndoList() { return m_undo; }
    CEditList& GetRedoList() { return m_redo; }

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
