#include "model/tempo_mark_cursor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QFontMetricsF>
#include <QString>

#include "model/glyph_tables.h"
#include "model/score_fonts.h"
#include "model/score_model.h"
#include "platform/strings.h"
#include "platform/ui/styled_font.h"
#include "model/staff_metrics.h"
#include "store/sign_records.h"

namespace model {

int MulDivRound(int a, int b, int c) {
    if (c == 0) return -1;
    const long long p = static_cast<long long>(a) * b;
    const long long q = (std::llabs(p) + std::llabs(static_cast<long long>(c)) / 2) / std::llabs(static_cast<long long>(c));
    return int((p < 0) != (c < 0) ? -q : q);
}

int BeatUnitDuration(int unitWord) {
    if (unitWord == 4) return 16384;
    int u = unitWord & 0xFF;
    if (u == 0) u = 4;
    const int dots = (unitWord >> 8) & 0x0F;
    int c = 16384;
    if (u >= 5) c = u - 4 < 15 ? 16384 >> (u - 4) : 0;
    else if (u >= 1 && u <= 3) c = 16384 << (4 - u);
    int result = c;
    for (int i = 1; i <= dots; ++i) result += c >> i;
    return result;
}

int QuarterTempoOf(int bpm, int unitWord) { return MulDivRound(bpm, BeatUnitDuration(unitWord), 16384); }

int PlaceTempoMark(ScoreModel& model, int row, int offset, int x, bool xIsBlock) {
    CRecordCursor c(&model, row, offset);
    std::uint8_t* r = c.GetDataIf(store::tagWord("temk"), CTempoMarkCursor::kSize);
    if (offset < 0 || !r) return -1;
    const int s = ComputeStaffMetrics(model, row, nullptr).lineSpacing;
    if (!xIsBlock) x = c.ToBlockPoint(x, 0).x - 4 * s;
    c.SetRect({x, -4 * s, x + 8 * s, -s}, 0);
    return offset;
}

int CTempoMarkCursor::Paste(CRecordCursor& source, CopiedData) {
    std::uint8_t* to = GetDataSized(kSize);
    const std::uint8_t* from = source.GetDataSized(kSize);
    if (!IsBound() || IsDetached() || !to || !from) return kSize;
    std::memmove(to, from, kSize);
    platform::Rect box;
    GetRect(box);
    PlaceTempoMark(*m_pModel, m_nRow, m_nOffset, box.left, true);
    return kSize;
}

int CTempoMarkCursor::Insert(const platform::Rect& scoreRect, int unitWord, int bpm) {
    const int offset = InsertAt(scoreRect, GetTag(), kSize);
    if (offset > 0) {
        store::TempoMarkRec r(GetData());
        r.setUnitWord(std::uint16_t(unitWord <= 0 ? 4 : unitWord));
        r.setBeatsPerMinute(std::uint16_t(bpm <= 0 ? 120 : bpm));
    }
    return offset;
}

int CTempoMarkCursor::FindAtPoint(platform::Point scorePoint) {
    const platform::Point p = ToBlockPoint(scorePoint.x, scorePoint.y);
    return FindAt(p.x, p.y, GetTag());
}

int CTempoMarkCursor::GetQuarterTempo() const {
    std::uint8_t* p = record();
    if (!p) return -1;
    store::TempoMarkRec r(p);
    const int bpm = r.beatsPerMinute() ? r.beatsPerMinute() : 120;
    return QuarterTempoOf(bpm, r.unitWord());
}

int CTempoMarkCursor::SetQuarterTempo(int quarterTempo, int unitWord) {
    std::uint8_t* p = record();
    if (!p) return -1;
    store::TempoMarkRec r(p);
    const int word = (unitWord & 0xFF) == 0 ? 4 : unitWord & 0xFFFF;
    const int bpm = MulDivRound(std::abs(quarterTempo), 16384, BeatUnitDuration(word));
    r.setUnitWord(std::uint16_t(word));
    r.setBeatsPerMinute(std::uint16_t(bpm));
    return bpm;
}

std::pair<int, int> CTempoMarkCursor::GetBeatUnitFraction() const {
    const store::TempoMarkRec p(const_cast<std::uint8_t*>(record()));
    if (!p) return {0, 1};
    // Codes and dots from files are bounded so that the powers stay inside an int.
    const int u = p.beatUnit() > 16 ? 16 : p.beatUnit();
    const int k = p.beatDots() > 14 ? 14 : p.beatDots();
    int numerator = (1 << (k + 1)) - 1;
    int denominator = 1 << k;
    if (u >= 2) denominator <<= (u - 2);
    else numerator <<= (2 - u);
    return {numerator, denominator};
}

namespace {

constexpr int kDotCharacter = 66;
constexpr int kNoFlag = 88;
constexpr int kMarkFaceString = 49;  // "Times New Roman Bold Italic"

// Head and flag characters of the symbol font by unit code 2..10; other codes draw a quarter
// note without flag.
struct UnitGlyphs {
    int head, flag;
};
UnitGlyphs unitGlyphs(int unit) {
    static constexpr UnitGlyphs kTable[] = {{68, 88}, {64, 88}, {62, 88}, {62, 70}, {62, 71},
                                            {62, 72}, {62, 73}, {62, 74}, {62, 74}};
    return unit >= 2 && unit <= 10 ? kTable[unit - 2] : UnitGlyphs{62, kNoFlag};
}

// The glyph code of a character of the symbol font the mark was designed with. The stemmed quarter
// and half notes (62, 64) have no glyph of their own in our music font: their heads stand in.
int glyphOfCharacter(int character) {
    if (character == 62) return 13;
    if (character == 64) return 12;
    for (int code = 0; code < kFontGlyphCount; ++code) {
        const FontGlyphEntry* e = FontGlyph(code);
        if (e && e->character == character) return code;
    }
    return glyph::kEmpty;
}

}  // namespace

int CTempoMarkCursor::Draw(Painter& painter, const platform::Rect& rect, Colour colour, BackgroundMode mode,
                           Colour background) {
    const std::uint8_t* p = record();
    if (!p) return 0;
    store::TempoMarkRec r(const_cast<std::uint8_t*>(p));
    if (r.unitWord() == 0 || r.beatsPerMinute() == 0) return 0;
    const int d = (rect.bottom - rect.top) / 4;
    ScoreFontSelector music(painter, 0, d, colour, mode);
    if (!music.isSelected()) return 0;
    const int oldAlign = painter.setTextAlign(text_align::kLeft | text_align::kBaseline);
    const int bottom = rect.bottom;
    int pen = rect.left;
    // Each glyph is placed with its black box at the pen x and its bottom on the rectangle's
    // bottom edge (without metrics it stands at the pen); the pen moves on by its advance.
    const UnitGlyphs characters = unitGlyphs(r.beatUnit());
    const UnitGlyphs glyphs{glyphOfCharacter(characters.head),
                            characters.flag == kNoFlag ? -1 : glyphOfCharacter(characters.flag)};
    const int dotGlyph = glyphOfCharacter(kDotCharacter);
    GlyphMetrics head;
    const bool headMetrics = painter.glyphOutline(glyphs.head, head);
    if (headMetrics) painter.glyphOut(pen - head.originX, bottom + head.originY - head.blackBoxY, glyphs.head);
    else painter.glyphOut(pen, bottom, glyphs.head);
    // The design font's quarter and half notes carried their stems; our heads get one drawn, up
    // from the head's middle at its right edge, three and a half head heights long.
    if (headMetrics && (characters.head == 62 || characters.head == 64)) {
        const int stemWidth = std::max(1, head.blackBoxY / 8);
        const int right = pen + head.blackBoxX;
        painter.fillRect(platform::Rect{right - stemWidth, bottom - head.blackBoxY * 7 / 2, right,
                                        bottom - head.blackBoxY / 2},
                         colour);
    }
    pen += head.advanceX;
    if (glyphs.flag >= 0) {
        GlyphMetrics flag;
        if (painter.glyphOutline(glyphs.flag, flag)) {
            painter.glyphOut(pen - flag.originX, bottom + flag.originY - head.blackBoxY, glyphs.flag);
        } else {
            painter.glyphOut(pen, bottom, glyphs.flag);
        }
        pen += flag.advanceX;
    }
    const int dots = r.beatDots() & 0x0F;
    if (dots) {
        GlyphMetrics dot;
        const bool dotMetrics = painter.glyphOutline(dotGlyph, dot);
        pen -= dot.advanceX;
        for (int i = 0; i < dots; ++i) {
            pen += 3 * dot.advanceX / 2;
            if (dotMetrics) painter.glyphOut(pen - dot.originX, bottom + dot.originY - dot.blackBoxY, dotGlyph);
            else painter.glyphOut(pen, bottom, dotGlyph);
        }
        pen += dot.advanceX;
    }
    pen += head.blackBoxX / 2;
    painter.setTextAlign(oldAlign);
    music.Restore();

    int result = 1;
    PainterFont text;
    if (platform::CreateStyledPointFont(text.text, d * 20, platform::loadQString(kMarkFaceString), nullptr)) {
        // In device units at the screen's resolution, as the score fonts are: a printer of any
        // resolution draws the text as large beside the glyphs as the screen does.
        text.text.setPixelSize(std::max(1, (d * 20 * ScreenDpiY() + 360) / 720));
        const PainterFont oldFont = painter.selectFont(text);
        const Colour oldColour = painter.setTextColour(colour);
        const BackgroundMode oldMode = painter.setBackgroundMode(mode);
        const int textAlign = painter.setTextAlign(text_align::kLeft | text_align::kBaseline);
        const QString line = QStringLiteral(" = %1  ").arg(r.beatsPerMinute());
        // The two trailing spaces of an opaque cell cover the last digits of a longer number drawn
        // there before.
        if (mode == BackgroundMode::Opaque) {
            const QFontMetricsF fm(text.text);
            painter.fillRect({pen, bottom - int(std::ceil(fm.ascent())), pen + painter.textExtent(line).width(),
                              bottom + int(std::ceil(fm.descent()))},
                             background);
        }
        painter.textOut(pen, bottom, line);
        painter.setTextAlign(textAlign);
        painter.setBackgroundMode(oldMode);
        painter.setTextColour(oldColour);
        painter.selectFont(oldFont);
    } else {
        result = 0;
    }
    return result;
}

}  // namespace model
