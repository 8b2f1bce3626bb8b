// Strips and their pane against a document built in the test: rows and ids, in-place inserts and
// removals, and the exact words each change sends.
#include <gtest/gtest.h>

#include "framework/value_dialogs.h"
#include "midi/objects/channel_events.h"
#include "midi/player/midi_player.h"
#include "playback_ui/console/strip_pane_model.h"
#include "playback_ui/controls/vl_scroll_bar.h"
#include "playback_ui/console/console_fixture.h"
#include "playback_ui/console/playback_console_model.h"
#include "platform/strings.h"
#include "support/fakes.h"

namespace playback_ui {
namespace {

using testing_console::ConsoleTest;
using Words = std::vector<std::uint32_t>;

class StripPaneTest : public ConsoleTest {};

TEST_F(StripPaneTest, SlotsTwoNoneThreeGiveFiveRowsInTwoBandsWithContiguousIds) {
    buildTracks({2, 0, 3});
    StripPaneModel pane;
    pane.Build();
    ASSERT_EQ(pane.Count(), 5);
    EXPECT_EQ(pane.BandStarts(), (std::vector<int>{0, 2}));
    for (int row = 0; row < 5; ++row) EXPECT_EQ(pane.Strip(row).IdBase(), 21200 + 15 * row);
    EXPECT_EQ(pane.EndId(), 21275);
    const int first = pane.Strip(0).Track();
    EXPECT_EQ(pane.Strip(2).Track(), first + 2);
}

TEST_F(StripPaneTest, InsertingAnExistingStripChangesNothingAndRemovalRenumbersLaterRows) {
    buildTracks({2, 0, 3});
    StripPaneModel pane;
    pane.Build();
    const int t0 = pane.Strip(0).Track();
    EXPECT_FALSE(pane.InsertStrip(t0, 0));
    EXPECT_FALSE(pane.InsertStrip(pane.Strip(4).Track(), pane.Strip(4).Slot()));
    EXPECT_EQ(pane.Count(), 5);

    CConsoleTrackStrip* third = &pane.Strip(2);
    ASSERT_TRUE(pane.RemoveStrip(t0, 1));
    ASSERT_EQ(pane.Count(), 4);
    EXPECT_EQ(&pane.Strip(1), third);
    EXPECT_EQ(third->IdBase(), 21215);
    EXPECT_EQ(pane.Strip(3).IdBase(), 21245);
    // A click on the (old) third row's mute reaches that strip under its new id.
    ASSERT_TRUE(pane.RouteControl(21215 + kStripMute, kNotifyClicked, 1));
    EXPECT_TRUE(third->Muted());
    EXPECT_TRUE(doc->GetChannelState(third->Key()).flags & midi::ChannelStateRecord::kMuted);
    // Inserting the removed strip again puts it back in order and moves the others up.
    ASSERT_TRUE(pane.InsertStrip(t0, 1));
    EXPECT_EQ(pane.Strip(1).Slot(), 1);
    EXPECT_EQ(third->IdBase(), 21230);
}

TEST_F(StripPaneTest, ChannelToAUsedKeySendsNothingToAFreeKeyProgramVolumePan) {
    buildTracks({2});
    StripPaneModel pane;
    pane.Build();
    CConsoleTrackStrip& s = pane.Strip(0);
    ASSERT_EQ(s.Key(), 0);
    ASSERT_EQ(pane.Strip(1).Key(), 1);
    pane.RouteControl(s.IdBase() + kStripChannel, kNotifySelChange, 1);  // the other strip's key
    EXPECT_EQ(out.words, (Words{0x9C000001u}));
    EXPECT_EQ(s.Key(), 1);
    out.clear();
    pane.RouteControl(s.IdBase() + kStripChannel, kNotifySelChange, 5);  // free
    EXPECT_EQ(out.words, (Words{0x000000C5u, 0x006407B5u, 0x00400AB5u, 0x81005000u, 0x9C001005u}));
    EXPECT_EQ(track(0).GetChannelKey(0), 5);
}

TEST_F(StripPaneTest, PortToAFreeKeySendsTheTranspositionLowByte) {
    buildTracks({1});
    doc->SetOutputMask(0b11);
    StripPaneModel pane;
    pane.Build();
    CConsoleTrackStrip& s = pane.Strip(0);
    pane.RouteControl(s.IdBase() + kStripTransposition, kNotifySelChange, -2);
    out.clear();
    pane.RouteControl(s.IdBase() + kStripPort, kNotifySelChange, 1);
    ASSERT_GE(out.words.size(), 5u);
    EXPECT_EQ(out.words[4], 0x820100FEu);
    EXPECT_EQ(s.Key(), 0x10);
    EXPECT_EQ(out.words.back(), 0x9C000010u);
}

// A drum channel's program chooses a kit: its list offers kits and a program change of 0 names the
// strip after the kit, not after the piano of program 0; moved to a melodic channel it offers
// instruments and is named after its instrument.
TEST_F(StripPaneTest, ADrumChannelOffersKitsAndIsNamedAfterItsKit) {
    buildTracks({1});
    track(0).SetChannelInstrumentName(0, "", 0, false);  // a program change of 0, unnamed
    midi::portSettingsTable().row(0).editBank(0)->drumChannels = 0x0001;  // channel 1 plays drums
    StripPaneModel pane;
    pane.Build();
    const std::vector<std::string>& kits = pane.Strip(0).InstrumentNames();
    EXPECT_EQ(kits[0], "Standard Kit");
    EXPECT_EQ(kits[8], "Room Kit");
    EXPECT_EQ(kits[35], "Drum Kit 36");
    EXPECT_EQ(pane.Strip(0).Name(), "Standard Kit");
    pane.RouteControl(pane.Strip(0).IdBase() + kStripChannel, kNotifySelChange, 3);
    EXPECT_EQ(pane.Strip(0).InstrumentNames()[0], midi::GetInstrumentName(0, 0));
    pane.Strip(0).Update(kStripNameEdit, kStripNameEdit);
    EXPECT_EQ(pane.Strip(0).Name(), midi::GetInstrumentName(0, 0));
    *midi::portSettingsTable().row(0).editBank(0) = midi::BankSettings{};
}

// Set Instrument: the dialog gets every port and bank; after OK the strips show the new names,
// after Cancel nothing changes.
TEST_F(StripPaneTest, SetInstrumentRefillsTheStripsAfterOkOnly) {
    buildTracks({1});
    PlaybackConsoleModel console;
    EXPECT_FALSE(console.EditInstrumentSettings());  // no dialog installed
    std::vector<std::pair<int, int>> asked;
    bool ok = false;
    SetInstrumentSettingsEditor([&](midi::CMidDoc&, int track, int channel) {
        asked.emplace_back(track, channel);
        midi::portSettingsTable().row(0).editBank(0)->drumSet = midi::kCustomDrumSet;
        midi::portSettingsTable().row(0).editBank(0)->drumChannels = 0x0001;
        return ok;
    });
    console.InitControls();
    StripPaneModel& pane = console.Pane();
    ASSERT_EQ(pane.Count(), 1);
    const std::string melodic = pane.Strip(0).InstrumentNames()[35];
    EXPECT_FALSE(console.EditInstrumentSettings());
    EXPECT_EQ(pane.Strip(0).InstrumentNames()[35], melodic);
    ok = true;
    EXPECT_TRUE(console.EditInstrumentSettings());
    EXPECT_EQ(pane.Strip(0).InstrumentNames()[35], "Drum Kit 36");
    EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{127, 255}, {127, 255}}));
    SetInstrumentSettingsEditor(nullptr);
    *midi::portSettingsTable().row(0).editBank(0) = midi::BankSettings{};
}

