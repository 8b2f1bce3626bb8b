// Clefs, key and time signatures: the decisions on injected scores, the small profile
// measurements, and signs drawn with the music font on staves of several sizes.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>

#include "../music_font_test.h"
#include "model/music_font.h"
#include "recognition/page/raster_page.h"
#include "recognition/page/staff_lines.h"
#include "recognition/page/systems.h"
#include "recognition/common/stave_metrics.h"
#include "recognition/signs/signatures/bass_clef_strokes.h"
#include "recognition/signs/signatures/sign_features.h"
#include "recognition/signs/signatures/sign_pass.h"
#include "recognition/signs/signatures/time_digits.h"
#include "recognition/signs/signatures/time_signature.h"
#include "../drawn_page.h"

namespace recognition::signs {
namespace {

// --- decisions on injected scores ---

struct ClefDecisionCase {
    const char* name;
    double treble, bass, c;
    int cCode;
    int expected;
};
const ClefDecisionCase kClefDecisions[] = {
    {"treble of exactly 0.64 is no clef", 0.64, 0.5, 0.5, kClefCMiddleLine, 0},
    {"every score at its level is no clef", 0.64, 0.66, 0.55, kClefCMiddleLine, 0},
    {"treble above its level", 0.65, 0.2, 0.2, kClefCMiddleLine, kClefTreble},
    {"treble beats an equal bass", 0.9, 0.9, 0.3, kClefCMiddleLine, kClefTreble},
    {"bass beats an equal C clef", 0.3, 0.8, 0.8, kClefCMiddleLine, kClefBass},
    {"a better bass beats a treble", 0.7, 0.8, 0.3, kClefCMiddleLine, kClefBass},
    {"C clef keeps its line", 0.3, 0.3, 0.6, kClefCFourthLine, kClefCFourthLine},
    {"no candidate at all", -1, -1, -1, 0, 0},
};

TEST(ClefDecision, InjectedScores) {
    for (const ClefDecisionCase& k : kClefDecisions) {
        const ClefMatch m = decideClef({k.treble, {1, 2, 3, 4}, kClefTreble}, {k.bass, {5, 6, 7, 8}, kClefBass},
                                       {k.c, {9, 10, 11, 12}, k.cCode});
        EXPECT_EQ(m.code, k.expected) << k.name;
        if (m.code == kClefTreble) {
            EXPECT_EQ(m.box.left, 1) << k.name;
        } else if (m.code == kClefBass) {
            EXPECT_EQ(m.box.left, 5) << k.name;
        }
    }
}

struct KeyRunCase {
    const char* name;
    int sharps, sharpLeft, flats, flatLeft;
    int expected;
};
const KeyRunCase kKeyRuns[] = {
    {"three sharps alone", 3, 100, 0, 0, 0x103},
    {"two flats alone", 0, 0, 2, 100, 0x202},
    {"equal counts give none", 0, 0, 0, 0, 0},
    {"a flats run one unit right of the sharps loses", 2, 100, 3, 104, 0x102},
    {"a flats run less than a unit left of the sharps loses", 2, 100, 3, 97, 0x102},
    {"a flats run further left wins", 1, 100, 3, 90, 0x203},
};

TEST(KeyDecision, SharpsAgainstFlats) {
    for (const KeyRunCase& k : kKeyRuns)
        EXPECT_EQ(decideKeyRuns(k.sharps, k.sharpLeft, k.flats, k.flatLeft, 4), k.expected) << k.name;
}

TEST(KeyDecision, OnlyKnownClefsHaveStepTables) {
    for (int code : {0, 6, 9, 10, 0x86}) EXPECT_FALSE(accidentalSteps(code, false)) << code;
    for (int code : {1, 2, 3, 4, 5, 7, 8, 0x81}) EXPECT_TRUE(accidentalSteps(code, true)) << code;
    EXPECT_EQ((*accidentalSteps(kClefTreble, false))[0], 136);  // F sharp on the top line
    EXPECT_EQ((*accidentalSteps(kClefBass, true))[0], 130);      // B flat on the second line
}

TEST(KeyDecision, StepHeightsFollowTheLines) {
    const std::array<int, 5> L{100, 110, 120, 130, 140};
    EXPECT_EQ(stepY(L, 136), 100);
    EXPECT_EQ(stepY(L, 128), 140);
    EXPECT_EQ(stepY(L, 133), 115);  // the space between lines 2 and 3
    EXPECT_EQ(stepY(L, 137), 95);   // the space above the stave
    EXPECT_EQ(stepY(L, 126), 150);  // the first ledger line below
}

struct BarlineKeyCase {
    const char* name;
    int oldKey, key, cancelled;
    int expected;  // the key in force after the bar line, -1 for no change
};
const BarlineKeyCase kBarlineKeys[] = {
    {"three naturals cancel three sharps", 0x103, 0, 3, 0},
    {"two naturals leave three sharps standing", 0x103, 0, 2, -1},
    {"naturals of all three sharps, then a flat", 0x103, 0x201, 3, 0x201},
    {"a flat after three sharps without naturals", 0x103, 0x201, 0, -1},
    {"two naturals then one sharp of three", 0x103, 0x101, 2, 0x101},
    {"fewer sharps without naturals", 0x103, 0x101, 0, -1},
    {"more sharps without naturals", 0x102, 0x104, 0, 0x104},
    {"a first key", 0, 0x202, 0, 0x202},
    {"nothing read", 0x202, 0, 0, -1},
};

TEST(KeyDecision, ChangesAfterABarLine) {
    for (const BarlineKeyCase& k : kBarlineKeys) EXPECT_EQ(keyAfterBarline(k.oldKey, k.key, k.cancelled), k.expected) << k.name;
}

struct VoteCase {
    const char* name;
    std::vector<int> values;
    bool accepted;
    int numerator, denominator;
};
const VoteCase kVotes[] = {
    {"3/4, 8/4, 3/4 give 3/4", {0x304, 0x804, 0x304}, true, 3, 4},
    {"8 and 3 tied give 3", {0x804, 0x304}, true, 3, 4},
    {"one stave with both numbers", {0x608}, true, 6, 8},
    {"common time on half the staves wins", {kCommonTime, kCommonTime, 0x304, 0}, true, 0, kCommonTime},
    {"common time on fewer than half", {kCommonTime, 0, 0}, false, 0, 0},
    {"an 8 numerator needs more than two votes", {0x804, 0}, false, 0, 0},
    {"nothing read", {0, 0}, false, 0, 0},
};

TEST(TimeDecision, SystemVote) {
    for (const VoteCase& k : kVotes) {
        const TimeVote v = voteTimeSignatures(k.values);
        EXPECT_EQ(v.accepted, k.accepted) << k.name;
        if (v.accepted) {
            EXPECT_EQ(v.numerator, k.numerator) << k.name;
            EXPECT_EQ(v.denominator, k.denominator) << k.name;
        }
    }
}

TEST(TimeDecision, NumeratorAndDenominatorLists) {
    for (int n : {1, 2, 3, 4, 5, 6, 8, 9, 12}) EXPECT_TRUE(acceptedNumerator(n)) << n;
    for (int n : {0, 7, 10, 16}) EXPECT_FALSE(acceptedNumerator(n)) << n;
    for (int n : {2, 4, 8, 16}) EXPECT_TRUE(acceptedDenominator(n)) << n;
    for (int n : {3, 6, 12}) EXPECT_FALSE(acceptedDenominator(n)) << n;
}

// --- profile measurements ---

// The digit reader's profile statistics: a one-entry mean is 0, means round, extremes give the
// first of equal entries, and a reversed range gives its first entry.
TEST(TimeDigits, RangeStatistics) {
    Profile p;
    p.v = {4, 1, 7, 7, 2};
    updateStats(p);
    EXPECT_EQ(rangeMean(p, 2, 2), 0);
    EXPECT_EQ(rangeMean(p, 0, 1), 3);
    EXPECT_EQ(rangeMean(p, 1, 3), 5);
    EXPECT_EQ(rangeMaximum(p, 0, 4).index, 2);
    EXPECT_EQ(rangeMinimum(p, 0, 4).value, 1);
    EXPECT_EQ(rangeMinimum(p, 3, 1).index, 3);
    EXPECT_EQ(rangeMaximum(p, 3, 1).value, 7);
}

TEST(SignFeatures, PeakScans) {
    // A rise within the tolerance that falls again gives its own top, not the later maximum.
    const std::vector<int> p{1, 8, 9, 8, 2, 10, 3};
    EXPECT_EQ(firstPeakIndex(p, 10, 3), 2);
    EXPECT_EQ(firstPeakIndex(p, 9, 0), 2);
    EXPECT_EQ(firstPeakIndex(std::vector<int>{1, 2, 3}, 10, 2), -1);  // nothing near the key
    EXPECT_EQ(lastPeakIndex(p, 6, 10, 3), 5);
    EXPECT_EQ(profileMinimum(p, 1, 5), 2);
    EXPECT_EQ(profileMinimum(p, 3, 3), 8);  // entry a when a >= b
}

TEST(SignFeatures, Descents) {
    EXPECT_TRUE(hasAtMostOneDescent(std::vector<int>{1, 2, 3, 4}, 4));
    EXPECT_TRUE(hasAtMostOneDescent(std::vector<int>{1, 3, 5, 2, 1}, 5));
    EXPECT_TRUE(hasAtMostOneDescent(std::vector<int>{1, 5, 2, 4, 6}, 5));
    EXPECT_FALSE(hasAtMostOneDescent(std::vector<int>{5, 2, 4, 1}, 4));
    EXPECT_TRUE(hasAtMostOneDescent(std::vector<int>{5, 2, 4, 1}, 1));
    EXPECT_EQ(countEmptyEntries({0, 0, 5, 4}, std::vector<int>{0, 3, 0, 0, 0}), 3);
}

// --- signs drawn with the music font ---

using page::test_pages::DrawnPage;
using page::test_pages::StaveDrawing;

constexpr int kGlyphTreble = 24, kGlyphBass = 25, kGlyphC = 26, kGlyphSharp = 31, kGlyphFlat = 35, kGlyphNatural = 39;
constexpr int kGlyphCommon = 41, kGlyphCut = 42;

using DrawnSigns = test_fonts::MusicFontTest;

struct SignDrawing {
    int clef = kClefTreble;
    int key = 0;   // sharps positive, flats negative
    int time = 0;  // a time-signature value
    // After a bar line: naturals cancelling the last `naturals` accidentals of the key, then
    // the key `newKey` (sharps positive, flats negative), when `barline` is set.
    bool barline = false;
    int naturals = 0;
    int newKey = 0;
    // A small glyph centred under (-1) or over (+1) the clef, `gap` line spacings clear of it
    // (negative: overlapping it).
    int markSide = 0;
    int markGlyph = 0;
    double gap = 0.2;
    // White rows cut across the middle of the mark, as thin print parts an 8 at its waist.
    int markBreak = 0;
    // White columns cut through the bottom of the mark, as thin print opens an 8's lower loop.
    int markBottomGap = 0;
    // The grey level below which a pixel is black: lower levels give thinner print.
    int threshold = 128;
    // The gap before the bar line in line spacings, and a second line after it.
    double barGap = 4;
    bool doubleBar = false;
    // A glyph drawn on either side of the mark a letter's gap away, as the letters of a word.
    int markNeighbour = 0;
    // A clef change (the font's small clef of this kind) right after the new key.
    int clefAfter = 0;
    // After the key (and time): a note's accidental (1 sharp, -1 flat) on staff step `noteStep`
    // where the key's next accidental would stand, then the note's head with its stem.
    int noteAccidental = 0;
    int noteStep = 0;
};

// One stave of spacing s with the signs drawn at their places; anti-aliased, then cut at
// `threshold` (half grey unless the drawing asks for thin print). `bar` gets the bar line's box.
DrawnPage drawSigns(const SignDrawing& d, int s, Rect& bar) {
    const int H = 4 * s;
    const int width = 40 * s, height = 16 * s;
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    StaveDrawing stave;
    stave.left = 2 * s, stave.right = width - 2 * s, stave.top = 6 * s, stave.spacing = s;
    stave.thickness = std::max(1, s / 10);
    const auto lineY = [&](int k) { return stave.lineY(k, stave.left); };
    const model::MusicFont& font = model::ConfiguredMusicFont();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    double x = stave.left + 0.8 * s;
    auto draw = [&](int code, double originY) {
        const QPainterPath& path = font.glyphPath(code);
        const QRectF b = path.boundingRect();
        QTransform t;
        t.translate(x - b.left() * H, originY);
        t.scale(H, H);
        painter.fillPath(t.map(path), Qt::black);
        x += b.width() * H;
    };
    // Clef origins: the G clef on line 4 from the top, the F clef on line 2.
    const int clefGlyph = d.clef == kClefTreble ? kGlyphTreble : d.clef == kClefBass ? kGlyphBass : kGlyphC;
    // C clefs are centred on their line: the middle line (alto) or the fourth from the bottom
    // (tenor, line 1 from the top).
    const int clefLine = d.clef == kClefTreble ? 3 : d.clef == kClefBass ? 1 : d.clef == kClefCFourthLine ? 1 : 2;
    const double clefX = x;
    const QRectF clefBox = font.glyphPath(clefGlyph).boundingRect();
    draw(clefGlyph, lineY(clefLine));
    QRectF markBox;
    if (d.markSide) {
        const QRectF mark = font.glyphPath(d.markGlyph).boundingRect();
        const double centre = clefX + clefBox.width() * H / 2;
        const double top = d.markSide < 0 ? lineY(clefLine) + clefBox.bottom() * H + d.gap * s
                                          : lineY(clefLine) + clefBox.top() * H - d.gap * s - mark.height() * H;
        const double keep = x;
        x = centre - mark.width() * H / 2;
        draw(d.markGlyph, top - mark.top() * H);
        markBox = QRectF(centre - mark.width() * H / 2, top, mark.width() * H, mark.height() * H);
        if (d.markNeighbour) {
            const QRectF n = font.glyphPath(d.markNeighbour).boundingRect();
            x = markBox.left() - 0.15 * s - n.width() * H;
            draw(d.markNeighbour, top - n.top() * H);
            x = markBox.right() + 0.15 * s;
            draw(d.markNeighbour, top - n.top() * H);
        }
        x = keep;
    }
    x += 0.6 * s;
    const std::array<int, 5> lines{int(lineY(0)), int(lineY(1)), int(lineY(2)), int(lineY(3)), int(lineY(4))};
    auto drawKey = [&](int key, int from, int glyph) {
        if (!key) return;
        const StepTable steps = *accidentalSteps(d.clef, key < 0);
        for (int i = from; i < std::abs(key); ++i) {
            draw(glyph ? glyph : key < 0 ? kGlyphFlat : kGlyphSharp, stepY(lines, steps[std::size_t(i)]));
            x += 0.25 * s;
        }
        x += 0.5 * s;
    };
    drawKey(d.key, 0, 0);
    if (d.time == kCommonTime || d.time == kCutTime) {
        draw(d.time == kCommonTime ? kGlyphCommon : kGlyphCut, lineY(2));
    } else if (d.time) {
        // Each number fills half the stave: the upper one rests on the middle line, the
        // narrower one centred on the wider.
        const double x0 = x;
        auto widthOf = [&](int n) {
            double w = 0;
            for (char c : std::to_string(n)) w += font.glyphPath(c - '0').boundingRect().width() * H;
            return w;
        };
        const double wide = std::max(widthOf(d.time >> 8), widthOf(d.time & 0xFF));
        auto number = [&](int n, double bottom) {
            x = x0 + (wide - widthOf(n)) / 2;
            for (char c : std::to_string(n)) {
                const QRectF b = font.glyphPath(c - '0').boundingRect();
                draw(c - '0', bottom - b.bottom() * H);
            }
        };
        number(d.time >> 8, lineY(2));
        number(d.time & 0xFF, lineY(4));
        x = x0 + wide;
    }
    if (d.noteAccidental) {
        x += 0.7 * s;
        draw(d.noteAccidental < 0 ? kGlyphFlat : kGlyphSharp, stepY(lines, d.noteStep));
        x += 0.2 * s;
        const QPainterPath head = font.namedPath("noteheads.s2");
        QTransform t;
        t.translate(x - head.boundingRect().left() * H, stepY(lines, d.noteStep));
        t.scale(H, H);
        const QRectF placed = t.map(head).boundingRect();
        painter.fillPath(t.map(head), Qt::black);
        painter.fillRect(QRectF(placed.right() - std::max(2, s / 8), placed.center().y() - 3.5 * s, std::max(2, s / 8), 3.5 * s),
                         Qt::black);
        x = placed.right();
    }
    if (d.barline) {
        x += d.barGap * s;
        const int w = std::max(2, s / 6);
        bar = {int(x), lines[0], int(x) + w, lines[4] + 1};
        painter.fillRect(QRectF(x, lines[0], w, lines[4] + 1 - lines[0]), Qt::black);
        if (d.doubleBar) {
            x += w + 0.3 * s;
            bar.right = int(x) + w;
            painter.fillRect(QRectF(x, lines[0], w, lines[4] + 1 - lines[0]), Qt::black);
        }
        x += w + 0.8 * s;
        if (d.naturals) drawKey(d.key, std::abs(d.key) - d.naturals, kGlyphNatural);
        drawKey(d.newKey, 0, 0);
        if (d.clefAfter) draw(d.clefAfter == kClefTreble ? 27 : 28, lineY(d.clefAfter == kClefTreble ? 3 : 1));
    }
    painter.end();
    DrawnPage page(width, height, 300);
    for (int y = 0; y < height; ++y)
        for (int xx = 0; xx < width; ++xx)
            if (image.pixelColor(xx, y).value() < d.threshold) page.set(xx, y);
    for (int k = 0; k < d.markBreak; ++k)
        for (int xx = int(markBox.left()) - 1; xx <= int(markBox.right()) + 1; ++xx)
            page.set(xx, int(markBox.center().y()) + k, false);
    for (int xx = 0; xx < d.markBottomGap; ++xx)
        for (int y = int(markBox.bottom()) - s / 4; y <= int(markBox.bottom()) + 1; ++y)
            page.set(int(markBox.center().x()) - d.markBottomGap / 2 + xx, y, false);
    stave.draw(page);
    return page;
}

// The page of drawSigns read: its one stave's signs, and with a bar line the key changes after it.
SignPassResult drawAndRecognize(const SignDrawing& d, int s) {
    Rect bar;
    const DrawnPage page = drawSigns(d, s, bar);
    const page::PageView view = page.view();
    page::PageRunsResult built = page::buildPageRuns(view);
    EXPECT_TRUE(built.runs);
    if (!built.runs) return {};
    page::StaffFinderResult found = page::findStaffLines(*built.runs);
    EXPECT_EQ(found.staves.count(), 1);
    if (found.staves.count() != 1) return {};
    SignPassResult r = recognizeStaveStartSigns(found.staves, *built.runs);
    if (d.barline) recognizeBarlineChanges(found.staves, *built.runs, {{bar}}, r);
    return r;
}

int keyOf(int word) { return (word & kKeyFlats) ? -(word & 0xFF) : (word & 0xFF); }

const SignDrawing kDrawnSigns[] = {
    {kClefTreble, 0, kCommonTime}, {kClefBass, 0, kCutTime},     {kClefTreble, 1, 0x304},
    {kClefBass, -1, 0x204},        {kClefTreble, 3, 0x608},      {kClefBass, -3, 0x404},
    {kClefTreble, -4, 0x304},      {kClefBass, 4, kCommonTime},  {kClefTreble, 7, 0x204},
    {kClefTreble, -7, 0x608},      {kClefBass, 7, 0x304},        {kClefBass, -7, 0x404},
    {kClefTreble, 2, 0xC08},       {kClefCMiddleLine, 0, 0x304}, {kClefCMiddleLine, 2, 0x404},
    {kClefCMiddleLine, -3, 0x304}, {kClefCFourthLine, 1, 0x404}, {kClefCFourthLine, -2, 0x304},
};

// One glyph of the music font drawn at `origin` on a stave of spacing s, with the page's runs.
struct GlyphPage {
    DrawnPage page;
    StaveDrawing stave;
    std::optional<page::PageRuns> runs;
    QRectF box;  // the glyph's black box in page pixels
};

GlyphPage drawGlyph(int code, int s, double originX, int originLine, bool drawStave = true) {
    const int width = 20 * s, height = 16 * s, H = 4 * s;
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    GlyphPage g{DrawnPage(width, height, 300), {}, std::nullopt, {}};
    g.stave.left = s, g.stave.right = width - s, g.stave.top = 6 * s, g.stave.spacing = s;
    g.stave.thickness = std::max(1, s / 10);
    const QPainterPath& path = model::ConfiguredMusicFont().glyphPath(code);
    QTransform t;
    t.translate(originX, g.stave.lineY(originLine, g.stave.left));
    t.scale(H, H);
    const QPainterPath placed = t.map(path);
    g.box = placed.boundingRect();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(placed, Qt::black);
    painter.end();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image.pixelColor(x, y).value() < 128) g.page.set(x, y);
    if (drawStave) g.stave.draw(g.page);
    page::PageRunsResult built = page::buildPageRuns(g.page.view());
    if (built.runs) g.runs = std::move(built.runs);
    return g;
}

Rect boxOf(const QRectF& r) { return {int(r.left()), int(r.top()), int(r.right()) + 1, int(r.bottom()) + 1}; }

TEST_F(DrawnSigns, SharpScoresAndAWhiteRowKillsIt) {
    for (int s : {16, 24}) {
        GlyphPage g = drawGlyph(kGlyphSharp, s, 8 * s, 2, false);
        ASSERT_TRUE(g.runs);
        const SignPage page{*g.runs, 4};
        const Rect box = boxOf(g.box);
        const int H = 4 * s, c = (box.top + box.bottom) / 2, n = (box.right - box.left) / 2;
        Rect out;
        const int score = scoreSharp(box, out, c, n, 2 * H / 5, H, page);
        EXPECT_GT(score, 0) << "spacing " << s;
        EXPECT_LE(score, 629);
        EXPECT_LE(sharpPoints(box, c, n, 2 * H / 5, H, page), 50);
        EXPECT_EQ(out.left, box.left);
        // One white row across the middle half: no sharp, the output box left alone.
        g.page.fill(box.left, c, box.right, c + 1, false);
        page::PageRunsResult cut = page::buildPageRuns(g.page.view());
        ASSERT_TRUE(cut.runs);
        Rect untouched{1, 2, 3, 4};
        EXPECT_EQ(scoreSharp(box, untouched, c, n, 2 * H / 5, H, {*cut.runs, 4}), 0);
        EXPECT_EQ(untouched.left, 1);
    }
}

// A 400-dpi copy thickened by a scan widens every stroke of a sharp by two pixels each side: it
// still scores what a head's sign needs (150).
TEST_F(DrawnSigns, AThickenedSharpAt400DpiIsStillASharp) {
    for (const int s : {27, 30}) {
        GlyphPage g = drawGlyph(kGlyphSharp, s, 8 * s, 2, true);
        ASSERT_TRUE(g.runs);
        DrawnPage thick(g.page.width(), g.page.height(), 400);
        for (int y = 0; y < g.page.height(); ++y)
            for (int x = 2; x + 2 < g.page.width(); ++x) {
                bool black = false;
                for (int k = -2; k <= 2; ++k) black = black || g.page.get(x + k, y);
                if (black) thick.set(x, y);
            }
        page::PageRunsResult built = page::buildPageRuns(thick.view());
        ASSERT_TRUE(built.runs);
        Rect box = boxOf(g.box);
        box.left -= 2, box.right += 2;
        const int H = 4 * s, c = (box.top + box.bottom) / 2, n = (box.right - box.left) / 2;
        Rect out;
        EXPECT_GE(scoreSharp(box, out, c, n, 2 * H / 5, H, {*built.runs, 4}), 150) << "spacing " << s;
    }
}

// A 300-dpi copy thickened by a scan (every stroke and stave line two pixels heavier each side): its
// sharps still score what a head's sign needs (150) once the stave's measured line thickness is
// given, and the clean print scores as without it.
TEST_F(DrawnSigns, AThickenedSharpAt300DpiIsReadWithTheStavesLineThickness) {
    for (const int s : {21, 24}) {
        GlyphPage g = drawGlyph(kGlyphSharp, s, 8 * s, 2, true);
        ASSERT_TRUE(g.runs);
        DrawnPage thick(g.page.width(), g.page.height(), 300);
        constexpr int D = 2;
        for (int y = D; y + D < g.page.height(); ++y)
            for (int x = D; x + D < g.page.width(); ++x) {
                bool black = false;
                for (int dy = -D; dy <= D; ++dy)
                    for (int dx = -D; dx <= D; ++dx) black = black || g.page.get(x + dx, y + dy);
                if (black) thick.set(x, y);
            }
        page::PageRunsResult built = page::buildPageRuns(thick.view());
        ASSERT_TRUE(built.runs);
        auto lineThickness = [](const page::PageRuns& runs) {
            const page::StaffFinderResult found = page::findStaffLines(runs);
            return found.staves.count() == 1 ? common::measureStaveStrokes(found.staves[0], runs).lineThickness : -1;
        };
        const int cleanLines = lineThickness(*g.runs), thickLines = lineThickness(*built.runs);
        ASSERT_GT(thickLines, cleanLines) << "spacing " << s;
        const int H = 4 * s;
        Rect box = boxOf(g.box), out;
        int c = (box.top + box.bottom) / 2, n = (box.right - box.left) / 2;
        EXPECT_EQ(scoreSharp(box, out, c, n, 2 * H / 5, H, {*g.runs, 4}, cleanLines),
                  scoreSharp(box, out, c, n, 2 * H / 5, H, {*g.runs, 4}))
            << "spacing " << s;
        box.left -= D, box.right += D, box.top -= D, box.bottom += D;
        c = (box.top + box.bottom) / 2, n = (box.right - box.left) / 2;
        const SignPage thickPage{*built.runs, 4};
        EXPECT_LT(scoreSharp(box, out, c, n, 2 * H / 5, H, thickPage), 150) << "spacing " << s;
        EXPECT_GE(scoreSharp(box, out, c, n, 2 * H / 5, H, thickPage, thickLines), 150) << "spacing " << s;
    }
}

TEST_F(DrawnSigns, NaturalScores) {
    for (int s : {16, 24}) {
        GlyphPage g = drawGlyph(kGlyphNatural, s, 8 * s, 2, false);
        ASSERT_TRUE(g.runs);
        const SignPage page{*g.runs, 4};
        Rect box = boxOf(g.box);
        const int H = 4 * s, c = (box.top + box.bottom) / 2, n = (box.right - box.left) / 2;
        const int score = scoreNatural(box, c, n, 2 * H / 5, H, page);
        EXPECT_GT(score, 0) << "spacing " << s;
        EXPECT_LE(score, 583);
        EXPECT_LE(naturalPoints(box, c, n, 2 * H / 5, H, page), 42);
        // A sharp is no natural: its strokes are alike above and below.
        GlyphPage sharp = drawGlyph(kGlyphSharp, s, 8 * s, 2, false);
        Rect sbox = boxOf(sharp.box);
        EXPECT_EQ(scoreNatural(sbox, (sbox.top + sbox.bottom) / 2, (sbox.right - sbox.left) / 2, 2 * H / 5, H,
                               {*sharp.runs, 4}),
                  0);
    }
}

TEST_F(DrawnSigns, FlatScores) {
    for (int s : {16, 24}) {
        // The flat's origin is the middle of its bowl, on the middle line here.
        GlyphPage g = drawGlyph(kGlyphFlat, s, 8 * s, 2, false);
        ASSERT_TRUE(g.runs);
        const int H = 4 * s, c = int(g.stave.lineY(2, 0));
        const Rect box{int(g.box.left()), c - H / 4, int(g.box.right()) + 1, c + H / 4};
        Rect out;
        const int score = scoreFlat(box, out, c, H, {*g.runs, 4});
        EXPECT_GT(score, 0) << "spacing " << s;
        EXPECT_LE(score, 1000);
    }
}

TEST_F(DrawnSigns, UniformBoxesScoreNothing) {
    GlyphPage g = drawGlyph(kGlyphSharp, 20, 100, 2, false);
    ASSERT_TRUE(g.runs);
    const SignPage page{*g.runs, 4};
    Rect out;
    const Rect white{10, 10, 40, 60};  // far from the glyph
    EXPECT_EQ(scoreSharp(white, out, 35, 15, 32, 80, page), 0);
    EXPECT_EQ(scoreFlat(white, out, 35, 80, page), 0);
}

// A stave with a bar line at 12 spacings and around it what the engraving puts there: a clef
// change (the font's small treble clef) just before the bar, or an eighth note with its flag
// just before it and a quarter rest just after it.
constexpr int kGlyphTrebleChange = 27, kGlyphFilledHead = 13, kGlyphFlagUp = 14, kGlyphQuarterRest = 46;

struct BeforeBarline {
    GlyphPage g;
    Rect stretch;  // from the stave's start to the bar line's right edge
    Rect bar;
};

// What stands at the bar line: a flagged note before it and a rest after it, or a clef change
// close before it, a spacing before it, or after it.
enum class AtBar { Notes, ClefBefore, ClefSpacingBefore, ClefAfter };

BeforeBarline drawAtBarline(int s, AtBar what) {
    const int width = 20 * s, height = 16 * s, H = 4 * s;
    BeforeBarline b{{DrawnPage(width, height, 300), {}, std::nullopt, {}}, {}};
    GlyphPage& g = b.g;
    g.stave.left = s, g.stave.right = width - s, g.stave.top = 6 * s, g.stave.spacing = s;
    g.stave.thickness = std::max(1, s / 10);
    const int bar = 12 * s, barWidth = std::max(2, s / 7);
    const auto lineY = [&](int k) { return g.stave.lineY(k, g.stave.left); };
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const model::MusicFont& font = model::ConfiguredMusicFont();
    // Places a glyph with its black box's left edge at x and its origin at y.
    auto draw = [&](int code, double x, double y) {
        const QPainterPath& path = font.glyphPath(code);
        QTransform t;
        t.translate(x - path.boundingRect().left() * H, y);
        t.scale(H, H);
        const QPainterPath placed = t.map(path);
        painter.fillPath(placed, Qt::black);
        return placed.boundingRect();
    };
    if (what != AtBar::Notes) {
        const double w = font.glyphPath(kGlyphTrebleChange).boundingRect().width() * H;
        const double x = what == AtBar::ClefBefore        ? bar - 0.4 * s - w
                         : what == AtBar::ClefSpacingBefore ? bar - s - w
                                                            : bar + barWidth + 0.6 * s;
        draw(kGlyphTrebleChange, x, lineY(3));
    } else {
        const QRectF head = draw(kGlyphFilledHead, bar - 2.2 * s, lineY(3) + s / 2.0);
        const double stemX = head.right() - std::max(2, s / 8), top = head.center().y() - 3.5 * s;
        painter.fillRect(QRectF(stemX, top, std::max(2, s / 8), 3.5 * s), Qt::black);
        draw(kGlyphFlagUp, stemX, top);
        const QRectF rest = font.glyphPath(kGlyphQuarterRest).boundingRect();
        draw(kGlyphQuarterRest, bar + barWidth + 0.6 * s, lineY(2) - rest.center().y() * H);
    }
    painter.end();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image.pixelColor(x, y).value() < 128) g.page.set(x, y);
    g.stave.draw(g.page);
    const int top = int(g.stave.lineY(0, bar)), bottom = int(g.stave.lineY(4, bar)) + 1;
    page::test_pages::drawVertical(g.page, bar, top, bottom, barWidth);
    page::PageRunsResult built = page::buildPageRuns(g.page.view());
    if (built.runs) g.runs = std::move(built.runs);
    b.stretch = {g.stave.left + 2 * s, top, bar + barWidth, bottom};
    b.bar = {bar, top, bar + barWidth, bottom};
    return b;
}

