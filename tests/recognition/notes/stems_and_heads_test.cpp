// Stem candidates, beam lines, head shapes and chord analysis on drawn staves.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "recognition/common/zone_bands.h"
#include "recognition/notes/stem_candidates.h"
#include "recognition/notes/stem_record.h"
#include "recognition/notes/note_drawing.h"

namespace recognition::notes {
namespace {

using test_notes::NotePage;

std::vector<Rect> collectAll(NotePage& p) {
    StemCandidateCollector c;
    c.setStave(1);
    common::ZoneBands bands;
    common::computeStaveBand({nullptr, &p.geometry, nullptr}, p.runs.height, bands);
    c.collect(nullptr, p.geometry, nullptr, bands, p.metrics.columnPeak, p.runs);
    c.pruneContained();
    return c.candidates();
}

TEST(StemCandidates, LengthWidthAndGaps) {
    NotePage p;
    // Below the stave (bottom line at 280): strokes in rows from 300.
    p.stem(100, 300, 320);      // exactly one spacing: refused
    p.stem(150, 300, 321);      // one pixel longer: a stem
    p.drawn.fill(200, 300, 206, 340);  // as wide as the width limit (6): refused
    p.drawn.fill(250, 300, 255, 340);  // 5 wide: a stem
    p.stem(300, 300, 320), p.stem(300, 326, 360);  // a gap of 6 rows (0.3 spacing) is bridged
    p.stem(350, 300, 330), p.stem(350, 337, 370);  // 7 rows: two strokes
    p.finish();
    const std::vector<Rect> got = collectAll(p);
    std::vector<std::pair<int, int>> found;  // (left, length)
    for (const Rect& r : got) found.push_back({r.left, r.height()});
    const std::vector<std::pair<int, int>> expected = {{350, 33}, {350, 30}, {300, 60}, {250, 40}, {150, 21}};
    EXPECT_EQ(found, expected);
}

TEST(StemCandidates, ListIsCappedAndOrdered) {
    StemCandidateCollector c;
    for (int i = 0; i < kMaxStemCandidates; ++i) ASSERT_TRUE(c.addCandidate({10 * i, 0, 10 * i + 3, 50}));
    EXPECT_FALSE(c.addCandidate({5, 0, 8, 50}));
    EXPECT_EQ(int(c.candidates().size()), kMaxStemCandidates);
    EXPECT_EQ(c.candidates().front().left, 10 * (kMaxStemCandidates - 1));
    EXPECT_EQ(c.candidates().back().left, 0);
    StemCandidateCollector m;
    m.addCandidate({100, 10, 103, 60});
    m.addCandidate({101, 12, 104, 62});  // tops and bottoms within a fifth: one candidate
    ASSERT_EQ(m.candidates().size(), 1u);
    EXPECT_EQ(m.candidates()[0], (Rect{100, 10, 104, 62}));
}

TEST(BeamLines, StackCountAndShortFits) {
    NotePage p;
    p.drawn.fill(100, 100, 300, 128);  // three beams of 8 with their 2-pixel gaps closed: one run of 28
    p.finish();
    p.metrics.setBeamThickness(8);
    std::vector<int> edge(200, 100);
    int n = 150;
    BeamLine line;
    ASSERT_TRUE(measureBeamStack(100, 1, n, edge, p.metrics, line));
    EXPECT_EQ(line.beamCount, 3);
    EXPECT_EQ(line.thickness, 9);
    int shortN = 16;
    BeamLine flat;
    EXPECT_TRUE(fitBeamLine(100, 1, shortN, edge, p.metrics, flat));
    EXPECT_EQ(flat.slope, 0);
    EXPECT_EQ(shortN, 16);
    double slope = 1, intercept = 1;
    fitLineLeastSquares(5, 0, 4, edge, slope, intercept);  // all x equal
    EXPECT_EQ(slope, 0);
    EXPECT_EQ(intercept, 0);
}

// The shortest run that counts as a beam follows the line spacing (and the stroke width), not the
// head width: a thin single beam under wide heads is still one beam.
TEST(BeamLines, AThinBeamCountsWhateverTheHeadWidth) {
    NotePage p;
    p.drawn.fill(100, 100, 300, 109);  // one beam, 9 thick, at spacing 20
    p.finish();
    p.metrics.setBeamThickness(9);
    for (int headWidth : {20, 30, 44}) {
        p.metrics.sideHead = {headWidth, 1, headWidth};
        std::vector<int> edge(200, 100);
        int n = 150;
        BeamLine line;
        ASSERT_TRUE(measureBeamStack(100, 1, n, edge, p.metrics, line)) << headWidth;
        EXPECT_EQ(line.beamCount, 1);
        EXPECT_EQ(line.thickness, 9);
    }
}

// A stack of k beams holds k beam thicknesses and the gaps between them. A single beam that a
// scan has thickened well past the stave's first guess of the thickness stays one beam, while two
// beams of that guess whose gap closed still count two.
TEST(BeamLines, AThickenedBeamIsOneBeamNotTwoThinOnes) {
    struct Case {
        int run, beams, thickness;
    };
    const Case cases[] = {{14, 1, 14}, {15, 1, 15}, {17, 2, 8}, {26, 3, 8}};
    for (const Case& c : cases) {
        NotePage p;
        p.drawn.fill(100, 100, 300, 100 + c.run);
        p.finish();
        p.metrics.setBeamThickness(8);
        std::vector<int> edge(200, 100);
        int n = 150;
        BeamLine line;
        ASSERT_TRUE(measureBeamStack(100, 1, n, edge, p.metrics, line)) << c.run;
        EXPECT_EQ(line.beamCount, c.beams) << c.run;
        EXPECT_EQ(line.thickness, c.thickness) << c.run;
    }
}

TEST(BeamLines, TraceFollowsASlopedBeamFromAStem) {
    NotePage p;
    p.drawn.sloped(300, 500, 120, 0.1, 9);  // a beam over the stave, 9 thick, falling to the right
    p.stem(297, 120, 240);
    p.finish();
    StemRecord s;
    s.stemBox = {297, 120, 300, 240};
    ASSERT_TRUE(s.fitEndBeamLines(p.metrics));
    const BeamLine& b = s.beamLines[0];
    ASSERT_TRUE(b.valid);
    EXPECT_NEAR(b.slope, 0.1, 0.02);
    EXPECT_EQ(b.beamCount, 1);
    EXPECT_NEAR(b.thickness, 9, 1);
    EXPECT_FALSE(s.beamLines[1].valid);
}

// The beams counted at the bottom end of a down stem. A stave line touching the inner edge of a
// single beam makes one dark band with the beam's top rows, which is no second beam, in thin print
// and in thick; a real second beam counts, also with a stave line running through it.
TEST(BeamLines, AStaveLineTouchingABeamIsNoSecondBeam) {
    struct {
        const char* name;
        int lineThickness;
        bool secondBeam;
        int beams;
    } cases[] = {
        {"thin_line_on_one_beam", 2, false, 1},
        {"thick_line_on_one_beam", 5, false, 1},
        {"thin_line_through_the_second_beam", 2, true, 2},
        {"thick_line_through_the_second_beam", 5, true, 2},
    };
    constexpr int kBeam = 9, kGap = 4, kStemX = 500;
    for (const auto& c : cases) {
        NotePage p;
        const int lineY = int(p.stave.lineY(3, kStemX));
        const int lineTop = lineY - c.lineThickness / 2, lineBottom = lineTop + c.lineThickness;
        for (int k = 0; k < 5; ++k) {
            const int y = int(p.stave.lineY(k, kStemX)) - c.lineThickness / 2;
            p.drawn.fill(50, y, 950, y + c.lineThickness);
        }
        // The outer beam hangs from the line, or lies below a second beam that the line runs through.
        const int outerTop = c.secondBeam ? lineTop - 2 + kBeam + kGap : lineBottom;
        p.drawn.fill(420, outerTop, 580, outerTop + kBeam);
        if (c.secondBeam) p.drawn.fill(420, outerTop - kGap - kBeam, 580, outerTop - kGap);
        p.stem(kStemX, 150, outerTop + kBeam);
        p.finish();
        common::initStaveMetrics(p.metrics, p.geometry, p.runs, common::initialSideHeadWidth(80),
                                common::initialHeadWidth(80), false, 3, 5 * c.lineThickness);
        p.metrics.trBuf = p.buffers.get();
        p.metrics.setBeamThickness(kBeam);
        StemRecord s;
        s.stemBox = {kStemX, 150, kStemX + 3, outerTop + kBeam};
        ASSERT_TRUE(s.attachBeamEnd(outerTop, 420, 580, kBeam, 0, 1)) << c.name;
        s.traceEndStrokes(1, p.metrics);
        EXPECT_EQ(s.ends[1].leftCount, c.beams) << c.name;
        EXPECT_EQ(s.ends[1].rightCount, c.beams) << c.name;
    }
}

TEST(HeadShapes, SolidBoxesAndNarrowBoxes) {
    NotePage p;
    p.drawn.fill(400, 300, 423, 318);  // black, about a head wide
    p.drawn.fill(600, 300, 610, 318);  // narrower than 3/4 of its height
    p.finish();
    std::vector<int> profile(40);
    NoteHeadRecord h;
    h.box = {400, 300, 423, 318};
    page::verticalProjection(h.box, std::span<int>(profile).first(23), p.runs);
    EXPECT_TRUE(h.filledHeadTest(std::span<int>(profile).first(23), p.metrics));
    EXPECT_EQ(h.score, 1);
    NoteHeadRecord narrow;
    narrow.box = {600, 300, 610, 318};
    page::verticalProjection(narrow.box, std::span<int>(profile).first(10), p.runs);
    // Solid, but narrower than three quarters of its height: never a head.
    narrow.box = {600, 300, 612, 318};
    EXPECT_FALSE(narrow.filledHeadTest(std::span<int>(profile).first(12), p.metrics));
}

// A chord drawn on the stave: heads at `steps` on the given sides of one stem.
struct ChordCase {
    const char* name;
    bool down;
    std::vector<std::pair<int, bool>> heads;  // (step, left of stem)
    bool filled;
};

class ChordAnalysis : public ::testing::TestWithParam<ChordCase> {};

TEST_P(ChordAnalysis, FindsTheDrawnHeads) {
    const ChordCase& c = GetParam();
    NotePage p;
    const int stemX = 500;
    int top = 1000, bottom = 0;
    for (auto [step, left] : c.heads) {
        const double cx = left ? stemX - 11 : stemX + 14;  // touching the stem
        p.head(cx, step, c.filled);
        // Its ledger lines, a little wider than the head.
        for (int l = 126; l >= step; l -= 2) p.drawn.fill(int(cx) - 18, int(p.stepY(l)), int(cx) + 18, int(p.stepY(l)) + 2);
        for (int l = 138; l <= step; l += 2) p.drawn.fill(int(cx) - 18, int(p.stepY(l)), int(cx) + 18, int(p.stepY(l)) + 2);
        top = std::min(top, int(p.stepY(step)));
        bottom = std::max(bottom, int(p.stepY(step)));
    }
    if (c.down) p.stem(stemX, top, bottom + 70);
    else p.stem(stemX, top - 70, bottom + 2);
    p.finish();
    StemRecord s;
    s.stemBox = c.down ? Rect{stemX, top, stemX + 3, bottom + 70} : Rect{stemX, top - 70, stemX + 3, bottom + 2};
    ASSERT_TRUE(s.analyseChord(p.metrics)) << c.name << "\n" << dump(s);
    EXPECT_EQ(s.down, c.down) << c.name;
    EXPECT_EQ(s.filled, c.filled) << c.name;
    std::vector<int> steps, expected;
    for (int k = 0; k < s.headCount; ++k) steps.push_back(s.heads[std::size_t(s.headOrder[std::size_t(k)])].step);
    for (auto [step, left] : c.heads) expected.push_back(step);
    std::sort(expected.rbegin(), expected.rend());
    EXPECT_EQ(steps, expected) << c.name;
}

const ChordCase kChords[] = {
    {"one filled head in a space, stem up", false, {{131, true}}, true},
    {"one filled head on a line, stem down", true, {{134, false}}, true},
    {"triad in spaces, stem up", false, {{129, true}, {131, true}, {133, true}}, true},
    {"second on alternate sides, stem up", false, {{130, true}, {131, false}}, true},
    {"ledger-line head below the stave", false, {{124, true}}, true},
};
INSTANTIATE_TEST_SUITE_P(Drawn, ChordAnalysis, ::testing::ValuesIn(kChords),
                         [](const ::testing::TestParamInfo<ChordCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// The chord analysis reads a page's stems twice, the second time through the answers of the head
// tests the first kept: the chords must come out as the tests themselves make them.
TEST_P(ChordAnalysis, KeptHeadTestsReadTheChordAgain) {
    const ChordCase& c = GetParam();
    NotePage p;
    const int stemX = 500;
    int top = 1000, bottom = 0;
    for (auto [step, left] : c.heads) {
        p.head(left ? stemX - 11 : stemX + 14, step, c.filled);
        top = std::min(top, int(p.stepY(step)));
        bottom = std::max(bottom, int(p.stepY(step)));
    }
    if (c.down) p.stem(stemX, top, bottom + 70);
    else p.stem(stemX, top - 70, bottom + 2);
    p.finish();
    StemRecord s;  // one record, as a stem of the page is read again in place
    auto analysed = [&](HeadTrialMemo* trials) {
        s.clear();
        s.stemBox = c.down ? Rect{stemX, top, stemX + 3, bottom + 70} : Rect{stemX, top - 70, stemX + 3, bottom + 2};
        const bool chord = s.analyseChord(p.metrics, false, trials);
        return std::to_string(chord) + dump(s);
    };
    const std::string plain = analysed(nullptr);
    HeadTrialMemo trials(p.runs);
    EXPECT_EQ(analysed(&trials), plain) << c.name;
    EXPECT_EQ(analysed(&trials), plain) << c.name << ", read again";
}

// A kept answer holds for the head widths it was tested with: a try of the same box where the
// stave's heads have grown wider is tested again.
TEST(HeadShapes, KeptAnswersHoldForTheirHeadWidths) {
    NotePage p;
    const int y = int(p.stepY(131));
    p.head(489, 131, false);  // hollow, left of the stem
    p.head(489, 127, true);   // filled, below it
    p.stem(500, y - 70, int(p.stepY(127)) + 2);
    p.finish();
    StemRecord stem;
    stem.stemBox = {500, y - 70, 503, int(p.stepY(127)) + 2};
    common::StaveMetrics wider = p.metrics;
    wider.sideHead.mean = 2 * p.metrics.sideHead.mean;
    wider.head.mean = 2 * p.metrics.head.mean;
    ASSERT_GT(stem.makeHeadTries(p.metrics), 0);
    auto plain = [&](const HeadTry& t, common::StaveMetrics& m) {
        NoteHeadRecord h;
        Rect box = t.box;
        return h.testShape(t.side == 0, t.step, box, stem.stemBox, m);
    };
    int differing = 0;
    HeadTrialMemo trials(p.runs);
    for (int i = 0; i < stem.headTryCount; ++i) {
        const HeadTry& t = stem.headTries[std::size_t(i)];
        differing += plain(t, p.metrics) != plain(t, wider);
        for (common::StaveMetrics* m : {&p.metrics, &wider, &p.metrics}) {
            NoteHeadRecord h;
            Rect box = t.box;
            EXPECT_EQ(trials.testShape(stem, h, t.side == 0, t.step, box, *m), plain(t, *m))
                << "try " << i << ", head width " << m->head.mean;
        }
    }
    EXPECT_GT(differing, 0) << "the head width should decide a try";
}

TEST(ChordAnalysis, AHeadAtTheTopOfAnUpStemIsNoChord) {
    NotePage p;
    p.head(490, 133);
    const int y = int(p.stepY(133));
    p.stem(500, y - 2, y + 70);
    p.finish();
    StemRecord s;
    s.stemBox = {500, y - 2, 503, y + 70};
    EXPECT_FALSE(s.analyseChord(p.metrics));
    EXPECT_FALSE(s.valid);
}

// The note of a tempo mark above the stave ("quarter = 80") is a stemmed head out there with no
// ledger lines under it; the bars of its equals sign right of the stem are none either.
TEST(ChordAnalysis, AHeadOutsideTheStaveStandsOnLedgerLines) {
    struct Case {
        const char* name;
        int step;
        bool ledgers;
        bool chord;
    };
    const Case cases[] = {
        {"in the space above the stave", 137, false, true},
        {"above the first ledger line, with it", 139, true, true},
        {"above the first ledger line, an equals sign beside", 139, false, false},
        {"two ledger lines up, with them", 141, true, true},
        {"two ledger lines up, none", 141, false, false},
        {"under the second ledger line below, with them", 123, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage p;
        // Up stems above the stave, a down stem below it: the chord lies outside the stave.
        const int y = int(p.stepY(c.step));
        const bool up = c.step > 132;
        p.head(up ? 489 : 514, c.step);
        if (up) p.stem(500, y - 70, y + 2);
        else p.stem(500, y - 2, y + 70);
        if (c.ledgers) {
            const int x0 = up ? 471 : 496;
            for (int l = 138; l <= c.step; l += 2) p.drawn.fill(x0, int(p.stepY(l)), x0 + 36, int(p.stepY(l)) + 2);
            for (int l = 126; l >= c.step; l -= 2) p.drawn.fill(x0, int(p.stepY(l)), x0 + 36, int(p.stepY(l)) + 2);
        } else if (c.step > 137) {
            p.drawn.fill(512, y - 6, 532, y - 3);
            p.drawn.fill(512, y + 3, 532, y + 6);
        }
        p.finish();
        StemRecord s;
        s.stemBox = up ? Rect{500, y - 70, 503, y + 2} : Rect{500, y - 2, 503, y + 70};
        EXPECT_EQ(s.analyseChord(p.metrics), c.chord) << dump(s);
        if (c.chord) {
            ASSERT_EQ(s.headCount, 1);
            EXPECT_EQ(s.heads[0].step, c.step);
        }
    }
}

TEST(ChordAnalysis, ADotIsTakenOnceFromTheNeighbouringSpace) {
    NotePage p;
    p.head(490, 130);
    p.head(490, 132);
    const int y = int(p.stepY(130));
    p.stem(500, int(p.stepY(132)) - 70, y + 2);
    test_notes::drawEllipse(p.drawn, 525, p.stepY(131), 3.5, 3.5, true, 0);  // between the two heads
    p.finish();
    StemRecord s;
    s.stemBox = {500, int(p.stepY(132)) - 70, 503, y + 2};
    ASSERT_TRUE(s.analyseChord(p.metrics));
    ASSERT_EQ(s.headCount, 2);
    int dotted = 0;
    for (int k = 0; k < s.headCount; ++k) dotted += s.heads[std::size_t(k)].dotCount;
    EXPECT_EQ(dotted, 1);
}

// Duration dots stand right of the heads, in a head's own space or, for a head on a line, in the
// space above it. A dot in the space below a line head is not its dot, nor are the two dots of a
// repeat sign beside the middle line; a chord with heads in both those spaces keeps its own dots.
TEST(ChordAnalysis, DurationDotsBesideTheHeads) {
    struct {
        const char* name;
        std::vector<int> heads;  // steps, left of an up stem
        std::vector<int> dots;   // steps of dots right of the stem
        int dotted;              // heads with a dot
    } cases[] = {
        {"line head, dot in the space above", {130}, {131}, 1},
        {"space head, dot in its space", {131}, {131}, 1},
        {"line head, dot in the space below", {130}, {129}, 0},
        {"repeat dots beside a line head", {130}, {131, 133}, 0},
        {"repeat dots beside a space head", {131}, {131, 133}, 0},
        {"heads in both spaces with their dots", {131, 133}, {131, 133}, 2},
    };
    for (const auto& c : cases) {
        NotePage p;
        const int stemX = 500;
        int top = 1000, bottom = 0;
        for (const int step : c.heads) {
            p.head(stemX - 11, step);
            top = std::min(top, int(p.stepY(step)));
            bottom = std::max(bottom, int(p.stepY(step)));
        }
        p.stem(stemX, top - 70, bottom + 2);
        for (const int step : c.dots) test_notes::drawEllipse(p.drawn, stemX + 20, p.stepY(step), 3.5, 3.5, true, 0);
        p.finish();
        StemRecord s;
        s.stemBox = {stemX, top - 70, stemX + 3, bottom + 2};
        ASSERT_TRUE(s.analyseChord(p.metrics)) << c.name;
        int dotted = 0;
        for (int k = 0; k < s.headCount; ++k) dotted += s.heads[std::size_t(k)].dotCount > 0;
        EXPECT_EQ(dotted, c.dotted) << c.name;
    }
}

// Two voices on one stave, an up-stemmed chord over a down-stemmed one in the same column: the
// lower voice may put the dot of a line head in the space below it, and the two voices' dots
// either side of the middle line are no repeat sign.
TEST(ChordAnalysis, DotsOfTwoVoicesInOneColumn) {
    struct {
        const char* name;
        int upStep, downStep;      // the voices' heads (0: no upper voice)
        int upDot, downDot;        // steps of their dots right of the column (0: none)
        int upDotted, downDotted;  // expected
    } cases[] = {
        {"heads in the spaces beside the middle line", 133, 131, 133, 131, 1, 1},
        {"lower voice on the bottom line, dot below", 0, 128, 0, 127, 0, 1},
        {"lower voice on a line, dot above", 0, 130, 0, 131, 0, 1},
    };
    // The dots of the chord's head at `step`.
    auto dotsAt = [](const StemRecord& s, int step) {
        for (int k = 0; k < s.headCount; ++k)
            if (s.heads[std::size_t(k)].step == step) return s.heads[std::size_t(k)].dotCount;
        return -1;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage p;
        const int upX = 500, downX = 474;  // the up stem right of the column, the down stem left of it
        if (c.upStep) {
            p.head(upX - 11, c.upStep);
            p.stem(upX, int(p.stepY(c.upStep)) - 70, int(p.stepY(c.upStep)) + 2);
        }
        if (c.downStep) {
            p.head(downX + 14, c.downStep);
            p.stem(downX, int(p.stepY(c.downStep)) - 2, int(p.stepY(c.downStep)) + 70);
        }
        for (const int step : {c.upDot, c.downDot})
            if (step) test_notes::drawEllipse(p.drawn, upX + 20, p.stepY(step), 3.5, 3.5, true, 0);
        p.finish();
        if (c.upStep) {
            StemRecord up;
            up.stemBox = {upX, int(p.stepY(c.upStep)) - 70, upX + 3, int(p.stepY(c.upStep)) + 2};
            ASSERT_TRUE(up.analyseChord(p.metrics)) << dump(up);
            EXPECT_EQ(dotsAt(up, c.upStep), c.upDotted) << dump(up);
        }
        if (c.downStep) {
            StemRecord down;
            down.stemBox = {downX, int(p.stepY(c.downStep)) - 2, downX + 3, int(p.stepY(c.downStep)) + 70};
            ASSERT_TRUE(down.analyseChord(p.metrics)) << dump(down);
            EXPECT_EQ(dotsAt(down, c.downStep), c.downDotted) << dump(down);
        }
    }
}

}  // namespace
}  // namespace recognition::notes
