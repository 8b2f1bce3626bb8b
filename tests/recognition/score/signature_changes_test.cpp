// Clef, key and time changes at a bar line reach the score: the page is drawn with the music font
// (opening clef, quarter notes, the small change clef, a bar line, a new key and time, more notes),
// run through the page analysis and the writing, and the staff then holds the changes in order
// before the notes they govern; their ink is read as no stem or rest, and the page mask whites it
// with the bar lines.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "../music_font_test.h"
#include "imaging/bilevel_page.h"
#include "model/music_font.h"
#include "model/score_model.h"
#include "recognition/drawn_page.h"
#include "recognition/score/page_driver.h"
#include "recognition/score/recognition_batch.h"
#include "recognition/signs/localizer/page_localizer.h"
#include "recognition/signs/signatures/key_signature.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/score_tree.h"
#include "store/sign_records.h"
#include "store/stream_steps.h"

namespace recognition::score {
namespace {

using page::test_pages::DrawnPage;
using page::test_pages::StaveDrawing;

constexpr int kGlyphTreble = 24, kGlyphBass = 25, kGlyphTrebleChange = 27, kGlyphBassChange = 28, kGlyphHead = 13;
constexpr int kGlyphSharp = 31, kGlyphFlat = 35, kGlyphNatural = 39;
constexpr int kTreble = 1, kBass = 2;

using SignatureChanges = test_fonts::MusicFontTest;

struct Drawing {
    int opening = kTreble;
    int change = 0;     // the clef before the bar line; 0: none
    int key = 0;        // after the bar line: sharps positive, flats negative
    int loneSharp = 0;  // a step for one sharp after the bar line that is no key's first
    int noteSharp = 0;  // a step for the first note after the bar line, with its own sharp
    int time = 0;       // after the bar line (and key): numerator * 256 + denominator
    int openingKey = 0;  // after the opening clef
    int naturals = 0;    // after the bar line, cancelling the last ones of the opening key
    int inner = 0;       // a clef changed inside the first measure, between its two notes
    int openingTime = 0;  // after the opening key: numerator * 256 + denominator
};

constexpr int kSpacing = 20, kLeft = 100, kRight = 1300, kTop = 200, kBar = 700;
constexpr int kNotesX[] = {300, 450, 850, 1000};

// One stave, bar lines at its start, at kBar and at its end, quarter notes with up stems on the
// middle line.
imaging::RasterImage drawPage(const Drawing& d) {
    const int width = 1400, height = 500, s = kSpacing, H = 4 * s;
    StaveDrawing stave{kLeft, kRight, double(kTop), s, 2, 0, {}};
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const model::MusicFont& font = model::ConfiguredMusicFont();
    const auto lineY = [&](int k) { return stave.lineY(k, kLeft); };
    // A glyph with its black box's left edge at x and its origin at y.
    auto draw = [&](int code, double x, double y) {
        const QPainterPath& path = font.glyphPath(code);
        QTransform t;
        t.translate(x - path.boundingRect().left() * H, y);
        t.scale(H, H);
        const QPainterPath placed = t.map(path);
        painter.fillPath(placed, Qt::black);
        return placed.boundingRect();
    };
    draw(d.opening == kTreble ? kGlyphTreble : kGlyphBass, kLeft + 0.8 * s, lineY(d.opening == kTreble ? 3 : 1));
    const std::array<int, 5> lines{int(lineY(0)), int(lineY(1)), int(lineY(2)), int(lineY(3)), int(lineY(4))};
    for (int x : kNotesX) {
        double y = lineY(2);
        if (d.noteSharp && x == kNotesX[2]) {
            // Right after the bar line, its sharp a quarter spacing before it.
            const QRectF sharp = draw(kGlyphSharp, kBar + 3 + 0.6 * s, signs::stepY(lines, d.noteSharp));
            x = int(sharp.right() + 0.25 * s);
            y = signs::stepY(lines, d.noteSharp);
        }
        const QRectF head = draw(kGlyphHead, x, y);
        const double w = std::max(2, s / 8);
        painter.fillRect(QRectF(head.right() - w, head.center().y() - 3.5 * s, w, 3.5 * s), Qt::black);
    }
    if (d.change) {
        const int glyph = d.change == kTreble ? kGlyphTrebleChange : kGlyphBassChange;
        const double w = font.glyphPath(glyph).boundingRect().width() * H;
        draw(glyph, kBar - 0.4 * s - w, lineY(d.change == kTreble ? 3 : 1));
    }
    if (d.inner) {
        const int glyph = d.inner == kTreble ? kGlyphTrebleChange : kGlyphBassChange;
        draw(glyph, (kNotesX[0] + kNotesX[1]) / 2, lineY(d.inner == kTreble ? 3 : 1));
    }
    const int clefAfter = d.change ? d.change : d.opening;
    double x = kLeft + 3.5 * s;
    auto accidental = [&](int glyph, int step) {
        const QRectF b = draw(glyph, x, signs::stepY(lines, step));
        x = b.right() + 0.25 * s;
    };
    // Each number of a time signature fills half the stave: the upper one rests on the middle line.
    auto time = [&](int value) {
        const double x0 = x + 0.3 * s;
        for (const auto& [n, bottom] : {std::pair{value >> 8, lineY(2)}, {value & 0xFF, lineY(4)}}) {
            x = x0;
            for (char c : std::to_string(n)) {
                const QRectF b = font.glyphPath(c - '0').boundingRect();
                x = draw(c - '0', x, bottom - b.bottom() * H).right();
            }
        }
    };
    if (d.openingKey) {
        const signs::StepTable steps = *signs::accidentalSteps(d.opening, d.openingKey < 0);
        for (int i = 0; i < std::abs(d.openingKey); ++i)
            accidental(d.openingKey < 0 ? kGlyphFlat : kGlyphSharp, steps[std::size_t(i)]);
    }
    if (d.openingTime) time(d.openingTime);
    x = kBar + 3 + 0.6 * s;
    if (d.naturals) {
        const signs::StepTable steps = *signs::accidentalSteps(clefAfter, d.openingKey < 0);
        for (int i = std::abs(d.openingKey) - d.naturals; i < std::abs(d.openingKey); ++i)
            accidental(kGlyphNatural, steps[std::size_t(i)]);
        x += 0.25 * s;
    }
    if (d.key) {
        const signs::StepTable steps = *signs::accidentalSteps(clefAfter, d.key < 0);
        for (int i = 0; i < std::abs(d.key); ++i) accidental(d.key < 0 ? kGlyphFlat : kGlyphSharp, steps[std::size_t(i)]);
    }
    if (d.loneSharp) accidental(kGlyphSharp, d.loneSharp);
    if (d.time) time(d.time);
    painter.end();
    DrawnPage page(width, height, 300);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (image.pixelColor(x, y).value() < 128) page.set(x, y);
    stave.draw(page);
    for (int x : {kLeft, kBar, kRight - 3}) page::test_pages::drawVertical(page, x, kTop, kTop + 4 * s + 2, 3);

    imaging::RasterImage raster = imaging::NewBilevelImage(height, width);
    imaging::SetBilevelPolarity(raster, imaging::PagePolarity::BlackIsOne);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = raster.GetRow(y);
        std::fill(row, row + raster.GetStride(), std::uint8_t(0));
        std::copy_n(page.bits().data() + std::size_t(y) * std::size_t(page.stride()),
                    std::min(raster.GetStride(), page.stride()), row);
    }
    raster.SetXDpi(300);
    raster.SetYDpi(300);
    return raster;
}

struct StaffContent {
    std::vector<std::pair<int, int>> clefs;  // (code, staff x)
    std::vector<std::pair<int, int>> keys;   // (sharps positive, flats negative; staff x)
    std::vector<std::pair<int, int>> times;  // (numerator * 256 + denominator, staff x)
    std::vector<int> stems;                  // staff x of every stem with notes
    int rests = 0;                           // stems without notes
};

StaffContent contentOf(model::ScoreEngine& engine) {
    using store::kEditRow;
    StaffContent c;
    if (engine.SelectRowPart(kEditRow, 0) != store::kLevelScorePart || engine.SelectRowPage(kEditRow, 0) != store::kLevelPage ||
        engine.SelectRowSystem(kEditRow, 0) != store::kLevelSystem || engine.SelectRowStaff(kEditRow, 0) != store::kLevelStaff)
        return c;
    const store::StaffBlockRef b = store::CurrentStaffBlock(*engine.GetContext(), kEditRow);
    int pendingStem = -1;
    bool pendingNotes = false;
    auto closeStem = [&] {
        if (pendingStem < 0) return;
        if (pendingNotes) c.stems.push_back(pendingStem);
        else ++c.rests;
        pendingStem = -1;
    };
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        if (store::RecordTypeIndex(r) == store::kTypeClef) {
            closeStem();
            c.clefs.push_back({store::ClefRec(r).clefCode() & 0x7F, store::FullRecordAnchorX(r)});
        } else if (store::RecordTypeIndex(r) == store::kTypeKeySig) {
            closeStem();
            const store::KeySigRec k(r);
            c.keys.push_back({k.kind() == store::KeySigRec::kSharps ? k.count() : -k.count(), store::FullRecordAnchorX(r)});
        } else if (store::RecordTypeIndex(r) == store::kTypeTimeSig) {
            closeStem();
            const store::TimeSigRec t(r);
            c.times.push_back({t.numerator() * 256 + t.denominator(), store::FullRecordAnchorX(r)});
        } else if (store::loadTag(r) == store::tagWord("stem")) {
            closeStem();
            pendingStem = store::FullRecordAnchorX(r), pendingNotes = false;
        } else if (store::loadTag(r) == store::tagWord("not~")) {
            pendingNotes = true;
        }
    }
    closeStem();
    return c;
}