TEST_F(DrawnSigns, AClefChangeBeforeABarLineIsATrebleAndNotesAreNot) {
    for (int s : {16, 20, 26}) {
        for (bool clef : {true, false}) {
            BeforeBarline b = drawAtBarline(s, clef ? AtBar::ClefBefore : AtBar::Notes);
            ASSERT_TRUE(b.g.runs);
            const page::StaffFinderResult found = page::findStaffLines(*b.g.runs);
            ASSERT_EQ(found.staves.count(), 1);
            const std::vector<ClefMatch> m = matchClefAfterBarline(b.stretch, found.staves[0], SignPage{*b.g.runs, 4});
            if (clef) {
                ASSERT_EQ(m.size(), 1u) << "spacing " << s;
                EXPECT_EQ(m[0].code, kClefTreble | kClefChange) << dump(m[0]);
            } else {
                for (const ClefMatch& x : m) EXPECT_NE(x.code & 0x7F, kClefTreble) << "spacing " << s << " " << dump(x);
                // Without its loops the flagged note's outline passes for a treble at a stave
                // start; with them it stays below even that level.
                const int H = 4 * s, x1 = b.stretch.right + 3 * H / 8;
                const Rect zone{x1 - H, b.stretch.top, x1, b.stretch.bottom};
                EXPECT_LT(bestTrebleClef(zone, SignPage{*b.g.runs, 4}, found.staves[0], false).score, kTrebleLevel)
                    << "spacing " << s;
            }
        }
    }
}

