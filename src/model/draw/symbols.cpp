/*
 * Draws one kind of sign per function from the record at a given row and offset. BeginRecord
 * supplies the record's colour and device rectangle, and its refusal ends the drawing with 1 so
 * that the caller counts the record as handled. Palette signs get their glyph from PaletteGlyphOf,
 * which looks a tag and subtype up in four symbol tables; the others stroke lines or repeat a
 * segment. Pens, brushes and text colours selected on the shared painter are put back before
 * returning.
 */
#include "model/draw/symbols.h"

#include <algorithm>
#include <vector>

#include "model/draw/draw_primitives.h"
#include "model/draw/draw_settings.h"
#include "model/draw/record_frame.h"
#include "model/glyph_tables.h"
#include "model/line_objects.h"
#include "model/palette_symbol_table.h"
#include "model/score_model.h"
#include "model/tempo_mark_cursor.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/score_levels.h"
#include "store/sign_records.h"

namespace model::draw {
namespace {

using store::tagWord;

constexpr int kCodaGlyph = 117;
constexpr int kToCodaSubtype = 9;
constexpr int kArpeggioSegment = 128;

}  // namespace

int PaletteGlyphOf(store::TagWord tag, int subtype) {
    // The tables are asked in this order and the first hit wins, so a tag and subtype listed in
    // two of them takes the glyph of the earlier one.
    for (const CPaletteSymbolTable* table : {&LineSymbolTable(), &SingleMarkTable(), &DynamicsTable(), &RepeatMarkTable()}) {
        const int index = table->FindByTag(tag, subtype);
        if (index >= 0) return table->Entry(index).glyph;
    }
    return -1;
}

namespace {
// A table's tags in order: every record a measure draws is looked up in two tables.
std::vector<store::TagWord> sortedTags(const CPaletteSymbolTable& table) {
    std::vector<store::TagWord> tags;
    for (int i = 0; i < table.Count(); ++i) tags.push_back(table.Entry(i).tag);
    std::sort(tags.begin(), tags.end());
    return tags;
}
}  // namespace

bool IsSingleMarkTag(store::TagWord tag) {
    // Built on the first call and then kept, so a table entry added later is not seen here.
    // Repeated tags stay in the list, which a binary search tolerates.
    static const std::vector<store::TagWord> tags = sortedTags(SingleMarkTable());
    return std::binary_search(tags.begin(), tags.end(), tag);
}

bool IsLineSymbolTag(store::TagWord tag) {
    static const std::vector<store::TagWord> tags = sortedTags(LineSymbolTable());
    return std::binary_search(tags.begin(), tags.end(), tag);
}

namespace {
// A palette kind drawn at the box's top-left; 0 when the subtype has no glyph.
int drawPaletteRecord(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m, int subtype) {
    RecordFrame f;
    if (!BeginRecord(model, row, p, offset, m, f)) return 1;
    const store::TagWord tag = store::loadTag(f.record);
    const int glyph = PaletteGlyphOf(tag, subtype);
    if (glyph < 0) return 0;
    const store::ShortRect box = store::RecordView(f.record).box();
    const platform::Point at = m.ScaleXY(box.left, box.top);
    if (tag == tagWord("repe") && subtype == kToCodaSubtype) {
        const GlyphPainter gp(m);
        // Adds the coda sign right-aligned with the main glyph: with widths 60 and 20 it starts at
        // x + 40, and both end at x + 60.
        DrawSymbolGlyph(p, m, at.x + gp.GetGlyphWidth(glyph, 1) - gp.GetGlyphWidth(kCodaGlyph, 1), at.y, kCodaGlyph,
                        f.colour);
    }
    DrawSymbolGlyph(p, m, at.x, at.y, glyph, f.colour);
    return 1;
}
}  // namespace

int DrawRepeatMark(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    const store::RepeatMarkRec r(RowRecord(model, row, offset));
    if (!r) return 1;
    // The result is dropped: a subtype without a glyph still answers 1, unlike in DrawSingleMark,
    // which passes the 0 on.
    drawPaletteRecord(model, row, p, offset, m, r.code());
    return 1;
}

int DrawDynamic(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    const store::DynamicRec r(RowRecord(model, row, offset));
    if (!r) return 1;
    drawPaletteRecord(model, row, p, offset, m, r.code());
    return 1;
}

int DrawTempoWord(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    RecordFrame f;
    if (!BeginRecord(model, row, p, offset, m, f)) return 1;
    const store::TempoWordRec r(f.record);
    const int subtype = r.code();
    // Subtypes 1 to 8 map to glyphs 1000 to 1007; a value outside that range falls back to 1000,
    // the glyph of subtype 1.
    const int glyph = subtype >= 1 && subtype <= 8 ? 999 + subtype : 1000;
    const platform::Point at = m.ScaleXY(r.box().left, r.box().top);
    DrawSymbolGlyph(p, m, at.x, at.y, glyph, f.colour);
    return 1;
}

int DrawTempoMark(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    RecordFrame f;
    if (!BeginRecord(model, row, p, offset, m, f)) return 1;
    CTempoMarkCursor mark(&model, row, offset);
    if (!mark.GetData()) return 0;
    platform::Rect r = ShortRectToRect(store::RecordView(f.record).box());
    m.ScaleRect(r);
    r.offset(m.zoomedLeft, m.zoomedTop);
    return mark.Draw(p, r, f.colour, BackgroundMode::Transparent);
}

int DrawPedalLine(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    RecordFrame f;
    if (!BeginRecord(model, row, p, offset, m, f)) return 1;
    const int style = store::PedalLineRec(f.record).style();
    if (style != 16 && style != 32) return 0;
    CPedalLine line(&model, row, offset);
    const int n = line.GetSize();
    const platform::Rect& r = f.rect;
    const Pen old = p.selectPen({f.colour, 0, false});
    p.moveTo(r.left, r.top);
    p.lineTo(r.left, r.bottom);
    if (style == 16) {
        const int s = m.zoomedLineSpacing;
        // Segments 0 and n - 1 are the ends; those between are pedal changes, drawn in stored
        // order as one unbroken stroke. A segment without data just leaves the stroke straight
        // there.
        for (int i = 1; i < n - 1; ++i) {
            const std::uint8_t* seg = line.GetSegmentData(i);
            if (!seg) continue;
            // The change mark's x offset from the line's left, read signed.
            const int xi = r.left + m.ScaleY(std::int16_t(store::viewOf<store::PedalLineEndRec>(seg).xOffset()));
            p.lineTo(xi - s, r.bottom);
            // The notch peaks at half the height: with top 100 and bottom 120 it rises to 110, one
            // line spacing wide on each side.
            p.lineTo(xi, r.bottom - (r.bottom - r.top) / 2);
            p.lineTo(xi + s, r.bottom);
        }
        p.lineTo(r.right, r.bottom);
        p.lineTo(r.right, r.top);
    } else {
        p.lineTo(r.right, r.top);
        p.lineTo(r.right, r.bottom);
    }
    p.selectPen(old);
    return 1;
}

int DrawArpeggio(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    RecordFrame f;
    if (!BeginRecord(model, row, p, offset, m, f)) return 1;
    const store::ArpeggioRec r(f.record);
    const int firstStaff = r.firstStaff(), lastStaff = r.lastStaff();
    if (firstStaff != lastStaff) {
        const int c = model.GetRowStaffIndex(store::kEditRow), b = model.GetRowStaffIndex(row);
        // Keeps a sign across staves from being drawn at both end staves: the end the edit row
        // stands on draws it, or the first when the edit row is on neither. With ends 0 and 1 and
        // the edit row on 3, staff 1 returns here and staff 0 draws.
        if ((c == firstStaff && b != firstStaff) || (c == lastStaff && b != lastStaff) ||
            (c != firstStaff && c != lastStaff && b == lastStaff))
            return 1;
    }
    const GlyphPainter gp(m);
    const Colour oldText = p.setTextColour(f.colour);
    const int e = std::max(1, gp.GetMeasuredHeight(&p, kArpeggioSegment));
    const int x = f.rect.left - m.zoomedLeft;
    const int top = f.rect.top - m.zoomedTop, bottom = f.rect.bottom - m.zoomedTop;
    const platform::Rect clip{x, top, f.rect.right - m.zoomedLeft, bottom};
    // Whole segments only: a height of 50 with segments of 12 gives n = 4 and next = top + 48. The
    // rest is left to the clipped segment or the arrow head after the loop.
    const int n = std::max(1, (bottom - top) / e);
    for (int k = 0; k < n; ++k) gp.DrawGlyph(p, x, top + k * e, kArpeggioSegment, &clip);
    const int next = top + n * e;
    if (r.hasArrow()) {
        const int w = gp.GetMeasuredWidth(&p, kArpeggioSegment);
        const Pen oldPen = p.selectPen({f.colour, 1, false});
        const Brush oldBrush = p.selectBrush({f.colour, false});
        // The glyph calls take coordinates relative to the staff origin, the polygon takes device
        // ones, hence the origin added back. The triangle points down, its tip half a segment
        // below next.
        p.polygon({{x + m.zoomedLeft, next + m.zoomedTop},
                   {x + w + m.zoomedLeft, next + m.zoomedTop},
                   {x + w / 2 + m.zoomedLeft, next + e / 2 + m.zoomedTop}});
        p.selectBrush(oldBrush);
        p.selectPen(oldPen);
    } else {
        gp.DrawGlyph(p, x, next, kArpeggioSegment, &clip);
    }
    p.setTextColour(oldText);
    return 1;
}

int DrawSingleMark(store::TagWord tag, ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    const store::SignCodeRec r(RowRecord(model, row, offset));
    if (!r) return 0;
    int subtype = r.code();
    // The alternate set sits 10 subtypes higher, so a stored 3 is looked up as 13.
    if (tag == tagWord("fing") && AlternateFingerings()) subtype += 10;
    return drawPaletteRecord(model, row, p, offset, m, subtype);
}

int DrawTextLineSymbol(store::TagWord tag, ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    RecordFrame f;
    if (!BeginRecord(model, row, p, offset, m, f)) return 1;
    CTextLine line(tag, &model, row, offset);
    if (line.GetSize() != 2) return 0;
    const int kind =
        tag == tagWord("all8") ? store::OttavaRec(f.record).kind() : store::ValueLineStartRec(f.record).kind();
    const int glyph = PaletteGlyphOf(tag, kind);
    if (glyph < 0) return 0;
    const store::ShortRect box = store::RecordView(f.record).box();
    const platform::Point at = m.ScaleXY(box.left, box.top);
    DrawSymbolGlyph(p, m, at.x, at.y, glyph, f.colour);
    const int w = MeasureSymbolGlyph(p, m, glyph).x;

    const bool ottava = tag == tagWord("all8");
    const bool screen = !p.isPrinting();
    // The sign itself is already drawn. On paper the dashes follow for an ottava only, on screen
    // also for the others while hidden items are shown or shapes are edited.
    if (!(ottava || (screen && ShowHidden()) || (screen && EditShapeMode()))) return 1;
    Colour colour = f.colour;
    // A colour other than the normal symbol colour is kept for the dashes.
    if (!ottava && colour == SymbolColour()) colour = HiddenColour();
    const platform::Rect& r = f.rect;
    const int start = r.left + w + m.zoomedLineSpacing;
    if (start < r.right) {
        const Pen old = p.selectPen({colour, 0, false, PenStyle::Dash});
        const int mid = (r.top + r.bottom) / 2;
        p.moveTo(start, mid);
        p.lineTo(r.right, mid);
        // The closing hook goes down when the box has a negative top, else up.
        p.lineTo(r.right, box.top < 0 ? r.bottom : r.top);
        p.selectPen(old);
    }
    return 1;
}

}  // namespace model::draw
