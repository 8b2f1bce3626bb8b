/*
 * Feeds the timer library's event ring from a cursor over the sequence and drives the timer
 * through starting, pausing, resuming and stopping. Start builds the cursor and ring, lets Refill
 * put the first batch and hands the ring over in a TimerStart; later Refill calls top up that same
 * ring until the cursor runs out. Seek is a Stop followed by a new Start, with the target tick
 * passed through the document's play position. StartFromNote uses no cursor and plays a ring
 * filled beforehand. Cursor, preview flag and pause flag together make up the state that IsStopped
 * and IsPlaying report.
 */
#include "midi/player/midi_player.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "framework/shell.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_cursor.h"
#include "midi/objects/midi_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/timer/timer_library.h"

namespace midi {
namespace {

// Command words carry the command in the top byte, which leaves the low 24 bits for a value; these
// two carry none.
constexpr std::uint32_t kStartMarkerWord = std::uint32_t{timer_command::kStartMarker} << 24;
constexpr std::uint32_t kResetWord = std::uint32_t{timer_command::kReset} << 24;
constexpr int kPreviewTickRate = 1000;  // ticks per second of a previewed note's ring
// 268,435,455 ms is about 74 hours, far longer than a previewed note, so no measure, beat or clock
// interval runs out during it.
constexpr std::uint32_t kNoReportMs = 0x0FFFFFFF;

// Passes false, so the consoles get no play-state or length notice from this stop.
void stopOnClose(CMidiPlayer& player) { player.Stop(false); }

TempoState tempoOf(const CMidDoc& doc, const CMidiSequence& sequence, std::int32_t tick) {
    TempoState t;
    t.ticksPerWhole = doc.GetTicksPerWhole();
    t.microsecondsPerQuarter = sequence.GetTempoAt(tick);
    t.smpte = doc.IsSmpteTiming();
    t.tickRate = doc.GetTickRate();
    return t;
}

}  // namespace

CMidiPlayer::CMidiPlayer(CMidDoc& document) : m_doc(document) {}

CMidiPlayer::~CMidiPlayer() = default;

// A mask of 6 is kept, while 0 and 7 both become 1. The new mask reaches the timer library with
// the next Start, Restart or StartFromNote; a running timer is not told.
void CMidiPlayer::SetOutputMask(std::uint32_t mask) { m_outputMask = mask == 0 || (mask & 1u) ? 1u : mask; }

QObject* CMidiPlayer::GetWindow() const { return m_window ? m_window : framework::shell().mainWindow(); }

void CMidiPlayer::notifyPlayState() {
    if (!m_doc.IsSuppressed()) m_doc.NotifyConsoles(kConsolePlayback, kHintPlayState, IsPlaying() ? 1 : 0);
}

void CMidiPlayer::notifyTempo() { m_doc.NotifyConsoles(kConsoleTempo, 0, m_doc.GetTickRate()); }

// A negative position other than kNoTime is returned unchanged, so callers clamp it to 0 before
// they ask for timing at that tick.
std::int32_t CMidiPlayer::startPosition() const {
    std::int32_t d = m_doc.GetPlayPosition();
    if (d == kNoTime) d = m_doc.GetPlayRangeStart();
    if (d == kNoTime) d = 0;
    return d;
}

// Ids of -1 mark entries the player makes itself, such as markers and tempo words, which stand for
// no single sequence event.
void CMidiPlayer::putEvent(std::int32_t tick, std::uint32_t forward, std::uint32_t backward, std::int32_t forwardId,
                           std::int32_t backwardId) {
    m_ring->put({tick, forward, backward, forwardId, backwardId});
}

// Keeps a pointer to the sequence for Restart and Seek, so the sequence must outlive their use.
// The first-measure tick rate is only stored, for Seek to pass back in. An earlier run is not
// stopped here; Seek calls Stop first.
void CMidiPlayer::Start(CMidiSequence& sequence, int firstMeasureTickRate, int unit, bool prime) {
    m_doc.SetStopOnClose(stopOnClose);
    TimerLibrary& library = timerLibrary();
    library.midiMessage(kResetWord, 0);
    m_doc.SetLastFollowValue(0);
    m_sequence = &sequence;
    m_tickRate = firstMeasureTickRate;
    m_unit = std::max(unit, 1);
    m_flagWord = 0;

    const std::int32_t d = startPosition();
    m_offset = 0;
    const CMeasureMap& map = m_doc.GetMeasureMap();
    const int measure = map.FindMeasure(d, 0);
    // The timer starts from the beginning of the measure while the cursor starts from the
    // position: tick 250 in a measure that begins at 192 gives a start tick of 192. A negative
    // position, or one in no measure, stands for itself.
    const std::int32_t measureStart = d < 0 || measure < 0 ? d : map.GetMeasureStart(measure);
    const std::int32_t measureLength = measure < 0 ? m_doc.GetTicksPerWhole() : map.GetMeasureLength(measure);

    const std::int32_t f = std::max(d, 0);
    sequence.ApplyTimingAt(f, 0, 0, 0);
    m_doc.SetTickRate(m_doc.GetTickRate());
    notifyTempo();
    m_doc.ChaseState(f, false, true);

    const std::int32_t lower = m_doc.GetPlayRangeStart() == kNoTime ? 0 : m_doc.GetPlayRangeStart();
    const std::int32_t upper = m_doc.GetPlayRangeEnd();
    m_cursor = std::make_unique<CMidiCursor>(sequence, 0, 0x7FFF, 0x3FFFF, f, lower, upper);
    m_cursorDone = false;
    m_ring = library.allocRing(kRingCapacity);
    m_lastDirection = m_ring->direction();
    // Put before the first Refill, so that it precedes the events in the ring. A primed player
    // gets no marker.
    if (!prime) putEvent(d + m_offset, kStartMarkerWord, kStartMarkerWord, -1, -1);

    // Nothing to play when the ring holds no more than the start marker once the cursor is done.
    const int markers = prime ? 0 : 1;
    // The result of Refill is not enough here: the marker alone makes the ring non-empty, and then
    // Refill answers 1.
    if (!Refill() || ((m_cursorDone || m_cursor->IsFinished()) && m_ring->size() <= markers)) {
        Stop(true);
        notifyPlayState();
        return;
    }

    const auto tickRate = static_cast<std::uint32_t>(std::max(m_doc.GetTickRate(), 1));
    TimerStart start;
    // Integer division: unit 1 at 192 ticks per second gives 5 ms. Rates above 1000 times the unit
    // would give 0, so the result is raised to 1.
    start.msPerTick = std::max<std::uint32_t>(static_cast<std::uint32_t>(m_unit) * 1000 / tickRate, 1);
    start.measureMs = static_cast<std::uint32_t>(std::max(measureLength, 0)) * 1000 / tickRate;
    start.beatMs = start.measureMs / static_cast<std::uint32_t>(std::max(m_doc.GetNumerator(), 1));
    // A power of 2 gives (32 >> 2) * 3 = 24 clocks per beat, the MIDI count for a quarter note; a
    // power of 3 gives 12. The clamp keeps the shift from being negative or reaching 0.
    start.midiClockMs = start.beatMs / static_cast<std::uint32_t>(std::max((32 >> std::clamp(m_doc.GetPower(), 0, 5)) * 3, 1));
    start.startTick = measureStart + m_offset;
    start.window = GetWindow();
    start.ring = m_ring;
    start.flagWord = m_flagWord;
    start.outputMask = m_outputMask;
    start.tempo = tempoOf(m_doc, sequence, f);
    // Priming loads the timer and moves it to the exact position without starting it or enabling
    // sound. Cursor and ring stay, so Restart can go on from here.
    if (prime) {
        library.setTimerData(start);
        library.goToTime(d + m_offset);
        m_paused = true;
    } else {
        library.enableSound(m_outputMask);
        library.startTimer(start);
        m_paused = false;
    }
    notifyPlayState();
}

// Tops up the ring in its current direction. A 0 means that nothing is left in the ring or ahead
// of the cursor, on which Start and Restart stop the player.
int CMidiPlayer::Refill() {
    if (!m_ring) return 0;
    const int direction = m_ring->direction();
    if (direction != m_lastDirection && m_cursor) {
        // Turned round: walk back to the last event put, so that it is not played twice.
        if (const auto last = m_ring->lastPut()) {
            for (;;) {
                // The event is read before the step, so when it matches the last one put, the
                // cursor has already moved beyond it.
                CMidiEvent* e = direction > 0 ? m_cursor->CurrentForward() : m_cursor->CurrentBackward();
                const int stepped = direction > 0 ? m_cursor->StepForward() : m_cursor->StepBackward();
                if (!stepped || (e && std::int32_t(std::uint32_t(e->GetOwnerNumber()) << 24 | e->GetKey(1)) ==
                                          last->forwardId))
                    break;
            }
        }
        m_lastDirection = direction;
    }
    // A preview has no cursor to read from, so only the ring's content decides.
    if (!m_cursor) return m_ring->isEmpty() ? 0 : 1;
    // The batch counts cursor steps, not entries: one step may put nothing, or up to four entries
    // when a marker is pending.
    for (int n = 0; n < kRefillBatch && !m_ring->isFull() && !m_cursorDone && !m_cursor->IsFinished(); ++n) {
        CMidiEvent* e = direction > 0 ? m_cursor->CurrentForward() : direction < 0 ? m_cursor->CurrentBackward() : nullptr;
        // The pending tick is cleared as it is taken, so each jump is announced once. The mask
        // keeps the tick out of the command byte: 768 is stored as 0x000300.
        if (const std::int32_t p = m_cursor->GetPendingMarkerTick(); p != kNoTime) {
            m_cursor->ClearPendingMarker();
            const std::uint32_t marker = std::uint32_t{timer_command::kPositionMarker} << 24 | (std::uint32_t(p) & 0xFFFFFF);
            putEvent(p - m_cursor->GetTimeOffset() + m_offset, marker, marker, -1, -1);
            const std::uint32_t tempoMarker = std::uint32_t{timer_command::kTempo} << 24 | 1;
            putEvent(p + m_offset, tempoMarker, tempoMarker, -1, -1);
            const std::uint32_t tempo = std::uint32_t{timer_command::kTempo} << 24 |
                                        (std::uint32_t(m_sequence->GetTempoAt(p)) & 0xFFFFFF);
            putEvent(p + m_offset, tempo, tempo, -1, -1);
        }
        if (e) {
            // Only forward play adds the cursor's time offset.
            const std::int32_t tick = e->GetAbsoluteTime() + (direction > 0 ? m_cursor->ForwardTimeOffset() : 0) + m_offset;
            std::uint32_t forward = e->GetShortMessage(1);
            std::uint32_t backward = e->GetShortMessage(-1);
            // A lyric puts no MIDI message; its entry carries the pass number at that time, for
            // both directions.
            if (e->IsMetaType(CMidiMetaEvent::kLyric))
                forward = backward = std::uint32_t{timer_command::kLyric} << 24 |
                                     (std::uint32_t(m_cursor->PassAt(e->GetAbsoluteTime())) & 0xFFFFFF);
            // An event needs a message for both directions; if either is 0 nothing is put, but the
            // cursor still moves on.
            if (forward && backward) {
                // The id packs the owner above a 24-bit key: owner 2 with key 60 gives 0x0200003C.
                // Refill looks for this id after a change of direction.
                const std::uint32_t owner = std::uint32_t(e->GetOwnerNumber()) << 24;
                putEvent(tick, forward, backward, std::int32_t(owner | (e->GetKey(1) & 0xFFFFFF)),
                         std::int32_t(owner | (e->GetKey(-1) & 0xFFFFFF)));
            }
        }
        const int stepped = direction > 0 ? m_cursor->StepForward() : m_cursor->StepBackward();
        if (!stepped) m_cursorDone = true;
    }
    // Entries still in the ring count as something to play, so the last events can drain after the
    // cursor is done.
    if (!m_ring->isEmpty()) return 1;
    if (m_cursorDone || m_cursor->IsFinished()) return 0;
    return (direction > 0 ? m_cursor->CurrentForward() : m_cursor->CurrentBackward()) ? 1 : 0;
}

// Leaves cursor, ring and document position alone, which is what lets Restart continue.
void CMidiPlayer::Pause() {
    TimerLibrary& library = timerLibrary();
    library.stopTimer();
    library.disableSound();
    m_paused = true;
    notifyPlayState();
    m_doc.PostFollowHalted();
}

// Clears the play position, so a caller that wants to start elsewhere must set it afterwards.
// Sequence, tick rate and unit survive, because Seek starts again with them.
void CMidiPlayer::Stop(bool notify) {
    TimerLibrary& library = timerLibrary();
    library.stopTimer();
    library.disableSound();
    m_preview = false;
    // Released only after the timer has been stopped, since the timer was given this ring to read.
    m_ring.reset();
    m_cursor.reset();
    m_cursorDone = false;
    m_offset = 0;
    m_paused = false;
    m_doc.SetPlayPosition(kNoTime);
    m_doc.SetTickRate(192);
    // Runs after the state is cleared, so the play-state notice carries 0.
    if (notify) {
        notifyPlayState();
        m_doc.NotifyConsoles(kConsolePlayback, kHintLengthChanged, m_doc.GetMidiDocLength());
    }
    m_doc.PostFollowHalted();
}

// Does nothing when stopped or in a preview started from a stopped player, as both lack a cursor.
// The ring is topped up before the timer starts, and an exhausted one ends in a full Stop.
void CMidiPlayer::Restart() {
    if (!m_cursor || !m_ring || !m_sequence) return;
    if (!Refill()) {
        Stop(true);
        return;
    }
    TimerLibrary& library = timerLibrary();
    library.midiMessage(kResetWord, 0);
    const std::int32_t position = startPosition();
    m_sequence->ApplyTimingAt(std::max(position, 0), 0, 0, 0);
    m_doc.SetTickRate(m_doc.GetTickRate());
    notifyTempo();
    const CMeasureMap& map = m_doc.GetMeasureMap();
    const int measure = map.FindMeasure(position, 0);
    const std::int32_t measureStart = position < 0 || measure < 0 ? position : map.GetMeasureStart(measure);
    TimerStart start;
    const auto tickRate = static_cast<std::uint32_t>(std::max(m_doc.GetTickRate(), 1));
    start.msPerTick = std::max<std::uint32_t>(static_cast<std::uint32_t>(m_unit) * 1000 / tickRate, 1);
    start.startTick = measureStart + m_offset;
    start.window = GetWindow();
    start.ring = m_ring;
    start.flagWord = m_flagWord;
    start.outputMask = m_outputMask;
    start.tempo = tempoOf(m_doc, *m_sequence, std::max(position, 0));
    library.enableSound(m_outputMask);
    library.startTimer(start);
    m_paused = false;
    notifyPlayState();
}

// Both range ends are allowed: with a range of 960 to 1920, tick 1920 is accepted and 500 is
// ignored. A bound of kNoTime does not limit.
void CMidiPlayer::Seek(std::int32_t tick) {
    if (m_doc.GetPlayRangeStart() != kNoTime && tick < m_doc.GetPlayRangeStart()) return;
    if (m_doc.GetPlayRangeEnd() != kNoTime && tick > m_doc.GetPlayRangeEnd()) return;
    if (!m_sequence) return;
    // Read before Stop, which clears the flag; the position is set after Stop, which would
    // otherwise erase it.
    const bool wasPaused = m_paused;
    Stop(false);
    m_doc.SetPlayPosition(tick);
    Start(*m_sequence, m_tickRate, m_unit, wasPaused);
}

// Expects a stopped player: a cursor left from an earlier Start would make Refill add sequence
// events to the preview's ring. With a null ring the reset and timing are applied but nothing
// starts.
void CMidiPlayer::StartFromNote(CMidiSequence& sequence, RingHandle ring, int tickRateValue, int unit) {
    m_doc.SetStopOnClose(stopOnClose);
    TimerLibrary& library = timerLibrary();
    library.midiMessage(kResetWord, 0);
    m_doc.SetLastFollowValue(0);
    m_sequence = &sequence;
    m_tickRate = tickRateValue;
    m_unit = std::max(unit, 1);
    m_flagWord = 0;
    m_offset = 0;
    sequence.ApplyTimingAt(0, 0, 0, 0);
    if (!ring) return;
    m_ring = std::move(ring);
    m_lastDirection = m_ring->direction();
    m_preview = true;
    m_paused = false;
    putEvent(0, kStartMarkerWord, kStartMarkerWord, -1, -1);
    TimerStart start;
    start.msPerTick = static_cast<std::uint32_t>(m_unit) * 1000 / kPreviewTickRate;
    start.measureMs = start.beatMs = start.midiClockMs = kNoReportMs;
    start.window = GetWindow();
    start.ring = m_ring;
    start.outputMask = m_outputMask;
    start.tempo.smpte = true;
    start.tempo.tickRate = kPreviewTickRate;
    library.enableSound(m_outputMask);
    library.startTimer(start);
}

void CMidiPlayer::SetHeldPreviewNote(int key, int channelKey) {
    m_heldKey = key;
    m_heldChannelKey = channelKey;
}

// A held key of -1 means no note is held, so a second call does nothing. The wait blocks the
// calling thread: a delay of 250 sleeps 25 ms, and one below 10 sleeps 0 ms.
void CMidiPlayer::EndPreviewNote(std::uint32_t mask, int delay) {
    if (m_heldKey < 0) return;
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay / 10));
    timerLibrary().stopNote(m_heldKey, m_heldChannelKey, mask);
    m_heldKey = -1;
}

}  // namespace midi
