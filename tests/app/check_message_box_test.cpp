// The check message box: its layout rules and how the dialog answers.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <vector>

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

// What every layout must keep, whatever the sizes: the dialog centred on the desktop; the icon and
// the message side by side, centred on each other and together, with room for every line; the
// check box under them and the button row under that, nothing overlapping and nothing outside
// the dialog; the buttons in one row, left to right, each at least as wide as its caption.
void expectSoundLayout(const CheckBoxLayout& L, const CheckBoxMetrics& m, const CheckBoxContent& c) {
    EXPECT_LE(std::abs(2 * (L.x - m.desktop.left()) + L.width - m.desktop.width()), 1);
    EXPECT_LE(std::abs(2 * (L.y - m.desktop.top()) + L.height - m.desktop.height()), 1);
    const QRect client(0, 0, L.width, L.height - m.captionHeight - 2 * m.frameHeight);

    EXPECT_GE(L.message.height(), c.lineCount * m.tm);
    EXPECT_GE(L.message.width(), c.textWidth);
    EXPECT_LE(std::abs(L.icon.center().y() - L.message.center().y()), 1);
    EXPECT_GT(L.message.left(), L.icon.right());
    // Icon and text are centred together, the text keeping a text height of room on its right.
    EXPECT_LE(std::abs(L.icon.left() - (L.width - 1 - L.message.right() - m.tm)), 1);

    std::vector<QRect> shown = {L.icon, L.message};
    const int textBottom = std::max(L.icon.bottom(), L.message.bottom());
    int above = textBottom;
    if (c.checkShown) {
        EXPECT_GT(L.check.top(), textBottom);
        EXPECT_GE(L.check.width(), c.checkTextWidth);
        EXPECT_LE(std::abs(L.check.left() - (L.width - 1 - L.check.right())), 1);
        shown.push_back(L.check);
        above = L.check.bottom();
    } else {
        EXPECT_EQ(L.check.height(), 0);
    }
    for (int i = 0; i < 3; ++i) {
        if (!L.shown[std::size_t(i)]) continue;
        const QRect& b = L.buttons[std::size_t(i)];
        SCOPED_TRACE(i);
        EXPECT_GT(b.top(), above);
        EXPECT_EQ(b.top(), L.buttons[0].top());
        EXPECT_EQ(b.height(), L.buttons[0].height());
        EXPECT_GE(b.height(), m.buttonHeight);
        EXPECT_GE(b.width(), std::max(m.buttonWidth, c.captionWidths[std::size_t(i)]));
        if (i > 0) {
            EXPECT_GT(b.left(), L.buttons[std::size_t(i - 1)].right());
        }
        shown.push_back(b);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(client.contains(shown[i])) << shown[i].x() << ',' << shown[i].y() << ' ' << shown[i].width()
                                               << 'x' << shown[i].height();
        for (std::size_t j = i + 1; j < shown.size(); ++j) EXPECT_FALSE(shown[i].intersects(shown[j])) << j;
    }
}

// The gaps between neighbouring shown buttons, and the margins left and right of the row.
std::vector<int> buttonGaps(const CheckBoxLayout& L) {
    std::vector<int> gaps;
    int previousRight = -1;
    for (int i = 0; i < 3; ++i) {
        if (!L.shown[std::size_t(i)]) break;
        gaps.push_back(L.buttons[std::size_t(i)].left() - previousRight - 1);
        previousRight = L.buttons[std::size_t(i)].right();
    }
    gaps.push_back(L.width - 1 - previousRight);
    return gaps;
}

