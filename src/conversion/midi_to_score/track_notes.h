// Reading a MIDI sequence into the voices of the staves of a new score.
#pragma once

#include <string>
#include <vector>

#include "conversion/midi_to_score/note_stages.h"

namespace midi {
class CMidiSequence;
class CMidiTrack;
class CMeasureMap;
}  // namespace midi

namespace conversion::midi_to_score {

constexpr int kAnySlot = -1;
constexpr int kDrumChannel = 9;  // MIDI channel 10: unpitched, never written on a staff

// The notes of `track` as spans in list order: every note-on with its note-off after it, of channel
// slot `slot` (kAnySlot: all); drum-channel notes are left out. A note-on never ended lasts until
// the next note-on or note-off of its key and slot, or the track's end, and at the end at least
// `heldAtEnd` ticks.
SpanList collectTrackNotes(const midi::CMidiTrack& track, int slot, std::int32_t heldAtEnd = 0);

// The key (sharps positive, flats negative) at each measure's start in the track's own key
// signatures; the measure's key (the first track's) where the track has none yet.
std::vector<int> trackKeys(const midi::CMidiTrack& track, std::span<const MeasureSpan> measures);

// The measures of the map, continued in the last time signature until `lastTick` is covered.
std::vector<MeasureSpan> measuresOf(const midi::CMeasureMap& map, std::int32_t lastTick, std::int32_t ticksPerWhole);

struct StaffVoices {
    int track = 0;
    int slot = kAnySlot;
    Clef clef = Clef::Treble;
    std::vector<int> keys;  // per measure: the key the staff shows and spells in
    Voices voices;
    int voiceCount = 0;  // voices in use
    int merged = 0;      // notes of the track merged into another of their key (not written)
};

struct ConversionPlan {
    std::string error;  // empty when the sequence converts
    std::vector<MeasureSpan> measures;
    std::vector<StaffVoices> staves;
};

// Runs the note stages for every staff: one a track after the first (one a used channel slot of a
// single-track file with `byChannel`). Fails with "Nothing to convert" when no staff has a note.
ConversionPlan planConversion(const midi::CMidiSequence& sequence, const midi::CMeasureMap& map,
                              const ConversionTiming& timing, bool byChannel);

// The note stages for one staff's notes.
StaffVoices convertStaffNotes(SpanList notes, std::span<const MeasureSpan> measures, const ConversionTiming& timing);

}  // namespace conversion::midi_to_score
