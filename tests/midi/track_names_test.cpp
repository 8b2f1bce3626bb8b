// Track selection by time range, display and instrument names, and note colours.
#include <gtest/gtest.h>

#include "midi/objects/name_sets.h"
#include "midi_fixture.h"

namespace midi::testing_midi {
namespace {

// Each test starts with a freshly initialised sequence, and track() is the track at index 1 in it.
// The document, the listener and the helpers for notes and empty tracks come from the base class.
class TrackNames : public MidiDocTest {
protected:
    TrackNames() { seq().InitNew(); }
    CMidiTrack& track() { return *seq().GetTrack(1); }
    template <class Event>
    void put(CMidiTrack& t, Event event, std::int32_t tick) {
        // The event is passed by value, so temporaries can be used and the caller's object keeps
        // its own time. The tick is set before the insertion, which has to place the event by it.
        event.SetTime(tick);
        event.InsertIntoTrack(t, true, false, kOpenKey, false, false);
    }
};

TEST_F(TrackNames, DisplayNameParts) {
    track().SetTrackName("Piano", false);
    CMidiMetaEvent instrument = CMidiMetaEvent::Text(CMidiMetaEvent::kInstrumentName, "Grand");
    instrument.SetTime(0);
    instrument.InsertIntoTrack(track(), true, false, kOpenKey, false, false);
    // The parts are bit flags and can be combined freely. The number is padded to two places,
    // which is why the name without the word "Track" begins with a space.
    const int all = CMidiTrack::kNameNumber | CMidiTrack::kNameAsTrack | CMidiTrack::kNameTrackName |
                    CMidiTrack::kNameInstrument;
    EXPECT_EQ(track().GetDisplayName(all), "Track  1 : Piano / Grand");
    EXPECT_EQ(track().GetDisplayName(CMidiTrack::kNameNumber | CMidiTrack::kNameInstrument), " 1 : Grand");
    EXPECT_EQ(track().GetDisplayName(CMidiTrack::kNameTrackName), "Piano");

    CMidiTrack& later = emptyTrack();
    addNote(later, 0, 10);
    CMidiMetaEvent name = CMidiMetaEvent::Text(CMidiMetaEvent::kTrackName, "Late");
    name.SetTime(100);
    name.InsertIntoTrack(later, true, false, kOpenKey, false, false);
    EXPECT_EQ(later.GetDisplayName(CMidiTrack::kNameTrackName), "") << "only a name at the first tick counts";
}

TEST_F(TrackNames, ChannelInstrumentNameNeedsItsChannelPrefix) {
    addNote(track(), 0, 96);
    std::string name;
    EXPECT_EQ(track().GetChannelInstrumentName(0, name), 0);
    EXPECT_EQ(name, "") << "no program change yet";

    track().InsertProgramChange(0, 0, 40);
    // An instrument name at tick 0 that says nothing about its channel. It must not be taken for
    // channel 0, so the lookup still gives the name of program 40 from the name set.
    CMidiMetaEvent instrument = CMidiMetaEvent::Text(CMidiMetaEvent::kInstrumentName, "Fiddle");
    instrument.SetTime(0);
    instrument.InsertIntoTrack(track(), true, false, kOpenKey, false, false);  // before the program change
    EXPECT_EQ(track().GetChannelInstrumentName(0, name), 40);
    EXPECT_EQ(name, GetInstrumentName(40, 0)) << "without a channel prefix the name set names the program";

    // In contrast to the plain event above, this ties the name to channel 0, and the same lookup
    // now finds it.
    EXPECT_EQ(track().SetChannelInstrumentName(0, "Violin", 40, false), 1);
    EXPECT_EQ(track().GetChannelInstrumentName(0, name), 40);
    EXPECT_EQ(name, "Violin");
}

TEST_F(TrackNames, ColoursByChannelOrScore) {
    EXPECT_EQ(track().GetDrawColor(9), 0x800000u) << "slot 9 without a score";
    EXPECT_EQ(track().CountDisplayKeys(), 16);
    FakeScoreLink link;
    doc.SetScoreLink(&link);
    // The number of keys depends on the mode: modes 0 and 3 give 6, equal to the strips set here,
    // and modes 2 and 5 give 2, equal to the pairs added below.
    link.strips = 6;
    track().FindOrAddChannelKey(3, 2, 1);
    track().FindOrAddChannelKey(255, 1, 1);
    struct Case {
        int mode;
        int keys;
        std::uint32_t first;
        std::uint32_t second;
    };
    const Case cases[] = {
        // Part/Color: the colour of the pair's part entry (255 counts as entry 0), as the score
        // draws the voice.
        {0, 6, 0x000000, 0x000000}, {1, 4, 0x0000FF, 0x000000}, {2, 2, 0x030303, 0x000000},
        {3, 6, 0x0000FF, 0x000000}, {4, 4, 0x000000, 0x000000}, {5, 2, 0x000000, 0x000000},
    };
    for (const Case& c : cases) {
        link.mode = c.mode;
        EXPECT_EQ(track().CountDisplayKeys(), c.keys) << "mode " << c.mode;
        EXPECT_EQ(track().GetDrawColor(0), c.first) << "mode " << c.mode;
        EXPECT_EQ(track().GetDrawColor(1), c.second) << "mode " << c.mode;
    }
    // The link is a local object and the document belongs to the fixture, which outlives it, so
    // the pointer is taken back before the link is gone.
    doc.SetScoreLink(nullptr);
}

// A range over tracks none of which is selected selects them all and every event inside whose
// partner lies inside too.
TEST_F(TrackNames, SelectionRangeSelectsEventsInside) {
    // AddTrack returns the index of the new track, which GetTrack turns into the object.
    CMidiTrack& other = *seq().GetTrack(seq().AddTrack(true, kNoTrack, false, false));
    addNote(track(), 100, 50, 60);   // inside
    // Starts at 350, inside the range, but ends at 450, past 400; the note-on is left out together
    // with its partner.
    addNote(track(), 350, 100, 61);  // ends outside
    addNote(other, 200, 100, 62);    // inside
    put(other, CMidiControlChange(0, 7, 90), 250);
    seq().DeselectAll(false);
    seq().SetSelectionRange(400, 90);  // reversed: swapped
    EXPECT_EQ(doc.GetSelectionStart(), 90);
    EXPECT_EQ(doc.GetSelectionEnd(), 400);
    EXPECT_TRUE(track().IsSelected());
    EXPECT_TRUE(other.IsSelected());
    // Two notes of two events each, the control change, and the second track's End of Track.
    EXPECT_EQ(seq().CountSelected(), 6);
    // The extent runs from the first selected note at 100 to the end of the second at 200 + 100 =
    // 300. The note reaching 450 doesn't widen it.
    const MidiExtent extent = seq().GetSelectionExtent();
    EXPECT_EQ(extent.start, 100);
    EXPECT_EQ(extent.end, 300);
    EXPECT_GE(listener.count(kHintSelectionRange), 2);

    seq().SetSelectionRange(50, 50);
    EXPECT_FALSE(track().IsSelected()) << "an empty range deselects the tracks";
}

TEST_F(TrackNames, NoteConflictsOnlyWithOverlapsAllowed) {
    doc.SetAllowOverlappingNotes(true);
    addNote(track(), 0, 100, 60);
    // Same key, from 50 to 150, so it overlaps the first note from 50 to 100. Switching the
    // document's setting is then enough to change the answer.
    addNote(track(), 50, 100, 60);
    EXPECT_TRUE(seq().HasNoteConflicts());
    doc.SetAllowOverlappingNotes(false);
    EXPECT_FALSE(seq().HasNoteConflicts());
    EXPECT_FALSE(track().HasLyrics());
    put(track(), CMidiMetaEvent::Text(CMidiMetaEvent::kLyric, "la"), 10);
    EXPECT_TRUE(track().HasLyrics());
}

}  // namespace
}  // namespace midi::testing_midi
