// A score played as marked: grace notes, articulations, ornaments, glissandi, swing, fermatas,
// tempo marks, hairpins, lyrics, repeats and jumps, and the playback options, checked on the
// events of the linked MIDI.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/midi_link/score_link_event.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "conversion/score_to_midi/midi_emission.h"
#include "conversion/score_to_midi/playback_options.h"
#include "conversion/score_to_midi/score_midi_hooks.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/channel_events.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/note_event.h"
#include "midi/timer/timer_library.h"
#include "midi/smf/smf_reader.h"
#include "midi/smf/smf_writer.h"
#include "model/score_engine.h"
#include "model/staff_text_store.h"
#include "platform/memory_blocks.h"
#include "score_fixture.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/record_groups.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/score_header.h"
#include "store/sign_records.h"
#include "store/staff_records.h"
#include "store/voice_tables.h"
#include "support/golden.h"
#include "support/recording_timer_library.h"
#include "platform/app_settings.h"

namespace conversion {
namespace {

using store::testing::ScoreFixture;
using store::testing::TestStem;

constexpr std::uint8_t kUp = store::StemRec::kUp;
const store::ShortRect kBox{0, 40, 8, 60};
using store::kEditRow;

class Performance : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPlaybackOptions();
        f.build(1, 1, 1, 1);
        f.selectStaff(kEditRow, 0, 0, 0, 0);
    }
    void TearDown() override {
        RemoveAllLinkedMidiDocs();
        ResetPlaybackOptions();
    }
    store::StaffBlockRef block() { return f.staff(kEditRow); }
    std::uint8_t* rec(int offset) { return block().record(offset); }
    int insert(int x, const char (&tag)[5]) {
        return f.insertAt(kEditRow, x, store::RecordTypeIndexOfTag(store::tagWord(tag)));
    }
    int barLine(int x, int style = 1) {
        const int offset = insert(x, "barl");
        store::BarLineRec(rec(offset)).setStyle(static_cast<std::uint8_t>(style));
        return offset;
    }
    // A one-stem column; answers its stem's offset.
    int note(int x, int step, int duration) {
        const int column = f.addColumn(kEditRow, x, {TestStem{kUp, kBox, {step}, static_cast<std::uint8_t>(duration)}});
        return column + store::ColumnRec::kLength;
    }
    int rest(int x, int duration) {
        const int column = f.addColumn(kEditRow, x, {TestStem{kUp, kBox, {}, static_cast<std::uint8_t>(duration)}});
        return column + store::ColumnRec::kLength;
    }
    int grace(int x, int step, int duration) {
        const int stem = note(x, step, duration);
        store::storeU32(rec(stem - store::ColumnRec::kLength), store::tagWord("grcn"));
        return stem;
    }
    store::StemRec stem(int offset) { return store::StemRec(rec(offset)); }
    // The staff's stems in stream order.
    std::vector<int> stemOffsets() {
        std::vector<int> out;
        for (std::uint8_t* r = store::FirstRecord(*f.ctx, kEditRow); r; r = store::NextRecord(*f.ctx, kEditRow))
            if (store::loadTag(r) == store::tagWord("stem")) out.push_back(store::CurrentRecordOffset(*f.ctx, kEditRow));
        return out;
    }
    void make() {
        ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
        ASSERT_EQ(CreateMidiOfScore(*f.ctx, &made), 1);
    }
    midi::CMidDoc* doc() { return FindLinkedMidiDoc(f.ctx, f.header); }
    // The notes of the staff's track: "key@start+length", and with velocities "vN".
    std::string notes(bool velocities = false) {
        std::string s;
        const midi::CMidiTrack* track = doc()->GetSequence().GetTrack(1);
        if (!track) return s;
        const midi::CEventList& list = track->GetEvents();
        for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
            const midi::CMidiEvent* e = track->GetEventAt(k);
            if (!e->IsNoteOn()) continue;
            s += (s.empty() ? "" : " ") + std::to_string(e->GetNoteKey()) + "@" + std::to_string(e->GetAbsoluteTime()) +
                 "+" + std::to_string(e->GetDuration());
            if (velocities) s += "v" + std::to_string(e->GetVelocity());
        }
        return s;
    }
    // Tempo events of track 0 as "tick:bpm".
    std::string tempi() {
        std::string s;
        const midi::CMidiTrack* track = doc()->GetSequence().GetTrack(0);
        const midi::CEventList& list = track->GetEvents();
        for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
            const auto* e = dynamic_cast<const midi::CMidiMetaEvent*>(track->GetEventAt(k));
            if (!e || e->GetMetaType() != midi::CMidiMetaEvent::kTempo) continue;
            s += (s.empty() ? "" : " ") + std::to_string(e->GetAbsoluteTime()) + ":" +
                 std::to_string((60000000 + e->GetTempoValue() / 2) / e->GetTempoValue());
        }
        return s;
    }
    // The keys of the notes in play order after the SMF writer has unrolled repeats and jumps;
    // with lengths, each as "key@start+length" (a note-on without its note-off is not read back).
    std::string playedKeys(bool withLengths = false) {
        const std::filesystem::path path = testing_support::testTempDir() / "played.mid";
        EXPECT_EQ(midi::WriteMidiFile(doc()->GetSequence(), path, midi::kSmfFormat1), 1);
        midi::CMidDoc read;
        EXPECT_EQ(midi::ReadMidiFile(read.GetSequence(), path), 1);
        std::vector<std::tuple<std::int32_t, int, std::int32_t>> on;
        const midi::CMidiSequence& seq = read.GetSequence();
        for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
            const midi::CMidiTrack* track = seq.GetTrack(t);
            const midi::CEventList& list = track->GetEvents();
            for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k))
                if (const midi::CMidiEvent* e = track->GetEventAt(k); e->IsNoteOn())
                    on.emplace_back(e->GetAbsoluteTime(), e->GetNoteKey(), e->GetDuration());
        }
        std::sort(on.begin(), on.end());
        std::string s;
        for (const auto& [tick, key, length] : on) {
            s += (s.empty() ? "" : " ") + std::to_string(key);
            if (withLengths) s += "@" + std::to_string(tick) + "+" + std::to_string(length);
        }
        return s;
    }

    ScoreFixture f;
    MidiCreationResult made;
};

// Treble clef steps: 128 E4 (64), 130 G4 (67), 132 B4 (71), 133 C5 (72), 134 D5 (74).

TEST_F(Performance, ArticulationsShapeLengthAndVelocity) {
    const int staccato = note(400, 133, 4);
    const int shortStaccato = note(500, 133, 4);
    const int accent = note(600, 133, 4);
    note(700, 133, 4);
    const int switchedOff = note(800, 133, 4);
    stem(staccato).setArticulations(0x80);  // no stored amount: half its value
    stem(shortStaccato).setArticulations(0x80);
    stem(shortStaccato).setStaccatoAmount(25);
    stem(accent).setArticulations(0x08);
    stem(accent).setAccentAmount(30);
    stem(switchedOff).setArticulations(0x80);
    stem(switchedOff).setStaccatoAmount(0x80 | 25);  // bit 7: the staccato plays its full value
    make();
    EXPECT_EQ(notes(), "72@0+48 72@96+24 72@192+96 72@288+96 72@384+96");
    const std::string v = notes(true);
    const auto velocity = [&](int index) {
        std::size_t pos = 0;
        for (int i = 0; i <= index; ++i) pos = v.find('v', pos + 1);
        return std::stoi(v.substr(pos + 1));
    };
    EXPECT_GT(velocity(2), velocity(3));
    // Without articulations (the MIDI file export) the notes play plain.
    SetRemoveArticulations(true);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    EXPECT_EQ(notes(), "72@0+96 72@96+96 72@192+96 72@288+96 72@384+96");
}

// A slur carries each of its notes into the next by its legato value (25 %), but not its last;
// a staccato under it is shortened first. Saved for notation programs the notes play plain, the
// slurs' legato gone too.
TEST_F(Performance, SlurredNotesOverlapTheNextButTheLast) {
    const auto slur = [&](int from, int to) {
        const int begin = insert(from, "slur");
        store::SlurRec(rec(begin)).setVoice(-1);
        store::SlurRec(rec(begin)).setPlaybackByte(25);
        store::SlurContRec(rec(insert(to, "slu-"))).setVoice(-1);
    };
    note(400, 133, 4);
    note(500, 134, 4);
    note(600, 135, 4);
    const int staccato = note(700, 133, 4);
    note(800, 134, 4);
    note(900, 135, 4);
    stem(staccato).setArticulations(0x80);
    stem(staccato).setStaccatoAmount(50);
    slur(650, 850);
    slur(350, 550);
    ASSERT_EQ(stemOffsets().size(), 6u);
    make();
    EXPECT_EQ(notes(), "72@0+120 74@96+96 76@192+96 72@288+60 74@384+96 76@480+96");
    SetRemoveArticulations(true);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    EXPECT_EQ(notes(), "72@0+96 74@96+96 76@192+96 72@288+96 74@384+96 76@480+96");
}

