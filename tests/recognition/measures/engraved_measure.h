// Measures engraved with the music font's own glyphs on the drawn stave (spacing 20, as a 300-dpi
// page of the corpus): note heads, stems, flags, beams, dots, rests and accidentals where an
// engraver puts them, so that a test draws a figure the way the engraved pages print it.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <string>
#include <string_view>

#include "model/music_font.h"
#include "recognition/notes/note_drawing.h"

namespace recognition::measures::test_engraving {

using notes::test_notes::NotePage;

// One staff space in pixels and the stem's thickness.
inline constexpr double kSpace = NotePage::kSpacing;
inline constexpr int kStem = 3;

// Size of grace notes against the stave's own (engravers print them at 0.65 to 0.75).
inline constexpr double kGraceSize = 0.7;

// The glyph `name` of the music font with its origin at (x, y), at the stave's size times `size`,
// cut at half grey as a scan is.
inline void glyph(NotePage& p, std::string_view name, double x, double y, double size = 1.0) {
    const QPainterPath path = model::ConfiguredMusicFont().namedPath(name);
    const double scale = 4 * kSpace * size;
    const QRectF bounds = QTransform::fromScale(scale, scale).map(path).boundingRect();
    QImage image(int(bounds.width()) + 4, int(bounds.height()) + 4, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QTransform t;
    t.translate(2 - bounds.left() + (x - int(x)), 2 - bounds.top() + (y - int(y)));
    t.scale(scale, scale);
    painter.fillPath(t.map(path), Qt::black);
    painter.end();
    const int left = int(x) + int(std::floor(bounds.left())) - 2, top = int(y) + int(std::floor(bounds.top())) - 2;
    for (int yy = 0; yy < image.height(); ++yy)
        for (int xx = 0; xx < image.width(); ++xx)
            if (image.pixelColor(xx, yy).value() < 128) p.drawn.set(left + xx, top + yy);
}

// Width of a filled head in pixels (Emmentaler's noteheads.s2 is 1.18 spaces wide), at `size`.
inline int headWidth(double size = 1.0) {
    return int(model::ConfiguredMusicFont().namedPath("noteheads.s2").boundingRect().width() * 4 * kSpace * size + 0.5);
}

struct Note {
    double x;        // left edge of the head
    int step;        // 128 the bottom line
    int value = 4;   // duration code: 2 whole, 3 half, 4 quarter, 5 eighth, 6 sixteenth
    bool up = true;  // stem up (right of the head) or down (left of it)
    int dots = 0;
    bool flags = true;  // drawn with its flags (false: the caller beams it)
    int stemSpaces = 35;  // stem length in tenths of a space from the head's centre
};

// The x of the stem of a note drawn at `size`, on the side its stem stands.
inline int stemX(const Note& n, double size = 1.0, int stem = kStem) {
    return n.up ? int(n.x) + headWidth(size) - stem : int(n.x);
}
// The y of the stem's free end.
inline int stemEndY(NotePage& p, const Note& n, double size = 1.0) {
    const double y = p.stepY(n.step), length = n.stemSpaces * kSpace * size / 10;
    return int(n.up ? y - length : y + length);
}

// A note as engraved: head, stem (not for a whole note), flags (for an eighth or shorter that is not
// beamed) and dots, each dot in the space the head stands in or, for a head on a line, in the space
// above it.
inline void note(NotePage& p, const Note& n) {
    const double y = p.stepY(n.step);
    const char* head = n.value >= 4 ? "noteheads.s2" : n.value == 3 ? "noteheads.s1" : "noteheads.s0";
    glyph(p, head, n.x, y);
    if (n.value >= 3) {
        const int x = stemX(n), end = stemEndY(p, n);
        page::test_pages::drawVertical(p.drawn, x, n.up ? end : int(y) + 2, n.up ? int(y) - 2 : end, kStem);
        if (n.value >= 5 && n.flags) {
            const std::string name = std::string(n.up ? "flags.u" : "flags.d") + std::to_string(n.value - 2);
            // A flag's origin lies on the stem's middle: set at its left side, the flag's own root
            // stands out left of the stem as a second, thinner stroke.
            glyph(p, name, x + kStem / 2.0, end);
        }
    }
    const double dotY = n.step % 2 == 0 ? p.stepY(n.step + 1) : y;
    for (int d = 0; d < n.dots; ++d) glyph(p, "dots.dot", n.x + headWidth() + kSpace * (0.45 + 0.55 * d), dotY);
}

// A beam `count` levels deep from the stem end of `a` to that of `b` (both stems the same way),
// for notes drawn at `size` with stems `stem` thick.
inline void beam(NotePage& p, const Note& a, const Note& b, int count, double size = 1.0, int stem = kStem) {
    const int x0 = stemX(a, size, stem), x1 = stemX(b, size, stem) + stem, y0 = stemEndY(p, a, size),
              y1 = stemEndY(p, b, size);
    const double slope = double(y1 - y0) / std::max(1, x1 - x0);
    const int thick = int(0.48 * kSpace * size), gap = int(0.75 * kSpace * size);
    for (int k = 0; k < count; ++k) {
        const int shift = a.up ? k * gap : -k * gap;
        p.drawn.sloped(x0, x1, (a.up ? y0 : y0 - thick) + shift, slope, thick);
    }
}

// A partial beam at `level` (0 the beam's outer stroke) of the beam from `a` to `b`, leaving the
// stem of `n` towards the right or the left, a head's width long, as engravers print the shorter
// value's beam beside a longer one.
inline void partialBeam(NotePage& p, const Note& a, const Note& b, const Note& n, int level, bool toRight) {
    const int x0 = stemX(a), x1 = stemX(b) + kStem, y0 = stemEndY(p, a), y1 = stemEndY(p, b);
    const double slope = double(y1 - y0) / std::max(1, x1 - x0);
    const int thick = int(0.48 * kSpace), gap = int(0.75 * kSpace);
    const int from = toRight ? stemX(n) : stemX(n) + kStem - headWidth(), to = from + headWidth();
    const double y = (a.up ? y0 : y0 - thick) + (a.up ? level * gap : -level * gap) + slope * (from - x0);
    p.drawn.sloped(from, to, y, slope, thick);
}

// Every black pixel spread a pixel right and down, as a heavy scan prints.
inline void thicken(NotePage& p) {
    for (int y = p.drawn.height() - 1; y > 0; --y)
        for (int x = p.drawn.width() - 1; x > 0; --x)
            if (p.drawn.get(x - 1, y) || p.drawn.get(x, y - 1) || p.drawn.get(x - 1, y - 1)) p.drawn.set(x, y);
}

// A grace note as engraved: the note at `size` on a thinner stem, the stroke of an acciaccatura
// across its stem and flag with `slash`.
inline void graceNote(NotePage& p, const Note& n, bool slash = false, double size = kGraceSize) {
    const int stem = size < 0.8 ? 2 : kStem;
    const double y = p.stepY(n.step);
    glyph(p, n.value >= 4 ? "noteheads.s2" : "noteheads.s1", n.x, y, size);
    const int x = stemX(n, size, stem), end = stemEndY(p, n, size);
    page::test_pages::drawVertical(p.drawn, x, n.up ? end : int(y) + 2, n.up ? int(y) - 2 : end, stem);
    if (n.value >= 5 && n.flags)
        glyph(p, std::string(n.up ? "flags.u" : "flags.d") + std::to_string(n.value - 2), x, end, size);
    if (slash) {
        // From below left of the stem up to the right, through the flag's root.
        const double s = kSpace * size, dir = n.up ? 1 : -1;
        notes::test_notes::strokeLine(p.drawn, x - 0.7 * s, end + dir * 1.9 * s, x + 1.1 * s, end + dir * 0.6 * s, 2);
    }
}

// A beam `count` levels deep between grace notes `a` and `b` drawn at `size`.
inline void graceBeam(NotePage& p, const Note& a, const Note& b, int count, double size = kGraceSize) {
    beam(p, a, b, count, size, size < 0.8 ? 2 : kStem);
}

// A rest of duration code `value` (4 quarter, 5 eighth, 6 sixteenth) at x, placed as engravers
// place a rest of one voice (`step` 132: the middle of the stave), with its dots.
inline void rest(NotePage& p, double x, int value, int step = 132, int dots = 0) {
    const std::string name = "rests." + std::to_string(value - 2);
    glyph(p, name, x, p.stepY(step));
    const double width = model::ConfiguredMusicFont().namedPath(name).boundingRect().width() * 4 * kSpace;
    for (int d = 0; d < dots; ++d) glyph(p, "dots.dot", x + width + kSpace * (0.45 + 0.55 * d), p.stepY(step + 1));
}

// The figure `draw` as the first measure of `beats`/4, a bar line at x 700, then a second measure
// filled by one half note (dotted in 3/4): the figure's measure is judged beside one that adds up.
inline void drawFigureMeasure(NotePage& p, const std::function<void(NotePage&)>& draw, int beats) {
    draw(p);
    page::test_pages::drawVertical(p.drawn, 700, NotePage::kTop, NotePage::kTop + 4 * NotePage::kSpacing + 2, 3);
    note(p, {760, 130, 3, true, beats == 3 ? 1 : 0});
    p.finish();
}

}  // namespace recognition::measures::test_engraving
