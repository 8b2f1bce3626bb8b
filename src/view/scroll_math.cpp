/*
 * Keeps the scroll state of two axes, each as a bar position in units plus a pixel offset within
 * the unit, so that a long extent still fits a bar of limited range. The client size must be set
 * before SetScrollExtent, which derives factor, range and steps from it. OnScroll turns bar
 * requests into relative pixel moves or absolute unit moves, both made by ScrollByAmount.
 * CenterOnPoint belongs after the new extent is in place, with the old extent and position saved
 * by the caller.
 */
#include "view/scroll_math.h"

#include <algorithm>

namespace view {

namespace {

constexpr int kMaxUnits = 32767;

void setExtent(ScrollAxis& a, int zoomed) {
    a.extent = zoomed;
    // The smallest factor is 1, one pixel per unit. For 40000 zoomed pixels, a client of 800 and
    // an old factor of 1, 41600 / 32767 + 1 gives 2; the span is then 40800, the range 20400 and
    // the remainder 0.
    a.factor = (zoomed + 2 * a.client * a.factor) / kMaxUnits + 1;
    const int span = zoomed + (a.factor - 1) * a.client;
    a.range = span / a.factor;
    a.remainder = span - a.range * a.factor;
    a.page = std::max(20, a.client - 20);
    a.line = std::max(10, a.client / 10);
    // The bar's position stays inside the new limit.
    if (a.offset >= a.factor) a.offset = 0;
    if (a.position > a.limit()) a.position = a.limit(), a.offset = a.endOffset();
    if (a.position == a.limit() && a.offset > a.endOffset()) a.offset = a.endOffset();
}

// Rounds down where C++ division rounds toward zero: -3 by 2 gives -2, not -1, so the offset left
// over is never negative. The divisor must be positive.
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Moves one axis; answers the pixels the true position changed by.
int moveRelative(ScrollAxis& a, int amount) {
    if (!a.enabled || amount == 0) return 0;
    const int before = a.truePosition();
    int offset = a.offset + amount;
    // Whole units are carried from the offset to the position. With factor 2, position 10 and
    // offset 1, a move of -4 gives offset -3, carry -2, then offset 1 at unit 8.
    const int k = floorDiv(offset, a.factor);
    offset -= k * a.factor;
    int unit = a.position + k;
    if (unit < 0) {
        unit = 0, offset = 0;
    } else if (unit > a.limit() || (unit == a.limit() && offset > a.endOffset())) {
        unit = a.limit(), offset = a.endOffset();
    }
    a.position = unit;
    a.offset = offset;
    return a.truePosition() - before;
}

// The amount is a difference in bar units, not pixels. Landing on the limit takes the end offset,
// so the last pixels can be reached; elsewhere the offset is 0. False means that nothing changed
// or the axis is disabled.
bool moveAbsolute(ScrollAxis& a, int units, int* moved) {
    *moved = 0;
    if (!a.enabled) return false;
    const int target = std::clamp(a.position + units, 0, a.limit());
    const int offset = target == a.limit() ? a.endOffset() : 0;
    if (target == a.position && offset == a.offset) return false;
    const int before = a.truePosition();
    a.position = target;
    a.offset = offset;
    *moved = a.truePosition() - before;
    return true;
}

}  // namespace

void ViewScroller::setClientSize(int width, int height) {
    m_x.client = std::max(0, width);
    m_y.client = std::max(0, height);
}

platform::Point ViewScroller::SetScrollExtent(int width, int height, const platform::ZoomRatio& zoom) {
    const int w = zoom.Scale(width), h = zoom.Scale(height);
    setExtent(m_x, w);
    setExtent(m_y, h);
    // One empty dimension clears both axes, since there is no area left to show.
    if (w == 0 || h == 0) {
        // Nothing to scroll over: the bars show no range.
        for (ScrollAxis* a : {&m_x, &m_y}) a->range = 0, a->position = 0, a->offset = 0, a->remainder = 0;
    }
    return {w, h};
}

// The distance reported is negated, because the content moves opposite to the scroll position. A
// relative move answers 1 even if it was stopped at an end; an absolute one answers 1 only on a
// change.
int ViewScroller::ScrollByAmount(int dx, int dy, bool absolute, platform::Point* scrolled) {
    int mx = 0, my = 0;
    if (absolute) {
        const bool changedX = moveAbsolute(m_x, dx, &mx);
        const bool changedY = moveAbsolute(m_y, dy, &my);
        if (scrolled) *scrolled = {-mx, -my};
        return changedX || changedY ? 1 : 0;
    }
    mx = moveRelative(m_x, dx);
    my = moveRelative(m_y, dy);
    if (scrolled) *scrolled = {-mx, -my};
    return 1;
}

int ViewScroller::OnScroll(int horizontal, int vertical, int thumbX, int thumbY, platform::Point* scrolled) {
    platform::Point total{0, 0};
    int result = 0;
    auto apply = [&](ScrollAxis& a, int request, int thumb, bool isX) {
        // A negative request means none for this axis. The final thumb position is ignored because
        // tracking has already moved the view.
        if (request < 0 || request > kBottom || request == kThumbPosition) return;
        platform::Point moved{0, 0};
        const int sign = (request == kLineUp || request == kPageUp) ? -1 : 1;
        switch (request) {
            case kLineUp:
            case kLineDown:
                result |= ScrollByAmount(isX ? sign * a.line : 0, isX ? 0 : sign * a.line, false, &moved);
                break;
            case kPageUp:
            case kPageDown:
                result |= ScrollByAmount(isX ? sign * a.page : 0, isX ? 0 : sign * a.page, false, &moved);
                break;
            case kThumbTrack: {
                const int units = thumb - a.position;
                result |= ScrollByAmount(isX ? units : 0, isX ? 0 : units, true, &moved);
                break;
            }
            case kTop: {
                const int units = -a.position;
                if (a.offset != 0 && units == 0) {  // already at unit 0: clear the offset
                    result |= ScrollByAmount(isX ? -a.offset : 0, isX ? 0 : -a.offset, false, &moved);
                } else {
                    result |= ScrollByAmount(isX ? units : 0, isX ? 0 : units, true, &moved);
                }
                break;
            }
            case kBottom: {
                // Even with 0 units to go this is not idle: the absolute move still sets the end
                // offset if the view stood short of it.
                const int units = a.limit() - a.position;
                result |= ScrollByAmount(isX ? units : 0, isX ? 0 : units, true, &moved);
                break;
            }
        }
        total.x += moved.x;
        total.y += moved.y;
    };
    apply(m_x, horizontal, thumbX, true);
    apply(m_y, vertical, thumbY, false);
    if (scrolled) *scrolled = total;
    return result;
}

// Works through a relative pixel move, so a target outside the score stops at the nearer end.
void ViewScroller::ScrollToTruePosition(int x, int y, platform::Point* scrolled) {
    const platform::Point now = GetTrueScrollPosition();
    ScrollByAmount(x - now.x, y - now.y, false, scrolled);
}

void ViewScroller::CenterOnPoint(platform::Point previousExtent, platform::Point previousTrue,
                                 std::optional<platform::Point> hint) {
    // The hint, like the computed centre, is in pixels of the previous extent; both are scaled to
    // the new one below.
    const platform::Point centre =
        hint ? *hint : platform::Point{previousTrue.x + m_x.client / 2, previousTrue.y + m_y.client / 2};
    auto centreAxis = [](ScrollAxis& a, int c, int previous) {
        if (a.client >= a.extent) return;
        // Nothing was scrolled on this axis before: its centre lay past the score (the window was
        // larger), so the view stays at the score's start instead of jumping into its middle.
        if (previous <= a.client) {
            a.position = 0;
            a.offset = 0;
            return;
        }
        // The product is taken in 64 bits, since 40000 times 60000 already overflows an int, and
        // half the divisor rounds to nearest. Going from extent 1000 to 2000 with a client of 400
        // and an old position of 300, the centre 500 becomes 1000 and the target 800.
        const long long scaled = previous > 0 ? (static_cast<long long>(c) * a.extent + previous / 2) / previous : c;
        // Kept inside the score: the centre of a small score near its end cannot scroll past it.
        const int target = std::clamp(static_cast<int>(scaled) - a.client / 2, 0, a.extent - a.client);
        a.position = std::min(target / a.factor, a.limit());
        a.offset = target - a.position * a.factor;
        if (a.position == a.limit()) a.offset = std::min(a.offset, a.endOffset());
    };
    centreAxis(m_x, centre.x, previousExtent.x);
    centreAxis(m_y, centre.y, previousExtent.y);
}

}  // namespace view
