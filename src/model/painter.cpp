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
#include <cstring>
#include <memory>
#include <unordered_map>

#include "model/music_font.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
        // Drawing code makes its fonts afresh: holding the caller's copy makes the next comparison
        // with it one of shared data instead of every field and family name.
        kept[i]->font = font;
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

// A shape's coverage on the device's pixel grid, a byte a pixel over the box its ink covers,
// placed from the whole pixel of the shape's origin.
struct Coverage {
    QRect box;
    std::vector<uchar> bytes;  // box.width() a row
    std::size_t size() const { return bytes.size() + sizeof(Coverage); }
};

// The coverage in `h` rows of `w` bytes `step` bytes apart whose first lies at `offset`, cut to
// its ink.
Coverage coverageOf(const uchar* bytes, int w, int h, qsizetype stride, int step, QPoint offset) {
    const auto at = [&](int x, int y) -> const uchar& { return bytes[y * stride + std::ptrdiff_t(x) * step]; };
    int left = w, right = -1, top = h, bottom = -1;
    // A row is searched up to its first ink, then from its end only as far as the box found so
    // far leaves open: the ink between is never looked at.
    for (int y = 0; y < h; ++y) {
        int x = 0;
        while (x < w && !at(x, y)) ++x;
        if (x == w) continue;
        left = std::min(left, x);
        int r = w - 1;
        while (r > right && !at(r, y)) --r;
        right = std::max(right, r);
        top = std::min(top, y);
        bottom = y;
    }
    Coverage out;
    if (right < 0) return out;
    out.box = QRect(offset.x() + left, offset.y() + top, right - left + 1, bottom - top + 1);
    const std::size_t width = std::size_t(out.box.width());
    out.bytes.resize(width * std::size_t(out.box.height()));
    uchar* to = out.bytes.data();
    for (int y = top; y <= bottom; ++y, to += width) {
        if (step == 1) std::memcpy(to, &at(left, y), width);
        else
            for (int x = left; x <= right; ++x) to[x - left] = at(x, y);
    }
    return out;
}

// A text's coverage at one phase of its origin: drawing the text there again blends it in the
// pen's colour as Qt blends each glyph's coverage.
struct TextMask {
    double phaseX = 0, phaseY = 0;  // of the origin, from its whole pixel
    int hints = 0;                  // the painter's render hints
    // Seen: drawn once as before; a text drawn once on a page would pay the mask for nothing.
    // Unusable: the text keeps Qt's drawing (colour fringes, ink far past its box).
    enum class State { Seen, Usable, Unusable } state = State::Seen;
    // Glyphs whose pixels overlap are in separate layers, blended in the order Qt draws them.
    std::vector<Coverage> layers;
};

// A text shaped once in a font on a device: its glyph runs, placed relative to the origin on the
// baseline. Shaping is most of the cost of a short text, and a page draws the same syllables,
// dynamics and numbers over and over.
struct ShapedText {
    QList<QGlyphRun> runs;
    bool drawable = false;  // false: the text goes through drawText (see shape())
    // Not drawable only because its glyphs are too large for the glyph cache: drawText fills the
    // outlines of all its glyphs at once.
    bool outlines = false;
    std::vector<TextMask> masks;
};

struct ShapedTexts {
    QFont font;
    int dpiX = 0, dpiY = 0;
    QHash<QString, ShapedText> texts;
};

// Bytes of the text masks the thread keeps (an upper bound: texts forgotten with their font count
// until all masks are dropped).
thread_local std::size_t textMaskBytes = 0;
constexpr std::size_t kTextMaskBytes = std::size_t(16) << 20;

std::vector<std::unique_ptr<ShapedTexts>>& shapedFonts() {
    thread_local std::vector<std::unique_ptr<ShapedTexts>> kept;
    return kept;
}

thread_local bool dropsWithTheApplication = false;

void dropTextMasks() {
    for (const auto& font : shapedFonts())
        for (ShapedText& shaped : font->texts) shaped.masks = {};
    textMaskBytes = 0;
}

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
        kept[i]->font = font;  // as in measuresOf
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
    bool large = false, small = false;
    for (QGlyphRun& run : shaped.runs) {
        // Glyphs this large are filled as outlines, not blitted from the glyph cache.
        const double px = run.rawFont().pixelSize();
        if (run.overline() || run.underline() || run.strikeOut() || run.isRightToLeft()) return {};
        (px > 64 ? large : small) = true;
        QList<QPointF> positions = run.positions();
        for (QPointF& pos : positions) pos.ry() -= baseline;
        run.setPositions(positions);
    }
    if (large) {
        shaped.runs.clear();
        shaped.outlines = !small;
        return shaped;
    }
    shaped.drawable = true;
    return shaped;
}

