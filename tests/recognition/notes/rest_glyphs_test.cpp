// Rests drawn with the music font at several staff sizes, anti-aliased and cut at half grey as a scan
// is, each classified as the rest it is. The font's quarter rest in the stave has a stave line in its
// middle band and is read by the font's own reference; hung below the stave it is measured against
// the general one alone and passes once the page shows it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "../music_font_test.h"
#include "model/music_font.h"
#include "recognition/drawn_page.h"
#include "recognition/notes/rest_classifier.h"

namespace recognition::notes {
namespace {

using page::test_pages::DrawnPage;
using page::test_pages::StaveDrawing;

using RestGlyphs = test_fonts::MusicFontTest;

constexpr int kGlyphQuarterRest = 46, kGlyphEighthRest = 47, kGlyphSixteenthRest = 48, kGlyphThirtySecondRest = 49;

struct Classified {
    int result = 0, code = 0, score = 0;
};

// Glyphs drawn on one stave of spacing s at the given x (in spacings) and scale (1: engraved
// size), each classified in turn by one classifier tagged with the glyph's index; returns what
// classify said per glyph and the variants the page confirms.
struct PageOfGlyphs {
    std::vector<Classified> classified;
    std::vector<RestCandidate> confirmed;
};

// How the page is printed: as engraved, or as a blurred scan's copy shows it (stave lines and
// glyphs thickened by `thicken` rows, the lines' pinholes one column in `wear`, and each glyph's box
// as its ink joined to the stave line just above it gives it).
struct Print {
    int thicken = 0;
    int wear = 0;
};

// `below`: per placement, spacings under the middle line (none: on it).
PageOfGlyphs drawAndClassifyAll(int glyph, int s, const std::vector<std::pair<int, double>>& placements,
                                const std::vector<double>& below = {}, const Print& print = {}) {
    const int width = 40 * s, height = 16 * s, H = 4 * s;
    StaveDrawing stave{2 * s, width - 2 * s, double(6 * s), s, std::max(1, s / 10) + print.thicken, 0, {}};
    stave.wear = print.wear;
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath& path = model::ConfiguredMusicFont().glyphPath(glyph);
    std::vector<Rect> boxes;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const auto& [x, scale] = placements[i];
        QTransform t;
        t.translate(x * s, stave.lineY(2, x * s) + (i < below.size() ? below[i] : 0.0) * s);
        t.scale(H * scale, H * scale);
        const QPainterPath placed = t.map(path);
        painter.fillPath(placed, Qt::black);
        if (print.thicken > 0) painter.strokePath(placed, QPen(Qt::black, 2 * print.thicken));
        const QRectF b = placed.boundingRect().adjusted(-print.thicken, -print.thicken, print.thicken, print.thicken);
        Rect box{int(b.left()), int(b.top()), int(b.right()) + 1, int(b.bottom()) + 1};
        if (print.thicken > 0)
            for (int k = 0; k < 5; ++k) {
                const int lineTop = int(std::floor(stave.top + k * stave.spacing));
                if (lineTop < box.top && box.top - lineTop <= s / 2) box.top = lineTop + stave.thickness / 2;
            }
        boxes.push_back(box);
    }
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
    PageOfGlyphs out;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        rc.setTag(int(i));
        Classified c;
        c.result = rc.classify(boxes[i], 0, c.code, c.score);
        out.classified.push_back(c);
    }
    out.confirmed = rc.confirmedRestVariants();
    return out;
}

// The glyph drawn at its engraved height (origin on the middle line) on a stave of spacing s.
Classified drawAndClassify(int glyph, int s) {
    return drawAndClassifyAll(glyph, s, {{12, 1.0}}).classified.front();
}

// Each at its usual height and a step higher or lower, as a rest of one of two voices is set: its
// hooks then lie on stave lines.
TEST_F(RestGlyphs, EachFlaggedRestIsReadAsDrawn) {
    struct Case {
        int glyph, code;
    };
    const Case cases[] = {{kGlyphEighthRest, kEighthRest},
                          {kGlyphSixteenthRest, kSixteenthRest},
                          {kGlyphThirtySecondRest, kThirtySecondRest}};
    for (int s : {14, 18, 22, 26})
        for (const Case& c : cases)
            for (double below : {0.0, -0.5, 0.5}) {
                const Classified r = drawAndClassifyAll(c.glyph, s, {{12, 1.0}}, {below}).classified.front();
                EXPECT_EQ(r.result, 1) << "spacing " << s << " glyph " << c.glyph << " below " << below;
                EXPECT_EQ(r.code, c.code) << "spacing " << s << " glyph " << c.glyph << " below " << below << " score " << r.score;
            }
}