// A note entered with "Sound tone when inserting notes" on sounds at once, for its length at the
// document's rate, when its MIDI is made; the mark goes with it, so it sounds once.
TEST_F(Performance, ANoteEnteredWithTheInsertToneSoundsOnce) {
    testing_support::RecordingTimerLibrary clock;
    midi::setTimerLibraryOverride(&clock);
    struct Restore {
        ~Restore() { midi::setTimerLibraryOverride(nullptr); }
    } restore;
    const int entered = note(400, 133, 4) + store::StemRec::kLength;
    note(500, 134, 4);
    store::NoteRec(rec(entered)).setToneByte(1);
    make();
    ASSERT_EQ(clock.starts.size(), 1u);
    const midi::RingHandle ring = clock.starts[0].ring;
    ASSERT_TRUE(ring);
    // The note's words in the ring the player plays (beside the player's own markers).
    std::vector<midi::TimerEvent> notes;
    while (const auto e = ring->take())
        if (midi::topByte(e->forwardWord) < 0x7F) notes.push_back(*e);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].forwardWord & 0xF0, 0x90u);
    EXPECT_EQ(notes[0].forwardWord >> 8 & 0x7F, 72u);
    EXPECT_EQ(notes[1].forwardWord >> 8 & 0x7F, 72u);
    EXPECT_TRUE((notes[1].forwardWord & 0xF0) == 0x80 || (notes[1].forwardWord >> 16 & 0x7F) == 0) << "a note-off";
    EXPECT_EQ(notes[1].tick - notes[0].tick, 96 * 1000 / doc()->GetTickRate());
    EXPECT_EQ(store::NoteRec(rec(entered)).toneByte() & 1, 0);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    EXPECT_EQ(clock.starts.size(), 1u);
}

// A score's linked MIDI document colours its notes as the score view's colour mode says: black
// for plain scores, by channel for voice colours, by the score's part for part colours.
TEST_F(Performance, TheLinkedMidiColoursNotesByTheScoresColourMode) {
    note(400, 133, 4);
    const store::PartTableRef parts = store::GetPartTable(*f.ctx);
    parts.setCount(2);
    parts.entry(0).setColour(0x563412);  // red 0x12, green 0x34, blue 0x56
    make();
    const midi::CMidiTrack* track = doc()->GetSequence().GetTrack(1);
    ASSERT_NE(track, nullptr);
    platform::EnfViewSettings& view = platform::programSettings().enfView;
    const std::uint16_t kept = view.u16(0);
    struct Case {
        int mode;
        std::uint32_t colour;
        int strips;
    };
    // The track's voices play on channel 0, whose colour is black.
    for (const Case c : {Case{0, 0x000000, 4}, Case{1, 0x000000, 16}, Case{2, 0x123456, 2}}) {
        view.setU16(0, std::uint16_t((kept & ~3) | c.mode));
        EXPECT_EQ(track->GetDrawColor(0), c.colour) << "mode " << c.mode;
        EXPECT_EQ(doc()->GetScoreLink()->GetStripCount(), c.strips) << "mode " << c.mode;
    }
    view.setU16(0, kept);
}

// The link tells the MIDI side what the score knows of a track's staff: which of its voices has
// a channel and whether they sound alike, its part's transposition (a console reset that keeps
// the score's values puts it back), and the staff takes the track's name, also when an undo of
// the MIDI edits names the track back.
TEST_F(Performance, TheLinkAnswersForTheStaffOfATrackAndNamesIt) {
    note(400, 133, 4);
    const store::PartTableRef parts = store::GetPartTable(*f.ctx);
    if (parts.count() < 1) parts.setCount(1);
    parts.entry(0).setTransposition(-2);
    // Voices start without channels: the one with the note takes one when the MIDI is made.
    store::ResetChannelTables(*f.ctx);
    make();
    midi::CMidDoc* d = doc();
    midi::CMidiTrack* track = d->GetSequence().GetTrack(1);
    ASSERT_NE(track, nullptr);

    // Voice use of the track's staff, row 3 put back where it stood.
    store::CursorPosition before, after;
    store::GetCursorPosition(*f.ctx, store::kWalkRow, before);
    struct Case {
        const char* name;
        std::function<void()> change;
        int result, voice;
    };
    const auto onStaff = [&](auto set) {
        ASSERT_EQ(store::SelectScorePart(*f.ctx, kEditRow, 0), 32);
        set();
        f.selectStaff(kEditRow, 0, 0, 0, 0);
    };
    const Case cases[] = {
        {"the voice with the note", [] {}, 0, 0},
        {"a second voice alike", [&] { onStaff([&] { store::SetVoicePortChannel(*f.ctx, kEditRow, 0, 2, 0, 5, 1); }); }, 0, 255},
        {"a second voice louder", [&] { onStaff([&] { store::SetVoiceVolume(*f.ctx, kEditRow, 0, 2, 120); }); }, 1, 255},
    };
    for (const Case& c : cases) {
        c.change();
        int voice = -1;
        EXPECT_EQ(d->GetTrackVoiceUse(1, voice), c.result) << c.name;
        EXPECT_EQ(voice, c.voice) << c.name;
    }
    store::GetCursorPosition(*f.ctx, store::kWalkRow, after);
    EXPECT_EQ(std::tie(after.scorePartIndex, after.pageIndex, after.systemIndex, after.staffIndex),
              std::tie(before.scorePartIndex, before.pageIndex, before.systemIndex, before.staffIndex));

    // The console's reset keeping the score's values: the part transposes its channel.
    d->ResetChannelStates(true);
    EXPECT_EQ(d->GetChannelState(track->GetChannelKey(0)).transposition, -2);

    const auto staffName = [&] {
        const char* name = nullptr;
        const char* abbreviation = nullptr;
        EXPECT_EQ(store::SelectScorePart(*f.ctx, store::kWalkRow, 0), 32);
        store::GetStaffNames(*f.ctx, store::kWalkRow, 0, &name, &abbreviation);
        return std::string(name ? name : "");
    };
    EXPECT_FALSE(d->SetStaffNameFromTrackName(7)) << "no such track";
    d->SetUndoRecording(true);
    track->SetTrackName("Oboe", false);
    EXPECT_TRUE(d->SetStaffNameFromTrackName(1));
    EXPECT_EQ(staffName(), "Oboe");
    track->SetTrackName("Flute", false);
    d->SetStaffNameFromTrackName(1);
    EXPECT_EQ(staffName(), "Flute");
    d->GetSequence().GetUndoList().UndoGroup(&d->GetSequence().GetRedoList());
    EXPECT_EQ(track->GetDisplayName(midi::CMidiTrack::kNameTrackName), "Oboe");
    EXPECT_EQ(staffName(), "Oboe") << "the undo names the staff back";
}

TEST_F(Performance, AMidiFileHoldsTheNotesAsWrittenOrAsPlayed) {
    ScopedScoreMidiHooks hooks;
    const int mordent = note(400, 133, 3);
    stem(mordent).setMordent(0x80);
    make();
    EXPECT_EQ(notes(), "72@0+24 71@24+24 72@48+144");
    const std::filesystem::path path = testing_support::testTempDir() / "written.mid";
    const auto noteOnsInFile = [&path] {
        midi::CMidDoc read;
        EXPECT_EQ(midi::ReadMidiFile(read.GetSequence(), path), 1);
        int ons = 0;
        const midi::CMidiTrack* track = read.GetSequence().GetTrack(1);
        for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k))
            if (track->GetEventAt(k)->IsNoteOn()) ++ons;
        return ons;
    };
    ASSERT_EQ(SaveLinkedMidiFile(f.header, f.ctx, path, midi::kSmfFormat1), 1);
    EXPECT_EQ(noteOnsInFile(), 1) << "for notation programs: the note as written";
    // Playback makes the ornament again.
    ASSERT_EQ(EnsureLinkedMidiCreated(f.header, f.ctx), 1);
    EXPECT_EQ(notes(), "72@0+24 71@24+24 72@48+144");
    ASSERT_EQ(SaveLinkedMidiFile(f.header, f.ctx, path, midi::kSmfFormat1, true), 1);
    EXPECT_EQ(noteOnsInFile(), 3) << "for playback: the notes as they sound";
}

