// A whole score made into its linked MIDI: bar lines become link events, measures take the length
// of their longest staff, and every note sounds at its place under its measure's link.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <map>
#include <string>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/midi_link/score_link_event.h"
#include "conversion/score_to_midi/drum_track_source.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "conversion/score_to_midi/midi_emission.h"
#include "conversion/score_to_midi/score_midi_hooks.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/drum_style.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/note_event.h"
#include "midi/ports/port_settings.h"
#include "platform/progress.h"
#include "score_fixture.h"
#include "store/bar_lines.h"
#include "store/column_records.h"
#include "store/midi_sync.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"
#include "support/scoped_hooks.h"

namespace conversion {
namespace {

using store::testing::ScoreFixture;
using store::testing::TestStem;

constexpr std::uint8_t kUp = store::StemRec::kUp;
const store::ShortRect kBox{0, 40, 8, 60};

class Creation : public ::testing::Test {
protected:
    void TearDown() override { RemoveAllLinkedMidiDocs(); }
    void staff(int index) { f.selectStaff(store::kEditRow, 0, 0, 0, index); }
    int barLine(int x) {
        const int offset = f.insertAt(store::kEditRow, x, store::RecordTypeIndexOfTag(store::tagWord("barl")));
        store::BarLineRec(f.staff(store::kEditRow).record(offset)).setStyle(1);
        return offset;
    }
    void timeSignature(int x, int numerator, int denominator) {
        const int offset = f.insertAt(store::kEditRow, x, store::RecordTypeIndexOfTag(store::tagWord("tmsg")));
        store::TimeSigRec t(f.staff(store::kEditRow).record(offset));
        t.setNumerator(static_cast<std::uint8_t>(numerator));
        t.setDenominator(static_cast<std::uint8_t>(denominator));
    }
    void keySignature(int x, int sharps) {
        const int offset = f.insertAt(store::kEditRow, x, store::RecordTypeIndexOfTag(store::tagWord("kysg")));
        store::KeySigRec k(f.staff(store::kEditRow).record(offset));
        k.setKind(sharps >= 0 ? store::KeySigRec::kSharps : store::KeySigRec::kFlats);
        k.setCount(static_cast<std::uint8_t>(sharps >= 0 ? sharps : -sharps));
    }
    // Every note of every track: "track:key@start+length", in track order.
    std::string notes() {
        midi::CMidDoc* doc = FindLinkedMidiDoc(f.ctx, f.header);
        std::string s;
        const midi::CMidiSequence& seq = doc->GetSequence();
        for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
            const midi::CMidiTrack* track = seq.GetTrack(t);
            const midi::CEventList& list = track->GetEvents();
            for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
                const midi::CMidiEvent* e = track->GetEventAt(k);
                if (!e->IsNoteOn()) continue;
                s += (s.empty() ? "" : " ") + std::to_string(t) + ":" + std::to_string(e->GetNoteKey()) + "@" +
                     std::to_string(e->GetOwnTime()) + "+" + std::to_string(e->GetDuration());
            }
        }
        return s;
    }

    ScoreFixture f;
};

