// The clock's engine under a clock moved by hand: send times from the exact tempo, the progress
// messages, the channel filter and the table of sounding notes.
#include <gtest/gtest.h>

#include <QObject>

#include "framework/playback_messages.h"
#include "midi/ports/capture_output.h"
#include "midi/timer/timer_engine.h"

namespace midi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The packed message has the status in the lowest byte, then key, velocity and port, so
// noteWord(0x90, 60, 100) is 0x643C90. The middle two bytes are simply the first and second data
// bytes, which is why controllers and program changes are built with it too.
constexpr std::uint32_t noteWord(int status, int key, int velocity, int port = 0) {
    return std::uint32_t(status) | std::uint32_t(key) << 8 | std::uint32_t(velocity) << 16 | std::uint32_t(port) << 24;
}

class TimerEngineTest : public ::testing::Test {
protected:
    // The order of these members matters: C++ initialises them as declared, and the engine is
    // built from the clock, output and sink, while the ring comes from the engine. The tests move
    // the clock and read the output and sink directly, so the engine must work on these same
    // objects.
    ManualTimerClock clock;
    CaptureOutput output;
    QueueMessageSink sink;
    TimerEngine engine{clock, output, sink};
    QObject window;
    RingHandle ring = engine.allocRing();

    // The tempo and the other fields keep their defaults, which give 384 ticks per whole note and
    // 500,000 us per quarter, or 192 ticks per second. The expected times below rest on that rate.
    TimerStart startAt(std::int32_t tick) {
        TimerStart s;
        s.startTick = tick;
        s.window = &window;
        s.ring = ring;
        return s;
    }
    // Moves the clock to each due time in turn until `ns`, as the clock thread would.
    void runUntil(std::int64_t ns) {
        // dispatchDue sends what is due and returns the time of the next work. The loop ends when
        // that time lies past `ns`, so the engine must return a later time once it has handled the
        // present one.
        for (;;) {
            const std::int64_t next = engine.dispatchDue();
            if (next > ns) break;
            clock.set(next);
        }
        // The last due time may lie before `ns`, so the clock is brought to `ns` itself and the
        // engine gets one more turn there. Tests that go on from this moment rely on it.
        clock.set(ns);
        engine.dispatchDue();
    }
    // Takes everything out of the sink, so messages with other ids are dropped and a second call
    // sees just what was posted in between. A test that needs several ids from one run has to read
    // the sink itself.
    std::vector<PostedMessage> posted(std::uint32_t id) {
        std::vector<PostedMessage> all;
        for (const PostedMessage& m : sink.takeAll())
            if (m.id == id) all.push_back(m);
        return all;
    }
};

