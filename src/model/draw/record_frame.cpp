#include "model/draw/record_frame.h"

#include "model/draw/draw_primitives.h"
#include "model/glyph_tables.h"
#include "model/score_fonts.h"
#include "model/score_model.h"

namespace model::draw {

bool BeginRecord(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m, RecordFrame& out) {
    out.record = RowRecord(model, row, offset);
    if (!out.record) return false;
    out.colour = GetRecordDrawColor(model, row, out.record, m);
    out.anchor = TransformRecordRect(out.record, m, out.rect);
    // An empty box (no width, or its y values exchanged) is left where it is, in staff units at
    // the page's origin: such a record is skipped, not drawn there.
    if (out.rect.right - out.rect.left <= 0 || out.rect.top >= out.rect.bottom) return false;
    DrawRecordFrame(p, out.rect, out.anchor);
    return true;
}

void DrawSymbolGlyph(Painter& p, const StaffMetrics& m, int x, int y, int code, Colour colour, const platform::Rect* clip) {
    const GlyphPainter gp(m);
    if (IsTextGlyph(code)) {
        ScoreFontSelector font(p, 1, m.zoomedLineSpacing, colour, BackgroundMode::Transparent);
        font.UseInstalledFace();
        gp.DrawGlyph(p, x, y, code, clip);
        return;
    }
    const Colour old = p.setTextColour(colour);
    gp.DrawGlyph(p, x, y, code, clip);
    p.setTextColour(old);
}

platform::Point MeasureSymbolGlyph(Painter& p, const StaffMetrics& m, int code) {
    const GlyphPainter gp(m);
    if (IsTextGlyph(code)) {
        ScoreFontSelector font(p, 1, m.zoomedLineSpacing, p.textColour(), BackgroundMode::Transparent);
        font.UseInstalledFace();
        return {gp.GetMeasuredWidth(&p, code), gp.GetMeasuredHeight(&p, code)};
    }
    return {gp.GetMeasuredWidth(&p, code), gp.GetMeasuredHeight(&p, code)};
}

}  // namespace model::draw
