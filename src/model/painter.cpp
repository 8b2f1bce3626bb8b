#include "model/painter.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>
#include <QThread>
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

// A text shaped once in a font on a device: its glyph runs, placed relative to the origin on the
// baseline. Shaping is most of the cost of a short text, and a page draws the same syllables,
// dynamics and numbers over and over.
struct ShapedText {
    QList<QGlyphRun> runs;
    bool drawable = false;  // false: the text goes through drawText (see shape())
};

struct ShapedTexts {
    QFont font;
    int dpiX = 0, dpiY = 0;
    QHash<QString, ShapedText> texts;
};

std::vector<std::unique_ptr<ShapedTexts>>& shapedFonts() {
    thread_local std::vector<std::unique_ptr<ShapedTexts>> kept;
    return kept;
}

thread_local bool dropsWithTheApplication = false;

void dropMainThreadShapes() {
    shapedFonts().clear();
    dropsWithTheApplication = false;
}

// Runs hold their font engines: the main thread's must go with the application, before the font
// database does.
ShapedTexts& shapedTextsIn(const QFont& font, const QPaintDevice* device) {
    constexpr std::size_t kFonts = 8;
    auto& kept = shapedFonts();
    const int dpiX = device ? device->logicalDpiX() : 0, dpiY = device ? device->logicalDpiY() : 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (!(kept[i]->font == font) || kept[i]->dpiX != dpiX || kept[i]->dpiY != dpiY) continue;
        if (i > 0) std::rotate(kept.begin(), kept.begin() + std::ptrdiff_t(i), kept.begin() + std::ptrdiff_t(i) + 1);
        return *kept.front();
    }
    if (!dropsWithTheApplication) {
        if (const QCoreApplication* app = QCoreApplication::instance(); app && app->thread() == QThread::currentThread()) {
            qAddPostRoutine(dropMainThreadShapes);
            dropsWithTheApplication = true;
        }
    }
    if (kept.size() >= kFonts) kept.pop_back();
    auto texts = std::make_unique<ShapedTexts>();
    texts->font = font;
    texts->dpiX = dpiX;
    texts->dpiY = dpiY;
    kept.insert(kept.begin(), std::move(texts));
    return *kept.front();
}

// Whether drawing a text's glyph runs places every glyph where QPainter::drawText places it: plain
// left-to-right text on one line. Anything else keeps drawText.
bool plainText(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
        switch (c.direction()) {
            case QChar::DirR: case QChar::DirAL: case QChar::DirRLE: case QChar::DirRLO: case QChar::DirLRE:
            case QChar::DirLRO: case QChar::DirPDF: case QChar::DirRLI: case QChar::DirLRI: case QChar::DirFSI:
            case QChar::DirPDI: case QChar::DirAN:
                return false;
            default: break;
        }
    }
    return true;
}

ShapedText shape(const QString& text, const QFont& font, const QPaintDevice* device) {
    ShapedText shaped;
    if (!plainText(text) || font.underline() || font.overline() || font.strikeOut()) return shaped;
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) return shaped;
    line.setLineWidth(1e6);
    layout.endLayout();
    if (line.textLength() != text.size()) return shaped;
    // The runs' positions are 1/64 px values from the line's left end on its baseline: moved to the
    // origin they stay exact.
    const double baseline = line.ascent();
    shaped.runs = line.glyphRuns();
    for (QGlyphRun& run : shaped.runs) {
        // Glyphs this large are filled as outlines, not blitted from the glyph cache.
        const double px = run.rawFont().pixelSize();
        if (run.overline() || run.underline() || run.strikeOut() || px > 64 || run.isRightToLeft()) return {};
        QList<QPointF> positions = run.positions();
        for (QPointF& pos : positions) pos.ry() -= baseline;
        run.setPositions(positions);
    }
    shaped.drawable = true;
    return shaped;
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
    if (!drawShaped(origin, text)) m_painter.drawText(origin, text);
    m_painter.setPen(oldPen);
}

bool QtPainter::drawShaped(QPointF origin, const QString& text) {
    // drawText starts the text at the origin cut to 1/64 px and adds each glyph's advance; the runs
    // are placed from the same cut origin, so that every glyph lands on the same position. That
    // holds only without scaling and with whole-pixel translations, where the glyphs' positions
    // are the device's. drawText also fills an opaque background, which runs do not.
    const QTransform& t = m_painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()) ||
        m_painter.layoutDirection() == Qt::RightToLeft || m_painter.backgroundMode() == Qt::OpaqueMode)
        return false;
    const double y64 = origin.y() * 64;
    if (y64 != std::floor(y64) || std::abs(y64) > 1e9 || std::abs(origin.x() * 64) > 1e9) return false;
    ShapedTexts& texts = shapedTextsIn(m_painter.font(), m_painter.device());
    auto found = texts.texts.constFind(text);
    if (found == texts.texts.constEnd()) {
        if (texts.texts.size() >= 2048) texts.texts.clear();
        found = texts.texts.insert(text, shape(text, m_painter.font(), m_painter.device()));
    }
    if (!found->drawable) return false;
    const QPointF at(std::trunc(origin.x() * 64) / 64, origin.y());
    for (const QGlyphRun& run : found->runs) m_painter.drawGlyphRun(at, run);
    return true;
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
