// The toolbar pictures, drawn as vector shapes so that they stay sharp at any screen density, and
// kept in the cache folder between runs.
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>

#include "app/app_commands.h"
#include "app/command_table.h"
#include "app/shell_resources.h"
#include "platform/ui/kept_picture.h"

namespace app {
namespace {

constexpr int kLogical = 20;  // the icon's size in logical pixels
// Device pixels per logical pixel, the same on every screen: a picture is 40 x 40 pixels. The
// drawings below use logical coordinates from 0 to 20, with y growing downwards.
constexpr qreal kScale = 2.0;

const QColor kInk(52, 58, 70);
const QColor kPaper(252, 252, 250);
const QColor kBlue(46, 110, 196);
const QColor kRed(204, 52, 52);
const QColor kGreen(46, 150, 86);
const QColor kAmber(230, 170, 40);
const QColor kGrey(140, 146, 156);

using Draw = std::function<void(QPainter&)>;

// Round caps reach half the pen's width past a line's end points, 0.7 at the default 1.4, so
// strokes need that much room to the icon's edge.
QPen pen(const QColor& c, qreal w = 1.4) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Draws a sheet whose top right corner is cut off by 4 units; `r` must be larger than that both
// ways. The default sheet runs through (4, 2), (12, 2), (16, 6), (16, 18) and (4, 18). Its pen and
// brush stay set on the painter, so a caller that draws on must choose its own.
void page(QPainter& p, QRectF r = QRectF(4, 2, 12, 16)) {
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 4, r.top());
    path.lineTo(r.right(), r.top() + 4);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(pen(kInk, 1.1));
    p.setBrush(kPaper);
    p.drawPath(path);
    // These two lines close the cut corner to a triangle, which reads as the folded-over paper.
    p.drawLine(QPointF(r.right() - 4, r.top()), QPointF(r.right() - 4, r.top() + 4));
    p.drawLine(QPointF(r.right() - 4, r.top() + 4), QPointF(r.right(), r.top() + 4));
}

// A quarter note with its head centred at (x, y).
void note(QPainter& p, qreal x, qreal y, const QColor& c = kInk, qreal size = 1.0) {
    // The outer save keeps the shift, scale, pen and brush from the caller, who can go on with the
    // settings made before the note.
    p.save();
    p.translate(x, y);
    p.scale(size, size);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The inner save limits the tilt to the head; the stem is drawn after the restore and stays
    // upright.
    p.save();
    p.rotate(-22);
    p.drawEllipse(QPointF(0, 0), 3.0, 2.1);
    p.restore();
    p.setPen(pen(c, 1.3));
    // The stem ends 11 units above the head's centre, times `size`: a full-size note at y = 14
    // reaches up to 3, one of size 0.75 at 13.5 up to 5.25.
    p.drawLine(QPointF(2.6, -0.8), QPointF(2.6, -11));
    p.restore();
}

// Five lines make four gaps, hence the division by 4: a top of 8 and a height of 6 give lines at
// 8, 9.5, 11, 12.5 and 14.
void staffLines(QPainter& p, QRectF r) {
    p.setPen(pen(kGrey, 0.8));
    for (int i = 0; i < 5; ++i) {
        const qreal y = r.top() + i * r.height() / 4;
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
    }
}

void folder(QPainter& p) {
    QPainterPath back;
    back.moveTo(2, 5);
    back.lineTo(8, 5);
    back.lineTo(10, 7);
    back.lineTo(18, 7);
    back.lineTo(18, 16);
    back.lineTo(2, 16);
    back.closeSubpath();
    p.setPen(pen(QColor(170, 120, 20), 1.1));
    p.setBrush(QColor(246, 204, 96));
    p.drawPath(back);
    // The front is painted over the back and leaves its tab and upper edge in sight. It keeps the
    // back's outline pen and changes the brush alone.
    QPainterPath front;
    front.moveTo(2, 16);
    front.lineTo(4.5, 9.5);
    front.lineTo(19.5, 9.5);
    front.lineTo(17.5, 16);
    front.closeSubpath();
    p.setBrush(kAmber);
    p.drawPath(front);
}

// Centres the text on the whole icon. Only size and weight are changed, so the family is the
// painter's, which starts as the application's font; that is why describeIcons names this font.
// The changed font and pen stay set on the painter.
void letters(QPainter& p, const QString& text, const QColor& c = kInk, int pixel = 11, bool bold = true) {
    QFont f = p.font();
    f.setPixelSize(pixel);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRectF(0, 0, kLogical, kLogical), Qt::AlignCenter, text);
}

