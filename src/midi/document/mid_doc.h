// CMidDoc: the state of one MIDI document that the MIDI object tree works on. It owns the
// sequence (with the undo and redo lists), the keyboard model and the channel states of every
// output channel, keeps the length, the selection range and the editing options, and passes
// every change on to its listeners as the numbered hints of the views and the consoles.
//
// MIDI objects find their document through CurrentMidiDoc (or the track they are given); every
// document operation makes its document current. A new document becomes current at once.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "midi/document/channel_state.h"
#include "midi/objects/keyboard.h"
#include "midi/objects/measure_map.h"
#include "midi/objects/midi_sequence.h"
#include "midi/ports/midi_output.h"
#include "midi/timer/timer_library.h"

class QObject;

namespace platform {
bool postWindowMessage(QObject* receiver, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam);
}

namespace midi {

class CMidiObject;
class CMidiPlayer;
class CMidiRecorder;
class MidDocPlayback;

// The hint object of NotifyViews: the track (kNoTrack: all), a value and the objects concerned.
struct CMidiHint {
    int track = 0;
    int value = 0;
    bool hasValue = false;
    CMidiObject* const* objects = nullptr;
    int count = 0;
    // Undo of changed events: the ranges they covered before.
    const MidiExtent* extents = nullptr;
    int extentCount = 0;
};

// One line of lyrics as playback shows it: its text from the start tick to the end tick (0 while
// open).
struct LyricLine {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::string text;
};

// What a MIDI document made for a score learns from that score. Documents that stand alone have
// none; the score link installs one.
class ScoreLinkInfo {
public:
    virtual ~ScoreLinkInfo() = default;
    // How notes are coloured: 0, 4, 5 black; 1, 3 by channel; 2 by voice.
    virtual int GetColorMode() const = 0;
    // Number of console strips (colours) the score gives.
    virtual int GetStripCount() const = 0;
    // Of the staff `staff` of score part `scorePart`: in `voice` the one of its four voices that
    // has a port or channel (255 when none or several); 1 when the voices with a port or channel
    // do not all sound like the first of them, else 0.
    virtual int StaffVoiceUse(int scorePart, int staff, int& voice) const = 0;
    // Colour of a voice as 0xRRGGBB.
    virtual std::uint32_t GetVoiceColor(int voice) const = 0;
    // The transposition (semitones) of entry `part` of the score's part table; 0 out of range.
    virtual int GetPartTransposition(int part) const {
        (void)part;
        return 0;
    }
    // Gives the staff `staff` of score part `scorePart` the name; false when there is no such staff.
    virtual bool SetStaffName(int scorePart, int staff, const std::string& name) const {
        (void)scorePart;
        (void)staff;
        (void)name;
        return false;
    }
};

// Receives what the views and consoles of a document are told.
class MidiDocListener {
public:
    virtual ~MidiDocListener() = default;
    virtual void OnViewHint(const void* sender, int hint, const CMidiHint* object) {
        (void)sender;
        (void)hint;
        (void)object;
    }
    virtual void OnConsoleNotice(int kind, int hint, std::int64_t value) {
        (void)kind;
        (void)hint;
        (void)value;
    }
};

class CMidDoc {
public:
    CMidDoc();
    ~CMidDoc();
    CMidDoc(const CMidDoc&) = delete;
    CMidDoc& operator=(const CMidDoc&) = delete;

    CMidiSequence& GetSequence() { return m_sequence; }
    const CMidiSequence& GetSequence() const { return m_sequence; }
    CKeyBoard& GetKeyboard() { return m_keyboard; }

    // ---- notification ----
    void AddListener(MidiDocListener* listener);
    void RemoveListener(MidiDocListener* listener);
    void NotifyViews(const void* view, int hint, const CMidiHint* object);
    void NotifyConsoles(int kind, int hint, std::int64_t value);
    // While set, views, consoles and the rebuild of the measure map are skipped.
    bool IsSuppressed() const { return m_suppress; }
    void SetSuppressed(bool suppress) { m_suppress = suppress; }
    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

