#include "app/check_message_box_layout.h"

#include <algorithm>

#include "platform/check_message_box.h"

namespace app {

CheckBoxLayout layoutCheckMessageBox(const CheckBoxMetrics& m, const CheckBoxContent& c) {
    CheckBoxLayout L;
    const int set = c.style & 0x0F;
    const int tm = m.tm;
    const int w = c.textWidth;
    const int h = tm * c.lineCount;
    const int iw = m.iconWidth, ih = m.iconHeight;
    const int cw = c.checkTextWidth + 2 * (m.menuCheckWidth + m.edgeWidth) + 2;
    const int ch = c.checkShown ? std::max(tm, 2 * (m.menuCheckHeight + m.edgeHeight) + 2) : 0;

    const int bw = m.buttonWidth;
    int bh = m.buttonHeight;
    if (c.customCaptions) {
        int breaks = 0;
        for (const QString& caption : c.captions) breaks = std::max(breaks, int(caption.count(u'\n')));
        bh += (bh * breaks * 3 + 2) / 4;
    }

    const bool three = set == platform::kMbAbortRetryIgnore || set == platform::kMbYesNoCancel;
    const bool two = set == platform::kMbOkCancel || set == platform::kMbYesNo || set == platform::kMbRetryCancel;
    const int row = three ? 3 * bw + 2 * tm : two ? 2 * bw + tm : bw;

    // Captions wider than their button widen it (caption width + bh), measured for the first two
    // buttons and for the third of the three-button sets.
    std::array<int, 3> widths{bw, bw, bw};
    const int measured = (c.style & 0x7) ? ((c.style & 0x3) ? 3 : 2) : 0;
    for (int i = 0; i < measured; ++i) {
        if (c.captionWidths[std::size_t(i)] + bh > bw) {
            widths[std::size_t(i)] = c.captionWidths[std::size_t(i)] + bh;
            L.widened = true;
        }
    }
    int widenedTotal = 0;
    for (int i = 0; i < measured; ++i) widenedTotal += widths[std::size_t(i)];

    const int content = std::max({row, cw, iw + 2 * tm + w});
    L.width = content + 2 * tm + 2 * m.frameWidth;
    // The widened row is spread by a sixth of the width the buttons leave. When they leave none,
    // the spread would overlap them and push them out of the dialog: the dialog grows instead,
    // so that they keep a text height apart.
    if (L.widened && (L.width - widenedTotal) / 6 < 1) L.width = widenedTotal + 6 * tm;
    L.height = m.captionHeight + std::max(ih, h) + 2 * (m.frameHeight + 2 * tm) + bh + ch;
    L.x = m.desktop.left() + ((m.desktop.width() - L.width) >> 1);
    L.y = m.desktop.top() + ((m.desktop.height() - L.height) >> 1);

    const int iconX = (L.width - 2 * tm - iw - w) >> 1;
    L.icon = QRect(iconX, h > ih ? tm + ((h - ih) >> 1) : tm, iw, ih);
    L.message = QRect(iconX + iw + tm, ih > h ? tm + ((ih - h) >> 1) : tm, w, h);
    L.check = QRect((L.width - cw) >> 1, std::max(ih, h) + 2 * tm, cw, ch);

    const int clientHeight = L.height - m.captionHeight - 2 * m.frameHeight;
    const int buttonY = clientHeight - bh - tm;
    const int x0 = (L.width - row) >> 1;
    L.buttons[0] = QRect(x0, buttonY, bw, bh);
    L.buttons[1] = QRect(x0 + bw + tm, buttonY, bw, bh);
    L.buttons[2] = QRect(x0 + 2 * (bw + tm), buttonY, bw, bh);
    L.shown = {true, two || three, three};

    if (L.widened) {
        const int s = (L.width - widenedTotal) / 6;
        int left = 2 * s;
        for (int i = 0; i < measured; ++i) {
            L.buttons[std::size_t(i)].setWidth(widths[std::size_t(i)]);
            L.buttons[std::size_t(i)].moveLeft(left);
            left += widths[std::size_t(i)] + s;
        }
    }
    return L;
}

}  // namespace app
