// The clock thread, MIDI thru and the input devices, with a clock moved by hand and fake device
// lists; the sequencer loopback where the machine has a sequencer.
#include <gtest/gtest.h>

#include <QObject>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "midi/ports/alsa_sequencer.h"
#include "midi/ports/capture_output.h"
#include "midi/ports/midi_input_devices.h"
#include "midi/timer/timer_layer.h"

namespace midi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Polls until the condition holds or two seconds pass.
template <class F>
bool eventually(F condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

class TimerLayerTest : public ::testing::Test {
protected:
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
    ring->put({0, 0x643C90, 0x3C80, 7, 8});
    ring->put({96, 0x403C80, 0x643C90, 8, 7});
    ASSERT_TRUE(eventually([&] { return output.messages().size() == 1; }));
    clock->set(499'000'000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(output.messages().size(), 1u);
    clock->set(500'000'000);
    ASSERT_TRUE(eventually([&] { return output.messages().size() == 2; }));
    EXPECT_EQ(output.messages()[1].dueNs, 500'000'000);
    EXPECT_EQ(output.messages()[1].bytes, (Bytes{0x80, 60, 64}));
}

TEST_F(TimerLayerTest, ImmediateMessagesFromAnyThreadReachTheOutput) {
    std::thread other([&] { layer.midiMessage(0x4007B0, 0); });
    other.join();
    layer.startNote(60, 90, 0x01, 0);
    layer.stopNote(60, 0x01, 0);
    ASSERT_TRUE(eventually([&] { return output.messages().size() == 3; }));
    const auto m = output.messages();
    EXPECT_EQ(m[0].bytes, (Bytes{0xB0, 7, 64}));
    EXPECT_EQ(m[1].bytes, (Bytes{0x91, 60, 90}));
    EXPECT_EQ(m[2].bytes, (Bytes{0x81, 60, 64}));
}

TEST_F(TimerLayerTest, ThruEchoesOnTheChosenChannelAndDropsActiveSensing) {
    layer.thru().setTarget(true, 0x1, 3);
    layer.onInput(Bytes{0xFE});
    layer.onInput(Bytes{0x90, 60, 100});
    layer.onInput(Bytes{0xF8});  // a clock tick: a system message keeps its status
    layer.thru().setTarget(false, 0x1, 3);
    layer.onInput(Bytes{0x90, 62, 100});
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
    EXPECT_EQ(inputs.open(0b111), 0b011u);  // the broken device stays closed
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"+Keys:port 0", "+Pads:port 0", "+Gone:port 0"}));
    fake.calls.clear();
    EXPECT_EQ(inputs.open(0b011), 0b011u);  // the same devices again: nothing happens
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(inputs.open(0b010), 0b010u);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"-Keys:port 0", "-Pads:port 0", "+Pads:port 0"}));
    inputs.close();
    EXPECT_EQ(inputs.openMask(), 0u);

    MidiInputDevices none(nullptr);
    EXPECT_EQ(none.deviceCount(), 0);
    EXPECT_EQ(none.open(1), 0u);
}

TEST(MidiInputDevicesTest, StoredChoicesFollowTheirNamesAcrossRenumbering) {
    const std::vector<std::string> then = {"Keys:port 0", "Pads:port 0", "Synth:port 0"};
    const std::vector<std::string> stored = namesForMask(0b101, then);
    EXPECT_EQ(stored, (std::vector<std::string>{"Keys:port 0", "", "Synth:port 0"}));
    // After a reboot the clients come in another order and the pads are unplugged.
    const std::vector<std::string> now = {"Synth:port 0", "Keys:port 0"};
    EXPECT_EQ(maskFromStoredNames(0b101, stored, now), 0b011u);
    EXPECT_EQ(maskFromStoredNames(0b101, {"", "", "Gone:port 0"}, now), 0u);
    EXPECT_EQ(maskFromStoredNames(0b101, {}, now), 0b101u);  // no names stored yet: the mask stands
}

TEST(AlsaLoopbackTest, OurOutputPortReachesOurInputPort) {
    if (!std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq is missing)";
    std::string error;
    std::unique_ptr<AlsaSequencer> seq = AlsaSequencer::open(&error);
    ASSERT_TRUE(seq) << error;
    std::mutex mutex;
    std::vector<Bytes> received;
    seq->startInput([&](std::span<const std::uint8_t> b) {
        std::lock_guard lock(mutex);
        received.emplace_back(b.begin(), b.end());
    });
    ASSERT_TRUE(seq->connectOutput(1, seq->inputPortName()));
    const Bytes sensing = {0xFE}, note = {0x90, 60, 100};
    seq->send(1, sensing, 0);
    seq->send(1, note, 0);
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return !received.empty();
    }));
    seq->stopInput();
    ASSERT_EQ(received.size(), 1u);  // active sensing is dropped
    EXPECT_EQ(received[0], note);
}

}  // namespace
}  // namespace midi
