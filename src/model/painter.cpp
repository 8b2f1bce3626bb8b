#include "model/painter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>

#include "model/music_font.h"

namespace model {

QColor toQColor(Colour c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

namespace {

struct FontMeasures {
    QFont font;
    double ascent = 0, descent = 0;
    QHash<QString, double> advances;  // widths of texts measured in the font
};

// The measures of a text font, kept for the next painters as well: a view redraws small areas
// one painter at a time, each measuring the same syllables and looking up the same metrics.
FontMeasures& measuresOf(const QFont& font) {
    constexpr std::size_t kFonts = 8;
    thread_local std::vector<std::unique_ptr<FontMeasures>> kept;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (!(kept[i]->font == font)) continue;
        // The last font asked for is found first.
        if (i > 0) std::rotate(kept.begin(), kept.begin() + std::ptrdiff_t(i), kept.begin() + std::ptrdiff_t(i) + 1);
        return *kept.front();
    }
    if (kept.size() >= kFonts) kept.pop_back();
    auto measures = std::make_unique<FontMeasures>();
    const QFontMetricsF fm(font);
    measures->font = font;
    measures->ascent = fm.ascent();
    measures->descent = fm.descent();
    kept.insert(kept.begin(), std::move(measures));
    return *kept.front();
}

}  // namespace

const MusicFont& Painter::musicFont() const { return m_musicFont ? *m_musicFont : ConfiguredMusicFont(); }

PainterFont Painter::selectFont(const PainterFont& font) {
    PainterFont previous = m_font;
    m_font = font;
    return previous;
}

bool Painter::rectVisible(const platform::Rect& r) const {
    if (!m_hasVisibleArea) return true;
    return r.left < m_visibleArea.right && r.right > m_visibleArea.left && r.top < m_visibleArea.bottom &&
           r.bottom > m_visibleArea.top;
}

int Painter::setTextAlign(int align) { return std::exchange(m_textAlign, align); }
Colour Painter::setTextColour(Colour c) { return std::exchange(m_textColour, c); }
BackgroundMode Painter::setBackgroundMode(BackgroundMode mode) { return std::exchange(m_backgroundMode, mode); }
Pen Painter::selectPen(const Pen& pen) { return std::exchange(m_pen, pen); }
Brush Painter::selectBrush(const Brush& brush) { return std::exchange(m_brush, brush); }

void Painter::lineTo(int x, int y) {
    const platform::Point to{x, y};
    if (!m_pen.none) drawLine(m_position, to);
    m_position = to;
}

QPointF Painter::alignedOrigin(int x, int y, double advance, double ascent, double descent) const {
    double ox = x;
    switch (m_textAlign & text_align::kHorizontalMask) {
        case text_align::kRight: ox -= advance; break;
        case text_align::kCenter: ox -= advance / 2; break;
        default: break;
    }
    double oy = y;
    switch (m_textAlign & text_align::kVerticalMask) {
        case text_align::kBaseline: break;
        case text_align::kBottom: oy -= descent; break;
        default: oy += ascent; break;
    }
    return {ox, oy};
}

void Painter::textOut(int x, int y, const QString& text, const platform::Rect* clip) {
    if (m_font.isMusic() || text.isEmpty()) return;
    const FontMeasures& fm = measuresOf(m_font.text);
    const double ascent = fm.ascent, descent = fm.descent;
    if (m_skipsUnseen && m_hasVisibleArea) {
        // Ink may reach past the advance and the line (italics, accents): a line's height around
        // the box is kept. The line is checked before the text is measured, which costs a shaping.
        const int margin = int(std::ceil(ascent + descent)) + 2;
        const double baseline = alignedOrigin(x, y, 0, ascent, descent).y();
        const int top = int(std::floor(baseline - ascent)) - margin, bottom = int(std::ceil(baseline + descent)) + margin;
        if (bottom <= m_visibleArea.top || top >= m_visibleArea.bottom) return;
        const double advance = advanceOf(text);
        const QPointF origin = alignedOrigin(x, y, advance, ascent, descent);
        if (!rectVisible({int(std::floor(origin.x())) - margin, top, int(std::ceil(origin.x() + advance)) + margin, bottom}))
            return;
        drawText(origin, text, clip);
        return;
    }
    drawText(alignedOrigin(x, y, advanceOf(text), ascent, descent), text, clip);
}

void Painter::glyphOut(int x, int y, int code, const platform::Rect* clip) {
    if (!m_font.isMusic()) return;
    const MusicFont& f = musicFont();
    const QPainterPath& unit = f.glyphPath(code);
    if (unit.isEmpty()) return;
    const double em = m_font.musicEm;
    const QPointF origin = alignedOrigin(x, y, f.glyphAdvance(code) * em, f.ascent() * em, f.descent() * em);
    // Outlines are scaled once per font, code and size; drawing only moves them.
    GlyphKey key{&f, code, m_font.musicEm};
    auto found = m_scaledGlyphs.find(key);
    if (found == m_scaledGlyphs.end()) {
        if (m_scaledGlyphs.size() > 4096) m_scaledGlyphs.clear();
        found = m_scaledGlyphs.emplace(key, QTransform::fromScale(em, em).map(unit)).first;
    }
    if (m_skipsUnseen && m_hasVisibleArea) {
        // Two pixels for antialiased edges.
        const QRectF box = found->second.boundingRect().translated(origin);
        if (!rectVisible({int(std::floor(box.left())) - 2, int(std::floor(box.top())) - 2,
                          int(std::ceil(box.right())) + 2, int(std::ceil(box.bottom())) + 2}))
            return;
    }
    drawGlyph(origin, code, found->second.translated(origin), clip);
}

QSize Painter::textExtent(const QString& text) const {
    if (m_font.isMusic()) return {};
    const FontMeasures& fm = measuresOf(m_font.text);
    return {int(std::lround(advanceOf(text))), int(std::lround(fm.ascent + fm.descent))};
}

double Painter::advanceOf(const QString& text) const {
    // Lyrics measure each syllable, then draw it, and their hyphens over and over: each
    // measurement would shape the text again.
    FontMeasures& fm = measuresOf(m_font.text);
    if (const auto found = fm.advances.constFind(text); found != fm.advances.constEnd()) return *found;
    if (fm.advances.size() >= 1024) fm.advances.clear();
    const double advance = QFontMetricsF(m_font.text).horizontalAdvance(text);
    fm.advances.insert(text, advance);
    return advance;
}

bool Painter::glyphOutline(int code, GlyphMetrics& out) const {
    out = {};
    if (!m_font.isMusic()) return false;
    const MusicFont& f = musicFont();
    const QPainterPath& unit = f.glyphPath(code);
    if (unit.isEmpty()) return false;
    const double em = m_font.musicEm;
    const QRectF box = unit.boundingRect();
    const int left = int(std::floor(box.left() * em)), top = int(std::floor(box.top() * em));
    const int right = int(std::ceil(box.right() * em)), bottom = int(std::ceil(box.bottom() * em));
    out.blackBoxX = std::max(right - left, 1);
    out.blackBoxY = std::max(bottom - top, 1);
    out.originX = left;
    out.originY = -top;
    out.advanceX = int(std::lround(f.glyphAdvance(code) * em));
    return true;
}

QtPainter::QtPainter(QPainter& painter, bool printing) : m_painter(painter), m_printing(printing) {
    m_raster = painter.paintEngine() && painter.paintEngine()->type() == QPaintEngine::Raster;
    // The visible area in the painter's own coordinates: its clip, else the whole device.
    QRectF area;
    if (painter.hasClipping()) {
        area = painter.clipBoundingRect();
    } else if (const QPaintDevice* d = painter.device()) {
        area = painter.worldTransform().inverted().mapRect(QRectF(0, 0, d->width(), d->height()));
    }
    if (!area.isEmpty()) {
        const QRect a = area.toAlignedRect();
        setVisibleArea({a.left() - 1, a.top() - 1, a.right() + 2, a.bottom() + 2});
    }
    // A PDF or printer records every call, seen or not; leaving one out would change its output.
    setSkipsUnseen(m_raster);
}

bool QtPainter::outlineInsideFill() const {
    // An aliased one-pixel outline of a rectangle at least one pixel each way lies on its
    // border pixels, which the fill already paints (on pixels; a PDF records both).
    if (!m_raster || m_painter.testRenderHint(QPainter::Antialiasing)) return false;
    const QTransform& t = m_painter.deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::floor(t.dx()) && t.dy() == std::floor(t.dy());
}

QtPainter::~QtPainter() {
    if (m_holdsFont && m_painter.isActive()) m_painter.setFont(m_outerFont);
}

int QtPainter::logicalDpiY() const {
    const QPaintDevice* d = m_painter.device();
    return d && d->logicalDpiY() > 0 ? d->logicalDpiY() : 96;
}

namespace {
QPen qPen(const Pen& p) {
    if (p.none) return Qt::NoPen;
    QPen pen(toQColor(p.colour));
    pen.setWidth(p.width);
    pen.setCapStyle(Qt::FlatCap);
    if (p.style == PenStyle::Dot) pen.setStyle(Qt::DotLine);
    if (p.style == PenStyle::Dash) pen.setStyle(Qt::DashLine);
    return pen;
}
QRect qRect(const platform::Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }
}  // namespace

void QtPainter::rectangle(const platform::Rect& r) {
    if (!pen().none && !brush().none && pen().colour == brush().colour && pen().width == 0 &&
        pen().style == PenStyle::Solid && r.width() >= 1 && r.height() >= 1 && outlineInsideFill()) {
        m_painter.fillRect(qRect(r), toQColor(brush().colour));
        return;
    }
    m_painter.save();
    m_painter.setPen(Qt::NoPen);
    if (!brush().none) m_painter.fillRect(qRect(r), toQColor(brush().colour));
    m_painter.setPen(qPen(pen()));
    m_painter.setBrush(Qt::NoBrush);
    if (!pen().none) m_painter.drawRect(QRect(r.left, r.top, r.width() - 1, r.height() - 1));
    m_painter.restore();
}

void QtPainter::fillRect(const platform::Rect& r, Colour c) { m_painter.fillRect(qRect(r), toQColor(c)); }

void QtPainter::drawImage(const platform::Rect& r, const QImage& image) { m_painter.drawImage(qRect(r), image); }

void QtPainter::polygon(const std::vector<platform::Point>& points) {
    if (points.size() < 2) return;
    QPolygon poly;
    poly.reserve(qsizetype(points.size()));
    for (const platform::Point& p : points) poly << QPoint(p.x, p.y);
    const QBrush fill = brush().none ? QBrush(Qt::NoBrush) : QBrush(toQColor(brush().colour));
    if (!m_raster) {
        m_painter.save();
        m_painter.setPen(qPen(pen()));
        m_painter.setBrush(fill);
        m_painter.drawPolygon(poly);
        m_painter.restore();
        return;
    }
    const QPen oldPen = m_painter.pen();
    const QBrush oldBrush = m_painter.brush();
    m_painter.setPen(qPen(pen()));
    m_painter.setBrush(fill);
    m_painter.drawPolygon(poly);
    m_painter.setPen(oldPen);
    m_painter.setBrush(oldBrush);
}

void QtPainter::polyBezier(const std::array<platform::Point, 4>& p) {
    if (pen().none) return;
    QPainterPath path(QPointF(p[0].x, p[0].y));
    path.cubicTo(QPointF(p[1].x, p[1].y), QPointF(p[2].x, p[2].y), QPointF(p[3].x, p[3].y));
    if (!m_raster) {
        m_painter.save();
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        m_painter.setPen(qPen(pen()));
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawPath(path);
        m_painter.restore();
        return;
    }
    const bool antialiased = m_painter.testRenderHint(QPainter::Antialiasing);
    const QPen oldPen = m_painter.pen();
    const QBrush oldBrush = m_painter.brush();
    m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.setPen(qPen(pen()));
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawPath(path);
    m_painter.setPen(oldPen);
    m_painter.setBrush(oldBrush);
    if (!antialiased) m_painter.setRenderHint(QPainter::Antialiasing, false);
}

void QtPainter::invertRect(const platform::Rect& r, Colour colour) {
    // XOR exists only on raster engines; a printer or PDF has no destination pixels to invert.
    if (m_printing || !m_painter.paintEngine() || m_painter.paintEngine()->type() != QPaintEngine::Raster) return;
    m_painter.save();
    m_painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    m_painter.fillRect(qRect(r), toQColor(colour));
    m_painter.restore();
}

void QtPainter::drawLine(platform::Point from, platform::Point to) {
    if (!m_raster) {
        m_painter.save();
        m_painter.setPen(qPen(pen()));
        m_painter.drawLine(from.x, from.y, to.x, to.y);
        m_painter.restore();
        return;
    }
    const QPen oldPen = m_painter.pen();
    m_painter.setPen(qPen(pen()));
    m_painter.drawLine(from.x, from.y, to.x, to.y);
    m_painter.setPen(oldPen);
}

void QtPainter::drawText(QPointF origin, const QString& text, const platform::Rect* clip) {
    if (clip || !m_raster) {
        m_painter.save();
        if (clip) m_painter.setClipRect(qRect(*clip), Qt::IntersectClip);
        m_painter.setFont(font().text);
        m_painter.setPen(toQColor(textColour()));
        m_painter.drawText(origin, text);
        m_painter.restore();
        return;
    }
    if (!m_holdsFont || !(m_heldFont == font().text)) {
        if (!m_holdsFont) m_outerFont = m_painter.font();
        m_painter.setFont(font().text);
        m_heldFont = font().text;
        m_holdsFont = true;
    }
    const QPen oldPen = m_painter.pen();
    m_painter.setPen(toQColor(textColour()));
    m_painter.drawText(origin, text);
    m_painter.setPen(oldPen);
}

void QtPainter::drawGlyph(QPointF, int, const QPainterPath& path, const platform::Rect* clip) {
    if (clip) {
        m_painter.save();
        m_painter.setClipRect(qRect(*clip), Qt::IntersectClip);
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        m_painter.fillPath(path, toQColor(textColour()));
        m_painter.restore();
        return;
    }
    // A fill uses neither pen nor brush: only the hint is put back, which costs less than a saved state.
    const bool antialiased = m_painter.testRenderHint(QPainter::Antialiasing);
    if (!antialiased) m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.fillPath(path, toQColor(textColour()));
    if (!antialiased) m_painter.setRenderHint(QPainter::Antialiasing, false);
}

}  // namespace model