// The stave's clef changes: one before its bar line, close to it or a spacing away, or one that
// opens the measure after it, each read once; a note and a rest beside the bar line are none.
TEST_F(DrawnSigns, ClefChangesOnEitherSideOfABarLine) {
    for (int s : {16, 20, 26})
        for (AtBar what : {AtBar::Notes, AtBar::ClefBefore, AtBar::ClefSpacingBefore, AtBar::ClefAfter}) {
            BeforeBarline b = drawAtBarline(s, what);
            ASSERT_TRUE(b.g.runs);
            const page::StaffFinderResult found = page::findStaffLines(*b.g.runs);
            ASSERT_EQ(found.staves.count(), 1);
            SignPassResult r = recognizeStaveStartSigns(found.staves, *b.g.runs);
            ASSERT_EQ(r.staves.size(), 1u);
            recognizeBarlineChanges(found.staves, *b.g.runs, {{b.bar}}, r);
            const std::vector<ClefMatch>& changes = r.staves[0].changes;
            const std::string where = "spacing " + std::to_string(s) + " case " + std::to_string(int(what));
            if (what == AtBar::Notes) {
                for (const ClefMatch& m : changes) ADD_FAILURE() << where << ": " << dump(m);
                continue;
            }
            ASSERT_EQ(changes.size(), 1u) << where;
            EXPECT_EQ(changes[0].code, kClefTreble | kClefChange) << where << ": " << dump(changes[0]);
            EXPECT_EQ(changes[0].box.left < b.bar.left, what != AtBar::ClefAfter) << where << ": " << dump(changes[0]);
        }
}

