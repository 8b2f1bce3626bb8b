// Curve arithmetic shared by ties, slurs and curved tuplet brackets.
//
// Control points: the apex A stands on the perpendicular through the chord's midpoint, 0.4 chord
// lengths to the left of the direction of travel; p1 and p2 stand the fraction t of the way from
// each end toward A, with t = K / chord (K 140 for ties, 130 otherwise) capped at 0.6 (ties) or
// 0.5. Long curves thus keep a constant height; short ones stand at a fixed share of the apex.
#include "model/layout/curves.h"

#include <cmath>
#include <cstdlib>

namespace model {
namespace {

constexpr double kApexShare = 0.4;        // apex distance from the chord, in chord lengths
constexpr double kTieReach = 140.0;       // units along the chord a tie's control points reach
constexpr double kCurveReach = 130.0;     // the same for slurs and brackets
constexpr double kTieLimit = 0.6;         // largest share of the way to the apex, ties
constexpr double kCurveLimit = 0.5;       // the same for slurs and brackets
// Ties between 0.1 and 1 are flattened onto 0.1 + (t - 0.1) x 4/9, keeping short ties low.
constexpr double kTieFlatten = 0.4444444444444445;
constexpr int kMinSteps = 100;            // samples of any curve
constexpr int kStepsPerUnit = 20;         // further samples per unit of thickness or tolerance

// Whether the segment from a to b meets the vertical line at x.
bool crosses(double a, double b, double x) { return (a - x) * (b - x) <= 0.0; }

}  // namespace

int RoundHalfUp(double v) {
    const double t = std::trunc(v);
    return int(t) + (v - t >= 0.5 ? 1 : 0);
}

int SignOf(double x) { return x > 0.0 ? 1 : x < 0.0 ? -1 : 0; }

int RoundWithCarry(double x, double* carry) {
    const double v = x + (carry ? *carry : 0.0);
    const double t = std::trunc(v);
    const double chosen = (v - t) >= (t + 1.0 - v) ? t + 1.0 : t;
    if (carry) *carry = chosen - x;
    return int(chosen);
}

int ComputeCurveControlPoints(BezierCurve* curve, int tie) {
    if (!curve || curve->degenerate()) return 0;
    const platform::Point p0 = curve->p0;
    const platform::Point p3 = curve->p3;
    const double dx = double(p3.x - p0.x);
    const double dy = double(p3.y - p0.y);
    const int ax = (p0.x + p3.x) / 2 + RoundHalfUp(kApexShare * dy);
    const int ay = (p0.y + p3.y) / 2 - RoundHalfUp(kApexShare * dx);
    double t = (tie ? kTieReach : kCurveReach) / std::sqrt(dx * dx + dy * dy);
    if (tie && t > 0.1 && t < 1.0) t = (t - 0.1) * kTieFlatten + 0.1;
    const double limit = tie ? kTieLimit : kCurveLimit;
    if (t >= limit) t = limit;
    curve->p1 = {int(std::trunc(t * (ax - p0.x) + p0.x)), int(std::trunc(t * (ay - p0.y) + p0.y))};
    curve->p2 = {int(std::trunc(t * (ax - p3.x) + p3.x)), int(std::trunc(t * (ay - p3.y) + p3.y))};
    return 1;
}

void ComputeCurvePoints(int x0, int y0, int x3, int y3, int below, platform::Point* c1, platform::Point* c2,
                        int tie) {
    if (!c1 || !c2) return;
    if (x0 == x3 && y0 == y3) {
        *c1 = {x0, y0};
        *c2 = {x3, y3};
        return;
    }
    // A curve bulges left of its travel: drawn right to left it bulges below.
    const bool reversed = (below && x0 < x3) || (!below && x3 < x0);
    BezierCurve c;
    c.p0 = reversed ? platform::Point{x3, y3} : platform::Point{x0, y0};
    c.p3 = reversed ? platform::Point{x0, y0} : platform::Point{x3, y3};
    ComputeCurveControlPoints(&c, tie);
    *c1 = reversed ? c.p2 : c.p1;
    *c2 = reversed ? c.p1 : c.p2;
}

int CurveStepCount(int value) { return value * kStepsPerUnit > kMinSteps ? value * kStepsPerUnit : kMinSteps; }

CurveSampler::CurveSampler(const BezierCurve& k, int steps) : m_steps(steps), m_x(k.p0.x), m_y(k.p0.y) {
    const double n = steps;
    const double n2 = n * n;
    const double n3 = n2 * n;
    const double cx = 3.0 * (k.p1.x - k.p0.x), cy = 3.0 * (k.p1.y - k.p0.y);
    const double bx = 3.0 * (k.p2.x - 2.0 * k.p1.x + k.p0.x), by = 3.0 * (k.p2.y - 2.0 * k.p1.y + k.p0.y);
    const double ax = k.p3.x - k.p0.x + 3.0 * (k.p1.x - k.p2.x), ay = k.p3.y - k.p0.y + 3.0 * (k.p1.y - k.p2.y);
    m_d1x = ax / n3 + bx / n2 + cx / n;
    m_d1y = ay / n3 + by / n2 + cy / n;
    m_d2x = 6.0 * ax / n3 + 2.0 * bx / n2;
    m_d2y = 6.0 * ay / n3 + 2.0 * by / n2;
    m_d3x = 6.0 * ax / n3;
    m_d3y = 6.0 * ay / n3;
}

void CurveSampler::step() {
    m_x += m_d1x;
    m_y += m_d1y;
    m_d1x += m_d2x;
    m_d1y += m_d2y;
    m_d2x += m_d3x;
    m_d2y += m_d3y;
}

int HitTestCurve(platform::Point point, const BezierCurve* curve, int tolerance) {
    if (!curve || tolerance <= 0 || curve->degenerate()) return 0;
    CurveSampler s(*curve, CurveStepCount(tolerance));
    const double px = point.x, py = point.y;
    for (int i = 0; i < s.steps(); ++i) {
        const double x1 = s.x(), y1 = s.y();
        s.step();
        const double x2 = s.x(), y2 = s.y();
        if (!crosses(x1, x2, px)) continue;
        if (std::abs(x2 - x1) <= 1.0) {
            const double lo = y1 < y2 ? y1 : y2, hi = y1 < y2 ? y2 : y1;
            if (std::abs(py - y1) <= tolerance || std::abs(py - y2) <= tolerance || (lo <= py && py <= hi))
                return 1;
        } else {
            const double y = y1 + (y2 - y1) * (px - x1) / (x2 - x1);
            if (std::abs(py - y) <= tolerance) return 1;
        }
    }
    return 0;
}

int CurveYAtX(int x, const BezierCurve& curve, int samples) {
    if (curve.degenerate()) return curve.p0.y;
    CurveSampler s(curve, CurveStepCount(samples));
    for (int i = 0; i < s.steps(); ++i) {
        const double x1 = s.x(), y1 = s.y();
        s.step();
        const double x2 = s.x(), y2 = s.y();
        if (!crosses(x1, x2, x)) continue;
        if (std::abs(x2 - x1) <= 1.0) return int(std::trunc((y1 + y2) / 2.0));
        return int(std::trunc(y1 + (y2 - y1) * (x - x1) / (x2 - x1)));
    }
    return curve.p0.y;
}

}  // namespace model
