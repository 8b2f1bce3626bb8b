// CMidiPlayer: plays a MIDI document's sequence through the MIDI clock. It walks the sequence with
// a CMidiCursor (repeats and jumps applied), keeps the clock's event ring filled as the clock
// reports events taken, and starts, pauses, re-times and stops the clock. Only the UI thread calls
// it; the clock answers through the posted messages the main window hands to the document.
//
// States: stopped (no cursor, no ring), playing, paused (cursor and ring kept), preview (a ring
// the caller filled, ended by the first events-taken report).
#pragma once

#include <cstdint>
#include <memory>

#include "midi/timer/event_ring.h"

class QObject;

namespace midi {

class CMidDoc;
class CMidiCursor;
class CMidiSequence;
class TimerLibrary;

class CMidiPlayer {
public:
    static constexpr int kRingCapacity = 4096;
    static constexpr int kRefillBatch = 100;  // events put per refill: keeps each UI-thread turn short

    explicit CMidiPlayer(CMidDoc& document);
    ~CMidiPlayer();
    CMidiPlayer(const CMidiPlayer&) = delete;
    CMidiPlayer& operator=(const CMidiPlayer&) = delete;

    // Plays from the document's position (else the range start, else 0). With `prime` the player
    // stays paused there, ready to resume.
    void Start(CMidiSequence& sequence, int firstMeasureTickRate, int unit, bool prime);
    // Puts up to 100 more events; 1 while something remains to play.
    int Refill();
    void Pause();
    // Resumes a paused player (or re-times a playing one) at the document's position.
    void Restart();
    void Stop(bool notify);
    // Ignored outside the play range; otherwise plays (or primes, when paused) from the tick.
    void Seek(std::int32_t tick);
    // Plays a ring the caller filled (a previewed note) at 1000 ticks per second.
    void StartFromNote(CMidiSequence& sequence, RingHandle ring, int tickRateValue, int unit);
    // Ends the held preview note after delay / 10 milliseconds.
    void EndPreviewNote(std::uint32_t mask, int delay);
    void SetHeldPreviewNote(int key, int channelKey);

    bool IsStopped() const { return !m_cursor && !m_preview; }
    bool IsPaused() const { return m_paused; }
    bool IsPlaying() const { return (m_cursor || m_preview) && !m_paused; }
    bool IsPreview() const { return m_preview; }
    bool HasCursor() const { return m_cursor != nullptr; }
    const RingHandle& GetRing() const { return m_ring; }
    std::int32_t GetPlayOffset() const { return m_offset; }

    bool GetLoop() const { return m_loop; }
    void SetLoop(bool loop) { m_loop = loop; }
    bool GetStartMarkerOption() const { return m_startMarkerOption; }
    void SetStartMarkerOption(bool on) { m_startMarkerOption = on; }
    std::int32_t GetStartMarkerValue() const { return m_startMarkerValue; }
    void SetStartMarkerValue(std::int32_t value) { m_startMarkerValue = value; }

    // Bit 0 the synthesiser, bit n the n-th sequencer output; 0, or a mask with bit 0, plays on the
    // synthesiser alone.
    std::uint32_t GetOutputMask() const { return m_outputMask; }
    void SetOutputMask(std::uint32_t mask);
    // The window that receives the clock's messages (the main window when none is set).
    void SetWindow(QObject* window) { m_window = window; }
    QObject* GetWindow() const;

private:
    void putEvent(std::int32_t tick, std::uint32_t forward, std::uint32_t backward, std::int32_t forwardId,
                  std::int32_t backwardId);
    std::int32_t startPosition() const;
    void notifyPlayState();
    void notifyTempo();

    CMidDoc& m_doc;
    RingHandle m_ring;
    std::unique_ptr<CMidiCursor> m_cursor;
    bool m_cursorDone = false;
    QObject* m_window = nullptr;
    bool m_paused = false;
    int m_tickRate = 192;
    int m_unit = 1;
    int m_heldKey = -1;
    int m_heldChannelKey = 0;
    bool m_loop = false;
    bool m_startMarkerOption = false;
    std::int32_t m_startMarkerValue = 0;
    CMidiSequence* m_sequence = nullptr;
    int m_lastDirection = 1;
    std::uint16_t m_flagWord = 0;
    std::uint32_t m_outputMask = 1;
    std::int32_t m_offset = 0;
    bool m_preview = false;
};

}  // namespace midi
