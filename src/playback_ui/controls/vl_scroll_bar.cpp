/*
 * Draws a scroll bar from pictures and turns mouse, wheel and key input into scroll codes. The
 * input handlers leave the value alone: the codes go out through scrolled, and the receiver
 * answers with SetScrollPos, which sets the value and places the thumb from it; only a drag moves
 * the thumb ahead of that. Two opposite conversions link positions to pixels along the channel,
 * whose far ends follow the bar's size. Orientation and size are set before SetBitmaps, which
 * measures the thumb. The console variant scales large ranges down to 16 bits.
 */
#include "playback_ui/controls/vl_scroll_bar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdint>

#include "playback_ui/controls/control_bitmap_cache.h"
#include "playback_ui/controls/control_ids.h"

namespace playback_ui {

CVLScrollBar::CVLScrollBar(QWidget* parent) : QAbstractSlider(parent), CAutoRepeatTimer(this) {
    setOrientation(Qt::Horizontal);
    setRange(0, 0);
    // Qt skips clearing the background, so PaintScrollBar has to cover the whole widget, as its
    // first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CVLScrollBar::Create(Qt::Orientation orientation, const QRect& rect, QWidget* parent, int id) {
    if (!parent) return false;
    setParent(parent);
    setOrientation(orientation);
    setControlId(this, id);
    setGeometry(rect);
    applyClientSize(rect.size());
    // The thumb spans the bar across its axis.
    if (IsHorizontal()) m_thumb.top = 0, m_thumb.bottom = rect.height();
    else m_thumb.left = 0, m_thumb.right = rect.width();
    show();
    return true;
}

bool CVLScrollBar::ReplaceScrollBar(QScrollBar* existing) {
    if (!existing || !existing->parentWidget()) return false;
    const int id = controlId(existing);
    setControlId(existing, 2 * id);
    setParent(existing->parentWidget());
    setOrientation(existing->orientation());
    setRange(existing->minimum(), existing->maximum());
    setValue(existing->value());
    setControlId(this, id);
    setGeometry(existing->geometry());
    applyClientSize(existing->size());
    existing->hide();
    show();
    return true;
}

// Returns false when a picture is missing, yet keeps the new ids and channel either way.
bool CVLScrollBar::SetBitmaps(unsigned background, unsigned thumb, int channelLeft, int channelTop,
                              int channelRight, int channelBottom, unsigned backgroundMask, unsigned thumbMask,
                              unsigned disabledBackground, unsigned disabledThumb) {
    auto& cache = ControlBitmapCache::instance();
    bool found = true;
    QSize thumbSize;
    found &= cache.GetBitmap(background, &m_backgroundSize) != nullptr;
    found &= cache.GetBitmap(thumb, &thumbSize) != nullptr;
    for (unsigned optional : {backgroundMask, thumbMask, disabledBackground, disabledThumb})
        if (optional) found &= cache.GetBitmap(optional) != nullptr;
    m_background = background, m_thumbBmp = thumb, m_backgroundMask = backgroundMask, m_thumbMask = thumbMask;
    m_disabledBackground = disabledBackground, m_disabledThumb = disabledThumb;

    m_channel = {channelLeft, channelTop, channelRight, channelBottom};
    // The thumb's natural size at the channel's start; later moves take its length from here. A
    // channel starting at 10 and a thumb 12 wide give 10 to 22.
    m_home = {channelLeft, channelTop, channelLeft + thumbSize.width(), channelTop + thumbSize.height()};
    if (IsHorizontal()) m_thumb.left = m_home.left, m_thumb.right = m_home.right;
    else m_thumb.top = m_home.top, m_thumb.bottom = m_home.bottom;
    return found;
}

int CVLScrollBar::SetScrollPos(int position, bool redraw) {
    const int previous = value();
    setValue(position);
    const Edges before = m_thumb;
    // setValue cuts the position to the range, so the thumb is placed from the stored value, not
    // the argument. An unchanged value still places it, which brings a dragged thumb back onto its
    // position.
    placeThumb(ThumbFromPosition());
    if (redraw && m_thumb != before) repaint();
    return previous;
}

void CVLScrollBar::GetScrollRange(int* min, int* max) const {
    if (min) *min = minimum();
    if (max) *max = maximum();
}

void CVLScrollBar::SetScrollRange(int min, int max, bool) {
    // The base would clamp its value into a new range; the thumb stays until SetScrollPos.
    const QSignalBlocker block(this);
    setRange(min, std::max(min, max));
}

// Scales by the travel and rounds to the nearest: with a range of 0 to 20 and a travel of 80, an
// edge 30 pixels in gives 7.5, so 8. ThumbFromPosition turns 8 into 32 pixels, so a round trip may
// shift the thumb. The product is a double, since a wide range could overflow an int.
int CVLScrollBar::PositionFromThumb(int leadingEdge) const {
    const int min = minimum(), max = maximum();
    int raw = 0;
    // A thumb as long as its channel has nowhere to travel: it stands for the minimum.
    if (max > min) raw = travel() <= 0 ? min
                                       : min + int(double(leadingEdge - channelStart()) * (max - min) / travel() + 0.5);
    return std::clamp(raw, min, std::max(min, max));
}

int CVLScrollBar::ThumbFromPosition() const {
    const int min = minimum(), max = maximum();
    const int start = channelStart(), t = travel();
    int edge;
    if (max <= min) edge = start + t / 2;
    else edge = start + int(double(t) * (value() - min) / (max - min) + 0.5);
    return std::clamp(edge, start, std::max(start, start + t));
}

void CVLScrollBar::placeThumb(int leadingEdge) {
    if (IsHorizontal()) m_thumb.left = leadingEdge, m_thumb.right = leadingEdge + m_home.width();
    else m_thumb.top = leadingEdge, m_thumb.bottom = leadingEdge + m_home.height();
}

bool CVLScrollBar::moveThumb(QPoint mouse) {
    // The grab offset keeps the same point of the thumb under the cursor: a press 5 pixels inside
    // it and a mouse at 47 put the edge at 42.
    int edge = axis(mouse) - m_grabOffset;
    // The start is applied last, so it wins when the thumb is longer than the channel.
    edge = std::max(std::min(edge, channelEnd() - thumbLength()), channelStart());
    const Edges before = m_thumb;
    placeThumb(edge);
    return m_thumb != before;
}

void CVLScrollBar::notify(int code, int position) { Q_EMIT scrolled(code, position); }

void CVLScrollBar::OnRepeat() {
    // The last position the mouse was seen at, as the press and moves reported it.
    const QPoint p = m_lastMouse;
    // The direction stays as the press set it. Steps cease once the thumb reaches the mouse, so a
    // thumb that passes it is not sent back.
    if (m_repeatTowardsMinimum) {
        if (IsHorizontal() ? p.x() < m_thumb.left : p.y() < m_thumb.top) notify(SB_LINEUP, 0);
    } else if (IsHorizontal() ? p.x() > m_thumb.right : p.y() > m_thumb.bottom) {
        notify(SB_LINEDOWN, 0);
    }
}

void CVLScrollBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    m_lastMouse = p;
    if (m_thumb.contains(p)) {
        // A value below the range, so the first move of a drag reports even when the position is
        // the old one.
        m_lastTracked = minimum() - 1;
        m_dragging = true;
        m_grabOffset = IsHorizontal() ? p.x() - m_thumb.left : p.y() - m_thumb.top;
        return;
    }
    Start();
    m_repeatTowardsMinimum = IsHorizontal() ? p.x() < m_thumb.left : p.y() < m_thumb.top;
    notify(m_repeatTowardsMinimum ? SB_LINEUP : SB_LINEDOWN, 0);
}

