// The linked MIDI of a small score, event by event, against a stored dump: ties within and across
// systems, grace notes, tuplets, a hairpin, dynamics and tempo changes over two staves. Any change
// to the order, ticks, parents, record offsets or fields of a made event shows in the diff.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "conversion/score_to_midi/playback_options.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"
#include "score_fixture.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/record_groups.h"
#include "store/record_types.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/staff_records.h"
#include "support/golden.h"
#include "support/test_paths.h"

namespace conversion {
namespace {

using store::testing::ScoreFixture;
using store::testing::TestStem;

constexpr std::uint8_t kUp = store::StemRec::kUp;
// All stems made by chord() share this one box, so the boxes do not follow their columns; the
// horizontal place comes from the x handed to addColumn.
const store::ShortRect kBox{0, 40, 8, 60};
using store::kEditRow;

// Builds the line piece by piece: the head holds what any event has, and the later parts are
// appended where the event has them, so a missing part means the event lacks it. Both the absolute
// and the own time are written, so an event hung under another parent shows even when its absolute
// tick stays the same.
std::string eventLine(const midi::CMidiTrack& track, const midi::CMidiEvent& e) {
    char head[160];
    std::snprintf(head, sizeof head, "%5u %02X @%d (+%d) slot %d", e.GetKey(), e.GetStatus(), e.GetAbsoluteTime(),
                  e.GetTime(), e.GetChannelSlot());
    std::string s = head;
    s += " " + e.GetKindText();
    if (e.IsNote())
        s += " key " + std::to_string(e.GetNoteKey()) + " vel " + std::to_string(e.GetVelocity()) + "/" +
             std::to_string(e.GetReleaseVelocity()) + " dur " + std::to_string(e.GetDuration()) + " tied " +
             std::to_string(e.GetTiedDuration()) + (e.IsTied() ? " T" : "") + " voice " + std::to_string(e.GetVoice());
    const std::string p1 = e.GetParam1Text(), p2 = e.GetParam2Text();
    if (!p1.empty() || !p2.empty()) s += " [" + p1 + "|" + p2 + "]";
    if (const std::uint8_t* data = e.GetData()) {
        s += " data";
        for (int i = 0; i < e.GetDataLength(); ++i) {
            // Exactly a space, two digits and the terminator: a data byte of 10 becomes " 0A". The
            // bytes are unsigned, so two digits are enough.
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", data[i]);
            s += hex;
        }
    }
    // Filled by the call below and read only when that call answers true.
    midi::MeasureLinkMarks marks;
    if (e.GetMeasureLinkMarks(marks))
        s += " measure x" + std::to_string(marks.measureCount) + " repeat " + std::to_string(marks.repeatFlags) +
             " marks " + std::to_string(marks.markFlags);
    if (e.IsScoreLink()) s += " nav " + std::to_string(e.GetNavigationMarks());
    // The parent is named by its key, the number its own line starts with, so the link can be
    // followed within the dump; "-" stands for no parent.
    const midi::CMidiEvent* parent = e.GetParent();
    s += " parent " + (parent ? std::to_string(parent->GetKey()) : std::string("-")) + " rec " +
         std::to_string(e.GetScoreRecordOffset());
    // The event's own track number is checked against the track whose list holds it; the words
    // appear only when the two disagree.
    if (e.GetTrackNumber() != track.GetNumber()) s += " OTHER TRACK";
    return s;
}

// Walks the tracks by index and the events in list order, without sorting, so a mere change of
// order already alters the text. The counts and the end tick in a track's heading come from the
// track itself, not from this walk.
std::string dumpSequence(const midi::CMidDoc& doc) {
    const midi::CMidiSequence& seq = doc.GetSequence();
    std::string s;
    for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
        const midi::CMidiTrack* track = seq.GetTrack(t);
        s += "track " + std::to_string(t) + " events " + std::to_string(track->CountEvents()) + " end " +
             std::to_string(track->GetEndTick()) + " links " + std::to_string(track->GetLinkCount()) + "\n";
        const midi::CEventList& list = track->GetEvents();
        for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k))
            s += eventLine(*track, *track->GetEventAt(k)) + "\n";
    }
    return s;
}