    // ---- editing options ----
    bool IsUndoRecording() const { return m_undoRecording; }
    void SetUndoRecording(bool on) { m_undoRecording = on; }
    bool AllowsOverlappingNotes() const { return m_allowOverlaps; }
    void SetAllowOverlappingNotes(bool allow) { m_allowOverlaps = allow; }
    // The option new documents start with.
    static void SetDefaultAllowOverlappingNotes(bool allow);
    int GetSnapGrid() const { return m_snapGrid; }
    void SetSnapGrid(int ticks) { m_snapGrid = ticks; }
    bool IsSnapOn() const { return m_snapOn; }
    void SetSnapOn(bool on) { m_snapOn = on; }
    // The tick moved to the nearest grid line counted from the start of its measure.
    std::int32_t SnapToGrid(std::int32_t tick) const;
    // Start of the measure holding the tick; the tick itself while no measure holds it.
    std::int32_t MeasureStartAt(std::int32_t tick) const;

    // ---- length and selection range ----
    std::int32_t GetMidiDocLength() const { return m_length; }
    // With resize the measure map follows and, with notify, the views get hint 17.
    void SetMidiDocLength(std::int32_t length, bool resize = true, bool notify = true, const void* view = nullptr);
    void GrowLengthTo(std::int32_t tick);
    std::int32_t GetSelectionStart() const { return m_selectionStart; }
    std::int32_t GetSelectionEnd() const { return m_selectionEnd; }
    void SetSelectionRange(std::int32_t start, std::int32_t end) {
        m_selectionStart = start;
        m_selectionEnd = end;
    }
    // The end tick becomes the length, the sequence rebuilds the map from its tempo, time and
    // key signatures (and, linked to a score, marks its repeats), and the end tick becomes the
    // map's end. Nothing is rebuilt while suppressed.
    void RebuildMeasureMap();
    CMeasureMap& GetMeasureMap() { return m_measureMap; }
    const CMeasureMap& GetMeasureMap() const { return m_measureMap; }
    // The measures up to the one holding the sequence's last tick; 0 for an empty sequence.
    int GetMeasureCount() const;
    // Where the document's time ends: the end of its last measure once the map is built.
    std::int32_t GetEndTick() const { return m_endTick; }

    // ---- positions (kNoTime: none, or an open end) ----
    std::int32_t GetPlayPosition() const { return m_playPosition; }
    void SetPlayPosition(std::int32_t tick) { m_playPosition = tick; }
    std::int32_t GetPlayRangeStart() const { return m_playRangeStart; }
    std::int32_t GetPlayRangeEnd() const { return m_playRangeEnd; }
    void SetPlayRange(std::int32_t start, std::int32_t end) {
        m_playRangeStart = start;
        m_playRangeEnd = end;
    }

    // ---- timing ----
    // Ticks per whole note (the resolution) and ticks per second, each as set at tick 0
    // ("initial") and as in effect at the play position ("current").
    int GetTicksPerWhole() const { return m_ticksPerWhole; }
    int GetInitialTicksPerWhole() const { return m_initialTicksPerWhole; }
    int GetTickRate() const { return m_tickRate; }
    int GetInitialTickRate() const { return m_initialTickRate; }
    int GetNumerator() const { return m_numerator; }
    int GetInitialNumerator() const { return m_initialNumerator; }
    int GetPower() const { return m_power; }
    int GetInitialPower() const { return m_initialPower; }
    bool IsSmpteTiming() const { return m_smpteTiming; }
    int GetFramesPerSecond() const { return m_framesPerSecond; }
    void SetSmpteTiming(bool smpte, int framesPerSecond) {
        m_smpteTiming = smpte;
        m_framesPerSecond = framesPerSecond;
    }
    void SetCurrentTiming(int ticksPerWhole, int tickRate) {
        m_ticksPerWhole = ticksPerWhole;
        m_tickRate = tickRate;
    }
    void SetCurrentMeter(int numerator, int power) {
        m_numerator = numerator;
        m_power = power;
    }
    // The current values become the initial ones.
    void MakeCurrentTimingInitial();
    // Both values, sent to the output as command 0x87 (tick rate) / 0x88 (ticks per whole note)
    // with the value << 8 and the SMPTE flag.
    void SetTickRate(int ticksPerSecond);
    void SetTicksPerWhole(int ticks);
    // The timing values of a new or cleared sequence: 384 ticks per whole note and 192 ticks per
    // second, 4/4, no SMPTE timing; selection 0..0, no play position or range, length 0.
    void ResetTiming();

