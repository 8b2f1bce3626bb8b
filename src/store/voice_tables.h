// Staff names and the MIDI settings of every voice of a score: port, channel and lock, the
// instrument, mute and solo, volume, pan and transposition.
//
// Each staff of a score part has names of its own or those of an instrument part of the score's
// PartTable, and four voices of VoiceSettings. Voices that share a (port, channel) pair play on
// one MIDI channel, so a change to one voice is copied to every voice on its pair in every score
// part ("propagation"); a voice keeps its own channel lock, which the channel use counts follow.
//
// Arguments: a row 0..3 whose selected score part is meant, a staff 0..35 below the score part's
// staff count (names: any staff 0..35), a voice 0..3 or kAllVoices. Bad arguments answer 0 (or
// null) and change nothing. kAllVoices acts on the voice range of the staff: voice 0 up to the
// last of the leading run of voices with a port and a channel, or voices 0..3 when that run is
// at most voice 0.
#pragma once

#include <array>
#include <cstdint>

#include "store/score_header.h"

namespace store {

inline constexpr int kAllVoices = 255;
inline constexpr std::uint8_t kUnassigned = 255;  // a port or channel not given yet
inline constexpr int kDrumChannel = 9;

// Staff names. The context forms read the row's score part and the context's PartTable; the
// other forms work on one StaffNameEntry and a PartTable of the caller's (a dialog's copy).
// GetStaffNames answers pointers to the staff's own name and abbreviation, or to the long and
// short name of its PartEntry.
int GetStaffNames(ScoreContext& ctx, int row, int staff, const char** name, const char** abbreviation);
// Own names; null leaves a name as it was (taking the PartEntry's text when the staff referred
// to one). The name keeps at most 127 characters, the abbreviation 15.
int SetStaffNames(ScoreContext& ctx, int row, int staff, const char* name, const char* abbreviation);
// Makes the staff take the names of a PartEntry (its own names are cleared).
int SetStaffPart(ScoreContext& ctx, int row, int staff, int partEntry);
int LookupStaffNames(StaffNameEntryRef entry, PartTableRef parts, const char** name, const char** abbreviation);
int StoreStaffNames(StaffNameEntryRef entry, PartTableRef parts, const char* name, const char* abbreviation);
int SetStaffPartIn(StaffNameEntryRef entry, PartTableRef parts, int partEntry);
// After the PartTable was replaced: name references and voice part bytes (of every score part's
// and every system's layout) that are not below the entry count become their remainder modulo
// the count. Nothing while the table is empty.
int ClampPartReferences(ScoreContext& ctx);

// Setters of voice settings; each propagates as the file header says unless noted.
// `portOrDevice` is a port (isPort 1) or a MIDI output device (isPort 0). A voice that comes onto
// a pair takes the settings of the first voice already on it.
int SetVoicePortChannel(ScoreContext& ctx, int row, int staff, int voice, int portOrDevice, int channel, int isPort);
int SetVoiceChannelLock(ScoreContext& ctx, int row, int staff, int voice, int lock);  // not propagated
int SetVoiceInstrument(ScoreContext& ctx, int row, int staff, int voice, int program);
int SetVoiceTransposition(ScoreContext& ctx, int row, int staff, int voice, int semitones);
int SetVoiceVolume(ScoreContext& ctx, int row, int staff, int voice, int volume);
int SetVoicePan(ScoreContext& ctx, int row, int staff, int voice, int pan);
// Muting a voice on the solo pair clears the solo.
int SetVoiceMute(ScoreContext& ctx, int row, int staff, int voice, int mute);
// flag 0 clears the solo. kAllVoices solos the staff: every voice of every other staff of the
// score is muted. A single voice with a pair makes that pair the solo pair and unmutes every
// voice on it. Neither is propagated.
int SetVoiceSolo(ScoreContext& ctx, int row, int staff, int voice, int flag);
int SetStaffPan(ScoreContext& ctx, int row, int staff, int pan);  // all four voices
// Two staves of a score part get pans +64 and -64, three 0, +64 and -64 (not propagated).
int SpreadPartPans(ScoreContext& ctx);
VoiceSettingsRef VoiceSettingsOf(ScoreContext& ctx, int row, int staff, int voice);  // voice 0..3

// On a score-part staff area, propagating within it only.
int SetVoiceInstrumentIn(ScorePartStaffAreaRef area, int staff, int voice, int program);
// Back to the PartEntry's instrument and transposition.
int ResetVoiceToPartDefaults(ScorePartStaffAreaRef area, int staff, int voice);
// Each voice of `target` takes the instrument choice of the same voice of `source`.
int CopyStaffInstruments(ScorePartStaffAreaRef area, int source, int target);

// Readers. kAllVoices reads voice 0.
int GetVoicePortChannel(ScoreContext& ctx, int row, int staff, int voice, int* outputDevice, int* channel);
int VoiceOutputDevice(ScoreContext& ctx, int row, int staff, int voice);
int VoiceChannel(ScoreContext& ctx, int row, int staff, int voice);
int IsVoiceChannelLocked(ScoreContext& ctx, int row, int staff, int voice);
// The own program, or the PartEntry's when the voice uses the part's instrument (0 for an entry
// index not below the count).
int VoiceInstrument(ScorePartStaffAreaRef area, PartTableRef parts, int staff, int voice);
int IsDrumChannelVoice(ScorePartStaffAreaRef area, int staff, int voice);
// Muted, or a solo is set and the voice is not on the solo pair.
int IsVoiceSilenced(ScoreContext& ctx, int row, int staff, int voice);
int IsVoiceSoloed(ScoreContext& ctx, int row, int staff, int voice);

struct VoiceSettingsView {
    int port = 0;
    int channel = 0;
    int program = 0;        // in force: own or the part's
    bool silenced = false;
    bool soloed = false;    // false when also silenced
    int volume = 0;
    int pan = 0;
    int transposition = 0;  // in force: own or the part's
};
int GetVoiceSettingsView(ScoreContext& ctx, int row, int staff, int voice, VoiceSettingsView& out);
// 1 when the two voices sound alike (program, silence, solo, volume, pan, transposition in
// force), also when either cannot be read.
int VoicesShareSettings(ScoreContext& ctx, int row, int staff, int voiceA, int voiceB);
// `voice`: the one voice of the staff with a port or channel, kAllVoices when none or several.
// Answers 1 when the voices with a port or channel do not all sound like the first of them.
int StaffVoiceSummary(ScoreContext& ctx, int row, int staff, int* voice);

// Which part staff (0..35) and voice has a stem in one system, or anywhere in a score part. The
// row is left on the given system, or on the score part.
using UsedVoiceTable = std::array<std::array<std::uint8_t, 4>, kMaxStaves>;
int UsedVoicesOfSystem(ScoreContext& ctx, int row, int scorePart, int page, int system, UsedVoiceTable& out);
int UsedVoicesOfScorePart(ScoreContext& ctx, int row, int scorePart, UsedVoiceTable& out);

// Tables of the context.
//
// Every voice of the row's score part: no port or channel, unlocked, the part's instrument and
// transposition, unmuted, volume 100, pan 0 (+30 and -30 staff by staff in a part without page
// header of exactly two staves).
int ResetScorePartVoices(ScoreContext& ctx, int row);
// ResetScorePartVoices for every score part, and the port values and port flag.
int ResetAllVoiceChannels(ScoreContext& ctx);
// Instruments, mute, volume, pan and transposition of every voice back to the defaults, ports
// and channels kept; no solo; port values 80, port flag 0.
int ResetVoiceSettings(ScoreContext& ctx);
// No rotation, no locked pairs, no solo; every voice without port and channel and unlocked.
int ResetChannelTables(ScoreContext& ctx);
// Gives every voice with stems that has no pair the next free pair of the rotation, after taking
// the pairs of all voices that are neither locked nor on the drum channel.
int AssignMidiChannels(ScoreContext& ctx);
// The next pair of the channel rotation that no locked voice uses (see StepChannelAndPort).
int NextFreeMidiChannel(ScoreContext& ctx, int* port, int* channel);

int SetSoloPair(ScoreContext& ctx, int port, int channel);  // port < 32, channel <= 15
int ClearSolo(ScoreContext& ctx);
// With a solo set: whether the pair is the solo pair; else `otherwise`.
int IsSoloPair(ScoreContext& ctx, int port, int channel, int otherwise);
// General volume of a port (80 for a null context or a port outside 0..31) and the general
// transposition (0 for a null context).
int GetPortValue(const ScoreContext* ctx, int port);
int SetPortValue(ScoreContext& ctx, int port, int value);
int GetPortFlag(const ScoreContext* ctx);
int SetPortFlag(ScoreContext& ctx, int value);

// The channel rotation: up through channels 0..15 of port 0, port 1 and on to the last chosen
// port, then back down, skipping the drum channel both ways.
void FirstChannelPosition(int& port, int& channel, int& direction);
void StepChannelAndPort(int& port, int& channel, int& direction);

}  // namespace store
