// The reader's pairing table gives the notes that storing each event one by one gives.
#include <gtest/gtest.h>

#include <random>

#include "midi/objects/note_pairing.h"
#include "midi_fixture.h"

namespace midi::testing_midi {
namespace {

class NotePairingTest : public MidiDocTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NotePairingTest, SameNotesAsStoringOneByOne) {
    doc.SetAllowOverlappingNotes(GetParam());
    doc.SetUndoRecording(false);
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        CMidiTrack& byList = emptyTrack(0);
        CMidiTrack& byTable = emptyTrack(1);
        NotePairing table(byTable);
        std::int32_t tick = 0;
        for (int i = 0; i < 300; ++i) {
            tick += static_cast<std::int32_t>(random() % 3);
            // A few keys and slots, note-offs somewhat more often than note-ons, some strays.
            CMidiNote note = CMidiNote::FromMessage(random() % 5 < 2 ? 0x90 : 0x80, static_cast<int>(random() % 2),
                                                    60 + static_cast<int>(random() % 3), 64);
            note.SetTime(tick);
            note.PutIntoTrackList(byList, false, kNoKey);
            table.Append(note);
        }
        ASSERT_EQ(dumpNotes(byTable), dumpNotes(byList)) << "round " << round;
        ASSERT_EQ(dumpTrack(byTable), dumpTrack(byList)) << "round " << round;
        seq().RemoveTrack(0, false, false);
        seq().RemoveTrack(1, false, false);
    }
}

INSTANTIATE_TEST_SUITE_P(Overlaps, NotePairingTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Allowed" : "NotAllowed"; });

}  // namespace
}  // namespace midi::testing_midi
