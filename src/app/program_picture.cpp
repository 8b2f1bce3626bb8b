/*
 * Paints the splash picture in code, without an image file: a gradient with a glow, one bar of
 * beamed notes, then title, version and maker. Every measure is a fraction of the requested size,
 * so the layout scales with it. The notes come from the music font when it has the needed glyphs
 * and are otherwise drawn as ellipses, with stems and beams placed to suit. A companion function
 * lists the inputs of the drawing as text, so that two pictures can be compared without painting
 * them.
 */
#include "app/program_picture.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include "platform/app_settings.h"
#include "platform/services.h"
#include "platform/strings.h"

namespace app {
namespace {

constexpr std::uint32_t kMakerStringId = 1;
constexpr std::uint32_t kVersionStringId = 46005;

// Code points of the music font's glyphs.
constexpr char16_t kTrebleClef = 0xE085;
constexpr char16_t kQuarterHead = 0xE0EA;
constexpr char16_t kCommonTime = 0xE091;
constexpr char16_t kSharp = 0xE013;

// The five lines span four spaces, so the bottom line lies at top + 4 * space.
void drawStaff(QPainter& p, qreal left, qreal right, qreal top, qreal space, const QColor& c) {
    p.setPen(QPen(c, 1.1));
    for (int i = 0; i < 5; ++i) p.drawLine(QPointF(left, top + i * space), QPointF(right, top + i * space));
}

}  // namespace

QPixmap drawProgramPicture(QSize size, qreal dpr) { return drawProgramPicture(size, dpr, platform::MusicFontFaceName()); }

QPixmap drawProgramPicture(QSize size, qreal dpr, const QString& musicFace) {
    // The pixmap is allocated in device pixels, but the painter works in logical ones: 400 x 280
    // at ratio 2 makes 800 x 560 pixels. The ratio must be set before the painter starts.
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal w = size.width(), h = size.height();

    QLinearGradient bg(0, 0, w, h);
    bg.setColorAt(0, QColor(18, 38, 74));
    bg.setColorAt(1, QColor(22, 92, 112));
    p.fillRect(QRectF(0, 0, w, h), bg);
    QRadialGradient glow(QPointF(w * 0.8, h * 0.2), w * 0.6);
    glow.setColorAt(0, QColor(255, 255, 255, 40));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(0, 0, w, h), glow);

    // One bar of G major in common time across the lower half: eight eighth notes beamed in
    // fours, closed by a final bar line.
    const qreal space = h / 28;
    // For a height of 280 a space is 10, the top line lies at 162.4 and the bottom line at 202.4.
    const qreal staffTop = h * 0.58;
    const QColor line(255, 255, 255, 110);
    constexpr int kNotes = 8;
    const qreal x0 = w * 0.27, dx = w * 0.075;
    // One note step past the last note: 0.27 + 8 * 0.075 puts the bar line at 0.87 of the width.
    const qreal barX = x0 + kNotes * dx;
    drawStaff(p, w * 0.06, barX, staffTop, space, line);
    QFont music(musicFace);
    // Music fonts are by convention drawn so that the font size equals the staff height, four
    // spaces.
    music.setPixelSize(int(space * 4));
    const QFontMetricsF fm(music);
    // Decided once for the whole picture, since heads, stems and beams must all use the same head
    // width.
    const bool glyphs = !musicFace.isEmpty() && fm.inFont(QChar(kTrebleClef)) &&
                        fm.inFont(QChar(kQuarterHead));
    const QColor ink(255, 255, 255, 215);
    p.setPen(ink);
    p.setBrush(ink);
    const qreal steps[kNotes] = {4, 3, 2, 3, 4, 4, 4, 3};  // staff positions in half spaces below the second line
    if (glyphs) {
        p.setFont(music);
        p.drawText(QPointF(w * 0.075, staffTop + 3 * space), QString(QChar(kTrebleClef)));  // on the G line
        p.drawText(QPointF(w * 0.16, staffTop), QString(QChar(kSharp)));                    // F sharp: top line
        p.drawText(QPointF(w * 0.2, staffTop + 2 * space), QString(QChar(kCommonTime)));
    }
    p.setPen(QPen(ink, 1.3));
    for (int i = 0; i < kNotes; ++i) {
        const qreal x = x0 + i * dx;
        // Step 4 gives 4 / 2 + 1 = 3 spaces below the top line, which is the G line; step 2 gives
        // the middle line, B.
        const qreal y = staffTop + steps[i] * space / 2 + space;
        if (glyphs) {
            p.setFont(music);
            p.drawText(QPointF(x, y), QString(QChar(kQuarterHead)));
        } else {
            p.save();
            // Moves the ellipse's centre right, so that x marks roughly the left edge of the head,
            // as it does for the glyph.
            p.translate(x + space * 0.6, y);
            p.rotate(-20);
            p.drawEllipse(QPointF(0, 0), space * 0.62, space * 0.44);
            p.restore();
        }
        // Stems stand at the head's right edge and all end at the same height, 1.6 spaces above
        // the staff, where the beams have their upper edge.
        const qreal stemX = x + (glyphs ? fm.horizontalAdvance(QChar(kQuarterHead)) - 0.6 : space * 1.15);
        p.drawLine(QPointF(stemX, y - space * 0.2), QPointF(stemX, staffTop - space * 1.6));
    }
    // Final bar line: thin, then thick, at the staff's end.
    p.drawLine(QPointF(barX - space * 0.9, staffTop), QPointF(barX - space * 0.9, staffTop + 4 * space));
    p.setPen(Qt::NoPen);
    // Filled with the ink brush set earlier. Its right edge falls on barX, where the staff lines
    // end.
    p.drawRect(QRectF(barX - space * 0.5, staffTop, space * 0.5, 4 * space));
    // Beams over the two halves of the bar.
    for (int g = 0; g < kNotes; g += 4) {
        // The first beam joins notes 0 to 3, the second notes 4 to 7.
        const int last = g + 3;
        const qreal a = x0 + g * dx + (glyphs ? fm.horizontalAdvance(QChar(kQuarterHead)) - 1.2 : space * 1.1);
        const qreal b = x0 + last * dx + (glyphs ? fm.horizontalAdvance(QChar(kQuarterHead)) : space * 1.25);
        p.drawRect(QRectF(a, staffTop - space * 1.6, b - a, space * 0.45));
    }

