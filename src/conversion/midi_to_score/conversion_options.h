// The choices of a MIDI-to-score conversion and the rules that keep them consistent, as the
// options dialog applies them; plain data so the rules run without a widget.
#pragma once

#include "conversion/midi_to_score/note_span.h"

namespace conversion::midi_to_score {

constexpr int kGridCount = 10;
constexpr int kGridNone = 0;       // "1/128": no quantising to speak of
constexpr int kGridDefault = 6;    // "1/16"
// Divisor of a whole note for each grid index: 1/128, 1/1, 1/2, 1/4, 1/8, 1/8 triplet, 1/16,
// 1/16 triplet, 1/32, 1/32 triplet.
int gridDivisor(int index);
bool isTripletGrid(int index);

struct MidiToScoreOptions {
    bool smoothVoices = false;
    bool byChannel = false;
    bool tuplets = false;
    bool divideByBeats = false;
    bool none = false;
    int noteOnGrid = kGridDefault;
    int durationGrid = kGridDefault;
    int maxVoices = 2;             // 1..4
    NoteEndMode endMode = NoteEndMode::NoteOffs;
    LengthAdjust lengthAdjust = LengthAdjust::Justify;
    int measuresPerSystem = 0;     // 0 automatic, 1..6
    int systemsPerPage = 0;        // 0 automatic
};

// The coupling of the grid choices: afterwards both grids are of one kind (triplet or plain), the
// note-on grid at least as fine as the duration grid, and the tuplets flag follows the grids.
void chooseNoteOnGrid(MidiToScoreOptions& o, int index);
void chooseDurationGrid(MidiToScoreOptions& o, int index);
void chooseNone(MidiToScoreOptions& o, bool none);

// The timing values of the note stages for a file of `ticksPerWhole`.
ConversionTiming timingFor(const MidiToScoreOptions& o, std::int32_t ticksPerWhole);

}  // namespace conversion::midi_to_score