TEST_F(Creation, MeasuresOfTwoStavesPlayTogether) {
    f.build(1, 1, 1, 2);
    staff(0);
    keySignature(200, 1);
    timeSignature(250, 3, 4);
    f.addColumn(store::kEditRow, 400, {TestStem{kUp, kBox, {129}, 3}});    // F#4 half
    f.addColumn(store::kEditRow, 600, {TestStem{kUp, kBox, {132}, 4}});    // B4 quarter
    barLine(800);
    f.addColumn(store::kEditRow, 1000, {TestStem{kUp, kBox, {133}, 5}});   // C5 eighth
    f.addColumn(store::kEditRow, 1100, {TestStem{kUp, kBox, {}, 5}});      // eighth rest
    f.addColumn(store::kEditRow, 1200, {TestStem{kUp, kBox, {134}, 3}});   // D5 half
    barLine(1400);
    staff(1);
    timeSignature(250, 3, 4);
    f.addColumn(store::kEditRow, 400, {TestStem{kUp, kBox, {}, 2}});       // a whole rest fills 3/4
    barLine(800);
    f.addColumn(store::kEditRow, 1000, {TestStem{kUp, kBox, {128}, 4}});   // E4 quarter only
    barLine(1400);

    ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
    MidiCreationResult made;
    ASSERT_EQ(CreateMidiOfScore(*f.ctx, &made), 1);
    EXPECT_EQ(made.notes, 5);
    EXPECT_EQ(made.lengthTicks, 576);  // two measures of 3/4
    EXPECT_EQ(notes(), "1:66@0+192 1:71@192+96 1:72@288+48 1:74@384+192 2:64@288+96");

    // The bar lines know their link events, which know their measures.
    staff(0);
    midi::CMidDoc* doc = FindLinkedMidiDoc(f.ctx, f.header);
    const midi::CMidiTrack* track = doc->GetSequence().GetTrack(1);
    EXPECT_EQ(track->GetLinkCount(), 4);  // staff begin, two bar lines, staff end
    const CScoreLinkEvent* first = AsScoreLinkEvent(track->GetFirstLink());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_numerator, 3);
    EXPECT_EQ(first->m_keySignature, 1);
    EXPECT_EQ(first->m_measureLength, 288);
    // Track 0 has one measure link per bar line of the first staff.
    EXPECT_EQ(doc->GetSequence().GetTrack(0)->GetLinkCount(), 4);
    EXPECT_EQ(doc->GetMeasureMap().GetMeasureLength(0), 288);
}

// The score keeps a level per output port and a transposition: making its MIDI sets them on the
// chosen ports and in the document.
// The creation writes what it learns back into the score: each column's start in ticks from its
// measure's start, and on the bar line that begins a measure its length and meter. A bar line
// inserted later between two columns then opens its measure at the time of the column after it.
TEST_F(Creation, ColumnTimesAndMeasureLengthsAreWrittenIntoTheScore) {
    ScopedScoreMidiHooks hooks;
    f.build(1, 1, 1, 2);
    staff(0);
    timeSignature(250, 3, 4);
    const int half = f.addColumn(store::kEditRow, 400, {TestStem{kUp, kBox, {129}, 3}});
    const int quarter = f.addColumn(store::kEditRow, 600, {TestStem{kUp, kBox, {132}, 4}});
    const int bar = barLine(800);
    const int eighth = f.addColumn(store::kEditRow, 1000, {TestStem{kUp, kBox, {133}, 5}});
    const int rest = f.addColumn(store::kEditRow, 1100, {TestStem{kUp, kBox, {}, 5}});
    f.addColumn(store::kEditRow, 1200, {TestStem{kUp, kBox, {134}, 3}});
    barLine(1400);
    staff(1);
    timeSignature(250, 3, 4);
    barLine(800);
    // In the second measure this staff's whole note overfills the 3/4: the measure lasts four
    // quarters and keeps its meter.
    const int longer = f.addColumn(store::kEditRow, 1000, {TestStem{kUp, kBox, {128}, 2}});
    barLine(1400);

    ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx, nullptr), 1);
    staff(0);
    const auto tick = [this](int offset) { return store::ColumnRec(f.staff(store::kEditRow).record(offset)).tick(); };
    EXPECT_EQ(tick(half), 0u);
    EXPECT_EQ(tick(quarter), 192u);
    EXPECT_EQ(tick(eighth), 0u);
    EXPECT_EQ(tick(rest), 48u);
    const store::BarLineRec second(f.staff(store::kEditRow).record(bar));
    EXPECT_EQ(second.measureTicks(), 384u) << "the whole note of the other staff";
    EXPECT_EQ(second.meterWord(), 3 << 8 | 4);
    staff(1);
    EXPECT_EQ(tick(longer), 0u);

    staff(0);
    const int inserted = barLine(1050);
    ASSERT_EQ(store::CurrentRecordOffset(*f.ctx, store::kEditRow), inserted);
    EXPECT_EQ(store::BarLineMidiTime(*f.ctx, store::kEditRow), 288 + 48);
}