TEST_F(Performance, OrnamentsOfTheStemPlayTheirNotes) {
    const int mordent = note(400, 133, 3);
    const int tremolo = note(600, 133, 4);
    note(700, 133, 4);
    stem(mordent).setMordent(0x80);
    stem(tremolo).setTremoloByte(2);
    make();
    EXPECT_EQ(notes(),
              "72@0+24 71@24+24 72@48+144 "
              "72@192+9 72@204+9 72@216+9 72@228+9 72@240+9 72@252+9 72@264+9 72@276+9 72@288+96");
    // A sharp above the mordent sign raises its neighbour.
    stem(mordent).setMordent(0x80 | 0x02);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    EXPECT_EQ(notes().substr(0, 23), "72@0+24 72@24+24 72@48+");
    // A staccato shortens the note the mordent is played in.
    stem(mordent).setArticulations(0x80);
    stem(mordent).setStaccatoAmount(50);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    EXPECT_EQ(notes().substr(0, 23), "72@0+12 72@12+12 72@24+");
}

TEST_F(Performance, ATrillLineTrillsItsNotes) {
    const int line = insert(350, "tril");
    store::TrillRec(rec(line)).setVoice(-1);
    note(400, 133, 4);  // C5 quarter under the trill
    const int end = insert(480, "tri-");
    store::TrillRec(rec(end)).setVoice(-1);
    note(500, 132, 4);
    make();
    EXPECT_EQ(notes(), "72@0+24 74@24+24 72@48+24 74@72+24 71@96+96");
    ASSERT_EQ(SetTrillDirection(false, f.ctx), 1);
    EXPECT_EQ(notes(), "72@0+24 71@24+24 72@48+24 71@72+24 71@96+96");
    EXPECT_EQ(SetTrillDirection(false, f.ctx), 0);  // already down: nothing is made again
}

TEST_F(Performance, GraceNotesTakeTheirTime) {
    note(400, 128, 4);      // E4 quarter
    grace(500, 132, 5);     // B4 grace eighth: 12 ticks
    note(600, 133, 4);      // C5 quarter
    barLine(800);
    grace(900, 134, 5);     // D5 grace before the second measure's first note
    note(1000, 133, 4);
    make();
    // Before the beat: each grace ends where its note starts; the note before it is cut.
    EXPECT_EQ(notes(), "64@0+84 71@84+12 72@96+96 74@372+12 72@384+96");
    // On the beat: the grace starts with its note, which starts later.
    ASSERT_EQ(SetGraceNoteTiming(false, f.ctx), 1);
    EXPECT_EQ(notes(), "64@0+96 71@96+12 72@108+84 74@384+12 72@396+84");
}

TEST_F(Performance, TheFirstGraceNoteOfThePiecePlaysOnTheBeat) {
    grace(350, 132, 5);
    grace(380, 133, 5);
    note(400, 128, 3);
    make();
    EXPECT_EQ(notes(), "71@0+12 72@12+12 64@24+168");
}

TEST_F(Performance, AGlissandoRunsChromaticallyToItsEnd) {
    const int from = note(400, 126, 4);  // C4 quarter
    const int to = note(500, 128, 4);    // E4 quarter
    note(600, 130, 3);
    stem(from).setGlissando(128);
    stem(to).setGlissando(192);
    make();
    EXPECT_EQ(notes(), "60@0+38 61@38+38 62@76+38 63@114+38 64@152+40 67@192+192");
}

// A glissando from the last note of one page to the first note of the next runs the same as
// within a system: the chain of staves is played in order.
TEST_F(Performance, AGlissandoRunsOnAcrossAPageTurn) {
    ScoreFixture g;
    g.build(1, 2, 1, 1);
    const auto stemOf = [&](int column) { return store::StemRec(g.staff(kEditRow).record(column + store::ColumnRec::kLength)); };
    g.selectStaff(kEditRow, 0, 0, 0, 0);
    stemOf(g.addColumn(kEditRow, 400, {TestStem{kUp, kBox, {126}, 4}})).setGlissando(128);
    g.selectStaff(kEditRow, 0, 1, 0, 0);
    stemOf(g.addColumn(kEditRow, 400, {TestStem{kUp, kBox, {128}, 4}})).setGlissando(192);
    g.addColumn(kEditRow, 500, {TestStem{kUp, kBox, {130}, 3}});
    ASSERT_EQ(CreateLinkedMidiDoc(g.header, g.ctx), 1);
    ASSERT_EQ(CreateMidiOfScore(*g.ctx, &made), 1);
    std::string s;
    const midi::CMidiTrack* track = FindLinkedMidiDoc(g.ctx, g.header)->GetSequence().GetTrack(1);
    ASSERT_NE(track, nullptr);
    for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k))
        if (const midi::CMidiEvent* e = track->GetEventAt(k); e->IsNoteOn())
            s += (s.empty() ? "" : " ") + std::to_string(e->GetNoteKey()) + "@" + std::to_string(e->GetAbsoluteTime()) +
                 "+" + std::to_string(e->GetDuration());
    EXPECT_EQ(s, "60@0+38 61@38+38 62@76+38 63@114+38 64@152+40 67@192+192");
}

TEST_F(Performance, SwingPlaysBeamedEighthsLongShort) {
    const int first = note(400, 133, 5);
    const int second = note(500, 134, 5);
    note(600, 133, 3);
    note(700, 133, 4);
    // One beam group over the two eighths.
    store::BeamRec(rec(f.insertAfter(kEditRow, first, store::RecordTypeIndexOfTag(store::tagWord("beam"))))).setLinkId(7);
    const int secondStem = second + store::BeamRec::kLength;
    store::BeamContRec(rec(f.insertAfter(kEditRow, secondStem, store::RecordTypeIndexOfTag(store::tagWord("bea~")))))
        .setLinkId(7);
    for (const auto& [stemAt, levels] : {std::pair{first, 0x01}, std::pair{secondStem, 0x10}}) {
        stem(stemAt).setStemFlags(std::uint8_t(stem(stemAt).stemFlags() | store::StemRec::kBeamed));
        stem(stemAt).setBeamLevels(std::uint8_t(levels));
    }
    make();
    const std::string straight = notes();
    EXPECT_EQ(straight, "72@0+48 74@48+48 72@96+192 72@288+96");
    ASSERT_EQ(SetSwing(true, f.ctx), 1);
    EXPECT_EQ(notes(), "72@0+72 74@72+24 72@96+192 72@288+96");
    EXPECT_EQ(SetSwing(true, f.ctx), 0);
}

// A beam group swings whole or not at all: a pair of sixteenths in it keeps its eighths even too.
TEST_F(Performance, ABeamGroupWithAPairThatDoesNotSwingPlaysEven) {
    const std::vector<int> stems = {note(400, 133, 5), note(450, 134, 5), note(500, 133, 6), note(550, 134, 6)};
    note(700, 133, 3);
    // One beam group over the four (beams to the left in the high nibble, to the right in the low
    // one), its records inserted from the last stem back.
    const std::uint8_t levels[] = {0x01, 0x11, 0x12, 0x20};
    for (std::size_t i = stems.size(); i-- > 0;) {
        const int at = stems[i];
        stem(at).setStemFlags(std::uint8_t(stem(at).stemFlags() | store::StemRec::kBeamed));
        stem(at).setBeamLevels(levels[i]);
        if (i == 0)
            store::BeamRec(rec(f.insertAfter(kEditRow, at, store::RecordTypeIndexOfTag(store::tagWord("beam"))))).setLinkId(7);
        else
            store::BeamContRec(rec(f.insertAfter(kEditRow, at, store::RecordTypeIndexOfTag(store::tagWord("bea~")))))
                .setLinkId(7);
    }
    make();
    const std::string even = notes();
    EXPECT_EQ(even, "72@0+48 74@48+48 72@96+24 74@120+24 72@144+192");
    ASSERT_EQ(SetSwing(true, f.ctx), 1);
    EXPECT_EQ(notes(), even);
}

// Two voices on one staff whose voice bytes do not tell them apart: each stem goes on with the
// voice on its side, so the upper voice's eighth waits for its dotted quarter, not for the lower
// voice's second quarter.
TEST_F(Performance, VoicesAreFollowedByTheirStemsNotByTheirVoiceBytes) {
    const store::ShortRect high{0, 10, 8, 40}, low{0, 40, 8, 70};
    constexpr std::uint8_t kDown = store::StemRec::kDown;
    // The opening column lists the lower voice first.
    f.addColumn(kEditRow, 400, {TestStem{kDown, low, {128}, 4}, TestStem{kUp, high, {135}, 4}});
    f.addColumn(kEditRow, 500, {TestStem{kDown, low, {128}, 4}});
    f.addColumn(kEditRow, 550, {TestStem{kUp, high, {135}, 5}});
    const std::vector<int> stems = stemOffsets();
    ASSERT_EQ(stems.size(), 4u);
    stem(stems[1]).setDotsByte(1);
    make();
    EXPECT_EQ(notes(), "64@0+96 76@0+144 64@96+96 76@144+48");
}

