// The player and the MIDI document driven by the clock's engine under a clock moved by hand, with
// the clock's messages handed back to the document as the main window does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include "framework/playback_messages.h"
#include "midi/document/mid_doc.h"
#include "midi/document/playback_document.h"
#include "midi/midi_fixture.h"
#include "midi/player/midi_player.h"
#include "midi/ports/capture_output.h"
#include "midi/smf/smf_reader.h"
#include "midi/timer/timer_engine.h"
#include "platform/window_messages.h"

namespace midi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A format-0 file at 96 ticks per quarter: `count` quarter notes (keys 60, 62, ...) one after
// another, after a program change to 5 on channel 1.
Bytes quarters(int count) {
    // Delta 0, then the program change. With the 8 bytes of each note and the 4 of the end mark,
    // the track takes 7 + 8 * count bytes, so 3 notes make 31.
    Bytes track = {0x00, 0xC1, 0x05};
    for (int i = 0; i < count; ++i) {
        const auto key = static_cast<std::uint8_t>(60 + 2 * i);
        // The note-on has delta 0 and the note-off delta 0x60, which is 96 ticks or one quarter.
        // Each note therefore starts on the tick where the one before it ends.
        for (std::uint8_t b : {std::uint8_t(0x00), std::uint8_t(0x91), key, std::uint8_t(100), std::uint8_t(0x60),
                               std::uint8_t(0x81), key, std::uint8_t(64)})
            track.push_back(b);
    }
    for (std::uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) track.push_back(b);
    // The track length is written in its lowest byte alone, so `count` may be at most 31 (7 + 8 *
    // 31 = 255).
    Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0,
                  static_cast<std::uint8_t>(track.size())};
    file.reserve(file.size() + track.size());
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

class PlayerTest : public ::testing::Test {
protected:
    PlayerTest() {
        setTimerLibraryOverride(&engine);
        doc.GetPlayer().SetWindow(&window);
    }
    ~PlayerTest() override {
        // The body runs before any member is destroyed, so the player stops while the engine, its
        // output and its sink still exist. The override is withdrawn after that.
        doc.GetPlayer().Stop(false);
        setTimerLibraryOverride(nullptr);
    }
    void load(const Bytes& file) {
        ASSERT_EQ(ReadMidiData(doc.GetSequence(), file).status, SmfReadReport::Status::kRead);
        doc.AfterLoad();
        // What loading sent or posted is dropped, so that a test sees just the messages of its own
        // playback.
        output.clear();
        sink.takeAll();
    }
    // Moves the clock to `ns` in 10 ms steps, handing every message to the document.
    void runUntil(std::int64_t ns) {
        // The first step is at the present time, so whatever is due now goes out before the clock
        // moves. From 10 s to 10.26 s this makes 27 steps.
        for (std::int64_t t = clock.nowNs(); t <= ns; t += 10'000'000) {
            clock.set(t);
            // A handled message may make the engine post more at the same instant, so dispatching
            // repeats until nothing is posted. The limit of 16 rounds keeps messages that go on
            // causing others from hanging the test.
            for (int round = 0; round < 16; ++round) {
                engine.dispatchDue();
                const auto posted = sink.takeAll();
                if (posted.empty()) break;
                for (const PostedMessage& m : posted) DispatchClockMessage(adapter, m.id, m.wParam, m.lParam);
            }
        }
    }
    std::vector<Bytes> notesSent() {
        std::vector<Bytes> notes;
        for (const CapturedMessage& m : output.messages())
            if ((m.bytes[0] & 0xE0) == 0x80) notes.push_back(m.bytes);
        return notes;
    }

    // The order of declaration matters: the engine is built from the clock, output and sink, and
    // the adapter from the document, so each follows what it refers to and is destroyed before it.
    ManualTimerClock clock;
    CaptureOutput output;
    QueueMessageSink sink;
    TimerEngine engine{clock, output, sink};
    QObject window;
    CMidDoc doc;
    MidDocPlayback adapter{doc};
};

