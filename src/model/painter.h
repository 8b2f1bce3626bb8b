// The device that score drawing writes to: screen, printer, image or a recording for tests.
//
// A Painter keeps the state drawing code selects and puts back (font, text alignment, text and
// background mode, pen, brush, current position) and offers the few primitives the score needs:
// lines, rectangles, text placed by the text alignment, and music glyphs by code. Coordinates are
// device units. QtPainter draws through a QPainter; RecordingPainter writes one line per call.
#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPainterPath>
#include <QSize>
#include <QString>
#include <array>
#include <map>
#include <tuple>
#include <cstdint>
#include <vector>

class QImage;

#include "platform/geometry.h"

class QPainter;

namespace model {

class MusicFont;

// A colour as records and settings store it: 0x00BBGGRR.
using Colour = std::uint32_t;
QColor toQColor(Colour c);

// Text alignment, as the records' fonts were designed for: one horizontal and one vertical value.
namespace text_align {
inline constexpr int kLeft = 0;
inline constexpr int kRight = 2;
inline constexpr int kCenter = 6;
inline constexpr int kTop = 0;
inline constexpr int kBottom = 8;
inline constexpr int kBaseline = 24;
inline constexpr int kHorizontalMask = 6;
inline constexpr int kVerticalMask = 24;
}  // namespace text_align

enum class BackgroundMode { Transparent = 1, Opaque = 2 };

// Outline metrics of a glyph: its black box, the box's top-left corner relative to the glyph's
// origin on the baseline (y upwards), and the advance.
struct GlyphMetrics {
    int blackBoxX = 0;
    int blackBoxY = 0;
    int originX = 0;
    int originY = 0;
    int advanceX = 0;
    int advanceY = 0;
    friend bool operator==(const GlyphMetrics&, const GlyphMetrics&) = default;
};

// A font as a painter holds it: a text font, or the music font with an em (one staff height) of
// `musicEm` device units.
struct PainterFont {
    QFont text;
    int musicEm = 0;
    bool isMusic() const { return musicEm > 0; }
    friend bool operator==(const PainterFont&, const PainterFont&) = default;
};

enum class PenStyle { Solid, Dot, Dash };

struct Pen {
    Colour colour = 0;
    int width = 0;  // 0: one device unit whatever the transformation
    bool none = false;
    PenStyle style = PenStyle::Solid;
    friend bool operator==(const Pen&, const Pen&) = default;
};

struct Brush {
    Colour colour = 0;
    bool none = true;
    friend bool operator==(const Brush&, const Brush&) = default;
};

class Painter {
public:
    virtual ~Painter() = default;

    // Vertical resolution of the device, for fonts sized in points.
    virtual int logicalDpiY() const { return 96; }
    virtual bool isPrinting() const { return false; }
    // Whether any part of the rectangle lies in the area being painted; drawing routines skip
    // what is not. Every rectangle is visible until an area is set.
    bool rectVisible(const platform::Rect& r) const;
    void setVisibleArea(const platform::Rect& area) { m_visibleArea = area; m_hasVisibleArea = true; }
    void clearVisibleArea() { m_hasVisibleArea = false; }
    // The font music glyphs are drawn with (the configured one unless a test gives another).
    const MusicFont& musicFont() const;
    void setMusicFont(const MusicFont* font) { m_musicFont = font; }

    // Each setter answers the previous value, so that callers put it back.
    PainterFont selectFont(const PainterFont& font);
    const PainterFont& font() const { return m_font; }
    int setTextAlign(int align);
    int textAlign() const { return m_textAlign; }
    Colour setTextColour(Colour c);
    Colour textColour() const { return m_textColour; }
    BackgroundMode setBackgroundMode(BackgroundMode mode);
    BackgroundMode backgroundMode() const { return m_backgroundMode; }
    Pen selectPen(const Pen& pen);
    const Pen& pen() const { return m_pen; }
    Brush selectBrush(const Brush& brush);
    const Brush& brush() const { return m_brush; }

    void moveTo(int x, int y) { m_position = {x, y}; }
    platform::Point position() const { return m_position; }
    // A line from the current position with the pen; the end becomes the current position.
    void lineTo(int x, int y);
    // Outline with the pen, inside with the brush.
    virtual void rectangle(const platform::Rect& r) = 0;
    virtual void fillRect(const platform::Rect& r, Colour c) = 0;
    // A closed polygon: outline with the pen, inside with the brush (beams, arrow heads).
    virtual void polygon(const std::vector<platform::Point>& points) = 0;
    // A cubic Bezier curve from p[0] to p[3] with inner control points p[1] and p[2], with the pen.
    virtual void polyBezier(const std::array<platform::Point, 4>& p) = 0;
    // Raster inversions of the screen: the rectangle XORed with `colour` (0xFFFFFF inverts it). They
    // exist only on raster devices; on printer and PDF nothing is drawn.
    virtual void invertRect(const platform::Rect& r, Colour colour) = 0;
    // A picture stretched onto the rectangle; nothing on a device that keeps no pictures.
    virtual void drawImage(const platform::Rect& /*r*/, const QImage& /*image*/) {}

