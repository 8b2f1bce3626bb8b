// An edit inside a measure patches the linked MIDI in place: the measures it touches are made
// again and the rest stays. Whatever the patch leaves must be what a whole creation of the edited
// score makes, event for event; an edit that reaches further makes the whole MIDI again.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/midi_link/score_link_event.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "conversion/score_to_midi/link_moves.h"
#include "conversion/score_to_midi/midi_emission.h"
#include "conversion/score_to_midi/score_midi_hooks.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/note_event.h"
#include "linked_midi_dump.h"
#include "score_fixture.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/midi_sync.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"

namespace conversion {
namespace {

using conversion::testing::dumpMidi;
using conversion::testing::firstDifference;
using store::testing::ScoreFixture;
using store::testing::TestStem;

constexpr std::uint8_t kUp = store::StemRec::kUp;
const store::ShortRect kBox{0, 40, 8, 60};

// A score of `systems` systems of `staves` staves, four measures each, every measure four
// quarter-note columns; `steps(system, staff, measure, column)` gives a column's chord (empty: a
// rest).
using Steps = std::function<std::vector<int>(int, int, int, int)>;

struct Place {
    int system = 0;
    int staff = 0;
    int measure = 0;
    int column = 0;
};

class MidiPatch : public ::testing::Test {
protected:
    void TearDown() override { RemoveAllLinkedMidiDocs(); }

    void select(int system, int staff) { f.selectStaff(store::kEditRow, 0, 0, system, staff); }

    void build(int systems, int staves, const Steps& steps) {
        f.build(1, 1, systems, staves);
        for (int sy = 0; sy < systems; ++sy)
            for (int st = 0; st < staves; ++st) {
                select(sy, st);
                for (int m = 0; m < 4; ++m) {
                    for (int c = 0; c < 4; ++c) {
                        const std::vector<int> chord = steps(sy, st, m, c);
                        TestStem stem{kUp, kBox, {}, 4};
                        stem.steps = chord;
                        f.addColumn(store::kEditRow, 200 + m * 500 + c * 100, {stem});
                    }
                    const int bar = f.insertAt(store::kEditRow, 200 + m * 500 + 450,
                                               store::RecordTypeIndexOfTag(store::tagWord("barl")));
                    store::BarLineRec(f.staff(store::kEditRow).record(bar)).setStyle(1);
                }
            }
        ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
        ASSERT_EQ(EnsureLinkedMidiCreated(f.header, f.ctx), 1);
    }

    // The offset of a column of a measure on the row's staff, and of its n-th note.
    int column(const Place& p) {
        store::StaffBlockRef b = f.staff(store::kEditRow);
        const std::uint8_t* area = store::StaffRecordArea(*f.ctx, store::kEditRow);
        int measure = 0, col = -1;
        for (int off = 0;;) {
            std::uint8_t* r = store::StepRecordInBlock(b, off);
            if (!r) break;
            const int here = static_cast<int>(r - area);
            if (store::loadTag(r) == store::tagWord("barl")) {
                ++measure;
                col = -1;
            } else if (store::loadTag(r) == store::tagWord("vrte") && measure == p.measure && ++col == p.column) {
                return here;
            }
        }
        ADD_FAILURE() << "no column " << p.column << " in measure " << p.measure;
        return 0;
    }
    int note(const Place& p, int n) {
        const int col = column(p);
        return col + store::ColumnRec::kLength + store::StemRec::kLength + n * store::NoteRec::kLength;
    }
    std::uint8_t* record(int offset) { return f.staff(store::kEditRow).record(offset); }

    midi::CMidDoc* doc() { return FindLinkedMidiDoc(f.ctx, f.header); }

    // Every bar line's link id leads to the link event of its own record.
    void expectLinkIdsFindTheirBarLines(int systems, int staves) {
        for (int sy = 0; sy < systems; ++sy)
            for (int st = 0; st < staves; ++st) {
                select(sy, st);
                store::StaffBlockRef b = f.staff(store::kEditRow);
                const std::uint8_t* area = store::StaffRecordArea(*f.ctx, store::kEditRow);
                for (int off = 0;;) {
                    std::uint8_t* r = store::StepRecordInBlock(b, off);
                    if (!r) break;
                    const int here = static_cast<int>(r - area);
                    const store::TagWord tag = store::loadTag(r);
                    if (tag != store::tagWord("barl") && tag != store::tagWord("sbeg") && tag != store::tagWord("send"))
                        continue;
                    const CScoreLinkEvent* link = FindScoreLink(*f.ctx, 0, st, store::loadU16(r + 16));
                    ASSERT_NE(link, nullptr) << "system " << sy << " staff " << st << " record " << here;
                    EXPECT_EQ(link->GetScoreRecordOffset(), here);
                    EXPECT_EQ(link->GetSystem(), sy);
                }
            }
    }