    // ---- score link ----
    bool IsScoreLinked() const { return m_scoreLink != nullptr; }
    const ScoreLinkInfo* GetScoreLink() const { return m_scoreLink; }
    // The link stays the caller's; null unlinks.
    void SetScoreLink(const ScoreLinkInfo* link) { m_scoreLink = link; }
    // Tracks of a linked score: track 0 is the conductor track; the voices of staff 0 take the
    // tracks from 1 on, as many as its voice count, those of staff 1 the next ones, and so on.
    // (The score link passes the score part as the staff and the staff's layout index as the
    // voice.) Asking for a voice grows the staff's count; kNoTrack past the last track number.
    static constexpr int kLinkedStaves = 32;
    int TrackOfStaffVoice(int staff, int voice);
    void StaffVoiceOfTrack(int track, int& staff, int& voice) const;
    // The score's voice use of the track's staff (ScoreLinkInfo::StaffVoiceUse); 0 and voice 255
    // without a linked score.
    int GetTrackVoiceUse(int track, int& voice) const;
    // The track's name (its name event only) becomes the name of the staff it plays in the linked
    // score; false without a score, a track or a name.
    bool SetStaffNameFromTrackName(int track) const;
    int GetStaffVoiceCount(int staff) const {
        return staff >= 0 && staff < kLinkedStaves ? m_staffVoiceCounts[static_cast<std::size_t>(staff)] : 0;
    }
    void ResetStaffVoiceCounts() { m_staffVoiceCounts.fill(0); }

    // ---- lyrics ----
    // Rebuilds the lyric lines of every track that holds lyrics, in play order (repeats
    // unfolded, each pass showing its verse); views get hint 32 unless suppressed.
    void BuildLyricLines();
    // Every line whose end is 0 ends where the next one starts (the last keeps 0).
    static void CloseLyricLines(std::vector<LyricLine>& lines);
    const std::vector<std::vector<LyricLine>>& GetLyricLines() const { return m_lyricLines; }
    bool AreLyricsBuilt() const { return m_lyricsBuilt; }

    // ---- channel slots and states ----
    // Note-ons counted per slot over all tracks, and the part of them added by channel edits.
    int GetSlotUseCount(int slot) const { return m_slotUse[static_cast<std::size_t>(slot & 15)]; }
    int GetSlotEditCount(int slot) const { return m_slotEdits[static_cast<std::size_t>(slot & 15)]; }
    void CountSlotUse(int slot, bool edit, int count = 1);
    // The new count of the slot.
    int UncountSlotUse(int slot, bool edit);
    // A key of port 32 or more counts as port 0: such a key must not reach another port's record.
    static int StateIndexOfKey(int key) { return portOfKey(key) < kOutputPorts ? key & 0x1FF : channelOfKey(key); }
    ChannelStateRecord& GetChannelState(int key) { return m_channelStates[static_cast<std::size_t>(StateIndexOfKey(key))]; }
    const ChannelStateRecord& GetChannelState(int key) const {
        return m_channelStates[static_cast<std::size_t>(StateIndexOfKey(key))];
    }
    std::int8_t GetTransposition() const { return m_transposition; }
    void SetTransposition(std::int8_t semitones) { m_transposition = semitones; }
    // While reading a file, channel keys stay as the file gives them: a slot's first note-on does
    // not move it to a free channel.
    bool AssignsChannelKeys() const { return m_assignChannelKeys; }
    void SetAssignsChannelKeys(bool assign) { m_assignChannelKeys = assign; }
    // Output ports of the player: bit n selects port n.
    std::uint32_t GetOutputMask() const { return m_outputMask; }
    void SetOutputMask(std::uint32_t mask) { m_outputMask = mask; }
    int GetCurrentChannel() const { return m_currentChannel; }
    int GetCurrentPort() const { return m_currentPort; }
    void SetCurrentChannel(int port, int channel) {
        m_currentPort = port;
        m_currentChannel = channel;
    }
    std::uint16_t GetSoloKey() const { return m_soloKey; }