TEST_F(SignatureChanges, ChangesAtABarLineAreWrittenAtTheirPlace) {
    const Drawing cases[] = {
        {kTreble, kBass, 0, 0}, {kBass, kTreble, 0, 0}, {kTreble, 0, 0, 0}, {kBass, 0, 0, 0},
        {kTreble, 0, 2, 0},     {kTreble, 0, -1, 0},   {kTreble, 0, -3, 0},   {kBass, 0, 4, 0},   {kBass, kTreble, 1, 0}, {kTreble, kBass, -2, 0},
        // A sharp on the second sharp's step opens no key, nor one on the first's before its note.
        {kTreble, 0, 0, 133}, {kTreble, 0, 0, 0, 136}, {kBass, 0, 0, 0, 134},
        // Time changes, after a key change or alone.
        {kTreble, 0, 0, 0, 0, 0x304}, {kBass, 0, 2, 0, 0, 0x404}, {kTreble, kBass, -1, 0, 0, 0x204},
    };
    for (const Drawing& d : cases) {
        SCOPED_TRACE("opening " + std::to_string(d.opening) + " change " + std::to_string(d.change) + " key " +
                     std::to_string(d.key) + " lone sharp " + std::to_string(d.loneSharp) + " note sharp " +
                     std::to_string(d.noteSharp) + " time " + std::to_string(d.time));
        store::ScoreHeader* header = store::AllocScoreHeader();
        store::ScoreContext* ctx = store::InitNewScore(header);
        {
            model::ScoreModel engine(header, ctx);
            PageAnalysis a = analysePageImage(drawPage(d));
            ASSERT_EQ(a.report.outcome, PageOutcome::Recognized) << a.report.detail;
            ASSERT_EQ(a.staves.count(), 1);
            ASSERT_TRUE(writeAnalysedPage(engine, a, nullRecognitionHooks(), true, {}, {}));
            const StaffContent c = contentOf(engine);
            ASSERT_FALSE(c.clefs.empty());
            EXPECT_EQ(c.clefs[0].first, d.opening);
            ASSERT_EQ(c.clefs.size(), d.change ? 2u : 1u);
            ASSERT_EQ(c.stems.size(), std::size(kNotesX)) << "a sign's ink read as a stem: " << ::testing::PrintToString(c.stems) << " times " << ::testing::PrintToString(c.times);
            EXPECT_EQ(c.rests, 0) << "a sign's ink read as a rest";
            // Between the first measure's notes and the second's.
            auto between = [&](int x) { return x > c.stems[1] && x < c.stems[2]; };
            if (d.change) {
                EXPECT_EQ(c.clefs[1].first, d.change);
                EXPECT_TRUE(between(c.clefs[1].second)) << c.clefs[1].second;
            }
            if (d.key) {
                ASSERT_EQ(c.keys.size(), 1u);
                EXPECT_EQ(c.keys[0].first, d.key);
                EXPECT_TRUE(between(c.keys[0].second)) << c.keys[0].second;
                if (d.change) {
                    EXPECT_GT(c.keys[0].second, c.clefs[1].second);
                }
            } else {
                EXPECT_TRUE(c.keys.empty());
            }
            if (d.time) {
                ASSERT_EQ(c.times.size(), 1u);
                EXPECT_EQ(c.times[0].first, d.time);
                EXPECT_TRUE(between(c.times[0].second)) << c.times[0].second;
                if (d.key) {
                    EXPECT_GT(c.times[0].second, c.keys[0].second);
                }
            } else {
                EXPECT_TRUE(c.times.empty());
            }
        }
        store::DestroyScoreHeader(header);
        store::SetWorkingResolution(300);
    }
}