TEST_F(Creation, TheScoresPortLevelsAndTranspositionAreSetWhenItsMidiIsMade) {
    f.build(1, 1, 1, 1);
    staff(0);
    f.addColumn(store::kEditRow, 400, {TestStem{kUp, kBox, {129}, 4}});
    f.ctx->portValues[0] = 70;
    f.ctx->portFlag = 2;
    midi::PortSettingsTable& ports = midi::portSettingsTable();
    const midi::PortSettingsTable saved = ports;
    ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
    midi::CMidDoc* doc = FindLinkedMidiDoc(f.ctx, f.header);
    doc->SetOutputMask(1);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    EXPECT_EQ(ports.row(0).leftLevel, 70);
    EXPECT_EQ(ports.row(0).rightLevel, 70);
    EXPECT_EQ(doc->GetTransposition(), 2);
    ports = saved;
}

// A head drawn in the neighbouring staff sounds in that staff's clef and key at its time: the
// lower staff reads bass with two sharps, then treble from its third beat.
TEST_F(Creation, AHeadInTheNeighbouringStaffSoundsInThatStaffsClefAndKey) {
    constexpr std::uint8_t kBelow = store::NoteRec::kInStaffBelow, kAbove = store::NoteRec::kInStaffAbove;
    f.build(1, 1, 1, 2);
    staff(0);
    f.addColumn(store::kEditRow, 400, {TestStem{kUp, kBox, {131}, 4, kBelow}});  // C#3 in bass
    f.addColumn(store::kEditRow, 600, {TestStem{kUp, kBox, {132}, 4}});          // B4, its own
    f.addColumn(store::kEditRow, 900, {TestStem{kUp, kBox, {129}, 4, kBelow}});  // F#4 in treble
    staff(1);
    const int clef = f.insertAt(store::kEditRow, 150, store::RecordTypeIndexOfTag(store::tagWord("clef")));
    store::ClefRec(f.staff(store::kEditRow).record(clef)).setClefByte(2);
    keySignature(200, 2);
    f.addColumn(store::kEditRow, 400, {TestStem{kUp, kBox, {128}, 4}});          // G2
    f.addColumn(store::kEditRow, 600, {TestStem{kUp, kBox, {128}, 4, kAbove}});  // E4 in the treble above
    const int change = f.insertAt(store::kEditRow, 700, store::RecordTypeIndexOfTag(store::tagWord("clef")));
    store::ClefRec(f.staff(store::kEditRow).record(change)).setClefByte(1);
    f.addColumn(store::kEditRow, 900, {TestStem{kUp, kBox, {128}, 4}});          // E4

    ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    EXPECT_EQ(notes(), "1:49@0+96 1:71@96+96 1:66@192+96 2:43@0+96 2:64@96+96 2:64@192+96");
}

// A measure holds at most 64 columns of at most eight stems; one beyond that is not played, lasts
// its time signature, and the measure after it plays as written.
TEST_F(Creation, AMeasureTooCrowdedToPlayIsSilentAndTheStaffGoesOn) {
    const TestStem s{kUp, kBox, {128}, 4};
    struct Case {
        int columns;  // 128ths in a row; 0: one column of `stems` quarters
        int stems;
        int notes;
    };
    const Case cases[] = {{0, 8, 9}, {0, 9, 1}, {64, 1, 65}, {65, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns * 100 + c.stems);
        ScoreFixture g;
        g.build(1, 1, 1, 1);
        g.selectStaff(store::kEditRow, 0, 0, 0, 0);
        auto bar = [&](int x) {
            const int offset = g.insertAt(store::kEditRow, x, store::RecordTypeIndexOfTag(store::tagWord("barl")));
            store::BarLineRec(g.staff(store::kEditRow).record(offset)).setStyle(1);
        };
        if (c.columns == 0 && c.stems == 8) g.addColumn(store::kEditRow, 400, {s, s, s, s, s, s, s, s});
        if (c.columns == 0 && c.stems == 9) g.addColumn(store::kEditRow, 400, {s, s, s, s, s, s, s, s, s});
        for (int i = 0; i < c.columns; ++i) g.addColumn(store::kEditRow, 300 + 15 * i, {TestStem{kUp, kBox, {128}, 9}});
        bar(1400);
        g.addColumn(store::kEditRow, 1600, {TestStem{kUp, kBox, {132}, 4}});
        bar(1900);
        ASSERT_EQ(CreateLinkedMidiDoc(g.header, g.ctx), 1);
        MidiCreationResult made;
        ASSERT_EQ(CreateMidiOfScore(*g.ctx, &made), 1);
        EXPECT_EQ(made.notes, c.notes);
        const midi::CMidiTrack* track = FindLinkedMidiDoc(g.ctx, g.header)->GetSequence().GetTrack(1);
        const midi::CMidiEvent* last = nullptr;
        for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k))
            if (track->GetEventAt(k)->IsNoteOn()) last = track->GetEventAt(k);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->GetNoteKey(), 71);
        EXPECT_EQ(last->GetOwnTime(), 384);
        RemoveAllLinkedMidiDocs();
    }
}