// Qt delivers the second of two quick presses as a double click; it must count as a step too.
void CVLScrollBar::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void CVLScrollBar::mouseMoveEvent(QMouseEvent* e) {
    const bool leftDown = e->buttons() & Qt::LeftButton;
    if (!leftDown) return;
    const QPoint p = e->position().toPoint();
    m_lastMouse = p;
    TrackCursor(true, p);
    if (!m_dragging) return;
    if (moveThumb(p)) repaint();
    const int position = PositionFromThumb(IsHorizontal() ? m_thumb.left : m_thumb.top);
    if (position != m_lastTracked) {
        m_lastTracked = position;
        notify(SB_THUMBTRACK, position);
    }
}

void CVLScrollBar::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    Stop();
    if (!m_dragging) return;
    m_dragging = false;
    if (moveThumb(e->position().toPoint())) repaint();
    // Sent even when the position equals the last tracked one, so the receiver learns that the
    // drag ended.
    notify(SB_THUMBPOSITION, PositionFromThumb(IsHorizontal() ? m_thumb.left : m_thumb.top));
}

void CVLScrollBar::wheelEvent(QWheelEvent* e) {
    // A notch is one line step, like a click in the channel; the position waits for the parent.
    const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
    if (delta != 0) notify(delta > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
    e->accept();
}

// Replaces the base class's key handling, which would change the value by itself.
void CVLScrollBar::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left: notify(SB_LINEUP, 0); break;
        case Qt::Key_Down:
        case Qt::Key_Right: notify(SB_LINEDOWN, 0); break;
        default: e->ignore(); return;
    }
    e->accept();
}

