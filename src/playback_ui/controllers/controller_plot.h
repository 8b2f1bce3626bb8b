// CGrCtPlot: what a controller window does with its curve, without the window. It maps the curve
// onto the plot rectangle (x across, the largest value at the top), turns a mouse drag into curve
// edits, and says what the status bar shows under the pointer. The window (CGrCtWnd) forwards its
// mouse events here and commits when a drag ends with the curve modified.
#pragma once

#include <optional>
#include <string>

#include "platform/geometry.h"
#include "playback_ui/controllers/controller_curve.h"

namespace playback_ui {

class CGrCtPlot {
public:
    // Flag of a point drawn with the mouse and not committed yet.
    static constexpr std::uint8_t kDrawnPoint = 4;

    // The curve's ranges; the view shows all of them.
    void SetRanges(double xLow, double xHigh, int valueLow, int valueHigh);
    // Insert mode (tempo) redraws the curve over the dragged span; revalue mode (velocity) only
    // gives the existing points new values. Straight-line mode keeps a drag at its first value
    // (Shift inverts it).
    void SetStyle(bool insertMode, bool straightLine) {
        m_insert = insertMode;
        m_straight = straightLine;
    }
    bool InsertMode() const { return m_insert; }
    // The plot rectangle in client pixels (right and bottom exclusive of nothing: the mapping
    // uses them as the ends of the ranges).
    void SetPlotRect(const platform::Rect& rect) { m_plot = rect; }
    const platform::Rect& PlotRect() const { return m_plot; }

    CGrCtCurve& Curve() { return m_curve; }
    const CGrCtCurve& Curve() const { return m_curve; }

    // Pixel to curve x and value (rounded, clamped into the ranges); nothing outside the plot.
    bool PixelToValue(int px, int py, double& x, int& value) const;
    int XToPixel(double x) const;
    int ValueToPixel(int value) const;

    // The mouse: a press inside the plot starts a drag (and draws to the same point); moves draw
    // from the last pixel to the new one, clamped into the plot; the release draws to its point
    // and ends the drag. Release answers true when the curve was modified (the window commits).
    bool Press(int px, int py, bool shift);
    void Move(int px, int py, bool shift);
    bool Release(int px, int py, bool shift);
    bool Dragging() const { return m_dragging; }
    // The index of the point drawn last in a drag (-1 for none).
    int MarkedIndex() const { return m_marked; }

    // One straight stroke from pixel (x1, y1) to (x2, y2), as a drag draws it.
    void DrawStroke(int x1, int y1, int x2, int y2);

    // What the status pane shows for the pointer at (px, py): "x,value" over the plot, an empty
    // text when it left the plot; nothing when that is what was shown last.
    std::optional<std::string> CursorReport(int px, int py);

private:
    int clampX(int px) const;
    int clampY(int py) const;

    CGrCtCurve m_curve;
    platform::Rect m_plot;
    double m_xLow = 0.0, m_xHigh = 0.0;
    int m_valueLow = 0, m_valueHigh = 0;
    bool m_insert = false;
    bool m_straight = false;
    bool m_dragging = false;
    int m_lastX = 0, m_lastY = 0;
    int m_marked = -1;
    bool m_reported = false;
    int m_reportedX = 0, m_reportedValue = 0;
    bool m_reportedInside = false;
};

}  // namespace playback_ui
