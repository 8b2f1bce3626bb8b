// The voice colour dialogs over the view settings: which item shows a colour, reset to the
// defaults, and OK storing what the boxes show while Cancel stores nothing.
#include <gtest/gtest.h>

#include <QComboBox>

#include "platform/app_settings.h"
#include "view/voice_colours_dialog.h"

namespace view {
namespace {

class VoiceColours : public ::testing::Test {
protected:
    void TearDown() override { platform::programSettings() = saved; }
    platform::ProgramSettings saved = platform::programSettings();
    platform::EnfViewSettings& s = platform::programSettings().enfView;
};

TEST_F(VoiceColours, FixedColoursSelectTheirItemOthersTheLastOne) {
    s.setU32(72, 0x0000FF);  // voice 1 red
    s.setU32(76, 0x123456);  // voice 2 another colour
    s.setU32(68, 0x000000);  // all voices black
    VoiceColoursDialog dialog(VoiceColoursPresenter::Kind::Voices);
    EXPECT_EQ(dialog.combo(0)->currentIndex(), 1);
    EXPECT_EQ(dialog.combo(0)->itemData(9, Qt::UserRole).toUInt(), 0x0000FFu) << "the other item carries it too";
    EXPECT_EQ(dialog.combo(1)->currentIndex(), 9);
    EXPECT_EQ(dialog.combo(1)->itemData(9, Qt::UserRole).toUInt(), 0x123456u);
    EXPECT_EQ(dialog.combo(4)->currentIndex(), 0);
    EXPECT_EQ(dialog.combo(1)->itemText(9), "Other...");
}

TEST_F(VoiceColours, ResetTakesTheDefaultsAndOkStoresThem) {
    for (int offset : {68, 72, 76, 80, 84}) s.setU32(std::size_t(offset), 0x808080);
    {
        VoiceColoursDialog dialog(VoiceColoursPresenter::Kind::Voices);
        dialog.resetColours();
        dialog.reject();
    }
    EXPECT_EQ(s.u32(72), 0x808080u) << "Cancel stores nothing";
    VoiceColoursDialog dialog(VoiceColoursPresenter::Kind::Voices);
    dialog.resetColours();
    dialog.accept();
    EXPECT_EQ(s.u32(68), 0x000000u);
    EXPECT_EQ(s.u32(72), 0x000000u);
    EXPECT_EQ(s.u32(76), 0x0000FFu);
    EXPECT_EQ(s.u32(80), 0x00C000u);
    EXPECT_EQ(s.u32(84), 0xFF0000u);

    VoiceColoursPresenter hidden(VoiceColoursPresenter::Kind::Hidden);
    EXPECT_EQ(hidden.offsetOf(0), 88);
    EXPECT_EQ(hidden.offsetOf(4), 60);
}

}  // namespace
}  // namespace view
