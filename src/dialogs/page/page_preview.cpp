/*
 * Draws a scaled picture of a page with its margins and converts control positions back to page
 * positions. One scaling routine serves both, so a point under the mouse matches what is drawn
 * there. The widget paints through an image buffer that is redrawn only after the page or the
 * widget's size has changed.
 */
#include "dialogs/page/page_preview.h"

#include <QPainter>
#include <algorithm>

namespace dialogs {
namespace {
// The sheet leaves a twentieth of the control free around it.
constexpr double kFill = 0.95;
}  // namespace

void PagePreview::setPage(int width, int height, const platform::Rect& margins, bool background) {
    m_width = width;
    m_height = height;
    m_margins = margins;
    m_background = background;
}

// Scales by the tighter of the two directions and centres the sheet. A 2550 by 3300 page in a 210
// by 210 area gets scale 0.95 * 210 / 3300, about 0.0605, and covers 28,5 to 182,204. The position
// counts from 0,0, where the widget's areas start. A result of 0 means there is nothing to draw.
double PagePreview::fitPage(platform::Rect& page, const platform::Rect& area) const {
    page = {};
    if (m_width <= 0 || m_height <= 0 || area.isEmpty()) return 0;
    const double scale = kFill * std::min(double(area.width()) / m_width, double(area.height()) / m_height);
    page.right = int(scale * m_width);
    page.bottom = int(scale * m_height);
    page.offset((area.width() - page.right) / 2, (area.height() - page.bottom) / 2);
    return scale;
}

// Undoes the scaling: in that 210 by 210 area, 105,105 gives 1273,1654. Points off the sheet are
// not clamped and can come out negative or beyond the page size.
platform::Point PagePreview::clientToPage(const platform::Rect& client, int x, int y) const {
    platform::Rect page;
    const double scale = fitPage(page, client);
    if (scale <= 0) return {};
    return {int((x - page.left) / scale), int((y - page.top) / scale)};
}

void PagePreview::draw(model::Painter& painter, const platform::Rect& area) const {
    if (m_background) painter.fillRect(area, kFaceColour);
    platform::Rect page;
    const double scale = fitPage(page, area);
    if (scale <= 0) return;
    if (m_background) {
        platform::Rect shadow = page;
        shadow.offset(kShadowOffset, kShadowOffset);
        painter.fillRect(shadow, kShadowColour);
    }
    // Clamped to the sheet, so margins larger than the page cannot put lines outside it.
    const int xL = std::clamp(page.left + int(scale * m_margins.left), page.left, page.right);
    const int yT = std::clamp(page.top + int(scale * m_margins.top), page.top, page.bottom);
    const int xR = std::clamp(page.right - int(scale * m_margins.right), page.left, page.right);
    const int yB = std::clamp(page.bottom - int(scale * m_margins.bottom), page.top, page.bottom);

    const model::Brush oldBrush = painter.selectBrush({0xFFFFFF, false});
    const model::Pen oldPen = painter.selectPen({0x000000, 0});
    painter.rectangle(page);
    // The margins are tinted inside the outline: narrow ones would otherwise leave their lines
    // on the sheet's edge and the page looking blank.
    const platform::Rect inside{page.left + 1, page.top + 1, page.right - 1, page.bottom - 1};
    // The top and bottom bands span the full width; the side bands fill only the height between
    // them, so the corners are not painted twice.
    const platform::Rect bands[] = {{inside.left, inside.top, inside.right, std::max(inside.top, yT)},
                                    {inside.left, std::min(inside.bottom, yB), inside.right, inside.bottom},
                                    {inside.left, std::max(inside.top, yT), std::max(inside.left, xL), std::min(inside.bottom, yB)},
                                    {std::min(inside.right, xR), std::max(inside.top, yT), inside.right, std::min(inside.bottom, yB)}};
    for (const platform::Rect& band : bands)
        if (band.width() > 0 && band.height() > 0) painter.fillRect(band, kMarginColour);
    painter.selectPen({kShadowColour, 0});
    for (int x : {xL, xR}) {
        painter.moveTo(x, page.top);
        painter.lineTo(x, page.bottom);
    }
    for (int y : {yT, yB}) {
        painter.moveTo(page.left, y);
        painter.lineTo(page.right, y);
    }
    painter.selectPen(oldPen);
    painter.selectBrush(oldBrush);
}

PagePreviewWidget::PagePreviewWidget(QWidget* parent) : QWidget(parent) {
    // Qt does not clear the background with this attribute, so each paint must cover the whole
    // widget; the buffer does, being filled first and of the same size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setMinimumSize(120, 120);
}

void PagePreviewWidget::setPage(int width, int height, const platform::Rect& margins, bool background) {
    m_preview.setPage(width, height, margins, background);
    // Only marks the buffer; several changes before the next paint cost one redraw.
    m_stale = true;
    update();
}

platform::Point PagePreviewWidget::clientToPage(int x, int y) const {
    return m_preview.clientToPage({0, 0, width(), height()}, x, y);
}

void PagePreviewWidget::render() {
    if (m_buffer.size() != size()) m_buffer = QImage(size(), QImage::Format_RGB32);
    m_buffer.fill(Qt::white);
    QPainter qp(&m_buffer);
    model::QtPainter painter(qp);
    m_preview.draw(painter, {0, 0, width(), height()});
    m_stale = false;
}

const QImage& PagePreviewWidget::buffer() {
    // A resize does not set the stale flag, so the size is compared as well.
    if (m_stale || m_buffer.size() != size()) render();
    return m_buffer;
}

void PagePreviewWidget::paintEvent(QPaintEvent*) {
    QPainter(this).drawImage(0, 0, buffer());
}

}  // namespace dialogs