// A rest at neither voice's height starts a third voice: past the score part's voice limit (the
// note entry's voice-limit mode) playing tells so; the flag stays until cleared.
TEST_F(Performance, AVoicePastTheScorePartsLimitIsTold) {
    const store::ShortRect high{0, 10, 8, 40}, low{0, 40, 8, 70}, apart{0, 100, 8, 120};
    f.addColumn(kEditRow, 400, {TestStem{kUp, high, {135}, 4}, TestStem{store::StemRec::kDown, low, {128}, 4}});
    f.addColumn(kEditRow, 500, {TestStem{0, apart, {}, 4}});
    make();
    struct Case {
        std::uint8_t flags, limit;
        bool overflow;
    };
    for (const Case& c : {Case{0, 2, false}, Case{8, 2, true}, Case{8, 3, false}}) {
        store::ScorePartBlockRef part = store::CurrentScorePartBlock(*f.ctx, kEditRow);
        part.setFlags(c.flags);
        part.setVoiceLimit(c.limit);
        ClearVoiceOverflow();
        ASSERT_EQ(CreateMidiOfScore(*f.ctx, &made), 1);
        EXPECT_EQ(GetVoiceOverflow(), c.overflow) << int{c.flags} << " " << int{c.limit};
    }
    ClearVoiceOverflow();
    EXPECT_FALSE(GetVoiceOverflow());
}

// Four eighths beamed across a bar line, cut into two groups while beams were broken at bar
// lines: kept across bar lines, playing the score joins them into one group again; either way
// they swing in pairs within their measures.
TEST_F(Performance, BeamsCutAtABarLineAreJoinedWhileKeptAcrossBarLines) {
    const std::uint16_t viewBits = platform::programSettings().enfView.u16(0);
    platform::programSettings().enfView.setU16(0, std::uint16_t(viewBits & ~0x80));
    note(400, 133, 5);
    note(500, 134, 5);
    barLine(600);
    note(700, 135, 5);
    note(800, 136, 5);
    barLine(1000);
    std::vector<int> stems = stemOffsets();
    ASSERT_EQ(stems.size(), 4u);
    // Records after the last stem first, so the earlier offsets hold.
    const auto attach = [&](int stemAt, bool first, int id, int index) {
        const int r = f.insertAfter(kEditRow, stemAt, store::RecordTypeIndexOfTag(store::tagWord(first ? "beam" : "bea~")));
        if (first) {
            store::BeamRec(rec(r)).setLinkId(static_cast<std::uint16_t>(id));
            store::BeamRec(rec(r)).setStemCount(2);
        } else {
            store::BeamContRec(rec(r)).setLinkId(static_cast<std::uint16_t>(id));
            store::BeamContRec(rec(r)).setStemCount(2);
            store::BeamContRec(rec(r)).setStemIndex(static_cast<std::uint8_t>(index));
        }
    };
    attach(stems[3], false, 8, 1);
    attach(stems[2], true, 8, 0);
    attach(stems[1], false, 7, 1);
    attach(stems[0], true, 7, 0);
    stems = stemOffsets();
    const std::uint8_t levels[4] = {0x01, 0x10, 0x01, 0x10};
    for (int k = 0; k < 4; ++k) {
        stem(stems[k]).setStemFlags(std::uint8_t(stem(stems[k]).stemFlags() | store::StemRec::kBeamed));
        stem(stems[k]).setBeamLevels(levels[k]);
    }
    stem(stems[1]).setBeamCut(0x0F);
    stem(stems[2]).setBeamCut(0xF0);
    // The beam record that follows a stem: its tag and group id.
    const auto beamOf = [&](int k) {
        const std::vector<int> now = stemOffsets();
        const std::size_t at = static_cast<std::size_t>(k);
        const int limit = at + 1 < now.size() ? now[at + 1] : block().sendOffset();
        for (int off = now[at]; off < limit; off += rec(off)[4]) {
            const store::TagWord t = store::loadTag(rec(off));
            if (t == store::tagWord("beam")) return std::make_pair(std::string("beam"), int{store::loadU16(rec(off) + 16)});
            if (t == store::tagWord("bea~")) return std::make_pair(std::string("bea~"), int{store::loadU16(rec(off) + 8)});
        }
        return std::make_pair(std::string("none"), 0);
    };
    ASSERT_EQ(SetSwing(true, nullptr), 0);
    const char* swung = "72@0+72 74@72+24 76@384+72 77@456+24";
    make();
    EXPECT_EQ(notes(), swung);
    EXPECT_EQ(beamOf(2), std::make_pair(std::string("beam"), 8));

    platform::programSettings().enfView.setU16(0, std::uint16_t(viewBits | 0x80));
    ASSERT_EQ(CreateMidiOfScore(*f.ctx, &made), 1);
    EXPECT_EQ(notes(), swung);
    EXPECT_EQ(beamOf(2), std::make_pair(std::string("bea~"), 7));
    EXPECT_EQ(beamOf(3), std::make_pair(std::string("bea~"), 7));
    platform::programSettings().enfView.setU16(0, viewBits);
}

TEST_F(Performance, AFermataHalvesTheTempoUnderItsNote) {
    note(400, 133, 4);
    const int held = note(500, 133, 4);
    note(600, 133, 3);
    stem(held).setFermataBowing(2);
    f.ctx->tempo = 120;
    make();
    EXPECT_EQ(tempi(), "0:120 96:60 192:120");
}

TEST_F(Performance, TempoMarksSetTheTempoWhereTheyStand) {
    const int mark = insert(300, "temk");
    store::TempoMarkRec(rec(mark)).setBeatsPerMinute(80);
    store::TempoMarkRec(rec(mark)).setBeatUnit(4);
    note(400, 133, 2);
    barLine(800);
    const int dotted = insert(850, "temk");
    store::TempoMarkRec(rec(dotted)).setBeatsPerMinute(60);
    store::TempoMarkRec(rec(dotted)).setBeatUnit(4);
    store::TempoMarkRec(rec(dotted)).setBeatDots(1);
    note(900, 133, 2);
    f.ctx->tempo = 100;
    make();
    EXPECT_EQ(tempi(), "0:80 384:90");  // a dotted quarter at 60 is a quarter at 90
}

TEST_F(Performance, AHairpinRampsTheVelocitiesOfItsNotes) {
    const int start = insert(380, "dyna");
    store::HairpinRec(rec(start)).setDirection(1);
    store::HairpinRec(rec(start)).setVoice(-1);
    store::HairpinRec(rec(start)).setLinkId(3);
    for (int x : {400, 500, 600, 700}) note(x, 133, 4);
    const int end = insert(750, "dyn-");
    store::HairpinRec(rec(end)).setDirection(1);
    store::HairpinRec(rec(end)).setVoice(-1);
    store::HairpinRec(rec(end)).setLinkId(3);
    make();
    const midi::CMidiTrack* track = doc()->GetSequence().GetTrack(1);
    std::vector<int> v;
    for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k))
        if (track->GetEventAt(k)->IsNoteOn()) v.push_back(track->GetEventAt(k)->GetVelocity());
    ASSERT_EQ(v.size(), 4u) << notes(true);
    EXPECT_LT(v[0], v[1]);
    EXPECT_LT(v[1], v[2]);
    EXPECT_LT(v[2], v[3]);
    // The played velocities are written back into the notes; making the MIDI again starts from
    // the notated ones, so the hairpin is not applied twice.
    const std::string once = notes(true);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    EXPECT_EQ(notes(true), once);
    std::vector<int> stored;
    store::StaffBlockRef b = block();
    for (int o = 0;;) {
        std::uint8_t* r = store::StepRecordInBlock(b, o);
        if (!r) break;
        if (store::loadTag(r) == store::tagWord("not~")) stored.push_back(store::NoteRec(r).workingVelocity());
    }
    EXPECT_EQ(stored, v);
}

// The velocities of the staff's note-ons in track order.
std::vector<int> velocitiesOf(const midi::CMidiTrack* track) {
    std::vector<int> v;
    for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k))
        if (track->GetEventAt(k)->IsNoteOn()) v.push_back(track->GetEventAt(k)->GetVelocity());
    return v;
}