// A text shaped once in the painter's font on its device.
ShapedText& shapedText(QPainter& painter, const QString& text) {
    ShapedTexts& texts = shapedTextsIn(painter.font(), painter.device());
    auto found = texts.texts.find(text);
    if (found == texts.texts.end()) {
        if (texts.texts.size() >= 2048) texts.texts.clear();
        found = texts.texts.insert(text, shape(text, painter.font(), painter.device()));
    }
    return *found;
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
    drawGlyph(origin, code, found->second, clip);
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
        if (!fillPixels(r, brush().colour)) m_painter.fillRect(qRect(r), toQColor(brush().colour));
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

void QtPainter::fillRect(const platform::Rect& r, Colour c) {
    if (!fillPixels(r, c)) m_painter.fillRect(qRect(r), toQColor(c));
}

void QtPainter::drawImage(const platform::Rect& r, const QImage& image) { m_painter.drawImage(qRect(r), image); }

namespace {

// The image a painter writes straight into, where nothing of the painter's own (clip, transform
// beyond whole pixels) stands between: null otherwise.
QImage* plainImageOf(QPainter& painter) {
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image || painter.hasClipping()) return nullptr;
    auto* image = static_cast<QImage*>(device);
    // A shared image would be copied by writing to it, away from the painter's buffer.
    return image->isDetached() ? image : nullptr;
}

// Writes `n` pixels of a row: stems, beams and slurs are thousands of short runs a page, which a
// plain loop writes one pixel at a time. A run that is no whole number of stores ends with a store
// overlapping the one before, instead of a pixel-by-pixel tail.
inline void fillRow(QRgb* row, int n, QRgb pixel) {
    if (n >= 4) {
#if defined(__SSE2__)
        const __m128i pixels = _mm_set1_epi32(int(pixel));
        for (int i = 0; i < n - 4; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), pixels);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + n - 4), pixels);
#else
        for (int i = 0; i < n; ++i) row[i] = pixel;
#endif
        return;
    }
    if (n >= 2) {
        const std::uint64_t two = std::uint64_t(pixel) * 0x100000001u;
        std::memcpy(row, &two, sizeof two);
        std::memcpy(row + n - 2, &two, sizeof two);
    } else if (n == 1) {
        row[0] = pixel;
    }
}

struct Span {
    int y, x0, x1;  // x1 included
};

// Aliased drawing samples each pixel a 64th of a pixel right of and below its whole coordinate, so
// that an edge through whole coordinates decides the same way everywhere (Qt's own rule).
constexpr double kAliasedSample = 1.0 / 64;

// The pixels of Qt's aliased one-pixel line from a to b, as one run per row it crosses: along the
// longer axis every pixel from the lower end up to, not including, the upper end; across it the
// pixel holding the line at the pixel's middle (at its start where the line falls), in 16.16
// fixed point.
template <class Emit>
void lineRuns(platform::Point a, platform::Point b, Emit&& emit) {
    const bool steep = std::abs(b.x - a.x) < std::abs(b.y - a.y);
    // Along (u) and across (v) the longer axis.
    std::int64_t u0 = steep ? a.y : a.x, v0 = steep ? a.x : a.y, u1 = steep ? b.y : b.x, v1 = steep ? b.x : b.y;
    if (u0 == u1) return;
    if (u0 > u1) {
        std::swap(u0, u1);
        std::swap(v0, v1);
    }
    const std::int64_t inc = (v1 - v0) * 65536 / (u1 - u0);
    const std::int64_t start = v0 * 65536 + (inc > 0 ? inc / 2 : 0);
    if (steep) {
        for (std::int64_t u = u0; u < u1; ++u) {
            const int v = int((start + (u - u0) * inc) >> 16);
            emit(int(u), v, v);
        }
        return;
    }
    // A shallow line moves at most one row a step: each row's run ends where the sum first reaches
    // the next row, found by division once and then stepped by the quotient and remainder of one
    // row's 65536, where a walk along every pixel took a long edge's width.
    int row = int(start >> 16);
    std::int64_t from = u0;
    if (inc != 0) {
        const std::int64_t d = inc > 0 ? inc : -inc, q = 65536 / d, r = 65536 % d;
        const int step = inc > 0 ? 1 : -1;
        // The steps from u0 before the sum leaves the row are f + 1, f = p / d with the remainder g.
        const std::int64_t p = inc > 0 ? (std::int64_t(row) + 1) * 65536 - start - 1 : start - std::int64_t(row) * 65536;
        std::int64_t f = p / d, g = p % d;
        for (std::int64_t next = u0 + f + 1; next < u1; next = u0 + f + 1) {
            emit(row, int(from), int(next) - 1);
            row += step;
            from = next;
            f += q;
            g += r;
            if (g >= d) {
                g -= d;
                ++f;
            }
        }
    }
    emit(row, int(from), int(u1) - 1);
}