// Overlapping zones rate many of the same candidates: with the ratings kept, each zone's clefs
// (code, narrowed box, score, best candidates) are those it gives alone, also when every rating
// comes from the memo.
TEST_F(DrawnSigns, KeptClefRatingsGiveTheClefsOfARatingAfresh) {
    auto same = [](const std::vector<ClefMatch>& a, const std::vector<ClefMatch>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].code != b[i].code || a[i].box != b[i].box || a[i].score != b[i].score ||
                a[i].treble.box != b[i].treble.box || a[i].bass.score != b[i].bass.score || a[i].c.box != b[i].c.box)
                return false;
        return true;
    };
    for (AtBar what : {AtBar::Notes, AtBar::ClefBefore, AtBar::ClefAfter}) {
        BeforeBarline b = drawAtBarline(20, what);
        ASSERT_TRUE(b.g.runs);
        const page::StaffFinderResult found = page::findStaffLines(*b.g.runs);
        ASSERT_EQ(found.staves.count(), 1);
        const SignPage page{*b.g.runs, 4};
        ClefRatings ratings;
        int clefs = 0;
        for (int pass = 0; pass < 2; ++pass)
            for (int shift = -40; shift <= 40; shift += 8) {
                const Rect zone{b.stretch.right - 80 + shift, b.stretch.top, b.stretch.right + 30 + shift, b.stretch.bottom};
                const std::vector<ClefMatch> alone = matchClefsInZone(zone, found.staves[0], page);
                EXPECT_TRUE(same(matchClefsInZone(zone, found.staves[0], page, &ratings), alone))
                    << "case " << int(what) << " shift " << shift << " pass " << pass;
                clefs += int(alone.size());
            }
        EXPECT_EQ(clefs > 0, what != AtBar::Notes) << "case " << int(what);
    }
}

