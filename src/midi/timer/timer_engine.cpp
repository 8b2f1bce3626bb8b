/*
 * Plays timed events from a ring: it turns ticks into clock time, sends what is due to the device
 * output and posts progress to a window. startTimer() sets it running; each dispatchDue() call
 * then handles the events that are due and returns when it next has work. Song time hangs on one
 * anchor, a tick paired with a nanosecond time, which moves when tempo, speed or position changes
 * during play. Live calls and ring events share sendWord() and command(), so both meet the same
 * mutes, transpositions and table of sounding notes.
 */
#include "midi/timer/timer_engine.h"

#include <algorithm>

#include "framework/playback_messages.h"
#include "midi/ports/device_output.h"

namespace midi {
namespace {

constexpr std::uint8_t kMutedFlag = 0x80;
constexpr std::uint8_t kFullLevel = 100;

int channelMessageLength(std::uint8_t status) {
    const int kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

int systemMessageLength(std::uint8_t status) {
    switch (status) {
        case 0xF1:
        case 0xF3: return 2;
        case 0xF2: return 3;
        default: return 1;
    }
}

// The length of a tick is kept as a fraction, so no rounding error grows with the tick count. At
// 500000 microseconds per quarter and 1920 ticks per whole it is 2000000000 / 1920 ns. The lower
// limit of 1 matters because currentTick() divides by this value.
std::int64_t nanosecondsPerTickNumerator(const TempoState& t) {
    return t.smpte ? 1'000'000'000LL : std::int64_t{std::max(t.microsecondsPerQuarter, 1)} * 4000;
}

std::int64_t nanosecondsPerTickDenominator(const TempoState& t) {
    return t.smpte ? std::max(t.tickRate, 1) : std::max(t.ticksPerWhole, 1);
}

}  // namespace

TimerEngine::TimerEngine(const TimerClock& clock, DeviceOutput& output, MessageSink& sink)
    : m_clock(clock), m_output(output), m_sink(sink) {
    m_portLevel.fill(kFullLevel);
    m_leftLevel.fill(kFullLevel);
    m_rightLevel.fill(kFullLevel);
}

std::int64_t TimerEngine::timeOfTick(std::int32_t tick) const {
    // Speed A:B shortens a tick by B/A. With the anchor at tick 0, 500000 microseconds per
    // quarter, 1920 ticks per whole and speed 1:1, tick 480 falls 0.5 s after the anchor; at 2:1
    // it falls after 0.25 s. The products can exceed 64 bits, hence the wider type.
    const __int128 num = __int128{nanosecondsPerTickNumerator(m_tempo)} * m_speedB;
    const __int128 den = __int128{nanosecondsPerTickDenominator(m_tempo)} * m_speedA;
    const __int128 delta = __int128{std::int64_t{tick} - m_anchorTick} * num / den;
    return m_anchorNs + static_cast<std::int64_t>(delta);
}

std::int32_t TimerEngine::currentTick() const {
    if (!m_running) return m_position;
    const std::int64_t elapsed = m_clock.nowNs() - m_anchorNs;
    // The inverse of timeOfTick(), rounded down to a whole tick. It never answers a tick before
    // the anchor, and the result is capped at the largest 32-bit value.
    if (elapsed <= 0) return m_anchorTick;
    const __int128 num = __int128{nanosecondsPerTickNumerator(m_tempo)} * m_speedB;
    const __int128 den = __int128{nanosecondsPerTickDenominator(m_tempo)} * m_speedA;
    const __int128 ticks = __int128{elapsed} * den / num;
    return static_cast<std::int32_t>(std::min<__int128>(std::int64_t{m_anchorTick} + ticks, INT32_MAX));
}

void TimerEngine::anchorAt(std::int32_t tick, std::int64_t ns) {
    m_anchorTick = tick;
    m_anchorNs = ns;
}

void TimerEngine::post(std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam) {
    if (m_window) m_sink.post({m_window, id, wParam, lParam});
}

void TimerEngine::startTimer(const TimerStart& start) {
    const std::int64_t now = m_clock.nowNs();
    m_ring = start.ring;
    m_window = start.window;
    m_tempo = start.tempo;
    m_flagWord = start.flagWord;
    // A mask of 0 selects device 0 rather than silencing everything.
    m_outputMask = start.outputMask ? start.outputMask : 1;
    std::int32_t tick = start.startTick;
    // Starting again with the same ring resumes where it stopped: with a stored position of 700
    // and a start tick of 480, play goes on at 700. Another ring starts at its own start tick.
    if (m_ring && m_positionRing == m_ring.get()) tick = std::max(tick, m_position);
    if (m_ring) {
        // The start marker says where the music begins: no silent lead-in from the measure start.
        if (const auto front = m_ring->front();
            front && topByte(front->forwardWord) == timer_command::kStartMarker && front->tick > tick)
            tick = front->tick;
    }
    anchorAt(tick, now);
    m_running = true;
    m_soundOn = true;
    // Both progress messages start armed, and the first position report is due at once.
    m_periodArmed = true;
    m_nextPeriodNs = now;
    m_takenArmed = true;
    m_takenSincePost = false;
}

void TimerEngine::setTimerData(const TimerStart& start) {
    if (m_running) {
        const std::int64_t now = m_clock.nowNs();
        // The tick must be read under the old tempo and anchored before play goes on; otherwise
        // the time already played would be counted at the new tempo and the position would jump.
        // While running, the start tick and flag word passed in are ignored.
        const std::int32_t tick = currentTick();
        m_tempo = start.tempo;
        anchorAt(tick, now);
        m_window = start.window;
        m_outputMask = start.outputMask ? start.outputMask : 1;
        if (start.ring) m_ring = start.ring;
        return;
    }
    m_ring = start.ring;
    m_window = start.window;
    m_tempo = start.tempo;
    m_flagWord = start.flagWord;
    m_outputMask = start.outputMask ? start.outputMask : 1;
    m_position = start.startTick;
    // Remembering which ring the position belongs to lets startTimer() tell a resume from a fresh
    // start.
    m_positionRing = m_ring.get();
}

void TimerEngine::goToTime(std::int32_t tick) {
    if (m_running) {
        anchorAt(tick, m_clock.nowNs());
        return;
    }
    m_position = tick;
    m_positionRing = m_ring.get();
}

void TimerEngine::stopTimer() {
    if (m_running) {
        // Read before m_running is cleared, because a stopped engine answers currentTick() from
        // m_position.
        m_position = currentTick();
        m_positionRing = m_ring.get();
        m_running = false;
    }
    endNotes(0xFFF, m_clock.nowNs());
}

void TimerEngine::enableSound(std::uint32_t outputMask) {
    m_soundOn = true;
    m_outputMask = outputMask ? outputMask : 1;
}

void TimerEngine::disableSound() {
    // The clock keeps running: dispatchEvent() goes on taking events, obeying commands and posting
    // progress, and only leaves out the MIDI messages.
    m_soundOn = false;
    endNotes(0xFFF, m_clock.nowNs());
}

void TimerEngine::silence() {
    m_running = false;
    endNotes(0xFFF, m_clock.nowNs());
    m_ring.reset();
    // With the ring forgotten, the next startTimer() cannot resume from the old position, unlike
    // after stopTimer().
    m_positionRing = nullptr;
}

void TimerEngine::startNote(int key, int velocity, int channelKey, std::uint32_t mask) {
    // Without a mask the device comes from the channel key, which is device * 16 + channel: 0x25
    // is device 2, channel 5. Velocity is kept at 1 or more, since 0 would turn the note-on into a
    // note-off.
    const std::uint32_t devices = mask ? mask : 1u << ((channelKey >> 4) & 31);
    const std::uint32_t word = std::uint32_t(0x90 | (channelKey & 15)) | std::uint32_t(key & 0x7F) << 8 |
                               std::uint32_t(std::clamp(velocity, 1, 127)) << 16;
    for (int d = 0; d < 32; ++d)
        if (devices >> d & 1u) sendWord(word, d, m_clock.nowNs(), false, 0);
}

void TimerEngine::stopNote(int key, int channelKey, std::uint32_t mask) {
    const std::uint32_t devices = mask ? mask : 1u << ((channelKey >> 4) & 31);
    const std::uint32_t word = std::uint32_t(0x80 | (channelKey & 15)) | std::uint32_t(key & 0x7F) << 8 | 64u << 16;
    for (int d = 0; d < 32; ++d)
        if (devices >> d & 1u) sendWord(word, d, m_clock.nowNs(), false, 0);
}

void TimerEngine::midiMessage(std::uint32_t word, std::uint32_t parameter) {
    const std::int64_t now = m_clock.nowNs();
    // The top byte decides the route: below kWordToMask it is a device number, equal to it the
    // parameter gives the devices as bits, and above it the word is a command for the engine
    // itself.
    const std::uint8_t top = topByte(word);
    if (top < kWordToMask) {
        sendWord(word, top, now, false, 0);
    } else if (top == kWordToMask) {
        const std::uint32_t devices = parameter ? parameter : 1;
        for (int d = 0; d < 32; ++d)
            if (devices >> d & 1u) sendWord(word, d, now, false, 0);
    } else {
        command(word, parameter, now, m_running ? currentTick() : m_position, false);
    }
}

void TimerEngine::rearmPeriod() { m_periodArmed = true; }

void TimerEngine::rearmTaken() {
    m_takenArmed = true;
    // The ring may have drained while the message was disarmed, so the conditions are tested at
    // once rather than at the next dispatch.
    maybePostTaken();
}

void TimerEngine::maybePostTaken() {
    if (!m_takenArmed || !m_takenSincePost || !m_ring) return;
    // Asks for more events only once the ring is at most half full, 2048 of 4096. Disarming then
    // keeps further requests back until rearmTaken() is called.
    if (m_ring->size() > m_ring->capacity() / 2) return;
    m_takenArmed = false;
    m_takenSincePost = false;
    post(framework::kMsgEventsTaken, 0, 0);
}

std::int64_t TimerEngine::dispatchDue() {
    if (!m_running || !m_ring) return kNeverNs;
    const std::int64_t now = m_clock.nowNs();
    std::int64_t next = kNeverNs;
    while (const auto front = m_ring->front()) {
        // The due time is worked out afresh for each event, because the one before may have been a
        // tempo change or a jump that moved the anchor.
        const std::int64_t due = timeOfTick(front->tick);
        if (due > now) {
            next = due;
            break;
        }
        m_ring->take();
        m_takenSincePost = true;
        // The event gets the time it was due, not the present time, so a late wake-up does not
        // shift the music that follows.
        dispatchEvent(*front, due);
        if (!m_running) return kNeverNs;
    }
    maybePostTaken();
    // A position report goes out only when the last one was answered by rearmPeriod() and
    // kPeriodNs has passed, so a slow window is not flooded.
    if (m_periodArmed && now >= m_nextPeriodNs) {
        m_periodArmed = false;
        m_nextPeriodNs = now + kPeriodNs;
        post(framework::kMsgPlayPosition, 0, currentTick());
    }
    if (m_periodArmed) next = std::min(next, m_nextPeriodNs);
    return next;
}

void TimerEngine::dispatchEvent(const TimerEvent& e, std::int64_t dueNs) {
    const std::uint32_t word = e.forwardWord;
    const std::uint8_t top = topByte(word);
    if (top < kWordToMask) {
        if (m_soundOn) sendWord(word, top, dueNs, true, e.tick);
    } else if (top == kWordToMask) {
        if (m_soundOn)
            for (int d = 0; d < 32; ++d)
                if (m_outputMask >> d & 1u) sendWord(word, d, dueNs, true, e.tick);
    } else {
        command(word, 0, dueNs, e.tick, true);
    }
    // An id of -1 asks for no report. Others are reported even with the sound off, and a lyric
    // passes its low 24 bits along.
    if (e.forwardId != -1) {
        const std::uintptr_t pass = top == timer_command::kLyric ? (word & 0xFFFFFF) : 0;
        post(framework::kMsgEventPlayed, pass, e.forwardId);
    }
}

void TimerEngine::sendBytes(int device, const std::uint8_t* bytes, std::size_t n, std::int64_t dueNs) {
    // Every message to a device passes this test, so a device outside the output mask gets
    // nothing, note-offs included.
    if (device < 0 || device >= kMaxOutputDevices || !(m_outputMask >> device & 1u) || !m_output.isOpen(device))
        return;
    m_output.send(device, std::span<const std::uint8_t>(bytes, n), dueNs);
}

void TimerEngine::sendWord(std::uint32_t word, int device, std::int64_t dueNs, bool fromRing, std::int32_t tick) {
    const auto status = static_cast<std::uint8_t>(word & 0xFF);
    if (status < 0x80 || device < 0 || device >= 32) return;
    // The word holds the status in its lowest byte and the two data bytes above it, each cut to 7
    // bits.
    const auto d1 = static_cast<std::uint8_t>((word >> 8) & 0x7F);
    const auto d2 = static_cast<std::uint8_t>((word >> 16) & 0x7F);
    if (status >= 0xF0) {
        const std::uint8_t bytes[3] = {status, d1, d2};
        sendBytes(device, bytes, static_cast<std::size_t>(systemMessageLength(status)), dueNs);
        return;
    }
    const int channel = status & 15;
    const int kind = status & 0xF0;
    const int key = device << 4 | channel;
    const bool noteOn = kind == 0x90 && d2 > 0;
    const bool noteOff = kind == 0x80 || (kind == 0x90 && d2 == 0);
    if (noteOn) {
        // Key 0 in the ring is the silent continuation of a tied note.
        if (fromRing && d1 == 0) return;
        if (m_flags[static_cast<std::size_t>(key)] & kMutedFlag) return;
        const int sent = d1 + m_transposition[static_cast<std::size_t>(key)] + m_allTransposition;
        if (sent < 0 || sent > 127) return;
        // The table is indexed by the key as written and holds the key as sent plus 1, with 0 for
        // silence. Key 60 transposed by 2 stores 63, so its note-off ends key 62 even if the
        // transposition has changed since.
        std::uint8_t& slot = sounding(device, channel, d1);
        // The same key struck again first ends its earlier note, which may have gone out at
        // another pitch and would then have no note-off left.
        if (slot) {
            const std::uint8_t off[3] = {static_cast<std::uint8_t>(0x80 | channel), static_cast<std::uint8_t>(slot - 1),
                                         64};
            sendBytes(device, off, 3, dueNs);
            --m_soundingCount;
        }
        int velocity = d2;
        if (const int level = m_portLevel[static_cast<std::size_t>(device)]; level != kFullLevel)
            velocity = std::clamp(velocity * level / 100, 1, 127);
        const std::uint8_t on[3] = {status, static_cast<std::uint8_t>(sent), static_cast<std::uint8_t>(velocity)};
        sendBytes(device, on, 3, dueNs);
        slot = static_cast<std::uint8_t>(sent + 1);
        ++m_soundingCount;
        return;
    }
    if (noteOff) {
        std::uint8_t& slot = sounding(device, channel, d1);
        if (!slot) return;  // nothing of that key sounds: it was muted, dropped or already ended
        const std::uint8_t off[3] = {status, static_cast<std::uint8_t>(slot - 1), d2};
        sendBytes(device, off, 3, dueNs);
        slot = 0;
        --m_soundingCount;
        return;
    }
    // Controllers 120 (all sound off) and 123 (all notes off) end the notes in the device, so the
    // table is cleared without separate note-offs.
    if (kind == 0xB0 && (d1 == 120 || d1 == 123)) {
        for (int k = 0; k < 128; ++k) {
            std::uint8_t& slot = sounding(device, channel, k);
            if (slot) --m_soundingCount;
            slot = 0;
        }
    }
    const std::uint8_t bytes[3] = {status, d1, d2};
    sendBytes(device, bytes, static_cast<std::size_t>(channelMessageLength(status)), dueNs);
    // Program, volume (7) and pan (10) are reported only when they come from the ring. The channel
    // message goes first, then the value with the key above it: volume 100 on key 0x25 gives
    // 0x2564.
    if (fromRing && (kind == 0xC0 || (kind == 0xB0 && (d1 == 7 || d1 == 10)))) {
        const std::uint32_t report = kind == 0xC0 ? framework::kMsgLibraryProgram
                                     : d1 == 7    ? framework::kMsgLibraryVolume
                                                  : framework::kMsgLibraryPan;
        const int value = kind == 0xC0 ? d1 : d2;
        post(framework::kMsgLibraryChannel, std::uintptr_t(key), 0);
        post(report, std::uintptr_t(key) << 8 | std::uintptr_t(value), tick);
    }
}

void TimerEngine::endNotes(int channelKey, std::int64_t dueNs) {
    // The count must match the filled slots exactly: if it fell to 0 too early, this shortcut
    // would leave notes sounding.
    if (m_soundingCount == 0) return;
    for (int device = 0; device < 32; ++device) {
        for (int channel = 0; channel < 16; ++channel) {
            // 0xFFF stands for all channels; any other value picks a single device and channel.
            if (channelKey != 0xFFF && channelKey != (device << 4 | channel)) continue;
            for (int k = 0; k < 128; ++k) {
                std::uint8_t& slot = sounding(device, channel, k);
                if (!slot) continue;
                const std::uint8_t off[3] = {static_cast<std::uint8_t>(0x80 | channel),
                                             static_cast<std::uint8_t>(slot - 1), 64};
                sendBytes(device, off, 3, dueNs);
                slot = 0;
                --m_soundingCount;
            }
        }
    }
}

// The louder side plays at the port's level (the notes' velocities follow it), the other side
// at its share of that: the balance of the two levels.
void TimerEngine::applySideLevels(int device) {
    const auto i = static_cast<std::size_t>(device);
    // Levels 40 and 20 give gains 1.0 and 0.5, the same as 100 and 50, because only the ratio
    // counts here. Two zero levels are handled apart to avoid dividing by zero.
    const int loudest = std::max(m_leftLevel[i], m_rightLevel[i]);
    if (loudest == 0) m_output.setSideGains(device, 0.0F, 0.0F);
    else m_output.setSideGains(device, float(m_leftLevel[i]) / float(loudest), float(m_rightLevel[i]) / float(loudest));
}

void TimerEngine::command(std::uint32_t word, std::uint32_t parameter, std::int64_t dueNs, std::int32_t tick,
                          bool fromRing) {
    using namespace timer_command;
    const std::uint32_t value = word & 0xFFFFFF;
    // Commands aimed at a channel or port carry it in bits 12 to 23 and their value in the low
    // bits.
    const int key = static_cast<int>((word >> 12) & 0xFFF);
    switch (topByte(word)) {
        case kStartMarker:
        case kConsoleDefault: break;
        case kChannelFlags: {
            const auto flags = static_cast<std::uint8_t>(word & 0xFF);
            if (key == 0xFFF) m_flags.fill(flags);
            else if (key < kKeys) m_flags[static_cast<std::size_t>(key)] = flags;
            // Muting must end what already sounds, since the flag only stops new note-ons. The key
            // 0xFFF means all channels to endNotes() as well.
            if (flags & kMutedFlag) endNotes(key, dueNs);
            break;
        }
        case kTransposition: {
            // The low byte is signed: 0xFB is five semitones down. Notes already sounding keep
            // their pitch, and their note-offs still match through the table.
            const auto semitones = static_cast<std::int8_t>(word & 0xFF);
            if (key == 0xFFF) m_allTransposition = semitones;
            else if (key < kKeys) m_transposition[static_cast<std::size_t>(key)] = semitones;
            break;
        }
        case kPortLeftLevel:
        case kPortRightLevel:
            if (key < 32) {
                auto& side = topByte(word) == kPortLeftLevel ? m_leftLevel : m_rightLevel;
                side[static_cast<std::size_t>(key)] = static_cast<std::uint8_t>(std::min(word & 0xFF, 100u));
                applySideLevels(key);
            }
            break;
        case kPortLevel:
            if (key < 32) m_portLevel[static_cast<std::size_t>(key)] = static_cast<std::uint8_t>(std::min(word & 0xFF, 100u));
            break;
        case kResetStates:
            // Channel and port settings return to their defaults; tempo, speed, output mask and
            // sounding notes are left alone.
            m_flags.fill(0);
            m_transposition.fill(0);
            m_allTransposition = 0;
            m_portLevel.fill(kFullLevel);
            m_leftLevel.fill(kFullLevel);
            m_rightLevel.fill(kFullLevel);
            for (int device = 0; device < kMaxOutputDevices; ++device) applySideLevels(device);
            break;
        case kTickRate:
        case kTicksPerWhole: {
            // Tick and time are both taken under the old rate, before it is replaced, and become
            // the new anchor. Bits 8 to 23 hold the rate and bit 0 selects SMPTE timing: the value
            // 0x078000 means 1920 without SMPTE.
            const std::int32_t at = m_running ? currentTick() : tick;
            const std::int64_t atNs = m_running ? timeOfTick(at) : dueNs;
            const int n = static_cast<int>((value >> 8) & 0xFFFF);
            if (n <= 0) break;
            if (topByte(word) == kTickRate) m_tempo.tickRate = n;
            else m_tempo.ticksPerWhole = n;
            m_tempo.smpte = word & 1;
            if (m_running) anchorAt(at, atNs);
            break;
        }
        case kTempo: {
            if (value < 4) break;  // tempo markers carry no time
            if (fromRing) {
                // Anchoring at the event's own tick and due time starts the new tempo exactly
                // there, however late the event is handled.
                anchorAt(tick, dueNs);
                m_tempo.microsecondsPerQuarter = static_cast<std::int32_t>(value);
                post(framework::kMsgLibraryTempo, 0x100, static_cast<std::intptr_t>(value));
            } else {
                if (m_running && parameter == 0xFFFFFFFFu) anchorAt(currentTick(), dueNs);
                m_tempo.microsecondsPerQuarter = static_cast<std::int32_t>(value);
            }
            break;
        }
        case kReset:
            endNotes(0xFFF, dueNs);
            post(framework::kMsgEventPlayed, 0, -1);
            break;
        case kTimeSignature:
            post(framework::kMsgLibraryTempo, 0x200, static_cast<std::intptr_t>(value & 0xFFFF00));
            break;
        case kPositionMarker:
            // The music continues at this tick (a repeat or a jump) from the time the marker was due.
            anchorAt(static_cast<std::int32_t>(value), dueNs);
            post(framework::kMsgLibraryPosition, 0, static_cast<std::intptr_t>(value));
            break;
        case kOutputMask:
            // The notes must end under the old mask; after the change sendBytes() would drop the
            // note-offs of devices no longer selected.
            endNotes(0xFFF, dueNs);
            m_outputMask = parameter;
            break;
        case kMoveKey: {
            const int from = key;
            const int to = static_cast<int>(word & 0xFFF);
            if (from >= kKeys || to >= kKeys) break;
            // Notes of the old key are ended first; then its flags and transposition are copied,
            // and the old key keeps its own.
            endNotes(from, dueNs);
            m_flags[static_cast<std::size_t>(to)] = m_flags[static_cast<std::size_t>(from)];
            m_transposition[static_cast<std::size_t>(to)] = m_transposition[static_cast<std::size_t>(from)];
            break;
        }
        case kSpeedRatio: {
            const int a = key;
            const int b = static_cast<int>(word & 0xFFF);
            // Both parts are used as divisors, one in each direction of the tick conversion, so
            // zero is refused. A ratio of 3:2 plays one and a half times as fast.
            if (a <= 0 || b <= 0) break;
            // Fixes the present tick before the ratio changes, so that only the time from here on
            // runs at the new speed.
            if (m_running) anchorAt(currentTick(), dueNs);
            m_speedA = a;
            m_speedB = b;
            break;
        }
        case kLyric: break;
        default: break;
    }
}

}  // namespace midi