TEST_F(TimerEngineTest, SendsAtExactTimesAndReportsEventsPlayedInOrder) {
    // An event holds its tick, the word to send, a second word, and the value reported once it has
    // played. The second word here is the matching note-off; it isn't sent, as the count of two
    // messages below shows.
    ring->put({0, noteWord(0x90, 60, 100), noteWord(0x80, 60, 0), 1 << 24 | 5, -1});
    ring->put({96, noteWord(0x80, 60, 64), noteWord(0x90, 60, 100), 1 << 24 | 6, -1});
    ring->put({96, commandWord(timer_command::kPositionMarker, 96), 0, -1, -1});
    engine.startTimer(startAt(0));
    runUntil(2'000'000'000);

    const auto sent = output.messages();
    ASSERT_EQ(sent.size(), 2u);
    // 96 ticks of 384 per whole note at 500,000 us per quarter: exactly half a second.
    EXPECT_EQ(sent[0].dueNs, 0);
    EXPECT_EQ(sent[0].bytes, (Bytes{0x90, 60, 100}));
    EXPECT_EQ(sent[1].dueNs, 500'000'000);
    EXPECT_EQ(sent[1].bytes, (Bytes{0x80, 60, 64}));

    const auto played = posted(framework::kMsgEventPlayed);
    ASSERT_EQ(played.size(), 2u);  // the marker (id -1) is not reported
    EXPECT_EQ(played[0].lParam, 1 << 24 | 5);
    EXPECT_EQ(played[1].lParam, 1 << 24 | 6);
    EXPECT_EQ(played[0].window, &window);
}

TEST_F(TimerEngineTest, NoDriftOverLongPlayAtTempoThatIsNotWholeMilliseconds) {
    // 480 ticks per quarter at 120 bpm: 1.0416... ms per tick; the old millisecond clock ran 4 % fast.
    TimerStart s = startAt(0);
    // 1920 ticks per whole note are 480 per quarter, so the events lie exactly 500 ms apart and
    // the last, number 199, is due at 99.5 s. A clock rounding each tick down to 1 ms would reach
    // it at 95.52 s.
    s.tempo.ticksPerWhole = 1920;
    // The remainder keeps the controller value within the seven bits of a MIDI data byte.
    for (int i = 0; i < 200; ++i) ring->put({i * 480, noteWord(0xB0, 1, i % 128), 0, -1, -1});
    engine.startTimer(s);
    runUntil(200'000'000'000);
    const auto sent = output.messages();
    ASSERT_EQ(sent.size(), 200u);
    EXPECT_EQ(sent[199].dueNs, 199LL * 500'000'000);
}

TEST_F(TimerEngineTest, EventsTakenPostedOnceUntilRearmed) {
    for (int i = 0; i < 4; ++i) ring->put({i * 10, noteWord(0xB0, 1, i), 0, -1, -1});
    engine.startTimer(startAt(0));
    // The events at ticks 0 and 10 are both taken by now, yet one message stands for them. The
    // event at tick 20 then adds none, since nobody has re-armed the message.
    runUntil(engine.timeOfTick(10));
    EXPECT_EQ(posted(framework::kMsgEventsTaken).size(), 1u);
    runUntil(engine.timeOfTick(20));
    EXPECT_TRUE(posted(framework::kMsgEventsTaken).empty());
    engine.rearmTaken();  // events were taken since the last post: it comes at once
    EXPECT_EQ(posted(framework::kMsgEventsTaken).size(), 1u);
    // The event at tick 30 is still waiting in the ring, so there is nothing new to report.
    engine.rearmTaken();  // nothing taken since
    EXPECT_TRUE(posted(framework::kMsgEventsTaken).empty());
}

TEST_F(TimerEngineTest, PlayPositionPostedOnlyWhileArmed) {
    // The ring stays empty in this test: the position messages depend on the running clock and not
    // on events.
    engine.startTimer(startAt(0));
    runUntil(10'000'000);
    auto first = posted(framework::kMsgPlayPosition);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].wParam, 0u);
    runUntil(300'000'000);
    EXPECT_TRUE(posted(framework::kMsgPlayPosition).empty());
    engine.rearmPeriod();  // more than a period has passed: the position comes at once
    runUntil(320'000'000);
    auto second = posted(framework::kMsgPlayPosition);
    ASSERT_EQ(second.size(), 1u);
    // The position is that of the re-arming at 300 ms, not of the end of the run: 300 * 192 / 1000
    // is 57.6, cut to 57. At 320 ms it would be 61.
    EXPECT_EQ(second[0].lParam, 300 * 192 / 1000);  // 192 ticks per second
}

TEST_F(TimerEngineTest, TempoInRingHalvesSpacingAndIsReported) {
    ring->put({0, noteWord(0xB0, 1, 0), 0, -1, -1});
    // The tempo change stands at tick 192, which the old tempo reaches after 1 s. The event at the
    // same tick is therefore still due at 1 s, and the new spacing shows from the next one on.
    ring->put({192, commandWord(timer_command::kTempo, 250000), 0, -1, -1});
    ring->put({192, noteWord(0xB0, 1, 1), 0, -1, -1});
    ring->put({288, noteWord(0xB0, 1, 2), 0, -1, -1});
    engine.startTimer(startAt(0));
    runUntil(5'000'000'000);
    const auto sent = output.messages();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].dueNs, 1'000'000'000);
    EXPECT_EQ(sent[2].dueNs, 1'250'000'000);  // 96 ticks at double speed
    const auto tempo = posted(framework::kMsgLibraryTempo);
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0].wParam, 0x100u);
    EXPECT_EQ(tempo[0].lParam, 250000);
}

