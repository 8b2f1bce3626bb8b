#include "app/control_bar_faces.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "model/music_font.h"
#include "platform/app_settings.h"

namespace app {
namespace {

// Score-view settings offsets of the colours (0x00BBGGRR).
constexpr std::size_t kAllVoicesColourOffset = 68;
constexpr std::size_t kFirstVoiceColourOffset = 72;

// The quarter-note head of the music font (noteheads.s2), the glyph the score draws black heads
// with. The font has no complete note, so the stem is drawn beside it.
constexpr int kQuarterHeadGlyph = 13;
// Em of the music font on a face, in logical pixels: one em is a staff height, so the head is a
// quarter of it tall, which fills the lower half of the face with its stem.
constexpr qreal kNoteEm = 24.0;
constexpr QPointF kNoteOrigin(1.0, 15.0);  // left end of the head on its baseline
constexpr qreal kStemTop = 2.5;
constexpr qreal kStemWidth = 1.3;

// The label's baseline sits two pixels above the bottom, right of the head.
constexpr QPointF kLabelOrigin(11.0, 18.0);
constexpr int kLabelPixels = 10;
// The music font has no question mark: the bar's font draws it, bold, where the label would be
// but higher, so that it reads as asked of the note.
constexpr QPointF kQuestionOrigin(10.5, 12.0);
constexpr int kQuestionPixels = 13;
const QColor kQuestionOn(255, 0, 0);

// The pen line runs from the top right to the bottom left, one pixel in from the edges.
constexpr qreal kPenLineWidth = 2.0;

// The bar's margins inside the item; the number is centred in the right margin, and its top is
// 7 pixels above the item's middle.
constexpr int kItemRightMargin = 21;
constexpr int kItemLeftMargin = 7;
constexpr int kNumberOffset = 7;

QColor fromColourRef(std::uint32_t c) { return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)); }

QImage blankFace() {
    QImage face(QSize(kFaceSize, kFaceSize) * kFaceScale, QImage::Format_ARGB32_Premultiplied);
    face.setDevicePixelRatio(kFaceScale);
    face.fill(Qt::transparent);
    return face;
}

void drawNote(QPainter& p, const QColor& colour) {
    const QPainterPath& head = model::ConfiguredMusicFont().glyphPath(kQuarterHeadGlyph);
    QRectF box;
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (!head.isEmpty()) {
        QTransform t;
        t.translate(kNoteOrigin.x(), kNoteOrigin.y());
        t.scale(kNoteEm, kNoteEm);
        const QPainterPath placed = t.map(head);
        p.drawPath(placed);
        box = placed.boundingRect();
    } else {
        // Without the music font (it failed its start-up check) a plain oval stands in.
        box = QRectF(kNoteOrigin.x(), kNoteOrigin.y() - 3, 7, 6);
        p.save();
        p.translate(box.center());
        p.rotate(-22);
        p.drawEllipse(QPointF(0, 0), 3.5, 2.4);
        p.restore();
    }
    const qreal x = box.right() - kStemWidth / 2;
    p.setPen(QPen(colour, kStemWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(x, box.center().y() - 0.5), QPointF(x, kStemTop));
}

void drawBaselineText(QPainter& p, const QPointF& at, const QString& text, QFont font, int pixels, const QColor& c) {
    font.setPixelSize(pixels);
    font.setBold(true);
    p.setFont(font);
    p.setPen(c);
    p.drawText(at, text);
}

}  // namespace

QColor VoiceFaceColour(int voice) {
    const platform::EnfViewSettings& view = platform::programSettings().enfView;
    if (voice < 1 || voice > 4) return fromColourRef(view.u32(kAllVoicesColourOffset));
    return fromColourRef(view.u32(kFirstVoiceColourOffset + 4 * std::size_t(voice - 1)));
}

QString VoiceFaceLabel(int voice) { return voice >= 1 && voice <= 4 ? QString::number(voice) : QStringLiteral("A"); }

QImage DrawVoiceColourFace(int voice, const QFont& barFont) {
    QImage face = blankFace();
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = VoiceFaceColour(voice);
    drawNote(p, colour);
    drawBaselineText(p, kLabelOrigin, VoiceFaceLabel(voice), barFont, kLabelPixels, colour);
    return face;
}

QImage DrawVoiceVisibilityFace(bool colourMode) {
    QImage face = blankFace();
    QPainter p(&face);
    p.setRenderHint(QPainter::Antialiasing);
    drawNote(p, Qt::black);
    drawBaselineText(p, kQuestionOrigin, QStringLiteral("?"), QFont(), kQuestionPixels,
                     colourMode ? kQuestionOn : QColor(Qt::black));
    return face;
}

QImage DrawPenColourFace(const QColor& colour) {
    QImage face = blankFace();
    QPainter p(&face);
    p.setPen(QPen(colour, kPenLineWidth, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(QPointF(kFaceSize - 2, 1 + kPenLineWidth / 2), QPointF(1 + kPenLineWidth / 2, kFaceSize - 1));
    return face;
}

void DrawLineWidthItem(QPainter& p, const QRect& item, int width, LineWidthItemState state, const QPalette& palette,
                       const QFont& font) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(item, state.selected ? palette.highlight() : palette.base());
    if (state.focused) {
        p.setPen(QPen(palette.text().color(), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(item.adjusted(0, 0, -1, -1));
    }
    if (width > 0) {
        const int left = item.left() + kItemLeftMargin;
        const int right = item.right() + 1 - kItemRightMargin;  // exclusive
        const int height = std::min(width, kMaxLineWidthBar);
        const int middle = item.top() + item.height() / 2;
        p.fillRect(QRect(left, middle - height / 2, std::max(0, right - left), height), Qt::black);
        p.setFont(font);
        p.setPen(state.selected ? palette.highlightedText().color() : palette.text().color());
        const int top = middle - kNumberOffset;
        p.drawText(QRect(right + 1, top, kItemRightMargin - 1, 2 * kNumberOffset + 2), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(width));
    }
    p.restore();
}

}  // namespace app
