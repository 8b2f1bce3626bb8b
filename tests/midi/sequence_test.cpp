// Tracks and the sequence: numbering, channel slots and their keys, channel events by key.
#include <gtest/gtest.h>

#include "midi_fixture.h"
#include "platform/memory_blocks.h"

namespace midi {
namespace {

using testing_midi::MidiDocTest;

class Sequence : public MidiDocTest {};

TEST_F(Sequence, TrackNumbersAndLookups) {
    for (int i = 0; i < 4; ++i) seq().AddTrack(false, kNoTrack, false, false);
    // Hidden tracks have numbers of their own, so number 2 is free here although an ordinary track
    // 2 exists. GetTrack reaches them by the negated number.
    ASSERT_EQ(seq().CreateSpecialTrack(false, 2), 2);
    EXPECT_EQ(seq().GetTrack(kNoTrack), nullptr);
    EXPECT_EQ(seq().GetTrack(4), nullptr);
    EXPECT_EQ(seq().GetTrack(-1), nullptr);  // hidden track 1 was never made
    ASSERT_NE(seq().GetTrack(-2), nullptr);
    EXPECT_EQ(seq().GetTrack(-2)->GetNumber(), -2);

    EXPECT_EQ(seq().RemoveTrack(2, true, false), 2);
    // Removal leaves a gap instead of renumbering: track 3 keeps its number, and only its ordinal,
    // the count of tracks before it, falls to 2. Code that steps through tracks has to use the
    // index calls, since GetTrack gives null for the gap.
    EXPECT_EQ(seq().GetTrack(2), nullptr);
    EXPECT_EQ(seq().GetTrack(3)->GetNumber(), 3);
    EXPECT_EQ(seq().GetTrack(3)->GetOrdinal(), 2);
    EXPECT_EQ(seq().CountTracks(), 3);
    EXPECT_EQ(seq().NthTrackIndex(2), 3);
    EXPECT_EQ(seq().GetNthTrack(1)->GetNumber(), 1);
    EXPECT_EQ(seq().NextTrackIndex(3), kNoTrack);
    EXPECT_EQ(seq().RemoveTrack(2, true, false), kNoTrack);
    EXPECT_EQ(listener.count(kHintTrackRemoved), 2);  // the removal and the track's end

    // Removing the last track shrinks the array past the gap.
    seq().RemoveTrack(3, false, false);
    // The array held places 0 to 3 with place 2 empty. Once 3 goes, the empty place goes too,
    // leaving 0 and 1.
    EXPECT_EQ(seq().GetTrackArraySize(), 2);
    EXPECT_EQ(seq().RemoveHiddenTrack(2), 2);
    EXPECT_EQ(seq().GetHiddenTrackArraySize(), 0);
}

// The numbers run from 0 to 126, which makes 127 tracks; the next AddTrack returns kNoTrack and
// adds nothing.
TEST_F(Sequence, TrackNumbersStopAt126) {
    for (int i = 0; i < 127; ++i) ASSERT_EQ(seq().AddTrack(false, kNoTrack, false, false), i);
    EXPECT_EQ(seq().AddTrack(false, kNoTrack, false, false), kNoTrack);
    EXPECT_EQ(seq().CountTracks(), 127);
}

TEST_F(Sequence, NewSequenceHoldsTheDefaultsOfTrackZero) {
    ASSERT_EQ(seq().InitNew(), 1);
    EXPECT_EQ(seq().CountTracks(), 2);
    EXPECT_EQ(doc.GetMidiDocLength(), 10000);
    EXPECT_EQ(seq().GetHeader().format, 1);
    // The dump prints meta types in decimal: 88 is the time signature, 81 the tempo, 84 the SMPTE
    // offset and 89 the key signature. Track 1 gets only the last of them.
    EXPECT_EQ(testing_midi::dumpTrack(*seq().GetTrack(0)), "meta88@0 meta81@0 meta84@0 meta89@0 eot@0 ");
    EXPECT_EQ(testing_midi::dumpTrack(*seq().GetTrack(1)), "meta89@0 eot@0 ");
    const CMidiEvent* meter = seq().GetTrack(0)->GetFirstEvent();
    // The denominator is stored as a power of two, so 4 and 2 mean 4/4.
    EXPECT_EQ(std::vector<std::uint8_t>(meter->GetData(), meter->GetData() + 4), (std::vector<std::uint8_t>{4, 2, 96, 8}));
    // Filling in the defaults must not become a step the user can undo.
    EXPECT_TRUE(seq().GetUndoList().IsEmpty());
}

// A slot gets its channel when its first note arrives. The first track keeps channel 0; the second
// finds it taken, moves to channel 1 and copies the program, volume and pan, so the state of
// channel 0 has to be set before either note is added.
TEST_F(Sequence, SecondTrackOnTheSameChannelTakesTheNextAndInheritsItsSound) {
    CMidiTrack& first = emptyTrack();
    CMidiTrack& second = emptyTrack();
    ChannelStateRecord& state = doc.GetChannelState(0);
    state.program = 40;
    state.volume = 90;
    state.pan = 30;
    addNote(first, 0, 10);
    EXPECT_EQ(first.GetChannelKey(0), 0);
    EXPECT_TRUE(output.words.empty());  // channel 0 already had its program

    addNote(second, 0, 10);
    EXPECT_EQ(second.GetChannelKey(0), 1);
    const ChannelStateRecord& taken = doc.GetChannelState(1);
    EXPECT_EQ(taken.program, 40);
    EXPECT_EQ(taken.volume, 90);
    EXPECT_EQ(taken.pan, 30);
    const std::uint8_t held = ChannelStateRecord::kProgramHeld | ChannelStateRecord::kVolumeHeld | ChannelStateRecord::kPanHeld;
    EXPECT_EQ(taken.flags, held);
    // Each message has its status in the low byte and the data bytes above it: 0x28 is program 40,
    // 0x5A is volume 90 on controller 7, and 0x1E is pan 30 on controller 10.
    EXPECT_EQ(output.words, (std::vector<std::uint32_t>{
                                0x000028C1,                     // program change, channel 1
                                0x005A07B1,                     // volume
                                0x001E0AB1,                     // pan
                                0x81000000u | 1u << 12 | held,  // channel flags
                            }));
    // The console hears of each slot that comes into use.
    std::vector<std::int64_t> slotsUsed;
    // A console value has its kind in the upper 32 bits and its content in the lower 32, so other
    // kinds are passed over here.
    for (std::int64_t v : listener.consoleValues)
        if (v >> 32 == kConsoleSlotUsed) slotsUsed.push_back(v & 0xFFFFFFFF);
    EXPECT_EQ(slotsUsed, (std::vector<std::int64_t>{0 << 16 | 0, 1 << 16 | 0}));  // track << 16 | slot
    // A third track on channel 0 passes the two taken channels.
    CMidiTrack& third = emptyTrack();
    addNote(third, 0, 10);
    EXPECT_EQ(third.GetChannelKey(0), 2);
    EXPECT_EQ(seq().CountTracksOnChannel(1), 1);
}

// Both tracks have a slot on key 0x13, but only slot 4 of the first holds a note. The program
// change goes to both, the control change only to the slot in use.
TEST_F(Sequence, ChannelEventsByKeyReachTheRightSlots) {
    CMidiTrack& a = emptyTrack();
    CMidiTrack& b = emptyTrack();
    a.SetChannelKey(4, 0x13);
    b.SetChannelKey(6, 0x13);
    addNote(a, 0, 10, 60, 4);
    b.SetChannelKey(6, 0x13);  // unused slot on the same key
    seq().SetProgramOnChannel(0x13, 0, 7);
    seq().InsertControlChangeOnChannel(0x13, 0, 7, 99);
    ListKey key = kNoKey;
    EXPECT_EQ(a.GetProgramFrom(4, 0, &key), 7);
    EXPECT_NE(key, kNoKey);
    EXPECT_EQ(a.GetControllerAt(4, 7, 0, &key), 99);
    EXPECT_EQ(b.GetControllerAt(6, 7, 0, &key), -1);  // no notes on that slot: no control change
    EXPECT_EQ(testing_midi::dumpTrack(b), "c0@0 eot@0 ");   // but the program change
    // These searches go by channel key across the sequence, without naming a track or slot. The
    // control change at tick 0 is found looking back from tick 100.
    ASSERT_NE(seq().FindLastControlChange(7, 0x13, 100), nullptr);
    EXPECT_EQ(seq().FindLastControlChange(7, 0x13, 100)->GetValue(), 99);
    ASSERT_NE(seq().FindProgramChangeFrom(0x13, 0), nullptr);
    EXPECT_EQ(seq().FindProgramChangeFrom(0x13, 0)->GetProgram(), 7);
}

TEST_F(Sequence, ATrackThatCannotGrowReportsRefusedEvents) {
    doc.SetUndoRecording(false);
    CMidiTrack& track = emptyTrack();
    CMidiControlChange cc(0, 1, 0);
    for (int i = 0; i < 998; ++i) ASSERT_NE(append(track, cc, i), kNoKey);  // fills the first block
    // Both ways of storing are tried while no new block can be had. The limit is lifted before the
    // results are checked, so that the checks and later tests run with normal allocation.
    platform::failBlockAllocationsAfter(0);
    const ListKey refused = append(track, cc, 5000);
    cc.SetTime(10);
    const ListKey inserted = cc.InsertIntoTrack(track, true, false, kOpenKey, false, false);
    platform::failBlockAllocationsAfter(-1);
    EXPECT_EQ(refused, kNoKey);
    EXPECT_EQ(inserted, kNoKey);
    EXPECT_EQ(track.GetLostEventCount(), 2u);
    // The 998 control changes and End of Track: the refused append and the refused insert each add
    // to the lost count but leave the list as it was.
    EXPECT_EQ(track.CountEvents(), 999);
}

}  // namespace
}  // namespace midi