// The page mask, once the chords are read, holds the opening clef, key and time and the bar lines
// whited: off the staff lines little ink of them is left for the passes after the chords (the
// boxes the recognisers give a flat's stem or a clef's edge may miss a few pixels).
TEST_F(SignatureChanges, TheMaskWhitesTheOpeningSignsAndTheBarLines) {
    Drawing d;
    d.openingKey = -3, d.openingTime = 0x304;
    PageAnalysis a = analysePageImage(drawPage(d));
    ASSERT_EQ(a.report.outcome, PageOutcome::Recognized) << a.report.detail;
    ASSERT_EQ(a.staves.count(), 1);
    readAnalysedPage(a, {});
    ASSERT_TRUE(a.localizer && a.localizer->mask.initialised());
    common::PageMask& mask = a.localizer->mask;
    const page::StaveGeometry& g = a.staves[0];
    // Black pixels of columns x0..x1 - 1 from a spacing above the stave to a spacing below it,
    // away from the staff lines.
    auto inkOffLines = [&](int x0, int x1) {
        const page::PageView v = mask.view();
        int ink = 0;
        for (int x = x0; x < x1; ++x) {
            const page::LinesAtX l = page::getStaveLinesAtX(g, x);
            for (int y = l.y[0] - kSpacing; y <= l.y[4] + kSpacing; ++y) {
                const bool onLine = std::any_of(l.y.begin(), l.y.end(), [&](int ly) { return std::abs(y - ly) <= 2; });
                if (!onLine && v.isBlack(x, y)) ++ink;
            }
        }
        return ink;
    };
    // The clef, the three flats and 3/4 stand between the stave's opening line and its first note.
    const int signsFrom = kLeft + 6, signsTo = kNotesX[0] - 2 * kSpacing;
    const int signsLeft = inkOffLines(signsFrom, signsTo), barLeft = inkOffLines(kBar - 1, kBar + 5);
    int signsDrawn = 0, barDrawn = 0;
    {
        const common::SwapGuard untouched(mask);
        signsDrawn = inkOffLines(signsFrom, signsTo), barDrawn = inkOffLines(kBar - 1, kBar + 5);
    }
    EXPECT_GT(signsDrawn, 1000);
    EXPECT_LT(signsLeft * 10, signsDrawn) << signsLeft << " of " << signsDrawn;
    EXPECT_GT(barDrawn, 0);
    EXPECT_EQ(barLeft, 0);
}