// The head is laid out with its tip at the origin, pointing right, and its base 4 units behind.
// Positive angles turn clockwise on the screen: 90 points down, -90 up and 180 left.
void arrowHead(QPainter& p, QPointF tip, qreal angleDeg, const QColor& c) {
    p.save();
    p.translate(tip);
    p.rotate(angleDeg);
    QPainterPath a;
    a.moveTo(0, 0);
    a.lineTo(-4, -2.6);
    a.lineTo(-4, 2.6);
    a.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(a);
    p.restore();
}

// Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock, and a negative
// span runs clockwise. The clockwise arc starts at 100 degrees, just left of the top, and covers
// 290, which leaves a gap at the upper left. The head lies in that gap, its tip at the arc's
// start, pointing along the turn. The other direction is the mirror image.
void circularArrow(QPainter& p, bool clockwise, const QColor& c) {
    p.setPen(pen(c, 1.8));
    p.setBrush(Qt::NoBrush);
    const QRectF r(4, 4, 12, 12);
    p.drawArc(r, clockwise ? 100 * 16 : 80 * 16, clockwise ? -290 * 16 : 290 * 16);
    arrowHead(p, clockwise ? QPointF(9, 4.2) : QPointF(11, 4.2), clockwise ? 10 : 170, c);
}