// Whether `at` is the end of the line from `at` to `other` that the line leaves out.
bool upperEnd(platform::Point at, platform::Point other) {
    const bool steep = std::abs(other.x - at.x) < std::abs(other.y - at.y);
    return steep ? at.y > other.y : at.x > other.x;
}

// Orders items by row (counting sort: a band is a few dozen rows), then each row's few items by
// `less` (insertion sort).
template <class T, class Row, class Less>
void sortByRow(const std::vector<T>& in, std::vector<T>& out, int top, int rows, Row row, Less less) {
    thread_local std::vector<int> starts;
    starts.assign(std::size_t(rows) + 1, 0);
    for (const T& item : in) ++starts[std::size_t(row(item) - top) + 1];
    for (int r = 0; r < rows; ++r) starts[std::size_t(r) + 1] += starts[std::size_t(r)];
    out.resize(in.size());
    for (const T& item : in) out[std::size_t(starts[std::size_t(row(item) - top)]++)] = item;
    for (std::size_t i = 1; i < out.size(); ++i) {
        const T item = out[i];
        std::size_t j = i;
        for (; j > 0 && row(out[j - 1]) == row(item) && less(item, out[j - 1]); --j) out[j] = out[j - 1];
        out[j] = item;
    }
}

// The runs of an aliased polygon with a one-pixel outline, in no order and overlapping: every
// edge's line, and the pixels whose sample points lie inside by the odd-even rule.
template <class Emit>
void bandRuns(const std::vector<platform::Point>& pts, int top, int bottom, Emit&& emit) {
    // Where each edge crosses the rows' sample lines: each row's crossings, in order, pair up. The
    // crossings are counted by row first, so that each is written straight into its row's place.
    thread_local std::vector<int> rowEnds;
    thread_local std::vector<double> crossings;
    std::vector<int>& ends = rowEnds;
    std::vector<double>& xs = crossings;
    const int rows = bottom - top + 1;
    ends.assign(std::size_t(rows) + 1, 0);
    const std::size_t n = pts.size();
    for (std::size_t i = 0; i < n; ++i) {
        const platform::Point prev = pts[i == 0 ? n - 1 : i - 1], a = pts[i], b = pts[i + 1 == n ? 0 : i + 1];
        lineRuns(a, b, emit);
        // A corner that both its edges end on (their upper ends) is drawn by Qt's outline too.
        if (upperEnd(a, prev) && upperEnd(a, b)) emit(a.y, a.x, a.x);
        if (a.y == b.y) continue;
        ++ends[std::size_t(std::min(a.y, b.y) - top)];
        --ends[std::size_t(std::max(a.y, b.y) - top)];
    }
    // From each row's change in crossings to where its crossings start.
    int count = 0, total = 0;
    for (int r = 0; r < rows; ++r) {
        count += ends[std::size_t(r)];
        ends[std::size_t(r)] = total;
        total += count;
    }
    xs.resize(std::size_t(total));
    for (std::size_t i = 0; i < n; ++i) {
        const platform::Point a = pts[i], b = pts[i + 1 == n ? 0 : i + 1];
        if (a.y == b.y) continue;
        const double dxdy = double(b.x - a.x) / double(b.y - a.y);
        for (int y = std::min(a.y, b.y); y < std::max(a.y, b.y); ++y)
            xs[std::size_t(ends[std::size_t(y - top)]++)] = a.x + (y + kAliasedSample - a.y) * dxdy;
    }
    // Each row's start has moved to its end.
    int begin = 0;
    for (int r = 0; r < rows; ++r) {
        const int end = ends[std::size_t(r)];
        for (int k = begin + 1; k < end; ++k) {
            const double x = xs[std::size_t(k)];
            int j = k;
            for (; j > begin && x < xs[std::size_t(j - 1)]; --j) xs[std::size_t(j)] = xs[std::size_t(j - 1)];
            xs[std::size_t(j)] = x;
        }
        for (int k = begin; k + 1 < end; k += 2) {
            const int x0 = int(std::ceil(xs[std::size_t(k)] - kAliasedSample));
            const int x1 = int(std::ceil(xs[std::size_t(k) + 1] - kAliasedSample)) - 1;
            if (x1 >= x0) emit(top + r, x0, x1);
        }
        begin = end;
    }
}