TEST_F(Performance, AnArpeggioSpreadsItsChordInItsDirection) {
    // Three notes under the arpeggio count as four places: each later note enters spread x 96 /
    // 128 / 4 ticks after the one before and ends with the chord.
    struct Case {
        int spread;
        int direction;  // 1 downward
        bool flagged;   // the stem is marked as played under the arpeggio
        std::set<std::string> notes;
    };
    const Case cases[] = {
        {64, 0, true, {"64@0+96", "67@12+84", "71@24+72"}},
        {64, 1, true, {"71@0+96", "67@12+84", "64@24+72"}},
        {128, 0, true, {"64@0+96", "67@24+72", "71@48+48"}},
        {0, 0, true, {"64@0+96", "67@0+96", "71@0+96"}},
        {64, 0, false, {"64@0+96", "67@0+96", "71@0+96"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spread * 10 + c.direction);
        ScoreFixture g;
        g.build(1, 1, 1, 1);
        g.selectStaff(kEditRow, 0, 0, 0, 0);
        const int column = g.addColumn(kEditRow, 400, {TestStem{kUp, kBox, {132, 130, 128}, 4}});
        const int arpeggio =
            g.insertAfter(kEditRow, column, store::RecordTypeIndexOfTag(store::tagWord("arpg")));
        std::uint8_t* a = g.staff(kEditRow).record(arpeggio);
        a[20] = static_cast<std::uint8_t>(c.direction);
        a[22] = static_cast<std::uint8_t>(c.spread);
        const int stemOffset = arpeggio + 24;
        ASSERT_EQ(store::loadTag(g.staff(kEditRow).record(stemOffset)), store::tagWord("stem"));
        if (c.flagged) store::StemRec(g.staff(kEditRow).record(stemOffset)).setArpeggioMarks(0x80);
        ASSERT_EQ(CreateLinkedMidiDoc(g.header, g.ctx), 1);
        ASSERT_EQ(CreateMidiOfScore(*g.ctx), 1);
        std::set<std::string> got;
        const midi::CMidiTrack* track = FindLinkedMidiDoc(g.ctx, g.header)->GetSequence().GetTrack(1);
        for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k))
            if (const midi::CMidiEvent* e = track->GetEventAt(k); e->IsNoteOn())
                got.insert(std::to_string(e->GetNoteKey()) + "@" + std::to_string(e->GetAbsoluteTime()) + "+" +
                           std::to_string(e->GetDuration()));
        EXPECT_EQ(got, c.notes);
        RemoveAllLinkedMidiDocs();
    }
}

TEST_F(Performance, ACrossStaffArpeggioRollsThroughBothStaves) {
    // Two notes under each half: four places, so the lower staff's notes enter at 0 and 12 and
    // the upper staff's at 24 and 36 (downward the other way round). Halves with different ids
    // are two arpeggios of their own.
    struct Case {
        int direction;
        std::uint16_t lowerId;
        std::set<std::string> notes;
    };
    const Case cases[] = {
        {0, 5, {"57@0+96", "60@12+84", "64@24+72", "67@36+60"}},
        {1, 5, {"67@0+96", "64@12+84", "60@24+72", "57@36+60"}},
        {0, 6, {"57@0+96", "60@24+72", "64@0+96", "67@24+72"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction * 10 + c.lowerId);
        ScoreFixture g;
        g.build(1, 1, 1, 2);
        auto half = [&](int staff, std::uint16_t id, std::vector<int> steps) {
            g.selectStaff(kEditRow, 0, 0, 0, staff);
            const int column = g.addColumn(kEditRow, 400, {TestStem{kUp, kBox, steps, 4}});
            const int arpeggio = g.insertAfter(kEditRow, column, store::RecordTypeIndexOfTag(store::tagWord("arpg")));
            std::uint8_t* a = g.staff(kEditRow).record(arpeggio);
            store::storeU16(a + 16, id);
            a[18] = 0;
            a[19] = 1;
            a[20] = static_cast<std::uint8_t>(c.direction);
            a[22] = 64;
            store::StemRec(g.staff(kEditRow).record(arpeggio + 24)).setArpeggioMarks(0x80);
        };
        half(0, 5, {130, 128});
        half(1, c.lowerId, {126, 124});
        ASSERT_EQ(CreateLinkedMidiDoc(g.header, g.ctx), 1);
        ASSERT_EQ(CreateMidiOfScore(*g.ctx), 1);
        std::set<std::string> got;
        const midi::CMidiSequence& seq = FindLinkedMidiDoc(g.ctx, g.header)->GetSequence();
        for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
            const midi::CMidiTrack* track = seq.GetTrack(t);
            for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k))
                if (const midi::CMidiEvent* e = track->GetEventAt(k); e->IsNoteOn())
                    got.insert(std::to_string(e->GetNoteKey()) + "@" + std::to_string(e->GetAbsoluteTime()) + "+" +
                               std::to_string(e->GetDuration()));
        }
        EXPECT_EQ(got, c.notes);
        RemoveAllLinkedMidiDocs();
    }
}

TEST_F(Performance, ACrescendoLineRampsFromItsStartValueToItsEndValue) {
    struct Case {
        int kind;  // 1 crescendo, 2 decrescendo
        int startValue, endValue;  // 0: from the kind
        int voice;
        std::vector<int> velocities;
    };
    const Case cases[] = {
        {1, 40, 120, -1, {40, 66, 93, 120}},
        {2, 0, 0, -1, {105, 87, 69, 50}},
        {1, 40, 120, 1, {85, 85, 85, 85}},  // another voice's line leaves voice 0 alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 100 + c.startValue);
        ScoreFixture g;
        g.build(1, 1, 1, 1);
        g.selectStaff(kEditRow, 0, 0, 0, 0);
        const int start = g.insertAt(kEditRow, 380, store::RecordTypeIndexOfTag(store::tagWord("cres")));
        store::CrescendoRec(g.staff(kEditRow).record(start)).setKind(static_cast<std::uint16_t>(c.kind));
        store::CrescendoRec(g.staff(kEditRow).record(start)).setStartValue(static_cast<std::int16_t>(c.startValue));
        store::CrescendoRec(g.staff(kEditRow).record(start)).setVoiceSelector(static_cast<std::int16_t>(c.voice));
        store::CrescendoRec(g.staff(kEditRow).record(start)).setLinkId(7);
        for (int x : {400, 500, 600, 700}) g.addColumn(kEditRow, x, {TestStem{kUp, kBox, {133}, 4}});
        const int end = g.insertAt(kEditRow, 750, store::RecordTypeIndexOfTag(store::tagWord("cre^")));
        store::CrescendoEndRec(g.staff(kEditRow).record(end)).setKind(static_cast<std::uint16_t>(c.kind));
        store::CrescendoEndRec(g.staff(kEditRow).record(end)).setEndValue(static_cast<std::int16_t>(c.endValue));
        store::CrescendoEndRec(g.staff(kEditRow).record(end)).setVoiceSelector(static_cast<std::int16_t>(c.voice));
        store::CrescendoEndRec(g.staff(kEditRow).record(end)).setLinkId(7);
        ASSERT_EQ(CreateLinkedMidiDoc(g.header, g.ctx), 1);
        ASSERT_EQ(CreateMidiOfScore(*g.ctx), 1);
        EXPECT_EQ(velocitiesOf(FindLinkedMidiDoc(g.ctx, g.header)->GetSequence().GetTrack(1)), c.velocities);
        RemoveAllLinkedMidiDocs();
    }
}

TEST_F(Performance, ACrescendoWordRampsTheNotesOfOneMeasureLength) {
    struct Case {
        int code;
        std::vector<int> velocities;
    };
    // 4/4: the ramp lasts a measure from its word, so it reaches its end level on the next
    // downbeat; a note after that plays as notated.
    const Case cases[] = {
        {1, {50, 63, 77, 91, 105, 85}},
        {2, {105, 92, 78, 64, 50, 85}},
        {5, {85, 85, 85, 85, 85, 85}},  // piano is no ramp but a volume change
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ScoreFixture g;
        g.build(1, 1, 1, 1);
        g.selectStaff(kEditRow, 0, 0, 0, 0);
        const int word = g.insertAt(kEditRow, 380, store::RecordTypeIndexOfTag(store::tagWord("dyns")));
        store::DynamicRec(g.staff(kEditRow).record(word)).setCode(static_cast<std::uint8_t>(c.code));
        store::DynamicRec(g.staff(kEditRow).record(word)).setVelocity(72);
        for (int x : {400, 500, 600, 700}) g.addColumn(kEditRow, x, {TestStem{kUp, kBox, {133}, 4}});
        const int bar = g.insertAt(kEditRow, 800, store::RecordTypeIndexOfTag(store::tagWord("barl")));
        store::BarLineRec(g.staff(kEditRow).record(bar)).setStyle(1);
        g.addColumn(kEditRow, 900, {TestStem{kUp, kBox, {133}, 4}});
        g.addColumn(kEditRow, 1000, {TestStem{kUp, kBox, {133}, 4}});
        ASSERT_EQ(CreateLinkedMidiDoc(g.header, g.ctx), 1);
        ASSERT_EQ(CreateMidiOfScore(*g.ctx), 1);
        EXPECT_EQ(velocitiesOf(FindLinkedMidiDoc(g.ctx, g.header)->GetSequence().GetTrack(1)), c.velocities);
        RemoveAllLinkedMidiDocs();
    }
}