// A rating given a cutoff stops once its score can no longer pass it: every box over the drawn
// clefs, notes, rest and bar lines scores exactly as without the cutoff where that score passes,
// and otherwise at most the cutoff with the box as given. Both outcomes occur on each clef page.
TEST_F(DrawnSigns, ClefRatingsWithACutoffKeepEveryScoreOverIt) {
    constexpr int s = 20, H = 4 * s;
    struct Case {
        const char* what;
        GlyphPage g;
        int bar;  // -1: no bar line drawn
    };
    std::vector<Case> cases;
    cases.push_back({"treble clef", drawGlyph(kGlyphTreble, s, 6 * s, 3), -1});
    cases.push_back({"bass clef", drawGlyph(kGlyphBass, s, 6 * s, 1), -1});
    for (AtBar at : {AtBar::ClefBefore, AtBar::Notes}) {
        BeforeBarline b = drawAtBarline(s, at);
        cases.push_back({at == AtBar::Notes ? "notes at a bar line" : "clef change at a bar line", std::move(b.g), b.bar.left});
    }
    for (const Case& c : cases) {
        ASSERT_TRUE(c.g.runs) << c.what;
        const SignPage page{*c.g.runs, 4};
        const page::StaffFinderResult found = page::findStaffLines(*c.g.runs);
        ASSERT_EQ(found.staves.count(), 1) << c.what;
        const page::StaveGeometry& stave = found.staves[0];
        const int top = int(c.g.stave.lineY(0, 0)), bottom = int(c.g.stave.lineY(4, 0));
        int over = 0, stopped = 0;
        for (int left = 2 * s; left < 16 * s; left += 3)
            for (int w = H / 4; w <= H; w += 5)
                for (int kind = 0; kind < 2; ++kind) {
                    const Rect box{left, top, left + w, bottom};
                    Rect whole = box, cut = box;
                    const double full = kind ? bassClefFeatures(whole, false, page, stave)
                                             : trebleClefFeatures(whole, false, page);
                    const double score = kind ? bassClefFeatures(cut, false, page, stave, kClefChangeLevel)
                                              : trebleClefFeatures(cut, false, page, kClefChangeLevel);
                    const std::string where = std::string(c.what) + (kind ? " bass" : " treble") + " box " +
                                              std::to_string(left) + "+" + std::to_string(w);
                    if (full > kClefChangeLevel) {
                        ++over;
                        EXPECT_EQ(score, full) << where;
                        EXPECT_EQ(cut, whole) << where;
                    } else if (score != full || cut != whole) {
                        ++stopped;
                        EXPECT_LE(score, kClefChangeLevel) << where;
                        EXPECT_EQ(cut, box) << where;
                    }
                }
        if (c.bar < 0 || std::string(c.what).starts_with("clef")) {
            EXPECT_GT(over, 0) << c.what;
            EXPECT_GT(stopped, 0) << c.what;
        }
    }
}

// A scan that files only clear clefs rates with the cutoff: each zone gives the clefs (code,
// narrowed box, score) a full rating gives, and its best candidates are the best clear ones.
TEST_F(DrawnSigns, ClearOnlyClefRatingsFindTheClefsOfAFullRating) {
    for (AtBar what : {AtBar::Notes, AtBar::ClefBefore, AtBar::ClefSpacingBefore, AtBar::ClefAfter}) {
        BeforeBarline b = drawAtBarline(20, what);
        ASSERT_TRUE(b.g.runs);
        const page::StaffFinderResult found = page::findStaffLines(*b.g.runs);
        ASSERT_EQ(found.staves.count(), 1);
        const SignPage page{*b.g.runs, 4};
        ClefRatings clearOnly(true);
        for (int shift = -40; shift <= 40; shift += 8) {
            const Rect zone{b.stretch.right - 80 + shift, b.stretch.top, b.stretch.right + 30 + shift, b.stretch.bottom};
            const std::vector<ClefMatch> full = matchClefsInZone(zone, found.staves[0], page);
            const std::vector<ClefMatch> clear = matchClefsInZone(zone, found.staves[0], page, &clearOnly);
            const std::string where = "case " + std::to_string(int(what)) + " shift " + std::to_string(shift);
            ASSERT_EQ(clear.size(), full.size()) << where;
            for (std::size_t i = 0; i < full.size(); ++i) {
                EXPECT_EQ(clear[i].code, full[i].code) << where;
                EXPECT_EQ(clear[i].box, full[i].box) << where;
                EXPECT_EQ(clear[i].score, full[i].score) << where;
                for (const auto& [c, f] : {std::pair{clear[i].treble, full[i].treble}, std::pair{clear[i].bass, full[i].bass},
                                           std::pair{clear[i].c, full[i].c}}) {
                    if (f.score > kClefChangeLevel) EXPECT_EQ(c.score, f.score) << where;
                    else EXPECT_EQ(c.score, -1) << where;
                }
            }
        }
    }
}

TEST_F(DrawnSigns, ClefClassifiersRefuseBoxesOfTheWrongSize) {
    const int s = 20, H = 4 * s;
    GlyphPage g = drawGlyph(kGlyphTreble, s, 6 * s, 3);
    ASSERT_TRUE(g.runs);
    const SignPage page{*g.runs, 4};
    const page::StaffFinderResult found = page::findStaffLines(*g.runs);
    ASSERT_EQ(found.staves.count(), 1);
    const int top = int(g.stave.lineY(0, 0)), bottom = int(g.stave.lineY(4, 0));
    const int x0 = int(g.box.left());
    // The clef's own box scores; narrower than a quarter of the stave height, or wider than
    // twice it, scores nothing in any classifier.
    Rect own{x0, top, int(g.box.right()) + 1, bottom};
    EXPECT_GT(trebleClefFeatures(own, true, page), kTrebleLevel);
    for (const Rect& r : {Rect{x0, top, x0 + H / 4 - 1, bottom}, Rect{x0 - H, top, x0 + H + 2, bottom}}) {
        Rect a = r, b = r;
        EXPECT_EQ(trebleClefFeatures(a, true, page), 0) << r.right - r.left;
        EXPECT_EQ(bassClefFeatures(b, true, page, found.staves[0]), 0) << r.right - r.left;
    }
    // A C clef glyph must fill most of the stave's height: a box around a short stroke scores 0.
    Rect stroke{x0 + 2, top, x0 + 2 + H / 2, bottom};
    GlyphPage blank = drawGlyph(kGlyphSharp, s, 16 * s, 0);
    ASSERT_TRUE(blank.runs);
    EXPECT_EQ(cClefFeatures(stroke, SignPage{*blank.runs, 4}), 0);
}

// The dots right of a bass clef's body: both found beside the drawn clef; none once erased or
// beside a lone stroke; four dots count no more than two.
TEST_F(DrawnSigns, BassClefDots) {
    for (int s : {18, 24}) {
        GlyphPage g = drawGlyph(kGlyphBass, s, 6 * s, 1, false);
        ASSERT_TRUE(g.runs);
        const Rect glyph = boxOf(g.box);
        const int top = int(g.stave.lineY(0, 0)), bottom = int(g.stave.lineY(4, 0)) + 1;
        int bodyRight = glyph.left + 1;
        while (bodyRight < glyph.right && columnProfile({bodyRight, glyph.top, bodyRight + 1, glyph.bottom}, *g.runs)[0] > 0)
            ++bodyRight;
        ASSERT_LT(bodyRight, glyph.right - s / 4) << "spacing " << s;
        const BassGlyph body{{glyph.left, top, bodyRight, bottom}, std::max(0, glyph.top - top), glyph.bottom - top};
        const BassDots both = bassDots(body, *g.runs, {});
        EXPECT_EQ(both.dots, 2) << "spacing " << s;
        EXPECT_DOUBLE_EQ(both.value, 2.0) << "spacing " << s;
        EXPECT_NEAR(both.right, glyph.right, 3) << "spacing " << s;  // the box reaches over the dots

        // Two more dots in the lower spaces: still at most 2.
        for (int k : {2, 3}) {
            const int y = (int(g.stave.lineY(k, 0)) + int(g.stave.lineY(k + 1, 0))) / 2;
            g.page.fill(bodyRight + s / 4, y - s / 5, bodyRight + s / 4 + 2 * s / 5, y + s / 5);
        }
        page::PageRunsResult four = page::buildPageRuns(g.page.view());
        ASSERT_TRUE(four.runs);
        EXPECT_LE(bassDots(body, *four.runs, {}).value, 2.0) << "spacing " << s;

        g.page.fill(bodyRight, top - s, glyph.right + s, bottom + s, false);
        page::PageRunsResult erased = page::buildPageRuns(g.page.view());
        ASSERT_TRUE(erased.runs);
        EXPECT_EQ(bassDots(body, *erased.runs, {}).dots, 0) << "spacing " << s;

        // A lone stroke at the box's left: no dot, no ink in the strip where dots would touch.
        DrawnPage plain(20 * s, 16 * s, 300);
        plain.fill(glyph.left, top, glyph.left + s / 3, bottom);
        page::PageRunsResult stroke = page::buildPageRuns(plain.view());
        ASSERT_TRUE(stroke.runs);
        const BassDots none = bassDots(body, *stroke.runs, {});
        EXPECT_EQ(none.dots, 0);
        EXPECT_EQ(none.value, 0) << "spacing " << s;
        // Too few rows below the middle to follow a tail.
        EXPECT_EQ(bassTail({body.box, 0, 10}, *g.runs), -0.85);
    }
}