// The same pixels as row spans apart from each other, sorted by row: each becomes one rectangle.
void bandSpans(const std::vector<platform::Point>& pts, int top, int bottom, std::vector<Span>& spans) {
    thread_local std::vector<Span> raw;
    raw.clear();
    bandRuns(pts, top, bottom, [](int y, int x0, int x1) { raw.push_back({y, x0, x1}); });
    sortByRow(raw, spans, top, bottom - top + 1, [](const Span& sp) { return sp.y; },
              [](const Span& l, const Span& r) { return l.x0 < r.x0; });
    std::size_t out = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (out > 0 && spans[out - 1].y == spans[i].y && spans[i].x0 <= spans[out - 1].x1 + 1) {
            spans[out - 1].x1 = std::max(spans[out - 1].x1, spans[i].x1);
        } else {
            spans[out++] = spans[i];
        }
    }
    spans.resize(out);
}

}  // namespace

bool QtPainter::fillBand(const std::vector<platform::Point>& points) {
    // Qt's one-pixel outline of many short edges (a tie's band) costs several times its fill. On
    // aliased pixels the same shape is a set of row spans, filled as rectangles in device pixels.
    const Pen& pn = pen();
    if (!m_raster || points.size() < 3 || pn.none || pn.width != 0 || pn.style != PenStyle::Solid || brush().none ||
        brush().colour != pn.colour || m_painter.testRenderHint(QPainter::Antialiasing) ||
        m_painter.compositionMode() != QPainter::CompositionMode_SourceOver || m_painter.opacity() != 1.0)
        return false;
    const QTransform& t = m_painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy())) return false;
    int left = points[0].x, right = left, top = points[0].y, bottom = top;
    for (const platform::Point& p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // Coordinates far off any page (a damaged record) and bands taller than any page keep Qt's
    // route, which clips them.
    if (std::abs(left) > 1 << 20 || std::abs(right) > 1 << 20 || std::abs(top) > 1 << 20 || std::abs(bottom) > 1 << 20 ||
        bottom - top > 1 << 14)
        return false;
    if (!rectVisible({left - 1, top - 1, right + 2, bottom + 2})) return true;
    const QColor colour = toQColor(pn.colour);
    // On an image without clipping the runs are written straight into its rows, overlaps and all:
    // a rectangle fill through the engine costs far more than the few pixels of a run.
    QImage* image = plainImageOf(m_painter);
    if (image && (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32 ||
                  image->format() == QImage::Format_ARGB32_Premultiplied)) {
        const QRgb pixel = colour.rgb();
        const int ox = int(t.dx()), oy = int(t.dy()), w = image->width(), h = image->height();
        uchar* bits = image->bits();
        const qsizetype stride = image->bytesPerLine();
        // Every run lies within the points' box: where that is inside the image, none needs cutting.
        if (left + ox >= 0 && right + ox < w && top + oy >= 0 && bottom + oy < h) {
            bandRuns(points, top, bottom, [&](int y, int x0, int x1) {
                fillRow(reinterpret_cast<QRgb*>(bits + (y + oy) * stride) + (x0 + ox), x1 - x0 + 1, pixel);
            });
            return true;
        }
        bandRuns(points, top, bottom, [&](int y, int x0, int x1) {
            y += oy;
            x0 = std::max(x0 + ox, 0);
            x1 = std::min(x1 + ox, w - 1);
            if (y < 0 || y >= h || x1 < x0) return;
            QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
            fillRow(row + x0, x1 - x0 + 1, pixel);
        });
        return true;
    }
    thread_local std::vector<Span> spans;
    bandSpans(points, top, bottom, spans);
    for (const Span& s : spans) m_painter.fillRect(QRect(s.x0, s.y, s.x1 - s.x0 + 1, 1), colour);
    return true;
}

bool QtPainter::fillPixels(const platform::Rect& r, Colour c) {
    // Stems, ledgers and bar lines are thousands of narrow rectangles a page: on an unclipped image
    // an opaque colour is written into the rows as Qt's own fill writes it. Wide ones (staff lines)
    // keep Qt's fill, whose row fill is faster than a plain loop.
    if (!m_raster || r.width() <= 0 || r.height() <= 0 || r.width() > 32 ||
        m_painter.compositionMode() != QPainter::CompositionMode_SourceOver || m_painter.opacity() != 1.0)
        return false;
    QImage* image = plainImageOf(m_painter);
    if (!image || (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32 &&
                   image->format() != QImage::Format_ARGB32_Premultiplied))
        return false;
    const QTransform& t = m_painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy())) return false;
    const int ox = int(t.dx()), oy = int(t.dy());
    const int x0 = std::max(r.left + ox, 0), x1 = std::min(r.right + ox, image->width());
    const int y0 = std::max(r.top + oy, 0), y1 = std::min(r.bottom + oy, image->height());
    if (x1 <= x0 || y1 <= y0) return true;
    const QRgb pixel = toQColor(c).rgb();
    uchar* bits = image->bits();
    const qsizetype stride = image->bytesPerLine();
    // The rows' lines are asked for at once, as before a coverage's blend.
    for (int y = y0; y < y1; ++y) {
        const uchar* row = bits + y * stride;
        __builtin_prefetch(row + std::ptrdiff_t(x0) * 4, 1);
        __builtin_prefetch(row + std::ptrdiff_t(x1 - 1) * 4, 1);
    }
    for (int y = y0; y < y1; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
        fillRow(row + x0, x1 - x0, pixel);
    }
    return true;
}