// A time signature restated at a bar line joins the opening one in the list of time signatures;
// the notes between the two are no part of either, and each is read as a note.
TEST_F(SignatureChanges, ARestatedTimeSignatureSpreadsOverNoNotes) {
    Drawing d;
    d.openingTime = 0x304, d.time = 0x304;
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = store::InitNewScore(header);
    {
        model::ScoreModel engine(header, ctx);
        PageAnalysis a = analysePageImage(drawPage(d));
        ASSERT_EQ(a.report.outcome, PageOutcome::Recognized) << a.report.detail;
        ASSERT_TRUE(writeAnalysedPage(engine, a, nullRecognitionHooks(), true, {}, {}));
        const StaffContent c = contentOf(engine);
        EXPECT_EQ(c.stems.size(), std::size(kNotesX)) << ::testing::PrintToString(c.stems);
        EXPECT_EQ(c.times.size(), 2u) << ::testing::PrintToString(c.times);
    }
    store::DestroyScoreHeader(header);
    store::SetWorkingResolution(300);
}

// A clef changed between two notes of a measure, away from any bar line, stands without a stem
// like a whole note: it is written as the clef before the second note, and its ink is no note.
TEST_F(SignatureChanges, AClefChangedInsideAMeasureIsNoWholeNote) {
    for (const auto& [opening, inner] : {std::pair{kTreble, kBass}, std::pair{kBass, kTreble}}) {
        SCOPED_TRACE("opening " + std::to_string(opening) + " inner " + std::to_string(inner));
        Drawing d;
        d.opening = opening, d.inner = inner;
        store::ScoreHeader* header = store::AllocScoreHeader();
        store::ScoreContext* ctx = store::InitNewScore(header);
        {
            model::ScoreModel engine(header, ctx);
            PageAnalysis a = analysePageImage(drawPage(d));
            ASSERT_EQ(a.report.outcome, PageOutcome::Recognized) << a.report.detail;
            ASSERT_TRUE(writeAnalysedPage(engine, a, nullRecognitionHooks(), true, {}, {}));
            const StaffContent c = contentOf(engine);
            EXPECT_EQ(c.stems.size(), std::size(kNotesX)) << "the clef read as a note: " << ::testing::PrintToString(c.stems);
            ASSERT_EQ(c.clefs.size(), 2u);
            EXPECT_EQ(c.clefs[1].first, inner);
            ASSERT_GE(c.stems.size(), 2u);
            EXPECT_GT(c.clefs[1].second, c.stems[0]);
            EXPECT_LT(c.clefs[1].second, c.stems[1]);
        }
        store::DestroyScoreHeader(header);
        store::SetWorkingResolution(300);
    }
}

