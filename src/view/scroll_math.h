// The score view's scroll arithmetic. A zoomed score can be far longer than a scroll bar counts
// (32,767 positions), so the view scrolls in units of `factor` pixels and keeps the pixels beyond
// the unit position as a sub-unit offset; the last unit may be shorter (`remainder`), so that the
// view stops exactly at the end of the score. Every position of the view goes through here.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/geometry.h"
#include "platform/zoom_ratio.h"

namespace view {

enum ScrollRequest {
    kLineUp = 0, kLineDown = 1, kPageUp = 2, kPageDown = 3,
    kThumbPosition = 4, kThumbTrack = 5, kTop = 6, kBottom = 7,
};

struct ScrollAxis {
    int factor = 1;     // pixels per unit, at least 1
    int offset = 0;     // pixels scrolled beyond the unit position, 0 <= offset < factor
    int remainder = 0;  // pixel length of the last unit
    int position = 0;   // unit position of the scroll bar
    int range = 0;      // units; the bar's limit is range - client
    int client = 0;     // client size in pixels
    int extent = 0;     // zoomed extent in pixels
    int page = 20;      // page and line steps in pixels
    int line = 10;
    bool enabled = true;

    int limit() const { return range > client ? range - client : 0; }
    // The offset at the limit: the last unit's length, none when the score fits the client.
    int endOffset() const { return extent > client ? remainder : 0; }
    int truePosition() const { return position * factor + offset; }
    // Added to a scroll-bar position (in units counted as pixels) it gives the true position.
    int correction() const { return position * (factor - 1) + offset; }
};

class ViewScroller {
public:
    void setClientSize(int width, int height);
    // Sets the extent from a size in score units; answers the zoomed size in pixels.
    platform::Point SetScrollExtent(int width, int height, const platform::ZoomRatio& zoom);
    // Relative pixel amounts, or (absolute) unit steps from the current position. Answers 1 when
    // it scrolled or may scroll, 0 when an absolute move changes nothing. `scrolled` receives the
    // pixels the content moved (positive: content moved right/down).
    int ScrollByAmount(int dx, int dy, bool absolute, platform::Point* scrolled = nullptr);
    // A scroll-bar request per axis (-1: none); `thumb` is the thumb-track unit position.
    int OnScroll(int horizontal, int vertical, int thumbX = 0, int thumbY = 0, platform::Point* scrolled = nullptr);
    void ScrollToTruePosition(int x, int y, platform::Point* scrolled = nullptr);
    // After an extent change: keeps the hint point, or else the previous centre of the client, at
    // the centre.
    void CenterOnPoint(platform::Point previousExtent, platform::Point previousTrue,
                       std::optional<platform::Point> hint = std::nullopt);

    platform::Point GetTrueScrollPosition() const { return {m_x.truePosition(), m_y.truePosition()}; }
    platform::Point GetScrollCorrection() const { return {m_x.correction(), m_y.correction()}; }
    platform::Point GetZoomedExtent() const { return {m_x.extent, m_y.extent}; }
    const ScrollAxis& x() const { return m_x; }
    const ScrollAxis& y() const { return m_y; }
    void setEnabled(bool horizontal, bool vertical) { m_x.enabled = horizontal, m_y.enabled = vertical; }

private:
    ScrollAxis m_x, m_y;
};

}  // namespace view
