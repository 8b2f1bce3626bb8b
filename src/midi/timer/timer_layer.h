// The program's MIDI layer: the clock thread that plays the event ring through the output devices
// (the synthesiser as device 0, sequencer ports as devices 1-31), the immediate messages of every
// thread, and the MIDI input devices with MIDI thru. Every call from outside is queued to the
// clock thread, so only that thread touches the engine and the outputs.
//
// The thread sleeps to the absolute time the next event is due (no periodic tick), which keeps
// lateness well under a millisecond on Linux without real-time privileges.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/ports/device_masks.h"
#include "midi/ports/midi_input_devices.h"
#include "midi/timer/timer_engine.h"
#include "platform/midi_clock.h"

namespace midi {

class AlsaSequencer;
class FluidSynthOutput;

class TimerLayer final : public platform::MidiClockLayer, public TimerLibrary {
public:
    // A layer over the given clock, outputs and message sink (tests and the benchmark); `input`
    // may be null (no input devices).
    TimerLayer(std::unique_ptr<TimerClock> clock, DeviceOutput& output, MessageSink& sink,
               MidiInputBackend* input = nullptr);
    ~TimerLayer() override;

    // The program's layer: the synthesiser (through the audio system when there is one) and the
    // sequencer when there is one, with the output devices stored in the settings. The synthesiser
    // loads its sound font on first use, or ahead of it after preload(). Null when there is neither
    // a sound font nor a sequencer; `warning` tells what is missing.
    static std::unique_ptr<TimerLayer> createDefault(std::string* warning = nullptr);

    // ---- platform::MidiClockLayer ----
    QString name() const override;
    void stopAll() override;
    int inputDeviceCount() const override;
    std::uint32_t openInputDevices(std::uint32_t mask) override;
    void closeInputDevices() override;
    std::uint32_t storedInputMask() const override;
    void preload() override;

    // ---- TimerLibrary ----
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

    // MIDI thru: set by the UI thread; the input thread only reads this snapshot.
    MidiThru& thru() { return m_thru; }
    // An incoming message (the input thread, or a test): echoed when thru is on.
    void onInput(std::span<const std::uint8_t> bytes);
    // Runs `fn` on the clock thread and waits for it.
    void runOnClockThread(const std::function<void(TimerEngine&)>& fn);
    const TimerClock& clock() const { return *m_clock; }
    // The devices that can be chosen now, and the output devices of a new choice connected.
    MidiDeviceNames deviceNames() const;
    void openOutputs(std::uint32_t mask);

private:
    struct Owned;
    void post(std::function<void()> fn);
    void wake();
    void watchRing(const RingHandle& ring);
    void run();

    std::unique_ptr<Owned> m_owned;  // the program's outputs and sink; none in tests
    std::unique_ptr<TimerClock> m_clock;
    TimerEngine m_engine;
    std::unique_ptr<MidiInputDevices> m_inputs;
    MidiThru m_thru;
    QString m_name = QStringLiteral("FluidSynth");

    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<std::function<void()>> m_queue;
    bool m_woken = false;
    bool m_stop = false;
    std::vector<std::weak_ptr<EventRing>> m_rings;
    std::thread m_thread;
};

// Registers the program's layer with the start-up binding (BindTimerLibrary).
void registerTimerLayer();

// Sets the thru target of the bound layer from the MIDI thru option and the current MIDI
// document's output mask and current channel (UI thread: when the current document changes).
void refreshMidiThru();

}  // namespace midi