// The score's drum sections give one drum track each time its MIDI is made: a four-beat style
// in 3/4 loses its fourth beat, and a note reaching the bar line ends one tick before it.
TEST_F(Creation, TheDrumSectionsAddOneDrumTrackEachTime) {
    QTemporaryDir dir;
    midi::SetStyleFolders({std::filesystem::path(dir.path().toStdString())});
    midi::DrumStyle style;
    style.beatsPerMeasure = 4;
    style.hits = {{0, 0, 0, 36, 500, 100}, {0, 2, 0, 42, 2000, 90}, {0, 3, 0, 38, 500, 100}};
    ASSERT_TRUE(midi::SaveDrumStyle(style, dir.path().toStdString() + "/Beat.qvd"));
    std::string name = "Beat";
    const DrumSectionsOfScore before = SetDrumSectionsOfScore([&name](store::ScoreContext&, midi::DrumSectionList& list) {
        list.addSectionFrom(name, 0);
        return true;
    });

    f.build(1, 1, 1, 1);
    staff(0);
    timeSignature(250, 3, 4);
    f.addColumn(store::kEditRow, 400, {TestStem{kUp, kBox, {129}, 3}});   // half
    f.addColumn(store::kEditRow, 600, {TestStem{kUp, kBox, {132}, 4}});   // quarter
    barLine(800);
    f.addColumn(store::kEditRow, 1000, {TestStem{kUp, kBox, {}, 2}});     // whole rest
    barLine(1400);
    ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
    const std::string expected = "1:65@0+192 1:71@192+96 2:36@0+48 2:42@192+95 2:36@288+48 2:42@480+95";
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
        EXPECT_EQ(notes(), expected) << "round " << round;
    }
    // A style without hits (here a missing file) makes no drum track.
    name = "Missing";
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    EXPECT_EQ(notes(), "1:65@0+192 1:71@192+96");

    SetDrumSectionsOfScore(before);
    midi::SetStyleFolders({});
}

TEST_F(Creation, TiesJoinAcrossTheBarLine) {
    f.build(1, 1, 1, 1);
    staff(0);
    f.addColumn(store::kEditRow, 400, {TestStem{kUp, kBox, {130}, 3}});
    const int column = f.addColumn(store::kEditRow, 600, {TestStem{kUp, kBox, {130}, 3}});
    barLine(800);
    const int next = f.addColumn(store::kEditRow, 1000, {TestStem{kUp, kBox, {130}, 2}});
    store::StaffBlockRef b = f.staff(store::kEditRow);
    const int firstNote = column + store::ColumnRec::kLength + store::StemRec::kLength;
    const int secondNote = next + store::ColumnRec::kLength + store::StemRec::kLength;
    b.record(firstNote)[11] = store::NoteRec::kTieStarts;
    b.record(secondNote)[11] = store::NoteRec::kTieEnds;
    ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    // The tied note plays on: one sounding note from 192 to the end of the whole note.
    midi::CMidDoc* doc = FindLinkedMidiDoc(f.ctx, f.header);
    const midi::CMidiTrack* track = doc->GetSequence().GetTrack(1);
    int sounding = 0;
    for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k)) {
        const midi::CMidiEvent* e = track->GetEventAt(k);
        if (e->IsNoteOn() && !e->IsTied()) ++sounding;
        if (e->IsNoteOn() && e->GetOwnTime() == 192) {
            EXPECT_EQ(e->GetTiedDuration(), 192 + 384);
        }
    }
    EXPECT_EQ(sounding, 2);
}