    // Title, version and maker.
    QFont title;
    title.setPixelSize(int(h * 0.115));
    title.setWeight(QFont::Light);
    p.setFont(title);
    p.setPen(QColor(255, 255, 255));
    const QString appTitle = platform::loadQString(platform::kAppTitleStringId);
    // The part before the first space is drawn large and the rest below it: "Alpha Beta Gamma"
    // gives "Alpha" and "Beta Gamma". Without a space the whole title goes on the large line and
    // the second stays empty.
    const qsizetype split = appTitle.indexOf(u' ');
    p.drawText(QRectF(w * 0.06, h * 0.1, w * 0.9, h * 0.18), Qt::AlignLeft | Qt::AlignVCenter,
               split > 0 ? appTitle.left(split) : appTitle);
    QFont sub;
    sub.setPixelSize(int(h * 0.05));
    sub.setWeight(QFont::Normal);
    p.setFont(sub);
    p.setPen(QColor(200, 226, 240));
    p.drawText(QRectF(w * 0.065, h * 0.28, w * 0.9, h * 0.08), Qt::AlignLeft | Qt::AlignVCenter,
               split > 0 ? appTitle.mid(split + 1) : QString());
    QFont small;
    small.setPixelSize(int(h * 0.04));
    p.setFont(small);
    p.setPen(QColor(190, 210, 225));
    p.drawText(QRectF(w * 0.065, h * 0.86, w * 0.5, h * 0.08), Qt::AlignLeft | Qt::AlignVCenter,
               platform::loadQString(kVersionStringId));
    p.drawText(QRectF(w * 0.45, h * 0.86, w * 0.49, h * 0.08), Qt::AlignRight | Qt::AlignVCenter,
               platform::loadQString(kMakerStringId));
    return pm;
}

// Seventeen digits keep different ratios distinct. The colours and proportions written into the
// drawing code are not listed, so changing them leaves the description the same; a new input to
// the drawing has to be added here.
QString describeProgramPicture(QSize size, qreal dpr, const QString& musicFace) {
    // The default font as asked for (family, size, weight), not as matched: matching it costs
    // what the description is there to save.
    return QStringList{QString::number(size.width()), QString::number(size.height()), QString::number(dpr, 'g', 17),
                       QString::fromLatin1(qVersion()), QGuiApplication::font().toString(),
                       musicFace, platform::loadQString(platform::kAppTitleStringId),
                       platform::loadQString(kVersionStringId), platform::loadQString(kMakerStringId)}
        .join(u'\n');
}

}  // namespace app
