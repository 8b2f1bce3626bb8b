/*
 * Draws clef, key and time signature records, each starting with BeginRecord for the colour and
 * box and answering 1 even when that finds nothing to draw. Horizontal places come from the
 * record's box through the zoom, vertical ones from the staff metrics, with 0 at the top line. The
 * glyph helpers take plain values instead of a record, so a clef or key can also be drawn without
 * one.
 */
#include "model/draw/signs.h"

#include <QString>
#include <algorithm>
#include <cstdlib>

#include "model/draw/record_frame.h"
#include "model/glyph_tables.h"
#include "model/score_model.h"
#include "model/sign_glyphs.h"
#include "store/sign_records.h"

namespace model::draw {
namespace {

using glyph::kCommonTime;
using glyph::kCutTime;
using glyph::kFlat;
using glyph::kNatural;
using glyph::kOctaveMark;
using glyph::kSharp;
constexpr int kSharpKind = kSharpKeyKind;

}  // namespace

namespace {

// The staff-relative top of the clef glyph as drawn (zoomed): its table percentage of the staff
// height, or on a special staff centred in it.
int clefGlyphTop(const StaffMetrics& m, const ClefGlyph& entry) {
    // A glyph 40 percent high leaves 30 percent above it, so on a staff 80 units high its top is
    // at 24.
    if (m.specialStaff) return (m.zoomedHeight * ((100 - GetGlyphTableHeight(entry.glyph)) / 2) + 50) / 100;
    // Adding 50 before the division rounds to the nearest unit: 33 percent of 50 is 16.5 and gives
    // 17.
    return (m.zoomedHeight * entry.topPercent + 50) / 100;
}

}  // namespace

void DrawClefGlyph(Painter& p, const StaffMetrics& m, int x, int clefByte, Colour colour) {
    const ClefGlyph& entry = ClefGlyphOf(clefByte);
    DrawSymbolGlyph(p, m, x, clefGlyphTop(m, entry), entry.glyph, colour);
}

platform::Point OctaveMarkPosition(Painter& p, const StaffMetrics& m, int x, int clefByte) {
    const int code = clefByte & 0x7F;
    const ClefGlyph& entry = ClefGlyphOf(clefByte);
    const platform::Point clef = MeasureSymbolGlyph(p, m, entry.glyph);
    const platform::Point eight = MeasureSymbolGlyph(p, m, kOctaveMark);
    // Centred on the clef, a tenth of a space clear of it: above for the octave higher (6, 8),
    // below for the octave lower (7, 9).
    const int gap = m.zoomedLineSpacing / 10;
    const int top = clefGlyphTop(m, entry);
    // With the clef's top at 10, its height 60, a gap of 1 and an 8 of height 12, the mark's top
    // is at -3 above or 71 below.
    const int y = code == 6 || code == 8 ? top - gap - eight.y : top + clef.y + gap;
    return {x + (clef.x - eight.x) / 2, y};
}

int DrawKeyAccidentals(Painter& p, const StaffMetrics& m, int x, int clef, int key, Colour colour) {
    const bool sharps = key > 0;
    const int count = std::min(std::abs(key), 7);
    if (count == 0) return x;
    const int glyph = sharps ? kSharp : kFlat;
    const platform::Point a = MeasureSymbolGlyph(p, m, glyph);
    // Glyphs are placed by their top, so this lifts them onto their line or space. A sharp is
    // centred on it; a flat's round part sits low, so a flat 30 high has 20 above and 10 below.
    const int offsetY = sharps ? a.y / 2 : a.y * 2 / 3;
    const int row = KeyPositionRow(clef);
    for (int i = 0; i < count; ++i) {
        DrawSymbolGlyph(p, m, x, m.PositionToY(KeyPosition(row, sharps, i), 1) - offsetY, glyph, colour);
        x += a.x;
    }
    return x;
}

int DrawClef(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    RecordFrame f;
    if (!BeginRecord(model, row, p, offset, m, f)) return 1;
    const store::ClefRec r(f.record);
    const int clefByte = r.clefByte();
    const int x = ZoomX(m, r.box().left);
    DrawClefGlyph(p, m, x, clefByte, f.colour);
    const int code = r.clefCode();
    if (code >= 6 && code <= 9) {
        const platform::Point at = OctaveMarkPosition(p, m, x, clefByte);
        DrawSymbolGlyph(p, m, at.x, at.y, kOctaveMark, f.colour);
    }
    return 1;
}

int DrawKeySignature(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    RecordFrame f;
    if (!BeginRecord(model, row, p, offset, m, f)) return 1;
    const store::KeySigRec r(f.record);
    const bool oldSharps = r.previousKind() == kSharpKind, newSharps = r.kind() == kSharpKind;
    const int oldCount = std::min<int>(r.naturals(), 7), newCount = std::min<int>(r.count(), 7);
    const int positionRow = KeyPositionRow(r.clefCode());
    int x = ZoomX(m, r.box().left);
    // Moves the shared x along, so the new signature starts where the naturals end.
    auto put = [&](int position, int glyph, int offsetY, int advance) {
        DrawSymbolGlyph(p, m, x, m.PositionToY(position, 1) - offsetY, glyph, f.colour);
        x += advance;
    };
    // A change between sharps and flats cancels the whole old signature. Within one kind only the
    // surplus goes: 4 sharps to 2 puts naturals at indexes 2 and 3, and 2 to 4 puts none.
    const int first = oldSharps != newSharps ? 0 : newCount;
    if (first < oldCount) {
        const platform::Point n = MeasureSymbolGlyph(p, m, kNatural);
        for (int i = first; i < oldCount; ++i)
            put(KeyPosition(positionRow, oldSharps, i), kNatural, n.y / 2, n.x * 3 / 2);
    }
    // DrawKeyAccidentals reads flats as a negative count; 0 draws nothing, leaving just the
    // naturals.
    DrawKeyAccidentals(p, m, x, r.clefCode(), newSharps ? newCount : -newCount, f.colour);
    return 1;
}

int DrawTimeSignature(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    RecordFrame f;
    if (!BeginRecord(model, row, p, offset, m, f)) return 1;
    const store::TimeSigRec r(f.record);
    const int numerator = r.numerator(), denominator = r.denominator();
    // Any denominator other than 4 gives the cut time sign here.
    if (numerator == 0) {
        const int glyph = denominator == 4 ? kCommonTime : kCutTime;
        const platform::Point size = MeasureSymbolGlyph(p, m, glyph);
        DrawSymbolGlyph(p, m, ZoomX(m, r.box().left), (m.zoomedHeight - size.y) / 2, glyph, f.colour);
        return 1;
    }
    // The music font's digits 0-9 are glyph codes 0-9: each number is centred on the box's middle,
    // the numerator's top on the top line, the denominator's on the middle line.
    const int centre = ZoomX(m, (r.box().left + r.box().right) / 2);
    // Widths are summed first because the start depends on the total: digits 6 and 10 wide around
    // centre 50 start at 42 and 48.
    auto number = [&](int value, int top) {
        const QString digits = QString::number(value);
        int width = 0;
        for (QChar c : digits) width += MeasureSymbolGlyph(p, m, c.digitValue()).x;
        int x = centre - width / 2;
        for (QChar c : digits) {
            DrawSymbolGlyph(p, m, x, top, c.digitValue(), f.colour);
            x += MeasureSymbolGlyph(p, m, c.digitValue()).x;
        }
    };
    number(numerator, 0);
    number(denominator, m.zoomedHeight / 2);
    return 1;
}

}  // namespace model::draw
