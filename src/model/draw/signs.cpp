#include "model/draw/signs.h"

#include <QString>
#include <algorithm>
#include <cstdlib>

#include "model/draw/record_frame.h"
#include "model/glyph_tables.h"
#include "model/score_model.h"

namespace model::draw {
namespace {

struct ClefGlyph {
    int clef;
    int glyph;
    int topPercent;  // of the staff height below the top line
};
// The first row stands for any clef byte the table lacks.
constexpr ClefGlyph kClefs[] = {
    {1, 24, -30},   {2, 25, 0},     {8, 25, 0},    {9, 25, 0},     {4, 26, 0},    {3, 26, 25},  {5, 26, -25},
    {6, 24, -30},   {7, 24, -30},   {10, 119, 25}, {129, 27, 0},   {130, 28, 7},  {136, 28, 7}, {137, 28, 7},
    {132, 29, 18},  {131, 29, 44},  {133, 29, -8}, {134, 27, 0},   {135, 27, 0},
};
constexpr int kOctaveMark = 86;

constexpr int kKeyPositions[5][2][7] = {
    {{136, 133, 137, 134, 131, 135, 132}, {132, 135, 131, 134, 130, 133, 129}},
    {{134, 131, 135, 132, 129, 133, 130}, {130, 133, 129, 132, 128, 131, 127}},
    {{133, 130, 134, 131, 135, 132, 136}, {129, 132, 128, 131, 134, 137, 133}},
    {{135, 132, 136, 133, 137, 134, 131}, {131, 134, 130, 133, 129, 132, 128}},
    {{130, 134, 131, 135, 132, 136, 133}, {133, 136, 132, 135, 131, 134, 130}},
};
constexpr int kSharp = 31, kFlat = 35, kNatural = 39;
constexpr int kSharpKind = 16;
constexpr int kCommonTime = 41, kCutTime = 42;

}  // namespace

int KeyPositionRow(int clef) {
    switch (clef) {
        case 2: case 8: case 9: return 1;
        case 3: return 2;
        case 4: return 3;
        case 5: return 4;
        default: return 0;  // 0, 1, 6, 7, 10, 11, and unknown codes read from files
    }
}

int KeyPosition(int row, bool sharps, int i) {
    return kKeyPositions[std::clamp(row, 0, 4)][sharps ? 0 : 1][std::clamp(i, 0, 6)];
}

int KeyAccidentalPosition(int clef, int n) {
    if (clef < 1 || clef > 10 || n == 0 || n > 7 || n < -7) return 0;
    return n > 0 ? KeyPosition(KeyPositionRow(clef), true, n - 1) : KeyPosition(KeyPositionRow(clef), false, -n - 1);
}

void DrawClefGlyph(Painter& p, const StaffMetrics& m, int x, int clefByte, Colour colour) {
    const ClefGlyph* entry = &kClefs[0];
    for (const ClefGlyph& c : kClefs)
        if (c.clef == clefByte) entry = &c;
    int y = (m.zoomedHeight * entry->topPercent + 50) / 100;
    if (m.specialStaff) y = (m.zoomedHeight * ((100 - GetGlyphTableHeight(entry->glyph)) / 2) + 50) / 100;
    DrawSymbolGlyph(p, m, x, y, entry->glyph, colour);
}

int DrawKeyAccidentals(Painter& p, const StaffMetrics& m, int x, int clef, int key, Colour colour) {
    const bool sharps = key > 0;
    const int count = std::min(std::abs(key), 7);
    if (count == 0) return x;
    const int glyph = sharps ? kSharp : kFlat;
    const platform::Point a = MeasureSymbolGlyph(p, m, glyph);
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
    const std::uint8_t* r = f.record;
    const int clefByte = r[16];
    const int x = ZoomX(m, I16(r, 8));
    DrawClefGlyph(p, m, x, clefByte, f.colour);
    const int code = clefByte & 0x7F;
    if (code == 6 || code == 8) {
        DrawSymbolGlyph(p, m, x, m.ScaleY(I16(r, 10)), kOctaveMark, f.colour);
    } else if (code == 7 || code == 9) {
        const platform::Point size = MeasureSymbolGlyph(p, m, kOctaveMark);
        DrawSymbolGlyph(p, m, ZoomX(m, I16(r, 12)) - size.x, m.ScaleY(I16(r, 14)) - size.y, kOctaveMark, f.colour);
    }
    return 1;
}

int DrawKeySignature(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    RecordFrame f;
    if (!BeginRecord(model, row, p, offset, m, f)) return 1;
    const std::uint8_t* r = f.record;
    const bool oldSharps = r[18] == kSharpKind, newSharps = r[20] == kSharpKind;
    const int oldCount = std::min<int>(r[19], 7), newCount = std::min<int>(r[21], 7);
    const int positionRow = KeyPositionRow(r[22]);
    int x = ZoomX(m, I16(r, 8));
    auto put = [&](int position, int glyph, int offsetY, int advance) {
        DrawSymbolGlyph(p, m, x, m.PositionToY(position, 1) - offsetY, glyph, f.colour);
        x += advance;
    };
    const int first = oldSharps != newSharps ? 0 : newCount;
    if (first < oldCount) {
        const platform::Point n = MeasureSymbolGlyph(p, m, kNatural);
        for (int i = first; i < oldCount; ++i)
            put(KeyPosition(positionRow, oldSharps, i), kNatural, n.y / 2, n.x * 3 / 2);
    }
    DrawKeyAccidentals(p, m, x, r[22], newSharps ? newCount : -newCount, f.colour);
    return 1;
}

int DrawTimeSignature(ScoreModel& model, int row, Painter& p, int offset, const StaffMetrics& m) {
    RecordFrame f;
    if (!BeginRecord(model, row, p, offset, m, f)) return 1;
    const std::uint8_t* r = f.record;
    const int numerator = r[18], denominator = r[19];
    if (numerator == 0) {
        const int glyph = denominator == 4 ? kCommonTime : kCutTime;
        const platform::Point size = MeasureSymbolGlyph(p, m, glyph);
        DrawSymbolGlyph(p, m, ZoomX(m, I16(r, 8)), (m.zoomedHeight - size.y) / 2, glyph, f.colour);
        return 1;
    }
    // The music font's digits 0-9 are glyph codes 0-9: each number is centred on the box's middle,
    // the numerator's top on the top line, the denominator's on the middle line.
    const int centre = ZoomX(m, (I16(r, 8) + I16(r, 12)) / 2);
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
