/*
 * Draws a tuplet's number and, depending on the style setting, a curve or bracket with it. The
 * record's box is scaled, trimmed to leave room for the number and then treated as a line: B.left
 * and B.top are its left end, B.right and B.bottom its right end. Each style draws from that line
 * and sets ny, and the number goes out last at nx, ny. The horizontal style alone skips place and
 * keeps B relative to the staff; the others move it to device coordinates first.
 */
#include "model/draw/tuplets.h"

#include <algorithm>

#include "model/draw/curves.h"
#include "model/draw/draw_primitives.h"
#include "model/draw/draw_settings.h"
#include "model/draw/record_frame.h"
#include "model/layout/beam_geometry.h"
#include "model/layout/tuplet_brackets.h"
#include "model/score_fonts.h"
#include "model/score_model.h"
#include "store/column_records.h"

namespace model::draw {
namespace {
constexpr int kSmallDigit = 78;      // its height spaces the number from the bracket
constexpr int kCurveThickness = 6;   // dots
}  // namespace

QString TupletText(const std::uint8_t* t) {
    const store::TupletRec tuplet = store::viewOf<store::TupletRec>(t);
    // A shown number of 3 in the time of 2 gives 3:2 here and plain 3 below.
    if ((ViewOptions() & view_option::kTupletRatio) || IsUncommonTupletRatio(t))
        return QStringLiteral("%1:%2").arg(tuplet.shownNumber()).arg(tuplet.inTimeOf());
    return QString::number(tuplet.shownNumber());
}

int DrawTuplet(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    RecordFrame f;
    if (!BeginRecord(model, row, p, offset, m, f)) return 1;
    const store::TupletRec r(f.record);
    const int a = m.zoomedLineSpacing;
    ScoreFontSelector font(p, 2, a, f.colour, BackgroundMode::Transparent);
    font.UseInstalledFace();
    const int oldAlign = p.setTextAlign(text_align::kLeft | text_align::kTop);
    const Pen oldPen = p.selectPen({r.isSelected() ? colour::kSelected : f.colour, 0, false});

    platform::Rect B = ShortRectToRect(r.box());
    m.ScaleRect(B);
    const QString text = TupletText(r.data());
    // The number is centred on the width of its own text.
    const int F = p.textExtent(text).width();
    int sum = B.left + B.right - F;
    // Half of sum rounded down, also below zero, where plain division would round towards zero:
    // sum = -5 gives -3, not -2. The rounding thus keeps one direction on both sides of the
    // staff's left edge.
    const int nx = m.zoomedLeft + (sum >= 0 ? sum / 2 : -((-sum + 1) / 2));
    const int T = std::max(1, m.zoomedLineThickness);
    const int g = GlyphPainter(m).GetGlyphHeight(kSmallDigit, 1);
    // One height that is not zero makes both count, so a stored 0 beside it is a real height of 0.
    const bool stored = r.leftHeight() != 0 || r.rightHeight() != 0;
    const int storedLeft = m.ScaleY(r.leftHeight()), storedRight = m.ScaleY(r.rightHeight());
    const bool rightHigher = r.rightEndHigher();
    const int style = TupletBracketStyleSetting();
    const bool below = r.isBelow();
    const bool shaping = model.m_bEditShape != 0;
    int ny = 0;
    // B as a line moved to the device: x by zoomedLeft, y by dy; stored heights replace its ends.
    auto place = [&](int dy) {
        // Must run before lineAt is used with nx, which is already a device x. Stored heights
        // replace the end heights set before, including a swap for rightHigher.
        B.offset(m.zoomedLeft, dy);
        if (stored) {
            B.top = storedLeft + dy;
            B.bottom = storedRight + dy;
        }
    };
    auto lineAt = [&](int x) { return InterpolateY(B, x); };

    if (below) {
        // Takes the number's height and half a line spacing off the bottom: g = 20 and a = 10
        // raise the line by 25, and the number is written below it.
        B.bottom -= g + a / 2;
        const int l = B.bottom;
        switch (style) {
            case kTupletCurved: {
                B.top += a;
                // Puts the left end at the low edge and the right end at the high one; without the
                // swap the line falls from left to right.
                if (rightHigher) B = {B.left, l, B.right, B.top};
                place(m.zoomedTop - a);
                ny = DrawCurveAcross(p, B, true, m.ScaleY(kCurveThickness));
                if (shaping) DrawCurveHandles(p, B);
                break;
            }
            case kTupletHorizontal: {
                // A level bracket needs one height, so the lower of the two stored ends is taken,
                // y growing downwards.
                const int y = stored ? std::max(storedLeft, storedRight) : l;
                for (int i = 0; i < T; ++i) {
                    m.DrawLine(p, B.left + i, y - a, B.left + i, y - i);
                    m.LineTo(p, B.right - i, y - i);
                    m.LineTo(p, B.right - i, y - a);
                }
                ny = y + m.zoomedTop;
                break;
            }
            case kTupletSloped: {
                B.top += a;
                if (rightHigher) B = {B.left, l, B.right, B.top};
                place(m.zoomedTop);
                for (int i = 0; i < T; ++i) {
                    p.moveTo(B.left + i, B.top - a);
                    p.lineTo(B.left + i, B.top);
                    p.moveTo(B.left, B.top - i);
                    p.lineTo(B.right, B.bottom - i);
                    p.moveTo(B.right - i, B.bottom);
                    p.lineTo(B.right - i, B.bottom - a);
                }
                // The line's height at the number's left edge; text is top-aligned, so the number
                // hangs from the line.
                ny = lineAt(nx);
                if (shaping) DrawCurveHandles(p, B);
                break;
            }
            default: {
                if (rightHigher) B = {B.left, l, B.right, B.top};
                place(m.zoomedTop);
                ny = lineAt(nx);
                if (shaping) DrawCurveHandles(p, B);
                break;
            }
        }
    } else {
        B.top += g + a / 2;
        const int top = B.top;
        switch (style) {
            case kTupletCurved: {
                B.bottom -= a;
                if (rightHigher) B = {B.left, B.bottom, B.right, top};
                place(m.zoomedTop + a);
                const int c = DrawCurveAcross(p, B, false, m.ScaleY(kCurveThickness));
                // Top-aligned text must start its own height g plus a gap of a above the curve:
                // with c = 100, a = 10 and g = 20 it starts at 70.
                ny = c - a - g;
                if (shaping) DrawCurveHandles(p, B);
                break;
            }
            case kTupletHorizontal: {
                const int y = stored ? std::min(storedLeft, storedRight) : top;
                for (int i = 0; i < T; ++i) {
                    m.DrawLine(p, B.left + i, y + a, B.left + i, y + i);
                    m.LineTo(p, B.right - i, y + i);
                    m.LineTo(p, B.right - i, y + a);
                }
                ny = m.zoomedTop + y - a - g;
                break;
            }
            case kTupletSloped: {
                B.bottom -= a;
                if (rightHigher) B = {B.left, B.bottom, B.right, top};
                place(m.zoomedTop);
                for (int i = 0; i < T; ++i) {
                    p.moveTo(B.left + i, B.top + a);
                    p.lineTo(B.left + i, B.top);
                    p.moveTo(B.left, B.top + i);
                    p.lineTo(B.right, B.bottom + i);
                    p.moveTo(B.right - i, B.bottom);
                    p.lineTo(B.right - i, B.bottom + a);
                }
                ny = lineAt(nx) - a - g;
                if (shaping) DrawCurveHandles(p, B);
                break;
            }
            default: {
                B.bottom -= a;
                if (rightHigher) B = {B.left, B.bottom, B.right, top};
                place(m.zoomedTop);
                // No line is drawn in this style, so g is not taken off as it is for the brackets.
                ny = lineAt(nx) - a;
                if (shaping) DrawCurveHandles(p, B);
                break;
            }
        }
    }
    p.textOut(nx, ny, text);
    p.selectPen(oldPen);
    p.setTextAlign(oldAlign);
    return 1;
}

}  // namespace model::draw