// The pictures by the names the command table gives them.
const std::map<std::string_view, Draw>& drawings() {
    // Built at the first call and kept until the program ends. The map sorts by name, not by the
    // order written here, and that sorted order is also the order of the pictures in the kept
    // strip. The keys are views of string literals and so stay valid. Each entry is given a new
    // painter by render, so settings left by one drawing do not reach another.
    static const std::map<std::string_view, Draw> table = {
        {"new-enf", [](QPainter& p) {
             page(p);
             staffLines(p, QRectF(6, 8, 8, 6));
         }},
        {"open", [](QPainter& p) { folder(p); }},
        {"open-enf", [](QPainter& p) {
             folder(p);
             note(p, 10, 13.5, kInk, 0.75);
         }},
        {"save", [](QPainter& p) {
             p.setPen(pen(QColor(30, 70, 140), 1.1));
             p.setBrush(kBlue);
             p.drawRoundedRect(QRectF(3, 3, 14, 14), 1.5, 1.5);
             p.setBrush(kPaper);
             p.drawRect(QRectF(6, 3, 8, 5));
             p.setBrush(QColor(200, 214, 236));
             p.drawRect(QRectF(5.5, 11, 9, 6));
         }},
        {"cut", [](QPainter& p) {
             p.setPen(pen(kInk, 1.4));
             p.drawLine(QPointF(6, 3), QPointF(13, 13));
             p.drawLine(QPointF(14, 3), QPointF(7, 13));
             p.setBrush(Qt::NoBrush);
             p.setPen(pen(kRed, 1.6));
             p.drawEllipse(QPointF(6, 15), 2.6, 2.6);
             p.drawEllipse(QPointF(14, 15), 2.6, 2.6);
         }},
        {"copy", [](QPainter& p) {
             page(p, QRectF(3, 2, 10, 12));
             // The second sheet is filled and so hides the part of the first that lies under it;
             // swapping the calls would turn the stack round.
             page(p, QRectF(7, 6, 10, 12));
         }},
        {"paste", [](QPainter& p) {
             p.setPen(pen(QColor(120, 80, 30), 1.1));
             p.setBrush(QColor(196, 146, 84));
             p.drawRoundedRect(QRectF(3, 4, 12, 14), 1.5, 1.5);
             p.setBrush(kGrey);
             p.drawRect(QRectF(6, 2.5, 6, 3));
             page(p, QRectF(9, 8, 9, 11));
         }},
        {"print", [](QPainter& p) {
             // The sheet comes first so that the printer's body, which starts at 8, covers its
             // lower edge at 9.
             page(p, QRectF(5, 2, 10, 7));
             p.setPen(pen(kInk, 1.1));
             p.setBrush(QColor(200, 204, 212));
             p.drawRoundedRect(QRectF(2, 8, 16, 7), 1.5, 1.5);
             p.setBrush(kPaper);
             p.drawRect(QRectF(5, 12, 10, 6));
             p.setPen(Qt::NoPen);
             p.setBrush(kGreen);
             p.drawEllipse(QPointF(15.5, 10.5), 0.9, 0.9);
         }},
        {"about", [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kBlue);
             p.drawEllipse(QRectF(2, 2, 16, 16));
             letters(p, QStringLiteral("?"), Qt::white, 13);
         }},
        {"acquire", [](QPainter& p) {
             p.setPen(pen(kInk, 1.1));
             p.setBrush(QColor(210, 214, 222));
             p.drawRoundedRect(QRectF(2, 9, 16, 7), 1.5, 1.5);
             p.setBrush(QColor(150, 190, 236));
             p.drawRect(QRectF(3.5, 7, 13, 2.5));
             p.setPen(pen(kGreen, 1.6));
             p.drawLine(QPointF(4, 12.5), QPointF(16, 12.5));
             page(p, QRectF(6, 1.5, 8, 6));
         }},
        {"open-image", [](QPainter& p) {
             p.setPen(pen(kInk, 1.1));
             p.setBrush(QColor(214, 234, 250));
             p.drawRect(QRectF(2, 4, 16, 12));
             QPainterPath hill;
             hill.moveTo(2.5, 15.5);
             hill.lineTo(8, 9);
             hill.lineTo(12, 13);
             hill.lineTo(14, 11);
             hill.lineTo(17.5, 15.5);
             hill.closeSubpath();
             p.setPen(Qt::NoPen);
             p.setBrush(kGreen);
             p.drawPath(hill);
             p.setBrush(kAmber);
             p.drawEllipse(QPointF(14, 7.5), 1.6, 1.6);
         }},
        {"recognize", [](QPainter& p) {
             page(p, QRectF(2, 2, 11, 15));
             staffLines(p, QRectF(4, 6, 7, 6));
             p.setPen(pen(kBlue, 1.8));
             // An alpha of 150 out of 255 lets the staff lines show faintly through the lens.
             p.setBrush(QColor(255, 255, 255, 150));
             p.drawEllipse(QPointF(12.5, 11), 4, 4);
             p.drawLine(QPointF(15.5, 14), QPointF(18.5, 17.5));
         }},
        {"new-midi", [](QPainter& p) {
             p.setPen(pen(kInk, 1.0));
             p.setBrush(kPaper);
             p.drawRect(QRectF(2, 5, 16, 11));
             // Five white keys share a width of 16, so the dividing lines are 3.2 apart: at 5.2,
             // 8.4, 11.6 and 14.8.
             for (int i = 1; i < 5; ++i) p.drawLine(QPointF(2 + i * 3.2, 5), QPointF(2 + i * 3.2, 16));
             p.setPen(Qt::NoPen);
             p.setBrush(kInk);
             // Each black key is 1.9 wide and about centred on a dividing line: the first runs
             // from 4.2 to 6.1, round 5.2. The line at 11.6 has none.
             for (qreal x : {4.2, 7.4, 13.8}) p.drawRect(QRectF(x, 5, 1.9, 6.5));
         }},
        {"midi-input", [](QPainter& p) {
             p.setPen(pen(kInk, 1.3));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(3, 3, 14, 14));
             p.setPen(Qt::NoPen);
             p.setBrush(kInk);
             // Five pins on an arc of radius 4.2 round the centre. Zero degrees points right, so
             // 90 is taken off to put the middle pin at the top, at (10, 5.8).
             for (qreal a : {-60.0, -30.0, 0.0, 30.0, 60.0}) {
                 QTransform t;
                 t.translate(10, 10);
                 t.rotate(a - 90);
                 p.drawEllipse(t.map(QPointF(4.2, 0)), 1, 1);
             }
         }},
        // Edit modes.
        {"hand-mode", [](QPainter& p) {
             p.setPen(pen(QColor(150, 100, 60), 1.0));
             p.setBrush(QColor(246, 214, 176));
             // The comparison counts as 0 or 1 and sets the two outer fingers one unit lower than
             // the middle ones. The palm, painted next from y = 8, covers the fingers' lower ends
             // at 11 and 12.
             for (int i = 0; i < 4; ++i) p.drawRoundedRect(QRectF(5.5 + i * 2.6, 3 + (i == 0 || i == 3), 2.4, 8), 1.2, 1.2);
             p.drawRoundedRect(QRectF(5.5, 8, 10.3, 9), 3, 3);
             p.drawRoundedRect(QRectF(2.5, 9, 4, 2.6), 1.3, 1.3);
         }},
        {"properties-mode", [](QPainter& p) {
             page(p, QRectF(4, 2, 12, 16));
             p.setPen(pen(kBlue, 1.3));
             for (int i = 0; i < 3; ++i) p.drawLine(QPointF(6.5, 8 + i * 3), QPointF(13.5, 8 + i * 3));
         }},
        {"select-mode", [](QPainter& p) {
             QPainterPath a;
             a.moveTo(5, 2);
             a.lineTo(5, 16);
             a.lineTo(8.5, 12.5);
             a.lineTo(11, 18);
             a.lineTo(13, 17);
             a.lineTo(10.5, 11.5);
             a.lineTo(15, 11.5);
             a.closeSubpath();
             p.setPen(pen(kInk, 1.1));
             p.setBrush(Qt::white);
             p.drawPath(a);
         }},
        {"insert-mode", [](QPainter& p) {
             note(p, 8, 14);
             p.setPen(pen(kGreen, 2.0));
             p.drawLine(QPointF(15, 3), QPointF(15, 10));
             p.drawLine(QPointF(11.5, 6.5), QPointF(18.5, 6.5));
         }},
        {"change-mode", [](QPainter& p) {
             note(p, 7, 14);
             p.setPen(pen(kBlue, 1.5));
             p.setBrush(Qt::NoBrush);
             // The arc starts at the left, runs clockwise over the top and ends 20 degrees below
             // the right-hand side, near (17.8, 9), where the arrow head takes over pointing down.
             p.drawArc(QRectF(10, 3, 8, 9), 180 * 16, -200 * 16);
             arrowHead(p, QPointF(16.8, 9.5), 100, kBlue);
         }},
        {"delete-by-group-mode", [](QPainter& p) {
             note(p, 7, 14);
             p.setPen(pen(QColor(160, 60, 110), 1.1));
             p.setBrush(QColor(240, 150, 190));
             p.save();
             // The origin moves to the eraser's centre and the rectangle lies evenly round it, so
             // the turn tilts it in place.
             p.translate(14, 9);
             p.rotate(-35);
             p.drawRoundedRect(QRectF(-3, -5, 6, 10), 1.2, 1.2);
             p.restore();
         }},
        {"delete-any-mode", [](QPainter& p) {
             p.setPen(pen(kRed, 2.6));
             p.drawLine(QPointF(5, 5), QPointF(15, 15));
             p.drawLine(QPointF(15, 5), QPointF(5, 15));
         }},
        {"transpose", [](QPainter& p) {
             note(p, 6, 14, kInk, 0.8);
             p.setPen(pen(kBlue, 1.6));
             // The shaft ends 2 units short of the tip at y = 3, so that its thick round end lies
             // under the arrow head.
             p.drawLine(QPointF(13, 17), QPointF(13, 5));
             arrowHead(p, QPointF(13, 3), -90, kBlue);
             p.setPen(pen(kRed, 1.6));
             p.drawLine(QPointF(17, 3), QPointF(17, 15));
             arrowHead(p, QPointF(17, 17), 90, kRed);
         }},
        {"unify-signatures", [](QPainter& p) {
             letters(p, QStringLiteral("\u266F"), kInk, 15, false);
             p.setPen(pen(kBlue, 1.4));
             p.drawLine(QPointF(3, 17.5), QPointF(17, 17.5));
         }},
        {"voice-visibility", [](QPainter& p) {
             note(p, 7, 14);
             // The sign belongs in the space right of the stem, while letters would centre it on
             // the whole icon; hence the font is set up here.
             QFont f = p.font();
             f.setPixelSize(11);
             f.setBold(true);
             p.setFont(f);
             p.setPen(kRed);
             p.drawText(QRectF(10, 1, 10, 12), Qt::AlignCenter, QStringLiteral("?"));
         }},
        {"voice-color", [](QPainter& p) {
             note(p, 7, 14, kBlue);
             QFont f = p.font();
             f.setPixelSize(10);
             f.setBold(true);
             p.setFont(f);
             p.setPen(kInk);
             p.drawText(QRectF(10, 9, 10, 10), Qt::AlignCenter, QStringLiteral("1"));
         }},
        {"automatic-drum-track", [](QPainter& p) {
             p.setPen(pen(kInk, 1.1));
             p.setBrush(QColor(220, 80, 70));
             p.drawRect(QRectF(3, 8, 14, 8));
             p.setBrush(QColor(236, 236, 240));
             // The drum's top is painted after its body and hides the straight upper edge at y =
             // 8.
             p.drawEllipse(QRectF(3, 5.5, 14, 5));
             p.setPen(pen(QColor(150, 110, 60), 1.4));
             p.drawLine(QPointF(8, 7), QPointF(4, 1.5));
             p.drawLine(QPointF(12, 7), QPointF(16, 1.5));
         }},
        {"refresh-midi", [](QPainter& p) { circularArrow(p, true, kGreen); }},
        {"console", [](QPainter& p) {
             p.setPen(pen(kInk, 1.2));
             for (int i = 0; i < 3; ++i) p.drawLine(QPointF(5 + i * 5, 3), QPointF(5 + i * 5, 17));
             p.setPen(pen(kInk, 1.0));
             p.setBrush(kBlue);
             const qreal knobs[] = {12, 6, 10};
             // A knob is 5 wide and starts 2.5 left of its track, so it sits centred on it; the
             // array holds the knobs' upper edges.
             for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(2.5 + i * 5, knobs[i], 5, 3), 1, 1);
         }},
        // Transport of the mini console.
        {"console-beginning", [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kInk);
             p.drawRect(QRectF(4, 5, 2, 10));
             QPainterPath t;
             t.moveTo(16, 5);
             t.lineTo(7, 10);
             t.lineTo(16, 15);
             t.closeSubpath();
             p.drawPath(t);
         }},
        {"console-stop", [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kInk);
             p.drawRect(QRectF(5, 5, 10, 10));
         }},
        {"console-play-pause", [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kGreen);
             QPainterPath t;
             t.moveTo(4, 4);
             t.lineTo(12, 10);
             t.lineTo(4, 16);
             t.closeSubpath();
             p.drawPath(t);
             p.setBrush(kInk);
             p.drawRect(QRectF(13, 5, 2, 10));
             p.drawRect(QRectF(16.5, 5, 2, 10));
         }},
        {"console-record", [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kRed);
             p.drawEllipse(QPointF(10, 10), 5, 5);
         }},
        // Text and graphical controllers.
        {"text-t", [](QPainter& p) { letters(p, QStringLiteral("T"), kInk, 14); }},
        {"text-la", [](QPainter& p) { letters(p, QStringLiteral("La"), kInk, 10); }},
        {"text-c7", [](QPainter& p) { letters(p, QStringLiteral("C7"), kInk, 10); }},
        {"controllers-invisible", [](QPainter& p) {
             // Made directly because pen() gives solid lines only.
             p.setPen(QPen(kGrey, 1.0, Qt::DashLine));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(3, 5, 14, 10));
         }},
        {"controllers-background", [](QPainter& p) {
             p.setPen(pen(kGrey, 1.0));
             p.setBrush(QColor(226, 230, 236));
             p.drawRect(QRectF(3, 5, 14, 10));
             note(p, 9, 12, kInk, 0.6);
         }},
        {"controllers-filled-view", [](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(kBlue);
             const qreal h[] = {5, 9, 7, 11, 6};
             // Rectangles are placed by their upper edge, so the height is taken from the base
             // line at 16: a bar of 9 runs from 7 to 16.
             for (int i = 0; i < 5; ++i) p.drawRect(QRectF(3 + i * 3, 16 - h[i], 2.2, h[i]));
         }},
        {"controllers-line-view", [](QPainter& p) {
             p.setPen(pen(kBlue, 1.6));
             p.setBrush(Qt::NoBrush);
             const QPointF pts[] = {{3, 13}, {7, 8}, {10, 11}, {14, 5}, {17, 9}};
             // The count must match the number of points in the array above.
             p.drawPolyline(pts, 5);
         }},
        {"controller-velocity", [](QPainter& p) {
             p.setPen(pen(kInk, 1.5));
             p.drawLine(QPointF(17, 5), QPointF(3, 10));
             p.drawLine(QPointF(3, 10), QPointF(17, 15));
         }},
        {"controller-tempo", [](QPainter& p) {
             QPainterPath m;
             m.moveTo(7, 3);
             m.lineTo(13, 3);
             m.lineTo(16, 17);
             m.lineTo(4, 17);
             m.closeSubpath();
             p.setPen(pen(kInk, 1.1));
             p.setBrush(QColor(196, 146, 84));
             p.drawPath(m);
             p.setPen(pen(kInk, 1.4));
             p.drawLine(QPointF(10, 14), QPointF(14, 5));
         }},
        // Image tools.
        {"crop", [](QPainter& p) {
             p.setPen(pen(kInk, 1.8));
             p.drawPolyline(QPolygonF({QPointF(6, 2), QPointF(6, 14), QPointF(18, 14)}));
             p.drawPolyline(QPolygonF({QPointF(2, 6), QPointF(14, 6), QPointF(14, 18)}));
         }},
        {"invert", [](QPainter& p) {
             p.setPen(pen(kInk, 1.2));
             p.setBrush(Qt::white);
             p.drawEllipse(QRectF(3, 3, 14, 14));
             p.setBrush(kInk);
             // The pie starts at the top and runs 180 degrees counter-clockwise, which fills the
             // left half.
             p.drawPie(QRectF(3, 3, 14, 14), 90 * 16, 180 * 16);
         }},
        {"rotate-left", [](QPainter& p) { circularArrow(p, false, kBlue); }},
        {"rotate-right", [](QPainter& p) { circularArrow(p, true, kBlue); }},
        {"selection", [](QPainter& p) {
             p.setPen(QPen(kInk, 1.2, Qt::DashLine));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(3, 4, 14, 12));
         }},
        {"line", [](QPainter& p) {
             p.setPen(pen(kInk, 1.8));
             p.drawLine(QPointF(3, 16), QPointF(17, 4));
         }},
        {"brush", [](QPainter& p) {
             p.setPen(pen(QColor(150, 110, 60), 2.2));
             p.drawLine(QPointF(16, 3), QPointF(10, 10));
             p.setPen(Qt::NoPen);
             p.setBrush(kInk);
             QPainterPath tip;
             tip.moveTo(10.5, 8.5);
             tip.cubicTo(6, 9, 7, 14, 3, 17);
             tip.cubicTo(9, 17, 12, 14, 11.5, 10);
             tip.closeSubpath();
             p.drawPath(tip);
         }},
        {"deskew", [](QPainter& p) {
             p.setPen(pen(kInk, 1.1));
             p.setBrush(kPaper);
             p.drawPolygon(QPolygonF({QPointF(5, 3), QPointF(17, 5), QPointF(15, 17), QPointF(3, 15)}));
             p.setPen(pen(kGrey, 0.8));
             // The lines fall 1.4 over a width of 8.5, nearly the slope of the sheet's upper edge,
             // 2 over 12, so they look printed on the tilted sheet.
             for (int i = 0; i < 3; ++i) p.drawLine(QPointF(6, 7 + i * 3), QPointF(14.5, 8.4 + i * 3));
         }},
        {"pen-switch", [](QPainter& p) {
             p.setPen(pen(kInk, 2.0));
             p.drawLine(QPointF(17, 3), QPointF(3, 17));
         }},
        {"convert-to-bw", [](QPainter& p) {
             p.setPen(pen(kInk, 1.1));
             p.setBrush(Qt::white);
             p.drawRect(QRectF(3, 3, 14, 14));
             p.setPen(Qt::NoPen);
             p.setBrush(kInk);
             // Starts half a unit inside the frame, so the black half leaves the outline standing.
             p.drawRect(QRectF(3.5, 3.5, 6.5, 13));
         }},
        // Print preview: back from the page to the main view.
        {"return-to-main-view", [](QPainter& p) {
             page(p, QRectF(8, 2, 10, 14));
             p.setPen(pen(kBlue, 1.8));
             p.drawLine(QPointF(3, 14), QPointF(11, 14));
             arrowHead(p, QPointF(2, 14), 180, kBlue);
         }},
    };
    return table;
}

