// Edit records, groups, and undo and redo of event and track edits.
#include <gtest/gtest.h>

#include <algorithm>

#include "midi_fixture.h"

namespace midi {
namespace {

using testing_midi::dumpNotes;
using testing_midi::dumpTrack;
using testing_midi::MidiDocTest;

// Edits a track or the track list, then compares text dumps of the events and the contents of the
// two edit lists after going back and forward. Undo and redo are one operation with the lists
// swapped: UndoGroup plays back the latest group of one list, writes the inverse into the list it
// is handed, and returns the number of records undone. Tests that need an exact result empty the
// undo list after their set-up, so that the next undo meets just the edit under test.
class Undo : public MidiDocTest {
protected:
    int undo() { return seq().GetUndoList().UndoGroup(&seq().GetRedoList()); }
    int redo() { return seq().GetRedoList().UndoGroup(&seq().GetUndoList()); }
    // Walks from the first key to the last, so the newest record's kind stands last. The cast
    // relies on an edit list holding nothing but CEditRecord objects.
    static std::vector<int> kinds(const CEditList& list) {
        std::vector<int> out;
        // StepEvent moves k on to the next key itself, which is why the third clause is empty; a
        // second advance would skip records.
        for (ListKey k = list.GetRecords().GetFirstKey(); k != kNoKey;)
            out.push_back(static_cast<CEditRecord*>(list.GetRecords().StepEvent(k, true))->GetKind());
        return out;
    }
};

TEST_F(Undo, EmptyGroupsNeverStayInTheList) {
    CMidiTrack& track = emptyTrack();
    addNote(track, 0, 10);
    // Taken as a baseline instead of expecting an empty list, because inserting the note has
    // already left records of its own.
    const auto before = kinds(seq().GetUndoList());
    BeginMidiEditGroup();
    BeginMidiEditGroup();
    EndMidiEditGroup();
    EndMidiEditGroup();
    EXPECT_EQ(kinds(seq().GetUndoList()), before);
    // A group with one change stays, without the empty group nested in it.
    {
        MidiEditGroup outer;
        { MidiEditGroup inner; }
        // The inner group has closed by now, so a leftover of it would show as begin, begin, end,
        // changed, end.
        track.GetFirstEvent()->RecordChange();
    }
    auto expected = before;
    expected.insert(expected.end(), {CEditRecord::kGroupBegin, CEditRecord::kChanged, CEditRecord::kGroupEnd});
    EXPECT_EQ(kinds(seq().GetUndoList()), expected);
}

TEST_F(Undo, UndoOfAGroupRecordsItsInverseIntoTheOppositeList) {
    CMidiTrack& track = emptyTrack();
    CMidiControlChange cc(0, 7, 50);
    cc.SetTime(5);
    const ListKey changedKey = cc.InsertIntoTrack(track, true, false, kOpenKey, false, false);
    // The insertion above must not be in the list, or the check that the list is empty after one
    // undo would fail.
    seq().GetUndoList().DeleteAllEdits();
    const std::string before = dumpTrack(track);

    std::vector<ListKey> inserted;
    {
        MidiEditGroup group;
        // Each tick lies beyond the previous end of the track, so these insertions push End of
        // Track from 5 to 10, 20 and 30.
        for (int tick : {10, 20, 30}) {
            CMidiProgramChange pc(0, tick);
            pc.SetTime(tick);
            inserted.push_back(pc.InsertIntoTrack(track, true, false, kOpenKey, false, false));
        }
        CMidiEvent* changed = track.GetEventAt(changedKey);
        // This has to come before the setters: it keeps the state undo returns to, value 50 at
        // tick 5. Called after them it would keep 51 at tick 40.
        changed->RecordChange();
        changed->AsControlChange()->SetValue(51);
        changed->SetAbsoluteTime(40);
        // Setting the time alone leaves the event at its old place in the list. It goes from tick
        // 5 to 40 and so has to move behind the program changes at 10, 20 and 30.
        changed->ResortInTrack();
    }
    const std::string after = dumpTrack(track);
    // The edits above sent hints too; the counts below are meant for the undo alone.
    listener.hints.clear();

    // Three insertions and the change, and End of Track moving along each time.
    const int records = undo();
    EXPECT_GE(records, 5);
    EXPECT_EQ(dumpTrack(track), before);
    EXPECT_EQ(track.GetEventAt(changedKey)->AsControlChange()->GetValue(), 50);
    // Hints are gathered over the whole group: three removals arrive as one hint with a count of
    // 3, not as three hints.
    ASSERT_EQ(listener.count(kHintEventsRemoved), 1);
    ASSERT_EQ(listener.count(kHintEventsMoved), 1);
    for (const auto& h : listener.hints) {
        if (h.hint == kHintEventsRemoved) {
            EXPECT_EQ(h.count, 3);
        }
    }
    EXPECT_TRUE(seq().GetUndoList().IsEmpty());
    // The inverse is one group: begin, one record per record undone, end.
    const auto inverse = kinds(seq().GetRedoList());
    EXPECT_EQ(inverse.front(), CEditRecord::kGroupBegin);
    EXPECT_EQ(inverse.back(), CEditRecord::kGroupEnd);
    // Undoing an insertion is itself a removal, so the three insertions turn into three kRemoved
    // records for redo to reverse.
    EXPECT_EQ(std::count(inverse.begin(), inverse.end(), CEditRecord::kRemoved), 3);
    EXPECT_EQ(inverse.size(), static_cast<std::size_t>(records) + 2);

    EXPECT_EQ(redo(), records);
    EXPECT_EQ(dumpTrack(track), after);
    for (ListKey key : inserted) EXPECT_TRUE(track.GetEventAt(key)->IsProgramChange());  // the same keys
    EXPECT_TRUE(seq().GetRedoList().IsEmpty());
    // This undo runs on records that redo wrote, which shows that the inverse of an inverse is
    // complete.
    EXPECT_EQ(undo(), records);
    EXPECT_EQ(dumpTrack(track), before);
}

TEST_F(Undo, NothingIsRecordedWhileRecordingIsOff) {
    CMidiTrack& track = emptyTrack();
    doc.SetUndoRecording(false);
    BeginMidiEditGroup();
    addNote(track, 0, 10);
    track.GetFirstEvent()->RecordChange();
    track.GetFirstEvent()->RecordEdit();
    EndMidiEditGroup();
    seq().AddTrack(true);
    EXPECT_TRUE(seq().GetUndoList().IsEmpty());
    // With nothing to undo the call returns 0.
    EXPECT_EQ(undo(), 0);
}

TEST_F(Undo, ASingleInsertionUndoesAsOne) {
    CMidiTrack& track = emptyTrack();
    seq().GetUndoList().DeleteAllEdits();
    CMidiControlChange cc(0, 7, 50);
    cc.SetTime(5);
    // No group is opened here, yet one undo takes back both records, so the insertion has to group
    // them by itself.
    cc.InsertIntoTrack(track, true, false, kOpenKey, false, false);
    EXPECT_EQ(undo(), 2);  // the insertion and End of Track moving to it
    EXPECT_EQ(dumpTrack(track), "eot@0 ");
    EXPECT_EQ(redo(), 2);
    EXPECT_EQ(dumpTrack(track), "b0@5 eot@5 ");
}

TEST_F(Undo, ARecordOutsideAnyGroupIsUndoneOnItsOwn) {
    CMidiTrack& track = emptyTrack();
    addNote(track, 0, 10);
    seq().GetUndoList().DeleteAllEdits();
    CMidiEvent* on = track.GetFirstEvent();
    on->RecordChange();
    on->SetKey(64);
    EXPECT_EQ(undo(), 1);
    // Read through the pointer taken before the undo, so this also depends on undo restoring the
    // event in place.
    EXPECT_EQ(on->GetNoteKey(), 60);
}

TEST_F(Undo, NoteSplitUndoesToTheOriginalNote) {
    CMidiTrack& track = emptyTrack();
    addNote(track, 100, 300);
    seq().GetUndoList().DeleteAllEdits();
    const std::string before = dumpTrack(track);
    {
        MidiEditGroup group;
        // The new note has the same key and lies inside the first one: 100-400 is cut at 200 and
        // 300, leaving a piece on either side of 200-300.
        addNote(track, 200, 100);
    }
    const std::string split = dumpTrack(track);
    EXPECT_EQ(dumpNotes(track), "100-200 k60\n200-300 k60\n300-400 k60\n");
    EXPECT_GT(undo(), 0);
    EXPECT_EQ(dumpTrack(track), before);
    EXPECT_EQ(dumpNotes(track), "100-400 k60\n");
    // The use count follows the notes: 1 for the whole note, 3 once it is split, and it has to go
    // back and forth with undo.
    EXPECT_EQ(track.GetUseCount(0), 1);
    EXPECT_GT(redo(), 0);
    EXPECT_EQ(dumpTrack(track), split);
    EXPECT_EQ(dumpNotes(track), "100-200 k60\n200-300 k60\n300-400 k60\n");
    EXPECT_EQ(track.GetUseCount(0), 3);
}

TEST_F(Undo, TrackAdditionAndRemovalUndoAndRedo) {
    const int number = seq().AddTrack(true);
    ASSERT_EQ(number, 0);
    EXPECT_EQ(dumpTrack(*seq().GetTrack(0)), "meta89@0 eot@0 ");
    EXPECT_GT(undo(), 0);
    EXPECT_EQ(seq().GetTrack(0), nullptr);
    EXPECT_GT(redo(), 0);
    ASSERT_NE(seq().GetTrack(0), nullptr);
    EXPECT_EQ(dumpTrack(*seq().GetTrack(0)), "meta89@0 eot@0 ");

    // Fetched only now because undo took the track away and redo brought it back; a reference from
    // before would not be reliable.
    CMidiTrack& track = *seq().GetTrack(0);
    addNote(track, 10, 20);
    const std::string full = dumpTrack(track);
    // The first event is the meta event at tick 0, so the next one is the note-on at tick 10.
    const ListKey noteKey = track.GetEvents().GetNext(track.GetEvents().GetFirstKey());
    EXPECT_EQ(seq().RemoveTrack(0), 0);
    EXPECT_EQ(seq().GetTrack(0), nullptr);
    // The document's count drops with the removed track and returns to 1 with undo, along with the
    // track's own count.
    EXPECT_EQ(doc.GetSlotUseCount(0), 0);
    EXPECT_GT(undo(), 0);
    ASSERT_NE(seq().GetTrack(0), nullptr);
    EXPECT_EQ(dumpTrack(*seq().GetTrack(0)), full);
    EXPECT_TRUE(seq().GetTrack(0)->GetEventAt(noteKey)->IsNoteOn());
    EXPECT_EQ(seq().GetTrack(0)->GetUseCount(0), 1);
    EXPECT_EQ(doc.GetSlotUseCount(0), 1);
}

// Forward and backward walks meet every used entry once, so the list holds no cycle.
bool linksAreSound(const CEventList& list) {
    std::vector<ListKey> forward, backward;
    // The size test lets the walk go one entry past the used count. With 4 used entries a cycle
    // stops at 5, and the comparison below then fails instead of the loop running on for ever.
    for (ListKey k = list.GetFirstKey(); k != kNoKey && forward.size() <= list.GetUsedCount(); k = list.GetNext(k))
        forward.push_back(k);
    for (ListKey k = list.GetLastKey(); k != kNoKey && backward.size() <= list.GetUsedCount(); k = list.GetPrevious(k))
        backward.push_back(k);
    std::reverse(backward.begin(), backward.end());
    // Comparing both directions also finds a link that was mended on one side only.
    return forward.size() == list.GetUsedCount() && forward == backward;
}

// A note starting at End of Track's tick moves End of Track on with the new note-on as its
// neighbour; that note-on's key was freed by an earlier removal, so undo frees it again in the
// middle of the list before End of Track goes back next to it.
TEST_F(Undo, NoteFromEndOfTrackOnFreedKeysUndoesAndRedoes) {
    CMidiTrack& track = emptyTrack();
    addNote(track, 0, 48);
    addNote(track, 96, 48);
    seq().GetUndoList().DeleteAllEdits();
    {
        MidiEditGroup group;
        // Key 2 is the note-on of the note at tick 0. Removing that note frees its keys for the
        // next insertion.
        static_cast<CMidiNote*>(track.GetEventAt(2))->RemoveFromTrack(&track, false);
    }
    const std::string removed = dumpTrack(track);
    {
        MidiEditGroup group;
        addNote(track, 144, 48, 62);
    }
    const std::string added = dumpTrack(track);
    EXPECT_EQ(dumpNotes(track), "96-144 k60\n144-192 k62\n");
    // The second round plays back records written during the first, so an error in the rebuilt
    // lists shows up too.
    for (int round = 0; round < 2; ++round) {
        EXPECT_GT(undo(), 0);
        ASSERT_TRUE(linksAreSound(track.GetEvents()));
        EXPECT_EQ(dumpTrack(track), removed);
        EXPECT_GT(redo(), 0);
        ASSERT_TRUE(linksAreSound(track.GetEvents()));
        EXPECT_EQ(dumpTrack(track), added);
    }
    // The loop ended with a redo, so the first undo takes out the note at 144 and the second
    // brings back the one at 0.
    EXPECT_GT(undo(), 0);
    EXPECT_GT(undo(), 0);
    ASSERT_TRUE(linksAreSound(track.GetEvents()));
    EXPECT_EQ(dumpNotes(track), "0-48 k60\n96-144 k60\n");
}

TEST_F(Undo, ANewEditEmptiesTheRedoList) {
    CMidiTrack& track = emptyTrack();
    addNote(track, 0, 10);
    undo();
    EXPECT_FALSE(seq().GetRedoList().IsEmpty());
    // The redo records describe a track without this note, so they no longer fit once it is
    // inserted.
    addNote(track, 20, 10);
    EXPECT_TRUE(seq().GetRedoList().IsEmpty());
}

}  // namespace
}  // namespace midi