TEST_F(Creation, AnEditMarksTheMidiStaleAndPlayingMakesItAnew) {
    ScopedScoreMidiHooks hooks;
    f.build(1, 1, 1, 1);
    staff(0);
    f.addColumn(store::kEditRow, 400, {TestStem{kUp, kBox, {128}, 4}});
    ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
    ASSERT_EQ(EnsureLinkedMidiCreated(f.header, f.ctx), 1);
    EXPECT_EQ(notes(), "1:64@0+96");
    // An edit: the note moves up a line, and the store tells the MIDI side.
    const int note = 0;
    (void)note;
    store::StaffBlockRef b = f.staff(store::kEditRow);
    for (int off = 0;; ) {
        std::uint8_t* r = store::StepRecordInBlock(b, off);
        if (!r) break;
        if (store::loadTag(r) == store::tagWord("not~")) r[9] = 130;
    }
    store::RebuildStaffMidi(*f.ctx, store::kEditRow);
    EXPECT_FALSE(IsLinkedMidiCreated(f.header, f.ctx));
    ASSERT_EQ(EnsureLinkedMidiCreated(f.header, f.ctx), 1);
    EXPECT_EQ(notes(), "1:67@0+96");
}

// A whole creation through the program's hook shows its progress from 20 staff blocks on, one
// step per staff and in the text the caller names (0: "MIDI creation, please wait..."); smaller
// scores are made without a dialog.
TEST_F(Creation, TheProgressShowsFromTwentyStaffBlocks) {
    struct Seen {
        int dialogs = 0;
        bool cancellable = false;
        std::vector<std::string> texts;
        int high = -1, last = -1;
    };
    struct Window : platform::ProgressWindow {
        Seen& seen;
        explicit Window(Seen& s) : seen(s) {}
        void showText(const std::string& text) override { seen.texts.push_back(text); }
        void showBar(int, int high, int pos) override {
            seen.high = high;
            seen.last = pos;
        }
        void pump() override {}
        bool isOpen() const override { return true; }
    };
    struct Case {
        int systems, staves, text;
        bool shown;
        const char* firstText;
    };
    for (const Case c : {Case{1, 19, 0, false, ""}, Case{19, 1, 0, false, ""}, Case{1, 20, 0, true, "MIDI creation"},
                         Case{4, 5, 256, true, "MIDI creation"}, Case{2, 12, 258, true, "Recognition"}}) {
        SCOPED_TRACE(testing::Message() << c.systems << " systems of " << c.staves << " staves, text " << c.text);
        ScopedScoreMidiHooks hooks;
        ScoreFixture g;
        g.build(1, 1, c.systems, c.staves);
        g.selectStaff(store::kEditRow, 0, 0, 0, 0);
        g.addColumn(store::kEditRow, 400, {TestStem{kUp, kBox, {128}, 4}});
        ASSERT_EQ(CreateLinkedMidiDoc(g.header, g.ctx), 1);
        Seen seen;
        {
            test::ScopedInstall progressGuard(platform::installProgressWindowFactory, [&](bool cancellable) {
                ++seen.dialogs;
                seen.cancellable = cancellable;
                return std::make_unique<Window>(seen);
            });
            EXPECT_EQ(store::storeHooks().CreateMidiOfScore(*g.ctx, store::kEditRow, c.text), 1);
        }
        EXPECT_TRUE(IsLinkedMidiCreated(g.header, g.ctx));
        EXPECT_EQ(seen.dialogs, c.shown ? 1 : 0);
        if (c.shown) {
            EXPECT_FALSE(seen.cancellable) << "the walk is never left half made";
            ASSERT_FALSE(seen.texts.empty());
            EXPECT_EQ(seen.texts.front().rfind(c.firstText, 0), 0u) << seen.texts.front();
            EXPECT_EQ(seen.high, c.systems * c.staves);
            EXPECT_EQ(seen.last, c.systems * c.staves) << "one step per staff";
        }
        RemoveAllLinkedMidiDocs();
    }
}

