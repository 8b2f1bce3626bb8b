// The working part of the MIDI clock: it takes due events from the ring, filters channel
// messages (mute, transposition, port levels), keeps the table of sounding notes so that every
// note that was started is ended with the key that was sent, and posts the progress messages.
//
// Times come from the exact tempo: the time of a tick is computed from the last tempo anchor in
// one step, so no rounding adds up over a piece. The engine is single-threaded: the clock thread
// (TimerLayer) or a test calls it; every call reads the time from the injected clock.
#pragma once

#include <array>
#include <cstdint>

#include "midi/timer/message_sink.h"
#include "midi/timer/timer_clock.h"
#include "midi/timer/timer_library.h"

namespace midi {

class DeviceOutput;

class TimerEngine final : public TimerLibrary {
public:
    static constexpr std::int64_t kPeriodNs = 50'000'000;  // 0x506 at most every 50 ms: a console refresh rate

    TimerEngine(const TimerClock& clock, DeviceOutput& output, MessageSink& sink);

    void startTimer(const TimerStart& start) override;
    void setTimerData(const TimerStart& start) override;
    void goToTime(std::int32_t tick) override;
    void stopTimer() override;
    void enableSound(std::uint32_t outputMask) override;
    void disableSound() override;
    void startNote(int key, int velocity, int channelKey, std::uint32_t mask) override;
    void stopNote(int key, int channelKey, std::uint32_t mask) override;
    void midiMessage(std::uint32_t word, std::uint32_t parameter) override;
    void rearmPeriod() override;
    void rearmTaken() override;

    // Sends everything due by now and posts what is due; answers when to call again (kNeverNs:
    // not before the next call into the engine).
    std::int64_t dispatchDue();

    bool isRunning() const { return m_running; }
    // The tick the clock stands at now.
    std::int32_t currentTick() const;
    // The time a tick is due at under the current tempo anchor.
    std::int64_t timeOfTick(std::int32_t tick) const;
    const TempoState& tempo() const { return m_tempo; }
    std::uint32_t outputMask() const { return m_outputMask; }
    int soundingNoteCount() const { return m_soundingCount; }
    // Ends every sounding note and stops everything (shut-down, critical errors).
    void silence();

private:
    static constexpr int kKeys = 32 * 16;

    void anchorAt(std::int32_t tick, std::int64_t ns);
    void dispatchEvent(const TimerEvent& e, std::int64_t dueNs);
    // One message word to one device; `fromRing` words report programs and controllers played.
    void sendWord(std::uint32_t word, int device, std::int64_t dueNs, bool fromRing, std::int32_t tick);
    void command(std::uint32_t word, std::uint32_t parameter, std::int64_t dueNs, std::int32_t tick, bool fromRing);
    void sendBytes(int device, const std::uint8_t* bytes, std::size_t n, std::int64_t dueNs);
    void endNotes(int channelKey, std::int64_t dueNs);  // channelKey 0xFFF: all
    void applySideLevels(int device);
    void maybePostTaken();
    void post(std::uint32_t id, std::uintptr_t wParam, std::intptr_t lParam);
    std::uint8_t& sounding(int device, int channel, int key) {
        return m_sounding[static_cast<std::size_t>((device * 16 + channel) * 128 + key)];
    }

    const TimerClock& m_clock;
    DeviceOutput& m_output;
    MessageSink& m_sink;

    RingHandle m_ring;
    QObject* m_window = nullptr;
    TempoState m_tempo;
    std::uint16_t m_flagWord = 0;
    std::uint32_t m_outputMask = 1;
    bool m_running = false;
    bool m_soundOn = true;

    // Tempo anchor: the tick at a time; later ticks are timed from here.
    std::int32_t m_anchorTick = 0;
    std::int64_t m_anchorNs = 0;
    int m_speedA = 1;
    int m_speedB = 1;

    // Where a stopped or placed clock stands, and on which ring.
    std::int32_t m_position = 0;
    const EventRing* m_positionRing = nullptr;

    bool m_periodArmed = true;
    std::int64_t m_nextPeriodNs = 0;
    bool m_takenArmed = true;
    bool m_takenSincePost = false;

    std::array<std::uint8_t, kKeys> m_flags{};
    std::array<std::int8_t, kKeys> m_transposition{};
    std::int8_t m_allTransposition = 0;
    std::array<std::uint8_t, 32> m_portLevel{};
    // Left and right levels of each port (0-100): their balance goes to the device's audio.
    std::array<std::uint8_t, 32> m_leftLevel{};
    std::array<std::uint8_t, 32> m_rightLevel{};
    std::array<std::uint8_t, 32 * 16 * 128> m_sounding{};  // sent key + 1, 0 when silent
    int m_soundingCount = 0;
};

}  // namespace midi