class EventDump : public ::testing::Test {
protected:
    // The playback options live outside the fixture, so they are reset before and after: settings
    // left by another test would change the events, and this one leaves none behind.
    void SetUp() override { ResetPlaybackOptions(); }
    void TearDown() override {
        // Linked documents are found by the context and header of f, so they go while f still
        // exists; members are destroyed after TearDown.
        RemoveAllLinkedMidiDocs();
        ResetPlaybackOptions();
    }
    // Helpers keep offsets and fetch the pointer anew for each use, since an insertion may move
    // the records. An offset in turn holds only until something is inserted ahead of it, which is
    // why the test fills a staff by rising x.
    std::uint8_t* rec(int offset) { return f.staff(kEditRow).record(offset); }
    // The array type takes exactly four letters and the terminator; a tag of another length does
    // not compile.
    int insert(int x, const char (&tag)[5]) { return f.insertAt(kEditRow, x, store::RecordTypeIndexOfTag(store::tagWord(tag))); }
    int after(int offset, const char (&tag)[5]) {
        return f.insertAfter(kEditRow, offset, store::RecordTypeIndexOfTag(store::tagWord(tag)));
    }
    void barLine(int x) { store::BarLineRec(rec(insert(x, "barl"))).setStyle(1); }
    // A one-stem column of `steps` in `voice`; answers the stem's offset.
    int chord(int x, std::initializer_list<int> steps, int duration, int voice = 0) {
        const int column = f.addColumn(kEditRow, x, {TestStem{kUp, kBox, steps, static_cast<std::uint8_t>(duration)}});
        // The column's header comes first and its single stem directly behind it.
        const int stem = column + store::ColumnRec::kLength;
        if (voice != 0) store::AssignRecordVoice(f.staff(kEditRow), rec(stem), static_cast<std::uint8_t>(voice));
        return stem;
    }
    // Makes an ordinary column first, then steps back from the stem by the header's length and
    // overwrites the tag at the column's start.
    int grace(int x, int step, int duration) {
        const int stem = chord(x, {step}, duration);
        store::storeU32(rec(stem - store::ColumnRec::kLength), store::tagWord("grcn"));
        return stem;
    }
    // The note `index` of the stem at `stem` (notes follow their stem).
    void tie(int stem, int index, std::uint8_t bits) {
        // Skips the stem and the notes before `index`: index 1 lies one note length further than
        // index 0. The bits are or-ed in, so what the byte already holds stays.
        rec(stem + store::StemRec::kLength + index * store::NoteRec::kLength)[11] |= bits;
    }
    void tempo(int x, int bpm) {
        const int mark = insert(x, "temk");
        store::TempoMarkRec(rec(mark)).setBeatsPerMinute(static_cast<std::uint16_t>(bpm));
        store::TempoMarkRec(rec(mark)).setBeatUnit(4);
    }
    // Serves both ends of a hairpin: the two calls write the same link id, so they belong
    // together. A second hairpin made with this helper would carry that id too.
    void hairpin(int x, const char (&tag)[5], int direction) {
        const int o = insert(x, tag);
        store::HairpinRec(rec(o)).setDirection(static_cast<std::uint8_t>(direction));
        store::HairpinRec(rec(o)).setVoice(-1);
        store::HairpinRec(rec(o)).setLinkId(5);
    }
    // Three eighths in the time of two.
    void triplet(int x, std::initializer_list<int> steps) {
        // The first stem gets the opening record, the later ones continuation records with index 1
        // and 2. At x 500 the stems stand at 500, 540 and 580. The count of 3 is fixed, so `steps`
        // must hold three.
        int i = 0;
        for (int step : steps) {
            const int stem = chord(x + 40 * i, {step}, 5);
            if (i == 0) {
                store::TupletRec t(rec(after(stem, "tupl")));
                t.setShownNumber(3);
                t.setInTimeOf(2);
                t.setStemCount(3);
                t.setLinkId(9);
            } else {
                store::TupletContRec t(rec(after(stem, "tup~")));
                t.setShownNumber(3);
                t.setInTimeOf(2);
                t.setStemCount(3);
                t.setStemIndex(static_cast<std::uint8_t>(i));
                t.setLinkId(9);
            }
            ++i;
        }
    }