TEST_F(Performance, TheTempoControllersPointsPlayWhereTheyStand) {
    // Measure 1 runs from the staff's start to bar line 2, measure 2 to bar line 3, 384 ticks each.
    note(400, 133, 2);
    const int two = barLine(800);
    store::BarLineRec(rec(two)).setMeasureNumber(2);
    note(900, 133, 2);
    const int three = barLine(1200);
    store::BarLineRec(rec(three)).setMeasureNumber(3);
    note(1300, 133, 2);
    struct Point {
        std::int16_t measure;
        std::uint32_t offset;
        std::int16_t bpm;
    };
    // In stored order, not sorted; the last is past any measure and dropped, and a tail short of a
    // whole point is ignored.
    const Point points[] = {{2, 192, 60}, {1, 0, 90}, {3, 96, -75}, {3, 100000, 200}};
    const std::size_t bytes = sizeof(points) / sizeof(points[0]) * 10 + 3;
    const platform::BlockHandle h = platform::allocBlock(bytes);
    ASSERT_TRUE(h);
    {
        platform::BlockLock lock(h);
        std::uint8_t* p = lock.data();
        std::memset(p, 0, bytes);
        for (const Point& pt : points) {
            p[0] = static_cast<std::uint8_t>(pt.measure);
            p[1] = static_cast<std::uint8_t>(pt.measure >> 8);
            for (int b = 0; b < 4; ++b) p[2 + b] = static_cast<std::uint8_t>(pt.offset >> (8 * b));
            p[6] = static_cast<std::uint8_t>(pt.bpm);
            p[7] = static_cast<std::uint8_t>(pt.bpm >> 8);
            p += 10;
        }
    }
    f.ctx->tempoBlock = h;
    f.ctx->tempoBlockData = nullptr;
    f.ctx->tempoBlockSize = static_cast<std::int16_t>(bytes);
    f.ctx->tempo = 120;
    make();
    EXPECT_EQ(tempi(), "0:90 576:60 864:75");
}

TEST_F(Performance, ASforzatoAccentsTheNextNotesOnly) {
    struct Case {
        int code;
        std::vector<int> velocities;
        std::vector<int> volumes;  // control change 7 values sent for the mark
    };
    // A sforzato or sforzando plays the chord after it at the sforzando's velocity (110); a
    // dynamic level changes the volume from there on and leaves the velocities alone.
    const Case cases[] = {
        {11, {85, 110, 110, 85}, {}},
        {12, {85, 110, 110, 85}, {}},
        {8, {85, 85, 85, 85}, {95}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ScoreFixture g;
        g.build(1, 1, 1, 1);
        g.selectStaff(kEditRow, 0, 0, 0, 0);
        g.addColumn(kEditRow, 400, {TestStem{kUp, kBox, {133}, 4}});
        const int mark = g.insertAt(kEditRow, 450, store::RecordTypeIndexOfTag(store::tagWord("dyns")));
        store::DynamicRec(g.staff(kEditRow).record(mark)).setCode(static_cast<std::uint8_t>(c.code));
        store::DynamicRec(g.staff(kEditRow).record(mark)).setVelocity(95);
        g.addColumn(kEditRow, 500, {TestStem{kUp, kBox, {133, 128}, 4}});
        g.addColumn(kEditRow, 600, {TestStem{kUp, kBox, {133}, 4}});
        ASSERT_EQ(CreateLinkedMidiDoc(g.header, g.ctx), 1);
        ASSERT_EQ(CreateMidiOfScore(*g.ctx), 1);
        const midi::CMidiTrack* track = FindLinkedMidiDoc(g.ctx, g.header)->GetSequence().GetTrack(1);
        EXPECT_EQ(velocitiesOf(track), c.velocities);
        std::vector<int> volumes;
        for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k))
            if (const midi::CMidiControlChange* cc = track->GetEventAt(k)->AsControlChange();
                cc && cc->GetController() == 7 && cc->GetAbsoluteTime() > 0)
                volumes.push_back(cc->GetValue());
        volumes.erase(std::unique(volumes.begin(), volumes.end()), volumes.end());
        EXPECT_EQ(volumes, c.volumes);
        RemoveAllLinkedMidiDocs();
    }
}

TEST_F(Performance, SyllablesOfColumnsBecomeLyrics) {
    model::ScoreEngine engine(f.header, f.ctx);
    model::StaffTextStore texts(&engine, kEditRow);
    const int first = note(400, 133, 4) - store::ColumnRec::kLength;
    const int second = note(500, 134, 4) - store::ColumnRec::kLength;
    const int key = texts.AddString("Ky-");
    ASSERT_GT(key, 0);
    store::ColumnRec(rec(second)).setTextKey(static_cast<std::int16_t>(key));
    store::ColumnRec(rec(first)).setTextKey(999);  // names no entry: no lyric
    make();
    std::string lyrics;
    const midi::CMidiTrack* track = doc()->GetSequence().GetTrack(1);
    for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k)) {
        const auto* e = dynamic_cast<const midi::CMidiMetaEvent*>(track->GetEventAt(k));
        if (e && e->GetMetaType() == midi::CMidiMetaEvent::kLyric)
            lyrics += "[" + std::to_string(e->GetAbsoluteTime()) + ":" + e->GetText() + "]";
    }
    EXPECT_EQ(lyrics, "[0:][96:Ky-]");
}

TEST_F(Performance, AVelocityIsStoredOnlyIntoTheNoteRecordItNames) {
    note(400, 133, 4);
    make();
    midi::CMidiTrack* track = doc()->GetSequence().GetTrack(1);
    midi::CMidiEvent* on = nullptr;
    for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey && !on; k = track->GetEvents().GetNext(k))
        if (track->GetEventAt(k)->IsNoteOn()) on = track->GetEventAt(k);
    ASSERT_NE(on, nullptr);
    const int noteOffset = on->GetScoreRecordOffset();
    struct Case {
        const char* name;
        int offset;
        int stored;
    } cases[] = {
        {"its note", noteOffset, 1},
        {"inside the note record", noteOffset + 2, 0},
        {"the stem before it", noteOffset - store::StemRec::kLength, 0},
        {"past the stream", 30000, 0},
    };
    for (const Case& c : cases) {
        on->SetScoreRecordOffset(c.offset);
        const std::string before = f.tags(kEditRow);
        EXPECT_EQ(StoreNoteVelocityInScore(*f.ctx, 3, *on, 99), c.stored) << c.name;
        EXPECT_EQ(f.tags(kEditRow), before) << c.name;
    }
    EXPECT_EQ(store::NoteRec(rec(noteOffset)).workingVelocity(), 99);
}

TEST_F(Performance, RepeatsAndJumpsUnrollWhenWritten) {
    // | C5 :| D5 | with a repeat end after the first measure: C C D.
    note(400, 133, 2);
    barLine(800, 135);
    note(900, 134, 2);
    barLine(1300, 2);
    make();
    EXPECT_EQ(playedKeys(), "72 72 74");
}

TEST_F(Performance, ARepeatLastMeasureSignReplaysTheMeasureInTheFile) {
    // | C5 E5 | % | D5 |: the sign's measure plays C5 E5 again, each note ending before the next
    // measure starts, on every pass of the written file.
    note(400, 133, 3);
    note(600, 135, 3);
    barLine(800);
    store::RepeatMarkRec(rec(insert(1000, "repe"))).setCode(store::RepeatMarkRec::kRepeatLastMeasure);
    barLine(1200);
    note(1300, 134, 2);
    barLine(1600, 2);
    make();
    EXPECT_EQ(playedKeys(true), "72@0+192 76@192+192 72@384+192 76@576+192 74@768+384");
}

TEST_F(Performance, ARepeatLastMeasureMarkSetOnMadeMidiReplaysTheMeasure) {
    note(400, 133, 3);
    note(600, 135, 3);
    const int bar = barLine(800);
    barLine(1200);
    note(1300, 134, 2);
    barLine(1600, 2);
    make();
    ASSERT_EQ(SetNavigationMarks(*f.ctx, 0, 0, store::BarLineRec(rec(bar)).linkId(),
                                 midi::CMidiEvent::kRepeatLastMeasure, 1),
              1);
    EXPECT_EQ(playedKeys(true), "72@0+192 76@192+192 72@384+192 76@576+192 74@768+384");
}