// Turns a drawing into a 40 x 40 pixmap. With the ratio set before the painter starts, the painter
// works in the 20 logical units and Qt scales to pixels.
QPixmap render(const Draw& draw) {
    QPixmap pm(QSize(kLogical, kLogical) * kScale);
    pm.setDevicePixelRatio(kScale);
    // A new pixmap's pixels are undefined until filled; without this the areas a drawing leaves
    // free could show anything.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw(p);
    return pm;
}

constexpr int kSide = int(kLogical * kScale);  // a picture's side in pixels
const QString kIconsKind = QStringLiteral("toolbar");

// What the kept icons share during a run. `read` turns true at the first attempt, whether or not
// it finds a picture, so the file is looked for once per KeepCommandIcons call. `later` takes a
// job to run at a better time; when it is empty the job runs at once.
struct IconStore {
    QString folder;
    std::function<void(std::function<void()>)> later;
    bool read = false;
    QImage kept;  // the table's pictures one below the other, in its order; null when none is kept
};
IconStore& iconStore() {
    static IconStore store;
    return store;
}

// The names stand in table order, so a picture added, removed or renamed changes the description,
// and a strip with other positions is not taken for this one. A changed drawing under an old name
// leaves the description as it was; only the later check brings the new pixels into the file.
QString describeIcons() {
    // Lettered pictures use the application's font: as asked, not as matched (see the splash's
    // description).
    QStringList d{QString::fromLatin1(qVersion()), QGuiApplication::font().toString()};
    for (const auto& entry : drawings()) d << QString::fromUtf8(entry.first);
    return d.join(u'\n');
}