    ScoreFixture f;
};

// Quarter notes climbing by measure, each measure ending on the key the next one starts with, so
// the note-offs at every bar line meet a note-on of the same key.
std::vector<int> climbing(int system, int staff, int measure, int column) {
    const int base = 124 + staff * 2 + system;
    if (column == 3) return {base + measure + 1};
    return {base + measure + column};
}

struct EditCase {
    const char* name;
    int systems;
    int staves;
    Place place;
    bool patched;  // the edit stays within measures the patch can remake
    // Applies the edit on the selected staff and calls the store's MIDI update for it.
    std::function<void(MidiPatch&, store::ScoreContext&, const Place&)> edit;
};

void raiseNote(MidiPatch& t, store::ScoreContext& ctx, const Place& p);
void addChordNote(MidiPatch& t, store::ScoreContext& ctx, const Place& p);
void dropChordNote(MidiPatch& t, store::ScoreContext& ctx, const Place& p);
void doubleDuration(MidiPatch& t, store::ScoreContext& ctx, const Place& p);
void doubleAndRestoreDuration(MidiPatch& t, store::ScoreContext& ctx, const Place& p);
void tieOverBarLine(MidiPatch& t, store::ScoreContext& ctx, const Place& p);
void restToNote(MidiPatch& t, store::ScoreContext& ctx, const Place& p);
void tieOverBarLineInStaff(MidiPatch& t, store::ScoreContext& ctx, const Place& p);
void newKeySignature(MidiPatch& t, store::ScoreContext& ctx, const Place& p);
void newTempoMark(MidiPatch& t, store::ScoreContext& ctx, const Place& p);
void newClef(MidiPatch& t, store::ScoreContext& ctx, const Place& p);
void noteInARange(MidiPatch& t, store::ScoreContext& ctx, const Place& p);
void newTimeSignature(MidiPatch& t, store::ScoreContext& ctx, const Place& p);

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class MidiPatchTable : public MidiPatch, public ::testing::WithParamInterface<EditCase> {
public:
    using MidiPatch::column;
    using MidiPatch::note;
    using MidiPatch::record;
    ScoreFixture& fixture() { return f; }
};

void raiseNote(MidiPatch& t, store::ScoreContext& ctx, const Place& p) {
    auto& m = static_cast<MidiPatchTable&>(t);
    const int n = m.note(p, 0);
    m.record(n)[9] = static_cast<std::uint8_t>(m.record(n)[9] + 3);
    store::RebuildMeasureMidi(ctx, store::kEditRow, m.column(p));
}

// A second head on the column's stem: records after it move, with the bar lines behind them.
void addChordNote(MidiPatch& t, store::ScoreContext& ctx, const Place& p) {
    auto& m = static_cast<MidiPatchTable&>(t);
    const int stem = m.column(p) + store::ColumnRec::kLength;
    const int first = m.note(p, 0);
    const int step = m.record(first)[9];
    const int added = m.fixture().insertAfter(store::kEditRow, first, store::kTypeNote);
    store::NoteRec(m.record(added)).setStep(static_cast<std::uint8_t>(step - 2));
    store::StemRec s(m.record(stem));
    s.setNoteCount(s.noteCount() + 1);
    store::RebuildMeasureMidi(ctx, store::kEditRow, m.column(p));
}

// The last head of a chord goes: its record leaves the stream, the bar lines behind move back.
void dropChordNote(MidiPatch& t, store::ScoreContext& ctx, const Place& p) {
    auto& m = static_cast<MidiPatchTable&>(t);
    const int stem = m.column(p) + store::ColumnRec::kLength;
    store::StemRec s(m.record(stem));
    ASSERT_GE(s.noteCount(), 2);
    const int last = m.note(p, s.noteCount() - 1);
    ASSERT_GT(store::RemoveRecordAt(m.fixture().staff(store::kEditRow), last), 0);
    store::StemRec(m.record(stem)).setNoteCount(s.noteCount() - 1);
    store::RebuildMeasureMidi(ctx, store::kEditRow, m.column(p));
}

// A quarter becomes a half note: the measure grows and every later measure moves.
void doubleDuration(MidiPatch& t, store::ScoreContext& ctx, const Place& p) {
    auto& m = static_cast<MidiPatchTable&>(t);
    const int stem = m.column(p) + store::ColumnRec::kLength;
    store::StemRec(m.record(stem)).setDurationByte(3);
    store::RebuildMeasureMidi(ctx, store::kEditRow, m.column(p));
}

// The same note grows and then shrinks back: the measures after it move on and back again.
void doubleAndRestoreDuration(MidiPatch& t, store::ScoreContext& ctx, const Place& p) {
    auto& m = static_cast<MidiPatchTable&>(t);
    const int stem = m.column(p) + store::ColumnRec::kLength;
    const int was = store::StemRec(m.record(stem)).durationByte();
    doubleDuration(t, ctx, p);
    store::StemRec(m.record(stem)).setDurationByte(static_cast<std::uint8_t>(was));
    store::RebuildMeasureMidi(ctx, store::kEditRow, m.column(p));
}

// The measure's last note is tied to the first of the next measure, given the same step.
void tieOverBarLine(MidiPatch& t, store::ScoreContext& ctx, const Place& p) {
    auto& m = static_cast<MidiPatchTable&>(t);
    const Place next{p.system, p.staff, p.measure + 1, 0};
    const int from = m.note({p.system, p.staff, p.measure, 3}, 0);
    const int to = m.note(next, 0);
    m.record(to)[9] = m.record(from)[9];
    m.record(from)[11] = store::NoteRec::kTieStarts;
    m.record(to)[11] = store::NoteRec::kTieEnds;
    store::RebuildMeasureMidi(ctx, store::kEditRow, m.column(next));
    store::RebuildMeasureMidi(ctx, store::kEditRow, m.column({p.system, p.staff, p.measure, 3}));
}

// The same tie made by an edit that tells the store's MIDI update the whole staff changed.
void tieOverBarLineInStaff(MidiPatch& t, store::ScoreContext& ctx, const Place& p) {
    auto& m = static_cast<MidiPatchTable&>(t);
    const int from = m.note({p.system, p.staff, p.measure, 3}, 0);
    const int to = m.note({p.system, p.staff, p.measure + 1, 0}, 0);
    m.record(to)[9] = m.record(from)[9];
    m.record(from)[11] = store::NoteRec::kTieStarts;
    m.record(to)[11] = store::NoteRec::kTieEnds;
    store::RebuildStaffMidi(ctx, store::kEditRow);
}

// A rest of the score becomes a note (the rest columns come from the score's steps).
void restToNote(MidiPatch& t, store::ScoreContext& ctx, const Place& p) {
    auto& m = static_cast<MidiPatchTable&>(t);
    const int col = m.column(p);
    const int stem = col + store::ColumnRec::kLength;
    const int added = m.fixture().insertAfter(store::kEditRow, stem, store::kTypeNote);
    store::NoteRec(m.record(added)).setStep(130);
    store::StemRec s(m.record(stem));
    s.setNoteCount(1);
    store::RebuildMeasureMidi(ctx, store::kEditRow, col);
}

void newKeySignature(MidiPatch& t, store::ScoreContext& ctx, const Place& p) {
    auto& m = static_cast<MidiPatchTable&>(t);
    const int x = 200 + p.measure * 500 + 20;
    const int offset = m.fixture().insertAt(store::kEditRow, x, store::RecordTypeIndexOfTag(store::tagWord("kysg")));
    store::KeySigRec k(m.record(offset));
    k.setKind(store::KeySigRec::kSharps);
    k.setCount(2);
    store::UpdateMidiFrom(ctx, store::kEditRow, offset, -1);
}

void newTempoMark(MidiPatch& t, store::ScoreContext& ctx, const Place& p) {
    auto& m = static_cast<MidiPatchTable&>(t);
    const int x = 200 + p.measure * 500 + 20;
    const int offset = m.fixture().insertAt(store::kEditRow, x, store::RecordTypeIndexOfTag(store::tagWord("temk")));
    store::TempoMarkRec mark(m.record(offset));
    mark.setBeatUnit(4);
    mark.setBeatsPerMinute(90);
    store::RebuildMeasureMidi(ctx, store::kEditRow, offset);
}

// A bass clef before the column: the notes after it sound in it, on into the next systems.
void newClef(MidiPatch& t, store::ScoreContext& ctx, const Place& p) {
    auto& m = static_cast<MidiPatchTable&>(t);
    const int x = 200 + p.measure * 500 + p.column * 100 - 20;
    const int offset = m.fixture().insertAt(store::kEditRow, x, store::RecordTypeIndexOfTag(store::tagWord("clef")));
    store::ClefRec(m.record(offset)).setClefByte(0x80 | 2);
    store::UpdateMidiFrom(ctx, store::kEditRow, offset, -1);
}

// A note of the column changes, and the store's update names the records from the column to
// the next one (as a line symbol between them does).
void noteInARange(MidiPatch& t, store::ScoreContext& ctx, const Place& p) {
    auto& m = static_cast<MidiPatchTable&>(t);
    const int n = m.note(p, 0);
    m.record(n)[9] = static_cast<std::uint8_t>(m.record(n)[9] - 2);
    store::UpdateMidiFrom(ctx, store::kEditRow, m.column(p), m.column({p.system, p.staff, p.measure, p.column + 1}));
}

void newTimeSignature(MidiPatch& t, store::ScoreContext& ctx, const Place& p) {
    auto& m = static_cast<MidiPatchTable&>(t);
    const int x = 200 + p.measure * 500 + 20;
    const int offset = m.fixture().insertAt(store::kEditRow, x, store::RecordTypeIndexOfTag(store::tagWord("tmsg")));
    store::TimeSigRec time(m.record(offset));
    time.setNumerator(3);
    time.setDenominator(4);
    store::UpdateMidiFrom(ctx, store::kEditRow, offset, -1);
}

TEST_P(MidiPatchTable, PatchedMidiEqualsANewCreation) {
    ScopedScoreMidiHooks hooks;
    const EditCase& c = GetParam();
    // Two-note chords in the second column of every measure give the chord edits something to
    // change; the first staff rests in the third column of its second measure.
    build(c.systems, c.staves, [](int sy, int st, int m, int col) -> std::vector<int> {
        if (st == 0 && m == 1 && col == 2) return {};
        std::vector<int> chord = climbing(sy, st, m, col);
        if (col == 1) chord.push_back(chord.front() - 4);
        return chord;
    });
    select(c.place.system, c.place.staff);
    c.edit(*this, *f.ctx, c.place);
    EXPECT_EQ(IsLinkedMidiCreated(f.header, f.ctx), c.patched) << c.name;
    // A refused patch leaves the MIDI to be made whole at the next playing.
    ASSERT_EQ(EnsureLinkedMidiCreated(f.header, f.ctx), 1);
    const std::vector<std::string> patched = dumpMidi(*doc());
    expectLinkIdsFindTheirBarLines(c.systems, c.staves);

    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    const std::vector<std::string> made = dumpMidi(*doc());
    EXPECT_EQ(firstDifference(patched, made), "") << c.name;
}

const EditCase kEdits[] = {
    {"raise a note in the middle of a staff", 1, 1, {0, 0, 2, 2}, true, raiseNote},
    {"raise the note after a same-key note-off", 1, 1, {0, 0, 2, 0}, true, raiseNote},
    {"raise the last note before a same-key note-on", 1, 1, {0, 0, 1, 3}, true, raiseNote},
    {"raise a note of the first measure", 1, 2, {0, 0, 0, 1}, true, raiseNote},
    {"raise a note of the lower staff", 2, 2, {0, 1, 3, 0}, true, raiseNote},
    {"raise the first note of the second system", 2, 2, {1, 0, 0, 0}, true, raiseNote},
    {"raise the last note of the first system", 2, 2, {0, 1, 3, 3}, true, raiseNote},
    {"add a head to a chord", 2, 1, {0, 0, 2, 1}, true, addChordNote},
    {"add a head in the second system's first staff", 2, 2, {1, 0, 1, 1}, true, addChordNote},
    {"drop a head from a chord", 2, 2, {0, 1, 1, 1}, true, dropChordNote},
    {"drop a head from the system's last chord", 2, 1, {0, 0, 3, 1}, true, dropChordNote},
    {"a rest becomes a note", 1, 2, {0, 0, 1, 2}, true, restToNote},
    {"tie across a bar line", 1, 1, {0, 0, 1, 3}, true, tieOverBarLine},
    {"tie across a bar line of the second system", 2, 2, {1, 1, 2, 3}, true, tieOverBarLine},
    {"a staff's tie in the second system", 2, 2, {1, 1, 1, 3}, true, tieOverBarLineInStaff},
    // The staff's channels are set up in its first system: the whole staff there is made anew.
    {"a staff's tie in the first system", 2, 2, {0, 0, 1, 3}, false, tieOverBarLineInStaff},
    {"a longer note lengthens the measure", 2, 2, {0, 0, 1, 0}, true, doubleDuration},
    {"a longer note in the system's last measure", 2, 2, {0, 1, 3, 2}, true, doubleDuration},
    {"a longer note in the last system", 2, 1, {1, 0, 0, 3}, true, doubleDuration},
    {"a note grows and shrinks back", 3, 2, {0, 1, 3, 2}, true, doubleAndRestoreDuration},
    {"a key signature changes the keys after it", 2, 1, {0, 0, 2, 0}, false, newKeySignature},
    {"a tempo mark", 2, 1, {0, 0, 1, 0}, false, newTempoMark},
    {"a clef in the middle of a measure", 1, 1, {0, 0, 1, 2}, true, newClef},
    {"a clef carries into the next system", 2, 2, {0, 1, 2, 0}, true, newClef},
    {"a clef in the upper staff of the last system", 2, 2, {1, 0, 3, 1}, true, newClef},
    {"a clef at the start of a measure", 3, 1, {1, 0, 1, 0}, true, newClef},
    {"a note in a range of records", 2, 2, {1, 1, 2, 1}, true, noteInARange},
    {"a note in a range of the first system", 1, 2, {0, 0, 0, 2}, true, noteInARange},
    // The measures play in the new meter: every later measure moves.
    {"a time signature", 2, 1, {0, 0, 2, 0}, false, newTimeSignature},
};

INSTANTIATE_TEST_SUITE_P(Edits, MidiPatchTable, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// A patch leaves the other measures' events where they were: the note-ons of the second system
// keep their list keys through an edit in the first that adds a note (a new creation would hand
// them other keys).
TEST_F(MidiPatch, EventsOutsideThePatchedMeasuresStayAsTheyWere) {
    ScopedScoreMidiHooks hooks;
    build(2, 1, climbing);
    const midi::CMidiTrack* track = doc()->GetSequence().GetTrack(1);
    ASSERT_NE(track, nullptr);
    const CScoreLinkEvent* second = AsScoreLinkEvent(track->GetFirstLink());
    while (second && second->GetSystem() == 0) second = second->GetNextLink();
    ASSERT_NE(second, nullptr);
    std::vector<std::pair<midi::ListKey, std::int32_t>> later;
    const midi::CEventList& list = track->GetEvents();
    for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k))
        if (track->GetEventAt(k)->IsNoteOn() && track->GetEventAt(k)->GetOwnTime() > second->GetStart())
            later.emplace_back(k, track->GetEventAt(k)->GetOwnTime());
    ASSERT_FALSE(later.empty());

