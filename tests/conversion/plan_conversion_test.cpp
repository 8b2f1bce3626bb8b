// The conversion plan of sequences built in a MIDI document, as a file reader leaves them.
#include <gtest/gtest.h>

#include "conversion/midi_to_score/track_notes.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/note_event.h"
#include "midi/smf/smf_reader.h"
#include "midi_tracks.h"

namespace conversion::midi_to_score {
namespace {

using namespace midi;

class PlanTest : public ::testing::Test {
protected:
    CMidiSequence& seq() { return doc.GetSequence(); }
    CMidiTrack& track() { return conversion::testing::addEmptyTrack(seq()); }
    static void addNote(CMidiTrack& t, std::int32_t tick, std::int32_t length, int key, int slot = 0) {
        conversion::testing::addNote(t, tick, length, key, slot);
    }
    // A track whose slot 0 plays on the drum channel, with one note.
    CMidiTrack& drumTrack(int key) {
        CMidiTrack& t = track();
        addNote(t, 0, 96, key);
        t.SetChannelKey(0, kDrumChannel);
        return t;
    }
    ConversionPlan plan(bool byChannel = false) {
        doc.RebuildMeasureMap();
        ConversionTiming timing;
        timing.ticksPerWhole = seq().GetResolution();
        timing.setGrids(16, 16);
        return planConversion(seq(), doc.GetMeasureMap(), timing, byChannel);
    }
    CMidDoc doc;
};

TEST_F(PlanTest, OneStaffPerTrackWithNotes) {
    track();  // tempo track
    CMidiTrack& a = track();
    CMidiTrack& b = track();
    const int w = seq().GetResolution();
    addNote(a, 0, w / 4, 72);
    addNote(b, 0, w, 48);
    const ConversionPlan p = plan();
    ASSERT_TRUE(p.error.empty()) << p.error;
    ASSERT_EQ(p.staves.size(), 2u);
    EXPECT_EQ(p.staves[0].clef, Clef::Treble);
    EXPECT_EQ(p.staves[1].clef, Clef::Bass);
    const SpanList& upper = p.staves[0].voices[0].spans;
    ASSERT_GE(upper.size(), 2u);
    EXPECT_TRUE(upper[0].isBarLine());
    EXPECT_EQ(upper[1].key, 72);
    EXPECT_EQ(upper[1].valueCode, 4);

    // Files of other programs put notes in the first track too: it gets a staff as well.
    addNote(*seq().GetTrack(0), 0, w / 2, 84);
    const ConversionPlan all = plan();
    ASSERT_EQ(all.staves.size(), 3u);
    EXPECT_EQ(all.staves[0].track, 0);
}

// A note-on never ended lasts until its key is struck or released again on its channel, or the
// track ends (a beat at least); one struck again at its own tick has no length.
TEST_F(PlanTest, NotesNeverEndedLastUntilTheirKeyComesAgain) {
    // MThd, then one MTrk at 96 ticks a quarter: 60 at 0 (never ended), 64 at 0 (never ended),
    // 60 again at 96 (ended at 192), 64 struck twice at 288, End of Track at 384.
    const std::vector<std::uint8_t> file = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
        'M', 'T', 'r', 'k', 0, 0, 0, 32,
        0x00, 0x90, 60, 100, 0x00, 64, 100,           // two note-ons at 0
        0x60, 60, 100,                                // 60 again at 96
        0x60, 0x80, 60, 0,                            // its note-off at 192
        0x60, 0x90, 64, 100, 0x00, 64, 100,           // 64 twice at 288
        0x60, 0xFF, 0x2F, 0x00,                       // End of Track at 384
    };
    ASSERT_EQ(ReadMidiData(seq(), file).status, SmfReadReport::Status::kRead);
    const SpanList notes = collectTrackNotes(*seq().GetTrack(0), kAnySlot, 96);
    std::string starts;
    for (const NoteSpan& n : notes) starts += std::to_string(n.key) + "@" + std::to_string(n.start) + "-" + std::to_string(n.end) + " ";
    EXPECT_EQ(starts, "60@0-96 64@0-288 60@96-192 64@288-288 64@288-384 ");
}

TEST_F(PlanTest, DrumsAloneGiveNothingToConvert) {
    track();
    drumTrack(36);
    drumTrack(38);
    const ConversionPlan p = plan();
    EXPECT_EQ(p.error, "Nothing to convert");
    EXPECT_TRUE(p.staves.empty());
}

TEST_F(PlanTest, ADrumTrackBesideNotesIsLeftOut) {
    track();
    CMidiTrack& piano = track();
    addNote(piano, 0, 96, 64);
    drumTrack(36);
    const ConversionPlan p = plan();
    ASSERT_TRUE(p.error.empty());
    ASSERT_EQ(p.staves.size(), 1u);
    EXPECT_EQ(p.staves[0].track, 1);
}

TEST_F(PlanTest, ASingleTrackSplitsByChannelSlot) {
    CMidiTrack& t = track();
    addNote(t, 0, 96, 76, 0);
    addNote(t, 0, 96, 40, 3);
    const ConversionPlan split = plan(true);
    ASSERT_EQ(split.staves.size(), 2u);
    EXPECT_EQ(split.staves[0].slot, 0);
    EXPECT_EQ(split.staves[1].slot, 3);
    const ConversionPlan whole = plan(false);
    ASSERT_EQ(whole.staves.size(), 1u);
}

TEST_F(PlanTest, MeasuresCoverTheLastNote) {
    track();
    CMidiTrack& t = track();
    const int w = seq().GetResolution();
    addNote(t, 5 * w + w / 2, w, 60);
    const ConversionPlan p = plan();
    ASSERT_FALSE(p.measures.empty());
    EXPECT_GE(p.measures.back().end, 6 * w + w / 2);
    // The note crosses a bar line: two tied pieces.
    int tied = 0;
    for (const auto& s : p.staves[0].voices[0].spans) tied += (s.tieFlags & kTiedToNext) != 0;
    EXPECT_EQ(tied, 1);
}

}  // namespace
}  // namespace conversion::midi_to_score
