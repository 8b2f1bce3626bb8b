// The queue of notes playback has sounding: the ring's limits, note-offs in and out of order,
// pages dropped, and the marked lyric syllable of a staff with its pending erase.
#include <gtest/gtest.h>

#include "model/play_note_queue.h"

namespace model {
namespace {

// The page is in the upper 16 bits of a position, which is what DropPage(0) goes by when it
// removes the kPage0 notes.
constexpr std::uint32_t kPage0 = 0x00000000, kPage1 = 0x00010000;

// Takes the stem first because most tests vary only that; the record itself begins with the
// column.
PlayedNote note(int stem, std::uint32_t position = kPage0, int column = 0, int staff = 0) {
    return {std::uint16_t(column), std::uint16_t(stem), position, std::uint16_t(staff)};
}

TEST(PlayNoteQueue, TheSixtyFifthNoteOnDropsTheOldestAndARepeatedNoteOnAddsNothing) {
    PlayNoteQueue q;
    // Stems run from 10 to 650. The 65th note-on also returns 1, although it costs the oldest
    // entry its place.
    for (int i = 1; i <= 65; ++i) EXPECT_EQ(q.AddOrEndNote(note(i * 10), true), 1);
    EXPECT_EQ(q.SoundingCount(), 64);
    EXPECT_FALSE(q.IsSounding(note(10))) << "the oldest was pushed out";
    EXPECT_TRUE(q.IsSounding(note(20)));
    EXPECT_TRUE(q.IsSounding(note(650)));
    EXPECT_EQ(q.AddOrEndNote(note(650), true), 0) << "the newest again";
    EXPECT_EQ(q.SoundingCount(), 64);
    EXPECT_EQ(q.AddOrEndNote(note(650, kPage1), true), 1) << "the same stem on another staff is another note";
}

TEST(PlayNoteQueue, NoteOffsEndTheirEntryInAnyOrder) {
    PlayNoteQueue q;
    for (int stem : {10, 20, 30, 40}) q.AddOrEndNote(note(stem), true);
    // Ending 30 in the middle leaves a gap between live entries, so neither end of the ring can
    // move yet.
    EXPECT_EQ(q.AddOrEndNote(note(30), false), 1);
    EXPECT_FALSE(q.IsSounding(note(30)));
    EXPECT_EQ(q.AddOrEndNote(note(40), false), 1);
    // With 40 ended as well, the head steps back over both 40 and 30, leaving 10 and 20.
    EXPECT_EQ(q.Head() - q.Tail(), 2) << "the head moves back past ended entries";
    EXPECT_EQ(q.AddOrEndNote(note(10), false), 1);
    // Ending 10 lets the tail move up to 20, the one note left for PopSounding to return.
    EXPECT_EQ(q.Head() - q.Tail(), 1) << "the tail moves on past ended entries";
    EXPECT_EQ(q.AddOrEndNote(note(99), false), 0) << "a note off that matches nothing changes nothing";
    PlayedNote out;
    ASSERT_TRUE(q.PopSounding(out));
    EXPECT_EQ(out.stem, 20);
    EXPECT_FALSE(q.PopSounding(out));
}

TEST(PlayNoteQueue, DropPageKeepsTheOtherPagesInOrder) {
    PlayNoteQueue q;
    q.AddOrEndNote(note(10, kPage0), true);
    q.AddOrEndNote(note(20, kPage1), true);
    q.AddOrEndNote(note(30, kPage0), true);
    q.AddOrEndNote(note(40, kPage1), true);
    // Removes 10 and 30 from between the others; 20 and 40 must still come out oldest first.
    q.DropPage(0);
    PlayedNote out;
    ASSERT_TRUE(q.PopSounding(out));
    EXPECT_EQ(out.stem, 20);
    ASSERT_TRUE(q.PopSounding(out));
    EXPECT_EQ(out.stem, 40);
    EXPECT_FALSE(q.PopSounding(out));
}

TEST(PlayNoteQueue, AMarkedSyllableGoesWhenPlaybackMovesPastIt) {
    PlayNoteQueue q;
    // Marks column 100 of staff 3 with voice 2, which CellVoice returns until the mark is cleared;
    // -1 means no mark.
    EXPECT_EQ(q.MarkColumn(note(12, kPage0, 100, 3), 2), 1);
    EXPECT_EQ(q.CellVoice(100, kPage0, 3), 2);
    EXPECT_EQ(q.CellVoice(101, kPage0, 3), -1);
    // While the mark stands there is nothing to erase. A null pointer is accepted when the cell
    // itself is not wanted.
    EXPECT_FALSE(q.TakePendingErase(nullptr));
    q.AddOrEndNote(note(50, kPage0, 90, 3), true);
    EXPECT_EQ(q.CellVoice(100, kPage0, 3), 2) << "a note before the syllable leaves it marked";
    q.AddOrEndNote(note(60, kPage0, 200, 3), true);
    EXPECT_EQ(q.CellVoice(100, kPage0, 3), -1) << "a later note clears it";
    FollowCell passed;
    ASSERT_TRUE(q.TakePendingErase(&passed));
    EXPECT_EQ(passed.column, 100);
    EXPECT_EQ(passed.voice, 2);
    EXPECT_FALSE(q.TakePendingErase(nullptr)) << "taken once";

    // Another syllable of the staff replaces the mark; a note off for exactly its column ends it.
    q.MarkColumn(note(12, kPage0, 300, 3), 0);
    q.MarkColumn(note(12, kPage0, 400, 3), 1);
    // Replacing the mark is enough to make column 300 pending; no note has to be played in
    // between.
    ASSERT_TRUE(q.TakePendingErase(&passed));
    EXPECT_EQ(passed.column, 300);
    // The column decides here, not the stem: 77 ends a mark that was set with stem 12.
    q.AddOrEndNote(note(77, kPage0, 400, 3), false);
    EXPECT_EQ(q.CellVoice(400, kPage0, 3), -1);
    // Reset also discards an erase that was not yet taken and puts the head back to 0.
    q.Reset();
    EXPECT_FALSE(q.TakePendingErase(nullptr));
    EXPECT_EQ(q.Head(), 0);
}

}  // namespace
}  // namespace model
