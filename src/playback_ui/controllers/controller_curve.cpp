/*
 * Edits and samples a curve kept as a vector of points. SetPoint's ordered insertion is what lets
 * ValueAt stop at the first point right of x, so code that changes x values must keep that order.
 * CopyFrom does so by scaling the points evenly onto the other x range.
 */
#include "playback_ui/controllers/controller_curve.h"

#include <cmath>

namespace playback_ui {

int CGrCtCurve::SetPoint(double x, int value, std::uint8_t flags) {
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        if (std::fabs(m_points[i].x - x) < m_tolerance) {
            m_points[i].value = value;
            m_points[i].flags = flags;
            return static_cast<int>(i);
        }
    }
    std::size_t at = 0;
    while (at < m_points.size() && m_points[at].x <= x) ++at;
    CGrCtPoint p;
    p.x = x;
    p.value = value;
    p.flags = flags;
    m_points.insert(m_points.begin() + static_cast<std::ptrdiff_t>(at), p);
    m_modified = true;
    return static_cast<int>(at);
}

int CGrCtCurve::ValueAt(double x, int fallback, int index) const {
    // An index takes precedence over x; one past the end gives the fallback.
    if (index >= 0) return index < static_cast<int>(m_points.size()) ? m_points[std::size_t(index)].value : fallback;
    int value = fallback;
    for (const CGrCtPoint& p : m_points) {
        if (p.x > x) break;
        value = p.value;
    }
    return value;
}

int CGrCtCurve::RemoveRange(double x1, double x2) {
    const auto old = m_points.size();
    std::erase_if(m_points, [&](const CGrCtPoint& p) { return p.x >= x1 && p.x <= x2; });
    m_modified = true;
    return static_cast<int>(old - m_points.size());
}

void CGrCtCurve::SetLinear(double x1, double x2, int y1, int y2) {
    if (std::fabs(x2 - x1) < m_tolerance) {
        // Too narrow to slope: the range is widened to catch the point under it.
        x1 -= m_tolerance / 2;
        // Half a tolerance on each side leaves the range wider than zero, so the division below is
        // defined.
        x2 += m_tolerance / 2;
    }
    for (CGrCtPoint& p : m_points) {
        if (p.x < x1 || p.x > x2) continue;
        // With y from 10 to 20 over x from 0 to 4, a point at 1 gets 12.5 + 0.5, cut to 13.
        p.value = y1 == y2 ? y1 : static_cast<int>(y1 + (p.x - x1) * (y2 - y1) / (x2 - x1) + 0.5);
    }
    m_modified = true;
}

void CGrCtCurve::CopyFrom(const CGrCtCurve& other) {
    m_valueLow = other.m_valueLow;
    m_valueHigh = other.m_valueHigh;
    m_modified = other.m_modified;
    m_tolerance = other.m_tolerance;
    m_points = other.m_points;
    const bool sameRange = other.m_xLow == m_xLow && other.m_xHigh == m_xHigh;
    if (sameRange || m_points.size() < 2) return;
    const double from = other.m_xHigh - other.m_xLow;
    // A point at 40 in 0..100 lands at 20 in 0..50.
    for (CGrCtPoint& p : m_points)
        p.x = from != 0.0 ? m_xLow + (p.x - other.m_xLow) * (m_xHigh - m_xLow) / from : m_xLow;
    // Set outright, so that rounding cannot leave the ends off the range.
    m_points.front().x = m_xLow;
    m_points.back().x = m_xHigh;
}

double CGrCtCurve::PointX(int i) const {
    return i >= 0 && i < static_cast<int>(m_points.size()) ? m_points[std::size_t(i)].x : 0.0;
}

}  // namespace playback_ui