TEST_F(StripPaneTest, ANameOfThirtyCharactersIsKeptAsTwentyFiveInALinkedScore) {
    buildTracks({1});
    testing_console::FakeLink link;
    doc->SetScoreLink(&link);
    doc->ResetStaffVoiceCounts();
    testing_console::playsScoreVoice(track(0), 0, 0, 0);
    StripPaneModel pane;
    pane.Build();
    doc->SetModifiedFlag(false);
    pane.Strip(0).ApplyNameEdit(std::string(30, 'x'));
    EXPECT_EQ(pane.Strip(0).Name(), std::string(25, 'x'));
    ASSERT_FALSE(hooks.applied.empty());
    EXPECT_EQ(hooks.applied.back().name, std::string(25, 'x'));
    EXPECT_FALSE(doc->IsModified());
    doc->SetScoreLink(nullptr);
}

TEST_F(StripPaneTest, ControllerStepsStopAtTheEnds) {
    struct Case { int value, code, position, expected; };
    const Case cases[] = {
        {120, SB_PAGEDOWN, 0, 127}, {0, SB_PAGEUP, 0, 0}, {127, SB_LINEDOWN, 0, 127}, {0, SB_LINEUP, 0, 0},
        {5, SB_PAGEUP, 0, 0},       {64, SB_THUMBTRACK, 90, 90}, {64, SB_TOP, 0, 0}, {64, SB_BOTTOM, 0, 127},
        {64, 8, 0, 64},
    };
    for (const Case& c : cases) EXPECT_EQ(StepControllerValue(c.value, c.code, c.position), c.expected) << c.code;
}

