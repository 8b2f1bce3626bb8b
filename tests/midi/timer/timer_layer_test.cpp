// The clock thread, MIDI thru and the input devices, with a clock moved by hand and fake device
// lists; the sequencer loopback where the machine has a sequencer.
#include <gtest/gtest.h>

#include <QObject>
#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "midi/ports/alsa_sequencer.h"
#include "midi/ports/capture_output.h"
#include "midi/ports/midi_input_devices.h"
#include "midi/timer/deferred_output.h"
#include "midi/timer/timer_layer.h"

namespace midi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Polls until the condition holds or two seconds pass.
template <class F>
bool eventually(F condition) {
    // The condition runs again and again on the test's thread, so it must be repeatable and do its
    // own locking where another thread writes the data.
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Checked once more, so that a change during the last sleep still counts.
    return condition();
}

class TimerLayerTest : public ::testing::Test {
protected:
    // The layer takes over ownership of the clock, so the plain pointer has to be fetched before
    // the move; afterwards `ownedClock` is empty. The pointer stays usable as long as the layer
    // keeps the clock. The declaration order of these members is what makes this work.
    std::unique_ptr<ManualTimerClock> ownedClock = std::make_unique<ManualTimerClock>();
    ManualTimerClock* clock = ownedClock.get();
    CaptureOutput output;
    QueueMessageSink sink;
    TimerLayer layer{std::move(ownedClock), output, sink};
    QObject window;
};

TEST_F(TimerLayerTest, ClockThreadSendsRingEventsWhenTheClockReachesThem) {
    RingHandle ring = layer.allocRing();
    TimerStart start;
    start.window = &window;
    start.ring = ring;
    layer.startTimer(start);
    // The events are put in after the start, so the running clock thread has to notice them by
    // itself. 0x643C90 is a note-on for key 60 with velocity 100, and 0x403C80 its note-off with
    // velocity 64.
    ring->put({0, 0x643C90, 0x3C80, 7, 8});
    ring->put({96, 0x403C80, 0x643C90, 8, 7});
    ASSERT_TRUE(eventually([&] { return output.messages().size() == 1; }));
    clock->set(499'000'000);
    // This is real time, not the clock moved by hand: at 499 ms, one millisecond before tick 96 is
    // due, the clock thread gets the chance to send too early before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(output.messages().size(), 1u);
    clock->set(500'000'000);
    ASSERT_TRUE(eventually([&] { return output.messages().size() == 2; }));
    EXPECT_EQ(output.messages()[1].dueNs, 500'000'000);
    EXPECT_EQ(output.messages()[1].bytes, (Bytes{0x80, 60, 64}));
}

TEST_F(TimerLayerTest, ImmediateMessagesFromAnyThreadReachTheOutput) {
    std::thread other([&] { layer.midiMessage(0x4007B0, 0); });
    // Joined before the notes are started, so the controller message is handed over first and the
    // order checked below is fixed.
    other.join();
    // 0x01 selects channel 1, hence the status 0x91. stopNote takes no velocity; its note-off goes
    // out with 64.
    layer.startNote(60, 90, 0x01, 0);
    layer.stopNote(60, 0x01, 0);
    ASSERT_TRUE(eventually([&] { return output.messages().size() == 3; }));
    const auto m = output.messages();
    EXPECT_EQ(m[0].bytes, (Bytes{0xB0, 7, 64}));
    EXPECT_EQ(m[1].bytes, (Bytes{0x91, 60, 90}));
    EXPECT_EQ(m[2].bytes, (Bytes{0x81, 60, 64}));
}

TEST_F(TimerLayerTest, ThruEchoesOnTheChosenChannelAndDropsActiveSensing) {
    // The echo replaces the channel in the low half of the status, so 0x90 comes out as 0x93. For
    // 0xF8 the low half is part of the message type, and changing it would make another message.
    layer.thru().setTarget(true, 0x1, 3);
    layer.onInput(Bytes{0xFE});
    layer.onInput(Bytes{0x90, 60, 100});
    layer.onInput(Bytes{0xF8});  // a clock tick: a system message keeps its status
    layer.thru().setTarget(false, 0x1, 3);
    layer.onInput(Bytes{0x90, 62, 100});
    // An empty task used as a barrier: the output is read right after it without polling, so it
    // must not return before the earlier input has gone through.
    layer.runOnClockThread([](TimerEngine&) {});
    const auto m = output.messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].bytes, (Bytes{0x93, 60, 100}));
    EXPECT_EQ(m[1].bytes, (Bytes{0xF8}));
}