    // Text in the selected text font with (x, y) placed by the text alignment, optionally clipped.
    void textOut(int x, int y, const QString& text, const platform::Rect* clip = nullptr);
    // The glyph of a music code in the selected music font, its origin on the baseline placed at
    // (x, y) by the text alignment; nothing without a music font selected.
    void glyphOut(int x, int y, int code, const platform::Rect* clip = nullptr);

    // Extent (advance width, ascent + descent) of a text in the selected text font.
    QSize textExtent(const QString& text) const;
    // Outline metrics of a music code in the selected music font; false without one or for a code
    // without glyph.
    bool glyphOutline(int code, GlyphMetrics& out) const;

protected:
    // Set by devices that keep nothing but pixels: text and glyphs wholly outside the visible
    // area are then left out instead of being shaped and filled for nothing.
    void setSkipsUnseen(bool skips) { m_skipsUnseen = skips; }

    virtual void drawLine(platform::Point from, platform::Point to) = 0;
    // Text with its origin on the baseline at `origin`.
    virtual void drawText(QPointF origin, const QString& text, const platform::Rect* clip) = 0;
    // A music glyph: its outline `path` scaled to device units, relative to `origin`.
    virtual void drawGlyph(QPointF origin, int code, const QPainterPath& path, const platform::Rect* clip) = 0;

private:
    // The advance width of a text in the selected text font.
    double advanceOf(const QString& text) const;
    // The baseline origin of a run `advance` wide at (x, y), by the alignment.
    QPointF alignedOrigin(int x, int y, double advance, double ascent, double descent) const;

    const MusicFont* m_musicFont = nullptr;
    PainterFont m_font;
    int m_textAlign = text_align::kLeft | text_align::kTop;
    Colour m_textColour = 0;
    BackgroundMode m_backgroundMode = BackgroundMode::Opaque;
    Pen m_pen;
    Brush m_brush{0xFFFFFF, false};
    platform::Point m_position;
    platform::Rect m_visibleArea;
    bool m_hasVisibleArea = false;
    bool m_skipsUnseen = false;
    struct GlyphKey {
        const MusicFont* font;
        int code;
        int em;
        bool operator<(const GlyphKey& o) const {
            return std::tie(font, code, em) < std::tie(o.font, o.code, o.em);
        }
    };
    std::map<GlyphKey, QPainterPath> m_scaledGlyphs;
};

// Forgets the music glyph and text masks the calling thread made (see QtPainter::drawGlyphMask,
// QtPainter::drawTextMask); they are made again as glyphs and texts are drawn.
void DropGlyphMasks();

// Draws through a QPainter (screen, printer, image); the QPainter's state is its own and is not
// changed between calls beyond what each call sets.
class QtPainter : public Painter {
public:
    explicit QtPainter(QPainter& painter, bool printing = false);
    ~QtPainter() override;
    QtPainter(const QtPainter&) = delete;
    QtPainter& operator=(const QtPainter&) = delete;
    int logicalDpiY() const override;
    bool isPrinting() const override { return m_printing; }
    void rectangle(const platform::Rect& r) override;
    void fillRect(const platform::Rect& r, Colour c) override;
    void polygon(const std::vector<platform::Point>& points) override;
    void polyBezier(const std::array<platform::Point, 4>& p) override;
    void invertRect(const platform::Rect& r, Colour colour) override;
    void drawImage(const platform::Rect& r, const QImage& image) override;

protected:
    void drawLine(platform::Point from, platform::Point to) override;
    void drawText(QPointF origin, const QString& text, const platform::Rect* clip) override;
    void drawGlyph(QPointF origin, int code, const QPainterPath& path, const platform::Rect* clip) override;

private:
    // Whether a rectangle's one-pixel outline paints only pixels its fill paints.
    bool outlineInsideFill() const;
    // Draws a text from glyph runs shaped once, where that puts every glyph where drawText would;
    // false where it does not, and nothing is drawn.
    bool drawShaped(QPointF origin, const QString& text);
    // Draws a text on an unclipped image from its coverage, kept per font, text and phase of the
    // origin; false where that route does not apply, and nothing is drawn.
    bool drawTextMask(QPointF origin, const QString& text);
    // Draws a music glyph from a coverage mask made once per font, size, glyph, colour and quarter
    // pixel phase; false where the mask route does not apply, and nothing is drawn.
    bool drawGlyphMask(QPointF origin, int code, const QPainterPath& path);
    // Fills a polygon outlined in its own colour (beams, ties, slurs) from row spans: the pixels
    // whose centres lie inside and those of each edge's line, which is what Qt's fill with its
    // one-pixel outline paints but for single pixels along the edges. False where it does not
    // apply, and nothing is drawn.
    bool fillBand(const std::vector<platform::Point>& points);
    // Fills a rectangle by writing an image's rows; false where the painter's own fill is needed.
    bool fillPixels(const platform::Rect& r, Colour c);

    QPainter& m_painter;
    bool m_printing;
    // On pixels a call puts back only the pen, brush or hint it changed, which costs far less
    // than a saved state; a PDF or printer records every state change, so it keeps the saved
    // state. The text font stays set there from one text to the next, and the painter's own font
    // comes back when this painter ends: each setting of a font looks its glyph engine up again.
    bool m_raster = false;
    bool m_holdsFont = false;
    QFont m_outerFont;
    QFont m_heldFont;
};

}  // namespace model