TEST_F(StripPaneTest, VolumeSendsControllerSevenAndTheStateWordAndOnlyThat) {
    buildTracks({1});
    StripPaneModel pane;
    pane.Build();
    out.clear();
    pane.RouteControl(21200 + kStripVolume, SB_PAGEDOWN, 0);
    EXPECT_EQ(out.words, (Words{0x006E07B0u, 0x81000000u}));  // stopped: the sequence takes it, nothing held
    EXPECT_EQ(pane.Strip(0).Volume(), 110);
    // Refreshing the strips from the document sends nothing.
    out.clear();
    UpdateConsoleStripsOfChannel(midi::kNoChannelKey, kStripValueLabel, kStripTransposition);
    EXPECT_TRUE(out.words.empty());
}

TEST_F(StripPaneTest, SoloMutesTheOtherChannelsAndSwitchingItOffUnmutesAll) {
    buildTracks({3});
    StripPaneModel pane;
    pane.Build();
    pane.RouteControl(21215 + kStripSolo, kNotifyClicked, 1);
    EXPECT_EQ(doc->GetSoloKey(), 1);
    EXPECT_TRUE(pane.Strip(0).Muted());
    EXPECT_FALSE(pane.Strip(1).Muted());
    EXPECT_TRUE(pane.Strip(1).Solo());
    EXPECT_TRUE(pane.Strip(2).Muted());
    pane.RouteControl(21215 + kStripSolo, kNotifyClicked, 0);
    EXPECT_FALSE(pane.Strip(0).Muted());
    EXPECT_FALSE(pane.Strip(1).Solo());
    // Muting all but one makes that one the solo channel.
    pane.RouteControl(21200 + kStripMute, kNotifyClicked, 1);
    EXPECT_EQ(doc->GetSoloKey(), midi::kNoChannelKey);
}

TEST_F(StripPaneTest, AProgramChangeWhilePlayingUnlinkedIsHeardButLeavesTheSequence) {
    buildTracks({1});
    StripPaneModel pane;
    pane.Build();
    doc->PlayFrom(0, true, false);
    ASSERT_TRUE(doc->GetPlayer().HasCursor());
    doc->SetModifiedFlag(false);
    out.clear();
    pane.RouteControl(21200 + kStripInstrument, kNotifySelChange, 40);
    EXPECT_EQ(out.words, (Words{0x00007BB0u, 0x000028C0u, 0x81000001u}));
    EXPECT_EQ(doc->GetSequence().FindProgramChangeFrom(0, 0), nullptr);
    EXPECT_TRUE(doc->IsModified());
    doc->Stop();
    // Stopped, the change goes into the sequence.
    pane.RouteControl(21200 + kStripInstrument, kNotifySelChange, 41);
    ASSERT_NE(doc->GetSequence().FindProgramChangeFrom(0, 0), nullptr);
    EXPECT_EQ(doc->GetSequence().FindProgramChangeFrom(0, 0)->GetProgram(), 41);
}

