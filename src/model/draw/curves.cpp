#include "model/draw/curves.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/draw/draw_primitives.h"
#include "model/draw/record_frame.h"
#include "model/score_model.h"
#include "store/column_records.h"
#include "store/short_rect.h"

namespace model::draw {
namespace {

struct Edge {
    platform::Point a, b;
};

// The band's width factor at step i of n: a quarter of the full profile at the ends, growing
// linearly to 0.8 in the middle.
double profile(int i, int n) {
    const double half = n / 2.0;
    return std::min(0.8, std::max(n / 8.0, half - std::abs(half - i)) / half);
}

// Keeps the rounded distance of the two edge points on one axis at the rounded true distance:
// too close, the point nearer the centre moves one unit outward; too far, the farther one moves
// one unit inward. On equal distances `b` counts as the nearer one.
void balance(int& a, int& b, double centre, double trueDistance) {
    const int want = RoundHalfUp(std::abs(trueDistance));
    const int have = std::abs(a - b);
    if (have == want) return;
    const bool bNearer = std::abs(b - centre) <= std::abs(a - centre);
    int& nearer = bNearer ? b : a;
    int& farther = bNearer ? a : b;
    const int away = nearer == farther ? (bNearer ? -1 : 1) : (nearer > farther ? 1 : -1);
    if (have < want) nearer += away;
    else farther += farther > nearer ? -1 : 1;
}

}  // namespace

int DrawCurve(Painter& p, const BezierCurve* curve, int thickness, bool filled) {
    if (!curve || thickness <= 0 || curve->degenerate()) return 0;
    if (thickness == 1) {
        p.polyBezier({curve->p0, curve->p1, curve->p2, curve->p3});
        return 1;
    }
    const int n = CurveStepCount(thickness);
    CurveSampler s(*curve, n);
    const Colour colour = p.pen().colour;
    const Brush oldBrush = p.selectBrush({colour, false});
    const Pen oldPen = p.selectPen({colour, 0, false});
    p.moveTo(RoundHalfUp(s.x()), RoundHalfUp(s.y()));
    double carry = 0;
    double offX = 0, offY = 0;               // the offset of the previous step
    double lastUx = 0, lastUy = 0, lastW = -10;
    platform::Point lastCentre{RoundHalfUp(s.x()), RoundHalfUp(s.y())};
    Edge prev{lastCentre, lastCentre};
    // The filled band is one polygon: one edge forward, the other back, so that a page of slurs
    // is a few hundred fills rather than tens of thousands.
    std::vector<platform::Point> forward{prev.a}, back{prev.b};
    for (int i = 0; i <= n; ++i) {
        const double w = profile(i, n) * thickness * 1.25;
        const double tx = s.dx(), ty = s.dy();
        const double len = std::hypot(tx, ty);
        if (len >= 0.0001) {
            const double ux = tx / len, uy = ty / len;
            const bool turned = std::abs(ux * lastUy - uy * lastUx) >= 0.03 || std::abs(w - lastW) >= 1;
            const bool last = i >= n - 1;
            if (turned || last) {
                const platform::Point centre{RoundHalfUp(s.x()), RoundWithCarry(s.y(), &carry)};
                if (last || std::abs(centre.x - lastCentre.x) > 1 || std::abs(centre.y - lastCentre.y) > 1) {
                    Edge e{centre, centre};
                    if (i == n) {
                        e = {curve->p3, curve->p3};
                    } else if (w > 0.3) {
                        e.a = {RoundHalfUp(s.x() + offX), RoundHalfUp(s.y() + offY)};
                        e.b = {RoundHalfUp(s.x() - offX), RoundHalfUp(s.y() - offY)};
                        balance(e.a.x, e.b.x, s.x(), 2 * offX);
                        balance(e.a.y, e.b.y, s.y(), 2 * offY);
                    }
                    if (filled) {
                        forward.push_back(e.a);
                        back.push_back(e.b);
                    } else {
                        p.moveTo(prev.a.x, prev.a.y);
                        p.lineTo(e.a.x, e.a.y);
                        p.moveTo(prev.b.x, prev.b.y);
                        p.lineTo(e.b.x, e.b.y);
                        if (i == n) p.lineTo(e.a.x, e.a.y);
                    }
                    prev = e;
                    lastCentre = centre;
                    lastUx = ux;
                    lastUy = uy;
                    lastW = w;
                }
            }
            offX = ty * w / (2 * len);
            offY = -tx * w / (2 * len);
        }
        if (i < n) s.step();
    }
    if (filled) {
        forward.insert(forward.end(), back.rbegin(), back.rend());
        p.polygon(forward);
    }
    p.selectPen(oldPen);
    p.selectBrush(oldBrush);
    return 1;
}

int DrawCurveAcross(Painter& p, const platform::Rect& rect, bool reversed, int thickness) {
    thickness = std::max(thickness, 1);
    BezierCurve c;
    const platform::Point a{rect.left, rect.top}, b{rect.right, rect.bottom};
    c.p0 = reversed ? b : a;
    c.p3 = reversed ? a : b;
    if (!ComputeCurveControlPoints(&c, 0)) return 0;
    if (!DrawCurve(p, &c, thickness, true)) return 0;
    return CurveYAtX((c.p0.x + c.p3.x) >> 1, c, thickness);
}

int DrawTieOrSlur(ScoreModel& model, int row, Painter& p, int record, const StaffMetrics& m) {
    RecordFrame f;
    if (!BeginRecord(model, row, p, record, m, f)) return 1;
    const store::CurveRec r(f.record);
    // Points 0 and 1, 2 and 3, scaled as rectangles.
    platform::Rect first{r.pointX(0), r.pointY(0), r.pointX(1), r.pointY(1)};
    platform::Rect second{r.pointX(2), r.pointY(2), r.pointX(3), r.pointY(3)};
    m.ScaleRect(first);
    m.ScaleRect(second);
    first.offset(m.zoomedLeft, m.zoomedTop);
    second.offset(m.zoomedLeft, m.zoomedTop);
    BezierCurve c;
    c.p0 = {first.left, first.top};
    c.p1 = {first.right, first.bottom};
    c.p2 = {second.left, second.top};
    c.p3 = {second.right, second.bottom};
    const bool slur = r.isSlur();
    const int d = m.zoomedLineThickness, q = d / 4;
    const int D = slur ? (d + q) * 5 : (d - q) * 5;
    const int thickness = std::max(D / 4, 1);
    // A Bezier curve lies inside the box of its control points: widened by the band and the
    // shaping handles, that box holds all its ink, whatever the record's own box says.
    const int reach = thickness + 4;
    if (!p.rectVisible({std::min({c.p0.x, c.p1.x, c.p2.x, c.p3.x}) - reach,
                        std::min({c.p0.y, c.p1.y, c.p2.y, c.p3.y}) - reach,
                        std::max({c.p0.x, c.p1.x, c.p2.x, c.p3.x}) + reach,
                        std::max({c.p0.y, c.p1.y, c.p2.y, c.p3.y}) + reach}))
        return 1;
    const Pen old = p.selectPen({f.colour, 0, false});
    const bool shaping = model.m_bEditShape != 0;
    if (DrawCurve(p, &c, thickness, !shaping) && shaping) {
        p.moveTo(c.p0.x, c.p0.y);
        p.lineTo(c.p1.x, c.p1.y);
        p.moveTo(c.p2.x, c.p2.y);
        p.lineTo(c.p3.x, c.p3.y);
        DrawHandle(p, c.p1.x, c.p1.y);
        DrawHandle(p, c.p2.x, c.p2.y);
        if (slur) {
            DrawHandle(p, c.p0.x, c.p0.y);
            DrawHandle(p, c.p3.x, c.p3.y);
        }
    }
    p.selectPen(old);
    return 1;
}

}  // namespace model::draw