// A C clef is its two bars and its two bows: the bars alone, as tall and as wide, are no C clef.
TEST_F(DrawnSigns, CClefWithoutItsBowsIsNoCClef) {
    for (int s : {18, 24}) {
        GlyphPage g = drawGlyph(kGlyphC, s, 6 * s, 2);
        ASSERT_TRUE(g.runs);
        const Rect glyph = boxOf(g.box);
        const int top = int(g.stave.lineY(0, 0)), bottom = int(g.stave.lineY(4, 0)) + 1;
        Rect whole{glyph.left, top, glyph.right, bottom};
        EXPECT_GT(cClefFeatures(whole, SignPage{*g.runs, 4}), kCClefLevel) << "spacing " << s;
        // Erase everything right of the bars: the first column run after the thin bar's white gap.
        const Profile cols = columnProfile({glyph.left, glyph.top, glyph.right, glyph.bottom}, *g.runs);
        int x = 0;
        while (x < cols.size() && cols[x] > (glyph.bottom - glyph.top) / 2) ++x;  // the thick bar
        while (x < cols.size() && cols[x] <= (glyph.bottom - glyph.top) / 2) ++x;  // the gap
        while (x < cols.size() && cols[x] > (glyph.bottom - glyph.top) / 2) ++x;  // the thin bar
        ASSERT_LT(x, cols.size());
        g.page.fill(glyph.left + x + 1, glyph.top - 1, glyph.right + 1, glyph.bottom + 1, false);
        g.stave.draw(g.page);
        page::PageRunsResult bars = page::buildPageRuns(g.page.view());
        ASSERT_TRUE(bars.runs);
        Rect box = whole;
        EXPECT_LT(cClefFeatures(box, SignPage{*bars.runs, 4}), kCClefLevel) << "spacing " << s;
    }
}

// Where a stave start's clef begins: past a bracket or bar line standing apart from it, not past
// the gap between a bass clef's body and its dots.
TEST(ClefZoneStart, SkipsWhatStandsApartFromTheClef) {
    const int H = 64;  // a gap of 4 columns stands apart; within the first 22 any gap of 2 does
    struct Case {
        const char* name;
        std::vector<int> columns;
        int start;
    };
    const std::vector<int> clef(30, 40);
    auto join = [](std::initializer_list<std::vector<int>> parts) {
        std::vector<int> v;
        for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    const Case cases[] = {
        {"clef at once", join({{0, 0, 0}, clef}), 3},
        {"bar line, then a wide gap", join({{0, 60, 60, 0, 0, 0, 0, 0}, clef}), 8},
        {"bar line, then a narrow gap early on", join({{60, 60, 0, 0}, clef}), 4},
        {"a one-column gap keeps the start", join({{0, 60, 60, 0}, clef}), 1},
        {"a body, then dots past a third of the stave", join({clef, {0, 0, 0, 0, 0, 30, 30}}), 0},
    };
    for (const Case& c : cases) {
        Profile p;
        p.v = c.columns;
        updateStats(p);
        EXPECT_EQ(clefZoneStart(p, H), c.start) << c.name;
    }
}

// Every clef and key as drawn, from one to seven sharps or flats, at line spacings of 12 to 30
// pixels; no sharp of a key is taken for the digits of a time signature.
TEST_F(DrawnSigns, ClefsAndKeysAsDrawn) {
    int total = 0;
    for (int s : {12, 18, 24, 30})
        for (const SignDrawing& d : kDrawnSigns) {
            const SignPassResult r = drawAndRecognize(d, s);
            if (r.staves.size() != 1) continue;
            const StaveSigns& st = r.staves[0];
            ++total;
            EXPECT_EQ(st.clef.code, d.clef) << "spacing " << s << " key " << d.key;
            EXPECT_EQ(keyOf(st.key), d.key) << "spacing " << s << " " << clefName(d.clef);
        }
    EXPECT_GT(total, 0);
}

// A note's sharp or flat right after the key, where the key's next accidental would stand, is
// the note's: the key keeps its count, and without a key none is read.
TEST_F(DrawnSigns, ANotesAccidentalAfterTheKeyIsNoPartOfIt) {
    struct Case {
        int clef, key, accidental, step;
    };
    // The steps are those of the key's next accidental (kSharps, kFlats of key_signature.cpp).
    for (const Case c : {Case{kClefTreble, -4, -1, 130}, Case{kClefTreble, 0, 1, 136}, Case{kClefTreble, 2, 1, 137},
                         Case{kClefBass, -4, -1, 128}, Case{kClefBass, 0, -1, 130}, Case{kClefBass, 3, 1, 132}})
        for (int s : {18, 24}) {
            SignDrawing d;
            d.clef = c.clef, d.key = c.key, d.noteAccidental = c.accidental, d.noteStep = c.step;
            const SignPassResult r = drawAndRecognize(d, s);
            if (r.staves.size() != 1) continue;
            EXPECT_EQ(keyOf(r.staves[0].key), c.key) << clefName(c.clef) << " key " << c.key << " spacing " << s;
        }
}

// Two staves of spacing s joined by a system's opening line, each with a clef and a key (sharps
// positive, flats negative): the lower one's key drawn `bold` pixels heavier all round, so that
// its accidentals run together as heavy print runs them.
DrawnPage drawSystemKeys(int upperKey, int lowerKey, int bold, int s) {
    const int H = 4 * s, width = 30 * s, height = 24 * s;
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    const model::MusicFont& font = model::ConfiguredMusicFont();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    std::array<StaveDrawing, 2> staves;
    for (int k = 0; k < 2; ++k) {
        StaveDrawing& st = staves[std::size_t(k)];
        st.left = 2 * s, st.right = width - 2 * s, st.top = 6 * s + 8 * s * k, st.spacing = s;
        st.thickness = std::max(1, s / 10);
        const int clef = k == 0 ? kClefTreble : kClefBass;
        const int key = k == 0 ? upperKey : lowerKey;
        double x = st.left + 0.8 * s;
        const QPainterPath& clefPath = font.glyphPath(k == 0 ? kGlyphTreble : kGlyphBass);
        QTransform t;
        t.translate(x - clefPath.boundingRect().left() * H, st.lineY(k == 0 ? 3 : 1, st.left));
        t.scale(H, H);
        painter.fillPath(t.map(clefPath), Qt::black);
        x += clefPath.boundingRect().width() * H + 0.6 * s;
        const std::array<int, 5> lines{int(st.lineY(0, st.left)), int(st.lineY(1, st.left)), int(st.lineY(2, st.left)),
                                       int(st.lineY(3, st.left)), int(st.lineY(4, st.left))};
        if (!key) continue;
        const StepTable steps = *accidentalSteps(clef, key < 0);
        const QPainterPath& glyph = font.glyphPath(key < 0 ? kGlyphFlat : kGlyphSharp);
        for (int i = 0; i < std::abs(key); ++i) {
            QTransform g;
            g.translate(x - glyph.boundingRect().left() * H, stepY(lines, steps[std::size_t(i)]));
            g.scale(H, H);
            const QPainterPath placed = g.map(glyph);
            painter.fillPath(placed, Qt::black);
            if (k == 1 && bold > 0) painter.strokePath(placed, QPen(Qt::black, 2.0 * bold));
            x += glyph.boundingRect().width() * H + 0.25 * s;
        }
    }
    painter.end();
    DrawnPage page(width, height, 300);
    for (int y = 0; y < height; ++y)
        for (int xx = 0; xx < width; ++xx)
            if (image.pixelColor(xx, y).value() < 128) page.set(xx, y);
    for (const StaveDrawing& st : staves) st.draw(page);
    // The system's opening line.
    page.fill(staves[0].left, int(staves[0].lineY(0, staves[0].left)), staves[0].left + 2, int(staves[1].bottom(staves[0].left)) + 1);
    return page;
}

// A system's staves open with one key: a stave whose key's accidentals heavy print ran together
// reads the key its system's other stave reads, where the stave shows each accidental's strokes; a
// stave that prints no key keeps none.
TEST_F(DrawnSigns, AKeyRunTogetherIsReadAsItsSystemsKey) {
    struct Case {
        int upper, lower, bold, expected;
    };
    for (const Case c : {Case{3, 3, 0, 3}, Case{3, 3, 2, 3}, Case{-4, -4, 2, -4}, Case{3, 0, 0, 0}, Case{-2, 0, 0, 0}})
        for (int s : {20, 24}) {
            SCOPED_TRACE(testing::Message() << "keys " << c.upper << " " << c.lower << " bold " << c.bold << " spacing " << s);
            const DrawnPage page = drawSystemKeys(c.upper, c.lower, c.bold, s);
            page::PageRunsResult built = page::buildPageRuns(page.view());
            ASSERT_TRUE(built.runs);
            const page::StaffFinderResult found = page::findStaffLines(*built.runs);
            ASSERT_EQ(found.staves.count(), 2);
            ASSERT_EQ(page::systemsOf(found.staves).size(), 1u);
            const SignPassResult r = recognizeStaveStartSigns(found.staves, *built.runs);
            EXPECT_EQ(keyOf(r.staves[0].key), c.upper);
            EXPECT_EQ(keyOf(r.staves[1].key), c.expected);
        }
}

constexpr int kGlyphOctaveMark = 86, kGlyphSmallThree = 81, kGlyphSmallZero = 78, kGlyphDot = 52;

// The small 8 under a treble clef (the tenor part of vocal scores) or over it, and over a bass
// clef, whether it stands clear of the clef's tail or touches it, whole, parted at its waist or
// open at its bottom as thin print leaves it; other ink under a clef changes nothing. The key beside an octave clef is
// read as beside its plain clef.
TEST_F(DrawnSigns, OctaveMarksOfClefs) {
    struct Case {
        const char* name;
        SignDrawing drawing;
        int clef;
    };
    const Case cases[] = {
        {"8 under a treble clef", {kClefTreble, 2, 0x304, false, 0, 0, -1, kGlyphOctaveMark}, kClefTrebleOctaveDown},
        {"8 touching the treble clef's tail", {kClefTreble, -3, 0x404, false, 0, 0, -1, kGlyphOctaveMark, -0.05}, kClefTrebleOctaveDown},
        {"8 over a treble clef", {kClefTreble, 1, 0x404, false, 0, 0, 1, kGlyphOctaveMark}, kClefTrebleOctaveUp},
        {"8 over a bass clef", {kClefBass, 3, 0x404, false, 0, 0, 1, kGlyphOctaveMark, 0.4}, kClefBassOctaveUp},
        {"a small 3 under a treble clef", {kClefTreble, 2, 0x304, false, 0, 0, -1, kGlyphSmallThree}, kClefTreble},
        {"a small 0 over a treble clef", {kClefTreble, 2, 0x304, false, 0, 0, 1, kGlyphSmallZero}, kClefTreble},
        {"a filled head under a treble clef", {kClefTreble, 0, 0x304, false, 0, 0, -1, kGlyphFilledHead}, kClefTreble},
        {"a dot under a bass clef", {kClefBass, 0, 0x304, false, 0, 0, -1, kGlyphDot}, kClefBass},
        {"8 under an alto clef is no octave clef", {kClefCMiddleLine, 0, 0x304, false, 0, 0, -1, kGlyphOctaveMark, 1.0}, kClefCMiddleLine},
        {"8 parted at its waist under a treble clef", {kClefTreble, 0, 0x304, false, 0, 0, -1, kGlyphOctaveMark, 0.2, 1}, kClefTrebleOctaveDown},
        {"8 parted at its waist over a bass clef", {kClefBass, 0, 0x404, false, 0, 0, 1, kGlyphOctaveMark, 0.4, 1}, kClefBassOctaveUp},
        {"an 8 in a word over a treble clef",
         {kClefTreble, 0, 0x304, false, 0, 0, 1, kGlyphOctaveMark, 1.0, 0, 0, 128, 4, false, kGlyphSmallZero}, kClefTreble},
    };
    // From spacing 18 (300 dpi print): at 12 the drawn 8 is 9 pixels high and its loops close
    // only now and then.
    for (int s : {18, 24, 30})
        for (const Case& c : cases) {
            const SignPassResult r = drawAndRecognize(c.drawing, s);
            ASSERT_EQ(r.staves.size(), 1u) << c.name << " at spacing " << s;
            EXPECT_EQ(r.staves[0].clef.code, c.clef) << c.name << " at spacing " << s;
            EXPECT_EQ(keyOf(r.staves[0].key), c.drawing.key) << c.name << " at spacing " << s;
        }
    // Its lower loop opened by a gap of three pixels in its bottom hairline, checked from spacing
    // 24 (the drawn 8 at 18 is 13 pixels high).
    for (int s : {24, 30}) {
        const SignPassResult r = drawAndRecognize({kClefTreble, 0, 0x304, false, 0, 0, -1, kGlyphOctaveMark, 0.2, 0, 3}, s);
        ASSERT_EQ(r.staves.size(), 1u) << "spacing " << s;
        EXPECT_EQ(r.staves[0].clef.code, kClefTrebleOctaveDown) << "8 open at its bottom, spacing " << s;
    }
}

// An octave clef's 8 is printed at the start of every system of its part: where thin print has
// broken one system's 8 past reading, the 8 read on another system's clef carries it, but only to a
// clef of its kind that shows ink like that 8 where the 8 stands.
TEST_F(DrawnSigns, OctaveMarksBrokenByThinPrintAreTakenFromTheirPart) {
    struct Case {
        const char* name;
        SignDrawing second;  // the lower of two one-stave systems under a treble clef with its 8
        int clef;
    };
    // An 8 cut across its waist by three white rows and open at its bottom by three columns.
    const SignDrawing broken{kClefTreble, 2, 0x304, false, 0, 0, -1, kGlyphOctaveMark, 0.2, 3, 3};
    SignDrawing bass = broken;
    bass.clef = kClefBass;
    const Case cases[] = {
        {"a broken 8 under a treble clef", broken, kClefTrebleOctaveDown},
        {"no 8 under a treble clef", {kClefTreble, 2, 0x304}, kClefTreble},
        {"a broken 8 under a bass clef", bass, kClefBass},
    };
    const SignDrawing whole{kClefTreble, 2, 0x304, false, 0, 0, -1, kGlyphOctaveMark};
    for (int s : {24, 30})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at spacing " << s);
            // Read alone, the broken 8 is no 8: the page's other system is what carries it.
            EXPECT_EQ(drawAndRecognize(c.second, s).staves.at(0).clef.code, c.second.clef);
            Rect bar;
            const DrawnPage upper = drawSigns(whole, s, bar), lower = drawSigns(c.second, s, bar);
            DrawnPage page(upper.width(), 2 * upper.height(), 300);
            for (int y = 0; y < upper.height(); ++y)
                for (int x = 0; x < upper.width(); ++x) {
                    if (upper.get(x, y)) page.set(x, y);
                    if (lower.get(x, y)) page.set(x, upper.height() + y);
                }
            const page::PageView view = page.view();
            page::PageRunsResult built = page::buildPageRuns(view);
            ASSERT_TRUE(built.runs);
            page::StaffFinderResult found = page::findStaffLines(*built.runs);
            ASSERT_EQ(found.staves.count(), 2);
            const SignPassResult r = recognizeStaveStartSigns(found.staves, *built.runs);
            EXPECT_EQ(r.staves[0].clef.code, kClefTrebleOctaveDown);
            EXPECT_EQ(r.staves[1].clef.code, c.clef);
            EXPECT_EQ(keyOf(r.staves[1].key), 2);
        }
}

