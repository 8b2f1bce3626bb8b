// The console control pictures as vector shapes. Pictures that are drawn with a mask come in
// pairs: the picture is black wherever the mask is white, as the masked copy expects.
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "playback_ui/controls/control_bitmap_cache.h"

namespace playback_ui {
namespace {

// Colours shared by the transport, slider and lock pictures. The list pictures mostly use lighter
// colours of their own, written where they are drawn.
const QColor kPanel(58, 62, 70);
const QColor kSlot(24, 26, 30);
const QColor kEdge(120, 126, 136);
const QColor kKnobLight(236, 238, 242);
const QColor kKnobDark(150, 156, 166);
const QColor kGlyph(230, 232, 236);
const QColor kGreen(80, 200, 110);
const QColor kRed(220, 60, 56);
const QColor kAmber(240, 180, 50);

using Shape = std::function<QPainterPath(QSizeF)>;
using Paint = std::function<void(QPainter&, QSizeF)>;

// The recipe for one picture, in logical units. An empty size marks an unknown id; a mask has no
// paint function and must have a silhouette, as its picture is nothing but that shape.
struct Face {
    QSize size;
    Paint paint;
    Shape silhouette;  // set for pictures drawn with a mask: outside it the picture is black
    bool isMask = false;
};

// An inset of 0.5 keeps an outline of width 1 inside the picture: at width 28 the path runs from
// 0.5 to 27.5 and its stroke covers 0 to 28. Silhouettes use inset 0, so they enclose the stroke.
QPainterPath rounded(QSizeF s, qreal inset, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), s).adjusted(inset, inset, -inset, -inset), radius, radius);
    return path;
}

QLinearGradient vertical(QSizeF s, const QColor& top, const QColor& bottom) {
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

QLinearGradient horizontal(QSizeF s, const QColor& left, const QColor& right) {
    QLinearGradient g(0, 0, s.width(), 0);
    g.setColorAt(0, left);
    g.setColorAt(1, right);
    return g;
}

// A raised key with a glyph; pressed keys are darker and the glyph moves down a pixel.
Paint key(std::function<void(QPainter&, QRectF)> glyph, bool pressed, QColor lamp = QColor()) {
    // Captures by copy, since the returned function runs after key() has returned and its
    // arguments are gone.
    return [=](QPainter& p, QSizeF s) {
        p.setPen(QPen(kEdge, 1));
        p.setBrush(vertical(s, pressed ? QColor(70, 74, 82) : QColor(110, 116, 126),
                            pressed ? QColor(50, 54, 60) : QColor(72, 76, 86)));
        p.drawPath(rounded(s, 0.5, 3));
        QRectF area(QPointF(0, 0), s);
        // On a 28 by 22 key this leaves 11.2 by 11 for the glyph, starting at 8.4, 5.5.
        area.adjust(s.width() * 0.3, s.height() * 0.25, -s.width() * 0.3, -s.height() * 0.25);
        if (pressed) area.translate(0, 1);
        // The default colour is invalid and means no lamp. The lamp stays at its corner when the
        // key is pressed; only the glyph's area has moved.
        if (lamp.isValid()) {
            p.setPen(Qt::NoPen);
            p.setBrush(lamp);
            p.drawEllipse(QRectF(3, 3, 3, 3));
        }
        glyph(p, area);
    };
}

void triangle(QPainter& p, QRectF r, bool right = true) {
    QPainterPath path;
    if (right) {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right(), r.center().y());
        path.lineTo(r.left(), r.bottom());
    } else {
        path.moveTo(r.right(), r.top());
        path.lineTo(r.left(), r.center().y());
        path.lineTo(r.right(), r.bottom());
    }
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    p.drawPath(path);
}

void rewindGlyph(QPainter& p, QRectF r) {
    // Two triangles pointing left, each half the area's width, set side by side without a gap.
    const qreal w = r.width() / 2;
    triangle(p, QRectF(r.left(), r.top(), w, r.height()), false);
    triangle(p, QRectF(r.left() + w, r.top(), w, r.height()), false);
}

