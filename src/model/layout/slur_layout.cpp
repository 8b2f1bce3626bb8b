// The curve of a slur over the columns it spans: ends one line space below (or above) the first
// and last column, control points from the curve arithmetic, the box around all four points, and
// the anchors that tie the record pair to its columns.
#include <algorithm>
#include <cstring>

#include "model/layout/curves.h"
#include "model/layout/layout_common.h"
#include "model/layout/slur_layout.h"
#include "model/score_model.h"
#include "model/staff_metrics.h"
#include "store/column_records.h"
#include "store/score_levels.h"

namespace model {

using namespace layout;

namespace {
constexpr int kCurveRecordSize = store::CurveRec::kLength;
}

int FindColumnsInRect(ScoreModel& model, int row, const store::ShortRect& area) {
    store::StaffBlockRef b = rowBlock(model, row);
    // 0xFFFF stands for "none" in both halves, so an area that touches no column answers
    // 0xFFFFFFFF, which is -1 as an int.
    int first = 0xFFFF, last = 0xFFFF;
    if (b) {
        const platform::Rect a{area.left, area.top, area.right, area.bottom};
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
            if (!isColumn(tagAt(b, off))) continue;
            const store::ShortRect c = store::ColumnRec(b.record(off)).box();
            if (a.intersected({c.left, c.top, c.right, c.bottom}).isEmpty()) continue;
            if (first == 0xFFFF) first = off;
            last = off;
        }
    }
    // The first column goes in the low half and the last in the high half: columns at 40 and 200
    // give 200 * 65536 + 40 = 13107240. The shift is done unsigned because an offset of 0x8000 or
    // more would reach the sign bit.
    return int(std::uint32_t(last) << 16 | std::uint32_t(first));
}

int ScoreModel::LayoutSlurCurve(int slur, int continuation, const store::ShortRect& area, int side,
                                const store::ShortRect* ends, const store::ShortRect* controls) {
    if (slur < 0) return -1;
    const StaffMetrics m = ComputeStaffMetrics(*this, store::kEditRow, nullptr);
    store::StaffBlockRef b = rowBlock(*this, store::kEditRow);
    if (!b || !store::streams::tagAt(b, slur, kSlur) || !store::streams::tagAt(b, continuation, kSlurCont))
        return -1;
    const store::SlurRec rec(b.record(slur));
    const store::SlurContRec cont(b.record(continuation));
    // Both records must hold a full curve record, since the points are written into the first and
    // that many bytes are then copied over the second.
    if (rec.length() < kCurveRecordSize || cont.length() < kCurveRecordSize) return -1;
    const int s = m.lineSpacing;

    platform::Point e1, e2;
    bool below;
    if (ends) {
        e1 = {ends->left, ends->top};
        e2 = {ends->right, ends->bottom};
        // With given ends there is no fallback to the old box: a side of 0 counts as above.
        below = side > 0;
    } else {
        const int found = FindColumnsInRect(*this, store::kEditRow, area);
        const int first = found & 0xFFFF, last = (found >> 16) & 0xFFFF;
        // A slur needs two different columns. This is decided before anything is written, so a
        // refused slur keeps its old curve.
        if (first == 0xFFFF || first == last) return -1;
        // Side 0 keeps the side the slur already has, read from its old box: a top greater than 0
        // means below. The box is overwritten further down, so it has to be read here.
        below = side != 0 ? side > 0 : rec.box().top > 0;
        const store::ShortRect fc = store::ColumnRec(b.record(first)).box();
        const store::ShortRect lc = store::ColumnRec(b.record(last)).box();
        if (below) {
            e1 = {fc.left, fc.bottom + s};
            e2 = {lc.right, lc.bottom + s};
        } else {
            e1 = {fc.left, fc.top - s};
            e2 = {lc.right, lc.top - s};
        }
    }
    platform::Point c1, c2;
    if (controls) {
        c1 = {controls->left, controls->top};
        c2 = {controls->right, controls->bottom};
    } else {
        ComputeCurvePoints(e1.x, e1.y, e2.x, e2.y, below ? 1 : 0, &c1, &c2, 0);
    }
    // The points are stored from left to right. When the ends are swapped, their control points
    // swap too, which keeps the shape: with e1.x = 300 and e2.x = 100 the order becomes e2, c2,
    // c1, e1. Ends at the same x keep their order only for a slur below.
    const bool e1First = e1.x < e2.x || (e1.x == e2.x && below);
    BezierCurve k;
    k.p0 = e1First ? e1 : e2;
    k.p1 = e1First ? c1 : c2;
    k.p2 = e1First ? c2 : c1;
    k.p3 = e1First ? e2 : e1;
    const platform::Point pts[4] = {k.p0, k.p1, k.p2, k.p3};
    for (int i = 0; i < 4; ++i) rec.setPoint(i, std::int16_t(pts[i].x), std::int16_t(pts[i].y));
    platform::Rect box{std::min(k.p0.x, k.p3.x), std::min(k.p0.y, k.p3.y), std::max(k.p0.x, k.p3.x),
                       std::max(k.p0.y, k.p3.y)};
    // A Bezier curve stays within the hull of its four points, so a box widened by the control
    // points holds all of it, though it may be larger than the drawn curve.
    for (const platform::Point& p : {k.p1, k.p2}) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    SetRecordRectFromRect(rec.data(), box);

    // The copy gives the continuation the same points and box but also the slur's tag, so its own
    // tag is put back next. The anchors differ between the two records and must be set after the
    // copy.
    std::memcpy(cont.data(), rec.data(), kCurveRecordSize);
    cont.setTag(store::tagWord("slu-"));

    int firstColumn = -1, lastColumn = -1;
    // Only columns between the two records count, whichever columns the area search found for the
    // ends.
    for (int off = store::streams::nextRecord(b, slur); off >= 0 && off < continuation;
         off = store::streams::nextRecord(b, off)) {
        if (!isColumn(tagAt(b, off))) continue;
        if (firstColumn < 0) firstColumn = off;
        lastColumn = off;
    }
    const store::ShortRect stored = rec.box();
    const int width = stored.right - stored.left;
    if (firstColumn >= 0) {
        const int dx = store::ColumnRec(b.record(firstColumn)).box().left - stored.left;
        // The anchor reaches left to a first column that starts before the box and is 0 otherwise:
        // with the box at 100, a column at 90 gives -10 and one at 120 gives 0.
        rec.setAnchorDx(std::int16_t(dx < 0 ? dx : 0));
        const int reach = store::ColumnRec(b.record(lastColumn)).box().right - stored.left;
        // Measured from the box's left edge and never less than its width: for a box from 100 to
        // 400, a last column ending at 430 gives 330, one ending at 380 gives 300.
        cont.setAnchorDx(std::int16_t(std::max(reach, width)));
    } else {
        rec.setAnchorDx(0);
        cont.setAnchorDx(std::int16_t(width));
    }
    return slur;
}

}  // namespace model