// Draws the whole table into one strip, 40 pixels wide and 40 high per entry. The entry at index 3
// fills rows 120 to 159, which is where keptIcon cuts it out.
QImage drawIcons() {
    QImage all(kSide, kSide * int(drawings().size()), QImage::Format_ARGB32_Premultiplied);
    all.fill(Qt::transparent);
    int top = 0;
    for (const auto& entry : drawings()) {
        QImage one = render(entry.second).toImage();
        // The rows are copied as raw bytes, so both images must have the same pixel format.
        if (one.format() != QImage::Format_ARGB32_Premultiplied) one.convertTo(QImage::Format_ARGB32_Premultiplied);
        // Copied row by row, 40 pixels of 4 bytes each, through scanLine, so the code needs no
        // assumption about how rows follow each other in memory.
        for (int y = 0; y < kSide; ++y) std::memcpy(all.scanLine(top + y), one.constScanLine(y), std::size_t(kSide) * 4);
        top += kSide;
    }
    return all;
}

// The kept picture of the table's entry `index`, read with the first one asked for; null when none
// is kept. The check after the first paint draws them all and keeps them, so a change (another
// default font, the program's pictures) shows from the next start, as the splash's does.
QPixmap keptIcon(std::size_t index) {
    IconStore& store = iconStore();
    // The folder is empty until KeepCommandIcons names one, and stays so when there is none; the
    // caller then draws the icon itself.
    if (store.folder.isEmpty()) return {};
    if (!store.read) {
        // Set before the attempt, so that a missing file does not cost a new read, and a new
        // check, for every further icon.
        store.read = true;
        const QString description = describeIcons();
        store.kept = platform::readKeptPicture(platform::keptPictureFile(store.folder, kIconsKind, description),
                                               QSize(kSide, kSide * int(drawings().size())));
        // Holds its own copies of the folder and the description, because it may run long after
        // this call, when the store may have been set anew.
        auto check = [folder = store.folder, description] {
            platform::keepPicture(folder, kIconsKind, description, drawIcons());
        };
        if (store.later) store.later(std::move(check));
        else check();
    }
    if (store.kept.isNull()) return {};
    // The cut is by position alone, so `index` must be the entry's place in drawings(): index 3
    // starts at row 120.
    QPixmap pm = QPixmap::fromImage(store.kept.copy(0, kSide * int(index), kSide, kSide));
    // Without the ratio the 40 pixels would count as 40 logical units, twice the size of a drawn
    // icon.
    pm.setDevicePixelRatio(kScale);
    return pm;
}

}  // namespace

