// The link table: every score that is open owns one MIDI document without windows of its own,
// which plays the score, follows it and exports it. The table ties a score (its header and the
// context its engine works on) to that document, creates and removes the documents, and offers
// the score document and the score view small entry points that find the linked document and
// forward a playback command, query or setting to it. Every entry point answers 0 (or does
// nothing) for a score without a linked document.
//
// Also here: the helpers that send a message at once, step MIDI channels and ports, and derive
// the MIDI document's name from the score's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "midi/document/mid_doc.h"

class QObject;

namespace store {
struct ScoreHeader;
struct ScoreContext;
}  // namespace store

namespace conversion {

// At most this many scores have a linked MIDI document; a later one plays nothing.
inline constexpr int kMaxLinkedScores = 20;

// ---- table ----
// While disabled, every lookup answers null (the store disables links around operations that
// must not touch the MIDI side). Answers whether links were enabled before.
bool SetMidiLinksEnabled(bool enable);
bool AreMidiLinksEnabled();
// The linked document, made current; with a context, it becomes the link's context.
midi::CMidDoc* FindLinkedMidiDoc(store::ScoreContext* ctx, store::ScoreHeader* header);
midi::CMidDoc* GetLinkedMidiDoc(store::ScoreHeader* header, store::ScoreContext* ctx);
store::ScoreContext* FindLinkedScoreContext(store::ScoreHeader* header);
// The score a linked document plays: its header, or null for a document of its own.
store::ScoreHeader* FindLinkedScoreHeader(const midi::CMidDoc* doc);
int CountLinkedMidiDocs();
// MIDI documents that belong to no score (those of opened MIDI files): a score's document always
// has its entry.
int CountFreeMidiDocs();
// 1 on success; 0 while links are disabled, when the score is linked already, when the table is
// full or the document cannot be made.
int CreateLinkedMidiDoc(store::ScoreHeader* header, store::ScoreContext* ctx);
bool RemoveLinkedMidiDoc(store::ScoreHeader* header);
// Removes every link (program exit, tests).
void RemoveAllLinkedMidiDocs();

// ---- forwarded commands and queries ----
// Tracks on unchosen ports move to the first chosen port; then pause while playing, else play
// from the position (kNoTime: from the document's play position, or the start).
int PlayPauseLinkedMidi(store::ScoreHeader* header, store::ScoreContext* ctx, std::int32_t position);
bool IsLinkedMidiPlaying(store::ScoreHeader* header, store::ScoreContext* ctx);
bool IsLinkedMidiIdle(store::ScoreHeader* header, store::ScoreContext* ctx);
bool CanPlayPauseLinkedMidi(store::ScoreHeader* header, store::ScoreContext* ctx);
int StopLinkedMidi(store::ScoreHeader* header, store::ScoreContext* ctx);
bool CanStopLinkedMidi(store::ScoreHeader* header, store::ScoreContext* ctx);
int RewindLinkedMidi(store::ScoreHeader* header, store::ScoreContext* ctx);
bool HasLinkedMidiDoc(store::ScoreHeader* header, store::ScoreContext* ctx);
// The linked document's Midi Devices dialog; it can open while the document neither plays nor
// records.
int OpenLinkedMidiDevices(store::ScoreHeader* header, store::ScoreContext* ctx);
bool CanOpenLinkedMidiDevices(store::ScoreHeader* header, store::ScoreContext* ctx);
// Opens or closes the playback console (mini: the Mini Console) on the score's document. For a
// score without a document nothing opens and no console counts as shown.
int ToggleLinkedConsole(store::ScoreHeader* header, store::ScoreContext* ctx, bool mini);
bool IsLinkedConsoleShown(store::ScoreHeader* header, store::ScoreContext* ctx, bool mini);
// Every channel on a port that is not among the chosen output devices moves to the first chosen one.
int ValidateLinkedMidiPorts(store::ScoreHeader* header, store::ScoreContext* ctx);
int SetLinkedLoopPlayback(store::ScoreHeader* header, store::ScoreContext* ctx, bool loop);
bool IsLinkedLoopPlayback(store::ScoreHeader* header, store::ScoreContext* ctx);
// Measures counted from 1: the range starts at measure `first` (unbounded for 1 or less) and
// ends after measure `last` (unbounded when it is below `first` or not positive).
int SetLinkedMidiPlayRange(store::ScoreHeader* header, store::ScoreContext* ctx, int first, int last);
int SetScoreFollowWindow(store::ScoreHeader* header, store::ScoreContext* ctx, QObject* window);
int AcknowledgeFollowMessage(store::ScoreHeader* header, store::ScoreContext* ctx);
// Writes the sequence as a Standard MIDI file (midi::MidiFileType) and clears the modified flag:
// the notes as written (no articulations or ornaments, for notation programs), or with `asPlayed`
// the notes as playback sounds them.
int SaveLinkedMidiFile(store::ScoreHeader* header, store::ScoreContext* ctx, const std::filesystem::path& path,
                       int fileType, bool asPlayed = false);
int SetLinkedMidiModified(store::ScoreHeader* header, store::ScoreContext* ctx, bool modified);
// The linked document takes the score's path and title with the file name's score or image
// extension (in any case) replaced by "mid"; only the file name changes.
int SetLinkedMidiDocTitle(store::ScoreHeader* header, store::ScoreContext* ctx, const std::filesystem::path& path,
                          const std::string& title);
std::filesystem::path GetLinkedMidiDocPath(store::ScoreHeader* header);
std::string GetLinkedMidiDocTitle(store::ScoreHeader* header);
// Unless suspended, repeats and endings of the measure map come from the link events again.
int RebuildLinkedMeasureMap(store::ScoreHeader* header, store::ScoreContext* ctx);
// Answers the argument; the measure map's rebuilds are suspended while it is false.
bool SetLinkedMeasureMapSuspended(store::ScoreHeader* header, store::ScoreContext* ctx, bool resume);
// The MIDI-created flag: clear until the score's MIDI was made once. While links are disabled
// every score counts as created.
bool IsLinkedMidiCreated(store::ScoreHeader* header, store::ScoreContext* ctx);
int SetLinkedMidiCreated(store::ScoreHeader* header, store::ScoreContext* ctx, bool created);
// Makes the score's MIDI when the flag is clear, then sets it.
int EnsureLinkedMidiCreated(store::ScoreHeader* header, store::ScoreContext* ctx);
// Makes the score's MIDI anew (the score-to-MIDI creation installs the maker).
int RefreshLinkedMidi(store::ScoreHeader* header, store::ScoreContext* ctx);
using LinkedMidiMaker = std::function<int(store::ScoreHeader*, store::ScoreContext*)>;
void SetLinkedMidiMaker(LinkedMidiMaker maker);
// The undo recording of the document; answers the old state; both edit lists are emptied.
bool SetLinkedEditRecording(store::ScoreHeader* header, store::ScoreContext* ctx, bool record);
// With a score: its document takes the option, makes its MIDI anew when the option changed and
// counts as created. With header and context both null: the option new documents start with.
int SetAllowOverlappingNotes(store::ScoreHeader* header, store::ScoreContext* ctx, bool allow);
// Creates the document when missing, then opens its instrument settings for every port and bank;
// 1 after OK.
int EditLinkedInstrumentSettings(store::ScoreHeader* header, store::ScoreContext* ctx);
// The score's general levels and transposition on the output. Creates the document when missing;
// each chosen output device d, in ascending order, takes level stateBytes[d] (0-100, both sides)
// in the port table and on the output (words 0x83, 0x84, 0x85); a device without a byte keeps its
// level. Then the document takes the transposition, sent for every channel (0x82, key 0xFFF).
int SendPortStates(store::ScoreHeader* header, store::ScoreContext* ctx, std::span<const std::uint8_t> stateBytes,
                   std::int8_t transposition);
// Creates the document when missing, empties its sequence and resets the output's states.
int ResetLinkedMidi(store::ScoreHeader* header, store::ScoreContext* ctx);
// Creates the document when missing; rebuilds the measure map and its repeats and applies the
// timing at tick 0.
int RebuildLinkedTiming(store::ScoreHeader* header, store::ScoreContext* ctx);

// ---- helpers on the current MIDI document ----
// Sends a short message at once on the current document's output and ports (without a document,
// the output-device mask of the settings). A channel message takes the document's current
// channel when it has one.
void SendMidiNow(std::uint32_t message);
// A note on / off at once (a console's or a keyboard's preview), on the current document's first
// chosen output device; SoundNote does nothing without a current document.
void SoundNote(int key, int velocity, int channel);
void SilenceNote(int key, int channel);
// The channel (and port) SendMidiNow gives channel messages; -1 for the message's own.
void SetCurrentMidiChannel(int port, int channel);
// The current document's player runs (paused or not).
bool IsCurrentMidiActive();
// Pauses the current document's playback (to free the sound device); 1 when it paused it.
int PauseCurrentMidi();
// Resumes the current document's paused playback.
void ResumeCurrentMidi();
// The open playback console shows the current document again.
void ReloadConsoleOfCurrentMidi();
// The score context of the current document's score; null for a document of its own.
store::ScoreContext* GetCurrentMidiScoreContext();
// The name of a program (instrument) or key (drum) in a name set, into the buffer of `length`
// bytes: at most length - 1 bytes (never half a character) and a terminating 0. Answers the bytes
// written, or -1 (an empty text) when the name is empty or the buffer holds no text.
int GetInstrumentNameText(int set, int program, char* buffer, int length);
int GetDrumNameText(int set, int key, char* buffer, int length);
// Start tick of the first link event at or after (staff index, page, system) in the track of
// that index of the current document; 0 without link events.
std::int32_t LinkTickOfPosition(int index, int page, int system);

// Channel rotation over the chosen output ports: next channel in the direction, skipping the
// drum channel 9; past channel 15 on the next port, and turning back at either end.
struct ChannelStep {
    int port = 0;
    int channel = 0;
    int direction = 1;
};
ChannelStep FirstChannelAndPort();
void StepChannelAndPort(int chosenPortCount, ChannelStep& step);

// The MIDI document's title from the score document's: cut after the first '.' with "mid"
// appended; a title without '.' is kept. The path does the same to its file name only, so a
// folder with a dot in its name stays as it is.
std::string MidiNameFromScoreName(const std::string& name);
std::filesystem::path MidiPathFromScorePath(const std::filesystem::path& path);
// A score or image file's path with its extension (any case) replaced by ".mid"; other paths
// are kept.
std::filesystem::path MidiPathForDocumentPath(const std::filesystem::path& path);

// Appends the file extensions of the document template of the kind bit (1 score, 2 MIDI,
// 4 image), each as ".ext", in the order of its filter; nothing without that template.
void CollectTemplateExtensions(unsigned kind, std::vector<std::string>& extensions);

// The name of a score made from a MIDI document: the path with the file name's MIDI or image
// extension (any case) replaced by ".enf" (other paths are kept), and the title without its
// extension with ".enf" appended.
struct ScoreName {
    std::filesystem::path path;
    std::string title;
};
ScoreName MakeScoreNameFromMidi(const std::filesystem::path& midiPath, const std::string& midiTitle);

}  // namespace conversion