void QtPainter::polygon(const std::vector<platform::Point>& points) {
    if (points.size() < 2) return;
    if (fillBand(points)) return;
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
        m_holdsFont = true;
    }
    m_heldFont = font().text;  // the next comparison with the same font is one of shared data
    if (drawTextMask(origin, text)) return;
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
    const ShapedText& shaped = shapedText(m_painter, text);
    if (!shaped.drawable) return false;
    const QPointF at(std::trunc(origin.x() * 64) / 64, origin.y());
    for (const QGlyphRun& run : shaped.runs) m_painter.drawGlyphRun(at, run);
    return true;
}

namespace {

// Qt's product of a pixel's four bytes with a coverage, rounded as its blending rounds it.
inline QRgb byteMul(QRgb x, uint a) {
    uint t = (x & 0xFF00FF) * a;
    t = ((t + ((t >> 8) & 0xFF00FF) + 0x800080) >> 8) & 0xFF00FF;
    x = ((x >> 8) & 0xFF00FF) * a;
    x = (x + ((x >> 8) & 0xFF00FF) + 0x800080) & 0xFF00FF00;
    return x | t;
}

// Draws a text white on black at `phase` from a whole pixel and keeps its coverage. From the
// shaped runs each glyph is drawn on its own, as Qt blends each from its glyph cache; a glyph
// whose pixels meet those of the layer being filled starts the next layer. Outline texts are
// drawn whole: Qt fills all their glyphs as one path.
void makeTextMask(TextMask& mask, const ShapedText& shaped, const QString& text, const QFont& font, const QImage& device) {
    mask.state = TextMask::State::Unusable;
    const QFontMetricsF fm(font, &device);
    QRectF ink;
    if (shaped.drawable) {
        for (const QGlyphRun& run : shaped.runs) {
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size(); ++i)
                ink |= run.rawFont().boundingRect(glyphs[i]).translated(positions[i]);
        }
    } else {
        ink = fm.boundingRect(text);
    }
    // Antialiased edges, and ink the metrics leave out: whatever reaches the canvas's edge keeps the
    // text off this route.
    const double margin = 3 + std::ceil((fm.ascent() + fm.descent()) / 8);
    const int left = int(std::floor(ink.left() - margin)), top = int(std::floor(ink.top() - margin));
    const int w = int(std::ceil(ink.right() + margin)) - left + 1, h = int(std::ceil(ink.bottom() + margin)) - top + 1;
    if (ink.isEmpty() || std::int64_t(w) * h > std::int64_t(1024) * 1024) return;
    QImage canvas(w, h, QImage::Format_RGB32);
    canvas.setDotsPerMeterX(device.dotsPerMeterX());
    canvas.setDotsPerMeterY(device.dotsPerMeterY());
    canvas.fill(Qt::black);
    QRgb* pixels = reinterpret_cast<QRgb*>(canvas.bits());
    const qsizetype stride = canvas.bytesPerLine() / qsizetype(sizeof(QRgb));
    std::vector<uchar> layer(std::size_t(w) * std::size_t(h));
    bool layerInked = false;
    const auto endLayer = [&] {
        if (!layerInked) return;
        mask.layers.push_back(coverageOf(layer.data(), w, h, w, 1, {left, top}));
        std::fill(layer.begin(), layer.end(), uchar(0));
        layerInked = false;
    };
    // Takes what was drawn off the canvas into the layer; false where it cannot be kept.
    const auto take = [&]() -> bool {
        bool meets = false;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QRgb c = pixels[y * stride + x] & 0xFFFFFF;
                if (c == 0) continue;
                // Channels that differ are coverage per colour (subpixel text), which a byte cannot hold.
                if (qRed(c) != qGreen(c) || qRed(c) != qBlue(c) || x == 0 || y == 0 || x == w - 1 || y == h - 1)
                    return false;
                if (layer[std::size_t(y) * std::size_t(w) + std::size_t(x)]) meets = true;
            }
        }
        if (meets) endLayer();
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                QRgb& c = pixels[y * stride + x];
                if ((c & 0xFFFFFF) == 0) continue;
                layer[std::size_t(y) * std::size_t(w) + std::size_t(x)] = uchar(qBlue(c));
                layerInked = true;
                c = 0xFF000000;
            }
        }
        return true;
    };
    {
        QPainter p(&canvas);
        p.setRenderHints(p.renderHints(), false);
        p.setRenderHints(QPainter::RenderHints(mask.hints));
        p.setPen(Qt::white);
        p.setFont(font);
        const QPointF at(mask.phaseX - left, mask.phaseY - top);
        if (shaped.drawable) {
            for (const QGlyphRun& run : shaped.runs) {
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                QGlyphRun one = run;
                for (qsizetype i = 0; i < glyphs.size(); ++i) {
                    one.setRawData(glyphs.constData() + i, positions.constData() + i, 1);
                    p.drawGlyphRun(at, one);
                    if (!take()) return;
                }
            }
        } else {
            p.drawText(at, text);
            if (!take()) return;
        }
    }
    endLayer();
    mask.state = TextMask::State::Usable;
}