class FakeInputs : public MidiInputBackend {
public:
    std::vector<std::string> names = {"Keys:port 0", "Pads:port 0", "Gone:port 0"};
    std::set<std::string> broken = {"Gone:port 0"};
    // Connections are noted with "+" and disconnections with "-", failed attempts included, so the
    // tests can check the order of the calls as well as the result.
    std::vector<std::string> calls;
    std::vector<std::string> deviceNames() const override { return names; }
    bool connect(const std::string& n) override {
        calls.push_back("+" + n);
        return !broken.count(n);
    }
    void disconnect(const std::string& n) override { calls.push_back("-" + n); }
};

TEST(MidiInputDevicesTest, OpensExactlyTheMaskAndKeepsFailedDevicesClosed) {
    FakeInputs fake;
    MidiInputDevices inputs(&fake);
    EXPECT_EQ(inputs.deviceCount(), 3);
    // Bit n of the mask stands for the device at place n of the name list. The result has just the
    // devices that really opened.
    EXPECT_EQ(inputs.open(0b111), 0b011u);  // the broken device stays closed
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"+Keys:port 0", "+Pads:port 0", "+Gone:port 0"}));
    fake.calls.clear();
    // The request is compared with what is open, 0b011, and not with the 0b111 asked for before;
    // otherwise the devices would be closed and opened again.
    EXPECT_EQ(inputs.open(0b011), 0b011u);  // the same devices again: nothing happens
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(inputs.open(0b010), 0b010u);
    // A different mask closes all open devices first and then opens the wanted ones, so the pads
    // are reopened although they were in both masks.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"-Keys:port 0", "-Pads:port 0", "+Pads:port 0"}));
    inputs.close();
    EXPECT_EQ(inputs.openMask(), 0u);

    // Without a backend there are no devices, and a request to open one yields an empty mask.
    MidiInputDevices none(nullptr);
    EXPECT_EQ(none.deviceCount(), 0);
    EXPECT_EQ(none.open(1), 0u);
}

TEST(MidiInputDevicesTest, StoredChoicesFollowTheirNamesAcrossRenumbering) {
    const std::vector<std::string> then = {"Keys:port 0", "Pads:port 0", "Synth:port 0"};
    // The names keep the places of their bits, with an empty string for a bit that isn't set. The
    // stored list can thus be matched to the mask by position.
    const std::vector<std::string> stored = namesForMask(0b101, then);
    EXPECT_EQ(stored, (std::vector<std::string>{"Keys:port 0", "", "Synth:port 0"}));
    // After a reboot the clients come in another order and the pads are unplugged.
    const std::vector<std::string> now = {"Synth:port 0", "Keys:port 0"};
    // Bit 0 stood for the keys, now at place 1, and bit 2 for the synth, now at place 0, so 0b101
    // becomes 0b011.
    EXPECT_EQ(maskFromStoredNames(0b101, stored, now), 0b011u);
    // Bit 0 has an empty name and bit 2 one that is no longer present; neither may fall back to
    // its old number, which could now be a different device.
    EXPECT_EQ(maskFromStoredNames(0b101, {"", "", "Gone:port 0"}, now), 0u);
    EXPECT_EQ(maskFromStoredNames(0b101, {}, now), 0b101u);  // no names stored yet: the mask stands
}

// An output that keeps what it is sent and the side levels it is given, in one list.
class RecordingOutput final : public DeviceOutput {
public:
    bool isOpen(int) const override { return true; }
    void send(int device, std::span<const std::uint8_t> bytes, std::int64_t) override {
        seen.push_back(std::to_string(device) + ":" + hex(bytes));
    }
    void setSideGains(int device, float left, float right) override {
        // std::to_string writes six decimals; the first four characters leave two of them, so
        // 0.25F is listed as "0.25".
        seen.push_back(std::to_string(device) + ":gains " + std::to_string(left).substr(0, 4) + " " +
                       std::to_string(right).substr(0, 4));
    }
    // Writes the bytes as decimal numbers with spaces between them: {0xB0, 7, 100} becomes "176 7
    // 100".
    static std::string hex(std::span<const std::uint8_t> bytes) {
        std::string s;
        for (std::uint8_t b : bytes) s += (s.empty() ? "" : " ") + std::to_string(b);
        return s;
    }
    std::vector<std::string> seen;
};