void playGlyph(QPainter& p, QRectF r) { triangle(p, r); }

void pauseGlyph(QPainter& p, QRectF r) {
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    // Bar, gap and bar each take a third of the width.
    const qreal bar = r.width() / 3;
    p.drawRect(QRectF(r.left(), r.top(), bar, r.height()));
    p.drawRect(QRectF(r.right() - bar, r.top(), bar, r.height()));
}

void stopGlyph(QPainter& p, QRectF r) {
    p.setPen(Qt::NoPen);
    p.setBrush(kGlyph);
    // The shorter side keeps the mark square and centred whatever the area's proportions; in an
    // area of 11.2 by 11 it is 11.
    const qreal side = std::min(r.width(), r.height());
    p.drawRect(QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side));
}

void recordGlyph(QPainter& p, QRectF r) {
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    // An ellipse in a square box is a circle, so the shorter side is used here too.
    const qreal side = std::min(r.width(), r.height());
    p.drawEllipse(QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side));
}

// The slot of a horizontal slider: a dark groove across a panel strip with rounded ends.
void sliderSlot(QPainter& p, QSizeF s) {
    p.setPen(Qt::NoPen);
    p.setBrush(kPanel);
    p.drawPath(rounded(s, 0, s.height() / 2));
    p.setBrush(kSlot);
    // A fifth of the height but at least 3. For the 120 by 20 slider the groove is 4 high and 100
    // long, starting at 10, 8, so it runs between the centres of the two rounded ends.
    const qreal h = std::max<qreal>(3, s.height() / 5);
    p.drawRoundedRect(QRectF(s.height() / 2, (s.height() - h) / 2, s.width() - s.height(), h), h / 2, h / 2);
}

void sliderKnob(QPainter& p, QSizeF s) {
    p.setPen(QPen(kEdge, 1));
    p.setBrush(horizontal(s, kKnobLight, kKnobDark));
    p.drawPath(rounded(s, 0.5, 2));
    p.setPen(QPen(kSlot, 1));
    // A grip line down the middle, 3 units short of both ends: on the 12 by 20 knob it runs at x 6
    // from y 3 to 17.
    p.drawLine(QPointF(s.width() / 2, 3), QPointF(s.width() / 2, s.height() - 3));
}

void listBar(QPainter& p, QSizeF s) {
    // This picture has no silhouette, so the fill covers the full rectangle, corners included.
    p.fillRect(QRectF(QPointF(0, 0), s), QColor(232, 234, 238));
    p.setPen(QPen(QColor(190, 194, 200), 1));
    p.drawLine(QPointF(s.width() / 2, 2), QPointF(s.width() / 2, s.height() - 2));
}

void listThumb(QPainter& p, QSizeF s) {
    p.setPen(QPen(QColor(110, 116, 126), 1));
    p.setBrush(horizontal(s, QColor(200, 204, 212), QColor(160, 166, 176)));
    // Without a silhouette the image starts out white, and that white remains in the corners
    // outside the rounded outline.
    p.drawPath(rounded(s, 0.5, 2));
}

// The narrow bands above and below the combo's list, with an arrow pointing where they scroll.
Paint listArrow(bool up, bool pressed, bool disabled) {
    return [=](QPainter& p, QSizeF s) {
        p.fillRect(QRectF(QPointF(0, 0), s), pressed ? QColor(200, 204, 212) : QColor(232, 234, 238));
        QPainterPath path;
        // h is both the arrow's height and half its base. On the 100 by 12 band it is 6: the base
        // runs from 44 to 56, and an up arrow has its tip at y 3 and its base at y 9.
        const qreal cx = s.width() / 2, h = s.height() * 0.5, top = (s.height() - h) / 2;
        path.moveTo(cx - h, up ? top + h : top);
        path.lineTo(cx + h, up ? top + h : top);
        path.lineTo(cx, up ? top : top + h);
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        // Being disabled changes only the arrow's colour; the band behind it depends on pressed
        // alone.
        p.setBrush(disabled ? QColor(176, 180, 188) : QColor(60, 64, 72));
        p.drawPath(path);
    };
}

