// The check message box: its layout rules and how the dialog answers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>

#include "app/check_message_box_dialog.h"
#include "app/check_message_box_layout.h"

namespace app {
namespace {

CheckBoxMetrics metrics() {
    CheckBoxMetrics m;
    m.tm = 16;
    m.iconWidth = m.iconHeight = 32;
    m.menuCheckWidth = m.menuCheckHeight = 13;
    m.edgeWidth = m.edgeHeight = 2;
    m.buttonWidth = 80;
    m.buttonHeight = 24;
    m.desktop = QRect(0, 0, 1000, 800);
    return m;
}

TEST(CheckMessageBoxLayout, SizesFollowTheMessageAndTheButtons) {
    CheckBoxContent c;
    c.textWidth = 300;
    c.lineCount = 5;
    c.checkTextWidth = 200;
    c.style = platform::kMbYesNo;
    c.captionWidths = {20, 20, 0};
    const CheckBoxLayout L = layoutCheckMessageBox(metrics(), c);
    EXPECT_EQ(L.message.height(), 5 * 16);
    // content = max(row 176, check 234, icon+text 32+32+300) = 364
    EXPECT_EQ(L.width, 364 + 32);
    // caption 0 + max(32, 80) + 2 * (0 + 32) + 24 + check max(16, 2*(13+2)+2 = 32)
    EXPECT_EQ(L.height, 80 + 64 + 24 + 32);
    EXPECT_EQ(L.x, (1000 - L.width) / 2);
    EXPECT_EQ(L.icon.topLeft(), QPoint((L.width - 32 - 32 - 300) / 2, 16 + (80 - 32) / 2));
    EXPECT_EQ(L.message.left(), L.icon.left() + 32 + 16);
    EXPECT_EQ(L.check.top(), 80 + 32);
    EXPECT_EQ(L.buttons[0].top(), L.height - 24 - 16);
    EXPECT_EQ(L.buttons[1].left(), L.buttons[0].left() + 80 + 16);
    EXPECT_EQ(L.shown, (std::array<bool, 3>{true, true, false}));
    EXPECT_FALSE(L.widened);
}

TEST(CheckMessageBoxLayout, ShortMessageIsCentredAboveTheButtonRow) {
    CheckBoxContent c;
    c.textWidth = 40;
    c.checkShown = false;
    c.style = platform::kMbYesNoCancel;
    const CheckBoxLayout L = layoutCheckMessageBox(metrics(), c);
    const int row = 3 * 80 + 2 * 16;
    EXPECT_EQ(L.width, row + 32);
    EXPECT_EQ(L.check.height(), 0);
    EXPECT_EQ(L.buttons[0].left(), (L.width - row) / 2);
    EXPECT_EQ(2 * L.icon.left() + 2 * 16 + 32 + 40, L.width);  // icon and text centred together
    EXPECT_EQ(L.shown, (std::array<bool, 3>{true, true, true}));
}

TEST(CheckMessageBoxLayout, CaptionsWithALineBreakMakeTallerButtons) {
    CheckBoxContent c;
    c.style = platform::kMbYesNo;
    c.customCaptions = true;
    c.captions = {"Remove Articulations\n(For notation programs)", "Leave Articulations\n(For playback)", ""};
    c.captionWidths = {150, 120, 0};
    const CheckBoxLayout L = layoutCheckMessageBox(metrics(), c);
    EXPECT_EQ(L.buttons[0].height(), 24 + (24 * 3 + 2) / 4);  // 1.75 times, rounded as the rule does
    ASSERT_TRUE(L.widened);
    EXPECT_EQ(L.buttons[0].width(), 150 + 42);
    EXPECT_EQ(L.buttons[1].width(), 120 + 42);
    // Style 4 measures two buttons and spreads them by a sixth of what is left.
    const int s = (L.width - 192 - 162) / 6;
    EXPECT_EQ(L.buttons[0].left(), 2 * s);
    EXPECT_EQ(L.buttons[1].left(), 2 * s + 192 + s);
}

TEST(CheckMessageBoxDialog, EscapeAnswersTheSecondButtonOrNothing) {
    struct Case {
        int style;
        bool closes;
        int value;
    } cases[] = {{platform::kMbOk, false, 0}, {platform::kMbYesNo, true, platform::kIdNo},
                 {platform::kMbOkCancel, true, platform::kIdCancel}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        platform::CheckMessageBoxRequest r;
        r.text = "Some changes were done.";
        r.checkText = "Do not display this dialog box in the future";
        r.style = c.style;
        r.checked = false;
        CheckMessageBoxDialog dialog(r, nullptr);
        dialog.show();
        dialog.checkBox()->setChecked(true);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&dialog, &escape);
        EXPECT_EQ(dialog.isVisible(), !c.closes);
        if (c.closes) {
            EXPECT_EQ(dialog.result(), c.value);
            EXPECT_TRUE(r.checked);
        }
    }
}

TEST(CheckMessageBoxDialog, ButtonsAnswerTheirValueAndTheDefaultTakesTheFocus) {
    platform::CheckMessageBoxRequest r;
    r.text = "Choose";
    r.style = platform::kMbYesNoCancel | platform::kMbIconQuestion;
    r.defaultButton = 3;
    r.customCaptions = true;
    r.captions = {"OK-New", "OK", "Cancel"};
    CheckMessageBoxDialog dialog(r, nullptr);
    dialog.show();
    EXPECT_TRUE(dialog.button(2)->isDefault());
    EXPECT_FALSE(dialog.button(0)->isDefault());
    EXPECT_EQ(dialog.button(0)->text(), "OK-New");
    dialog.button(1)->click();
    EXPECT_EQ(dialog.result(), platform::kIdNo);
}

}  // namespace
}  // namespace app