struct KeyChangeCase {
    const char* name;
    SignDrawing drawing;
    int expected;  // the key after the bar line, -1 for no change read
};
const KeyChangeCase kKeyChanges[] = {
    {"three sharps cancelled", {kClefTreble, 3, 0, true, 3, 0}, 0},
    {"two flats cancelled, then two sharps", {kClefTreble, -2, 0, true, 2, 2}, 0x102},
    {"four sharps down to two", {kClefTreble, 4, 0, true, 2, 2}, 0x102},
    {"one flat cancelled in the bass", {kClefBass, -1, 0, true, 1, 0}, 0},
    {"seven sharps cancelled", {kClefTreble, 7, 0, true, 7, 0}, 0},
    {"seven flats cancelled in the bass", {kClefBass, -7, 0, true, 7, 0}, 0},
    {"more sharps without naturals", {kClefTreble, 1, 0, true, 0, 3}, 0x103},
    {"more flats without naturals", {kClefTreble, -1, 0, true, 0, -4}, 0x204},
    {"a first key of flats", {kClefTreble, 0, 0, true, 0, -3}, 0x203},
    {"more flats without naturals in the bass", {kClefBass, -2, 0, true, 0, -3}, 0x203},
    {"fewer sharps without naturals is no change", {kClefTreble, 3, 0, true, 0, 1}, -1},
    {"a bar line alone", {kClefTreble, 2, 0, true, 0, 0}, -1},
};

TEST_F(DrawnSigns, KeyChangesAfterABarLine) {
    for (int s : {12, 18, 24, 30})
        for (const KeyChangeCase& k : kKeyChanges) {
            const SignPassResult r = drawAndRecognize(k.drawing, s);
            ASSERT_EQ(r.staves.size(), 1u) << k.name;
            const std::vector<KeyChange>& changes = r.staves[0].keyChanges;
            if (k.expected < 0) {
                EXPECT_TRUE(changes.empty()) << k.name << " at spacing " << s;
                continue;
            }
            ASSERT_EQ(changes.size(), 1u) << k.name << " at spacing " << s;
            EXPECT_EQ(changes[0].key, k.expected) << k.name << " at spacing " << s;
            EXPECT_EQ(changes[0].naturals.count, k.drawing.naturals) << k.name << " at spacing " << s;
        }
}

