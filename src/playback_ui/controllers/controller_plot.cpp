/*
 * Converts between plot pixels and curve coordinates and turns a mouse drag into curve edits. The
 * press, each move and the release end in DrawStroke, which runs from the last pixel to the new
 * one, so a drag is a chain of short strokes. The ranges and the plot rectangle have to be set
 * first: with an empty rectangle PixelToValue refuses every pixel, and neither a press nor a
 * stroke has an effect.
 */
#include "playback_ui/controllers/controller_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace playback_ui {
namespace {

// x + 0.5 truncated toward zero, as every value of the plot is rounded.
int roundHalfUp(double v) { return static_cast<int>(v + 0.5); }

}  // namespace

void CGrCtPlot::SetRanges(double xLow, double xHigh, int valueLow, int valueHigh) {
    m_xLow = xLow;
    m_xHigh = xHigh;
    m_valueLow = valueLow;
    m_valueHigh = valueHigh;
    m_curve.SetXRange(xLow, xHigh);
    m_curve.SetValueRange(valueLow, valueHigh);
}

// Both edges count as inside, and a refused pixel leaves x and value untouched. In a plot from 0
// to 100 with values 0 to 127, row 50 gives 63.5, which rounds to 64.
bool CGrCtPlot::PixelToValue(int px, int py, double& x, int& value) const {
    if (m_plot.right <= m_plot.left || m_plot.bottom <= m_plot.top) return false;
    if (px < m_plot.left || px > m_plot.right || py < m_plot.top || py > m_plot.bottom) return false;
    x = m_xLow + (m_xHigh - m_xLow) * (px - m_plot.left) / (m_plot.right - m_plot.left);
    value = roundHalfUp(m_valueLow + double(m_valueHigh - m_valueLow) * (m_plot.bottom - py) /
                                         (m_plot.bottom - m_plot.top));
    x = std::clamp(x, std::min(m_xLow, m_xHigh), std::max(m_xLow, m_xHigh));
    value = std::clamp(value, std::min(m_valueLow, m_valueHigh), std::max(m_valueLow, m_valueHigh));
    return true;
}

int CGrCtPlot::XToPixel(double x) const {
    if (m_xHigh == m_xLow) return m_plot.left;
    return roundHalfUp((m_plot.right - m_plot.left) * (x - m_xLow) / (m_xHigh - m_xLow) + m_plot.left);
}

int CGrCtPlot::ValueToPixel(int value) const {
    if (m_valueHigh == m_valueLow) return m_plot.bottom;
    return m_plot.bottom -
           roundHalfUp(double(m_plot.bottom - m_plot.top) * (value - m_valueLow) / (m_valueHigh - m_valueLow));
}

int CGrCtPlot::clampX(int px) const { return std::clamp(px, m_plot.left, std::max(m_plot.left, m_plot.right)); }
int CGrCtPlot::clampY(int py) const { return std::clamp(py, m_plot.top, std::max(m_plot.top, m_plot.bottom)); }

void CGrCtPlot::DrawStroke(int x1, int y1, int x2, int y2) {
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    double X1 = 0, X2 = 0;
    int A = 0, B = 0;
    // One end outside the plot drops the whole stroke. Move clamps its pixel beforehand, so a drag
    // past the edge still draws along it.
    if (!PixelToValue(x1, y1, X1, A) || !PixelToValue(x2, y2, X2, B)) return;
    // The curve's own calls mark it modified whether or not a value changed; a stroke marks it
    // only when one did, so that a drag over what is there already commits nothing.
    const bool wasModified = m_curve.Modified();
    const std::vector<CGrCtPoint> old = m_curve.Points();
    if (!m_insert) {
        // A bar is hit where it is drawn: an end within half a pixel of a point takes its x.
        const double halfPixel =
            m_plot.right > m_plot.left ? std::fabs(m_xHigh - m_xLow) / (m_plot.right - m_plot.left) / 2 : 0.0;
        // With an x range of 1000 over 200 pixels a pixel is 5 units and half of one 2.5: an end
        // at 500 takes over a point at 502, but not one at 503.
        for (const CGrCtPoint& p : m_curve.Points()) {
            if (std::fabs(p.x - X1) <= halfPixel) X1 = p.x;
            if (std::fabs(p.x - X2) <= halfPixel) X2 = p.x;
        }
        m_curve.SetLinear(X1, X2, A, B);
    } else {
        m_curve.RemoveRange(X1, X2);
        // Read after the removal, so the old points of the span have no part in it; a point is set
        // only where the stroke departs from this value.
        const int before = m_curve.ValueAt(X1, m_curve.DefaultValue());
        if (A != B && x1 != x2) {
            int previous = before;
            // Walks the pixel columns and sets a point only where the value changes. A stroke from
            // row 10 to row 12 over four pixels passes rows 10, 11, 11, 12, 12, so it adds three
            // points at most.
            for (int px = x1; px <= x2; ++px) {
                const int py = roundHalfUp(y1 + double(y2 - y1) * (px - x1) / (x2 - x1));
                double x = 0;
                int v = 0;
                if (!PixelToValue(px, py, x, v) || v == previous) continue;
                m_marked = m_curve.SetPoint(x, v, kDrawnPoint);
                previous = v;
            }
        } else if (A != before) {
            m_marked = m_curve.SetPoint(X1, A, kDrawnPoint);
        }
    }
    const std::vector<CGrCtPoint>& now = m_curve.Points();
    // Curves of different length compare unequal here too, so an added or removed point counts as
    // a change. Flags are left out: kDrawnPoint alone does not make the curve modified.
    const bool same = std::equal(old.begin(), old.end(), now.begin(), now.end(), [](const auto& a, const auto& b) {
        return a.x == b.x && a.value == b.value;
    });
    m_curve.SetModified(wasModified || !same);
}

bool CGrCtPlot::Press(int px, int py, bool shift) {
    double x = 0;
    int v = 0;
    if (!PixelToValue(px, py, x, v)) return false;
    (void)shift;
    m_dragging = true;
    m_lastX = px;
    m_lastY = py;
    m_marked = -1;
    DrawStroke(px, py, px, py);
    return true;
}

void CGrCtPlot::Move(int px, int py, bool shift) {
    if (!m_dragging) return;
    px = clampX(px);
    py = clampY(py);
    // The row is held when exactly one of straight mode and Shift is on. m_lastY is then stored
    // back unchanged, so the row lasts until Shift changes.
    if (m_straight != shift) py = m_lastY;
    DrawStroke(m_lastX, m_lastY, px, py);
    m_lastX = px;
    m_lastY = py;
}

bool CGrCtPlot::Release(int px, int py, bool shift) {
    if (!m_dragging) return false;
    Move(px, py, shift);
    m_dragging = false;
    // Also true when the curve was already modified before this drag, since DrawStroke keeps an
    // earlier mark.
    return m_curve.Modified();
}

std::optional<std::string> CGrCtPlot::CursorReport(int px, int py) {
    double x = 0;
    int v = 0;
    const bool inside = PixelToValue(px, py, x, v);
    const int xi = inside ? roundHalfUp(x) : 0;
    // Compares the rounded x, so movement within one unit reports nothing new. The first call has
    // nothing to compare with and always answers.
    if (m_reported && inside == m_reportedInside && (!inside || (xi == m_reportedX && v == m_reportedValue)))
        return std::nullopt;
    m_reported = true;
    m_reportedInside = inside;
    m_reportedX = xi;
    m_reportedValue = v;
    if (!inside) return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "%d,%d", xi, v);
    return std::string(text);
}

}  // namespace playback_ui
