/*
 * Turns a bar-line record into strokes, dots and text. The record's style is looked up as a bit
 * pattern, whose columns, each one line thickness wide, are painted from left to right down the
 * staff and, where the grouping allows, on toward the neighbouring staves. The extent of the
 * strokes then places the repeat dots and the measure number, so the strokes are painted first.
 */
#include "model/draw/bar_lines.h"

#include <QString>
#include <algorithm>

#include "model/draw/draw_primitives.h"
#include "model/draw/draw_settings.h"
#include "model/draw/record_frame.h"
#include "model/score_fonts.h"
#include "model/score_model.h"
#include "store/score_levels.h"
#include "store/sign_records.h"

namespace model::draw {
namespace {

struct BarLineType {
    int type;
    int pattern;
};
// Pattern 229 is binary 11100101: the low bits 01 ask for dots on the left, and the rest, 111001
// read from its lowest bit, gives a thin stroke, two empty columns and a stroke three columns
// wide.
constexpr BarLineType kBarLines[] = {
    {129, 4},   {131, 36},  {132, 228}, {136, 158}, {137, 229}, {140, 1255}, {130, 28},  {133, 156}, {134, 38},
    {135, 37},  {138, 31},  {139, 39},  {142, 924}, {143, 926}, {144, 925},  {145, 927}, {146, 292},
};
constexpr int kDot = 52;

// Counts up to the highest stroke, gaps included: pattern 36 leaves binary 1001 and counts 4
// columns.
int columnCount(int pattern) {
    int n = 0;
    for (int bits = pattern >> 2; bits; bits >>= 1) ++n;
    return n;
}

}  // namespace

int BarLinePattern(int type) {
    for (const BarLineType& b : kBarLines)
        if (b.type == type) return b.pattern;
    return kBarLines[0].pattern;
}

int DrawBarLine(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    const store::BarLineRec r(RowRecord(model, row, offset));
    if (!r) return 1;
    platform::Rect rect;
    const int anchor = TransformRecordRect(r.data(), m, rect);
    DrawRecordFrame(p, rect, anchor);

    // Later tests win: the walk row drops the edit and selection colours, and the uniform colour
    // overrides everything before it.
    Colour colour = SymbolColour();
    if (IsShapeEditableTag(store::tagWord("barl"))) colour = colour::kReshapable;
    if (IsRowSystemSelected(model, row)) colour = colour::kSelected;
    if (ControllersOverStaves()) colour = BehindControllersColour();
    if (row == store::kWalkRow) colour = SymbolColour();
    if (model.m_bUniformColour) colour = BehindControllersColour();

    const int pattern = BarLinePattern(r.style());
    const store::ShortRect box = r.box();
    const int columns = std::max(1, columnCount(pattern));
    const int e = std::max(1, m.zoomedLineThickness), s = m.zoomedLineSpacing;
    int x = ZoomX(m, r.anchorX());
    // Near the right edge the bar is moved so that its last column starts exactly at the staff
    // width: 6 columns of 2 pixels start at the width minus 10.
    if (x > m.zoomedWidth - s) x = m.zoomedWidth - e * (columns - 1);

    // Vertical extent: the bar reaches the neighbouring staves unless it begins or ends a group.
    const int staff = model.GetRowStaffIndex(row), staves = model.GetRowStaffCount(row);
    int role = 0;
    if (BreakBarLines()) {
        const StaffLayoutTable layout = model.GetRowStaffLayout(row);
        if (layout.data() && staff >= 0 && staff < layout.size()) {
            role = layout.entry(staff).grouping() & 0x777;
            // The low group bits count only for a bar at least one staff height in from the left;
            // nearer to the edge they are dropped and the bar runs on through the groups.
            if (!((role & 7) && box.left >= m.height)) role &= ~7;
        }
    }
    if (staff == 0) role |= 0x002;
    if (staff == staves - 1) role |= 0x004;
    const int linesBottom = m.zoomedLineThickness + m.spaces * s;
    // The bar may reach past the staff but does not stop short of its outer lines, even when the
    // record's box is smaller.
    const int top = (role & 0x002) ? 0 : std::min(m.ScaleY(box.top) - s, 0);
    const int boxBottom = m.ScaleY(box.bottom) + s;
    const int bottom = ((role & 0x004) || boxBottom < linesBottom) ? linesBottom : boxBottom;

    const Pen oldPen = p.selectPen({colour, 0, false});
    const Brush oldBrush = p.selectBrush({colour, false});
    int firstLeft = x, lastRight = x + e;
    for (int c = 0, bits = pattern >> 2; bits; ++c, bits >>= 1) {
        if (!(bits & 1)) continue;
        const int left = x + c * e;
        m.FillRect(p, {left, top, left + e, bottom}, colour);
        lastRight = left + e;
    }
    if ((pattern & 3) && !m.specialStaff) {
        const Colour oldText = p.setTextColour(colour);
        const platform::Point dot = MeasureSymbolGlyph(p, m, kDot);
        // The dots sit in the two spaces around the middle of the staff: with 4 spaces and a
        // zoomed height of 32 the first is centred at 12, about one and a half spaces down, and
        // the second one space lower.
        const int y = (m.zoomedHeight * 3 + m.spaces) / (2 * m.spaces) - dot.y / 2;
        const GlyphPainter gp(m);
        for (int side = 0; side < 2; ++side) {
            if (!(pattern & (1 << side))) continue;
            const int dx = side == 0 ? firstLeft - 2 * e - dot.x : lastRight + 2 * e;
            gp.DrawGlyph(p, dx, y, kDot, nullptr);
            gp.DrawGlyph(p, dx, y + s, kDot, nullptr);
        }
        p.setTextColour(oldText);
    }

    if (staff == 0) {
        if (r.endings()) {
            if (const int begins = r.endingBegins()) {
                // The opening hook stands on the last column and points right, the closing hook on
                // the first column and points left, so one bar line can carry both.
                const int left = x + (columns - 1) * e;
                m.FillRect(p, {left, top - 2 * s, left + e, top - e}, colour);
                m.FillRect(p, {left, top - 2 * s, left + 2 * s, top - 2 * s + e}, colour);
                QString text = QStringLiteral("%1.").arg(begins);
                for (int k = 1; k < r.endingCount(); ++k) text += QStringLiteral(" %1.").arg(begins + k);
                ScoreFontSelector font(p, 6, s, colour, BackgroundMode::Transparent);
                font.UseInstalledFace();
                p.textOut(left + 2 * e + m.zoomedLeft, top - 2 * s + e + m.zoomedTop, text);
            }
            if (r.endingEnds()) {
                m.FillRect(p, {x, top - 2 * s, x + e, top - e}, colour);
                m.FillRect(p, {x + e - 2 * s, top - 2 * s, x + e, top - 2 * s + e}, colour);
            }
        } else {
            const int n = r.measureNumber();
            const int shown = model.ToDisplayMeasureNumber(n);
            const int mode = MeasureNumberMode();
            // Mode 2 numbers every bar line that gets here, mode 1 only those within one staff
            // height of the left edge.
            if (n > 0 && shown > 0 && (mode == 2 || (mode == 1 && x < m.zoomedHeight))) {
                ScoreFontSelector font(p, 2, s, colour, BackgroundMode::Transparent);
                font.UseInstalledFace();
                p.textOut((firstLeft + lastRight) / 2 + m.zoomedLeft, top - m.zoomedHeight / 2 + m.zoomedTop,
                          QString::number(shown));
            }
        }
    }
    p.selectBrush(oldBrush);
    p.selectPen(oldPen);
    return 1;
}

}  // namespace model::draw