TEST(CheckMessageBoxLayout, SizesFollowTheMessageAndTheButtons) {
    CheckBoxContent c;
    c.textWidth = 300;
    c.lineCount = 5;
    c.checkTextWidth = 200;
    c.style = platform::kMbYesNo;
    c.captionWidths = {20, 20, 0};
    const CheckBoxLayout L = layoutCheckMessageBox(metrics(), c);
    expectSoundLayout(L, metrics(), c);
    EXPECT_EQ(L.shown, (std::array<bool, 3>{true, true, false}));
    EXPECT_FALSE(L.widened);
    const std::vector<int> gaps = buttonGaps(L);
    EXPECT_LE(std::abs(gaps.front() - gaps.back()), 1);  // the row is centred

    // A longer message makes the dialog taller and only taller; a wider one only wider.
    CheckBoxContent taller = c;
    taller.lineCount = 9;
    const CheckBoxLayout T = layoutCheckMessageBox(metrics(), taller);
    expectSoundLayout(T, metrics(), taller);
    EXPECT_EQ(T.height - L.height, 4 * metrics().tm);
    EXPECT_EQ(T.width, L.width);
    CheckBoxContent wider = c;
    wider.textWidth = 500;
    const CheckBoxLayout W = layoutCheckMessageBox(metrics(), wider);
    expectSoundLayout(W, metrics(), wider);
    EXPECT_EQ(W.width - L.width, 200);
    EXPECT_EQ(W.height, L.height);
}

TEST(CheckMessageBoxLayout, ShortMessageIsCentredAboveTheButtonRow) {
    struct Case {
        const char* name;
        int style;
        int buttons;
    } cases[] = {{"ok", platform::kMbOk, 1}, {"ok cancel", platform::kMbOkCancel, 2},
                 {"yes no cancel", platform::kMbYesNoCancel, 3}, {"abort retry ignore", platform::kMbAbortRetryIgnore, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CheckBoxContent c;
        c.textWidth = 40;
        c.checkShown = false;
        c.style = k.style;
        const CheckBoxLayout L = layoutCheckMessageBox(metrics(), c);
        expectSoundLayout(L, metrics(), c);
        EXPECT_EQ(int(std::count(L.shown.begin(), L.shown.end(), true)), k.buttons);
        const std::vector<int> gaps = buttonGaps(L);
        EXPECT_LE(std::abs(gaps.front() - gaps.back()), 1);
        for (std::size_t i = 2; i + 1 < gaps.size(); ++i) EXPECT_EQ(gaps[i], gaps[1]);  // equal spacing
    }
}

TEST(CheckMessageBoxLayout, CaptionsWithALineBreakMakeTallerButtons) {
    CheckBoxContent c;
    c.style = platform::kMbYesNo;
    c.customCaptions = true;
    c.captions = {"Remove Articulations\n(For notation programs)", "Leave Articulations\n(For playback)", ""};
    c.captionWidths = {150, 120, 0};
    const CheckBoxLayout L = layoutCheckMessageBox(metrics(), c);
    expectSoundLayout(L, metrics(), c);
    ASSERT_TRUE(L.widened);
    // Taller than a one-line button, short of two full lines: the caption's second line fits in
    // the button's padding.
    EXPECT_GT(L.buttons[0].height(), metrics().buttonHeight);
    EXPECT_LT(L.buttons[0].height(), 2 * metrics().buttonHeight);
    // Each widened button keeps its caption's width plus its own height of padding.
    EXPECT_EQ(L.buttons[0].width(), 150 + L.buttons[0].height());
    EXPECT_EQ(L.buttons[1].width(), 120 + L.buttons[1].height());
    // The widened row is spread so that the space between the buttons is half of each margin.
    const std::vector<int> gaps = buttonGaps(L);
    ASSERT_EQ(gaps.size(), 3u);
    EXPECT_LE(std::abs(gaps[0] - 2 * gaps[1]), 2);

    // Widened buttons that fit leave the dialog's size alone; here they did not fit the short
    // message's dialog, which grew to hold them.
    CheckBoxContent longMessage = c;
    longMessage.textWidth = 600;
    CheckBoxContent plainCaptions = longMessage;
    plainCaptions.captionWidths = {};
    const CheckBoxLayout Long = layoutCheckMessageBox(metrics(), longMessage);
    expectSoundLayout(Long, metrics(), longMessage);
    EXPECT_TRUE(Long.widened);
    EXPECT_EQ(Long.width, layoutCheckMessageBox(metrics(), plainCaptions).width);
    EXPECT_GT(L.width, layoutCheckMessageBox(metrics(), CheckBoxContent{}).width);

    CheckBoxContent oneLine = c;
    oneLine.captions = {"Remove Articulations", "Leave Articulations", ""};
    EXPECT_EQ(layoutCheckMessageBox(metrics(), oneLine).buttons[0].height(), metrics().buttonHeight);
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