    ScoreFixture f;
};

TEST_F(EventDump, AScoreMakesTheStoredEvents) {
    f.build(1, 1, 2, 2);
    // System 1, upper staff: a tempo, a hairpin over a triplet and a grace note, a tie over the
    // bar line and one into the next system.
    f.selectStaff(kEditRow, 0, 0, 0, 0);
    tempo(300, 96);
    hairpin(380, "dyna", 1);
    chord(400, {133}, 4);
    triplet(500, {134, 135, 133});
    grace(650, 132, 5);
    // Two notes, of which only the first, step 130, gets a tie; it matches the 130 at x 850 behind
    // the bar line.
    const int tiedOver = chord(700, {130, 133}, 4);
    hairpin(760, "dyn-", 1);
    // The hairpin's end went in behind this chord, so the offset kept in tiedOver is still right.
    tie(tiedOver, 0, store::NoteRec::kTieStarts);
    barLine(800);
    const int tiedIn = chord(850, {130}, 3);
    tie(tiedIn, 0, store::NoteRec::kTieEnds);
    tempo(1000, 120);
    const int intoNext = chord(1100, {128}, 3);
    tie(intoNext, 0, store::NoteRec::kTieStarts);
    barLine(1300);
    // System 1, lower staff: a dynamic, two voices, a grace run before the beat.
    f.selectStaff(kEditRow, 0, 0, 0, 1);
    const int dyn = insert(380, "dyns");
    store::DynamicRec(rec(dyn)).setCode(7);
    store::DynamicRec(rec(dyn)).setVelocity(70);
    chord(400, {126}, 2, 1);
    chord(420, {128, 130}, 4);
    grace(480, 127, 5);
    grace(500, 129, 5);
    chord(550, {130}, 3);
    barLine(800);
    chord(900, {124}, 2);
    barLine(1300);
    // System 2, upper staff: the tie ends, a slower tempo, a grace note on a tuplet.
    f.selectStaff(kEditRow, 0, 0, 1, 0);
    // Step 128 again, as in the last upper chord of system 1: a tie is written as two halves, one
    // flag on each note.
    const int continued = chord(400, {128}, 4);
    tie(continued, 0, store::NoteRec::kTieEnds);
    tempo(450, 72);
    grace(480, 134, 6);
    triplet(500, {135, 134, 132});
    chord(700, {130}, 3);
    barLine(900);
    f.selectStaff(kEditRow, 0, 0, 1, 1);
    chord(400, {126}, 3);
    chord(650, {126}, 3);
    barLine(900);

    ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    const midi::CMidDoc* doc = FindLinkedMidiDoc(f.ctx, f.header);
    ASSERT_NE(doc, nullptr);
    // Kept as text, because making the events again may change the document it was read from.
    const std::string first = dumpSequence(*doc);
    testing_support::expectMatchesGolden(first, QV_TEST_DATA("data/score_midi_events.golden.txt"));
    // Making it again gives the same events.
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    // Looked up anew and compared with the first dump, not the stored file, so a failure here
    // points to something left over from the first run.
    EXPECT_EQ(dumpSequence(*FindLinkedMidiDoc(f.ctx, f.header)), first);
}

}  // namespace
}  // namespace conversion
