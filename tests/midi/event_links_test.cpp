// Parent-relative times and score-record offsets, and the selection of events.
#include <gtest/gtest.h>

#include "midi_fixture.h"

namespace midi {
namespace {

using testing_midi::MidiDocTest;

class EventLinks : public MidiDocTest {};

TEST_F(EventLinks, TimesAndRecordOffsetsCountFromTheParents) {
    CMidiControlChange measure(0, 1, 0);  // stands in for the score-link events of a measure
    measure.SetTime(384);
    measure.SetScoreRecordOffset(1000);
    CMidiControlChange column(0, 2, 0);
    column.SetParent(&measure, false, false);
    column.SetTime(96);
    column.SetScoreRecordOffset(1040);
    CMidiNote note(true);
    note.SetParent(&column, false, false);
    note.SetTime(10);
    note.SetScoreRecordOffset(1058);

    EXPECT_EQ(note.GetTimeOrigin(), 480);
    EXPECT_EQ(note.GetAbsoluteTime(), 490);
    EXPECT_EQ(note.GetOwnRecordOffset(), 18);
    EXPECT_EQ(note.GetScoreRecordOffset(), 1058);

    // The measure moves: everything in it moves along.
    measure.SetTime(768);
    EXPECT_EQ(note.GetAbsoluteTime(), 874);

    // A new parent, keeping where the note sounds and which record it came from.
    CMidiControlChange other(0, 3, 0);
    other.SetTime(800);
    other.SetScoreRecordOffset(2000);
    note.SetParent(&other, false, true);
    EXPECT_EQ(note.GetAbsoluteTime(), 874);
    EXPECT_EQ(note.GetTime(), 74);
    EXPECT_EQ(note.GetScoreRecordOffset(), 1058);

    note.ResetLinks();
    EXPECT_EQ(note.GetParent(), nullptr);
    EXPECT_EQ(note.GetAbsoluteTime(), 874);
    EXPECT_EQ(note.GetScoreRecordOffset(), 0);
}

// The range snaps to the grid counted from the start of the tick's measure (4/4 measures of 384
// ticks here, with a grid of 48).
TEST_F(EventLinks, FirstSelectedEventSetsTheRange) {
    CMidiTrack& track = emptyTrack();
    doc.SetSnapGrid(48);
    const ListKey a = addNote(track, 100, 10);
    const ListKey b = addNote(track, 30, 10);
    const ListKey c = addNote(track, 500, 10);
    track.GetEventAt(a)->SetSelected(true);
    EXPECT_EQ(doc.GetSelectionStart(), 96);
    EXPECT_EQ(doc.GetSelectionEnd(), 96);
    track.GetEventAt(c)->SetSelected(true);  // later: the range stays
    EXPECT_EQ(doc.GetSelectionStart(), 96);
    track.GetEventAt(b)->SetSelected(true);  // earlier: the range follows
    EXPECT_EQ(doc.GetSelectionStart(), 48);
    EXPECT_EQ(seq().CountSelected(), 6);     // notes select their note-offs too

    track.GetEventAt(a)->SetSelected(false);
    EXPECT_EQ(seq().CountSelected(), 4);
    // Removing a selected note takes it out of the selection.
    track.GetEventAt(b)->RemoveFromTrack(&track);
    EXPECT_EQ(seq().CountSelected(), 2);
    seq().DeselectAll(true);
    EXPECT_FALSE(track.GetEventAt(c)->IsSelected());
    EXPECT_GE(listener.count(kHintSelectionChanged), 4);
}

TEST_F(EventLinks, RemovingATrackWithoutUndoUncountsItsNotes) {
    CMidiTrack& a = emptyTrack();
    CMidiTrack& b = emptyTrack();
    addNote(a, 0, 10, 60, 2);
    addNote(b, 0, 10, 60, 2);
    addNote(b, 20, 10, 62, 2);
    EXPECT_EQ(doc.GetSlotUseCount(2), 3);
    seq().RemoveTrack(b.GetNumber(), false, false);
    EXPECT_EQ(doc.GetSlotUseCount(2), 1);
    EXPECT_EQ(seq().GetChannelUseMask(), 1u << 2);
    seq().RemoveTrack(a.GetNumber(), false, false);
    EXPECT_EQ(doc.GetSlotUseCount(2), 0);
    EXPECT_EQ(seq().GetChannelUseMask(), 0u);
}

}  // namespace
}  // namespace midi
