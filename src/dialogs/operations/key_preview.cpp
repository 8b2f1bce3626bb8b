/*
 * Draws a small staff with a clef and a key signature, using the score's own glyph drawing on a
 * QPainter. previewStaff() turns the control's rectangle into staff metrics, from which
 * PaintKeyPreview() places the lines and glyphs. The widget holds only the last target:
 * setTarget() stores it and asks for a repaint, and paintEvent() passes it to the free function,
 * which keeps no state between calls.
 */
#include "dialogs/operations/key_preview.h"

#include <QPainter>
#include <algorithm>

#include "model/draw/signs.h"
#include "model/glyph_tables.h"
#include "model/painter.h"
#include "model/score_fonts.h"
#include "model/sign_glyphs.h"
#include "model/staff_metrics.h"

namespace dialogs {
namespace {

constexpr int kLineSpacing = 10;     // pixels between the preview's staff lines
constexpr int kTopAboveMiddle = 20;  // the top line lies this far above the control's middle
constexpr int kInset = 2;            // the staff keeps this far from the control's sides
constexpr int kClefX = 2;            // the clef's left edge, from the staff's left
constexpr int kOctaveMark = model::glyph::kOctaveMark;
// Where the key signature starts, by clef code 1..9: after the clef's width.
constexpr int kKeyX[9] = {32, 32, 38, 36, 36, 36, 32, 32, 38};

// Packs red into the low byte, then green, then blue: (255, 128, 0) gives 255 + 128 * 256 = 33023.
model::Colour colourOf(const QColor& c) { return model::Colour(c.red() | c.green() << 8 | c.blue() << 16); }

model::StaffMetrics previewStaff(const QRect& area) {
    model::StaffMetrics m;
    m.left = m.zoomedLeft = area.left() + kInset;
    // In a control 100 pixels high the top line falls at 50 - 20 = 30 and the bottom one at 70, so
    // the middle line runs through the control's middle.
    m.top = m.zoomedTop = area.top() + area.height() / 2 - kTopAboveMiddle;
    m.width = m.zoomedWidth = std::max(0, area.width() - 2 * kInset);
    m.lineCount = 5;
    m.spaces = 4;
    m.lineSpacing = m.zoomedLineSpacing = m.spacing = m.zoomedSpacing = kLineSpacing;
    m.height = m.zoomedHeight = m.spaces * kLineSpacing;
    m.lineThickness = m.zoomedLineThickness = 1;
    return m;
}

}  // namespace

void PaintKeyPreview(QPainter& painter, const QRect& area, const KeyPreviewTarget& target, const QPalette& palette) {
    if (target.mode == 2) {
        painter.fillRect(area, palette.color(QPalette::Button));
        return;
    }
    painter.fillRect(area, palette.color(QPalette::Base));
    const model::StaffMetrics m = previewStaff(area);
    painter.setPen(QPen(Qt::gray, 1));
    for (int i = 0; i < m.lineCount; ++i)
        painter.drawLine(m.left, m.top + i * kLineSpacing, m.left + m.width - 1, m.top + i * kLineSpacing);

    // Clamped because clef - 1 indexes kKeyX below.
    const int clef = std::clamp(target.clef, 1, 9);
    const model::Colour text = colourOf(palette.color(QPalette::Text));
    const model::Colour grey = colourOf(QColor(Qt::gray));
    model::QtPainter p(painter);
    model::ScoreFontSelector font(p, model::kMusicFontKind, kLineSpacing, text, model::BackgroundMode::Transparent);
    const model::Colour clefColour = target.mode == 0 ? text : grey;
    model::draw::DrawClefGlyph(p, m, kClefX, clef, clefColour);
    if (clef >= 6) {
        // The small 8 centred over (8va) or under (8vb) the treble or bass clef.
        const bool treble = clef <= 7, above = clef == 6 || clef == 8;
        // This name hides the clef code until the block ends, so treble and above have to be
        // worked out before it.
        const model::ClefGlyph& clef = model::ClefGlyphOf(treble ? 1 : 2);
        const int glyph = clef.glyph;
        // Integer division truncates toward zero, so taking off 50 first rounds a negative product
        // to the nearest: -1260 gives -13, not -12.
        const int clefTop = treble ? (m.zoomedHeight * clef.topPercent - 50) / 100 : 0;
        const int clefHeight = model::GetGlyphTableHeight(glyph) * m.zoomedHeight / 100;
        const int markHeight = model::GetGlyphTableHeight(kOctaveMark) * m.zoomedHeight / 100;
        // Half the width difference at a scale of height / 100, hence 200: at a staff height of 40
        // a difference of 50 shifts the mark by 50 * 40 / 200 = 10 pixels.
        const int x = kClefX + (model::GetGlyphTableWidth(glyph) - model::GetGlyphTableWidth(kOctaveMark)) * m.zoomedHeight / 200;
        p.setTextColour(clefColour);
        model::GlyphPainter(m).DrawGlyph(p, x, above ? clefTop - markHeight : clefTop + clefHeight, kOctaveMark, nullptr);
    }
    model::draw::DrawKeyAccidentals(p, m, kKeyX[clef - 1], clef, std::clamp(target.key, -7, 7),
                                    target.mode == 1 ? text : grey);
}

KeyPreview::KeyPreview(QWidget* parent) : QWidget(parent) { setMinimumSize(120, 100); }

void KeyPreview::setTarget(const KeyPreviewTarget& target) {
    m_target = target;
    update();
}

void KeyPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PaintKeyPreview(painter, rect(), m_target, palette());
}

}  // namespace dialogs