// Has to come before the first commandIcon call to serve all icons. A later call starts over: it
// drops the strip in memory, and the next icon asked for reads from the new folder.
void KeepCommandIcons(const QString& folder, std::function<void(std::function<void()>)> later) {
    iconStore() = {folder, std::move(later), false, {}};
}

// The names come sorted, as the map holds them, and stay valid because they point to string
// literals.
std::vector<std::string_view> toolbarPictures() {
    std::vector<std::string_view> names;
    for (const auto& entry : drawings()) names.push_back(entry.first);
    return names;
}

// Goes from the command's id to its picture name, from the name to the drawing, and from the
// drawing's position to the kept strip; a picture missing there is drawn now. An id without a row,
// a row without a picture name and a name without a drawing all end at the numbered face below.
QIcon commandIcon(int commandId) {
    const auto rows = commandTable();
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [commandId](const Command& c) { return c.id == commandId && !c.picture.empty(); });
    // The end check comes first because an id without a match leaves no row to read a name from.
    const auto it = row == rows.end() ? drawings().end() : drawings().find(row->picture);
    if (it != drawings().end()) {
        // The distance from the map's start is the strip index, since drawIcons walks the same map
        // in the same order.
        if (QPixmap kept = keptIcon(std::size_t(std::distance(drawings().begin(), it))); !kept.isNull()) return QIcon(kept);
        return QIcon(render(it->second));
    }
    // A command without a picture of its own shows its number's last digits on a plain face.
    return QIcon(render([commandId](QPainter& p) {
        // This face is not in the table, so it is never kept and is drawn again at each call.
        p.setPen(pen(kGrey, 1.0));
        p.setBrush(QColor(236, 238, 242));
        p.drawRoundedRect(QRectF(2, 2, 16, 16), 3, 3);
        // At most two digits fit the face: 1234 shows 34, and 1205 shows 5, as the remainder has
        // no leading zero.
        letters(p, QString::number(commandId % 100), kInk, 8);
    }));
}

}  // namespace app
