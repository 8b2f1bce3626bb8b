// How the check message box lays itself out around its message: sizes of the icon, the text, the
// check box and the buttons combined into the dialog's size and the places of its controls. The
// metrics are the platform's; the rules of combination are fixed here.
#pragma once

#include <QRect>
#include <QString>
#include <array>

namespace app {

struct CheckBoxMetrics {
    int tm = 16;                    // text height of the dialog font
    int iconWidth = 32, iconHeight = 32;
    int menuCheckWidth = 13, menuCheckHeight = 13;  // the check mark
    int edgeWidth = 2, edgeHeight = 2;
    int captionHeight = 0;          // title bar, when the sizes include the window frame
    int frameWidth = 0, frameHeight = 0;
    int buttonWidth = 88, buttonHeight = 26;  // every button's size before it grows
    QRect desktop{0, 0, 1280, 1024};
};

struct CheckBoxContent {
    int textWidth = 0;   // the widest line of the message
    int lineCount = 1;
    int checkTextWidth = 0;
    bool checkShown = true;
    int style = 0;       // button set in bits 0-3
    bool customCaptions = false;
    std::array<QString, 3> captions;  // the custom captions
    std::array<int, 3> captionWidths{};  // widths of the captions the buttons show
};

struct CheckBoxLayout {
    int width = 0, height = 0;  // the dialog
    int x = 0, y = 0;           // its place, centred on the desktop
    QRect icon, message, check;
    std::array<QRect, 3> buttons;
    std::array<bool, 3> shown{};
    bool widened = false;
};

CheckBoxLayout layoutCheckMessageBox(const CheckBoxMetrics& m, const CheckBoxContent& c);

}  // namespace app