// A clef change after the key changed at a bar line: read as a clef past the key's last sign,
// with the key still read in the clef before the bar line.
TEST_F(DrawnSigns, AClefChangeAfterAKeyChangedAtABarLine) {
    struct Case {
        const char* name;
        int clef, key, naturals, newKey, clefAfter, expected;
    };
    const Case cases[] = {
        {"four sharps, then a bass clef", kClefTreble, 0, 0, 4, kClefBass, 0x104},
        {"a flat cancelled, then a treble clef", kClefBass, -1, 1, 0, kClefTreble, 0},
        {"three sharps after two flats, then a treble clef", kClefBass, -2, 2, 3, kClefTreble, 0x103},
    };
    for (int s : {16, 20, 26})
        for (const Case& c : cases) {
            SignDrawing d{c.clef, c.key, 0x404, true, c.naturals, c.newKey};
            d.clefAfter = c.clefAfter;
            const std::string where = std::string(c.name) + " at spacing " + std::to_string(s);
            const SignPassResult r = drawAndRecognize(d, s);
            ASSERT_EQ(r.staves.size(), 1u) << where;
            const StaveSigns& st = r.staves[0];
            ASSERT_EQ(st.keyChanges.size(), 1u) << where;
            EXPECT_EQ(st.keyChanges[0].key, c.expected) << where;
            ASSERT_EQ(st.changes.size(), 1u) << where << "\n" << dump(r);
            EXPECT_EQ(st.changes[0].code, c.clefAfter | kClefChange) << where << ": " << dump(st.changes[0]);
            EXPECT_GE(st.changes[0].box.left, st.keyChanges[0].last().right) << where;
        }
}

// Numbered time signatures as drawn, one stave each, at the line spacings of printed pages at 300
// and 400 dpi (16 to 30 pixels; at 12 a nine's or six's open bow spans three rows, which the hole
// following takes for no hole): the loops of sixes, eights and nines close on the stave lines (or
// with hairlines on them), a stave line under a bow leaves a sliver of white that is no loop, and
// a twelve or sixteen is nearly a stave height wide.
TEST_F(DrawnSigns, NumberedTimesAsDrawn) {
    for (int s : {16, 18, 24, 30})
        for (int time : {0x304, 0x308, 0x608, 0x908, 0xC08, 0x604, 0x202, 0x504, 0x404, 0x204, 0x310}) {
            const SignPassResult r = drawAndRecognize({kClefTreble, 0, time}, s);
            ASSERT_EQ(r.staves.size(), 1u);
            EXPECT_EQ(timeName(r.staves[0].timeRead), timeName(time)) << "spacing " << s;
        }
}

// Only usual numbers make a time signature: numerators 1 to 6, 8, 9 and 12 over 2, 4, 8 or 16.
// A seven is no digit the reader knows, a lower 12 is refused, and a lower three or six is taken
// for the eight it resembles.
TEST_F(DrawnSigns, OnlyUsualNumbersMakeATimeSignature) {
    struct Case {
        int drawn, read;
    };
    const Case cases[] = {{0x708, 0}, {0x30C, 0}, {0x203, 0x208}, {0x606, 0x608}, {0xC10, 0xC10}};
    for (int s : {18, 24})
        for (const Case& c : cases) {
            const SignPassResult r = drawAndRecognize({kClefTreble, 0, c.drawn}, s);
            ASSERT_EQ(r.staves.size(), 1u);
            EXPECT_EQ(timeName(r.staves[0].timeRead), timeName(c.read)) << "drawn " << timeName(c.drawn) << " spacing " << s;
        }
}

// Thin print (the drawing cut at a quarter of grey instead of half): the digits' strokes fill less
// of the box's halves and quarters than the digit tests ask, and are read a pixel wider; the end
// of the common-time sign's lower arm thickens by a pixel only.
TEST_F(DrawnSigns, TimesInThinPrint) {
    for (int s : {18, 24})
        for (int time : {0x608, 0x308, 0x908, 0x404, 0xC08, kCommonTime, kCutTime}) {
            SignDrawing d;
            d.time = time;
            d.threshold = 64;
            const SignPassResult r = drawAndRecognize(d, s);
            ASSERT_EQ(r.staves.size(), 1u);
            EXPECT_EQ(timeName(r.staves[0].timeRead), timeName(time)) << "spacing " << s;
        }
}

// Bold print (the drawing cut at three quarters and seven eighths of grey): the bowls of a nine
// or a three close to slits, which are read again with the strokes a pixel narrower, while the
// eight below is read at its own weight; the mouth of a six's hook narrows under its ball.
TEST_F(DrawnSigns, TimesInBoldPrint) {
    for (int threshold : {192, 224})
        for (int s : {13, 14, 15, 16})
            for (int time : {0x308, 0x908, 0x304, 0x608, 0x604}) {
                SignDrawing d;
                d.time = time;
                d.threshold = threshold;
                const SignPassResult r = drawAndRecognize(d, s);
                ASSERT_EQ(r.staves.size(), 1u);
                EXPECT_EQ(timeName(r.staves[0].timeRead), timeName(time)) << "spacing " << s << " cut at " << threshold;
            }
}

// A bar line or double bar line right after the key signature, where a time signature would
// stand, is not read as one.
TEST_F(DrawnSigns, ABarLineAfterTheKeyIsNoTimeSignature) {
    for (int s : {12, 18, 24, 30})
        for (bool doubleBar : {false, true}) {
            SignDrawing d;
            d.key = 2;
            d.barline = true;
            d.barGap = 0.6;
            d.doubleBar = doubleBar;
            const SignPassResult r = drawAndRecognize(d, s);
            ASSERT_EQ(r.staves.size(), 1u);
            EXPECT_EQ(timeName(r.staves[0].timeRead), "none") << "spacing " << s << (doubleBar ? " double" : "");
            EXPECT_TRUE(r.times.items().empty()) << "spacing " << s;
        }
}

// Common and cut time as drawn, under either clef, at line spacings of 12 to 30 pixels.
TEST_F(DrawnSigns, CommonAndCutTimeAsDrawn) {
    for (int s : {12, 18, 24, 30})
        for (int clef : {kClefTreble, kClefBass})
            for (int time : {kCommonTime, kCutTime}) {
                const SignPassResult r = drawAndRecognize({clef, 0, time}, s);
                ASSERT_EQ(r.staves.size(), 1u);
                EXPECT_EQ(timeName(r.staves[0].timeRead), timeName(time)) << "spacing " << s << " " << clefName(clef);
            }
}

// The body's curve, asked of runs limited to the glyph's columns, against the same measure over
// whole runs: glyph boxes all over a page whose runs cross word edges and the glyph's sides, boxes
// at the page's left and right edges, and ink ends left of, at and right of the box's side.
TEST(BassStrokes, TheBodyCurveAgreesWithWholeRuns) {
    auto wholeRunCurve = [](const BassGlyph& g, const page::PageRuns& runs, int xr) {
        const int x0 = g.box.left, x1 = g.box.right, gh = g.height();
        if (gh <= 0 || x1 <= x0 || xr <= x0) return 0.0;
        const int cm = (x0 + 1 + xr) / 2, q = (gh / 2 + 1) / 2;
        int good = 0, bad = 0, empty = 0, previous = 0;
        bool seenInk = false;
        for (int i = 0; i < gh; ++i) {
            const int y = g.box.top + g.top + i;
            int x = i <= q ? cm + 3 : cm - 3;
            const page::RunSpan first = page::rowRunAt(x, y, runs);
            if (!first.black && first.start <= x0 && first.end >= x1) {
                ++empty;
                continue;
            }
            long length = 0, moment = 0;
            for (int guard = 0; guard < 64 && x < xr; ++guard) {
                const page::RunSpan r = page::rowRunAt(x, y, runs);
                if (r.end <= x) break;
                if (r.black) {
                    const int s = std::max(r.start, cm), e = std::min(r.end, xr);
                    if (e > s) {
                        length += e - s;
                        moment += long(e - s) * ((s + e) / 2 - cm);
                    }
                }
                if (r.start <= cm && r.end >= x1) break;
                x = r.end;
            }
            if (length == 0) continue;
            const int offset = int(std::lround(double(moment) / double(length)));
            if (seenInk && offset != previous) {
                const bool right = offset > previous;
                ((i <= q) == right ? good : bad) += 1;
            }
            previous = offset;
            seenInk = true;
        }
        return (good - bad - 1.5 * empty) / gh;
    };
    const int width = 200, height = 120;
    DrawnPage page(width, height, 300);
    for (int y = 0; y < height; ++y)
        for (int x = (y * 37) % 90; x < width; x += 19 + (x * y) % 140) page.fill(x, y, std::min(width, x + 1 + (x + 3 * y) % 150), y + 1);
    page.fill(0, 30, width, 31, false);
    const page::PageRuns runs = *page::buildPageRuns(page.view()).runs;
    for (const int left : {0, 1, 3, 40, 61, 64, 120, 170})
        for (const int w : {4, 9, 30, 50, width})
            for (const int top : {0, 25, 80, 100}) {
                const int right = left + w;  // 170 + 30 ends at the page's edge, wider ones beyond it
                const BassGlyph g{{left, top, right, top + 40}, 0, 40};
                for (const int xr : {left + 1, left + w / 2, right - 5, right, right + 7}) {
                    if (xr <= left) continue;
                    ASSERT_EQ(bassBodyCurve(g, runs, xr), wholeRunCurve(g, runs, xr))
                        << "box " << left << ".." << right << " from row " << top << " ink to " << xr;
                }
            }
}

}  // namespace
}  // namespace recognition::signs
