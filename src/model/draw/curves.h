// Ties, slurs and the curves of curved tuplet brackets, drawn from the cubic curves of the layout
// (model/layout/curves.h): one Bezier call for hairline curves, a rasterised band that swells
// toward the middle for thicker ones, the same on screen, paper and PDF.
#pragma once

#include "model/layout/curves.h"
#include "model/painter.h"
#include "model/staff_metrics.h"

namespace model {
class ScoreModel;
}

namespace model::draw {

// Draws the curve (device units) with the pen's colour; thickness 1 as one Bezier, thicker as a
// band a quarter of `thickness` x 1.25 wide at the ends and 0.8 of it in the middle, filled (one
// polygon) or as its two edges. 0 for a null curve, a thickness below 1 or equal ends; else 1.
int DrawCurve(Painter& p, const BezierCurve* curve, int thickness, bool filled);
// A slur-shaped curve along the rectangle's diagonal from (left, top) to (right, bottom), or run
// the other way with `reversed` so that it bulges to the other side. The curve's y at the middle
// of its ends, or 0 when nothing was drawn.
int DrawCurveAcross(Painter& p, const platform::Rect& rect, bool reversed, int thickness);
// A "tieb", "tie-", "slur" or "slu-" record from the four points it stores. 1.
int DrawTieOrSlur(ScoreModel& model, int row, Painter& p, int record, const StaffMetrics& m);

}  // namespace model::draw