// A courtesy key signature after a system's last bar line takes no time: the next system goes on
// where the bar line stands.
TEST_F(Creation, AKeySignatureAfterTheLastBarLineOfASystemTakesNoTime) {
    f.build(1, 1, 3, 1);
    f.selectStaff(store::kEditRow, 0, 0, 0, 0);
    keySignature(200, -4);
    f.addColumn(store::kEditRow, 400, {TestStem{kUp, kBox, {130}, 3}});
    f.addColumn(store::kEditRow, 600, {TestStem{kUp, kBox, {131}, 3}});
    barLine(800);
    keySignature(900, 0);
    f.selectStaff(store::kEditRow, 0, 0, 1, 0);
    keySignature(200, 7);
    f.addColumn(store::kEditRow, 400, {TestStem{kUp, kBox, {130}, 4}});
    f.addColumn(store::kEditRow, 500, {TestStem{kUp, kBox, {131}, 4}});
    f.addColumn(store::kEditRow, 600, {TestStem{kUp, kBox, {132}, 3}});
    barLine(800);
    f.selectStaff(store::kEditRow, 0, 0, 2, 0);
    keySignature(200, 7);
    f.addColumn(store::kEditRow, 400, {TestStem{kUp, kBox, {130}, 2}});
    barLine(800);
    ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    EXPECT_EQ(notes(), "1:67@0+192 1:68@192+192 1:68@384+96 1:70@480+96 1:72@576+192 1:68@768+384");
    // The next system's key takes the place of the courtesy one, at the same tick, and every
    // track stays in time order (a file is written in list order).
    const midi::CMidiSequence& seq = FindLinkedMidiDoc(f.ctx, f.header)->GetSequence();
    std::string keys;
    for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
        const midi::CMidiTrack* track = seq.GetTrack(t);
        std::int32_t last = 0;
        for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k)) {
            const midi::CMidiEvent* e = track->GetEventAt(k);
            EXPECT_GE(e->GetOwnTime(), last) << "track " << t;
            last = std::max(last, e->GetOwnTime());
            if (t == 0 && e->IsMetaType(midi::CMidiMetaEvent::kKeySignature))
                keys += std::to_string(e->GetOwnTime()) + ":" + std::to_string(std::int8_t(e->GetData()[0])) + " ";
        }
    }
    EXPECT_EQ(keys, "0:-4 384:7 768:7 ");
}