// Naturals after the bar line cancel the opening key, wholly or before a new key, and are
// neither stems nor rests.
TEST_F(SignatureChanges, NaturalsAtABarLineCancelTheKeyBefore) {
    struct Case {
        int opening, openingKey, naturals, key;
    };
    const Case cases[] = {{kTreble, 3, 3, 0}, {kTreble, -2, 2, 2}, {kTreble, 4, 2, 2}, {kBass, -1, 1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE("opening key " + std::to_string(k.openingKey) + " naturals " + std::to_string(k.naturals) +
                     " key " + std::to_string(k.key));
        Drawing d;
        d.opening = k.opening, d.openingKey = k.openingKey, d.naturals = k.naturals, d.key = k.key;
        store::ScoreHeader* header = store::AllocScoreHeader();
        store::ScoreContext* ctx = store::InitNewScore(header);
        {
            model::ScoreModel engine(header, ctx);
            PageAnalysis a = analysePageImage(drawPage(d));
            ASSERT_EQ(a.report.outcome, PageOutcome::Recognized) << a.report.detail;
            ASSERT_TRUE(writeAnalysedPage(engine, a, nullRecognitionHooks(), true, {}, {}));
            const StaffContent c = contentOf(engine);
            ASSERT_EQ(c.stems.size(), std::size(kNotesX)) << "a natural read as a stem";
            EXPECT_EQ(c.rests, 0) << "a natural read as a rest";
            ASSERT_EQ(c.keys.size(), 2u);
            EXPECT_EQ(c.keys[0].first, k.openingKey);
            EXPECT_EQ(c.keys[1].first, k.key);
            EXPECT_GT(c.keys[1].second, c.stems[1]);
            EXPECT_LT(c.keys[1].second, c.stems[2]);
        }
        store::DestroyScoreHeader(header);
        store::SetWorkingResolution(300);
    }
}

}  // namespace
}  // namespace recognition::score
