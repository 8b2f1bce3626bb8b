// Drawing through QtPainter onto pixels gives what the equivalent QPainter calls give, where the
// painter takes shorter routes: rectangles, text measured with fonts kept across painters, texts
// drawn from glyph runs shaped once, and the state of each call put back by hand.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <optional>

#include "model/painter.h"

namespace model {
namespace {

TEST(QtPainter, RectanglesMatchQtFillAndOutline) {
    struct Case {
        platform::Rect rect;
        Colour brush, pen;
        QPoint translation;
    };
    const Case cases[] = {
        {{5, 6, 6, 7}, 0x000000, 0x000000, {0, 0}},   // a pixel
        {{5, 6, 6, 30}, 0x204060, 0x204060, {0, 0}},  // a stem, one pixel wide
        {{5, 6, 40, 7}, 0x204060, 0x204060, {3, 2}},  // a ledger, one pixel high, translated
        {{5, 6, 9, 10}, 0x204060, 0x204060, {0, 0}},
        {{5, 6, 9, 10}, 0x204060, 0xFF0000, {0, 0}},  // outline of another colour
        {{5, 6, 5, 10}, 0x204060, 0x204060, {0, 0}},  // empty: the outline alone draws
        {{9, 6, 5, 10}, 0x204060, 0x204060, {0, 0}},  // reversed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rect.left << "," << c.rect.top << " " << c.rect.width() << "x"
                                        << c.rect.height() << " pen " << std::hex << c.pen);
        QImage expected(48, 40, QImage::Format_RGB32), actual(48, 40, QImage::Format_RGB32);
        expected.fill(Qt::white);
        actual.fill(Qt::white);
        {
            QPainter qp(&expected);
            qp.translate(c.translation);
            const QRect r(c.rect.left, c.rect.top, c.rect.width(), c.rect.height());
            qp.fillRect(r, toQColor(c.brush));
            QPen pen(toQColor(c.pen));
            pen.setWidth(0);
            pen.setCapStyle(Qt::FlatCap);
            qp.setPen(pen);
            qp.drawRect(QRect(r.left(), r.top(), r.width() - 1, r.height() - 1));
        }
        {
            QPainter qp(&actual);
            qp.translate(c.translation);
            QtPainter p(qp);
            p.selectBrush({c.brush, false});
            p.selectPen({c.pen, 0, false});
            p.rectangle(c.rect);
        }
        EXPECT_EQ(actual, expected);
    }
}

TEST(QtPainter, TextIsMeasuredInEachPaintersFont) {
    // More fonts than are kept, asked for in turn by several painters, then the first again.
    std::vector<QFont> fonts;
    for (int size = 8; size < 30; size += 2) {
        QFont f(QStringLiteral("Liberation Serif"));
        f.setPixelSize(size);
        f.setItalic(size % 4 == 0);
        fonts.push_back(f);
    }
    fonts.push_back(fonts.front());
    const QString text = QStringLiteral("la -lo Adagio");
    for (const QFont& f : fonts) {
        SCOPED_TRACE(f.toString().toStdString());
        QImage image(10, 10, QImage::Format_RGB32);
        QPainter qp(&image);
        QtPainter p(qp);
        PainterFont font;
        font.text = f;
        p.selectFont(font);
        const QFontMetricsF fm(f);
        EXPECT_EQ(p.textExtent(text), QSize(int(std::lround(fm.horizontalAdvance(text))),
                                            int(std::lround(fm.ascent() + fm.descent()))));
        EXPECT_EQ(p.textExtent(QStringLiteral("-")).width(), int(std::lround(fm.horizontalAdvance(QStringLiteral("-")))));
    }
}

TEST(QtPainter, CallsLeaveThePaintersStateAndEachTextGetsItsFont) {
    std::vector<QFont> fonts;
    for (const int size : {14, 22, 14}) {
        QFont f(QStringLiteral("Liberation Serif"));
        f.setPixelSize(size);
        fonts.push_back(f);
    }
    const QString text = QStringLiteral("Adagio");
    auto drawTexts = [&](QImage& image, bool onePainter) {
        QPainter qp(&image);
        std::optional<QtPainter> p;
        for (std::size_t i = 0; i < fonts.size(); ++i) {
            if (!p || !onePainter) p.emplace(qp);
            PainterFont font;
            font.text = fonts[i];
            p->selectFont(font);
            p->textOut(4, 4 + int(i) * 30, text);
        }
    };
    // One painter switching fonts draws what a new painter per text draws.
    QImage expected(160, 100, QImage::Format_RGB32), actual(160, 100, QImage::Format_RGB32);
    expected.fill(Qt::white);
    actual.fill(Qt::white);
    drawTexts(expected, false);
    drawTexts(actual, true);
    EXPECT_EQ(actual, expected);

    // The caller's pen, brush, hint and font are there again after each call and once the painter ends.
    QImage image(64, 64, QImage::Format_RGB32);
    QPainter qp(&image);
    const QPen pen(QColor(200, 0, 0), 3);
    const QBrush brush(QColor(0, 150, 0));
    QFont own(QStringLiteral("Liberation Sans"));
    own.setPixelSize(9);
    qp.setPen(pen);
    qp.setBrush(brush);
    qp.setFont(own);
    {
        QtPainter p(qp);
        p.selectPen({0x102030, 1, false});
        p.selectBrush({0x405060, false});
        PainterFont font;
        font.text = fonts[1];
        p.selectFont(font);
        const platform::Rect clip{0, 0, 20, 20};
        auto unchanged = [&](const char* call) {
            SCOPED_TRACE(call);
            EXPECT_EQ(qp.pen(), pen);
            EXPECT_EQ(qp.brush(), brush);
            EXPECT_FALSE(qp.testRenderHint(QPainter::Antialiasing));
        };
        p.textOut(2, 2, text);
        unchanged("text");
        p.textOut(2, 2, text, &clip);
        unchanged("clipped text");
        p.polygon({{1, 1}, {30, 4}, {12, 40}});
        unchanged("polygon");
        p.moveTo(0, 0);
        p.lineTo(40, 40);
        unchanged("line");
        p.polyBezier({platform::Point{1, 1}, {10, 30}, {30, 30}, {50, 2}});
        unchanged("curve");
    }
    EXPECT_EQ(qp.font(), own);
}

TEST(QtPainter, TextsShapedOnceLandWhereDrawTextPutsThem) {
    // Texts are drawn from glyph runs kept per font; each must give drawText's pixels wherever it
    // lands: fractional and negative origins (centred texts, scrolled views), kerned and accented
    // text, glyphs from a fallback font, and texts that must keep drawText (tab, right to left,
    // underline, a scaled painter).
    QFont serif(QStringLiteral("Liberation Serif"));
    serif.setPixelSize(17);
    QFont italic(QStringLiteral("Liberation Sans"));
    italic.setPixelSize(13);
    italic.setItalic(true);
    QFont underlined = serif;
    underlined.setUnderline(true);
    QFont large = serif;
    large.setPixelSize(90);
    struct Case {
        QFont font;
        QString text;
        int x, y;
        QPoint translation;
        double scale;
    };
    const Case cases[] = {
        {serif, QStringLiteral("AVAWAY fff"), 60, 30, {0, 0}, 1},
        {serif, QStringLiteral("Allegro ma non troppo"), 61, 30, {0, 0}, 1},
        {italic, QStringLiteral("cresc. poco a poco"), 63, 30, {0, 0}, 1},
        {italic, QStringLiteral("la -"), 5, 30, {-37, 3}, 1},  // lands left of the device's origin
        {serif, QStringLiteral("R\u00e9 mi fa \u00e7a \u00fc"), 3, 30, {-20, 0}, 1},
        {serif, QStringLiteral("1.\u2013 2. \u266f \u4e2d\u6587 \u03a9"), 70, 30, {0, 0}, 1},
        {serif, QStringLiteral("a\tb"), 60, 30, {0, 0}, 1},
        {serif, QStringLiteral("abc \u05e9\u05dc\u05d5\u05dd"), 60, 30, {0, 0}, 1},
        {underlined, QStringLiteral("Fine"), 61, 30, {0, 0}, 1},
        {serif, QStringLiteral("D.C. al Fine"), 61, 20, {0, 0}, 1.5},
        {large, QStringLiteral("Op. 9"), 120, 50, {0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QImage expected(240, 140, QImage::Format_RGB32), actual(240, 140, QImage::Format_RGB32);
        expected.fill(Qt::white);
        actual.fill(Qt::white);
        // Twice, so that the second drawing comes from the kept runs.
        for (int pass = 0; pass < 2; ++pass) {
            {
                QPainter qp(&expected);
                qp.translate(c.translation);
                qp.scale(c.scale, c.scale);
                qp.setFont(c.font);
                qp.setPen(QColor(20, 40, 60));
                const double advance = QFontMetricsF(c.font).horizontalAdvance(c.text);
                qp.drawText(QPointF(c.x - advance / 2, c.y + pass * 60), c.text);
            }
            {
                QPainter qp(&actual);
                qp.translate(c.translation);
                qp.scale(c.scale, c.scale);
                QtPainter p(qp);
                PainterFont font;
                font.text = c.font;
                p.selectFont(font);
                p.setTextColour(0x3C2814);
                p.setTextAlign(text_align::kCenter | text_align::kBaseline);
                p.textOut(c.x, c.y + pass * 60, c.text);
            }
        }
        EXPECT_EQ(actual, expected);
    }
}

}  // namespace
}  // namespace model