// After the marker the ticks start again at 0 while the clock runs on, so tick 0 now means 2 s
// (384 ticks at 192 per second) and tick 96 means 2.5 s. Without the new reference point the
// events after the jump would look long overdue.
TEST_F(TimerEngineTest, JumpMarkerTripleRepositionsWithoutGap) {
    // A repeat at tick 384 back to tick 0: the marker is due where the music was.
    ring->put({384, commandWord(timer_command::kPositionMarker, 0), commandWord(timer_command::kPositionMarker, 0), -1, -1});
    // Both tempo commands stand at tick 0, so the second replaces the first before any tick
    // passes. The note-off 96 ticks later still comes after 500 ms.
    ring->put({0, commandWord(timer_command::kTempo, 1), 0, -1, -1});
    ring->put({0, commandWord(timer_command::kTempo, 500000), 0, -1, -1});
    ring->put({0, noteWord(0x90, 64, 90), 0, -1, -1});
    ring->put({96, noteWord(0x80, 64, 0), 0, -1, -1});
    engine.startTimer(startAt(0));
    runUntil(10'000'000'000);
    const auto sent = output.messages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].dueNs, 2'000'000'000);
    EXPECT_EQ(sent[1].dueNs, 2'500'000'000);
    const auto position = posted(framework::kMsgLibraryPosition);
    ASSERT_EQ(position.size(), 1u);
    EXPECT_EQ(position[0].lParam, 0);
}

TEST_F(TimerEngineTest, MuteAndTranspositionKeepNoteOffsMatchingWhatWasSent) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> before;  // commands before the notes
        std::vector<std::uint32_t> between;  // commands while the note sounds
        // The key given to the engine; the bytes below hold the key expected at the output.
        int key;
        Bytes on, off;  // empty: nothing sent
    };
    // In the 0x82 words the channel stands from bit 12 up and the transposition in the low byte as
    // a signed number, so 12 is an octave up and 0xF9 is -7. In the 0x81 words 0x80 mutes the
    // channel given from bit 12 up.
    const Case cases[] = {
        {"plain", {}, {}, 60, {0x90, 60, 100}, {0x80, 60, 64}},
        {"transposed up an octave", {0x82000000u | 0x000u << 12 | 12}, {}, 60, {0x90, 72, 100}, {0x80, 72, 64}},
        {"transposition changed while sounding",
         {0x82000000u | 12},
         {0x82000000u | 0xF9},  // -7
         60,
         {0x90, 72, 100},
         {0x80, 72, 64}},
        {"key pushed past 127 is dropped", {0x82000000u | 12}, {}, 120, {}, {}},
        {"muted channel", {0x81000000u | 0x80}, {}, 60, {}, {}},
        {"another channel muted", {0x81000000u | 1u << 12 | 0x80}, {}, 60, {0x90, 60, 100}, {0x80, 60, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        output.clear();
        // One engine serves all the cases, so the mutes and transpositions of the case before must
        // be undone first. The reset itself may send no message, or the counts below would be off.
        engine.midiMessage(commandWord(timer_command::kResetStates), 0);
        for (std::uint32_t w : c.before) engine.midiMessage(w, 0);
        engine.midiMessage(noteWord(0x90, c.key, 100), 0);
        // With the transposition changed from 12 to -7, a note-off worked out afresh would go to
        // key 53 and leave 72 sounding. The engine has to remember the key it sent.
        for (std::uint32_t w : c.between) engine.midiMessage(w, 0);
        engine.midiMessage(noteWord(0x80, c.key, 64), 0);
        const auto sent = output.messages();
        // A note that was muted or fell outside the key range must not produce a lone note-off
        // either.
        if (c.on.empty()) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].bytes, c.on);
        EXPECT_EQ(sent[1].bytes, c.off);
        EXPECT_EQ(engine.soundingNoteCount(), 0);
    }
}

// Left and right levels of a port: the louder side plays at full gain, the other at its share;
// a reset of the states centres them again.
TEST(TimerEngineSideLevels, TheBalanceOfTheTwoLevelsGoesToTheDevice) {
    struct GainsOutput final : DeviceOutput {
        bool isOpen(int) const override { return true; }
        void send(int, std::span<const std::uint8_t>, std::int64_t) override {}
        void setSideGains(int device, float left, float right) override {
            if (device == 2) gains = {left, right};
        }
        // Values that no real gain has, so a level that never reached the device would show.
        std::pair<float, float> gains{-1.0F, -1.0F};
    };
    ManualTimerClock clock;
    GainsOutput output;
    QueueMessageSink sink;
    TimerEngine engine{clock, output, sink};
    // The port goes from bit 12 up and the percentage below it; port 2 is the device the output
    // above listens for.
    const auto level = [&](std::uint8_t command, int percent) {
        engine.midiMessage(commandWord(command, 2u << 12 | std::uint32_t(percent)), 0);
    };
    level(timer_command::kPortLeftLevel, 80);
    level(timer_command::kPortRightLevel, 40);
    // The louder side is the measure: 80 against 40 gives 1.0 and 40 / 80 = 0.5. The shares used
    // here are exact in a float, so they can be compared with ==.
    EXPECT_EQ(output.gains, (std::pair{1.0F, 0.5F}));
    level(timer_command::kPortLeftLevel, 20);
    EXPECT_EQ(output.gains, (std::pair{0.5F, 1.0F}));
    // With both levels at 0 there is no louder side to divide by, and the result has to be silence
    // on both.
    level(timer_command::kPortRightLevel, 0);
    level(timer_command::kPortLeftLevel, 0);
    EXPECT_EQ(output.gains, (std::pair{0.0F, 0.0F})) << "both sides silent";
    level(timer_command::kPortLeftLevel, 250);
    EXPECT_EQ(output.gains, (std::pair{1.0F, 0.0F})) << "a level past 100 counts as 100";
    engine.midiMessage(commandWord(timer_command::kResetStates), 0);
    EXPECT_EQ(output.gains, (std::pair{1.0F, 1.0F}));
}

