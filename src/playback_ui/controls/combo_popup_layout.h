// Where the combo box's pop-up list opens: centred on the field so that the chosen item lies
// over it, moved only to stay inside the work area. A plain function, so it is tested without
// windows.
#pragma once

#include <QRect>

namespace playback_ui {

struct PopupLayoutInput {
    QRect combo;           // the field, in screen coordinates
    int count = 0;         // items in the list
    int selection = -1;    // the chosen item, -1 for none
    int itemHeight = 14;
    QRect workArea;        // the desktop's available area
    bool scrollBar = true;
    bool arrowButtons = false;
};

struct PopupLayout {
    static constexpr int kVisibleItems = 9;
    static constexpr int kButtonBand = 12;
    static constexpr int kScrollBarWidth = 11;

    QRect popup;         // screen coordinates
    QRect list;          // in the pop-up
    QRect scrollBar;     // in the pop-up; empty when none is shown
    QRect upButton, downButton;  // in the pop-up; empty when none
    int topIndex = 0;
    bool scrolling = false;
    int barMax = 0;      // range 0..barMax, when scrolling
};

PopupLayout layoutComboPopup(const PopupLayoutInput& in);

}  // namespace playback_ui