// Blends `n` pixels of coverage in an opaque colour into a row, as Qt blends a glyph's coverage
// or an antialiased fill: each channel becomes colour * c + pixel * (255 - c), each product
// rounded on its own. Four pixels at a time where the processor has the instructions for it.
// Black (most ink) has no colour product but its alpha's, which rounds back to c.
template <bool kBlack>
void blendRow(QRgb* row, const uchar* cover, int n, QRgb colour) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), half = _mm_set1_epi16(0x80);
    const __m128i colours = _mm_set1_epi32(int(colour)), colour16 = _mm_unpacklo_epi8(colours, zero);
    const auto mul = [half](__m128i x, __m128i a) {
        const __m128i t = _mm_mullo_epi16(x, a);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
    };
    for (; i + 4 <= n; i += 4) {
        std::uint32_t c;
        std::memcpy(&c, cover + i, 4);
        if (c == 0) continue;
        if (c == 0xFFFFFFFFu) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), colours);
            continue;
        }
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        const __m128i c16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(c)), zero);
        const __m128i a = _mm_unpacklo_epi16(c16, c16);
        const __m128i aLow = _mm_unpacklo_epi32(a, a), aHigh = _mm_unpackhi_epi32(a, a);
        __m128i low = mul(_mm_unpacklo_epi8(pixels, zero), _mm_sub_epi16(full, aLow));
        __m128i high = mul(_mm_unpackhi_epi8(pixels, zero), _mm_sub_epi16(full, aHigh));
        if constexpr (kBlack) {
            const __m128i alpha = _mm_slli_epi32(_mm_unpacklo_epi16(c16, zero), 24);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_add_epi32(_mm_packus_epi16(low, high), alpha));
        } else {
            low = _mm_add_epi16(mul(colour16, aLow), low);
            high = _mm_add_epi16(mul(colour16, aHigh), high);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), _mm_packus_epi16(low, high));
        }
    }
#endif
    for (; i < n; ++i) {
        const uint c = cover[i];
        if (c == 0) continue;
        if (c == 255) row[i] = colour;
        else row[i] = (kBlack ? c << 24 : byteMul(colour, c)) + byteMul(row[i], 255 - c);
    }
}

// Blends a coverage in an opaque colour into a 32-bit image with the coverage's origin at (x0, y0).
void blendCoverage(QImage& image, int x0, int y0, const Coverage& coverage, QRgb colour) {
    const QRect box = coverage.box.translated(x0, y0);
    const int left = std::max(box.left(), 0), right = std::min(box.right(), image.width() - 1);
    const int top = std::max(box.top(), 0), bottom = std::min(box.bottom(), image.height() - 1);
    if (left > right || top > bottom) return;
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const std::size_t width = std::size_t(box.width());
    // A page's rows lie far apart and mostly in no cache yet: asking for all the box's rows first
    // lets their loads overlap, where each row's blend would wait for its own.
    for (int y = top; y <= bottom; ++y) {
        const uchar* row = bits + y * stride;
        __builtin_prefetch(row + std::ptrdiff_t(left) * 4);
        __builtin_prefetch(row + std::ptrdiff_t(right) * 4);
    }
    colour |= 0xFF000000;
    const bool black = colour == 0xFF000000;
    for (int y = top; y <= bottom; ++y) {
        const uchar* cover = coverage.bytes.data() + std::size_t(y - box.top()) * width + std::size_t(left - box.left());
        QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride) + left;
        if (black) blendRow<true>(row, cover, right - left + 1, colour);
        else blendRow<false>(row, cover, right - left + 1, colour);
    }
}

}  // namespace

