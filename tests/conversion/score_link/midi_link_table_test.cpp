// The link table of scores and their MIDI documents, the forwarded commands, the channel
// rotation, messages sent at once and the names the MIDI documents take.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "conversion/midi_link/midi_link_table.h"
#include "midi/document/mid_doc.h"
#include "midi/ports/midi_output.h"
#include "store/score_header.h"
#include "support/recording_timer_library.h"

namespace conversion {
namespace {

// Score headers are only keys to the table here.
struct Scores {
    std::vector<std::unique_ptr<store::ScoreHeader>> headers;
    store::ScoreHeader* make() {
        headers.push_back(std::make_unique<store::ScoreHeader>());
        return headers.back().get();
    }
};

class LinkTable : public ::testing::Test {
protected:
    void TearDown() override {
        RemoveAllLinkedMidiDocs();
        SetMidiLinksEnabled(true);
    }
    Scores scores;
};

class WordOutput : public midi::MidiOutput {
public:
    void MidiMessage(std::uint32_t word, std::uint32_t parameter) override { sent.push_back({word, parameter}); }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sent;
};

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
    midi::CMidDoc* docB = FindLinkedMidiDoc(nullptr, b);
    midi::CMidDoc* docC = FindLinkedMidiDoc(nullptr, c);
    EXPECT_TRUE(RemoveLinkedMidiDoc(a));
    EXPECT_FALSE(RemoveLinkedMidiDoc(a));
    EXPECT_EQ(CountLinkedMidiDocs(), 2);
    EXPECT_EQ(FindLinkedMidiDoc(nullptr, b), docB);
    EXPECT_EQ(FindLinkedMidiDoc(nullptr, c), docC);
    EXPECT_EQ(midi::CurrentMidiDoc(), docC);  // a lookup makes its document current
}

TEST_F(LinkTable, DisabledLinksAnswerNothingAndCountAsCreated) {
    store::ScoreHeader* a = scores.make();
    ASSERT_EQ(CreateLinkedMidiDoc(a, nullptr), 1);
    EXPECT_FALSE(IsLinkedMidiCreated(a, nullptr));
    EXPECT_TRUE(SetMidiLinksEnabled(false));
    EXPECT_EQ(FindLinkedMidiDoc(nullptr, a), nullptr);
    EXPECT_TRUE(IsLinkedMidiCreated(a, nullptr));
    EXPECT_EQ(CreateLinkedMidiDoc(scores.make(), nullptr), 0);
    EXPECT_FALSE(SetMidiLinksEnabled(true));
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
    const Case cases[] = {
        {1, 2, midi::kNoTime, 768},
        {3, 4, 768, 1536},
        {3, 2, 768, midi::kNoTime},  // an end before the start leaves the end open
        {0, 0, midi::kNoTime, midi::kNoTime},
    };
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
    SendMidiNow(0x00403C93);  // note-on channel 3
    SendMidiNow(0x000000F8);  // clock
    ASSERT_EQ(out.sent.size(), 2u);
    EXPECT_EQ(out.sent[0].first, 0x7F403C95u);
    EXPECT_EQ(out.sent[0].second, 1u);  // a mask of 0 counts as device 0
    EXPECT_EQ(out.sent[1].first, 0x7F0000F8u);
    doc.SetOutput(nullptr);
}

TEST(SendNow, NotesSoundOnTheFirstChosenDeviceOfTheCurrentDocument) {
    testing_support::RecordingTimerLibrary log;
    struct Guard {
        explicit Guard(midi::TimerLibrary* library) { midi::setTimerLibraryOverride(library); }
        ~Guard() {
            midi::SetCurrentMidiDoc(nullptr);
            midi::setTimerLibraryOverride(nullptr);
        }
    } guard(&log);
    midi::SetCurrentMidiDoc(nullptr);
    SoundNote(60, 100, 3);  // no document: nothing
    EXPECT_TRUE(log.notes.empty());
    midi::CMidDoc doc;
    doc.SetOutputMask(0b0110);
    midi::SetCurrentMidiDoc(&doc);
    SoundNote(60, 100, 3);
    SilenceNote(60, 3);
    using Note = testing_support::RecordingTimerLibrary::Note;
    EXPECT_EQ(log.notes, (std::vector<Note>{{60, 100, 3}, {-60, 0, 3}}));
    EXPECT_EQ(log.noteMasks, (std::vector<std::uint32_t>{0b0010, 0b0010}));
}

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
    ASSERT_EQ(SetLinkedMidiDocTitle(a, nullptr, "/work/v1.0/piece.ENF", "piece.ENF"), 1);
    EXPECT_EQ(GetLinkedMidiDocPath(a).string(), "/work/v1.0/piece.mid");
    EXPECT_EQ(GetLinkedMidiDocTitle(a), "piece.mid");
}

}  // namespace
}  // namespace conversion
