// CMidiCursor: the events of a range of tracks walked as one stream in time order, forward or
// backward, inside a window of ticks. Going forward it also walks the measure map and applies its
// repeats, endings and jumps, so a repeated section comes again (the cursor seeks back to its
// start and reports the time offset of the jump).
//
// Usage: the cursor starts between events; CurrentForward() is the next event (null until the
// first step when the start tick is 0). A walk takes the current event, then steps:
//     for (;;) { if (CMidiEvent* e = c.CurrentForward()) use(e); if (!c.StepForward()) break; }
//
// A cursor keeps the document's measure map locked for its life and changes its play marks
// (visit counts, pass bytes, taken jumps); one cursor walks a map at a time.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "midi/objects/midi_types.h"

namespace midi {

class CMeasureMap;
class CMidiEvent;
class CMidiSequence;
class CMidiTrack;

// One track's place in a walk: the gap between a backward event and a forward event.
class TrackCursor {
public:
    // Marks of the events at the two positions.
    static constexpr std::uint8_t kNoteOnMark = 0x01;
    static constexpr std::uint8_t kNoteOffMark = 0x02;

    explicit TrackCursor(CMidiTrack& track) : m_track(&track) {}

    // Moves the gap past the next event whose channel slot (16: none) has its bit in the mask.
    // 1 while there is a forward event.
    int StepForward(std::uint32_t slotMask);
    // Moves the gap back before the previous such event. 1 while there is a backward event.
    int StepBackward(std::uint32_t slotMask);
    // Places the gap so that backward time < tick <= forward time.
    void Seek(std::int32_t tick, std::uint32_t slotMask);

    CMidiTrack& GetTrack() const { return *m_track; }
    bool HasForward() const { return isEvent(m_forwardKey); }
    bool HasBackward() const { return isEvent(m_backwardKey); }
    CMidiEvent* GetForwardEvent() const;
    CMidiEvent* GetBackwardEvent() const;
    std::int32_t GetForwardTime() const { return m_forwardTime; }
    std::int32_t GetBackwardTime() const { return m_backwardTime; }
    std::uint8_t GetForwardMarks() const { return m_forwardMarks; }
    std::uint8_t GetBackwardMarks() const { return m_backwardMarks; }
    // The shift of a measure played again for a repeat-last-measure mark of a score-linked track.
    std::int32_t GetTimeOffset() const { return m_timeOffset; }

private:
    static constexpr ListKey kUnset = kNoKey;         // forward: not yet fetched (the gap is at the start)
    static constexpr ListKey kAtStart = 0xFFFFFFFEu;  // backward: nothing before the gap
    static constexpr ListKey kAtEnd = 0xFFFFFFFFu;    // forward: nothing after the gap
    static bool isEvent(ListKey key) { return key != kUnset && key != kAtStart && key != kAtEnd; }
    static std::uint8_t marksOf(const CMidiEvent& e);
    // A repeat-last-measure link just became the forward event: play the measure before it again.
    void repeatLastMeasure(CMidiEvent& marked);

    CMidiTrack* m_track;
    ListKey m_backwardKey = kAtStart;
    ListKey m_forwardKey = kUnset;
    std::int32_t m_backwardTime = 0;
    std::int32_t m_forwardTime = 0;
    std::uint8_t m_backwardMarks = 0;
    std::uint8_t m_forwardMarks = 0;
    std::int32_t m_repeatCounter = 0;
    std::int32_t m_timeOffset = 0;
};

class CMidiCursor {
public:
    // Bits of the slot mask beyond the 16 channel slots.
    static constexpr std::uint32_t kEventsWithoutChannel = 1u << 16;
    static constexpr std::uint32_t kAllSlots = 0x1FFFF;
    static constexpr std::uint32_t kWithTrackZero = 1u << 17;  // also track 0 when the first track is above 0
    static constexpr int kMaxRepeatLevels = 15;

    // Tracks first..last (cut to the sequence) that pass the filter (mask 0, or flags & mask ==
    // value); events of the slots in `slotMask` (0: all); the window lower..upper; a start tick
    // other than 0 places every track there.
    CMidiCursor(CMidiSequence& sequence, int firstTrack, int lastTrack, std::uint32_t slotMask, std::int32_t startTick,
                std::int32_t lowerTick, std::int32_t upperTick, std::uint16_t filterMask = 0,
                std::uint16_t filterValue = 0, bool repeats = true);
    ~CMidiCursor();
    CMidiCursor(const CMidiCursor&) = delete;
    CMidiCursor& operator=(const CMidiCursor&) = delete;

    // 1 while a current event exists (forward: and it is not past the upper tick).
    int StepForward();
    int StepBackward();
    // Null without a position; at the upper tick only note-offs play forward, at the lower tick
    // only note-ons backward.
    CMidiEvent* CurrentForward() const;
    CMidiEvent* CurrentBackward() const;
    void SeekAll(std::int32_t tick);
    void ChooseCurrent();
    // The repeat-last-measure shift of the track holding the forward position.
    std::int32_t ForwardTimeOffset() const;
    // The repeat pass that a tick plays in (1 the first time).
    int PassAt(std::int32_t tick) const;

    // The shift of the last repeat or jump (the new position minus where the music was).
    std::int32_t GetTimeOffset() const { return m_timeOffset; }
    // The start of the measure the last repeat or jump went to; kNoTime when none is pending.
    std::int32_t GetPendingMarkerTick() const { return m_pendingMarkerTick; }
    void ClearPendingMarker() { m_pendingMarkerTick = kNoTime; }
    bool IsFinished() const { return m_finished; }
    int GetCurrentMeasure() const { return m_currentMeasure; }
    int GetTrackCursorCount() const { return static_cast<int>(m_tracks.size()); }

private:
    struct RepeatLevel {
        std::uint8_t pass = 1;
        std::uint8_t count = 2;  // bits 0-6 the passes; bit 7 pushed over an unfinished level
        std::int32_t measure = 0;
        int passes() const { return count & 0x7F; }
    };
    static constexpr std::uint8_t kNestedLevel = 0x80;

    bool inWindow(std::int32_t t) const { return t >= m_lowerTick && t <= m_upperTick; }
    void pushRepeat(int measure);
    void popRepeat();
    // Walks the measures up to the new forward time t, applying repeats and jumps (see the
    // implementation). False when the walk finished the cursor.
    bool walkMeasures(std::int32_t t);
    int resolveJumps(int n, std::int32_t mEnd, std::int32_t t);
    int measureOfLowerTick() const;

    CMidiSequence& m_sequence;
    CMeasureMap& m_map;
    std::uint32_t m_slotMask;
    std::int32_t m_lowerTick;
    std::int32_t m_upperTick;
    bool m_repeats;
    bool m_finished = false;
    int m_backwardIndex = -1;
    int m_forwardIndex = -1;
    int m_previousMeasure = -1;
    int m_currentMeasure = 0;
    std::int32_t m_timeOffset = 0;
    std::int32_t m_pendingMarkerTick = kNoTime;
    bool m_backwardAtBound = false;
    bool m_forwardAtBound = false;
    int m_depth = 0;
    std::uint16_t m_stopMask = 0;
    std::array<RepeatLevel, kMaxRepeatLevels> m_levels{};
    std::vector<TrackCursor> m_tracks;
};

}  // namespace midi