    // The single unmuted channel of the selected ports (low 8 bits of the output mask), or 4095;
    // the result becomes the solo key.
    std::uint16_t GetSoloChannel();
    // Mutes every channel of the selected ports except the key, sending All Notes Off and the
    // channel flags for each.
    void SoloChannel(std::uint16_t key);
    void UnmuteAllChannels();
    // Port byte 255: the lowest selected port. Every channel key of the track whose port is not
    // selected keeps its channel and takes that port.
    void RemapTrackPorts(CMidiTrack& track, int portByte);
    void RemapTracksToSelectedPorts();
    // The Midi Devices command: the dialog on the document's masks; on OK the choice is applied.
    // Not while playing.
    bool CanChooseMidiDevices() const;
    void OnMidiDevices();
    // Reopens the inputs, stores both masks (here, in the player and recorder and in the settings),
    // moves channels of ports no longer chosen to the first chosen port, tells the consoles and
    // sends the output mask to the MIDI layer.
    void ApplyMidiDevices(std::uint32_t inputMask, std::uint32_t outputMask);

    MidiOutput& GetOutput() { return *m_output; }
    // The output stays the caller's; null restores the default, the MIDI clock's output.
    void SetOutput(MidiOutput* output);

    // ---- channel state chase ----
    // Sends program, volume and pan in effect at the tick (kNoTime: the play position) for every
    // channel key the tracks use, where they differ from the records or `force` is set; held values
    // are left alone. With a linked score at tick 0 and `fromScore`, transpositions come from the
    // score's parts.
    void ChaseState(std::int32_t tick, bool force, bool fromScore);
    // Chase without force, then the timing in effect at the tick (kNoTime: the position, or 0).
    void SyncStateAt(std::int32_t tick);
    // Resets every record (the program stays; the transposition too with `keepFromScore` while a
    // score is linked) after sending the chased state between two reset commands.
    void ResetChannelStates(bool keepFromScore);

    // ---- playback ----
    CMidiPlayer& GetPlayer() { return *m_player; }
    // Made when first asked for: it reads the stored choice of input ports.
    CMidiRecorder& GetRecorder();
    // Set by the player when it starts, so that a document closed while playing stops it first
    // (through this, a tool that never plays links none of the player's output).
    void SetStopOnClose(void (*stop)(CMidiPlayer& player)) { m_stopOnClose = stop; }
    // How new documents learn the output ports chosen last time (the program installs it at start);
    // without one, as in a tool that only reads files, they play on the first port.
    static void SetStoredOutputMaskReader(std::uint32_t (*reader)());
    // The document as the main window's handlers of the clock's messages see it.
    MidDocPlayback& GetPlaybackDocument() { return *m_playbackDocument; }
    // The clock's messages, handed on by the main window.
    void OnPlayPosition(std::uintptr_t wParam, std::int32_t tick);
    // `rearm` 1 for "events taken" (0x508), 0 after each played event (0x507).
    void OnEventsTaken(int rearm);
    void OnLibraryPosition(std::int32_t tick);
    void OnLibraryTempo(std::uintptr_t wParam, std::intptr_t lParam);
    void OnLibraryProgram(std::uintptr_t wParam, std::intptr_t lParam);
    void OnLibraryVolume(std::uintptr_t wParam, std::intptr_t lParam);
    void OnLibraryPan(std::uintptr_t wParam, std::intptr_t lParam);
    void OnLibraryChannel(std::uintptr_t wParam);

    // ---- following playback in a score ----
    // Counts a follow message posted; following stops at 40 waiting (and the follow window is told).
    bool OnFollowPosted();
    // Counts one acknowledged; following starts again at 20 or fewer waiting.
    bool OnFollowAcknowledged();
    bool IsFollowActive() const { return m_followActive; }
    int GetPendingFollowCount() const { return m_pendingFollow; }
    std::uint32_t GetLastFollowValue() const { return m_lastFollowValue; }
    void SetLastFollowValue(std::uint32_t value) { m_lastFollowValue = value; }
    QObject* GetFollowWindow() const { return m_followWindow; }
    // The poster comes with the window, so a program that never follows (a tool reading files)
    // links no message posting.
    void SetFollowWindow(QObject* window) {
        m_followWindow = window;
        m_postFollow = &platform::postWindowMessage;
    }
    // Tells the follow window of a linked score that playback halted (0x605).
    void PostFollowHalted();

