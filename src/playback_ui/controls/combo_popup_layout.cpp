/*
 * Computes the pop-up's rectangle, the parts inside it and the first visible item from the field,
 * the list and the work area. Height and first item come first, since the vertical position
 * depends on both; the position is then limited to the work area and the parts are laid out
 * relative to the pop-up's corner.
 */
#include "playback_ui/controls/combo_popup_layout.h"

#include <algorithm>

namespace playback_ui {

PopupLayout layoutComboPopup(const PopupLayoutInput& in) {
    PopupLayout out;
    const int visible = PopupLayout::kVisibleItems;
    const int rows = std::min(in.count, visible);
    out.scrolling = in.count > visible;
    const int band = in.arrowButtons && out.scrolling ? PopupLayout::kButtonBand : 0;
    const int L = in.combo.left(), T = in.combo.top();
    // Left plus width, because QRect's right() and bottom() lie one pixel less far.
    const int R = in.combo.left() + in.combo.width(), B = in.combo.top() + in.combo.height();

    const int h = in.itemHeight * rows + 2 * band + 2;
    int top = (B - h + T) / 2;
    // Puts the selection in the middle row where the list allows: of 20 items, selection 10 starts
    // at 6, while 19 is held to 11 and lands in the last row.
    out.topIndex = std::max(0, in.selection - visible / 2);
    if (out.scrolling) out.topIndex = std::min(out.topIndex, in.count - visible);
    out.barMax = out.scrolling ? in.count - visible : 0;

    // The chosen item's centre goes over the field's centre.
    if (in.selection >= 0 && in.selection < in.count) {
        const int row = in.selection - out.topIndex;
        if (row >= 0 && row < rows) {
            const int itemCentre = row * in.itemHeight + in.itemHeight / 2;
            top = (B + T) / 2 - band - itemCentre;
        }
    }
    const QRect work = in.workArea;
    const int workBottom = work.top() + work.height();
    if (top < work.top()) top = work.top();
    else if (top + h > workBottom) top = workBottom - h;

    int right = R;
    const bool showBar = in.scrollBar && out.scrolling;
    const int barWidth = showBar ? PopupLayout::kScrollBarWidth : 0;
    // The scroll bar widens the pop-up to the right, so the list keeps the field's width.
    right += barWidth;
    out.popup = QRect(L, top, right - L, h);
    const int w = right - L;
    out.list = QRect(0, band, w - barWidth, h - 2 * band);
    if (showBar) out.scrollBar = QRect(w - barWidth, 0, barWidth, h);
    if (band > 0) {
        out.upButton = QRect(0, 0, w, band);
        out.downButton = QRect(0, h - band, w, band);
    }
    return out;
}

}  // namespace playback_ui
