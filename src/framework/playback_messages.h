// The playback messages: what the MIDI clock posts to the main window (0x506-0x510), what the main
// window posts to the score view that follows playback (0x601-0x607), and what the main window's
// handlers need of the current MIDI document. The MIDI side implements PlaybackDocument for its
// current document and keeps CurrentPlaybackDocument in step with it.
#pragma once

#include <QObject>
#include <cstdint>
#include <optional>

namespace framework {

// Posted by the MIDI clock to the main window.
inline constexpr std::uint32_t kMsgPlayPosition = 0x506;
inline constexpr std::uint32_t kMsgEventPlayed = 0x507;    // lParam track << 24 | event, or -1 after a reset
inline constexpr std::uint32_t kMsgEventsTaken = 0x508;
inline constexpr std::uint32_t kMsgRecordedInput = 0x509;
inline constexpr std::uint32_t kMsgLibraryPosition = 0x50A;
inline constexpr std::uint32_t kMsgLibraryTempo = 0x50B;
inline constexpr std::uint32_t kMsgLibraryProgram = 0x50C;
inline constexpr std::uint32_t kMsgLibraryVolume = 0x50D;
inline constexpr std::uint32_t kMsgLibraryPan = 0x50E;
inline constexpr std::uint32_t kMsgLibraryChannel = 0x510;

// Posted by the main window to the follow window: wParam the record offset in its staff block,
// lParam staff << 24 | page << 16 | system << 8 | staff-in-system (a lyric adds its line << 29).
inline constexpr std::uint32_t kMsgFollowNoteOn = 0x601;
inline constexpr std::uint32_t kMsgFollowNoteOff = 0x602;
inline constexpr std::uint32_t kMsgFollowSpanOn = 0x603;
inline constexpr std::uint32_t kMsgFollowSpanOff = 0x604;
inline constexpr std::uint32_t kMsgFollowHalted = 0x605;
inline constexpr std::uint32_t kMsgFollowLyric = 0x607;

// A played event as the follow posting sees it.
struct PlayedEvent {
    enum class Kind { Other, Start, End, Lyric };
    Kind kind = Kind::Other;     // Start: note-on or span start; End: note-off or span end; Lyric: meta type 5
    int key = 0;                 // 0 for events that are not notes
    std::uint16_t scoreRecordOffset = 0;  // summed over the parent link events; 0 when unlinked
    std::uint8_t position[3] = {0, 0, 0};  // page, system, staff-in-system of the score-link parent
    int scorePart = -1;                    // score part of the score-link parent; -1 without one
};

// A keypad input for the step-time keyboard: a key (Windows virtual-key code, as the keypad's
// table stores it) pressed, released or typed, or a keypad command 310-327.
struct KeypadMessage {
    enum class Kind { KeyDown, KeyUp, Char, Command };
    Kind kind = Kind::KeyDown;
    int code = 0;  // the key code, the character, or the command id
};

class StepKeyboard {
public:
    virtual ~StepKeyboard() = default;
    virtual void handleKeypadMessage(const KeypadMessage& m) = 0;
};

// What the main window's message handlers and the tool-window key routing need of the current
// MIDI document.
class PlaybackDocument {
public:
    virtual ~PlaybackDocument() = default;

    virtual void OnPlayPosition(std::uintptr_t wParam, std::intptr_t lParam) = 0;
    // Refills the clock's event buffer (rearm 1 after 0x508, 0 after each 0x507).
    virtual void OnEventsTaken(int rearm) = 0;
    virtual void OnRecordedInput(std::uintptr_t, std::intptr_t) {}
    virtual void OnLibraryPosition(std::uintptr_t wParam, std::intptr_t lParam) = 0;
    virtual void OnLibraryTempo(std::uintptr_t wParam, std::intptr_t lParam) = 0;
    virtual void OnLibraryProgram(std::uintptr_t wParam, std::intptr_t lParam) = 0;
    virtual void OnLibraryVolume(std::uintptr_t wParam, std::intptr_t lParam) = 0;
    virtual void OnLibraryPan(std::uintptr_t wParam, std::intptr_t lParam) = 0;
    virtual void OnLibraryChannel(std::uintptr_t wParam, std::intptr_t lParam) = 0;

    // Following in a score: the follow flag is set and the follow window exists.
    virtual bool isFollowing() const = 0;
    virtual QObject* followWindow() const = 0;
    // Whether follow messages are posted (switched off while too many wait unacknowledged).
    virtual bool followPosting() const = 0;
    virtual std::uint32_t lastFollowPosition() const = 0;
    virtual void setLastFollowPosition(std::uint32_t position) = 0;
    // Counts one posted follow message; may stop following and post 0x605 itself.
    virtual void OnFollowPosted() = 0;

    virtual int trackCount() const = 0;
    virtual bool hasTrack(int track) const = 0;
    // The event of a track at an index; none when the index is out of range.
    virtual std::optional<PlayedEvent> eventAt(int track, int index) const = 0;
    // The staff of a track (StaffVoiceOfTrack).
    virtual int staffOfTrack(int track) const = 0;

    // Step-time entry and the transport keys of the tool windows.
    virtual StepKeyboard* stepKeyboard() const { return nullptr; }
    virtual bool isStepRecording() const { return false; }
    virtual void Rewind() {}
    virtual void TogglePlay(int) {}
};

// The current MIDI document as the main window sees it; null while there is none.
PlaybackDocument* CurrentPlaybackDocument();
void SetCurrentPlaybackDocument(PlaybackDocument* doc);

}  // namespace framework
