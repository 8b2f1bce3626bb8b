/*
 * Turns drawing calls into lines of text instead of pixels, so that a drawing can be read or
 * compared as plain text. Calls append to one shared list in the order they arrive, and text()
 * joins it. The pen, brush, font and text colour that a line mentions are those in force at the
 * moment of the call, so they must be set before it.
 */
#include "model/recording_painter.h"

#include <QFontInfo>
#include <QImage>
#include <cmath>
#include <cstdio>

namespace model {
namespace {

std::string hex(Colour c) {
    char buf[8];
    // Masking to 24 bits keeps the output at six digits, which with the NUL fits the buffer; 0x0A
    // is written as 00000A.
    std::snprintf(buf, sizeof buf, "%06X", unsigned(c & 0xFFFFFF));
    return buf;
}

std::string rectText(const platform::Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

std::string pointText(QPointF p) {
    // lround takes halves away from zero, so 2.5 is written as 3 and -2.5 as -3.
    return std::to_string(std::lround(p.x())) + "," + std::to_string(std::lround(p.y()));
}

std::string penText(const Pen& p) {
    std::string s = " pen " + hex(p.colour) + " width " + std::to_string(p.width);
    if (p.style == PenStyle::Dot) s += " dotted";
    if (p.style == PenStyle::Dash) s += " dashed";
    return s;
}

std::string clipText(const platform::Rect* clip) { return clip ? " clip " + rectText(*clip) : std::string(); }

}  // namespace

std::string RecordingPainter::text() const {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

void RecordingPainter::rectangle(const platform::Rect& r) {
    lines.push_back("rect " + rectText(r) + (pen().none ? " no pen" : " pen " + hex(pen().colour)) +
                    (brush().none ? " no brush" : " brush " + hex(brush().colour)));
}

void RecordingPainter::fillRect(const platform::Rect& r, Colour c) { lines.push_back("fill " + rectText(r) + " " + hex(c)); }

void RecordingPainter::drawImage(const platform::Rect& r, const QImage& image) {
    // Only the image's size is written, so two different images of the same size in the same place
    // give the same line.
    lines.push_back("image " + std::to_string(image.width()) + "x" + std::to_string(image.height()) + " at " + rectText(r));
}

void RecordingPainter::polygon(const std::vector<platform::Point>& points) {
    std::string l = "polygon";
    for (const platform::Point& p : points) l += " " + std::to_string(p.x) + "," + std::to_string(p.y);
    lines.push_back(l + (pen().none ? " no pen" : " pen " + hex(pen().colour)) +
                    (brush().none ? " no brush" : " brush " + hex(brush().colour)));
}

void RecordingPainter::polyBezier(const std::array<platform::Point, 4>& p) {
    std::string l = "bezier";
    for (const platform::Point& q : p) l += " " + std::to_string(q.x) + "," + std::to_string(q.y);
    lines.push_back(l + penText(pen()));
}

void RecordingPainter::invertRect(const platform::Rect& r, Colour colour) {
    // While printing, an inversion leaves no line at all, so the same drawing can give fewer lines
    // than on screen.
    if (isPrinting()) return;
    lines.push_back("invert " + rectText(r) + " " + hex(colour));
}

void RecordingPainter::drawLine(platform::Point from, platform::Point to) {
    lines.push_back("line " + std::to_string(from.x) + "," + std::to_string(from.y) + " " + std::to_string(to.x) + "," +
                    std::to_string(to.y) + penText(pen()));
}

void RecordingPainter::drawText(QPointF origin, const QString& text, const platform::Rect* clip) {
    const QFont& f = font().text;
    // pixelSize() is -1 for a font whose size was set in points, and the line then shows -1px.
    lines.push_back("text \"" + text.toStdString() + "\" at " + pointText(origin) + " font \"" +
                    f.family().toStdString() + "\" " + std::to_string(f.pixelSize()) + "px" +
                    (f.bold() ? " bold" : "") + (f.italic() ? " italic" : "") + " colour " + hex(textColour()) +
                    clipText(clip));
}

// The outline path is ignored: the line identifies the glyph by its code and em size alone.
void RecordingPainter::drawGlyph(QPointF origin, int code, const QPainterPath&, const platform::Rect* clip) {
    lines.push_back("glyph " + std::to_string(code) + " at " + pointText(origin) + " em " +
                    std::to_string(font().musicEm) + " colour " + hex(textColour()) + clipText(clip));
}

}  // namespace model
