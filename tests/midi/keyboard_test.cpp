/*
 * Checks the keys of a keyboard object, from the range it holds to their colour and position, and
 * the names a key gets from a numbered name set. The names run through one table of cases. One of
 * them rests on a custom drum name kept outside the key objects, so it is set before the table
 * runs and emptied after it.
 */
#include "midi/objects/keyboard.h"

#include <gtest/gtest.h>

#include "midi/objects/name_sets.h"

namespace midi {
namespace {

TEST(Keyboard, KeysKnowTheirPlace) {
    CKeyBoard keyboard;
    EXPECT_EQ(keyboard.GetKey(11), nullptr);
    EXPECT_EQ(keyboard.GetKey(108), nullptr);
    const CKeyBoardKey* key = keyboard.GetKey(61);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->IsBlack());
    // Positions count 128 per semitone from note 60: (61 - 60) * 128 = 128, and note 12 gives
    // -6144.
    EXPECT_EQ(key->GetPosition(), 128);
    EXPECT_EQ(key->GetPitchClass(), 1);
    EXPECT_EQ(key->GetOctave(), 5);
    EXPECT_FALSE(keyboard.GetKey(64)->IsBlack());
    EXPECT_EQ(keyboard.GetKey(12)->GetPosition(), -48 * 128);
    EXPECT_EQ(CKeyBoardKey().GetNote(), 60);
}

struct NameCase {
    int note;
    int set;
    const char* name;
};

TEST(Keyboard, KeyNamesInNameSets) {
    SetCustomDrumName(40, "Rim");
    const NameCase cases[] = {
        {36, kGeneralMidiDrumSet, "Bass Drum 1"},  // the set's second drum name
        {35, 8, "Acou Bass Drum"},
        {81, 9, "Open Triangle"},
        {34, kGeneralMidiDrumSet, "A#-2"},         // outside the drum range: the note name
        {60, 0, "C-5"},
        {61, 4, "C#-5"},
        {60, 10, " 60"},                           // the numeric set
        {40, kCustomDrumSet, "Rim"},
        {41, kCustomDrumSet, ""},
    };
    for (const NameCase& c : cases) EXPECT_EQ(CKeyBoardKey(c.note).GetName(c.set), c.name) << c.note << " " << c.set;
    // The name outlives this test's objects, so it is emptied again.
    SetCustomDrumName(40, "");
}

TEST(Keyboard, DrumNamesOutsideTheRange) {
    EXPECT_EQ(GetDrumName(34, kGeneralMidiDrumSet), "");
    EXPECT_EQ(GetDrumName(34, 10), "35");
}

}  // namespace
}  // namespace midi
