// A score saved as ENF, read back and written as a Standard MIDI file (the path of
// `convert score.enf out.mid`): the file holds the score's notes at their times, on the voices'
// channels, with a program change for each.
#include <gtest/gtest.h>

#include <string>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "document/enf/enf_files.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/channel_events.h"
#include "midi/objects/midi_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/smf/smf_reader.h"
#include "midi/smf/smf_writer.h"
#include "score_fixture.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/voice_tables.h"
#include "support/golden.h"

namespace conversion {
namespace {

using store::testing::ScoreFixture;
using store::testing::TestStem;

constexpr std::uint8_t kUp = store::StemRec::kUp;
const store::ShortRect kBox{0, 40, 8, 60};

// The array reference takes a literal of exactly four characters plus its terminator, so a tag of
// another length does not compile. The result is the offset of the new record on the staff now
// selected in the edit row, ready for record().
int insert(ScoreFixture& f, int x, const char (&tag)[5]) {
    return f.insertAt(store::kEditRow, x, store::RecordTypeIndexOfTag(store::tagWord(tag)));
}

// Two staves, two measures of 4/4: a rising melody over a bass in the bass clef.
void buildDuet(ScoreFixture& f) {
    // The last two arguments are the systems and the staves: one system of two staves here.
    f.build(1, 1, 1, 2);
    store::ResetAllVoiceChannels(*f.ctx);
    f.selectStaff(store::kEditRow, 0, 0, 0, 0);
    store::ClefRec(f.staff(store::kEditRow).record(insert(f, 160, "clef"))).setClefByte(1);
    int x = 400;
    // x grows before each use, so the columns stand at 500, 600, 700 and 800, short of the bar
    // line at 1000. Value 4 makes quarters of 96 ticks, which fill the measure's 384.
    for (int step : {133, 134, 135, 136}) f.addColumn(store::kEditRow, x += 100, {TestStem{kUp, kBox, {step}, 4}});
    store::BarLineRec(f.staff(store::kEditRow).record(insert(f, 1000, "barl"))).setStyle(1);
    // Value 3 makes a half note of 192 ticks, so this one starts at 384 and the next at 576.
    f.addColumn(store::kEditRow, 1100, {TestStem{kUp, kBox, {137}, 3}});
    f.addColumn(store::kEditRow, 1300, {TestStem{kUp, kBox, {135}, 3}});
    store::BarLineRec(f.staff(store::kEditRow).record(insert(f, 1500, "barl"))).setStyle(2);

    // From here the edit row stands for the lower staff, and each insertion below lands there. Its
    // bar lines repeat the x positions of the upper staff, and one whole note (value 2, 384 ticks)
    // fills each measure.
    f.selectStaff(store::kEditRow, 0, 0, 0, 1);
    store::ClefRec(f.staff(store::kEditRow).record(insert(f, 160, "clef"))).setClefByte(2);
    f.addColumn(store::kEditRow, 500, {TestStem{kUp, kBox, {131}, 2}});
    store::BarLineRec(f.staff(store::kEditRow).record(insert(f, 1000, "barl"))).setStyle(1);
    f.addColumn(store::kEditRow, 1100, {TestStem{kUp, kBox, {128}, 2}});
    store::BarLineRec(f.staff(store::kEditRow).record(insert(f, 1500, "barl"))).setStyle(2);
}

TEST(ScoreFileToMidi, TheMidiFileHoldsTheScoresNotes) {
    const std::filesystem::path dir = testing_support::testTempDir();
    {
        // The fixture lives in this block alone, so the source score is gone before the file is
        // loaded and the MIDI can come from nothing but the saved data.
        ScoreFixture f;
        buildDuet(f);
        document::enf::EnfSideTables tables;
        ASSERT_TRUE(document::enf::saveEnfFile(dir / "duet.enf", *f.ctx, tables));
    }
    document::enf::EnfLoad load = document::enf::loadEnfFile(dir / "duet.enf", {});
    ASSERT_TRUE(load.result);
    ASSERT_EQ(CreateLinkedMidiDoc(load.header.get(), load.ctx), 1);
    MidiCreationResult made;
    ASSERT_EQ(CreateMidiOfScore(*load.ctx, &made), 1);
    // Six notes of the melody and two of the bass; two measures of 384 ticks give 768.
    EXPECT_EQ(made.notes, 8);
    EXPECT_EQ(made.lengthTicks, 768);
    midi::CMidDoc* doc = FindLinkedMidiDoc(load.ctx, load.header.get());
    ASSERT_EQ(midi::WriteMidiFile(doc->GetSequence(), dir / "duet.mid", midi::kSmfFormat1), 1);
    // The linked documents outlive a test unless they are removed. This comes after the write
    // because doc points to one of them.
    RemoveAllLinkedMidiDocs();

    midi::CMidDoc read;
    ASSERT_EQ(midi::ReadMidiFile(read.GetSequence(), dir / "duet.mid"), 1);
    // "tick key channel" of every note-on with the length of its note.
    std::string notes;
    std::string programs;
    const midi::CMidiSequence& seq = read.GetSequence();
    // The tracks are walked one after another, so the string is ordered by track first and by the
    // track's event list second. That is why the bass at tick 0 follows the melody's last note at
    // 576.
    for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
        const midi::CEventList& list = seq.GetTrack(t)->GetEvents();
        for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
            const midi::CMidiEvent* e = seq.GetTrack(t)->GetEventAt(k);
            // The low four bits hold the channel, counted from 0 to 15.
            const int channel = e->GetChannelKey() & 0x0F;
            if (e->IsNoteOn())
                notes += std::to_string(e->GetOwnTime()) + ":" + std::to_string(e->GetNoteKey()) + "+" +
                         std::to_string(e->GetDuration()) + "/" + std::to_string(channel) + " ";
            if (e->IsProgramChange()) programs += std::to_string(channel) + " ";
        }
    }
    // Step 133 under the first clef sounds as key 72 and each step up follows the scale, so 136 is
    // 77, a semitone above 135. Under the bass clef step 131 is key 48; the upper clef would make
    // it 69, so a lost clef shows up here.
    EXPECT_EQ(notes,
              "0:72+96/0 96:74+96/0 192:76+96/0 288:77+96/0 384:79+192/0 576:76+192/0 "
              "0:48+384/1 384:43+384/1 ");
    // One program change for each staff's channel, in track order; a repeated one would lengthen
    // the string.
    EXPECT_EQ(programs, "0 1 ");
}