TEST_F(Performance, ABarLineMadeARepeatRepeatsAtOnce) {
    note(400, 133, 2);
    const int bar = barLine(800);
    note(900, 134, 2);
    barLine(1300, 2);
    make();
    EXPECT_EQ(playedKeys(), "72 74");
    store::ScoreLinkEvent ev;
    ev.repeatEnd = true;
    ASSERT_EQ(UpdateScoreLinkEvent(*f.ctx, store::BarLineRec(rec(bar)).linkId(), ev), 1);
    EXPECT_TRUE(doc()->GetMeasureMap().GetMeasure(0).HasFlag(midi::CMeasureRecord::kRepeatEnd));
    EXPECT_EQ(playedKeys(), "72 72 74");
    EXPECT_EQ(UpdateScoreLinkEvent(*f.ctx, 0xFFFF, ev), 0);
}

// Score parts all play from the start, so their measure links stand side by side in the conductor
// track at the same ticks. A bar line still finds its own part's measure link there: each bar line
// made a repeat marks its part's measure at its tick, and no other.
TEST_F(Performance, EachScorePartFindsItsOwnMeasureLinks) {
    ScoreFixture g;
    g.build(2, 1, 1, 1);
    std::vector<int> bars[2];
    for (int part = 0; part < 2; ++part) {
        g.selectStaff(kEditRow, part, 0, 0, 0);
        for (int m = 0; m < 3; ++m) {
            g.addColumn(kEditRow, 400 + 500 * m, {TestStem{kUp, kBox, {133 + part}, 2}});
            const int bar = g.insertAt(kEditRow, 800 + 500 * m, store::RecordTypeIndexOfTag(store::tagWord("barl")));
            store::BarLineRec(g.staff(kEditRow).record(bar)).setStyle(m == 2 ? 2 : 1);
            bars[part].push_back(bar);
        }
    }
    ASSERT_EQ(CreateLinkedMidiDoc(g.header, g.ctx), 1);
    ASSERT_EQ(CreateMidiOfScore(*g.ctx, &made), 1);
    std::set<std::pair<int, std::int32_t>> expected;  // (part, tick)
    for (int part = 0; part < 2; ++part) {
        g.selectStaff(kEditRow, part, 0, 0, 0);
        for (int m = 0; m < 2; ++m) {
            const std::uint16_t linkId = store::BarLineRec(g.staff(kEditRow).record(bars[part][m])).linkId();
            const CScoreLinkEvent* link = FindScoreLink(*g.ctx, part, 0, linkId);
            ASSERT_NE(link, nullptr) << part << " " << m;
            expected.emplace(part, link->GetStart());
            store::ScoreLinkEvent ev;
            ev.scorePart = part;
            ev.repeatEnd = true;
            EXPECT_EQ(UpdateScoreLinkEvent(*g.ctx, linkId, ev), 1) << part << " " << m;
        }
    }
    ASSERT_EQ(expected.size(), 4u);
    std::set<std::pair<int, std::int32_t>> repeats;
    const midi::CMidiTrack* conductor = FindLinkedMidiDoc(g.ctx, g.header)->GetSequence().GetTrack(0);
    for (const CScoreLinkEvent* l = AsScoreLinkEvent(conductor->GetFirstLink()); l; l = l->GetNextLink())
        if (l->GetRepeatFlags() != 0) repeats.emplace(l->GetPart(), l->GetStart());
    EXPECT_EQ(repeats, expected);
}

TEST_F(Performance, EndingsPlayOnTheirPass) {
    note(400, 133, 2);  // C5
    store::BarLineRec(rec(barLine(800))).setEndings(0x01);       // first ending begins
    note(900, 134, 2);  // D5
    store::BarLineRec(rec(barLine(1200, 135))).setEndings(0x12);  // it ends with the repeat; the second begins
    note(1300, 135, 2);  // E5
    store::BarLineRec(rec(barLine(1600, 2))).setEndings(0x20);
    make();
    EXPECT_EQ(playedKeys(), "72 74 72 76");
}

TEST_F(Performance, AMultiMeasureRestLastsItsMeasures) {
    note(400, 133, 2);
    barLine(800);
    const int rest4 = rest(900, 2);
    stem(rest4).setDurationByte(0x80 | 4);
    barLine(1200);
    note(1300, 134, 2);
    barLine(1600);
    make();
    EXPECT_EQ(notes(), "72@0+384 74@1920+384");
}

TEST_F(Performance, DaCapoAlFinePlaysBackToTheFine) {
    note(400, 133, 2);     // C5
    barLine(800);
    note(900, 134, 2);     // D5, Fine at its end
    const int fine = insert(1100, "repe");
    store::RepeatMarkRec(rec(fine)).setCode(5);
    barLine(1200);
    note(1300, 135, 2);    // E5, then D.C. al Fine
    const int dc = insert(1500, "repe");
    store::RepeatMarkRec(rec(dc)).setCode(3);
    barLine(1600, 2);
    make();
    EXPECT_EQ(playedKeys(), "72 74 76 72 74");
}

TEST_F(Performance, AWholeRestFillsA5By4Measure) {
    const int time = insert(250, "tmsg");
    store::TimeSigRec(rec(time)).setNumerator(5);
    store::TimeSigRec(rec(time)).setDenominator(4);
    // A C5 quarter in voice 0 and a whole rest in voice 1 start together.
    const int column = f.addColumn(kEditRow, 400, {TestStem{kUp, kBox, {133}, 4}, TestStem{kUp, kBox, {}, 2}});
    const int whole = column + store::ColumnRec::kLength + store::StemRec::kLength + store::NoteRec::kLength;
    ASSERT_EQ(store::loadTag(rec(whole)), store::tagWord("stem"));
    store::AssignRecordVoice(block(), rec(whole), 1);
    barLine(800);
    note(900, 134, 4);
    barLine(1300);
    make();
    EXPECT_EQ(notes(), "72@0+96 74@480+96");
}

// A whole rest fills a measure its value covers (3/4) and otherwise lasts a whole note (5/4); a
// measure playing its notes' length (Lock off) shows the difference.
TEST_F(Performance, AWholeRestFillsOnlyAMeasureItsValueCovers) {
    SetLockToTimeSignature(false, nullptr);
    ASSERT_FALSE(GetPlaybackOptions().lockToTimeSignature);
    for (const auto& [numerator, next] : {std::pair{3, 288}, std::pair{5, 384}}) {
        ScoreFixture g;
        g.build(1, 1, 1, 1);
        g.selectStaff(kEditRow, 0, 0, 0, 0);
        const int time = g.insertAt(kEditRow, 250, store::RecordTypeIndexOfTag(store::tagWord("tmsg")));
        store::TimeSigRec(g.staff(kEditRow).record(time)).setNumerator(static_cast<std::uint8_t>(numerator));
        store::TimeSigRec(g.staff(kEditRow).record(time)).setDenominator(4);
        g.addColumn(kEditRow, 400, {TestStem{kUp, kBox, {}, 2}});
        store::BarLineRec(g.staff(kEditRow).record(g.insertAt(kEditRow, 800, store::RecordTypeIndexOfTag(store::tagWord("barl"))))).setStyle(1);
        g.addColumn(kEditRow, 900, {TestStem{kUp, kBox, {133}, 4}});
        store::BarLineRec(g.staff(kEditRow).record(g.insertAt(kEditRow, 1300, store::RecordTypeIndexOfTag(store::tagWord("barl"))))).setStyle(1);
        ASSERT_EQ(CreateLinkedMidiDoc(g.header, g.ctx), 1);
        ASSERT_EQ(CreateMidiOfScore(*g.ctx, &made), 1);
        const midi::CMidiTrack* track = FindLinkedMidiDoc(g.ctx, g.header)->GetSequence().GetTrack(1);
        ASSERT_NE(track, nullptr);
        std::int32_t at = -1;
        for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k))
            if (track->GetEventAt(k)->IsNoteOn()) at = track->GetEventAt(k)->GetAbsoluteTime();
        EXPECT_EQ(at, next) << numerator << "/4";
        RemoveAllLinkedMidiDocs();
    }
}

TEST_F(Performance, ADottedQuarterInATripletTakesTwoThirdsOfItsValue) {
    const int first = note(400, 133, 4);
    stem(first).setDotsByte(1);
    const int tuplet = f.insertAfter(kEditRow, first, store::RecordTypeIndexOfTag(store::tagWord("tupl")));
    store::TupletRec(rec(tuplet)).setShownNumber(3);
    store::TupletRec(rec(tuplet)).setInTimeOf(2);
    note(600, 134, 4);
    make();
    EXPECT_EQ(notes(), "72@0+96 74@96+96");
}

// Grace notes that no note follows in their measure (an after-beat ending a trill) end where the
// measure's notes end, taking their time from the note before them, whichever way grace notes
// are timed; the staff's last measure alike.
TEST_F(Performance, GraceNotesBeforeABarLineEndTheirMeasure) {
    note(400, 133, 2);
    grace(700, 135, 5);
    barLine(800);
    note(900, 134, 3);
    grace(1100, 133, 5);
    grace(1150, 132, 5);
    make();
    const std::string played = "72@0+372 76@372+12 74@384+168 72@552+12 71@564+12";
    EXPECT_EQ(notes(), played);
    ASSERT_EQ(SetGraceNoteTiming(false, f.ctx), 1);
    EXPECT_EQ(notes(), played);
}

