// CGrCtCurve: the curve a controller window draws and edits under one staff, points in staff x
// units sorted by x. Two points closer than the x tolerance are the same point.
#pragma once

#include <cstdint>
#include <vector>

namespace playback_ui {

struct CGrCtPoint {
    double x = 0.0;
    int value = 0;
    std::uint8_t flags = 0;
    int pixelX = 0;  // where the window last drew it
    int pixelY = 0;
};

class CGrCtCurve {
public:
    static constexpr double kXTolerance = 1.0 / 256.0;

    void SetXRange(double low, double high) {
        m_xLow = low;
        m_xHigh = high;
    }
    void SetValueRange(int low, int high) {
        m_valueLow = low;
        m_valueHigh = high;
    }
    double XLow() const { return m_xLow; }
    double XHigh() const { return m_xHigh; }
    int DefaultValue() const { return m_default; }
    void SetDefaultValue(int value) { m_default = value; }
    bool Modified() const { return m_modified; }
    void SetModified(bool modified) { m_modified = modified; }

    // Replaces the point within the tolerance of x, or inserts one before the first larger x
    // (marking the curve modified); the point's index.
    int SetPoint(double x, int value, std::uint8_t flags);
    // Index -1: the value of the last point not right of x (`fallback` left of the first point);
    // otherwise that point's value.
    int ValueAt(double x, int fallback, int index = -1) const;
    // Removes the points with x1 <= x <= x2; the count.
    int RemoveRange(double x1, double x2);
    // The points in [x1, x2] on the straight line from y1 to y2, rounded to nearest.
    void SetLinear(double x1, double x2, int y1, int y2);
    // Takes the other's points, value range, modified flag and tolerance; when the x ranges differ,
    // the points are stretched onto this curve's range (ends onto its ends).
    void CopyFrom(const CGrCtCurve& other);
    double PointX(int i) const;
    void Clear() { m_points.clear(); }

    const std::vector<CGrCtPoint>& Points() const { return m_points; }
    std::vector<CGrCtPoint>& Points() { return m_points; }

private:
    std::vector<CGrCtPoint> m_points;
    double m_xLow = 0.0;
    double m_xHigh = 0.0;
    int m_valueLow = 0;
    int m_valueHigh = 0;
    bool m_modified = false;
    int m_default = 0;
    double m_tolerance = kXTolerance;
};

}  // namespace playback_ui