TEST_F(TimerEngineTest, StopOrPauseEndsEverySoundingNote) {
    // The unary plus turns each lambda into a plain function pointer. Each lambda has a type of
    // its own, and the braced list needs one common type.
    for (auto stop : {+[](TimerEngine& e) { e.stopTimer(); }, +[](TimerEngine& e) { e.disableSound(); },
                      +[](TimerEngine& e) { e.midiMessage(commandWord(timer_command::kReset), 0); }}) {
        output.clear();
        // The note-off at tick 384 lies 2 s ahead and isn't reached in a round, so it would still
        // be in the ring for the next one.
        ring->clear();
        ring->put({0, noteWord(0x90, 60, 100), 0, -1, -1});
        ring->put({0, noteWord(0x90, 64, 100), 0, -1, -1});
        ring->put({0, noteWord(0x91, 67, 100, 0), 0, -1, -1});
        ring->put({384, noteWord(0x80, 60, 0), 0, -1, -1});
        engine.startTimer(startAt(0));
        runUntil(100'000'000);
        EXPECT_EQ(engine.soundingNoteCount(), 3);
        stop(engine);
        // After the other two ways of stopping this ends the clock before the next round. It must
        // send no further note-offs: the six messages are three note-ons and one note-off for
        // each.
        engine.stopTimer();
        const auto sent = output.messages();
        ASSERT_EQ(sent.size(), 6u);
        // The order in which the notes are ended is left open, so the note-offs are compared as a
        // set. Each keeps its channel and carries the velocity 64.
        std::multiset<Bytes> offs;
        for (std::size_t i = 3; i < 6; ++i) offs.insert(sent[i].bytes);
        EXPECT_EQ(offs, (std::multiset<Bytes>{{0x80, 60, 64}, {0x80, 64, 64}, {0x81, 67, 64}}));
        EXPECT_EQ(engine.soundingNoteCount(), 0);
    }
}

TEST_F(TimerEngineTest, PauseAndResumeContinuesWhereTheClockStopped) {
    ring->put({0, noteWord(0xB0, 1, 0), 0, -1, -1});
    ring->put({192, noteWord(0xB0, 1, 1), 0, -1, -1});
    engine.startTimer(startAt(0));
    runUntil(400'000'000);  // tick 76.8
    engine.stopTimer();
    clock.set(5'000'000'000);
    // Although tick 0 is passed, the engine continues from its stored position 76. The 116 ticks
    // left take about 604 ms; a fresh start at tick 0 would put the second event at 6 s.
    engine.startTimer(startAt(0));  // the measure start, as the player passes it
    runUntil(10'000'000'000);
    const auto sent = output.messages();
    ASSERT_EQ(sent.size(), 2u);
    // 192 - 76 ticks remain after the resume (the position is kept in whole ticks).
    EXPECT_EQ(sent[1].dueNs, 5'000'000'000 + (192 - 76) * 1'000'000'000LL / 192);
}

TEST_F(TimerEngineTest, ProgramAndControllersPlayedAreReportedWithTheirKey) {
    // Port 1 and channel 3 form the key 0x13 of the reports. The program number travels in the
    // first data byte, a controller's value in the second.
    ring->put({10, noteWord(0xC3, 40, 0, 1), 0, -1, -1});
    ring->put({20, noteWord(0xB3, 7, 90, 1), 0, -1, -1});
    engine.startTimer(startAt(0));
    runUntil(1'000'000'000);
    // The sink is read directly because the order across different ids counts: the channel message
    // comes before the program or volume it belongs to.
    std::vector<std::pair<std::uint32_t, std::uintptr_t>> reports;
    for (const PostedMessage& m : sink.takeAll())
        if (m.id >= framework::kMsgLibraryProgram) reports.emplace_back(m.id, m.wParam);
    const std::vector<std::pair<std::uint32_t, std::uintptr_t>> expected = {
        {framework::kMsgLibraryChannel, 0x13}, {framework::kMsgLibraryProgram, 0x13 << 8 | 40},
        {framework::kMsgLibraryChannel, 0x13}, {framework::kMsgLibraryVolume, 0x13 << 8 | 90}};
    EXPECT_EQ(reports, expected);
}

}  // namespace
}  // namespace midi