bool QtPainter::drawTextMask(QPointF origin, const QString& text) {
    // On an unclipped image a text's coverage, kept per font, text and phase of the origin, is
    // blended straight into the rows. The phase is kept exactly, so each glyph's coverage is the
    // one Qt draws there, blended as Qt blends it.
    if (m_painter.compositionMode() != QPainter::CompositionMode_SourceOver || m_painter.opacity() != 1.0 ||
        m_painter.layoutDirection() == Qt::RightToLeft || m_painter.backgroundMode() == Qt::OpaqueMode)
        return false;
    const QTransform& t = m_painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy())) return false;
    QImage* image = plainImageOf(m_painter);
    if (!image || (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied))
        return false;
    if (!(std::abs(origin.x()) < 1e7 && std::abs(origin.y()) < 1e7)) return false;
    ShapedText& shaped = shapedText(m_painter, text);
    // Where drawShaped, else drawText, puts the text.
    const double y64 = origin.y() * 64;
    if (!(shaped.drawable && y64 == std::floor(y64)) && !shaped.outlines) return false;
    const QPointF at = shaped.drawable ? QPointF(std::trunc(origin.x() * 64) / 64, origin.y()) : origin;
    const double ix = std::floor(at.x()), iy = std::floor(at.y());
    const double fx = at.x() - ix, fy = at.y() - iy;
    const int hints = int(m_painter.renderHints());
    TextMask* mask = nullptr;
    for (TextMask& m : shaped.masks) {
        if (m.phaseX == fx && m.phaseY == fy && m.hints == hints) {
            mask = &m;
            break;
        }
    }
    if (!mask) {
        if (textMaskBytes > kTextMaskBytes) dropTextMasks();
        TextMask& seen = shaped.masks.emplace_back();
        seen.phaseX = fx;
        seen.phaseY = fy;
        seen.hints = hints;
        textMaskBytes += sizeof(TextMask);
        return false;
    }
    if (mask->state == TextMask::State::Seen) {
        makeTextMask(*mask, shaped, text, m_painter.font(), *image);
        if (mask->state != TextMask::State::Usable) mask->layers.clear();
        for (const Coverage& layer : mask->layers) textMaskBytes += layer.size();
    }
    if (mask->state != TextMask::State::Usable) return false;
    const int x0 = int(ix) + int(t.dx()), y0 = int(iy) + int(t.dy());
    if (!shaped.drawable) {
        // Qt's fill of an outline cut by the device's edge rounds the edge row's coverage otherwise.
        for (const Coverage& layer : mask->layers)
            if (!image->rect().contains(layer.box.translated(x0, y0))) return false;
    }
    const QRgb colour = toQColor(textColour()).rgb();
    for (const Coverage& layer : mask->layers) blendCoverage(*image, x0, y0, layer, colour);
    return true;
}

void QtPainter::drawGlyph(QPointF origin, int code, const QPainterPath& path, const platform::Rect* clip) {
    if (clip) {
        m_painter.save();
        m_painter.setClipRect(qRect(*clip), Qt::IntersectClip);
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        m_painter.fillPath(path.translated(origin), toQColor(textColour()));
        m_painter.restore();
        return;
    }
    if (drawGlyphMask(origin, code, path)) return;
    // A fill uses neither pen nor brush: only the hint is put back, which costs less than a saved state.
    const bool antialiased = m_painter.testRenderHint(QPainter::Antialiasing);
    if (!antialiased) m_painter.setRenderHint(QPainter::Antialiasing, true);
    m_painter.fillPath(path.translated(origin), toQColor(textColour()));
    if (!antialiased) m_painter.setRenderHint(QPainter::Antialiasing, false);
}

