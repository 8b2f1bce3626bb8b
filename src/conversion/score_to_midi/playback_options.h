// The process-wide options that change how a score becomes MIDI. They apply to every score;
// setting one to a new value re-creates the MIDI of the score whose command changed it.
#pragma once

#include "store/score_header.h"

namespace conversion {

struct PlaybackOptions {
    // A measure with notes lasts its time signature; off: as long as its notes, in whole beats.
    bool lockToTimeSignature = true;
    // Grace notes take their time from the note before them (across bar lines); off: from the
    // note they ornament.
    bool graceBeforeTheBeat = true;
    // Beamed eighth pairs play long-short.
    bool swing = false;
    // The neighbour of a trill lies a step above; off: a step below.
    bool trillsUp = true;
    // Plain notes only: no articulations, ornaments or fermatas (grace notes, swing and glissandi
    // stay). The MIDI file export switches it on around its write.
    bool removeArticulations = false;
    // Without the lock: a pickup, and the two parts of a measure that a bar line splits, last as
    // long as their notes instead of whole beats. Files written in page order switch it on around
    // their write; playback rounds them as always.
    bool splitMeasuresAsPrinted = false;
};

const PlaybackOptions& GetPlaybackOptions();

// Each setter answers 0 and does nothing when the value is already set; otherwise it stores the
// value and, with a score, answers CreateMidiOfScore's result (0 without one).
int SetLockToTimeSignature(bool on, store::ScoreContext* ctx);
int SetGraceNoteTiming(bool beforeTheBeat, store::ScoreContext* ctx);
int SetSwing(bool on, store::ScoreContext* ctx);
int SetTrillDirection(bool up, store::ScoreContext* ctx);
void SetRemoveArticulations(bool on);
void SetSplitMeasuresAsPrinted(bool on);

// The settings byte the options are kept in: bit 0x01 trills up, 0x02 lock, 0x04 grace notes
// before the beat, 0x40 swing; other bits are left as they are.
int PlaybackOptionBits(int settingsByte);
void ApplyPlaybackOptionBits(int settingsByte);

// Set when score to MIDI met a measure with more voices than its score part allows (the note
// entry's voice-limit mode); recognition clears it before a run and reads it afterwards.
bool GetVoiceOverflow();
void ClearVoiceOverflow();
void NoteVoiceOverflow();

// Restores the start-up values (tests).
void ResetPlaybackOptions();

}  // namespace conversion