TEST_F(PlayerTest, PlaysToTheEndAndStops) {
    load(quarters(3));
    doc.OnPlayPause();
    EXPECT_TRUE(doc.GetPlayer().IsPlaying());
    // Three quarters at the default 120 bpm last 1.5 s, so the end has passed by 2 s.
    runUntil(2'000'000'000);
    EXPECT_TRUE(doc.GetPlayer().IsStopped());
    EXPECT_EQ(doc.GetPlayPosition(), kNoTime);
    const std::vector<Bytes> expected = {{0x91, 60, 100}, {0x81, 60, 64}, {0x91, 62, 100},
                                         {0x81, 62, 64},  {0x91, 64, 100}, {0x81, 64, 64}};
    EXPECT_EQ(notesSent(), expected);
    const auto sent = output.messages();
    EXPECT_EQ(engine.soundingNoteCount(), 0);
    // The third note starts a second after the first: two quarters at 120 bpm.
    std::int64_t first = -1, third = -1;
    for (const CapturedMessage& m : sent) {
        if (m.bytes == Bytes{0x91, 60, 100}) first = m.dueNs;
        if (m.bytes == Bytes{0x91, 64, 100}) third = m.dueNs;
    }
    EXPECT_EQ(third - first, 1'000'000'000);
}

TEST_F(PlayerTest, PauseEndsSoundingNotesAndPlayResumesWhereItPaused) {
    load(quarters(4));
    doc.OnPlayPause();
    runUntil(750'000'000);  // inside the second note
    doc.OnPlayPause();
    EXPECT_TRUE(doc.GetPlayer().IsPaused());
    EXPECT_EQ(engine.soundingNoteCount(), 0);
    EXPECT_EQ(notesSent().back(), (Bytes{0x81, 62, 64}));  // ended by the pause
    output.clear();
    // The clock jumps while the player is paused. This waiting time must not count as playing
    // time: 250 ms of the 1 s before the third note are left, counted from 10 s.
    clock.set(10'000'000'000);
    doc.OnPlayPause();
    runUntil(10'260'000'000);
    // The next note (the third, due at 1 s) comes 250 ms after the resume, not replayed from the start.
    ASSERT_FALSE(notesSent().empty());
    // The second note's own note-off lies on the same tick, 192. The note-on being first shows
    // that the note ended by the pause is not ended again.
    EXPECT_EQ(notesSent().front(), (Bytes{0x91, 64, 100}));
    EXPECT_NEAR(double(output.messages().back().dueNs), 10'250'000'000.0, 10'000'000.0);
}

TEST_F(PlayerTest, LoopStartsAgainAtTheRangeStart) {
    load(quarters(2));
    doc.GetPlayer().SetLoop(true);
    doc.OnPlayPause();
    // One pass lasts 1 s, so 2.5 s leave room for the first note to come round again.
    runUntil(2'500'000'000);
    EXPECT_TRUE(doc.GetPlayer().IsPlaying());
    int firstNoteCount = 0;
    for (const Bytes& n : notesSent()) firstNoteCount += n == Bytes{0x91, 60, 100};
    EXPECT_GE(firstNoteCount, 2);
}

TEST_F(PlayerTest, EmptyPlayRangeStopsAtOnce) {
    load(quarters(2));
    // Two quarters end at tick 192, far before this range. The clock is not moved afterwards, so
    // the stop has to happen within OnPlayPause itself.
    doc.SetPlayRange(5000, 6000);
    testing_midi::RecordingListener listener;
    doc.AddListener(&listener);
    doc.OnPlayPause();
    EXPECT_TRUE(doc.GetPlayer().IsStopped());
    bool stateHint = false;
    // The upper 32 bits of a console value tell its kind.
    for (std::int64_t v : listener.consoleValues) stateHint |= (v >> 32) == kConsolePlayback;
    EXPECT_TRUE(stateHint);
    // The listener is local to the test and the document outlives it, so it is taken off before it
    // goes.
    doc.RemoveListener(&listener);
}

TEST_F(PlayerTest, SeekOutsideThePlayRangeIsIgnored) {
    load(quarters(4));
    // The range covers the second and third notes. Tick 10 lies before it, while tick 192, sought
    // later, is the onset of the third note, key 64.
    doc.SetPlayRange(96, 288);
    doc.OnPlayPause();
    doc.GetPlayer().Seek(10);
    EXPECT_TRUE(doc.GetPlayer().IsPlaying());
    doc.OnPlayPause();
    doc.GetPlayer().Seek(192);
    EXPECT_TRUE(doc.GetPlayer().IsPaused());  // a paused player stays primed at the new place
    output.clear();
    doc.OnPlayPause();
    runUntil(clock.nowNs() + 100'000'000);
    ASSERT_FALSE(notesSent().empty());
    EXPECT_EQ(notesSent().front(), (Bytes{0x91, 64, 100}));
}

TEST_F(PlayerTest, ChasedProgramIsSentAndPlayedProgramReportedToTheDocument) {
    load(quarters(1));
    EXPECT_EQ(doc.GetChannelState(0x01).program, 5);
    // Loading has already set 5, so without another value here the last check would hold even if
    // no report came back.
    doc.GetChannelState(0x01).program = 9;  // the console changed it
    doc.OnPlayPause();
    runUntil(100'000'000);
    // The program change played from the file comes back as a report and sets the record again.
    EXPECT_EQ(doc.GetChannelState(0x01).program, 5);
}

TEST(MidDocLibraryTest, TempoReportsSetTheTickRate) {
    struct Case {
        bool smpte;
        std::intptr_t usPerQuarter;
        int ticksPerWhole, tickRate;
    };
    // The rate is ticks per second: a quarter of the whole note's ticks divided by the quarter's
    // length. For the last case 1920 / 4 = 480 ticks in 0.6 s give 800.
    const Case cases[] = {{false, 500000, 384, 192}, {false, 250000, 384, 384}, {false, 600000, 1920, 800}};
    for (const Case& c : cases) {
        CMidDoc doc;
        doc.SetSmpteTiming(c.smpte, 0);
        doc.SetCurrentTiming(c.ticksPerWhole, 1);
        doc.OnLibraryTempo(0x100, c.usPerQuarter);
        EXPECT_EQ(doc.GetTickRate(), c.tickRate) << c.usPerQuarter;
    }
    CMidDoc smpte;
    smpte.SetSmpteTiming(true, 25);
    // Under SMPTE timing the tempo changes the ticks of a whole note instead: at 500,000 us per
    // quarter it lasts 2 s, and 1000 ticks a second make 2000.
    smpte.SetCurrentTiming(384, 1000);
    smpte.OnLibraryTempo(0x100, 500000);
    EXPECT_EQ(smpte.GetTicksPerWhole(), 2000);
    smpte.OnLibraryTempo(0x200, 3 << 16 | 3 << 8);
    EXPECT_EQ(smpte.GetNumerator(), 3);
    EXPECT_EQ(smpte.GetPower(), 3);
}

TEST(MidDocFollowTest, FollowingStopsAtFortyWaitingAndResumesAtTwenty) {
    CMidDoc doc;
    testing_midi::FakeScoreLink link;
    doc.SetScoreLink(&link);
    std::vector<platform::WindowMessage> got;
    platform::MessageWindow follow([&](const platform::WindowMessage& m) { got.push_back(m); });
    doc.SetFollowWindow(&follow);
    doc.SetLastFollowValue(0x01020304);
    for (int i = 1; i < 40; ++i) EXPECT_TRUE(doc.OnFollowPosted());
    EXPECT_FALSE(doc.OnFollowPosted());
    // Nineteen acknowledgements bring the count from 40 to 21, all still answered with false. The
    // gap between the two limits keeps following from switching on and off around a single count.
    for (int i = 40; i > 21; --i) EXPECT_FALSE(doc.OnFollowAcknowledged());
    EXPECT_TRUE(doc.OnFollowAcknowledged());  // 20 waiting
    // No event loop runs here, so the posted message arrives when it is delivered by hand. One
    // message in all shows that the halt is announced once.
    QCoreApplication::sendPostedEvents(&follow);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, framework::kMsgFollowHalted);
    EXPECT_EQ(got[0].lParam, 0x01020304);
    doc.SetScoreLink(nullptr);
}

class ChannelStateTest : public testing_midi::MidiDocTest {};

TEST_F(ChannelStateTest, ResetKeepsProgramsAndHeldValuesSurviveTheChase) {
    CMidiTrack& track = emptyTrack(1);
    addNote(track, 0, 96, 60, 0);
    track.InsertProgramChange(0, 0, 12);
    doc.ChaseState(0, true, false);
    ChannelStateRecord& state = doc.GetChannelState(track.GetChannelKey(0));
    EXPECT_EQ(state.program, 12);
    state.volume = 30;
    state.pan = 10;
    doc.ResetChannelStates(false);
    EXPECT_EQ(state.program, 12);
    EXPECT_EQ(state.volume, 100);
    EXPECT_EQ(state.pan, 64);
    state.volume = 45;
    state.flags |= ChannelStateRecord::kVolumeHeld;
    output.words.clear();
    doc.ChaseState(0, true, false);
    EXPECT_EQ(state.volume, 45);
    // The status is in the low byte of a word and the controller number in the next. 0x2D07B0,
    // volume 45 on the first channel, is the kind of word that must not appear while the volume is
    // held.
    for (std::uint32_t w : output.words) EXPECT_FALSE((w & 0xF0) == 0xB0 && ((w >> 8) & 0xFF) == 7) << std::hex << w;
}

TEST_F(ChannelStateTest, SoloOnAPortNotSelectedMutesEverySelectedChannel) {
    doc.SetOutputMask(0x1);
    EXPECT_EQ(doc.GetSoloChannel(), kNoChannelKey);  // every channel sounds
    doc.SoloChannel(makeChannelKey(2, 0));
    for (int c = 0; c < 16; ++c) EXPECT_TRUE(doc.GetChannelState(c).flags & ChannelStateRecord::kMuted);
    // With every selected channel muted there is no solo channel to name, so the answer is the
    // same as when all of them sound.
    EXPECT_EQ(doc.GetSoloChannel(), kNoChannelKey);
    doc.SoloChannel(5);
    EXPECT_EQ(doc.GetSoloChannel(), 5);
    doc.UnmuteAllChannels();
    EXPECT_EQ(doc.GetSoloChannel(), kNoChannelKey);
}

}  // namespace
}  // namespace midi
