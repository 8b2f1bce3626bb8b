// The digits of tuplet figures read from their ink, as engravers print them: italic text figures,
// upright serif and sans figures and the bold figures of the music font, at the sizes of staves
// from 12 to 30 pixels a space.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <string>

#include "../music_font_test.h"
#include "model/music_font.h"
#include "recognition/signs/spanners/tuplet_figures.h"

namespace recognition::signs::spanners {
namespace {

// The outline of a digit `height` pixels tall (its ink), in a box with a few pixels round it, cut
// at half grey (at `threshold`: lower is thinner print); `slant` leans it as an oblique face does.
FigureInk inkOf(const QPainterPath& glyph, int height, double slant = 0, int threshold = 128) {
    const double scale = height / glyph.boundingRect().height();
    QPainterPath p = QTransform(scale, 0, -slant * scale, scale, 0, 0).map(glyph);
    const QRectF b = p.boundingRect();
    p.translate(4 - b.left(), 4 - b.top());
    const int w = int(b.width()) + 9, h = int(b.height()) + 9;
    QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(p, Qt::black);
    painter.end();
    FigureInk ink;
    ink.width = image.width(), ink.height = image.height();
    ink.pixels.assign(std::size_t(ink.width * ink.height), 0);
    for (int y = 0; y < ink.height; ++y)
        for (int x = 0; x < ink.width; ++x)
            ink.pixels[std::size_t(y * ink.width + x)] = image.pixelColor(x, y).value() < threshold;
    return ink;
}

QPainterPath textDigit(const QFont& font, char digit) {
    QPainterPath p;
    p.addText(0, 0, font, QString(QChar(digit)));
    return p;
}

using TupletFigures = test_fonts::MusicFontTest;

// Every figure in italic, upright and bold faces, leaning as an oblique face does or not, from 18
// to 36 pixels high; a 0 reads as none.
TEST_F(TupletFigures, DigitsOfEveryFaceAreRead) {
    struct Face {
        const char* name;
        const char* family;
        bool italic, bold;
        bool music = false;  // the music font's own figures (bold, upright, with ball ends)
    };
    const Face faces[] = {{"serif italic", "Liberation Serif", true, false},
                          {"serif", "Liberation Serif", false, false},
                          {"sans bold", "Liberation Sans", false, true},
                          {"serif bold italic", "Liberation Serif", true, true},
                          {"music font", "", false, false, true}};
    static const char* const kNames[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    std::string failures;
    for (const Face& f : faces) {
        QFont font(f.family);
        font.setItalic(f.italic);
        font.setBold(f.bold);
        font.setPixelSize(100);
        for (double slant : {0.0, 0.2})
            for (int height : {18, 22, 28, 36})
                for (char d : std::string("23456789" "0")) {
                    const QPainterPath glyph =
                        f.music ? model::ConfiguredMusicFont().namedPath(kNames[d - '0']) : textDigit(font, d);
                    ASSERT_FALSE(glyph.isEmpty()) << f.name << " " << d;
                    const int expected = d - '0';
                    const int read = readFigureDigit(inkOf(glyph, height, slant));
                    if (read != expected)
                        failures += std::string(f.name) + (slant > 0 ? " leaning " : " ") + d + " at " +
                                    std::to_string(height) + ": " + std::to_string(read) + "\n";
                }
    }
    EXPECT_EQ(failures, "");
}

// Figures of thin print, cut nearer black than half grey, whose hairlines part where a loop
// closes or a stroke thins: they are read with those gaps of a pixel or two closed.
TEST_F(TupletFigures, FiguresOfThinPrintAreRead) {
    struct Case {
        int threshold, height;
        const char* digits;
    };
    QFont serif("Liberation Serif");
    serif.setPixelSize(100);
    std::string failures;
    for (const Case c : {Case{40, 28, "23456789"}, Case{60, 22, "23459"}})
        for (const char* d = c.digits; *d; ++d) {
            const int read = readFigureDigit(inkOf(textDigit(serif, *d), c.height, 0, c.threshold));
            if (read != *d - '0')
                failures += std::string(1, *d) + " at " + std::to_string(c.height) + " cut at grey " +
                            std::to_string(c.threshold) + ": " + std::to_string(read) + "\n";
        }
    EXPECT_EQ(failures, "");
}

}  // namespace
}  // namespace recognition::signs::spanners