    select(0, 0);
    const Place p{0, 0, 2, 1};
    const int added = f.insertAfter(store::kEditRow, note(p, 0), store::kTypeNote);
    store::NoteRec(record(added)).setStep(120);
    store::StemRec stem(record(column(p) + store::ColumnRec::kLength));
    stem.setNoteCount(stem.noteCount() + 1);
    store::RebuildMeasureMidi(*f.ctx, store::kEditRow, column(p));
    ASSERT_TRUE(IsLinkedMidiCreated(f.header, f.ctx));
    for (const auto& [key, tick] : later) {
        const midi::CMidiEvent* e = track->GetEventAt(key);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->IsNoteOn());
        EXPECT_EQ(e->GetOwnTime(), tick);
    }
}

// The link moves of an update, on a made score of two systems: a link moves with every measure
// after it (and its measure link in track 0), a measure is emptied with its links kept, and a
// system's links leave both tracks with their measures.
TEST_F(MidiPatch, LinkMovesKeepMeasuresWithTheirLinks) {
    ScopedScoreMidiHooks hooks;
    build(2, 1, climbing);
    midi::CMidDoc* d = doc();
    midi::CMidiTrack* track = d->GetSequence().GetTrack(d->TrackOfStaffVoice(0, 0));
    midi::CMidiTrack* track0 = d->GetSequence().GetTrack(0);
    ASSERT_NE(track, nullptr);
    ASSERT_NE(track0, nullptr);
    ASSERT_NE(track, track0);
    auto linkOf = [](const midi::CMidiTrack* t, int system, int n) {
        const CScoreLinkEvent* l = AsScoreLinkEvent(t->GetFirstLink());
        while (l && l->GetSystem() != system) l = l->GetNextLink();
        for (; l && n > 0; --n) l = l->GetNextLink();
        return const_cast<CScoreLinkEvent*>(l);
    };
    // Note-ons of a track by their link's system and their ticks.
    auto noteOns = [](const midi::CMidiTrack* t, int system) {
        std::vector<std::int32_t> ticks;
        const midi::CEventList& list = t->GetEvents();
        for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
            const midi::CMidiEvent* e = t->GetEventAt(k);
            const CScoreLinkEvent* parent = e->IsNoteOn() ? AsScoreLinkEvent(e->GetParent()) : nullptr;
            if (parent && parent->GetSystem() == system) ticks.push_back(e->GetOwnTime());
        }
        return ticks;
    };
    auto inTimeOrder = [](const midi::CMidiTrack* t) {
        std::int32_t last = 0;
        const midi::CEventList& list = t->GetEvents();
        for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
            const midi::CMidiEvent* e = t->GetEventAt(k);
            if (e->IsEndOfTrack()) continue;
            if (e->GetOwnTime() < last) return false;
            last = e->GetOwnTime();
        }
        return true;
    };

    CScoreLinkEvent* second = linkOf(track, 1, 0);
    ASSERT_NE(second, nullptr);
    const std::int32_t start = second->GetStart();
    const std::vector<std::int32_t> firstNotes = noteOns(track, 0);
    std::vector<std::int32_t> secondNotes = noteOns(track, 1);
    ASSERT_FALSE(secondNotes.empty());
    EXPECT_EQ(SetLinkTime(*f.ctx, 0, 0, static_cast<std::uint16_t>(second->GetKey()), start + 96, true), 96);
    EXPECT_EQ(second->GetStart(), start + 96);
    ASSERT_NE(linkOf(track0, 1, 0), nullptr);
    EXPECT_EQ(linkOf(track0, 1, 0)->GetStart(), start + 96);
    for (std::int32_t& t : secondNotes) t += 96;
    EXPECT_EQ(noteOns(track, 1), secondNotes);
    EXPECT_EQ(noteOns(track, 0), firstNotes);
    EXPECT_TRUE(inTimeOrder(track));
    EXPECT_TRUE(inTimeOrder(track0));
    EXPECT_GE(d->GetMidiDocLength(), secondNotes.back());

    // The second measure of the second system is emptied; its links stay.
    const int links = track->GetLinkCount();
    ASSERT_EQ(RemoveEventsBetweenLinks(*f.ctx, 0, 0, static_cast<std::uint16_t>(linkOf(track, 1, 1)->GetKey()),
                                       static_cast<std::uint16_t>(linkOf(track, 1, 2)->GetKey()), true),
              1);
    EXPECT_EQ(track->GetLinkCount(), links);
    EXPECT_EQ(noteOns(track, 1).size(), secondNotes.size() - 4);
    const midi::CEventList& list = track->GetEvents();
    for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k))
        EXPECT_FALSE(track->GetEventAt(k)->IsNoteOn() && track->GetEventAt(k)->GetParent() == linkOf(track, 1, 1));

    // The first system leaves both tracks; what follows it is the second.
    StaffSystemLinks around;
    ASSERT_TRUE(SetSystemLinks(*f.ctx, 0, 0, 0, 0, true, true, around));
    EXPECT_EQ(around.staff.before, 0);
    EXPECT_EQ(around.staff.after, second->GetKey());
    EXPECT_EQ(around.track0.after, linkOf(track0, 1, 0)->GetKey());
    EXPECT_EQ(AsScoreLinkEvent(track->GetFirstLink()), second);
    EXPECT_EQ(AsScoreLinkEvent(track0->GetFirstLink()), linkOf(track0, 1, 0));
    EXPECT_TRUE(noteOns(track, 0).empty());
    EXPECT_EQ(noteOns(track, 1).size(), secondNotes.size() - 4);
    EXPECT_EQ(track->GetPageHead(0), second);
    EXPECT_EQ(AsScoreLinkEvent(track->GetFirstSystemHead()), second);
}

// An edit while the linked MIDI was never made makes it whole once rather than patching.
TEST_F(MidiPatch, AnEditBeforeTheMidiIsMadeMakesItWhole) {
    ScopedScoreMidiHooks hooks;
    build(1, 1, climbing);
    SetLinkedMidiCreated(f.header, f.ctx, false);
    select(0, 0);
    EXPECT_EQ(PatchMidiOfMeasure(*f.ctx, store::kEditRow, column({0, 0, 1, 0})), 0);
    EXPECT_FALSE(IsLinkedMidiCreated(f.header, f.ctx));
}

}  // namespace
}  // namespace conversion
