// Values shared by the MIDI object tree: list keys, track and channel sentinels, view hints and the
// range record that events and edit records report.
#pragma once

#include <climits>
#include <cstdint>

namespace midi {

// Key of an entry in a CEventList. Keys are 24-bit so that track << 24 | key names an event in one
// 32-bit word (the player's event ids); 0 is "none".
using ListKey = std::uint32_t;
inline constexpr ListKey kNoKey = 0;
// As a start key: begin at the list's first entry (walking forward) or last entry (backward).
inline constexpr ListKey kOpenKey = 0xFFFFFFFFu;

inline constexpr int kNoTrack = 127;              // track number: none, or all tracks
inline constexpr int kTrackCount = 127;           // track numbers 0..126 index the track array
inline constexpr std::uint16_t kNoChannelKey = 4095;  // channel key (port << 4 | channel): none or all
inline constexpr int kChannelSlots = 16;
inline constexpr int kNoChannelSlot = 16;         // GetChannelSlot of events without a channel
inline constexpr std::uint8_t kNoVoice = 255;
inline constexpr std::int32_t kNoTime = INT_MAX;  // open range end, no play position, no override

// Hint numbers of CMidDoc::NotifyViews.
enum MidiHint : int {
    kHintChannelInstrumentName = 9,
    kHintInstrumentSettings = 10,
    kHintLengthChanged = 17,
    kHintTrackSelection = 18,
    kHintEventChanged = 19,
    kHintEventsMoved = 20,
    kHintSelectionChanged = 21,
    kHintEventsRemoved = 22,
    kHintEventsInserted = 23,
    kHintTrackRemoved = 24,
    kHintTrackAdded = 25,
    kHintTrackChanged = 26,
    kHintSelectionRange = 28,
    kHintLyricLines = 32,
};

// Hint of the playback notices: the player started, paused or stopped (value 1 while playing).
inline constexpr int kHintPlayState = 12;

// Notice kinds of CMidDoc::NotifyConsoles.
enum ConsoleNotice : int {
    kConsoleTrackStrips = 0,
    kConsolePlayback = 1,    // hint kHintPlayState, or kHintLengthChanged after a stop
    kConsoleTempo = 2,       // value: the current tick rate
    kConsolePosition = 3,    // value: the play position
    kConsoleChannelStrip = 4,  // hint: first part << 8 | last part; value: the channel key (4095 all)
    kConsoleSlotUsed = 15,
    kConsoleSlotUnused = 16,
    kConsoleTrackRemoved = 24,
    kConsoleDocumentEmptied = 100,  // DeleteContents: the consoles of the document close
};

// The range record of GetExtent and GetBounds: for events start = end = the absolute tick.
struct MidiExtent {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t low = 0;
    std::int32_t high = 0;

    bool isEmpty() const { return start == 0 && end == 0 && low == 0 && high == 0; }
    bool operator==(const MidiExtent&) const = default;
};

}  // namespace midi