void CVLScrollBar::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange || (e->type() == QEvent::ActivationChange && !isActiveWindow())) {
        // The release may not reach a disabled bar or one in an inactive window, so the repeat and
        // the drag end here.
        Stop();
        m_dragging = false;
    }
    QAbstractSlider::changeEvent(e);
}

void CVLScrollBar::resizeEvent(QResizeEvent* e) { applyClientSize(e->size()); }

void CVLScrollBar::applyClientSize(QSize size) {
    if (size == m_client) return;
    // The channel's margins to the far edges stay as they were: a bar growing from 100 to 130
    // moves a channel end at 90 to 120. Along the bar the thumb waits for the next SetScrollPos or
    // drag.
    m_channel.right += size.width() - m_client.width();
    m_channel.bottom += size.height() - m_client.height();
    m_client = size;
    if (IsHorizontal()) m_thumb.top = 0, m_thumb.bottom = size.height();
    else m_thumb.left = 0, m_thumb.right = size.width();
}

void CVLScrollBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintScrollBar(p);
}

void CVLScrollBar::PaintScrollBar(QPainter& p) const {
    auto& cache = ControlBitmapCache::instance();
    const QRect client(QPoint(0, 0), size());
    if (m_pbrBackground) p.fillRect(client, *m_pbrBackground);
    else p.fillRect(client, m_clrBackground);

    unsigned background = m_background, thumb = m_thumbBmp;
    if (!isEnabled()) {
        if (m_disabledBackground) background = m_disabledBackground;
        if (m_disabledThumb) thumb = m_disabledThumb;
    }
    auto picture = [&](unsigned id, unsigned mask) -> const QPixmap* {
        if (!id) return nullptr;
        return mask ? cache.GetMasked(id, mask) : cache.GetBitmap(id);
    };
    if (const QPixmap* bg = picture(background, m_backgroundMask)) blitOrStretch(p, client, *bg);
    if (const QPixmap* th = picture(thumb, m_thumbMask)) {
        const QRect target(m_thumb.left, m_thumb.top, m_thumb.width(), m_thumb.height());
        // Unscaled when the thumb has its home size, stretched across the bar otherwise.
        if (m_thumb.width() == m_home.width() && m_thumb.height() == m_home.height())
            p.drawPixmap(target.topLeft(), *th);
        else
            p.drawPixmap(target, *th);
    }
}

void CConsoleScrollBar::SetScrollRange(int min, int max, bool redraw) {
    // Halves the range until its maximum fits 15 bits: 100000 becomes 50000, then 25000, with a
    // shift of 2.
    int shift = 0;
    while ((max >> shift) > 32767) ++shift;
    m_shift = shift;
    CVLScrollBar::SetScrollRange(std::uint16_t(min >> shift), std::uint16_t(max >> shift), redraw);
}

int CConsoleScrollBar::SetScrollPos(int position, bool redraw) {
    // Bits shifted out are lost: with a shift of 2, 10003 is stored as 2500 and reads back as
    // 10000.
    return CVLScrollBar::SetScrollPos(std::uint16_t(position >> m_shift), redraw) << m_shift;
}

void CConsoleScrollBar::GetScrollRange(int* min, int* max) const {
    CVLScrollBar::GetScrollRange(min, max);
    if (min) *min <<= m_shift;
    if (max) *max <<= m_shift;
}

int CConsoleScrollBar::GetScrollPos() const { return CVLScrollBar::GetScrollPos() << m_shift; }

}  // namespace playback_ui
