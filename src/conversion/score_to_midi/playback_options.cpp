/*
 * Keeps one set of playback options and a voice overflow flag for the whole process. Four of the
 * options go through a shared helper that remakes the MIDI of the given score when the value
 * really changes, and the same four are packed into and read from a settings byte. The other ways
 * of changing options only store values, so MIDI already made stays as it was until something
 * creates it again.
 */
#include "conversion/score_to_midi/playback_options.h"

#include "conversion/score_to_midi/midi_creation.h"

namespace conversion {
namespace {

PlaybackOptions g_options;
bool g_voiceOverflow = false;

constexpr int kTrillsUpBit = 0x01;
constexpr int kLockBit = 0x02;
constexpr int kGraceBeforeBit = 0x04;
constexpr int kSwingBit = 0x40;

int change(bool PlaybackOptions::*field, bool value, store::ScoreContext* ctx) {
    if (g_options.*field == value) return 0;
    // Stored before the creation runs, which is not handed the options and so has to find the new
    // value here.
    g_options.*field = value;
    return ctx ? CreateMidiOfScoreWithProgress(*ctx, 0) : 0;
}

}  // namespace

// The reference is to the live options, so a caller that needs the values to hold still must copy
// them.
const PlaybackOptions& GetPlaybackOptions() { return g_options; }

bool GetVoiceOverflow() { return g_voiceOverflow; }
void ClearVoiceOverflow() { g_voiceOverflow = false; }
void NoteVoiceOverflow() { g_voiceOverflow = true; }

int SetLockToTimeSignature(bool on, store::ScoreContext* ctx) {
    return change(&PlaybackOptions::lockToTimeSignature, on, ctx);
}
int SetGraceNoteTiming(bool beforeTheBeat, store::ScoreContext* ctx) {
    return change(&PlaybackOptions::graceBeforeTheBeat, beforeTheBeat, ctx);
}
int SetSwing(bool on, store::ScoreContext* ctx) { return change(&PlaybackOptions::swing, on, ctx); }
int SetTrillDirection(bool up, store::ScoreContext* ctx) { return change(&PlaybackOptions::trillsUp, up, ctx); }
void SetRemoveArticulations(bool on) { g_options.removeArticulations = on; }
void SetSplitMeasuresAsPrinted(bool on) { g_options.splitMeasuresAsPrinted = on; }

int PlaybackOptionBits(int settingsByte) {
    // The four bits are cleared first so that an option now off does not survive from the old
    // byte: 0xFF with the start-up options gives 0xBF.
    int bits = settingsByte & ~(kTrillsUpBit | kLockBit | kGraceBeforeBit | kSwingBit);
    if (g_options.trillsUp) bits |= kTrillsUpBit;
    if (g_options.lockToTimeSignature) bits |= kLockBit;
    if (g_options.graceBeforeTheBeat) bits |= kGraceBeforeBit;
    if (g_options.swing) bits |= kSwingBit;
    return bits;
}

void ApplyPlaybackOptionBits(int settingsByte) {
    // A clear bit switches its option off, so a byte of 0 turns all four off and does not bring
    // back the start-up values.
    g_options.trillsUp = settingsByte & kTrillsUpBit;
    g_options.lockToTimeSignature = settingsByte & kLockBit;
    g_options.graceBeforeTheBeat = settingsByte & kGraceBeforeBit;
    g_options.swing = settingsByte & kSwingBit;
}

void ResetPlaybackOptions() {
    g_options = PlaybackOptions{};
    g_voiceOverflow = false;
}

}  // namespace conversion
