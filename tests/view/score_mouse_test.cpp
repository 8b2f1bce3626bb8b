// The pointer over the score without a button: the staff under it becomes the editing staff and
// lends its instrument to the notes sounded at once.
#include <gtest/gtest.h>

#include "conversion/midi_link/midi_link_table.h"
#include "midi/document/mid_doc.h"
#include "store/voice_tables.h"
#include "view/click_fixture.h"

namespace view {
namespace {

using Hover = ClickFixture;

// Notes sounded at once (MIDI thru, a preview) take the port and channel of the first voice of
// the staff the pointer comes onto, or the sender's own channel while that voice has none; staying
// on the staff leaves the target as it is.
TEST_F(Hover, TheStaffUnderThePointerLendsItsInstrumentToNotesSoundedAtOnce) {
    store::ScoreContext* ctx = model().GetContext();
    ASSERT_EQ(conversion::CreateLinkedMidiDoc(doc.scoreHeader(), ctx), 1);
    midi::CMidDoc* midi = conversion::GetLinkedMidiDoc(doc.scoreHeader(), ctx);
    ASSERT_NE(midi, nullptr);
    const store::VoiceSettingsRef upper = store::VoiceSettingsOf(*ctx, 0, 0, 0);
    const store::VoiceSettingsRef lower = store::VoiceSettingsOf(*ctx, 0, 1, 0);
    ASSERT_TRUE(upper && lower);
    upper.setPort(255);
    upper.setChannel(255);
    lower.setPort(1);
    lower.setChannel(5);
    const platform::Point onUpper = at(0.5, 132, 0), onUpperAgain = at(0.6, 130, 0), onLower = at(0.5, 132, 1);
    ScoreMouseController mouse(model(), palette);
    const auto target = [midi] { return std::pair{midi->GetCurrentPort(), midi->GetCurrentChannel()}; };

    mouse.Hover(1, onUpper);
    EXPECT_EQ(target(), std::pair(-1, -1)) << "no channel yet: the sender's own";
    mouse.Hover(1, onLower);
    EXPECT_EQ(target(), std::pair(1, 5));
    midi->SetCurrentChannel(2, 7);
    mouse.Hover(1, at(0.7, 128, 1));
    mouse.Hover(1, onLower);
    EXPECT_EQ(target(), std::pair(2, 7)) << "on the same staff nothing changes";
    mouse.Hover(1, onUpperAgain);
    EXPECT_EQ(target(), std::pair(-1, -1));
    conversion::RemoveAllLinkedMidiDocs();
}

// Tab held: the editing staff stays while the pointer crosses another staff.
TEST_F(Hover, AHeldStaffStaysUnderAPointerOnAnotherStaff) {
    const platform::Point onLower = at(0.5, 132, 1);
    at(0.5, 132, 0);
    ScoreMouseController mouse(model(), palette);
    mouse.Hover(1, onLower, {}, true);
    EXPECT_EQ(model().GetRowStaffIndex(store::kEditRow), 0);
    mouse.Hover(1, onLower);
    EXPECT_EQ(model().GetRowStaffIndex(store::kEditRow), 1);
}

}  // namespace
}  // namespace view
