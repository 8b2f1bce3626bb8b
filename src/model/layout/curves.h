// The arithmetic of the cubic curves of ties, slurs and curved tuplet brackets: the two inner
// control points from the ends, sampling by forward differences, the y of a curve at an x, the
// hit test, and rounding with a carried remainder for rasterising thick curves.
//
// Points are integers: staff-relative unscaled units in the records, zoomed device units while
// drawing. R(v) below is trunc(v) + 1 when the fraction of v is at least 0.5, else trunc(v), so a
// negative v is truncated toward zero.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

namespace model {

// Four points: p0 and p3 the ends, p1 and p2 the inner control points (the layout of four
// consecutive 32-bit (x, y) pairs that a polyline-of-Beziers call takes).
struct BezierCurve {
    platform::Point p0;
    platform::Point p1;
    platform::Point p2;
    platform::Point p3;
    bool degenerate() const { return p0 == p3; }
};

// Sets p1 and p2 from p0 and p3 for a tie (`tie` 1) or a slur or bracket (0). The curve bulges to
// the left of its direction of travel: above a curve drawn left to right. 0 (curve unchanged) for
// a null curve or equal ends, else 1.
int ComputeCurveControlPoints(BezierCurve* curve, int tie);

// The control points of a curve from (x0, y0) to (x3, y3) bulging below (`below` 1) or above:
// c1 next to (x0, y0), c2 next to (x3, y3). Nothing happens when c1 or c2 is null; for equal
// ends both receive the ends themselves.
void ComputeCurvePoints(int x0, int y0, int x3, int y3, int below, platform::Point* c1, platform::Point* c2,
                        int tie);

// Rounds x plus the carry (when given) to the nearer of trunc and trunc + 1 (trunc + 1 on a tie)
// and leaves in the carry the chosen value minus x.
int RoundWithCarry(double x, double* carry);
int SignOf(double x);
// R(v) of the curve arithmetic.
int RoundHalfUp(double v);

// The samples of a curve from p0 to p3 in `steps` equal steps of its parameter, by forward
// differences kept in doubles (the exact sequence the drawing and hit tests rely on).
//   CurveSampler s(curve, n);  s.x(), s.y() is p0;  each s.step() moves one step; n steps end at p3.
class CurveSampler {
public:
    CurveSampler(const BezierCurve& curve, int steps);
    double x() const { return m_x; }
    double y() const { return m_y; }
    // The first difference: the tangent of the current step.
    double dx() const { return m_d1x; }
    double dy() const { return m_d1y; }
    void step();
    int steps() const { return m_steps; }

private:
    int m_steps;
    double m_x, m_y;
    double m_d1x, m_d1y, m_d2x, m_d2y, m_d3x, m_d3y;
};

// The number of steps for a thickness (or a tolerance, or a sample count): max(100, 20 x value).
int CurveStepCount(int value);

// 1 when the point lies within `tolerance` (vertically, at the point's x) of the curve; 0 for a
// null curve, a tolerance of 0 or less or equal ends.
int HitTestCurve(platform::Point point, const BezierCurve* curve, int tolerance);
// The y where the curve first crosses x; p0.y for equal ends or when it never crosses x.
int CurveYAtX(int x, const BezierCurve& curve, int samples);

}  // namespace model