// Opening a score resets the channels and the port levels on the clock thread, which the window
// may wait for: none of it may wait for the synthesiser's sound font, and all of it reaches the
// synthesiser before the first note.
TEST(DeferredOutputTest, WhatIsSentBeforeTheOutputIsMadeWaitsForNothingAndReachesItBeforeANote) {
    // Holds back the making of the output until the test allows it, which stands for a slow start
    // of the synthesiser.
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    RecordingOutput* made = nullptr;
    DeferredOutput deferred([&]() -> std::unique_ptr<DeviceOutput> {
        released.wait();
        auto output = std::make_unique<RecordingOutput>();
        made = output.get();
        return output;
    });
    // Starts the making and returns at once. If it ran the function on this thread, the test would
    // stop here, because the release comes later.
    deferred.preload();
    // A note-on with velocity 0 is a note-off by the MIDI standard, so `silentOn` may be held back
    // like a controller, while `noteOn` needs the output.
    const std::uint8_t volume[] = {0xB0, 7, 100}, program[] = {0xC1, 5}, silentOn[] = {0x90, 60, 0},
                       noteOn[] = {0x90, 62, 90};
    // Run on a thread of its own, so that a call which waits for the output shows up as a timeout
    // and doesn't hang the test.
    std::future<bool> opening = std::async(std::launch::async, [&] {
        deferred.setSideGains(0, 0.25F, 1.0F);
        deferred.send(0, volume, 0);
        deferred.setSideGains(0, 0.5F, 1.0F);
        deferred.send(0, program, 0);
        deferred.send(0, silentOn, 0);
        return deferred.isOpen(0);
    });
    const bool returned = opening.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    std::future<void> note = std::async(std::launch::async, [&] { deferred.send(0, noteOn, 0); });
    // The release has to come before the assertion. If the test returned early without it, the
    // destructors of the futures from std::async would wait for threads that are themselves
    // waiting for the output.
    release.set_value();
    ASSERT_TRUE(returned) << "a message that sounds nothing waited for the output";
    EXPECT_TRUE(opening.get());
    note.get();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(deferred.get(), made);
    // The held messages arrive in their order, then the side gains, then the note. Of the two
    // gains set before, just the last, 0.50, is passed on.
    EXPECT_EQ(made->seen, (std::vector<std::string>{"0:176 7 100", "0:193 5", "0:144 60 0", "0:gains 0.50 1.00",
                                                    "0:144 62 90"}));
    deferred.setSideGains(0, 1.0F, 0.0F);
    EXPECT_EQ(made->seen.back(), "0:gains 1.00 0.00");
}

TEST(DeferredOutputTest, ANoteMakesItOnFirstUseOnceAndAFailedOutputClosesAndDropsWhatWasHeld) {
    int attempts = 0;
    RecordingOutput* made = nullptr;
    DeferredOutput deferred([&]() -> std::unique_ptr<DeviceOutput> {
        ++attempts;
        auto output = std::make_unique<RecordingOutput>();
        made = output.get();
        return output;
    });
    // Velocity 1 is the smallest that sounds, so this already makes the output, within the call
    // itself and without a preload.
    const std::uint8_t noteOn[] = {0x91, 60, 1};
    deferred.send(0, noteOn, 0);
    deferred.preload();  // made already: starts nothing
    EXPECT_EQ(attempts, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->seen, std::vector<std::string>{"0:145 60 1"});

    int failures = 0;
    DeferredOutput failing([&]() -> std::unique_ptr<DeviceOutput> {
        ++failures;
        return nullptr;
    });
    const std::uint8_t reset[] = {0xB0, 121, 0};
    failing.send(0, reset, 0);
    failing.setSideGains(0, 1.0F, 1.0F);
    // As long as the making hasn't been tried, the output counts as open. get() then forces the
    // attempt, and from its failure on the output reports closed.
    EXPECT_TRUE(failing.isOpen(0));
    EXPECT_EQ(failing.get(), nullptr);
    EXPECT_FALSE(failing.isOpen(0));
    // Neither a note nor a gain may start a second attempt: the count of failures stays at 1.
    failing.send(0, noteOn, 0);
    failing.setSideGains(0, 1.0F, 1.0F);
    EXPECT_EQ(failures, 1);
}

TEST(AlsaLoopbackTest, OurOutputPortReachesOurInputPort) {
    if (!std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq is missing)";
    std::string error;
    std::unique_ptr<AlsaSequencer> seq = AlsaSequencer::open(&error);
    ASSERT_TRUE(seq) << error;
    // The input handler may run on another thread, so the list it fills is guarded here and in the
    // polling below.
    std::mutex mutex;
    std::vector<Bytes> received;
    seq->startInput([&](std::span<const std::uint8_t> b) {
        std::lock_guard lock(mutex);
        received.emplace_back(b.begin(), b.end());
    });
    // Joins output 1 to the program's own input port, so that what is sent comes back without any
    // outside device.
    ASSERT_TRUE(seq->connectOutput(1, seq->inputPortName()));
    const Bytes sensing = {0xFE}, note = {0x90, 60, 100};
    // Sent before the note on purpose: once the note has arrived, a sensing byte that got through
    // would be in the list as well, and the count would be 2.
    seq->send(1, sensing, 0);
    seq->send(1, note, 0);
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return !received.empty();
    }));
    // Input is stopped before the list is read without the lock, so nothing more may be added from
    // here on.
    seq->stopInput();
    ASSERT_EQ(received.size(), 1u);  // active sensing is dropped
    EXPECT_EQ(received[0], note);
}

}  // namespace
}  // namespace midi