// "tick:key" of the note-ons of a MIDI file's bytes.
std::string notesOfFile(const std::vector<std::uint8_t>& bytes) {
    // The bytes are parsed into a fresh document, so the result shows what a reader of the file
    // gets and not the state of the linked document.
    midi::CMidDoc read;
    midi::ReadMidiData(read.GetSequence(), bytes);
    std::string notes;
    const midi::CMidiSequence& seq = read.GetSequence();
    for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
        const midi::CEventList& list = seq.GetTrack(t)->GetEvents();
        for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
            const midi::CMidiEvent* e = seq.GetTrack(t)->GetEventAt(k);
            if (e->IsNoteOn()) notes += std::to_string(e->GetOwnTime()) + ":" + std::to_string(e->GetNoteKey()) + " ";
        }
    }
    return notes;
}

TEST(ScoreFileToMidi, RepeatsPlayTwiceUnlessThePageOrderIsAsked) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    store::ResetAllVoiceChannels(*f.ctx);
    f.selectStaff(store::kEditRow, 0, 0, 0, 0);
    f.addColumn(store::kEditRow, 500, {TestStem{kUp, kBox, {133}, 2}});
    store::BarLineRec(f.staff(store::kEditRow).record(insert(f, 1000, "barl"))).setStyle(137);  // repeat end
    f.addColumn(store::kEditRow, 1100, {TestStem{kUp, kBox, {134}, 2}});
    store::BarLineRec(f.staff(store::kEditRow).record(insert(f, 1500, "barl"))).setStyle(132);
    ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    midi::CMidDoc* doc = FindLinkedMidiDoc(f.ctx, f.header);
    // The first measure sounds at 0 and again at 384, which pushes the second from 384 to 768.
    EXPECT_EQ(notesOfFile(midi::WriteMidiData(doc->GetSequence(), midi::kSmfFormat1)), "0:72 384:72 768:74 ");
    // The same linked document is changed in place: doc is not looked up again, and the second
    // measure moves back to 384.
    ASSERT_EQ(PlayInPageOrder(*f.ctx), 1);
    EXPECT_EQ(notesOfFile(midi::WriteMidiData(doc->GetSequence(), midi::kSmfFormat1)), "0:72 384:74 ");
    RemoveAllLinkedMidiDocs();
}

TEST(ScoreFileToMidi, DynamicsAndPedalsSoundWithTheColumnAfterThem) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    store::ResetAllVoiceChannels(*f.ctx);
    f.selectStaff(store::kEditRow, 0, 0, 0, 0);
    f.addColumn(store::kEditRow, 400, {TestStem{kUp, kBox, {133}, 3}});
    // The dynamic at x 500 and the pedal at 550 lie between the columns at 400 and 600. Neither
    // takes up time, so both should sound with the second half note, at tick 192.
    std::uint8_t* dyn = f.staff(store::kEditRow).record(insert(f, 500, "dyns"));
    dyn[16] = 8;   // f
    dyn[17] = 100;
    f.staff(store::kEditRow).record(insert(f, 550, "pedl"))[16] = 1;
    f.addColumn(store::kEditRow, 600, {TestStem{kUp, kBox, {134}, 3}});
    ASSERT_EQ(CreateLinkedMidiDoc(f.header, f.ctx), 1);
    ASSERT_EQ(CreateMidiOfScore(*f.ctx), 1);
    midi::CMidDoc* doc = FindLinkedMidiDoc(f.ctx, f.header);
    std::string controls;
    const midi::CMidiTrack* track = doc->GetSequence().GetTrack(1);
    for (midi::ListKey k = track->GetEvents().GetFirstKey(); k != midi::kNoKey; k = track->GetEvents().GetNext(k)) {
        const midi::CMidiEvent* e = track->GetEventAt(k);
        // Controller 7 is the channel volume and 64 the sustain pedal. Events at tick 0 are left
        // out, so initial settings do not mix with the signs under test.
        if ((e->IsController(7) || e->IsController(64)) && e->GetChannelSlot() == 0 && e->GetOwnTime() > 0)
            controls += std::to_string(e->GetOwnTime()) + ":" +
                        std::to_string(static_cast<const midi::CMidiChannelEvent*>(e)->GetData1()) + "=" +
                        std::to_string(static_cast<const midi::CMidiChannelEvent*>(e)->GetData2()) + " ";
    }
    // Byte 17 of the dynamic arrives as volume 100. The pedal gives a release and then a press at
    // the same tick; the string fixes that order, since the reverse would leave the pedal up.
    EXPECT_EQ(controls, "192:7=100 192:64=0 192:64=127 ");
    RemoveAllLinkedMidiDocs();
}

}  // namespace
}  // namespace conversion