namespace {

// A glyph's coverage in its colour, premultiplied, with where its top-left pixel lies from the
// whole-pixel origin. A null image: the glyph is too large to keep and is filled as an outline.
struct GlyphMask {
    QImage image;
    QPoint offset;
    // For an unclipped 32-bit image, blended straight into its rows; kept without a colour.
    Coverage coverage;
    bool inCoverage = false;
};

struct GlyphMaskKey {
    std::uint64_t font;
    int code;
    int em;
    int phase;  // x quarter * 4 + y quarter
    QRgb colour;
    bool operator==(const GlyphMaskKey&) const = default;
};

struct GlyphMaskHash {
    std::size_t operator()(const GlyphMaskKey& k) const {
        std::size_t h = std::hash<std::uint64_t>()(k.font);
        for (const std::uint64_t v : {std::uint64_t(k.code), std::uint64_t(k.em), std::uint64_t(k.phase), std::uint64_t(k.colour)})
            h = (h ^ v) * 0x100000001B3ull;
        return h;
    }
};

// Per thread, so that views drawing on several threads share nothing; bounded by bytes, emptied
// when full (a page at one zoom needs far less).
struct GlyphMasks {
    std::unordered_map<GlyphMaskKey, GlyphMask, GlyphMaskHash> masks;
    std::size_t bytes = 0;
};

GlyphMasks& glyphMasks() {
    thread_local GlyphMasks kept;
    return kept;
}

constexpr std::size_t kGlyphMaskBytes = std::size_t(32) << 20;
// Past this many pixels a glyph (high zoom) is filled as an outline: few repeat at that size, and
// the cap would be reached after a few hundred.
constexpr int kGlyphMaskPixels = 160 * 160;

// A colour of 0 (transparent) asks for the glyph's coverage instead of an image in a colour.
GlyphMask makeGlyphMask(const QPainterPath& path, QPointF phase, QRgb colour) {
    const QRectF box = path.boundingRect().translated(phase);
    // A pixel of margin each way for the antialiased edge.
    const int left = int(std::floor(box.left())) - 1, top = int(std::floor(box.top())) - 1;
    const int right = int(std::ceil(box.right())) + 1, bottom = int(std::ceil(box.bottom())) + 1;
    const int w = right - left, h = bottom - top;
    if (path.isEmpty() || w <= 0 || h <= 0 || std::int64_t(w) * h > kGlyphMaskPixels) return {};
    GlyphMask mask;
    if (colour == 0) {
        // White on black leaves the fill's coverage in each channel.
        QImage canvas(w, h, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        {
            QPainter p(&canvas);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.fillPath(path.translated(phase.x() - left, phase.y() - top), Qt::white);
        }
        mask.coverage = coverageOf(canvas.constBits(), w, h, canvas.bytesPerLine(), 4, {left, top});
        mask.inCoverage = true;
        return mask;
    }
    mask.image = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
    mask.image.fill(Qt::transparent);
    mask.offset = {left, top};
    QPainter p(&mask.image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(path.translated(phase.x() - left, phase.y() - top), QColor::fromRgb(colour));
    return mask;
}

}  // namespace

void DropGlyphMasks() {
    GlyphMasks& kept = glyphMasks();
    kept.masks.clear();
    kept.bytes = 0;
    dropTextMasks();
}

bool QtPainter::drawGlyphMask(QPointF origin, int code, const QPainterPath& path) {
    // The mask is the glyph's coverage on the device's own pixel grid, blended as Qt blends a fill:
    // only a translation by whole pixels keeps that grid, and only plain source-over blending.
    // The origin is rounded to a quarter pixel, which moves an outline by at most an eighth.
    if (!m_raster || m_painter.compositionMode() != QPainter::CompositionMode_SourceOver || m_painter.opacity() != 1.0)
        return false;
    const QTransform& t = m_painter.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy())) return false;
    const double qx = std::floor(origin.x() * 4 + 0.5), qy = std::floor(origin.y() * 4 + 0.5);
    if (!(std::abs(qx) < 1e9 && std::abs(qy) < 1e9)) return false;
    const double ix = std::floor(qx / 4), iy = std::floor(qy / 4);
    const int fx = int(qx - ix * 4), fy = int(qy - iy * 4);
    const QRgb colour = toQColor(textColour()).rgb();
    // On an unclipped image the coverage is blended into the rows as drawImage blends the mask in
    // the colour, without the engine's cost per call.
    QImage* image = plainImageOf(m_painter);
    if (image && image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied)
        image = nullptr;
    const GlyphMaskKey key{musicFont().generation(), code, font().musicEm, fx * 4 + fy, image ? 0 : colour};
    GlyphMasks& kept = glyphMasks();
    auto found = kept.masks.find(key);
    if (found == kept.masks.end()) {
        GlyphMask mask = makeGlyphMask(path, QPointF(fx / 4.0, fy / 4.0), key.colour);
        const std::size_t bytes =
            std::size_t(mask.image.sizeInBytes()) + mask.coverage.size() + sizeof(GlyphMask) + sizeof(GlyphMaskKey);
        if (kept.bytes + bytes > kGlyphMaskBytes) DropGlyphMasks();
        kept.bytes += bytes;
        found = kept.masks.emplace(key, std::move(mask)).first;
    }
    const GlyphMask& mask = found->second;
    if (mask.inCoverage) {
        blendCoverage(*image, int(ix) + int(t.dx()), int(iy) + int(t.dy()), mask.coverage, colour);
        return true;
    }
    if (mask.image.isNull()) return false;
    m_painter.drawImage(QPoint(int(ix) + mask.offset.x(), int(iy) + mask.offset.y()), mask.image);
    return true;
}

}  // namespace model
