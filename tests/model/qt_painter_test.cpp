// Drawing through QtPainter onto pixels gives what the equivalent QPainter calls give, where the
// painter takes shorter routes: rectangles, text measured with fonts kept across painters, texts
// drawn from glyph runs shaped once, and the state of each call put back by hand.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

#include "engine_fixture.h"
#include "model/music_font.h"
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
    // Plain fills, written into the image's rows where nothing clips: cut at the image's edges;
    // runs of every width up to two stores, and one ending at the last pixel of a row.
    const platform::Rect fills[] = {{-5, -3, 10, 8}, {40, 30, 60, 50}, {3, 4, 3, 9}, {10, 12, 20, 13}, {1, 20, 47, 22},
                                    {4, 24, 6, 25}, {8, 24, 11, 25}, {13, 24, 18, 25}, {20, 24, 27, 25}, {29, 24, 38, 25},
                                    {4, 26, 5, 29}, {7, 26, 10, 29}, {12, 26, 19, 29}, {21, 26, 25, 27}, {27, 26, 35, 27},
                                    {40, 26, 46, 28}, {43, 32, 46, 36}};
    for (const bool clipped : {false, true}) {
        QImage expected(48, 40, QImage::Format_ARGB32_Premultiplied), actual(48, 40, QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        actual.fill(Qt::white);
        for (QImage* image : {&expected, &actual}) {
            QPainter qp(image);
            qp.translate(2, -1);
            if (clipped) qp.setClipRect(0, 0, 30, 30);
            QtPainter p(qp);
            for (const platform::Rect& r : fills) {
                if (image == &expected)
                    qp.fillRect(QRect(r.left, r.top, r.width(), r.height()), QColor(20, 40, 60));
                else
                    p.fillRect(r, 0x3C2814);
            }
        }
        EXPECT_EQ(actual, expected) << (clipped ? "clipped" : "unclipped");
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

TEST(QtPainter, TextsRepeatedOnAnImageGiveQtsPixels) {
    // On an unclipped image a text drawn again comes from its coverage kept per font and phase of
    // the origin, blended into the rows. Each text is drawn many times over a striped background
    // (so blending shows) in two colours and black, at whole and fractional phases, cut by every edge of the
    // image and over its own ink; kerned and italic glyphs that overlap, accents, fallback glyphs,
    // glyphs filled as outlines, and painters that must keep Qt's own drawing (clipped, scaled,
    // opaque background). Every pixel must be the one Qt's drawText gives.
    QFont serif(QStringLiteral("Liberation Serif"));
    serif.setPixelSize(17);
    QFont italic(QStringLiteral("Liberation Sans"));
    italic.setPixelSize(13);
    italic.setItalic(true);
    QFont small(QStringLiteral("Liberation Sans"));
    small.setPointSize(7);
    QFont large = serif;
    large.setPixelSize(90);
    struct Case {
        const char* name;
        QFont font;
        QString text;
        QImage::Format format = QImage::Format_RGB32;
        QPoint translation;
        bool clipped = false;
        double scale = 1;
        bool opaque = false;
    };
    const Case cases[] = {
        {"syllable", serif, QStringLiteral("la")},
        {"overlapping glyphs", italic, QStringLiteral("ffff AVAWAY ffi")},
        {"accents and fallback glyphs", serif, QStringLiteral("R\u00e9 \u00e7a \u266f \u4e2d\u6587 \u03a9")},
        {"point size, premultiplied image", small, QStringLiteral("cresc. poco a poco"), QImage::Format_ARGB32_Premultiplied},
        {"outlines", large, QStringLiteral("Op. 9"), QImage::Format_RGB32, {10, -10}},
        {"translated", serif, QStringLiteral("Fine -"), QImage::Format_RGB32, {-37, 3}},
        {"spaces only", serif, QStringLiteral("  ")},
        {"clipped painter", serif, QStringLiteral("la lo"), QImage::Format_RGB32, {0, 0}, true},
        {"scaled painter", serif, QStringLiteral("la lo"), QImage::Format_RGB32, {0, 0}, false, 1.5},
        {"opaque background", serif, QStringLiteral("la lo"), QImage::Format_RGB32, {0, 0}, false, 1, true},
    };
    struct Place {
        int x, y, align;
    };
    using namespace text_align;
    const Place places[] = {
        {30, 40, kLeft | kBaseline}, {31, 43, kLeft | kBaseline},    {120, 60, kCenter | kBaseline},
        {121, 61, kCenter | kTop},   {-8, 90, kLeft | kTop},         {235, 100, kRight | kBottom},
        {120, -6, kCenter | kTop},   {120, 138, kCenter | kBaseline}, {31, 44, kLeft | kBaseline},
        {121, 105, kCenter | kBaseline},
    };
    DropGlyphMasks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage expected(240, 140, c.format), actual(240, 140, c.format);
        for (QImage* image : {&expected, &actual}) {
            image->fill(Qt::white);
            QPainter qp(image);
            for (int y = 0; y < 140; y += 6) qp.fillRect(0, y, 240, 3, QColor(200, 180, 90));
        }
        const QFontMetricsF fm(c.font);
        const double advance = fm.horizontalAdvance(c.text);
        for (const Colour colour : {Colour(0x3C2814), Colour(0x2040C0), Colour(0x3C2814), Colour(0x000000)}) {
            for (const Place& at : places) {
                for (QImage* image : {&expected, &actual}) {
                    QPainter qp(image);
                    qp.translate(c.translation);
                    qp.scale(c.scale, c.scale);
                    if (c.clipped) qp.setClipRect(10, 10, 200, 100);
                    if (c.opaque) {
                        qp.setBackgroundMode(Qt::OpaqueMode);
                        qp.setBackground(QColor(250, 250, 200));
                    }
                    if (image == &expected) {
                        double x = at.x, y = at.y;
                        if ((at.align & kHorizontalMask) == kRight) x -= advance;
                        if ((at.align & kHorizontalMask) == kCenter) x -= advance / 2;
                        if ((at.align & kVerticalMask) == kTop) y += fm.ascent();
                        if ((at.align & kVerticalMask) == kBottom) y -= fm.descent();
                        qp.setFont(c.font);
                        qp.setPen(toQColor(colour));
                        qp.drawText(QPointF(x, y), c.text);
                        continue;
                    }
                    QtPainter p(qp);
                    PainterFont font;
                    font.text = c.font;
                    p.selectFont(font);
                    p.setTextColour(colour);
                    p.setTextAlign(at.align);
                    p.textOut(at.x, at.y, c.text);
                }
            }
        }
        EXPECT_EQ(actual, expected);
    }
    DropGlyphMasks();
}

// Draws glyphs at any origin, as the text alignment would place them.
struct GlyphPainter : QtPainter {
    using QtPainter::QtPainter;
    using QtPainter::drawGlyph;
};

TEST(QtPainter, GlyphsFromMasksLandWithinAQuarterPixelOfQtsFill) {
    // Each glyph is drawn from a coverage mask kept per size, colour and quarter-pixel phase. Against
    // Qt's antialiased fill of the same outline at the exact origin, no pixel may differ by more
    // than an edge moved a quarter pixel covers (the phase is rounded to the nearest quarter, an
    // eighth each way), and at quarter-pixel origins only by rounding. Each case is drawn twice, the second
    // from the kept masks, and in two colours, so that a mask of one colour is never blended as
    // another.
    if (!CheckConfiguredMusicFont(testing::musicFontFolders()).available)
        GTEST_SKIP() << "the music font package is not installed";
    const MusicFont& font = ConfiguredMusicFont();
    struct Case {
        const char* name;
        int em;
        QPointF origin;  // on the baseline, before the painter's translation
        QPoint translation;
        bool clipped;
        int maxDifference;  // of a channel, in 1/255
    };
    const Case cases[] = {
        {"whole pixels", 41, {60, 70}, {0, 0}, false, 4},
        {"half pixel across", 41, {60.5, 70}, {0, 0}, false, 4},
        {"quarters", 33, {60.25, 69.75}, {0, 0}, false, 4},
        {"between quarters", 57, {59.37, 70.12}, {0, 0}, false, 4 + 255 / 4},
        {"translated, left of the origin", 41, {-20.5, 70.5}, {70, 0}, false, 4},
        {"clipped painter", 41, {60.5, 70.25}, {0, 0}, true, 4},
    };
    DropGlyphMasks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int glyphs = 0;
        for (int code = 0; code < 140; ++code) {
            const QPainterPath& unit = font.glyphPath(code);
            if (unit.isEmpty()) continue;
            ++glyphs;
            const QPainterPath path = QTransform::fromScale(c.em, c.em).map(unit);
            for (const Colour colour : {Colour(0x000000), Colour(0x2040C0)}) {
                QImage expected(150, 150, QImage::Format_RGB32), actual(150, 150, QImage::Format_RGB32);
                for (int pass = 0; pass < 2; ++pass) {
                    expected.fill(Qt::white);
                    actual.fill(Qt::white);
                    for (QImage* image : {&expected, &actual}) {
                        QPainter qp(image);
                        qp.translate(c.translation);
                        if (c.clipped) qp.setClipRect(QRect(55, 30, 20, 60));
                        if (image == &expected) {
                            qp.setRenderHint(QPainter::Antialiasing);
                            qp.fillPath(path.translated(c.origin), toQColor(colour));
                            continue;
                        }
                        GlyphPainter p(qp);
                        p.setTextColour(colour);
                        PainterFont music;
                        music.musicEm = c.em;
                        p.selectFont(music);
                        p.drawGlyph(c.origin, code, path, nullptr);
                    }
                    int worst = 0;
                    long ink = 0;
                    for (int y = 0; y < actual.height(); ++y) {
                        for (int x = 0; x < actual.width(); ++x) {
                            const QRgb a = actual.pixel(x, y), e = expected.pixel(x, y);
                            worst = std::max({worst, std::abs(qRed(a) - qRed(e)), std::abs(qGreen(a) - qGreen(e)),
                                              std::abs(qBlue(a) - qBlue(e))});
                            ink += 255 - qRed(a);
                        }
                    }
                    EXPECT_LE(worst, c.maxDifference) << "code " << code << " colour " << std::hex << colour << " pass " << pass;
                    EXPECT_GT(ink, 0) << "code " << code;
                }
            }
        }
        EXPECT_GT(glyphs, 40);
    }
    DropGlyphMasks();
}

