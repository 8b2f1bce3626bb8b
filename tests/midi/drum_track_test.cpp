// The automatic drum track: hits placed by beat and thousandths, cut at the bar line, beats the
// measure lacks dropped, and no track at all without hits.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "midi/objects/drum_track.h"
#include "midi_fixture.h"

namespace midi::testing_midi {
namespace {

class DrumTrack : public MidiDocTest {
protected:
    void SetUp() override {
        seq().InitNew();
        SetStyleFolders({std::filesystem::path(dir.path().toStdString())});
        DrumStyle style;
        style.beatsPerMeasure = 4;
        // Beat 0 for a beat; beat 3 for two beats, which the bar line cuts; beat 1 half a beat late.
        style.hits = {{0, 0, 0, 36, 1000, 100}, {0, 3, 0, 38, 2000, 90}, {0, 1, 500, 42, 250, 80}};
        ASSERT_TRUE(SaveDrumStyle(style, std::filesystem::path(dir.path().toStdString()) / "Beat.qvd"));
    }
    void TearDown() override { SetStyleFolders({}); }
    QTemporaryDir dir;
};

TEST_F(DrumTrack, RepeatsThePatternOverTheMeasuresBeforeTheLastEvent) {
    // 4/4 (384 ticks) then 3/4 (288 ticks); the last note lies in the third measure.
    seq().InsertTimeSignature(3, 2, 0, 0, 384);
    addNote(emptyTrack(), 384 + 288 + 5, 10);
    EXPECT_EQ(doc.GetMeasureCount(), 3);
    DrumSectionList sections;
    sections.addSectionFrom("Beat", 0);
    const int before = seq().CountTracks();
    ASSERT_TRUE(BuildDrumTrack(seq(), sections));
    ASSERT_EQ(seq().CountTracks(), before + 1);
    CMidiTrack* drums = nullptr;
    for (int n = 0; n < kNoTrack; ++n)  // appended last
        if (CMidiTrack* t = seq().GetTrack(n)) drums = t;
    ASSERT_NE(drums, nullptr);
    // Measure 0: 36 for 96 ticks, 42 at 96 + 48, 38 at 288 cut to end at 383. Measure 1 (3/4): no beat 3.
    EXPECT_EQ(dumpNotes(*drums), "0-96 k36\n144-168 k42\n288-383 k38\n384-480 k36\n528-552 k42\n");
}

// Measures that repeat a cycle measure in the same time signature share its placement; another
// signature or another cycle measure must place the hits anew.
TEST_F(DrumTrack, EachMeasurePlacesItsCycleMeasureInItsOwnSignature) {
    seq().InsertTimeSignature(3, 2, 0, 0, 768);   // the third measure in 3/4
    seq().InsertTimeSignature(4, 2, 0, 0, 1056);  // then 4/4 again
    addNote(emptyTrack(), 1440 + 5, 10);          // in the fifth measure: four are filled
    DrumStyle style;
    style.beatsPerMeasure = 4;
    style.measuresPerCycle = 2;
    // Cycle measure 0: a whole-measure hit the bar line cuts; cycle measure 1: two hits.
    style.hits = {{0, 0, 0, 36, 4000, 100}, {1, 1, 0, 38, 500, 90}, {1, 3, 0, 42, 1000, 80}};
    ASSERT_TRUE(SaveDrumStyle(style, std::filesystem::path(dir.path().toStdString()) / "Two.qvd"));
    DrumSectionList sections;
    sections.addSectionFrom("Two", 0);
    ASSERT_TRUE(BuildDrumTrack(seq(), sections));
    CMidiTrack* drums = nullptr;
    for (int n = 0; n < kNoTrack; ++n)
        if (CMidiTrack* t = seq().GetTrack(n)) drums = t;
    ASSERT_NE(drums, nullptr);
    EXPECT_EQ(dumpNotes(*drums), "0-383 k36\n480-528 k38\n672-767 k42\n768-1055 k36\n1152-1200 k38\n1344-1439 k42\n");
}

TEST_F(DrumTrack, NoHitsMakeNoTrack) {
    addNote(emptyTrack(), 2000, 10);
    DrumSectionList sections;
    sections.addSectionFrom("Missing", 0);
    const int before = seq().CountTracks();
    EXPECT_FALSE(BuildDrumTrack(seq(), sections));
    CMidDoc empty;
    EXPECT_EQ(empty.GetMeasureCount(), 0);
    EXPECT_EQ(seq().CountTracks(), before);
}

// Another document opened since (and so current) must not take the build's undo records: the
// sequence's own document records them as one step, and undoing that step takes the hits out.
TEST_F(DrumTrack, RecordsItsUndoInTheSequencesDocumentWhileAnotherIsCurrent) {
    CMidiTrack& melody = emptyTrack();
    addNote(melody, 400, 10);
    seq().GetUndoList().DeleteAllEdits();
    CMidDoc other;
    ASSERT_EQ(CurrentMidiDoc(), &other);
    DrumSectionList sections;
    sections.addSectionFrom("Beat", 0);
    ASSERT_TRUE(BuildDrumTrack(seq(), sections));
    EXPECT_EQ(CurrentMidiDoc(), &doc) << "building is an operation of the sequence's document";
    EXPECT_TRUE(other.GetSequence().GetUndoList().IsEmpty());
    ASSERT_FALSE(seq().GetUndoList().IsEmpty());
    CMidiTrack* drums = nullptr;
    for (int n = 0; n < kNoTrack; ++n)
        if (CMidiTrack* t = seq().GetTrack(n)) drums = t;
    ASSERT_NE(drums, nullptr);
    ASSERT_NE(dumpNotes(*drums), "");
    EXPECT_GT(seq().GetUndoList().UndoGroup(&seq().GetRedoList()), 0);
    EXPECT_EQ(dumpNotes(*drums), "");
    EXPECT_EQ(dumpNotes(melody), "400-410 k60\n");
    EXPECT_TRUE(other.GetSequence().GetRedoList().IsEmpty());
}

// The track is made in one run; its events must stand where inserting the notes one by one in
// time order leaves them: a note-off before a note-on of the same key and tick, and hits of one
// key that overlap settled as the document's overlap rule settles any inserted note.
TEST_F(DrumTrack, NotesStandWhereInsertingThemOneByOnePutsThem) {
    struct Note {
        std::int32_t tick, length;
        std::uint8_t key;
    };
    struct Case {
        const char* name;
        std::vector<DrumHit> hits;
        bool overlapsAllowed;
        std::vector<Note> inserted;  // the notes as placed, in time order
        const char* kept;
    };
    const Case cases[] = {
        {"back to back on one key, note-offs sharing ticks",
         {{0, 0, 0, 36, 1000, 100}, {0, 1, 0, 36, 1000, 100}, {0, 0, 500, 38, 500, 90}},
         false,
         {{0, 96, 36}, {48, 48, 38}, {96, 96, 36}},
         "0-96 k36\n48-96 k38\n96-192 k36\n"},
        {"overlapping hits of one key cut", {{0, 0, 0, 36, 2000, 100}, {0, 1, 0, 36, 1000, 100}}, false,
         {{0, 192, 36}, {96, 96, 36}}, "0-96 k36\n96-192 k36\n"},
        {"overlapping hits of one key kept", {{0, 0, 0, 36, 2000, 100}, {0, 1, 0, 36, 1000, 100}}, true,
         {{0, 192, 36}, {96, 96, 36}}, "0-192 k36\n96-192 k36\n"},
    };
    const std::filesystem::path folder(dir.path().toStdString());
    for (const Case& c : cases) {
        CMidDoc built;
        built.GetSequence().InitNew();
        built.SetAllowOverlappingNotes(c.overlapsAllowed);
        CMidiTrack& melody = *built.GetSequence().GetTrack(built.GetSequence().AddTrack(true, kNoTrack, false, false));
        addNote(melody, 400, 10);  // the second measure
        DrumStyle style;
        style.beatsPerMeasure = 4;
        style.hits = c.hits;
        ASSERT_TRUE(SaveDrumStyle(style, folder / "Case.qvd")) << c.name;
        DrumSectionList sections;
        sections.addSectionFrom("Case", 0);
        ASSERT_TRUE(BuildDrumTrack(built.GetSequence(), sections)) << c.name;
        CMidiTrack* drums = nullptr;
        for (int n = 0; n < kNoTrack; ++n)
            if (CMidiTrack* t = built.GetSequence().GetTrack(n)) drums = t;
        ASSERT_NE(drums, nullptr);

        CMidiTrack& reference = *built.GetSequence().GetTrack(built.GetSequence().AddTrack(true, kNoTrack, false, false));
        for (const Note& n : c.inserted) {
            CMidiNote note(true);
            note.SetChannel(kDrumTrackSlot);
            note.SetKey(n.key);
            note.SetTime(n.tick);
            note.InsertWithNoteOff(reference, false, false, reference.GetEvents().GetLastKey(), n.length, false, false);
        }
        auto notesOf = [](const CMidiTrack& t) {  // past the settings and names at tick 0
            std::string events = dumpTrack(t);
            return events.erase(0, events.find("on"));
        };
        EXPECT_EQ(notesOf(*drums), notesOf(reference)) << c.name;
        EXPECT_EQ(dumpNotes(*drums), c.kept) << c.name;
        EXPECT_EQ(drums->GetUseCount(kDrumTrackSlot), static_cast<int>(c.inserted.size())) << c.name;
    }
}

}  // namespace
}  // namespace midi::testing_midi
