/*
 * Turns mouse points into the edges of one rectangle. Begin fixes the kind and the starting point,
 * Track moves the edges which that kind names, and End goes back to idle, so calls come in that
 * order; SetRect also drops a drag in progress. Edges may cross while dragging, which DrawFrame
 * allows for and End can put right.
 */
#include "view/selection_tracker.h"

#include <QPainter>
#include <algorithm>

namespace view {

void SelectionTracker::SetRect(const platform::Rect& r) {
    m_rect = r;
    m_lastX = m_lastY = 0;
    m_kind = kTrackNone;
}

int SelectionTracker::HitTest(int x, int y) const {
    if (m_kind != kTrackNone) return m_kind;
    if (m_rect.width() == 0 || m_rect.height() == 0) return kTrackNone;
    const int reach = kHandleReach;
    const platform::Rect outer{m_rect.left - reach, m_rect.top - reach, m_rect.right + reach, m_rect.bottom + reach};
    const platform::Rect inner{m_rect.left + reach, m_rect.top + reach, m_rect.right - reach, m_rect.bottom - reach};
    if (!outer.contains({x, y})) return kTrackNone;
    if (inner.contains({x, y})) return kTrackMove;
    // In a band narrower than 32 pixels the inner edges cross, and the right side, tested first,
    // wins: with left 100 and right 120, x 110 lies past the inner right of 104 and grabs a
    // right-hand handle.
    if (x >= inner.right) return y >= inner.bottom ? kTrackBottomRight : y < inner.top ? kTrackTopRight : kTrackRight;
    if (x <= inner.left) return y >= inner.bottom ? kTrackBottomLeft : y < inner.top ? kTrackTopLeft : kTrackLeft;
    return y >= inner.bottom ? kTrackBottom : kTrackTop;
}

int SelectionTracker::Begin(int x, int y, int kind, int value) {
    if (kind == kTrackNone || kind > kTrackBottomLeft) {
        m_rect = {x, y, x, y};
        if (kind == kTrackNone) kind = kTrackBottomRight;
    }
    m_kind = kind;
    m_lastX = x;
    m_lastY = y;
    m_value = value;
    return m_kind;
}

void SelectionTracker::Track(int x, int y) {
    platform::Rect& r = m_rect;
    switch (m_kind) {
        case kTrackNone: return;
        case kTrackMove: r.offset(x - m_lastX, y - m_lastY); break;
        case kTrackLeft: r.left = x; break;
        case kTrackRight: r.right = x; break;
        case kTrackTop: r.top = y; break;
        case kTrackBottom: r.bottom = y; break;
        case kTrackTopLeft: r.left = x, r.top = y; break;
        case kTrackBottomRight:
        case kTrackLine: r.right = x, r.bottom = y; break;
        case kTrackTopRight: r.right = x, r.top = y; break;
        case kTrackBottomLeft: r.left = x, r.bottom = y; break;
        // Only the newest segment is kept, from the last point to this one, so the last point must
        // be updated after the switch; the move case needs the old one too.
        case kTrackFreehand: r = {m_lastX, m_lastY, x, y}; break;
    }
    m_lastX = x;
    m_lastY = y;
}

int SelectionTracker::End(bool normalise) {
    m_kind = kTrackNone;
    if (!normalise) return 1;
    if (m_rect.left > m_rect.right) std::swap(m_rect.left, m_rect.right);
    if (m_rect.top > m_rect.bottom) std::swap(m_rect.top, m_rect.bottom);
    if (m_rect.isEmpty()) {
        m_rect = {m_rect.left, m_rect.top, m_rect.left, m_rect.top};
        return 0;
    }
    return 1;
}

void SelectionTracker::DrawFrame(QPainter& p, const platform::Rect* clip) const {
    platform::Rect r = m_rect;
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    if (r.width() == 0 || r.height() == 0) return;
    p.save();
    if (clip) p.setClipRect(QRect(clip->left - 1, clip->top - 1, clip->width() + 2, clip->height() + 2));
    // Drawn over the back buffer's copy, so the next paint removes it: no inverting pen needed.
    QPen pen(Qt::black, 1, Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // QPainter draws a one-pixel outline one pixel wider and taller than the QRect, so 1 is taken
    // off to keep a band from 10 to 20 on pixels 10 to 19.
    p.drawRect(QRect(r.left, r.top, r.width() - 1, r.height() - 1));
    p.restore();
}

}  // namespace view