// Whether a pixel is painted (darker than the white it was filled with).
bool inked(const QImage& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 128;
}

std::string picture(const QImage& a, const QImage& b) {
    // '#': both, '+': only b, '-': only a.
    std::string s;
    for (int y = 0; y < a.height(); ++y) {
        std::string row;
        for (int x = 0; x < a.width(); ++x) row += inked(a, x, y) ? (inked(b, x, y) ? '#' : '-') : (inked(b, x, y) ? '+' : '.');
        if (row.find_first_not_of('.') != std::string::npos) s += row + "\n";
    }
    return s;
}

TEST(QtPainter, BandsCoverQtsFillAndDifferOnlyAlongTheOutline) {
    struct Case {
        const char* name;
        std::vector<platform::Point> points;
        QPoint translation;
        bool clipped = false;  // spans then go through the painter's rectangle fill
        // Qt's outline adds a pixel where its last edge closes the polygon; where the device cuts
        // an edge, Qt restarts its steps from the cut, a pixel off along that edge.
        int maxDiffering = 2;
    };
    const Case cases[] = {
        {"rising beam", {{10, 30}, {90, 20}, {90, 24}, {10, 34}}, {0, 0}},
        {"falling beam", {{10, 20}, {90, 33}, {90, 37}, {10, 24}}, {0, 0}},
        {"flat beam, translated", {{8, 20}, {70, 20}, {70, 25}, {8, 25}}, {3, -2}},
        {"steep beam", {{40, 5}, {50, 40}, {50, 44}, {40, 9}}, {0, 0}},
        {"arrow head", {{20, 10}, {40, 20}, {20, 30}}, {0, 0}},
        {"tie band", {{5, 30}, {12, 25}, {25, 21}, {45, 19}, {65, 21}, {78, 25}, {85, 30},
                      {78, 27}, {65, 24}, {45, 22}, {25, 24}, {12, 27}}, {0, 0}},
        {"thin slur, edges meeting", {{5, 40}, {30, 30}, {60, 28}, {90, 36}, {60, 29}, {30, 31}}, {0, 0}},
        {"tie band, clipped painter", {{5, 30}, {12, 25}, {25, 21}, {45, 19}, {65, 21}, {78, 25}, {85, 30},
                                       {78, 27}, {65, 24}, {45, 22}, {25, 24}, {12, 27}}, {2, 1}, true},
        {"off the image's left edge", {{-30, 30}, {40, 20}, {40, 24}, {-30, 34}}, {0, 0}, false, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage qtFill(100, 50, QImage::Format_RGB32), qtBand(qtFill.size(), QImage::Format_RGB32), band(qtFill.size(), QImage::Format_RGB32);
        for (QImage* image : {&qtFill, &qtBand, &band}) image->fill(Qt::white);
        QPolygon poly;
        for (const platform::Point& p : c.points) poly << QPoint(p.x, p.y);
        const QColor colour(20, 40, 60);
        const auto begin = [&c](QPainter& qp) {
            qp.translate(c.translation);
            if (c.clipped) qp.setClipRect(0, 0, 60, 50);
        };
        {
            QPainter qp(&qtFill);
            begin(qp);
            qp.setPen(Qt::NoPen);
            qp.setBrush(colour);
            qp.drawPolygon(poly);
        }
        {
            QPainter qp(&qtBand);
            begin(qp);
            QPen pen(colour);
            pen.setWidth(0);
            pen.setCapStyle(Qt::FlatCap);
            qp.setPen(pen);
            qp.setBrush(colour);
            qp.drawPolygon(poly);
        }
        {
            QPainter qp(&band);
            begin(qp);
            QtPainter p(qp);
            p.selectPen({0x3C2814, 0, false});
            p.selectBrush({0x3C2814, false});
            p.polygon(c.points);
        }
        int missedFill = 0, differing = 0, offEdge = 0, outline = 0;
        for (int y = 0; y < band.height(); ++y) {
            for (int x = 0; x < band.width(); ++x) {
                if (inked(qtFill, x, y) && !inked(band, x, y)) ++missedFill;
                if (inked(qtBand, x, y) && !inked(qtFill, x, y)) ++outline;
                if (inked(qtBand, x, y) == inked(band, x, y)) continue;
                ++differing;
                // A difference is a pixel along the edge: it touches a pixel both paint and one
                // neither paints.
                bool both = false, neither = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        both |= inked(qtBand, x + dx, y + dy) && inked(band, x + dx, y + dy);
                        neither |= !inked(qtBand, x + dx, y + dy) && !inked(band, x + dx, y + dy);
                    }
                if (!both || !neither) ++offEdge;
            }
        }
        EXPECT_EQ(missedFill, 0) << picture(qtFill, band);
        EXPECT_EQ(offEdge, 0) << picture(qtBand, band);
        EXPECT_LE(differing, c.maxDiffering) << picture(qtBand, band);
        EXPECT_GT(outline, 0);
    }
}

