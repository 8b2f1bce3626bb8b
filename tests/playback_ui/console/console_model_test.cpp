// The console's own controls, its tempo and position, the Mini Console's speed words, following
// the current document, and a fader heard through the real clock.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "midi/objects/midi_texts.h"
#include "midi/player/midi_player.h"
#include "midi/ports/capture_output.h"
#include "midi/timer/timer_layer.h"
#include "playback_ui/console/console_fixture.h"
#include "playback_ui/console/playback_console_model.h"
#include "playback_ui/controls/vl_scroll_bar.h"

namespace playback_ui {
namespace {

using testing_console::ConsoleTest;
using Words = std::vector<std::uint32_t>;

// Drives the console models without a window and checks both what they show and the command words
// they send. Test bodies change the fixture's document, then work a ConsoleTiming,
// PlaybackConsoleModel, MiniConsoleModel or StripPaneModel as its controls would. Sent words land
// in the shared log `out`, so it is cleared just before the action whose words are compared. The
// models find the document by its being current, not by an argument. The last test swaps the log
// for a real timer layer and reads MIDI bytes instead.
class ConsoleModelTest : public ConsoleTest {
protected:
    // Gives the port table one synthesiser and one external port. The clear at the end drops
    // whatever the setup itself has sent.
    ConsoleModelTest() {
        doc->InitNewBody();
        doc->SetOutputMask(1);
        midi::portSettingsTable().describeDevices("Synth", {"External"});
        out.clear();
    }
    // The port table is global, so the external port is taken out again before another test can
    // see it.
    ~ConsoleModelTest() override { midi::portSettingsTable().describeDevices("Synth", {}); }
    // `power` is the exponent of the denominator: 6 and 3 give 6/8. Both events go to time 0,
    // where the latest call must win, since the tempo test calls this repeatedly on one document.
    void setMeterAndTempo(int numerator, int power, std::int32_t microseconds) {
        doc->GetSequence().InsertTimeSignature(numerator, power, 0, 0, 0);
        doc->GetSequence().InsertTempo(microseconds, 0);
        doc->GetSequence().ApplyTimingAt(0, 0, 0, 0);
    }
};

TEST_F(ConsoleModelTest, TempoIsShownInBeatsOfTheDenominator) {
    testing_console::FakeLink link;
    struct Case { int numerator, power; bool linked; int shown; };
    // 500,000 microseconds make 120 quarters a minute: 240 eighths in 6/8, 60 halves in 3/2. With
    // a score linked, 2/2 still shows 120, the quarter tempo; without one it shows 60.
    const Case cases[] = {{6, 3, false, 240}, {3, 1, false, 60}, {2, 1, true, 120}, {2, 1, false, 60}, {4, 2, false, 120}};
    for (const Case& c : cases) {
        doc->SetScoreLink(c.linked ? &link : nullptr);
        setMeterAndTempo(c.numerator, c.power, 500'000);
        ConsoleTiming timing;
        timing.LoadTimingControls(true);
        EXPECT_EQ(timing.TempoShown(), c.shown) << c.numerator << "/" << (1 << c.power);
        // Showing and setting are inverses: setting the shown value sends the same tempo.
        out.clear();
        timing.SetTempo(timing.TempoShown());
        ASSERT_FALSE(out.words.empty());
        // The low 24 bits carry microseconds per quarter whatever the denominator, so 240 shown in
        // 6/8 must turn back into 500,000.
        EXPECT_EQ(out.words.back(), 0x89000000u | 500'000u) << c.numerator << "/" << (1 << c.power);
    }
    doc->SetScoreLink(nullptr);
}

TEST_F(ConsoleModelTest, LineRightOnTheTempoBarSendsTheNextQuarterTempo) {
    setMeterAndTempo(4, 2, 500'000);
    ConsoleTiming timing;
    timing.LoadTimingControls(true);
    EXPECT_EQ(timing.TempoText(), "120");
    timing.OnTempoScroll(SB_LINEDOWN, 0);
    ASSERT_FALSE(out.words.empty());
    // One step up from 120 is 121, and 60,000,000 / 121 = 495,867.8, rounded to 495,868.
    EXPECT_EQ(out.words.front(), 0x89000000u | 495'868u);
    EXPECT_EQ(out.parameters.front(), 0x80000000u);
    EXPECT_EQ(timing.TempoShown(), 121);
    EXPECT_EQ(doc->GetSequence().GetTempoAt(0), 495'868);
    // The opening tempo keeps the value from loading, although the sequence's own tempo has
    // changed.
    EXPECT_EQ(timing.OpeningTempo(), 120);
}

TEST_F(ConsoleModelTest, TempoFromTheDocumentsTimingAndItsZeros) {
    doc->SetCurrentTiming(384, 192);
    ConsoleTiming timing;
    timing.LoadTempo();
    EXPECT_EQ(timing.TempoShown(), 120);
    // A tick rate of 0 leaves the tempo as it was.
    doc->SetCurrentTiming(384, 96);
    timing.LoadTempo();
    EXPECT_EQ(timing.TempoShown(), 60);
    doc->SetCurrentTiming(384, 0);
    timing.LoadTempo();
    EXPECT_EQ(timing.TempoShown(), 60);
    // The conversions guard their ends: 0 microseconds gives 120 instead of a division by zero, a
    // huge value gives 1 instead of rounding down to 0, and 0 beats counts as 1.
    EXPECT_EQ(QuarterBeatsOfMicroseconds(0), 120);
    EXPECT_EQ(QuarterBeatsOfMicroseconds(0x7FFFFFFF), 1);
    EXPECT_EQ(MicrosecondsOfQuarterBeats(0), 60'000'000);
}

TEST_F(ConsoleModelTest, PositionStepsByMeasuresAndADragSeeksOnlyOnRelease) {
    const int measure = doc->GetMeasureMap().GetMeasureLength(0);
    int channel = 0;
    testing_console::addTrackWithSlots(*doc, 1, channel);
    midi::CMidiNote note(true);
    note.SetKey(64);
    // A note twelve measures long stretches the sequence, so that the page steps below have room
    // and are not cut off at the end.
    note.InsertWithNoteOff(track(doc->GetSequence().CountTracks() - 1), true, false, midi::kOpenKey, 12 * measure, false, false);
    ConsoleTiming timing;
    timing.LoadTimingControls(true);
    ASSERT_GT(measure, 0);
    ASSERT_GT(timing.PositionMax(), 10 * measure);
    timing.OnPositionScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(timing.Position(), measure);
    EXPECT_EQ(timing.PositionText(), midi::FormatMidiTime(measure, 3));
    timing.OnPositionScroll(SB_PAGEDOWN, 0);
    // A page is eight measures: 1 + 8 = 9. Two pages back go to 1 and then stop at 0 rather than
    // at -7.
    EXPECT_EQ(timing.Position(), 9 * measure);
    timing.OnPositionScroll(SB_PAGEUP, 0);
    timing.OnPositionScroll(SB_PAGEUP, 0);
    EXPECT_EQ(timing.Position(), 0);
    ASSERT_TRUE(doc->GetPlayer().HasCursor());  // primed, paused

    const std::int32_t before = doc->GetPlayPosition();
    // Tracking changes the bar's text alone; the document keeps its position until
    // SB_THUMBPOSITION arrives.
    timing.OnPositionScroll(SB_THUMBTRACK, 4 * measure);
    EXPECT_TRUE(timing.ThumbTracking());
    EXPECT_EQ(doc->GetPlayPosition(), before);
    EXPECT_EQ(timing.PositionText(), midi::FormatMidiTime(4 * measure, 3));
    timing.UpdatePosition();  // during the drag
    timing.OnPositionScroll(SB_THUMBPOSITION, 4 * measure);
    EXPECT_FALSE(timing.ThumbTracking());
    EXPECT_EQ(doc->GetPlayPosition(), 4 * measure);
    // The next two play-position updates leave the bar alone.
    doc->SetPlayPosition(5 * measure);
    timing.UpdatePosition();
    timing.UpdatePosition();
    EXPECT_EQ(timing.Position(), 4 * measure);
    // Two updates were skipped after the release, so this third one is the first to move the bar,
    // from measure 4 to 5.
    timing.UpdatePosition();
    EXPECT_EQ(timing.Position(), 5 * measure);
    doc->Stop();
}

TEST_F(ConsoleModelTest, GeneralTranspositionAndPortLevels) {
    // Bits 0 and 1 enable both ports, which with the "all devices" entry makes three items.
    doc->SetOutputMask(0b11);
    PlaybackConsoleModel console;
    console.InitControls();
    out.clear();
    console.SetGeneralTransposition(-3);
    // The low byte holds the signed value: -3 is 0xFD.
    EXPECT_EQ(out.words, (Words{0x82FFF0FDu}));
    EXPECT_EQ(doc->GetTransposition(), -3);

    ASSERT_EQ(console.PortItems().size(), 3u);  // all devices, synthesiser, external port
    EXPECT_EQ(console.SelectedPort(), kAllPorts);
    EXPECT_TRUE(console.LeftChecked() && console.RightChecked());
    EXPECT_FALSE(console.SidesEnabled());
    out.clear();
    console.SetGeneralVolume(70);
    // With all ports selected, 70 (0x46) goes to the synthesiser's left and right sides and then
    // to ports 0 and 1, the port number standing from bit 12 up.
    EXPECT_EQ(out.words, (Words{0x83000046u, 0x84000046u, 0x85000046u, 0x85001046u}));

    console.SelectPort(0);
    EXPECT_TRUE(console.SidesEnabled());
    console.RightOnly();
    EXPECT_FALSE(console.LeftChecked());
    console.ClickRight();  // both off would leave no side: the other comes on
    EXPECT_TRUE(console.LeftChecked());
    EXPECT_FALSE(console.RightChecked());
    out.clear();
    console.SetGeneralVolume(50);
    // Only the left side is checked, so no 0x84 word goes out and the right side stays at 70,
    // which the larger-level check below relies on.
    EXPECT_EQ(out.words, (Words{0x83000032u, 0x85000032u}));
    EXPECT_EQ(console.GeneralVolume(), 50);
    console.ClickRight();
    EXPECT_EQ(console.GeneralVolume(), 70);  // both sides: the larger level

    console.SelectPort(1);  // an external port has no sides and no volume of its own
    EXPECT_FALSE(console.SidesEnabled());
    out.clear();
    console.SetGeneralVolume(20);
    EXPECT_EQ(out.words, (Words{0x85001014u}));
}

TEST_F(ConsoleModelTest, ClosingConvertsOnlyAnUnlinkedDocument) {
    PlaybackConsoleModel console;
    console.Close(true);
    EXPECT_EQ(hooks.converted, 1);
    console.Close(false);  // Esc in the strip pane
    EXPECT_EQ(hooks.converted, 1);
    testing_console::FakeLink link;
    doc->SetScoreLink(&link);
    console.Close(true);
    EXPECT_EQ(hooks.converted, 1);
    // The link is local while the document belongs to the fixture, so it is detached before the
    // link goes out of scope.
    doc->SetScoreLink(nullptr);
}

TEST_F(ConsoleModelTest, MiniConsoleSpringSpeedWords) {
    MiniConsoleModel mini;
    struct Step { int code, position; std::uint32_t word; };
    // The word holds two 12-bit numbers, the speed as a ratio. Position 75 gives 0x0C8 over 0x064,
    // 200/100 or double speed; position 0 gives 100/300, a third. Letting go sends 100/100 once. A
    // word of 0 in this table means nothing may be sent: a repeated position, a release already at
    // normal speed, or a line step.
    const Step steps[] = {
        {SB_THUMBTRACK, 75, 0x9D0C8064u}, {SB_THUMBTRACK, 75, 0}, {SB_THUMBTRACK, 0, 0x9D06412Cu},
        {SB_THUMBTRACK, 100, 0x9D12C064u}, {SB_THUMBPOSITION, 100, 0x9D064064u}, {SB_THUMBPOSITION, 0, 0},
        {SB_LINEDOWN, 0, 0},
    };
    for (const Step& s : steps) {
        out.clear();
        mini.OnSliderScroll(s.code, s.position);
        if (s.word == 0) {
            EXPECT_TRUE(out.words.empty()) << s.position;
        } else {
            EXPECT_EQ(out.words, (Words{s.word}));
            EXPECT_EQ(out.parameters, (Words{0xFFFFFFFFu}));
        }
    }
    EXPECT_EQ(mini.SliderPosition(), 50);
}

TEST_F(ConsoleModelTest, TheConsoleFollowsTheCurrentDocument) {
    int channel = 0;
    testing_console::addTrackWithSlots(*doc, 1, channel);
    PlaybackConsoleModel console;
    console.InitControls();
    EXPECT_EQ(console.Pane().Count(), 1);

    midi::CMidDoc other;  // becomes current
    testing_console::WordLog otherOut;
    other.SetOutput(&otherOut);
    other.InitNewBody();
    other.SetTransposition(5);
    channel = 0;
    testing_console::addTrackWithSlots(other, 3, channel);
    // The console changes documents as soon as another becomes current; InitControls is needed
    // afterwards to load that document's strips and levels.
    EXPECT_EQ(console.ListenedDocument(), &other);
    console.InitControls();
    EXPECT_EQ(console.Pane().Count(), 3);
    EXPECT_EQ(console.GeneralTransposition(), 5);
    out.clear();
    otherOut.clear();
    console.SetGeneralTransposition(2);
    EXPECT_TRUE(out.words.empty());
    EXPECT_EQ(otherOut.words, (Words{0x82FFF002u}));
    EXPECT_EQ(doc->GetTransposition(), 0);

    // A slot coming into use adds its strip in place.
    midi::CMidiTrack& t = *other.GetSequence().GetNthTrack(other.GetSequence().CountTracks() - 1);
    midi::CMidiNote note(true);
    note.SetKey(62);
    // No slot uses channel 5 yet, so inserting the note must append a fourth strip without another
    // InitControls.
    note.SetChannel(5);
    note.InsertWithNoteOff(t, true, false, midi::kOpenKey, 96, false, false);
    EXPECT_EQ(console.Pane().Count(), 4);
    EXPECT_EQ(console.Pane().Strip(3).Slot(), 5);
}

// A fader moved while playing is heard through the clock at once.
TEST_F(ConsoleModelTest, AFaderMovedWhilePlayingReachesTheClocksOutput) {
    auto ownedClock = std::make_unique<midi::ManualTimerClock>();
    // The layer works with the capture and the sink, so both are declared before it and outlive
    // it.
    midi::CaptureOutput capture;
    midi::QueueMessageSink sink;
    midi::TimerLayer layer{std::move(ownedClock), capture, sink};
    midi::setTimerLibraryOverride(&layer);
    // Without an output of its own the document plays through the overriding timer layer instead
    // of the word log.
    doc->SetOutput(nullptr);
    int channel = 0;
    testing_console::addTrackWithSlots(*doc, 1, channel);
    StripPaneModel pane;
    pane.Build();
    doc->PlayFrom(0, false, false);
    ASSERT_TRUE(doc->GetPlayer().IsPlaying());
    // An empty job on the clock thread lets it work off what starting playback queued, so the
    // clear removes those messages and the fader's are left alone.
    layer.runOnClockThread([](midi::TimerEngine&) {});
    capture.clear();
    pane.RouteControl(pane.Strip(0).IdBase() + kStripVolume, SB_THUMBTRACK, 90);
    layer.runOnClockThread([](midi::TimerEngine&) {});
    bool heard = false;
    // 0xB0, 7, 90 is a control change for channel volume on the first channel. Any match will do,
    // as playback may send other messages around it.
    for (const auto& m : capture.messages()) heard |= m.bytes == std::vector<std::uint8_t>{0xB0, 7, 90};
    EXPECT_TRUE(heard);
    EXPECT_TRUE(doc->GetChannelState(0).flags & midi::ChannelStateRecord::kVolumeHeld);
    // Playback stops and the override is removed while the local layer still exists.
    doc->Stop();
    doc->SetOutput(&out);
    midi::setTimerLibraryOverride(nullptr);
}

}  // namespace
}  // namespace playback_ui
