// Notes: pairing of note-offs, insertion with a partner, overlaps, velocities and ties.
#include <gtest/gtest.h>

#include "midi_fixture.h"

namespace midi {
namespace {

using testing_midi::dumpNotes;
using testing_midi::MidiDocTest;

class Notes : public MidiDocTest {};

// A track read from a file: events appended in file order, then End of Track.
struct FileEvent {
    // The whole status byte. A 0x90 with velocity 0 counts as a note-off, which the second pairing
    // case relies on.
    std::uint8_t status;
    int key;
    int velocity;
    // Counted from the start of the track, not from the event before: the test hands it to SetTime
    // unchanged. Each case lists its events in rising tick order, and events of one tick are
    // stored in the order written.
    std::int32_t tick;
};

// The expected text is what dumpNotes gives: one "start-end kKey" line for each note, so a note-on
// at 0 ended at 96 on key 60 reads "0-96 k60".
struct PairingCase {
    const char* name;
    std::vector<FileEvent> events;
    bool allowOverlaps;
    const char* notes;
};

// In the restruck cases the note-off at 96 has to end the note begun at 0, never the one begun at
// that same tick; otherwise the second note would have no length instead of lasting 96-192.
const PairingCase kPairingCases[] = {
    {"on_off", {{0x90, 60, 100, 0}, {0x80, 60, 0, 96}}, false, "0-96 k60\n"},
    {"velocity_zero_note_on_ends_the_note", {{0x90, 60, 100, 0}, {0x90, 60, 0, 96}}, false, "0-96 k60\n"},
    {"stray_note_off_is_dropped", {{0x80, 60, 0, 10}, {0x90, 60, 100, 20}, {0x80, 60, 0, 30}}, false, "20-30 k60\n"},
    {"stray_note_off_removes_no_earlier_note",
     {{0x90, 60, 100, 0}, {0x80, 60, 0, 10}, {0x90, 60, 100, 20}, {0x80, 60, 0, 30}, {0x80, 60, 0, 40}},
     false, "0-10 k60\n20-30 k60\n"},
    {"other_keys_do_not_pair", {{0x90, 60, 100, 0}, {0x80, 61, 0, 10}, {0x80, 60, 0, 20}}, false, "0-20 k60\n"},
    // Without overlaps one note of a key sounds at a time: struck again, it ends there, and a
    // note-off ends the note sounding (the one after it ends nothing).
    {"overlap_ends_the_earlier_note_where_it_is_struck_again",
     {{0x90, 60, 100, 0}, {0x90, 60, 100, 10}, {0x80, 60, 0, 20}, {0x80, 60, 0, 30}}, false, "0-10 k60\n10-20 k60\n"},
    {"a_key_struck_three_times_before_its_note_off",
     {{0x90, 60, 100, 0}, {0x90, 60, 100, 10}, {0x90, 60, 100, 20}, {0x80, 60, 0, 30}}, false,
     "0-10 k60\n10-20 k60\n20-30 k60\n"},
    // With overlaps a note-off ends the oldest sounding note of its key.
    {"overlap_allowed_keeps_both", {{0x90, 60, 100, 0}, {0x90, 60, 100, 10}, {0x80, 60, 0, 20}, {0x80, 60, 0, 30}},
     true, "0-20 k60\n10-30 k60\n"},
    // A key struck again at one tick, the new note-on written before or after the old note-off.
    {"restruck_note_on_before_note_off", {{0x90, 60, 100, 0}, {0x90, 60, 100, 96}, {0x80, 60, 0, 96}, {0x80, 60, 0, 192}},
     false, "0-96 k60\n96-192 k60\n"},
    {"restruck_note_off_before_note_on", {{0x90, 60, 100, 0}, {0x80, 60, 0, 96}, {0x90, 60, 100, 96}, {0x80, 60, 0, 192}},
     false, "0-96 k60\n96-192 k60\n"},
    {"restruck_note_on_before_note_off_overlaps_allowed",
     {{0x90, 60, 100, 0}, {0x90, 60, 100, 96}, {0x80, 60, 0, 96}, {0x80, 60, 0, 192}}, true, "0-96 k60\n96-192 k60\n"},
    {"note_on_doubled_at_one_tick_is_one_note", {{0x90, 60, 100, 0}, {0x90, 60, 100, 0}, {0x80, 60, 0, 20}, {0x80, 60, 0, 30}},
     false, "0-20 k60\n"},
};

class NotePairing : public Notes, public ::testing::WithParamInterface<PairingCase> {};

// Stores the events one at a time through PutIntoTrackList, so the pairing happens as each event
// arrives and depends on what is already stored. InsertWithNoteOff, which makes the partner
// itself, is not used here.
TEST_P(NotePairing, PairsAsTheFileSays) {
    const PairingCase& c = GetParam();
    doc.SetAllowOverlappingNotes(c.allowOverlaps);
    const int n = seq().AddTrack(false, kNoTrack, false, false);
    CMidiTrack& track = *seq().GetTrack(n);
    for (const FileEvent& e : c.events) {
        CMidiNote note = CMidiNote::FromMessage(e.status, 0, e.key, e.velocity);
        note.SetTime(e.tick);
        note.PutIntoTrackList(track, false, kNoKey);
    }
    EXPECT_EQ(dumpNotes(track), c.notes);
}

// The case name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there, and the names within one suite must differ.
INSTANTIATE_TEST_SUITE_P(Cases, NotePairing, ::testing::ValuesIn(kPairingCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct OverlapCase {
    const char* name;
    // A length of -1 is a marker, not a duration: the test then stores a note-on and a note-off
    // that both lie at start. Otherwise the note ends at start + length, so 200 and 100 mean
    // 200-300.
    std::int32_t start, length;  // the note inserted over an existing note 100-400
    // The notes of slot 0 and key 60 alone; the notes on the other key and slot are checked
    // separately.
    const char* notes;
};

// The new note keeps its full length and the existing one gives way. Put 200-300 over 100-400 and
// the old note keeps 100-200 and 300-400, so two notes become three. Put 50-150 over it and only
// its beginning is lost, leaving 150-400.
const OverlapCase kOverlapCases[] = {
    {"inside_splits_the_longer_note", 200, 100, "100-200 k60\n200-300 k60\n300-400 k60\n"},
    {"covering_removes_the_shorter_note", 50, 500, "50-550 k60\n"},
    {"start_inside_shortens_the_earlier_note", 300, 200, "100-300 k60\n300-500 k60\n"},
    {"end_inside_delays_the_later_note", 50, 100, "50-150 k60\n150-400 k60\n"},
    {"same_start_longer_replaces", 100, 400, "100-500 k60\n"},
    {"same_start_shorter_delays_the_rest", 100, 100, "100-200 k60\n200-400 k60\n"},
    {"touching_notes_are_left_alone", 400, 100, "100-400 k60\n400-500 k60\n"},
    {"zero_length_note_is_not_kept", 200, -1, "100-400 k60\n"},
};

class NoteOverlaps : public Notes, public ::testing::WithParamInterface<OverlapCase> {};

// Surrounds the note under test with one of another key and one of another slot, both at 150-200
// and so inside its span. Overlap handling that compared ticks alone would cut or remove them.
TEST_P(NoteOverlaps, ResolveAgainstTheNoteOfTheSameKeyAndSlot) {
    const OverlapCase& c = GetParam();
    CMidiTrack& track = emptyTrack();
    addNote(track, 100, 300);
    addNote(track, 150, 50, 61);      // another key: untouched
    addNote(track, 150, 50, 60, 1);   // another slot: untouched
    if (c.length < 0) {
        // A note whose partner falls on its own tick, as a file can give it.
        CMidiNote on(true), off(false);
        // The note-on is stored before the note-off, so that the note-off finds it open and the
        // two become a pair of length 0.
        on.SetTime(c.start);
        off.SetTime(c.start);
        const ListKey key = on.PutIntoTrackList(track, false, kNoKey);
        off.PutIntoTrackList(track, false, kNoKey);
        // Called directly with the key of the stored note-on. The hint says that events were
        // removed, and the dump below shows the note 100-400 still whole.
        EXPECT_EQ(CMidiNote::FixOverlaps(track, key), kHintEventsRemoved);
    } else {
        EXPECT_NE(addNote(track, c.start, c.length), kNoKey);
    }
    EXPECT_EQ(dumpNotes(track, 0, 60), c.notes);
    EXPECT_EQ(dumpNotes(track, 0, 61), "150-200 k61\n");
    EXPECT_EQ(dumpNotes(track, 1), "150-200 k60\n");
    // The count follows the note-ons of a slot, so resolving an overlap in slot 0 must leave the
    // one note of slot 1 counted once.
    EXPECT_EQ(track.GetUseCount(1), 1);
    // Splitting adds events and the covering case ends at 550, beyond the old end at 400; End of
    // Track still has to be the last event.
    EXPECT_TRUE(track.GetLastEvent()->IsEndOfTrack());
}

INSTANTIATE_TEST_SUITE_P(Cases, NoteOverlaps, ::testing::ValuesIn(kOverlapCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The thirty short notes start at 110 to 255 and use keys 62 to 81, none of them 60. Their 60
// events lie between the note-on at 100 and the new note at 350, so a search backwards that gave
// up after a few foreign events would miss the overlap.
TEST_F(Notes, AnOverlapBehindARunOfOtherKeysIsStillResolved) {
    CMidiTrack& track = emptyTrack();
    addNote(track, 100, 300);
    for (int i = 0; i < 30; ++i) addNote(track, 110 + i * 5, 20, 62 + i % 20);
    EXPECT_NE(addNote(track, 350, 100), kNoKey);
    EXPECT_EQ(dumpNotes(track, 0, 60), "100-350 k60\n350-450 k60\n");
}

// FromMessage keeps the status it was given, so the kind of such a note has to be asked with
// IsNoteOff or the kind mask. Comparing GetStatus with 0x80 would miss it.
TEST_F(Notes, VelocityZeroNoteOnIsANoteOffThatKeepsItsStatus) {
    CMidiNote note = CMidiNote::FromMessage(0x93, 3, 60, 0);
    EXPECT_TRUE(note.IsNoteOff());
    EXPECT_EQ(note.GetStatus(), 0x90);
    EXPECT_FALSE(note.MatchesKindMask(CMidiEvent::kKindNoteOn));
    EXPECT_TRUE(note.MatchesKindMask(CMidiEvent::kKindNoteOff));
    auto created = CMidiEvent::CreateForStatus(0x93);
    ASSERT_NE(created->AsNoteEvent(), nullptr);
    // The slot comes from the low four bits of the status byte: 0x93 gives slot 3.
    EXPECT_EQ(created->GetChannelSlot(), 3);
}

// With overlaps forbidden, a note 200-300 placed inside 100-400 would split it, as in the first
// overlap case. Here both keep their ticks.
TEST_F(Notes, OverlapsAllowedKeepBothNotes) {
    doc.SetAllowOverlappingNotes(true);
    CMidiTrack& track = emptyTrack();
    addNote(track, 100, 300);
    addNote(track, 200, 100);
    EXPECT_EQ(dumpNotes(track), "100-400 k60\n200-300 k60\n");
}

TEST_F(Notes, InsertingANoteOffMakesTheNoteOnBeforeIt) {
    CMidiTrack& track = emptyTrack();
    CMidiNote off(false);
    off.SetTime(100);
    // The length asked for is 480, but only 100 ticks precede the note-off. The note-on therefore
    // lands at tick 0 rather than at -380, and the note is 100 long.
    const ListKey key = off.InsertWithNoteOff(track, true, false, kOpenKey, 480, false, false);
    ASSERT_NE(key, kNoKey);
    EXPECT_EQ(dumpNotes(track), "0-100 k60\n");
    // The key returned belongs to the note-on that was made, not to the note-off the call was made
    // on.
    EXPECT_TRUE(track.GetEventAt(key)->IsNoteOn());
    EXPECT_EQ(testing_midi::dumpTrack(track), "on60@0 off60@100 eot@100 ");
}

TEST_F(Notes, NewNotesGoAfterTheEventsOfTheirTickUnlessAStartKeyHoldsThem) {
    CMidiTrack& track = emptyTrack();
    const ListKey cc = track.InsertControlChange(0, 100, 7, 90);
    addNote(track, 100, 50);
    EXPECT_EQ(testing_midi::dumpTrack(track), "b0@100 on60@100 off60@150 eot@150 ");
    CMidiNote note(true);
    note.SetKey(62);
    note.SetTime(100);
    // Passing the key of the control change puts the new note-on ahead of that event, at the front
    // of tick 100. Its note-off has no such anchor and goes behind off60 at tick 150.
    note.InsertWithNoteOff(track, true, false, cc, 50, false, false);
    EXPECT_EQ(testing_midi::dumpTrack(track), "on62@100 b0@100 on60@100 off60@150 off62@150 eot@150 ");
}

TEST_F(Notes, NoteOnsAreCountedPerSlot) {
    CMidiTrack& track = emptyTrack();
    const ListKey a = addNote(track, 0, 10, 60, 3);
    addNote(track, 20, 10, 62, 3);
    EXPECT_EQ(track.GetUseCount(3), 2);
    EXPECT_EQ(doc.GetSlotUseCount(3), 2);
    EXPECT_EQ(track.GetChannelUseMask(), 1u << 3);
    // Removing a note-on takes its note-off along. That is why the first event left afterwards is
    // the note-on of the second note, and why the final dump holds no note-offs.
    track.GetEventAt(a)->RemoveFromTrack(&track);
    EXPECT_EQ(track.GetUseCount(3), 1);
    track.GetEventAt(track.GetEvents().GetFirstKey())->RemoveFromTrack(&track);
    EXPECT_EQ(track.GetUseCount(3), 0);
    EXPECT_EQ(track.GetChannelUseMask(), 0u);
    EXPECT_EQ(seq().GetChannelUseMask(), 0u);
    // End of Track stays at 30, where the last note ended, though nothing is left before it.
    EXPECT_EQ(testing_midi::dumpTrack(track), "eot@30 ");
}

struct VelocityCase {
    bool accent;
    int percentage;
    bool fixed;
    int velocity;
    int expected;
};

// An accent of 20 percent lifts 100 to 120, while 120 would pass the top of the range and stops at
// 127. A fixed velocity gives 110 whatever was asked for, accent included. The limit holds without
// an accent too: 200 becomes 127.
TEST(NoteVelocity, AccentAndFixedVelocityRules) {
    const VelocityCase cases[] = {
        {false, 0, false, 100, 100}, {true, 20, false, 100, 120}, {true, 20, false, 120, 127},
        {false, 0, true, 30, 110},   {true, 50, true, 100, 110},  {false, 0, false, 200, 127},
    };
    for (const VelocityCase& c : cases) {
        CMidiNote note(true);
        note.SetAccent(c.accent, c.percentage);
        note.SetFixedVelocity(c.fixed);
        note.SetVelocity(c.velocity);
        EXPECT_EQ(note.GetVelocity(), c.expected) << c.accent << " " << c.percentage << " " << c.fixed << " " << c.velocity;
    }
}

TEST_F(Notes, TiedChainActsAsOneNote) {
    doc.SetAllowOverlappingNotes(true);
    CMidiTrack& track = emptyTrack();
    const ListKey first = addNote(track, 0, 96);
    const ListKey second = addNote(track, 96, 48);
    auto* on1 = track.GetEventAt(first)->AsNoteEvent();
    auto* on2 = track.GetEventAt(second)->AsNoteEvent();
    // A tie is marked on both sides of the joint: on the note-off of the earlier note and on the
    // note-on of the later one, here both at tick 96.
    on1->GetPartner()->SetTied(true);
    on2->SetTied(true);

    // The chain adds up its parts, 96 + 48, while GetDuration stays with the single note.
    EXPECT_EQ(on1->GetTiedDuration(), 144);
    EXPECT_EQ(on1->GetDuration(), 96);
    EXPECT_EQ(on2->GetAbsoluteTime(), 0);                // a tied note-on starts where its chain does
    EXPECT_EQ(on1->GetPartner()->GetAbsoluteTime(), 144);  // a tied note-off ends where its chain does
    // The links cross the joint: forward from a note-on to the next note-on of the chain, and back
    // from that one to the note-off before it.
    EXPECT_EQ(on1->FindTieNext(true), on2);
    EXPECT_EQ(on2->FindTiePrevious(false), on1->GetPartner());
    EXPECT_FALSE(on2->IsPlayable());
    // The continuation carries key byte 0 for the player; the chain's ends carry the key.
    EXPECT_EQ((on2->GetShortMessage() >> 8) & 0xFF, 0u);
    EXPECT_EQ((on1->GetShortMessage() >> 8) & 0xFF, 60u);

    // Selecting one note selects the chain.
    on1->SetSelected(true);
    EXPECT_TRUE(on2->IsSelected());
    EXPECT_TRUE(on2->GetPartner()->IsSelected());
    // Two note-ons and two note-offs.
    EXPECT_EQ(seq().CountSelected(), 4);

    // Merging drops the pair of events at tick 96, leaving one note from the first note-on to the
    // last note-off.
    on1->MergeTieChain();
    EXPECT_EQ(dumpNotes(track), "0-144 k60\n");
}

// Slot 2 is mapped to port 3, channel 9, so the message must carry these and not the slot number:
// the low byte is 0x99, not 0x92.
TEST_F(Notes, ShortMessagesCarryTheChannelOfTheSlot) {
    CMidiTrack& track = emptyTrack();
    track.SetChannelKey(2, makeChannelKey(3, 9));
    const ListKey key = addNote(track, 0, 10, 64, 2);
    const CMidiEvent* on = track.GetEventAt(key);
    // status | channel, key, velocity, port
    EXPECT_EQ(on->GetShortMessage(), 0x03784099u);
    // With -1 only the status changes, from 0x99 to 0x89, a note-off on the same channel; key,
    // velocity and port stay.
    EXPECT_EQ(on->GetShortMessage(-1), 0x03784089u);
    CMidiNote note(true);
    EXPECT_TRUE(note.SetFromShortMessage(0x00003C95));  // velocity 0: a note-off
    EXPECT_TRUE(note.IsNoteOff());
    // Unlike FromMessage, which keeps 0x90, SetFromShortMessage turns a note-on of velocity 0 into
    // status 0x80. The low four bits of 0x95 become the slot.
    EXPECT_EQ(note.GetStatus(), 0x80);
    EXPECT_EQ(note.GetChannelSlot(), 5);
}

}  // namespace
}  // namespace midi