TEST_F(StripPaneTest, LinkedChangesMarkTheScoreNotItsMidiDocument) {
    buildTracks({1, 1, 1});
    testing_console::FakeLink link;
    doc->SetScoreLink(&link);
    doc->ResetStaffVoiceCounts();
    // Track 2 plays voice 3 of the second staff of score part 0, instrument part 2.
    ASSERT_EQ(doc->TrackOfStaffVoice(0, 0), 1);
    ASSERT_EQ(doc->TrackOfStaffVoice(0, 1), 2);
    ASSERT_EQ(track(2).GetNumber(), 2);
    testing_console::playsScoreVoice(track(2), 0, 2, 3);
    StripPaneModel pane;
    pane.Build();
    ASSERT_EQ(pane.Count(), 3);
    doc->SetModifiedFlag(false);
    pane.RouteControl(21230 + kStripVolume, SB_LINEUP, 0);
    pane.RouteControl(21230 + kStripInstrument, kNotifySelChange, 7);
    EXPECT_FALSE(doc->IsModified());
    ASSERT_EQ(hooks.applied.size(), 2u);
    EXPECT_EQ(hooks.applied[0].volume, 99);
    EXPECT_EQ(hooks.applied[1].program, 7);
    for (const StripSettings& s : hooks.applied) {
        EXPECT_EQ(s.part, 0);
        EXPECT_EQ(s.staff, 1);
        EXPECT_EQ(s.voice, 3);
        EXPECT_EQ(s.voiceByte, 3);
        EXPECT_FALSE(s.markModified);
    }
    EXPECT_EQ(pane.Strip(2).LabelValue(), 3);
    // A slot the score does not name reaches nothing.
    pane.RouteControl(21200 + kStripVolume, SB_LINEUP, 0);
    EXPECT_EQ(hooks.applied.size(), 2u);
    doc->SetScoreLink(nullptr);
}

// A slot moved onto a channel that another track already plays takes that channel's program: in
// its track too when a score is linked (the score's MIDI then plays one program per channel),
// only on the strip otherwise.
TEST_F(StripPaneTest, ASlotMovedOntoAUsedChannelTakesItsProgramInTheTrackOfALinkedScore) {
    for (const bool linked : {true, false}) {
        SCOPED_TRACE(linked ? "linked" : "unlinked");
        doc = std::make_unique<midi::CMidDoc>();
        doc->SetOutput(&out);
        doc->SetUndoRecording(false);
        buildTracks({1, 1});
        track(0).SetChannelInstrumentName(0, "", 10, false);
        track(1).SetChannelInstrumentName(0, "", 20, false);
        testing_console::FakeLink link;
        if (linked) {
            doc->SetScoreLink(&link);
            doc->ResetStaffVoiceCounts();
        }
        StripPaneModel pane;
        pane.Build();
        CConsoleTrackStrip& moved = pane.Strip(1);
        ASSERT_EQ(moved.Program(), 20);
        pane.RouteControl(moved.IdBase() + kStripChannel, kNotifySelChange, 0);  // track 0's channel
        ASSERT_EQ(track(1).GetChannelKey(0), 0);
        EXPECT_EQ(moved.Program(), 10);
        EXPECT_EQ(track(1).GetProgramFrom(0, 0, nullptr), linked ? 10 : 20);
        EXPECT_EQ(track(0).GetProgramFrom(0, 0, nullptr), 10);
        doc->SetScoreLink(nullptr);
    }
}

