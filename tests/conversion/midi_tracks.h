// MIDI documents made in code for the conversion tests: empty tracks and notes inserted as the
// editor inserts them.
#pragma once

#include <cstdint>

#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/note_event.h"

namespace conversion::testing {

// A new track holding only its End of Track.
inline midi::CMidiTrack& addEmptyTrack(midi::CMidiSequence& seq) {
    const int n = seq.AddTrack(false, midi::kNoTrack, false, false);
    midi::CMidiTrack* t = seq.GetTrack(n);
    midi::CMidiMetaEvent::EndOfTrack().PutIntoTrackList(*t, false, midi::kNoKey);
    return *t;
}

// A note-on at `tick` lasting `length` ticks on channel slot `slot`.
inline void addNote(midi::CMidiTrack& t, std::int32_t tick, std::int32_t length, int key, int slot = 0) {
    midi::CMidiNote note(true);
    note.SetKey(key);
    note.SetChannel(slot);
    note.SetTime(tick);
    note.InsertWithNoteOff(t, true, false, midi::kOpenKey, length, false, false);
}

}  // namespace conversion::testing