// A plain line opening a system's staves (recognition writes one where the page prints it)
// closes no measure: every note keeps its time and every bar line its measure number, also where
// only signatures stand between that line and the next bar line (a repeat start after the clef).
TEST_F(Creation, ALineOpeningTheStavesClosesNoMeasure) {
    f.build(1, 1, 2, 2);
    const int clefType = store::RecordTypeIndexOfTag(store::tagWord("clef"));
    for (int index : {0, 1}) {
        f.selectStaff(store::kEditRow, 0, 0, 0, index);
        f.insertAt(store::kEditRow, 100, clefType);
        timeSignature(250, 3, 4);
        f.addColumn(store::kEditRow, 400, {TestStem{kUp, kBox, {129}, 3}});   // half
        f.addColumn(store::kEditRow, 600, {TestStem{kUp, kBox, {132}, 4}});   // quarter
        barLine(800);
        f.addColumn(store::kEditRow, 1000, {TestStem{kUp, kBox, {133}, 4}});  // quarter
        barLine(1400);
        f.selectStaff(store::kEditRow, 0, 0, 1, index);
        f.insertAt(store::kEditRow, 100, clefType);
        store::BarLineRec(f.staff(store::kEditRow).record(barLine(300))).setStyle(136);
        f.addColumn(store::kEditRow, 400, {TestStem{kUp, kBox, {134}, 3}});   // half
        f.addColumn(store::kEditRow, 600, {TestStem{kUp, kBox, {135}, 4}});   // quarter
        barLine(800);
    }
    // The measure number of each bar line of the first staves, in order.
    auto numbers = [&] {
        std::string s;
        for (int system : {0, 1}) {
            f.selectStaff(store::kEditRow, 0, 0, system, 0);
            const store::StaffBlockRef b = f.staff(store::kEditRow);
            for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
                if (store::loadTag(b.record(off)) == store::tagWord("barl"))
                    s += std::to_string(store::BarLineRec(b.record(off)).measureNumber()) + " ";
        }
        return s;
    };
    ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
    ASSERT_EQ(store::NumberMeasures(*f.ctx, 0), 1);
    MidiCreationResult plain;
    ASSERT_EQ(CreateMidiOfScore(*f.ctx, &plain), 1);
    const std::string played = notes(), numbered = numbers();
    EXPECT_EQ(played, "1:65@0+192 1:71@192+96 1:72@288+96 1:74@576+192 1:76@768+96 "
                      "2:65@0+192 2:71@192+96 2:72@288+96 2:74@576+192 2:76@768+96");

    for (int system : {0, 1})
        for (int index : {0, 1}) {
            f.selectStaff(store::kEditRow, 0, 0, system, index);
            store::BarLineRec(f.staff(store::kEditRow).record(barLine(0))).setStyle(129);
        }
    ASSERT_EQ(store::NumberMeasures(*f.ctx, 0), 1);
    MidiCreationResult opened;
    ASSERT_EQ(CreateMidiOfScore(*f.ctx, &opened), 1);
    EXPECT_EQ(notes(), played);
    EXPECT_EQ(opened.lengthTicks, plain.lengthTicks);
    // Each opening line takes the number of the measure it opens; the others keep theirs.
    EXPECT_EQ(numbered, "2 3 -3 4 ");
    EXPECT_EQ(numbers(), "1 2 3 3 -3 4 ");
}

// A change of time set between a repeat's closing bar line and the opening one that follows it
// takes no time: the measure after the opening line (here a pickup) starts where the closing line
// stands. Between plain bar lines the signatures stand in an empty measure, which lasts its time.
TEST_F(Creation, SignaturesBetweenARepeatsClosingAndOpeningLinesTakeNoTime) {
    f.build(1, 1, 2, 1);
    const int openingStyles[] = {136, 1};  // a repeat start in the first system, a plain line in the second
    for (int system : {0, 1}) {
        f.selectStaff(store::kEditRow, 0, 0, system, 0);
        timeSignature(100, 3, 4);
        f.addColumn(store::kEditRow, 200, {TestStem{kUp, kBox, {128}, 3}});  // half
        f.addColumn(store::kEditRow, 300, {TestStem{kUp, kBox, {129}, 4}});  // quarter
        store::BarLineRec(f.staff(store::kEditRow).record(barLine(400))).setStyle(137);
        timeSignature(450, 2, 4);
        store::BarLineRec(f.staff(store::kEditRow).record(barLine(500)))
            .setStyle(static_cast<std::uint8_t>(openingStyles[system]));
        f.addColumn(store::kEditRow, 600, {TestStem{kUp, kBox, {130}, 4}});  // the pickup quarter
        barLine(700);
        f.addColumn(store::kEditRow, 800, {TestStem{kUp, kBox, {131}, 4}});
        f.addColumn(store::kEditRow, 900, {TestStem{kUp, kBox, {132}, 4}});
        barLine(1000);
    }
    ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    // The pickup measure lasts its 2/4, locked to its time signature.
    EXPECT_EQ(notes(), "1:64@0+192 1:65@192+96 1:67@288+96 1:69@480+96 1:71@576+96 "
                       "1:64@672+192 1:65@864+96 1:67@1152+96 1:69@1344+96 1:71@1440+96");
}

}  // namespace
}  // namespace conversion