TEST_F(Performance, OptionsSetToTheirValueChangeNothing) {
    note(400, 133, 4);
    make();
    // A mark on the made MIDI that a new creation would not keep.
    midi::CMidiTrack* track = doc()->GetSequence().GetTrack(1);
    for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k))
        if (auto* on = dynamic_cast<midi::CMidiNote*>(track->GetEventAt(k)); on && on->IsNoteOn()) on->SetVelocity(33);
    const PlaybackOptions& o = GetPlaybackOptions();
    EXPECT_EQ(SetLockToTimeSignature(o.lockToTimeSignature, f.ctx), 0);
    EXPECT_EQ(SetGraceNoteTiming(o.graceBeforeTheBeat, f.ctx), 0);
    EXPECT_EQ(SetSwing(o.swing, f.ctx), 0);
    EXPECT_EQ(SetTrillDirection(o.trillsUp, f.ctx), 0);
    EXPECT_EQ(notes(true), "72@0+96v33");
    // A real change makes it anew.
    EXPECT_EQ(SetSwing(!o.swing, f.ctx), 1);
    EXPECT_EQ(notes(true), "72@0+96v85");
}

TEST_F(Performance, DalSegnoAlCodaTakesTheCodaOnItsSecondPass) {
    // |Segno C5 | D5 To Coda | E5 D.S. al Coda |Coda F5 |: C D E C D F.
    store::RepeatMarkRec(rec(insert(300, "repe"))).setCode(6);
    note(400, 133, 2);
    barLine(800);
    note(900, 134, 2);
    store::RepeatMarkRec(rec(insert(1100, "repe"))).setCode(9);
    barLine(1200);
    note(1300, 135, 2);
    store::RepeatMarkRec(rec(insert(1500, "repe"))).setCode(2);
    barLine(1600);
    store::RepeatMarkRec(rec(insert(1650, "repe"))).setCode(8);
    note(1700, 136, 2);
    barLine(2000, 2);
    make();
    EXPECT_EQ(playedKeys(), "72 74 76 72 74 77");
}

TEST_F(Performance, WithoutLockAMeasureLastsItsBeats) {
    ASSERT_EQ(SetLockToTimeSignature(false, nullptr), 0);
    for (int x : {400, 500, 600}) note(x, 133, 5);  // three eighths in 4/4
    barLine(800);
    note(900, 133, 5);  // one eighth
    barLine(1000);
    note(1100, 133, 2);
    barLine(1500);
    make();
    EXPECT_EQ(notes(), "72@0+48 72@48+48 72@96+48 72@192+48 72@240+384");
    EXPECT_EQ(doc()->GetMeasureMap().GetMeasureLength(0), 192);
    EXPECT_EQ(doc()->GetMeasureMap().GetNumerator(0), 2);
    EXPECT_EQ(doc()->GetMeasureMap().GetMeasureLength(1), 48);
    EXPECT_EQ(doc()->GetMeasureMap().GetMeasureLength(2), 384);
    // Locked, each measure lasts its 4/4.
    ASSERT_EQ(SetLockToTimeSignature(true, f.ctx), 1);
    EXPECT_EQ(notes(), "72@0+48 72@48+48 72@96+48 72@384+48 72@768+384");
}

// Files in page order play a pickup and the two parts of a split measure as long as their notes:
// three eighths opening the piece, a half and an eighth before a bar line and three eighths after
// it (one 4/4 measure between them). Three eighths that nothing completes still round up to two
// beats, as playback rounds every short measure.
TEST_F(Performance, PickupsAndSplitMeasuresLastAsPrintedInPageOrderFiles) {
    ASSERT_EQ(SetLockToTimeSignature(false, nullptr), 0);
    int x = 400;
    const auto eighths = [&] {
        for (int k = 0; k < 3; ++k, x += 40) note(x, 133, 5);
    };
    const auto bar = [&] {
        barLine(x);
        x += 60;
    };
    eighths();
    bar();
    note(x, 133, 2);  // a whole note
    x += 60;
    bar();
    note(x, 133, 3);  // a half and an eighth
    note(x + 40, 133, 5);
    x += 80;
    bar();
    eighths();
    bar();
    eighths();
    bar();
    note(x, 133, 2);
    x += 60;
    bar();
    ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
    struct Case {
        bool asPrinted;
        const char* notes;
        std::int32_t lengths[6];
        int numerators[6];
    };
    for (const Case& c : {
             Case{false,
                  "72@0+48 72@48+48 72@96+48 72@192+384 72@576+192 72@768+48 72@864+48 72@912+48 72@960+48 "
                  "72@1056+48 72@1104+48 72@1152+48 72@1248+384",
                  {192, 384, 288, 192, 192, 384},
                  {2, 4, 3, 2, 2, 4}},
             Case{true,
                  "72@0+48 72@48+48 72@96+48 72@144+384 72@528+192 72@720+48 72@768+48 72@816+48 72@864+48 "
                  "72@912+48 72@960+48 72@1008+48 72@1104+384",
                  {144, 384, 240, 144, 192, 384},
                  {3, 4, 5, 3, 2, 4}},
         }) {
        SCOPED_TRACE(c.asPrinted);
        SetSplitMeasuresAsPrinted(c.asPrinted);
        ASSERT_EQ(CreateMidiOfScore(*f.ctx, &made), 1);
        EXPECT_EQ(notes(), c.notes);
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(doc()->GetMeasureMap().GetMeasureLength(i), c.lengths[i]) << i;
            EXPECT_EQ(doc()->GetMeasureMap().GetNumerator(i), c.numerators[i]) << i;
        }
    }
}

// A measure split across a system break: a half and an eighth close the first system, three
// eighths open the second. At a section's line (a double bar closing the first system, or a
// repeat's start opening the second) the two parts last as printed in page order files; at plain
// bar lines the first may be a misread measure and rounds up to whole beats, and so does the
// second, which then completes nothing.
class SplitAcrossSystems : public Performance {
protected:
    void SetUp() override {
        ResetPlaybackOptions();
        f.build(1, 1, 2, 1);
    }
};

TEST_F(SplitAcrossSystems, LastsAsPrintedOnlyAtASectionLine) {
    ASSERT_EQ(SetLockToTimeSignature(false, nullptr), 0);
    SetSplitMeasuresAsPrinted(true);
    constexpr int kPlain = 1, kDoubleBar = 131, kRepeatStart = 136;
    const char* asPrinted = "72@0+384 72@384+192 72@576+48 72@624+48 72@672+48 72@720+48 72@768+384";
    const char* rounded = "72@0+384 72@384+192 72@576+48 72@672+48 72@720+48 72@768+48 72@864+384";
    struct Case {
        int closing, opening;  // the first system's last bar line; the second's before its notes (0: none)
        const char* played;
    };
    for (const Case& c : {Case{kDoubleBar, 0, asPrinted}, Case{kPlain, kRepeatStart, asPrinted}, Case{kPlain, 0, rounded}}) {
        SCOPED_TRACE(testing::Message() << c.closing << " " << c.opening);
        RemoveAllLinkedMidiDocs();
        f.build(1, 1, 2, 1);
        f.selectStaff(kEditRow, 0, 0, 0, 0);
        note(400, 133, 2);
        barLine(500);
        note(600, 133, 3);
        note(700, 133, 5);
        barLine(800, c.closing);
        f.selectStaff(kEditRow, 0, 0, 1, 0);
        if (c.opening) barLine(300, c.opening);
        for (int x : {400, 500, 600}) note(x, 133, 5);
        barLine(700);
        note(800, 133, 2);
        barLine(900);
        make();
        EXPECT_EQ(notes(), c.played);
    }
}

TEST_F(Performance, ProgressIsToldAndCancelLeavesTheMidiStale) {
    note(400, 133, 4);
    ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
    int calls = 0;
    ASSERT_EQ(CreateMidiOfScore(*f.ctx, &made, [&](int done, int total) {
        ++calls;
        EXPECT_EQ(done, 1);
        EXPECT_EQ(total, 1);
        return true;
    }), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(IsLinkedMidiCreated(f.header, f.ctx));
    EXPECT_EQ(CreateMidiOfScore(*f.ctx, &made, [](int, int) { return false; }), 0);
    EXPECT_TRUE(made.cancelled);
    EXPECT_FALSE(IsLinkedMidiCreated(f.header, f.ctx));
    EXPECT_EQ(notes(), "");
}

}  // namespace
}  // namespace conversion