// A click on the voice label: in Part/Color mode the colour dialog opens on the label's colour
// (the colour of the voice's part entry) and a new colour goes to that part entry; Cancel or the
// same colour change nothing; in another colour mode, or without a score, message 126 instead.
TEST_F(StripPaneTest, TheVoiceLabelChoosesThePartsColourOnlyInPartColourMode) {
    struct PartColours : testing_console::FakeLink {
        std::uint32_t GetVoiceColor(int part) const override { return 0x010203u * std::uint32_t(part + 1); }
    } link;
    struct ColourDialog : framework::ValueDialogs {
        bool askPlayRange(framework::PlayRangeRequest&) override { return false; }
        bool askGoTo(framework::GoToRequest&) override { return false; }
        bool askStartingMeasure(int&) override { return false; }
        bool askColour(std::uint32_t& colour) override {
            offered.push_back(colour);
            if (answer < 0) return false;
            colour = std::uint32_t(answer);
            return true;
        }
        std::vector<std::uint32_t> offered;
        int answer = -1;
    } dialog;
    framework::ValueDialogs* previous = framework::installValueDialogs(&dialog);
    testing_support::FakeServices services;
    buildTracks({1, 1, 1});
    doc->SetScoreLink(&link);
    doc->ResetStaffVoiceCounts();
    testing_console::playsScoreVoice(track(2), 0, 2, 3);  // instrument part 2, voice 3
    link.mode = 2;
    StripPaneModel pane;
    pane.Build();
    const int label = pane.Strip(2).IdBase() + kStripValueLabel;
    EXPECT_EQ(pane.Strip(2).LabelColour(), 0x030609u) << "the part entry's colour, not the voice's";

    pane.RouteControl(label, 0, -1);  // Cancel
    ASSERT_EQ(dialog.offered, (std::vector<std::uint32_t>{0x090603u}));
    dialog.answer = 0x090603;  // the same colour
    pane.RouteControl(label, 0, -1);
    EXPECT_TRUE(hooks.applied.empty());
    dialog.answer = 0x0000FF;  // red
    pane.RouteControl(label, 0, -1);
    ASSERT_EQ(hooks.applied.size(), 1u);
    EXPECT_EQ(hooks.applied[0].colour, 0xFF0000);
    EXPECT_EQ(hooks.applied[0].partEntry, 2);
    EXPECT_EQ(hooks.applied[0].voice, 3);
    EXPECT_TRUE(services.boxes.shown.empty());

    for (const bool linked : {true, false}) {
        link.mode = 3;
        if (!linked) doc->SetScoreLink(nullptr);
        pane.RouteControl(label, 0, -1);
        ASSERT_EQ(services.boxes.shown.size(), linked ? 1u : 2u);
        EXPECT_EQ(services.boxes.shown.back().text, platform::loadQString(126));
    }
    EXPECT_EQ(dialog.offered.size(), 3u) << "no dialog outside Part/Color mode";
    EXPECT_EQ(hooks.applied.size(), 1u);
    framework::installValueDialogs(previous);
}

// A strip shows the volume and pan a channel starts with, also when the file sets them a few
// ticks in; a later change does not replace an earlier one.
TEST_F(StripPaneTest, VolumeAndPanAreTheChannelsFirstControlChanges) {
    buildTracks({2});
    track(0).InsertControlChange(0, 5, midi::kControllerVolume, 80);
    track(0).InsertControlChange(0, 900, midi::kControllerVolume, 30);
    track(0).InsertControlChange(0, 3, midi::kControllerPan, 20);
    StripPaneModel pane;
    pane.Build();
    EXPECT_EQ(pane.Strip(0).Volume(), 80);
    EXPECT_EQ(pane.Strip(0).Pan(), 20);
    EXPECT_EQ(pane.Strip(1).Volume(), 100) << "no change: the default";
    EXPECT_EQ(pane.Strip(1).Pan(), 64);
}

TEST_F(StripPaneTest, AKeyOfPortThirtyTwoOrMoreCountsAsPortZero) {
    buildTracks({1});
    doc->GetChannelState(0x203).volume = 33;
    EXPECT_EQ(doc->GetChannelState(3).volume, 33);
    EXPECT_EQ(&doc->GetChannelState(0x7F3), &doc->GetChannelState(3));
    EXPECT_NE(&doc->GetChannelState(0x1F3), &doc->GetChannelState(3));
    EXPECT_TRUE(IsDrumChannel(*doc, 0x209));
}

}  // namespace
}  // namespace playback_ui
