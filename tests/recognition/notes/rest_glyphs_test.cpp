// Flagged rests drawn with the music font at several staff sizes, anti-aliased and cut at half grey
// as a scan is, each classified as the rest it is. (The font's quarter rest is wider in its middle
// than the quarter test's middle-band interval allows; it passes only on the other features.)
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "../music_font_test.h"
#include "model/music_font.h"
#include "recognition/drawn_page.h"
#include "recognition/notes/rest_classifier.h"

namespace recognition::notes {
namespace {

using page::test_pages::DrawnPage;
using page::test_pages::StaveDrawing;

using RestGlyphs = test_fonts::MusicFontTest;

constexpr int kGlyphEighthRest = 47, kGlyphSixteenthRest = 48, kGlyphThirtySecondRest = 49;

struct Classified {
    int result = 0, code = 0, score = 0;
};

// The glyph drawn at its engraved height (origin on the middle line) on a stave of spacing s.
Classified drawAndClassify(int glyph, int s) {
    const int width = 30 * s, height = 16 * s, H = 4 * s;
    StaveDrawing stave{2 * s, width - 2 * s, double(6 * s), s, std::max(1, s / 10), 0, {}};
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath& path = model::ConfiguredMusicFont().glyphPath(glyph);
    QTransform t;
    t.translate(12 * s, stave.lineY(2, 12 * s));
    t.scale(H, H);
    const QPainterPath placed = t.map(path);
    painter.fillPath(placed, Qt::black);
    painter.end();
    DrawnPage page(width, height, 300);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image.pixelColor(x, y).value() < 128) page.set(x, y);
    stave.draw(page);
    const page::PageRuns runs = *page::buildPageRuns(page.view()).runs;
    page::StaveGeometry g;
    g.spacing = s, g.leftX = stave.left, g.rightX = stave.right, g.pointCount = 3;
    for (int p = 0; p < 3; ++p) {
        const int x = stave.left + (stave.right - stave.left) * p / 2;
        g.points[std::size_t(p)].x = x;
        for (int k = 0; k < 5; ++k) g.points[std::size_t(p)].y[std::size_t(k)] = int(stave.lineY(k, x));
    }
    page::StaveSystemList staves;
    staves.staves.push_back(g);
    RestClassifier rc(staves, runs);
    const QRectF b = placed.boundingRect();
    Rect box{int(b.left()), int(b.top()), int(b.right()) + 1, int(b.bottom()) + 1};
    Classified c;
    c.result = rc.classify(box, 0, c.code, c.score);
    return c;
}

TEST_F(RestGlyphs, EachFlaggedRestIsReadAsDrawn) {
    struct Case {
        int glyph, code;
    };
    const Case cases[] = {{kGlyphEighthRest, kEighthRest},
                          {kGlyphSixteenthRest, kSixteenthRest},
                          {kGlyphThirtySecondRest, kThirtySecondRest}};
    for (int s : {14, 18, 22, 26})
        for (const Case& c : cases) {
            const Classified r = drawAndClassify(c.glyph, s);
            EXPECT_EQ(r.result, 1) << "spacing " << s << " glyph " << c.glyph;
            EXPECT_EQ(r.code, c.code) << "spacing " << s << " glyph " << c.glyph << " score " << r.score;
        }
}

}  // namespace
}  // namespace recognition::notes