// A blurred scan thickens the stave lines and the rests and leaves pinholes in the lines: a rest
// whose top hook joins the line above it still shows its hooks below that line, pinholes or not.
TEST_F(RestGlyphs, AFlaggedRestJoinedToABlurredHoledLineIsReadAsDrawn) {
    struct Case {
        int glyph, code;
    };
    const Case cases[] = {{kGlyphEighthRest, kEighthRest},
                          {kGlyphSixteenthRest, kSixteenthRest},
                          {kGlyphThirtySecondRest, kThirtySecondRest}};
    for (int s : {18, 20, 24})
        for (const Case& c : cases) {
            const PageOfGlyphs p = drawAndClassifyAll(c.glyph, s, {{8, 1.0}, {16, 1.0}, {24, 1.0}, {32, 1.0}}, {},
                                                      {1, 40});
            for (std::size_t i = 0; i < p.classified.size(); ++i)
                EXPECT_EQ(p.classified[i].code, c.code)
                    << "spacing " << s << " glyph " << c.glyph << " rest " << i << " score " << p.classified[i].score;
        }
}

bool isConfirmed(const PageOfGlyphs& p, int tag) {
    return std::any_of(p.confirmed.begin(), p.confirmed.end(), [&](const RestCandidate& c) { return c.tag == tag; });
}

TEST_F(RestGlyphs, TheFontsQuarterRestInTheStaveIsReadAtEverySize) {
    for (int s = 12; s <= 30; s += 2) {
        const PageOfGlyphs p = drawAndClassifyAll(kGlyphQuarterRest, s, {{8, 1.0}, {16, 1.0}, {24, 1.0}});
        for (int i = 0; i < 3; ++i) {
            const Classified& c = p.classified[std::size_t(i)];
            EXPECT_EQ(c.result, 1) << "spacing " << s << " rest " << i << " score " << c.score;
            EXPECT_EQ(c.code, kQuarterRest) << "spacing " << s << " rest " << i;
        }
        EXPECT_TRUE(p.confirmed.empty()) << "spacing " << s;
    }
}

TEST_F(RestGlyphs, ALoneOrOddSizedQuarterRestIsNotConfirmed) {
    for (int s : {16, 20, 24}) {
        // One rest on the page: nothing confirms it.
        const PageOfGlyphs lone = drawAndClassifyAll(kGlyphQuarterRest, s, {{12, 1.0}});
        EXPECT_TRUE(lone.confirmed.empty()) << "spacing " << s;
        // Two of clearly different sizes are not one glyph of one font.
        const PageOfGlyphs odd = drawAndClassifyAll(kGlyphQuarterRest, s, {{8, 1.0}, {20, 1.3}});
        for (const RestCandidate& c : odd.confirmed)
            EXPECT_TRUE(odd.classified[std::size_t(1 - c.tag)].code == kQuarterRest)
                << "spacing " << s << " confirmed only by an accepted rest";
    }
}

// A second voice's quarter rest hung three spacings under the middle line, below the stave, beside
// a rest of the font the quarter test accepts in the stave: the accepted rest of its size confirms
// it. Alone, or drawn larger than the accepted one, it is not confirmed.
TEST_F(RestGlyphs, AQuarterRestUnderTheStaveIsConfirmedByAnAcceptedRestOfItsSize) {
    for (int s : {20, 24}) {
        const PageOfGlyphs p = drawAndClassifyAll(kGlyphQuarterRest, s, {{8, 1.0}, {16, 1.0}}, {0.0, 3.0});
        ASSERT_EQ(p.classified[0].code, kQuarterRest) << "spacing " << s;
        EXPECT_EQ(p.classified[1].result, 0) << "spacing " << s;
        EXPECT_TRUE(isConfirmed(p, 1)) << "spacing " << s;
        EXPECT_TRUE(drawAndClassifyAll(kGlyphQuarterRest, s, {{16, 1.0}}, {3.0}).confirmed.empty()) << "spacing " << s;
        const PageOfGlyphs larger = drawAndClassifyAll(kGlyphQuarterRest, s, {{8, 1.0}, {16, 1.3}}, {0.0, 3.0});
        ASSERT_EQ(larger.classified[0].code, kQuarterRest) << "spacing " << s;
        EXPECT_FALSE(isConfirmed(larger, 1)) << "spacing " << s;
    }
}

}  // namespace
}  // namespace recognition::notes