// A band's edges are Qt's aliased one-pixel lines. A band with two equal corners is one edge drawn
// both ways, with the corner both its ends end on: the line's upper end, which Qt's line leaves out.
// From a few centres to every pixel of the image's border every slope is met, with shallow edges
// long enough for runs of many pixels; the last pairs are lines where a row's run ends exactly on
// a step of the line's fixed-point sum.
TEST(QtPainter, BandEdgesAreQtsAliasedLines) {
    const int w = 300, h = 60;
    std::vector<std::pair<platform::Point, platform::Point>> lines;
    for (const platform::Point centre : {platform::Point{150, 30}, platform::Point{3, 56}, platform::Point{296, 2}}) {
        for (int x = 0; x < w; ++x) lines.insert(lines.end(), {{{x, 0}, centre}, {{x, h - 1}, centre}});
        for (int y = 1; y < h - 1; ++y) lines.insert(lines.end(), {{{0, y}, centre}, {{w - 1, y}, centre}});
    }
    lines.insert(lines.end(), {{{0, 0}, {196, 27}}, {{0, 0}, {261, 7}}, {{4, 9}, {262, 29}}, {{0, 1}, {262, 59}}});
    int differing = 0;
    for (auto [a, b] : lines) {
        if (a.x == b.x && a.y == b.y) continue;
        const bool steep = std::abs(b.x - a.x) < std::abs(b.y - a.y);
        if (steep ? a.y < b.y : a.x < b.x) std::swap(a, b);
        QImage qt(w, h, QImage::Format_RGB32), band(w, h, QImage::Format_RGB32);
        qt.fill(Qt::white);
        band.fill(Qt::white);
        {
            QPainter qp(&qt);
            QPen pen(Qt::black);
            pen.setWidth(0);
            pen.setCapStyle(Qt::FlatCap);
            qp.setPen(pen);
            qp.drawLine(a.x, a.y, b.x, b.y);
            qp.drawPoint(a.x, a.y);
        }
        {
            QPainter qp(&band);
            QtPainter p(qp);
            p.selectPen({0, 0, false});
            p.selectBrush({0, false});
            p.polygon({a, b, b});
        }
        if (qt == band) continue;
        if (++differing <= 3) ADD_FAILURE() << "(" << a.x << ", " << a.y << ") to (" << b.x << ", " << b.y << ")";
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace model
