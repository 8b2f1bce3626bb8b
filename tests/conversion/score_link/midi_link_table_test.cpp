// The link table of scores and their MIDI documents, the forwarded commands, the channel
// rotation, messages sent at once and the names the MIDI documents take.
#include <gtest/gtest.h>

#include <QObject>
#include <array>
#include <memory>
#include <vector>

#include "conversion/midi_link/linked_midi_windows.h"
#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/score_midi_hooks.h"
#include "framework/doc_template.h"
#include "framework/shell.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/name_sets.h"
#include "midi/player/midi_player.h"
#include "midi/ports/capture_output.h"
#include "midi/ports/device_masks.h"
#include "midi/ports/midi_output.h"
#include "midi/ports/port_settings.h"
#include "midi/smf/smf_reader.h"
#include "midi/timer/message_sink.h"
#include "midi/timer/timer_clock.h"
#include "midi/timer/timer_engine.h"
#include "store/score_header.h"
#include "store/store_hooks.h"
#include "support/recording_timer_library.h"
#include "support/scoped_hooks.h"

namespace conversion {
namespace {

// Score headers are only keys to the table here.
struct Scores {
    // Each header is a separate heap object, so the pointers handed out by make() stay valid when
    // the vector grows and moves its elements.
    std::vector<std::unique_ptr<store::ScoreHeader>> headers;
    // The returned pointer is borrowed: `headers` keeps ownership. A new address on every call is
    // what makes each score a different key in the table.
    store::ScoreHeader* make() {
        headers.push_back(std::make_unique<store::ScoreHeader>());
        return headers.back().get();
    }
};

// The link table and its enabled switch live outside the test object and would carry over into the
// next test, so this fixture clears the one and resets the other after each test.
class LinkTable : public ::testing::Test {
protected:
    // Runs before the member `scores` is destroyed, so the links go while the headers they are
    // keyed by still exist. Links are enabled again because a test may end with them disabled, as
    // the one for instrument settings does.
    void TearDown() override {
        RemoveAllLinkedMidiDocs();
        SetMidiLinksEnabled(true);
    }
    Scores scores;
};

// Plays through `library` for its lifetime, and leaves no current document behind, also when a
// failed assertion ends the test early.
class ScopedTimerLibrary {
public:
    explicit ScopedTimerLibrary(midi::TimerLibrary* library) { midi::setTimerLibraryOverride(library); }
    // Locals are destroyed in reverse order, so a document declared after the guard is already
    // gone here. Setting the current document to null makes sure that no pointer to it is left for
    // the next test.
    ~ScopedTimerLibrary() {
        midi::SetCurrentMidiDoc(nullptr);
        midi::setTimerLibraryOverride(nullptr);
    }
    // A copy would clear the override at its own end, while the first guard is still in scope and
    // its test still plays through the library.
    ScopedTimerLibrary(const ScopedTimerLibrary&) = delete;
    ScopedTimerLibrary& operator=(const ScopedTimerLibrary&) = delete;
};

// Stands in for a real output and keeps each word with its parameter, in the order sent, so a test
// can compare exactly what a document passed on.
class WordOutput : public midi::MidiOutput {
public:
    void MidiMessage(std::uint32_t word, std::uint32_t parameter) override { sent.push_back({word, parameter}); }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sent;
};

// The table is filled up to kMaxLinkedScores, and one more score is then refused with 0. Every
// later call for that score must answer 0 or false, since it has no document to work on.
TEST_F(LinkTable, TheTwentyFirstScoreGetsNoMidiAndItsCommandsDoNothing) {
    for (int i = 0; i < kMaxLinkedScores; ++i) ASSERT_EQ(CreateLinkedMidiDoc(scores.make(), nullptr), 1);
    store::ScoreHeader* late = scores.make();
    EXPECT_EQ(CreateLinkedMidiDoc(late, nullptr), 0);
    EXPECT_FALSE(HasLinkedMidiDoc(late, nullptr));
    EXPECT_FALSE(CanPlayPauseLinkedMidi(late, nullptr));
    EXPECT_EQ(PlayPauseLinkedMidi(late, nullptr, 0), 0);
    EXPECT_EQ(StopLinkedMidi(late, nullptr), 0);
    // A score is linked once only.
    EXPECT_EQ(CreateLinkedMidiDoc(scores.headers.front().get(), nullptr), 0);
}

TEST_F(LinkTable, RemovingTheFirstOfThreeKeepsTheOthersFound) {
    store::ScoreHeader* a = scores.make();
    store::ScoreHeader* b = scores.make();
    store::ScoreHeader* c = scores.make();
    for (auto* h : {a, b, c}) ASSERT_EQ(CreateLinkedMidiDoc(h, nullptr), 1);
    // Both documents are noted before the removal. Comparing the pointers afterwards shows that
    // each header still leads to its own document and not to a neighbour's.
    midi::CMidDoc* docB = FindLinkedMidiDoc(nullptr, b);
    midi::CMidDoc* docC = FindLinkedMidiDoc(nullptr, c);
    EXPECT_TRUE(RemoveLinkedMidiDoc(a));
    // The link is already gone, so a second removal answers false and leaves the remaining two
    // alone.
    EXPECT_FALSE(RemoveLinkedMidiDoc(a));
    EXPECT_EQ(CountLinkedMidiDocs(), 2);
    EXPECT_EQ(FindLinkedMidiDoc(nullptr, b), docB);
    EXPECT_EQ(FindLinkedMidiDoc(nullptr, c), docC);
    EXPECT_EQ(midi::CurrentMidiDoc(), docC);  // a lookup makes its document current
}

TEST_F(LinkTable, DisabledLinksAnswerNothingAndCountAsCreated) {
    store::ScoreHeader* a = scores.make();
    ASSERT_EQ(CreateLinkedMidiDoc(a, nullptr), 1);
    // A linked document exists at this point, but its MIDI has not been made from the score yet;
    // being linked and being created are separate states.
    EXPECT_FALSE(IsLinkedMidiCreated(a, nullptr));
    // The call returns the state before the change: true here, and false below when links are
    // switched on again.
    EXPECT_TRUE(SetMidiLinksEnabled(false));
    EXPECT_EQ(FindLinkedMidiDoc(nullptr, a), nullptr);
    EXPECT_TRUE(IsLinkedMidiCreated(a, nullptr));
    EXPECT_EQ(CreateLinkedMidiDoc(scores.make(), nullptr), 0);
    EXPECT_FALSE(SetMidiLinksEnabled(true));
    // Disabling only hides the links. The document made before is found again without being
    // created anew.
    EXPECT_NE(FindLinkedMidiDoc(nullptr, a), nullptr);
}

TEST_F(LinkTable, PlayRangesAreMeasuresCountedFromOne) {
    store::ScoreHeader* a = scores.make();
    ASSERT_EQ(CreateLinkedMidiDoc(a, nullptr), 1);
    midi::CMidDoc* doc = FindLinkedMidiDoc(nullptr, a);
    doc->InitNewBody();  // 4/4 at 384 ticks a whole note
    doc->RebuildMeasureMap();
    struct Case {
        int first, last;
        std::int32_t start, end;
    };
    // Measure n begins at (n - 1) * 384 and ends at n * 384. So 3..4 starts at 2 * 384 = 768 and
    // ends at 4 * 384 = 1536. A range from measure 1 has no start time at all (kNoTime) rather
    // than tick 0, and 0..0 leaves both ends open.
    const Case cases[] = {
        {1, 2, midi::kNoTime, 768},
        {3, 4, 768, 1536},
        {3, 2, 768, midi::kNoTime},  // an end before the start leaves the end open
        {0, 0, midi::kNoTime, midi::kNoTime},
    };
    // The cases share one document, so each call must replace both ends of the range before it:
    // the third case has to clear the end of 1536 that the second one set.
    for (const Case& c : cases) {
        ASSERT_EQ(SetLinkedMidiPlayRange(a, nullptr, c.first, c.last), 1);
        EXPECT_EQ(doc->GetPlayRangeStart(), c.start) << c.first << ".." << c.last;
        EXPECT_EQ(doc->GetPlayRangeEnd(), c.end) << c.first << ".." << c.last;
    }
}

TEST(ChannelRotation, StepsSkipTheDrumChannelAndTurnAtTheEnds) {
    struct Case {
        int ports;
        ChannelStep from;
        ChannelStep to;
    };
    // Each state is port, channel, direction. Going up from channel 8 the step lands on 10 instead
    // of 9. At the top of the last port the direction flips and the step goes straight to 14, so
    // channel 15 is not repeated; the bottom turns the same way, from 0 to 1.
    const Case cases[] = {
        {1, {0, 8, 1}, {0, 10, 1}},    // channel 9 is the drums'
        {1, {0, 10, -1}, {0, 8, -1}},
        {1, {0, 3, 1}, {0, 4, 1}},
        {1, {0, 15, 1}, {0, 14, -1}},  // the last chosen port: back down
        {2, {0, 15, 1}, {1, 0, 1}},    // on to the next port
        {2, {1, 0, -1}, {0, 15, -1}},
        {1, {0, 0, -1}, {0, 1, 1}},    // port 0 channel 0 downward turns up
    };
    for (const Case& c : cases) {
        // The step changes its argument in place; working on a copy keeps c.from intact for the
        // failure messages.
        ChannelStep s = c.from;
        StepChannelAndPort(c.ports, s);
        EXPECT_EQ(s.port, c.to.port) << c.from.port << "/" << c.from.channel;
        EXPECT_EQ(s.channel, c.to.channel) << c.from.port << "/" << c.from.channel;
        EXPECT_EQ(s.direction, c.to.direction) << c.from.port << "/" << c.from.channel;
    }
    const ChannelStep first = FirstChannelAndPort();
    EXPECT_EQ(first.port + first.channel, 0);
    EXPECT_EQ(first.direction, 1);
}

TEST(SendNow, ChannelMessagesTakeTheCurrentChannelSystemMessagesKeepTheirs) {
    midi::CMidDoc doc;
    WordOutput out;
    doc.SetOutput(&out);
    doc.SetOutputMask(0);
    doc.SetCurrentChannel(0, 5);
    midi::SetCurrentMidiDoc(&doc);
    // The status is the lowest byte, 0x93, followed by key 0x3C and velocity 0x40.
    SendMidiNow(0x00403C93);  // note-on channel 3
    SendMidiNow(0x000000F8);  // clock
    ASSERT_EQ(out.sent.size(), 2u);
    // Only the low four bits of the status change: 0x93 becomes 0x95 for current channel 5. Key
    // and velocity pass through, and the word leaves with 0x7F in its top byte.
    EXPECT_EQ(out.sent[0].first, 0x7F403C95u);
    EXPECT_EQ(out.sent[0].second, 1u);  // a mask of 0 counts as device 0
    // In a system message the low four bits belong to the message type. Putting channel 5 there
    // would turn the clock 0xF8 into 0xF5, a different message.
    EXPECT_EQ(out.sent[1].first, 0x7F0000F8u);
    // `out` is declared after `doc` and so is destroyed first; the document must not be left
    // holding a pointer to it.
    doc.SetOutput(nullptr);
}

TEST(SendNow, NotesSoundOnTheFirstChosenDeviceOfTheCurrentDocument) {
    testing_support::RecordingTimerLibrary log;
    const ScopedTimerLibrary guard(&log);
    // An earlier test may have left a current document, and the first SoundNote has to run without
    // one.
    midi::SetCurrentMidiDoc(nullptr);
    SoundNote(60, 100, 3);  // no document: nothing
    EXPECT_TRUE(log.notes.empty());
    midi::CMidDoc doc;
    // Bits 1 and 2 choose devices 1 and 2. The lowest chosen one is device 1, so both calls below
    // must carry the mask 0b0010 and not the whole 0b0110.
    doc.SetOutputMask(0b0110);
    midi::SetCurrentMidiDoc(&doc);
    SoundNote(60, 100, 3);
    SilenceNote(60, 3);
    using Note = testing_support::RecordingTimerLibrary::Note;
    // The recording library notes a silenced key as the negative key with velocity 0, so -60 is
    // the end of note 60.
    EXPECT_EQ(log.notes, (std::vector<Note>{{60, 100, 3}, {-60, 0, 3}}));
    EXPECT_EQ(log.noteMasks, (std::vector<std::uint32_t>{0b0010, 0b0010}));
}

// The functions follow different rules. Titles and score paths are cut at the first dot of the
// file name, whatever follows it, while document paths change only when the extension is a known
// one, so "notes.txt" stays. A name without a dot gets no extension.
TEST(MidiNames, OnlyTheFileNameChanges) {
    struct Case {
        const char* score;
        const char* midi;
    };
    // Titles: cut after the first dot.
    const Case titles[] = {{"song.enf", "song.mid"}, {"song", "song"}, {"a.b.enf", "a.mid"}, {"", ""}};
    for (const Case& c : titles) EXPECT_EQ(MidiNameFromScoreName(c.score), c.midi) << c.score;
    // Paths: a folder with a dot in its name stays as it is.
    const Case paths[] = {
        {"/home/u/v1.2/song.enf", "/home/u/v1.2/song.mid"},
        {"/home/u/my.scores/piece", "/home/u/my.scores/piece"},
        {"rel/x.y.enf", "rel/x.mid"},
    };
    for (const Case& c : paths) EXPECT_EQ(MidiPathFromScorePath(c.score).string(), c.midi) << c.score;
    // A document's path: its score or image extension, in any case, becomes ".mid".
    const Case documents[] = {
        {"/d/v2.enf/score.ENF", "/d/v2.enf/score.mid"},
        {"/d/page.tif", "/d/page.mid"},
        {"/d/score.enf", "/d/score.mid"},
        {"/d/notes.txt", "/d/notes.txt"},
        {"/d/Untitled", "/d/Untitled"},
    };
    for (const Case& c : documents) EXPECT_EQ(MidiPathForDocumentPath(c.score).string(), c.midi) << c.score;
}

TEST_F(LinkTable, TheMidiDocumentTakesTheScoresNameWithItsOwnExtension) {
    store::ScoreHeader* a = scores.make();
    ASSERT_EQ(CreateLinkedMidiDoc(a, nullptr), 1);
    // Path and title are passed and stored separately, so each has to be converted. The folder
    // "v1.0" must keep its dot, and the upper-case extension must be recognised.
    ASSERT_EQ(SetLinkedMidiDocTitle(a, nullptr, "/work/v1.0/piece.ENF", "piece.ENF"), 1);
    EXPECT_EQ(GetLinkedMidiDocPath(a).string(), "/work/v1.0/piece.mid");
    EXPECT_EQ(GetLinkedMidiDocTitle(a), "piece.mid");
}

// The windows of the user-interface layer, counted.
class CountingWindows final : public LinkedMidiWindows {
public:
    void ToggleConsole(bool mini) override { (mini ? miniToggles : consoleToggles)++; }
    // Answers the same for both consoles and knows nothing of scores. A false answer from
    // IsLinkedConsoleShown must therefore come from the missing link, not from here.
    bool IsConsoleShown(bool) const override { return shown; }
    bool ReloadConsole() override {
        ++reloads;
        return true;
    }
    bool EditInstrumentSettings(midi::CMidDoc& doc) override {
        // Only the address is kept, to check which document was passed; the link table still owns
        // it.
        edited.push_back(&doc);
        return true;
    }
    int consoleToggles = 0, miniToggles = 0, reloads = 0;
    bool shown = true;
    std::vector<midi::CMidDoc*> edited;
};

class LinkWindows : public LinkTable {
protected:
    CountingWindows windows;
    // Declared after `windows`, so the object exists when its address is installed and outlives
    // this member at the end.
    test::ScopedHooks<LinkedMidiWindows> installed{installLinkedMidiWindows, &windows};
};

TEST_F(LinkWindows, ConsolesOpenOnlyOnALinkedScoresDocument) {
    store::ScoreHeader* linkedScore = scores.make();
    store::ScoreHeader* late = scores.make();
    ASSERT_EQ(CreateLinkedMidiDoc(linkedScore, nullptr), 1);
    // With no current document, the toggles below have to find one through the score they are
    // given.
    midi::SetCurrentMidiDoc(nullptr);
    // A score without a document: nothing opens, and an open console is not its console.
    EXPECT_EQ(ToggleLinkedConsole(late, nullptr, false), 0);
    EXPECT_FALSE(IsLinkedConsoleShown(late, nullptr, false));
    EXPECT_EQ(windows.consoleToggles, 0);
    EXPECT_EQ(ToggleLinkedConsole(linkedScore, nullptr, true), 1);
    EXPECT_EQ(windows.miniToggles, 1);
    EXPECT_EQ(windows.consoleToggles, 0);
    // The console shows the current document: the score's, made current by the lookup.
    EXPECT_EQ(midi::CurrentMidiDoc(), FindLinkedMidiDoc(nullptr, linkedScore));
    EXPECT_TRUE(IsLinkedConsoleShown(linkedScore, nullptr, false));
    // A reload needs a document to show.
    ReloadConsoleOfCurrentMidi();
    midi::SetCurrentMidiDoc(nullptr);
    ReloadConsoleOfCurrentMidi();
    // Two calls but one reload: the first found the score's document current, the second found
    // none.
    EXPECT_EQ(windows.reloads, 1);
}

TEST_F(LinkWindows, InstrumentSettingsMakeTheScoresDocumentFirst) {
    store::ScoreHeader* a = scores.make();
    // No document was linked beforehand, so this call has to create the link before it can open
    // the dialog.
    EXPECT_EQ(EditLinkedInstrumentSettings(a, nullptr), 1);
    ASSERT_TRUE(HasLinkedMidiDoc(a, nullptr));
    EXPECT_EQ(windows.edited, (std::vector<midi::CMidDoc*>{FindLinkedMidiDoc(nullptr, a)}));
    // No document can be made while links are disabled: no dialog.
    SetMidiLinksEnabled(false);
    EXPECT_EQ(EditLinkedInstrumentSettings(scores.make(), nullptr), 0);
    // Still one entry: the refused call returned 0 without reaching the windows.
    EXPECT_EQ(windows.edited.size(), 1u);
}

TEST_F(LinkTable, PortStatesSetTheChosenDevicesLevelsAndTheTransposition) {
    testing_support::RecordingTimerLibrary log;
    const ScopedTimerLibrary guard(&log);
    // A reference to the table the program shares, while `saved` is a full copy. The copy serves
    // to check the rows that must not change and to put the table back at the end.
    midi::PortSettingsTable& ports = midi::portSettingsTable();
    const midi::PortSettingsTable saved = ports;
    store::ScoreHeader* a = scores.make();
    // The score has no document yet: one is made.
    const std::array<std::uint8_t, 3> bytes = {90, 50, 30};
    ASSERT_EQ(SendPortStates(a, nullptr, bytes, 0), 1);
    midi::CMidDoc* doc = FindLinkedMidiDoc(nullptr, a);
    ASSERT_NE(doc, nullptr);
    // Devices 0 and 2 are chosen, and device 3, for which the score holds no level.
    doc->SetOutputMask(0b1101);
    // Drops whatever the first call sent, so that the log holds only the messages of the second
    // call, made with the new mask.
    log.messages.clear();
    ASSERT_EQ(SendPortStates(a, nullptr, bytes, -2), 1);
    using Word = std::pair<std::uint32_t, std::uint32_t>;
    // Each chosen device with a level gets three words, with the level in the low byte: 90 is 0x5A
    // for device 0, and 30 is 0x1E for device 2, marked by 0x20 in the byte above. Device 1's
    // level of 50 is never sent, and device 3 has no entry in the three bytes. The last word ends
    // in 0xFE, which is -2 as a signed byte, the transposition.
    EXPECT_EQ(log.messages, (std::vector<Word>{{0x8300005Au, 0}, {0x8400005Au, 0}, {0x8500005Au, 0},
                                               {0x8300201Eu, 0}, {0x8400201Eu, 0}, {0x8500201Eu, 0},
                                               {0x82FFF0FEu, 0}}));
    // The score holds one level per device, and it is written to the left and the right side
    // alike.
    EXPECT_EQ(ports.row(0).leftLevel, 90);
    EXPECT_EQ(ports.row(0).rightLevel, 90);
    EXPECT_EQ(ports.row(1).leftLevel, saved.row(1).leftLevel) << "device 1 is not chosen";
    EXPECT_EQ(ports.row(2).rightLevel, 30);
    EXPECT_EQ(ports.row(3).leftLevel, saved.row(3).leftLevel);
    EXPECT_EQ(doc->GetTransposition(), -2);
    ports = saved;
}

TEST_F(LinkTable, ChannelsOnUnchosenPortsMoveToTheFirstChosenPort) {
    store::ScoreHeader* a = scores.make();
    // Without a linked document there is nothing to check, and the answer is 0.
    EXPECT_EQ(ValidateLinkedMidiPorts(a, nullptr), 0);
    ASSERT_EQ(CreateLinkedMidiDoc(a, nullptr), 1);
    midi::CMidDoc* doc = FindLinkedMidiDoc(nullptr, a);
    midi::CMidiSequence& seq = doc->GetSequence();
    midi::CMidiTrack* track = seq.GetTrack(seq.AddTrack(false, midi::kNoTrack, false, false));
    ASSERT_NE(track, nullptr);
    // A channel key packs the port above the four channel bits: port 0, channel 3 is 3, and port
    // 2, channel 5 is 2 * 16 + 5 = 37.
    track->SetChannelKey(0, std::uint16_t{0 << 4 | 3});  // port 0, channel 3
    track->SetChannelKey(1, std::uint16_t{2 << 4 | 5});  // port 2, channel 5
    // Ports 1 and 2 are now chosen. The key on port 0 must move to port 1, giving 16 + 3 = 19,
    // while 37 already names a chosen port and stays.
    doc->SetOutputMask(0b0110);
    EXPECT_EQ(ValidateLinkedMidiPorts(a, nullptr), 1);
    EXPECT_EQ(track->GetChannelKey(0), 1 << 4 | 3) << "the channel stays, the port becomes the first chosen";
    EXPECT_EQ(track->GetChannelKey(1), 2 << 4 | 5);
}

TEST_F(LinkTable, TheOverlapOptionRemakesTheMidiOnlyWhenItChanges) {
    int made = 0;
    // This maker only counts its calls and writes no MIDI. Its result is never 0, which the table
    // takes as success. It holds a reference to the local `made`, so it must be taken out again
    // before the test returns.
    SetLinkedMidiMaker([&made](store::ScoreHeader*, store::ScoreContext*) { return ++made; });
    store::ScoreHeader* a = scores.make();
    EXPECT_EQ(SetAllowOverlappingNotes(a, nullptr, true), 0);
    ASSERT_EQ(CreateLinkedMidiDoc(a, nullptr), 1);
    midi::CMidDoc* doc = FindLinkedMidiDoc(nullptr, a);
    // The present option is read rather than assumed, so the test can pass first the same value
    // and then its opposite.
    const bool was = doc->AllowsOverlappingNotes();
    // The same option: MIDI an edit left stale stays to be remade before it plays.
    EXPECT_EQ(SetAllowOverlappingNotes(a, nullptr, was), 1);
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(IsLinkedMidiCreated(a, nullptr));
    EXPECT_EQ(SetAllowOverlappingNotes(a, nullptr, !was), 1);
    EXPECT_EQ(doc->AllowsOverlappingNotes(), !was);
    // The changed option calls the maker exactly once, and the document then counts as created.
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(IsLinkedMidiCreated(a, nullptr));
    // Without a score: the option of documents made from now on.
    EXPECT_EQ(SetAllowOverlappingNotes(nullptr, nullptr, true), 1);
    EXPECT_TRUE(midi::CMidDoc().AllowsOverlappingNotes());
    SetAllowOverlappingNotes(nullptr, nullptr, false);
    EXPECT_FALSE(midi::CMidDoc().AllowsOverlappingNotes());
    SetLinkedMidiMaker({});
}

TEST_F(LinkTable, FreeDocumentsAreTheOnesWithoutAScore) {
    // Documents outside this test may exist, so the later counts are compared with this number and
    // not with zero.
    const int before = CountFreeMidiDocs();
    auto ctx = std::make_unique<store::ScoreContext>();
    store::ScoreHeader* a = scores.make();
    ASSERT_EQ(CreateLinkedMidiDoc(a, ctx.get()), 1);
    ASSERT_EQ(CreateLinkedMidiDoc(scores.make(), nullptr), 1);
    EXPECT_EQ(CountFreeMidiDocs(), before);
    // Called for its side effect: the lookup makes this score's document current, whatever the
    // creation of the second link left there. The context read next belongs to the current
    // document.
    FindLinkedMidiDoc(nullptr, a);
    EXPECT_EQ(GetCurrentMidiScoreContext(), ctx.get());
    {
        midi::CMidDoc own;  // a MIDI file's document, current once made
        EXPECT_EQ(CountFreeMidiDocs(), before + 1);
        EXPECT_EQ(GetCurrentMidiScoreContext(), nullptr);
    }
    EXPECT_EQ(CountFreeMidiDocs(), before);
    RemoveLinkedMidiDoc(a);
    EXPECT_EQ(CountFreeMidiDocs(), before) << "a removed score's document is destroyed with its link";
}

TEST(SendNow, TheCurrentChannelIsSetOnTheCurrentDocument) {
    midi::SetCurrentMidiDoc(nullptr);
    SetCurrentMidiChannel(0, 7);  // no document: nothing to set
    midi::CMidDoc doc;
    WordOutput out;
    doc.SetOutput(&out);
    midi::SetCurrentMidiDoc(&doc);
    SetCurrentMidiChannel(1, 7);
    EXPECT_EQ(doc.GetCurrentPort(), 1);
    SendMidiNow(0x00403C93);
    // Minus one for port and channel switches the replacement off, so the second message leaves as
    // 0x93 while the first became 0x97.
    SetCurrentMidiChannel(-1, -1);  // messages keep their own channel again
    SendMidiNow(0x00403C93);
    ASSERT_EQ(out.sent.size(), 2u);
    EXPECT_EQ(out.sent[0].first, 0x7F403C97u);
    EXPECT_EQ(out.sent[1].first, 0x7F403C93u);
    doc.SetOutput(nullptr);
}

// The current document played by the clock's engine under a clock moved by hand.
TEST(CurrentDocument, PauseFreesTheDeviceOnlyWhilePlayingAndResumeGoesOn) {
    // Nothing in this test advances the clock, so the note cannot run out by itself and each
    // change of state comes from a call.
    midi::ManualTimerClock clock;
    midi::CaptureOutput output;
    midi::QueueMessageSink sink;
    midi::TimerEngine engine{clock, output, sink};
    // Declared after the engine, so the override is removed before the engine is destroyed. The
    // document sits in an inner block and is gone before the guard, the window and the engine.
    const ScopedTimerLibrary guard(&engine);
    QObject window;
    {
        midi::CMidDoc doc;
        doc.GetPlayer().SetWindow(&window);
        // One quarter note at 96 ticks per quarter.
        const std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k',
                                                0, 0, 0, 12, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 64, 0x00, 0xFF, 0x2F, 0x00};
        ASSERT_EQ(midi::ReadMidiData(doc.GetSequence(), file).status, midi::SmfReadReport::Status::kRead);
        doc.AfterLoad();
        midi::SetCurrentMidiDoc(nullptr);
        EXPECT_FALSE(IsCurrentMidiActive());
        EXPECT_EQ(PauseCurrentMidi(), 0);
        midi::SetCurrentMidiDoc(&doc);
        EXPECT_EQ(PauseCurrentMidi(), 0) << "stopped";
        doc.OnPlayPause();
        ASSERT_TRUE(doc.GetPlayer().IsPlaying());
        EXPECT_TRUE(IsCurrentMidiActive());
        EXPECT_EQ(PauseCurrentMidi(), 1);
        EXPECT_TRUE(doc.GetPlayer().IsPaused());
        EXPECT_TRUE(IsCurrentMidiActive()) << "a paused player still holds its place";
        EXPECT_EQ(PauseCurrentMidi(), 0) << "paused already: nobody would resume it";
        ResumeCurrentMidi();
        EXPECT_TRUE(doc.GetPlayer().IsPlaying());
        doc.GetPlayer().Stop(false);
        // Resuming works only from a pause. After a stop it must not start the piece again, which
        // the next two checks confirm.
        ResumeCurrentMidi();
        EXPECT_TRUE(doc.GetPlayer().IsStopped());
        EXPECT_FALSE(IsCurrentMidiActive());
        midi::SetCurrentMidiDoc(nullptr);
    }
}

TEST(NameTexts, NamesFitTheBufferWithoutHalfCharactersAndEmptyNamesAnswerMinusOne) {
    // Custom names are kept outside the test, so the old ones are saved here and written back on
    // the last lines.
    const std::string savedInstrument = midi::GetInstrumentName(0, midi::kCustomInstrumentSet);
    const std::string savedDrum = midi::GetDrumName(36, midi::kCustomDrumSet);
    midi::SetCustomInstrumentName(0, "Fl\xC3\xBCgel");  // 7 bytes, the u-umlaut two of them
    midi::SetCustomDrumName(36, "");
    struct Case {
        const char* what;
        bool drum;
        int length;
        int answer;
        const char* text;
    };
    // The length counts bytes including the terminator. With 4 there is room for 3: "F", "l" and
    // the first half of the two-byte character, so that half is dropped and the answer is 2. With
    // 8 all 7 bytes fit. Room for the terminator alone answers -1 with an empty text, just as an
    // empty name does.
    const Case cases[] = {
        {"whole name", false, 64, 7, "Fl\xC3\xBCgel"},
        {"exact fit", false, 8, 7, "Fl\xC3\xBCgel"},
        {"cut before the two-byte character", false, 4, 2, "Fl"},
        {"room for the terminator only", false, 1, -1, ""},
        {"empty drum name", true, 64, -1, ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // Filling the buffer first means that a terminator found in it was written by the call and
        // was not there by chance.
        std::fill(std::begin(buffer), std::end(buffer), 'x');
        const int answer = c.drum ? GetDrumNameText(midi::kCustomDrumSet, 36, buffer, c.length)
                                  : GetInstrumentNameText(midi::kCustomInstrumentSet, 0, buffer, c.length);
        EXPECT_EQ(answer, c.answer) << c.what;
        EXPECT_STREQ(buffer, c.text) << c.what;
    }
    EXPECT_EQ(GetInstrumentNameText(midi::kCustomInstrumentSet, 0, nullptr, 64), -1);
    midi::SetCustomDrumName(36, "Kick");
    char drum[8];
    // The text functions take the set before the key, the reverse of midi::GetDrumName above.
    // "Kick" fits in 8 bytes and answers its length, 4.
    EXPECT_EQ(GetDrumNameText(midi::kCustomDrumSet, 36, drum, 8), 4) << "set first, key second";
    midi::SetCustomInstrumentName(0, savedInstrument);
    midi::SetCustomDrumName(36, savedDrum);
}

// The program's three document templates, as the application registers them.
class TemplateShell final : public framework::Shell {
public:
    // The mask may hold several kind bits; the first match in the order score, MIDI, image is
    // returned, and null when none matches.
    framework::DocTemplate* GetDocTemplate(unsigned mask) const override {
        for (framework::DocTemplate* t : {&m_score, &m_midi, &m_image})
            if (t->kind() & mask) return t;
        return nullptr;
    }

private:
    // The templates are mutable because the const lookup hands out non-const pointers to them.
    mutable framework::DocTemplate m_score{framework::kScoreKind, 129};
    mutable framework::DocTemplate m_midi{framework::kMidiKind, 20753};
    mutable framework::DocTemplate m_image{framework::kImageKind, 130};
};

TEST(DocumentNames, TemplateExtensionsAreAppendedInTheirFiltersOrder) {
    std::vector<std::string> none;
    CollectTemplateExtensions(framework::kMidiKind, none);
    EXPECT_TRUE(none.empty()) << "no templates before the application registers them";
    TemplateShell shell;
    test::ScopedHooks installed(framework::installShell, &shell);
    // The list starts with an entry of its own, so the result shows that extensions are appended
    // and nothing already there is cleared. MIDI adds two entries, and the rest follow in the
    // order of the calls.
    std::vector<std::string> extensions{".x"};
    CollectTemplateExtensions(framework::kMidiKind, extensions);
    CollectTemplateExtensions(framework::kScoreKind, extensions);
    CollectTemplateExtensions(framework::kImageKind, extensions);
    EXPECT_EQ(extensions, (std::vector<std::string>{".x", ".mid", ".rmi", ".enf", ".tif"}));
}

TEST(DocumentNames, AScoreFromMidiTakesTheMidiFilesNameWithTheScoreExtension) {
    struct Case {
        const char* midiPath;
        const char* midiTitle;
        const char* path;
        const char* title;
    };
    // Here only the last extension goes, so "a.b.rmi" becomes "a.b.enf". Path and title are
    // treated apart: an unknown extension leaves the path as it is, while a title without one has
    // ".enf" added. An empty path stays empty.
    const Case cases[] = {
        {"/home/u/v1.mid/song.MID", "song.MID", "/home/u/v1.mid/song.enf", "song.enf"},  // only the file name
        {"/d/a.b.rmi", "a.b.rmi", "/d/a.b.enf", "a.b.enf"},
        {"/d/page.tif", "page.tif", "/d/page.enf", "page.enf"},
        {"/d/notes.txt", "notes", "/d/notes.txt", "notes.enf"},
        {"", "Untitled", "", "Untitled.enf"},
    };
    for (const Case& c : cases) {
        const ScoreName name = MakeScoreNameFromMidi(c.midiPath, c.midiTitle);
        EXPECT_EQ(name.path.string(), c.path) << c.midiPath;
        EXPECT_EQ(name.title, c.title) << c.midiTitle;
    }
}

// Score voices name output ports, the chosen output devices counted in device order; a device
// that is not chosen is port 0.
TEST(ScoreVoicePorts, PortsAreTheChosenOutputDevicesInOrder) {
    midi::installPortSettingsTable();
    midi::portSettingsTable().describeDevices("Synth", {"Ext A", "Ext B", "Ext C"});
    // The four devices are numbered from 0 for "Synth" to 3 for "Ext C". Bits 1 and 3 choose "Ext
    // A" and "Ext C", which become ports 0 and 1.
    midi::SetChosenDeviceMasks(0, 0b1010);
    ScoreMidiStoreHooks hooks;
    EXPECT_EQ(hooks.ChosenOutputPortCount(), 2);
    EXPECT_EQ(hooks.OutputDeviceOfPort(0), 1);
    EXPECT_EQ(hooks.OutputDeviceOfPort(1), 3);
    // The reverse lookup: devices 1 and 3 give their ports back. Devices 2 and 0 are not chosen
    // and 7 is not in the list, so all three fall back to port 0, the same answer as for device 1.
    for (auto [device, port] : {std::pair{1, 0}, {3, 1}, {2, 0}, {0, 0}, {7, 0}})
        EXPECT_EQ(hooks.PortOfOutputDevice(device), port) << "device " << device;
    // Only the first device is chosen again and the list shrinks to one. The same hooks object
    // must follow the change, so it has to read the masks at each call.
    midi::SetChosenDeviceMasks(1, 1);
    midi::portSettingsTable().describeDevices("Synth", {});
    EXPECT_EQ(hooks.ChosenOutputPortCount(), 1);
    EXPECT_EQ(hooks.OutputDeviceOfPort(0), 0);
}

}  // namespace
}  // namespace conversion