Paint unroll(bool pressed) {
    return [=](QPainter& p, QSizeF s) {
        p.setPen(QPen(kEdge, 1));
        p.setBrush(vertical(s, pressed ? QColor(90, 94, 102) : QColor(130, 136, 146), QColor(80, 84, 92)));
        p.drawPath(rounded(s, 0.5, 2));
        QPainterPath arrow;
        // All three corners move down by 1 when pressed, so the arrow keeps its shape. At 14 by 14
        // the raised arrow has its base at y 5.6 and its tip at 9.24.
        arrow.moveTo(s.width() * 0.28, s.height() * 0.4 + (pressed ? 1 : 0));
        arrow.lineTo(s.width() * 0.72, s.height() * 0.4 + (pressed ? 1 : 0));
        arrow.lineTo(s.width() * 0.5, s.height() * 0.66 + (pressed ? 1 : 0));
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(kGlyph);
        p.drawPath(arrow);
    };
}

Paint lock(bool pressed) {
    return [=](QPainter& p, QSizeF s) {
        p.setPen(QPen(pressed ? kAmber : kKnobDark, 1.4));
        p.setBrush(Qt::NoBrush);
        // Qt measures arc angles in sixteenths of a degree from the right-hand side,
        // anticlockwise, so this draws the upper half of the ellipse as the shackle.
        p.drawArc(QRectF(s.width() * 0.3, s.height() * 0.1, s.width() * 0.4, s.height() * 0.5), 0, 180 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(pressed ? kAmber : kKnobDark);
        // The body's rectangle is repeated in lockShape. Change both together, or the mask will
        // cut into the body or leave a black rim around it.
        p.drawRoundedRect(QRectF(s.width() * 0.2, s.height() * 0.4, s.width() * 0.6, s.height() * 0.5), 1.5, 1.5);
    };
}

QPainterPath lockShape(QSizeF s) {
    QPainterPath path;
    path.addRoundedRect(QRectF(s.width() * 0.2, s.height() * 0.4, s.width() * 0.6, s.height() * 0.5), 1.5, 1.5);
    QPainterPath shackle;
    // A plain rectangle round the shackle's arc. At 14 by 14 it spans x 3.5 to 10.5, which is the
    // arc's box of 4.2 to 9.8 plus half the 1.4 pen on each side. It reaches down to 6.3, past the
    // body's top at 5.6, so the union is one piece. The opening under the arc belongs to the shape
    // and therefore stays opaque black.
    shackle.addRect(QRectF(s.width() * 0.25, s.height() * 0.05, s.width() * 0.5, s.height() * 0.4));
    return path.united(shackle);
}

// Logical sizes. A picture and its mask use the same constant, so the mask needs no scaling when
// the two are combined and their edges coincide.
const QSize kTransport(28, 22);
const QSize kSlider(120, 20), kSliderThumb(12, 20);
const QSize kSmall(14, 14);
const QSize kListArrow(100, 12);

// Maps an id to its recipe. A picture and its mask must name the same shape here, because the
// cache cuts the picture with the mask's outline. Entries with an empty shape are painted as full
// rectangles and have no mask.
Face faceOf(unsigned id) {
    const Shape keyShape = [](QSizeF s) { return rounded(s, 0, 3); };
    const Shape slotShape = [](QSizeF s) { return rounded(s, 0, s.height() / 2); };
    const Shape knobShape = [](QSizeF s) { return rounded(s, 0, 2); };
    const Shape smallShape = [](QSizeF s) { return rounded(s, 0, 2); };
    switch (id) {
        case kBmpRewindUp: return {kTransport, key(rewindGlyph, false), keyShape};
        case kBmpRewindPressed: return {kTransport, key(rewindGlyph, true), keyShape};
        case kBmpPlayUp: return {kTransport, key(playGlyph, false), keyShape};
        case kBmpPlayPressed: return {kTransport, key(playGlyph, true), keyShape};
        // Face 1 of the play button shows the pause bars with a green lamp, while face 2 returns
        // to the triangle with an amber one.
        case kBmpPlay1Up: return {kTransport, key(pauseGlyph, false, kGreen), keyShape};
        case kBmpPlay1Pressed: return {kTransport, key(pauseGlyph, true, kGreen), keyShape};
        case kBmpPlay2Up: return {kTransport, key(playGlyph, false, kAmber), keyShape};
        case kBmpPlay2Pressed: return {kTransport, key(playGlyph, true, kAmber), keyShape};
        case kBmpStopUp: return {kTransport, key(stopGlyph, false), keyShape};
        case kBmpStopPressed: return {kTransport, key(stopGlyph, true), keyShape};
        case kBmpStop1Up: return {kTransport, key(stopGlyph, false, kAmber), keyShape};
        case kBmpStop1Pressed: return {kTransport, key(stopGlyph, true, kAmber), keyShape};
        case kBmpRecordUp: return {kTransport, key(recordGlyph, false), keyShape};
        case kBmpRecordPressed: return {kTransport, key(recordGlyph, true), keyShape};
        case kBmpRecord1Up: return {kTransport, key(recordGlyph, false, kRed), keyShape};
        case kBmpRecord1Pressed: return {kTransport, key(recordGlyph, true, kRed), keyShape};
        // The empty paint function is never called, because drawControlFace fills the silhouette
        // itself for a mask.
        case kBmpTransportMask: return {kTransport, {}, keyShape, true};
        case kBmpSlider: return {kSlider, sliderSlot, slotShape};
        case kBmpSliderMask: return {kSlider, {}, slotShape, true};
        case kBmpSliderThumb: return {kSliderThumb, sliderKnob, knobShape};
        case kBmpSliderThumbMask: return {kSliderThumb, {}, knobShape, true};
        case kBmpLockUp: return {kSmall, lock(false), lockShape};
        case kBmpLockPressed: return {kSmall, lock(true), lockShape};
        case kBmpLockMask: return {kSmall, {}, lockShape, true};
        case kBmpListBar: return {QSize(13, 100), listBar, {}};
        case kBmpListBarThumb: return {QSize(13, 13), listThumb, {}};
        case kBmpUnrollUp: return {kSmall, unroll(false), smallShape};
        case kBmpUnrollPressed: return {kSmall, unroll(true), smallShape};
        case kBmpUnrollMask: return {kSmall, {}, smallShape, true};
        case kBmpListUp: return {kListArrow, listArrow(true, false, false), {}};
        case kBmpListUpPressed: return {kListArrow, listArrow(true, true, false), {}};
        case kBmpListUpDisabled: return {kListArrow, listArrow(true, false, true), {}};
        case kBmpListDown: return {kListArrow, listArrow(false, false, false), {}};
        case kBmpListDownPressed: return {kListArrow, listArrow(false, true, false), {}};
        case kBmpListDownDisabled: return {kListArrow, listArrow(false, false, true), {}};
        // The empty Face has an invalid size, which drawControlFace turns into a null image.
        default: return {};
    }
}

}  // namespace

QImage drawControlFace(unsigned id, qreal devicePixelRatio) {
    const Face face = faceOf(id);
    if (face.size.isEmpty()) return {};
    // The image has device pixels, 42 by 33 for a 28 by 22 key at ratio 1.5. Once the ratio is set
    // on it, the painter works in logical units, so the shapes use the same numbers on every
    // screen.
    QImage image(face.size * devicePixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    const QSizeF s = face.size;
    // A mask starts white, meaning clear, and gets its shape in black. A picture with a silhouette
    // starts black so that it is black where its mask is white; one without starts white.
    image.fill(face.isMask || !face.silhouette ? Qt::white : Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (face.isMask) {
        // Drawn with antialiasing, so the rim comes out grey and becomes partial alpha in the
        // masked picture.
        p.fillPath(face.silhouette(s), Qt::black);
    } else {
        // The clip must be set before painting; it keeps strokes and fills from spilling into the
        // black surround.
        if (face.silhouette) p.setClipPath(face.silhouette(s));
        face.paint(p, s);
    }
    return image;
}

}  // namespace playback_ui