    // ---- transport ----
    bool CanPlay() const;
    bool IsPlayEnabled() const { return CanPlay(); }
    bool IsStopEnabled() const;
    // Play-Pause: resume when paused, pause when playing, start when stopped.
    void OnPlayPause();
    void TogglePlay(bool refresh);
    void PlayFrom(std::int32_t value, bool prime, bool refresh);
    void PauseOrStop();
    void Stop();
    void StopAndResetPosition();
    void Rewind();
    bool IsShuttleOn() const { return m_shuttle; }
    void OnShuttle();

    // ---- contents ----
    // A new document: two tracks, tempo and 4/4, length 10000.
    bool InitNewBody();
    // Reads a MIDI file; false (the user told why) when it cannot be read.
    bool OpenBody(const std::filesystem::path& path);
    // After a load: conductor track, channel states reset and chased, tracks on the chosen ports.
    void AfterLoad();
    // Empties the document (the player stops first).
    void DeleteContents();

private:
    CMeasureMap m_measureMap;  // before the sequence, which uses it while it goes
    CMidiSequence m_sequence;
    CKeyBoard m_keyboard;
    std::vector<MidiDocListener*> m_listeners;
    ClockMidiOutput m_clockOutput;
    MidiOutput* m_output = &m_clockOutput;

    bool m_suppress = false;
    bool m_modified = false;
    bool m_undoRecording = true;
    bool m_allowOverlaps;
    bool m_snapOn = true;
    int m_snapGrid = 48;  // an eighth of the 384 ticks of a whole note

    std::int32_t m_length = 0;
    std::int32_t m_endTick = 0;
    std::int32_t m_selectionStart = 0;
    std::int32_t m_selectionEnd = 0;
    std::int32_t m_playPosition = kNoTime;
    std::int32_t m_playRangeStart = kNoTime;
    std::int32_t m_playRangeEnd = kNoTime;

    int m_ticksPerWhole = 384;
    int m_initialTicksPerWhole = 384;
    int m_tickRate = 192;
    int m_initialTickRate = 192;
    int m_numerator = 4;
    int m_initialNumerator = 4;
    int m_power = 2;
    int m_initialPower = 2;
    bool m_smpteTiming = false;
    int m_framesPerSecond = 0;

    const ScoreLinkInfo* m_scoreLink = nullptr;
    std::array<std::uint8_t, kLinkedStaves> m_staffVoiceCounts{};
    bool m_assignChannelKeys = true;
    std::vector<std::vector<LyricLine>> m_lyricLines;
    bool m_lyricsBuilt = false;

    std::array<int, 16> m_slotUse{};
    std::array<int, 16> m_slotEdits{};
    ChannelStateTable m_channelStates{};
    std::int8_t m_transposition = 0;
    std::uint16_t m_soloKey = 255;
    int m_currentChannel = -1;
    int m_currentPort = -1;
    std::uint32_t m_outputMask = 1;
    std::uint16_t m_reportKey = kNoChannelKey;

    std::unique_ptr<CMidiPlayer> m_player;
    std::unique_ptr<CMidiRecorder> m_recorder;
    std::unique_ptr<MidDocPlayback> m_playbackDocument;
    void (*m_stopOnClose)(CMidiPlayer& player) = nullptr;
    bool m_shuttle = false;
    bool m_followActive = true;
    int m_pendingFollow = 0;
    std::uint32_t m_lastFollowValue = 0;
    QObject* m_followWindow = nullptr;
    bool (*m_postFollow)(QObject* receiver, std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) = nullptr;
};

// The lyric setting: a high byte other than 0 hyphenates syllables (a '-' after each text that
// does not end in ' ' or '_'); with 0 a text "_" is dropped.
std::uint16_t GetLyricSetting();
void SetLyricSetting(std::uint16_t setting);

// The one document the MIDI object tree works on; null when there is none. It is also the
// document that receives the MIDI clock's messages.
CMidDoc* CurrentMidiDoc();
void SetCurrentMidiDoc(CMidDoc* document);
// Told whenever another document (or none) becomes current, as the consoles follow it. The
// answer removes the observer.
int AddCurrentMidiDocObserver(std::function<void(CMidDoc*)> observer);
void RemoveCurrentMidiDocObserver(int id);

}  // namespace midi
