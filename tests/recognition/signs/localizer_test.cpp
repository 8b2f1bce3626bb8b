// The localizer's stave slots, the stave measures and their accessors, the exceptions' texts.
#include <gtest/gtest.h>

#include "recognition/common/fuzzy_membership.h"
#include "recognition/common/loc_exc.h"
#include "recognition/common/stave_metrics.h"
#include "recognition/drawn_page.h"
#include "recognition/page/run_image.h"
#include "recognition/page/run_primitives.h"
#include "recognition/signs/localizer/page_localizer.h"

namespace recognition::signs {
namespace {

// Runs the callable and hands back the exception by value, so a test can check its kind, index or
// text afterwards. If nothing is thrown, the test is marked failed but goes on with a BadNum
// placeholder. An exception of another type is not caught here.
template <class F>
common::CLocExc caught(F&& f) {
    try {
        f();
    } catch (const common::CLocExc& e) {
        return e;
    }
    ADD_FAILURE() << "no CLocExc thrown";
    return common::CLocExc(common::LocExcKind::BadNum, -999);
}

TEST(LocExc, TextsNameTheKindAndItsNumbers) {
    EXPECT_EQ(common::CLocExc(common::LocExcKind::BadNumStave, 64).message(), "CLocExc_BadNumStave(64)");
    // With no numbers given, the text drops the brackets too.
    EXPECT_EQ(common::CLocExc(common::LocExcKind::NoMemory).message(), "CLocExc_NoMemory");
    EXPECT_EQ(common::CLocExc(common::LocExcKind::BadRect, 1, 2, 3, -4).message(), "CLocExc_BadRect(1,2,3,-4)");
    EXPECT_STREQ(common::CLocExc(common::LocExcKind::BadStaveParamsTrBufNum, 11).what(), "CLocExc_BadStaveParamsTrBufNum(11)");
}

TEST(PageLocalizer, StaveSlotsAreCreatedOnceAndBounded) {
    PageLocalizer l;
    const common::CLocExc e = caught([&] { l.getStave(64); });
    EXPECT_EQ(e.kind(), common::LocExcKind::BadNumStave);
    EXPECT_EQ(e.index(), 64);
    EXPECT_EQ(caught([&] { l.getStave(-1); }).kind(), common::LocExcKind::BadNumStave);
    StaveParams& first = l.getStave(0);
    EXPECT_EQ(l.staveCount(), 1);
    // Comparing addresses shows that a second request returns the existing slot rather than a
    // fresh one.
    EXPECT_EQ(&l.getStave(0), &first);
    EXPECT_EQ(l.staveCount(), 1);
    // Unlike getStave, staveAt doesn't create a missing slot but returns null.
    EXPECT_EQ(l.staveAt(1), nullptr);
}

TEST(PageLocalizer, ResetEmptiesSlotsListsAndLinks) {
    PageLocalizer l;
    l.getStave(0).metrics.head = {12, 1, 12};
    l.getStave(1).metrics.head = {15, 1, 15};
    // The head widths 12 and 15 average 13.5, and the expected 13 shows that the fraction is
    // dropped.
    EXPECT_EQ(l.meanHeadWidth(), 13);
    // Both links are set to 0 first, so that their return to 1 after the reset can be seen.
    l.getStaveLink(3) = {0, 0};
    l.clefs.addClef(0, {1, 2, 3, 4}, 1);
    l.reset();
    EXPECT_EQ(l.staveCount(), 0);
    // The check must use staveAt, since getStave would create the slot again.
    EXPECT_EQ(l.staveAt(0), nullptr);
    EXPECT_EQ(l.getStaveLink(3).linkedBelow, 1);
    EXPECT_EQ(l.getStaveLink(3).linkedAbove, 1);
    EXPECT_TRUE(l.clefs.empty());
    EXPECT_EQ(l.meanHeadWidth(), 0);
}

// A stave of height 80 (spacing 20) drawn on a page, with `points` sample points.
struct MeasuredStave {
    page::test_pages::DrawnPage drawn{600, 300, 300};
    page::PageRuns runs;
    page::StaveGeometry g;
    explicit MeasuredStave(int points, int lastX = 500) {
        page::test_pages::StaveDrawing{50, 550, 100, 20, 2, 0, {}}.draw(drawn);
        runs = *page::buildPageRuns(drawn.view()).runs;
        g.spacing = 20;
        g.leftX = 50;
        g.rightX = lastX;
        g.pointCount = points;
        for (int p = 0; p < points; ++p) {
            g.points[std::size_t(p)].x = p + 1 == points ? lastX : 50 + p * 100;
            for (int k = 0; k < 5; ++k) g.points[std::size_t(p)].y[std::size_t(k)] = 100 + 20 * k + (p + 1 == points ? 5 : 0);
        }
    }
};

// What the chord pass has read is whited on the masked page (a stem and its head, a rest, a pedal
// mark read between the staves), the staff lines through them come back, and ink nobody read stays;
// the page as printed is kept beside it.
TEST(PageLocalizer, TheMaskHidesWhatWasReadAndKeepsTheStaffLines) {
    page::test_pages::DrawnPage d(400, 300, 300);
    const page::test_pages::StaveDrawing st{20, 380, 100, 20, 2, 0, {}};
    st.draw(d);
    d.fill(100, 60, 103, 150);   // a stem
    d.fill(80, 140, 103, 157);   // its head
    d.fill(200, 121, 212, 150);  // a rest
    d.fill(150, 230, 190, 250);  // a pedal mark under the stave
    d.fill(300, 230, 320, 250);  // ink nobody read
    page::StaveSystemList staves;
    page::StaveGeometry g;
    g.spacing = 20, g.leftX = 20, g.rightX = 380, g.pointCount = 2;
    for (int p = 0; p < 2; ++p) {
        g.points[std::size_t(p)].x = p ? 380 : 20;
        for (int k = 0; k < 5; ++k) g.points[std::size_t(p)].y[std::size_t(k)] = int(st.lineY(k, 20));
    }
    staves.staves.push_back(g);
    const page::PageRuns runs = *page::buildPageRuns(d.view()).runs;
    PageLocalizer l;
    StaveParams& s = l.getStave(0);
    // The metrics hold plain pointers to the geometry and the runs, so both must outlive their use
    // by the localizer. The address is taken once the stave is in its list.
    s.metrics.geometry = &staves[0];
    s.metrics.page = &runs;
    s.metrics.staveHeight = 80;
    notes::StemRecord stem;
    stem.valid = true;
    stem.stemBox = stem.chordBox = {100, 60, 103, 150};
    stem.heads[0].start(129, {80, 140, 103, 157});
    stem.heads[0].leftOfStem = true;
    stem.headCount = 1;
    stem.sortHeadsBySide();
    s.insertStemAt(0, stem);
    l.rests.addRest(0, {200, 121, 212, 150}, 4);
    // The pedal mark is in none of the localizer's lists, so its box is passed to buildPageMask
    // separately.
    const Rect pedal{150, 230, 190, 250};
    page::PageRuns masked{runs.width, runs.height, runs.units, page::RunImage(), page::RunImage()};
    EXPECT_EQ(l.buildPageMask(d.view(), staves, masked, std::span(&pedal, 1)), 0);
    // Counts black pixels with the right and bottom edges left out, as the fills above do: the
    // unread block of 300-320 by 230-250 gives 20 * 20.
    auto inkIn = [&](const Rect& r, const page::PageRuns& on) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y) n += page::blackCountInSpan(r.left, r.right, page::rowRecordAt(y, on));
        return n;
    };
    // This box and the next two keep clear of the staff lines at 100, 120, 140 and 160, because
    // the lines restored there would count as ink.
    EXPECT_EQ(inkIn({100, 60, 103, 99}, masked), 0);    // the stem above the stave
    EXPECT_EQ(inkIn({80, 143, 103, 157}, masked), 0);   // the head between two lines
    EXPECT_EQ(inkIn({200, 123, 212, 139}, masked), 0);  // the rest between two lines
    EXPECT_EQ(inkIn(pedal, masked), 0);
    EXPECT_EQ(inkIn({300, 230, 320, 250}, masked), 20 * 20);
    EXPECT_EQ(inkIn(pedal, runs), 40 * 20);
    // Column 101 runs through the stem and head and column 206 through the rest, so these are
    // places where whiting the symbols could have cut the lines.
    for (const int x : {101, 206})
        for (int k = 0; k < 5; ++k) EXPECT_TRUE(l.mask.view().isBlack(x, int(st.lineY(k, x)))) << x << ' ' << k;
    // Once the guard is made, the same view shows the printed page. The point (206, 130) lies
    // inside the rest and between two lines, so it is black only there.
    common::SwapGuard printed(l.mask);
    EXPECT_TRUE(l.mask.view().isBlack(206, 130));
}

TEST(StaveMetrics, InitialBeamThicknessFollowsHeightAndHeavyBeams) {
    MeasuredStave s(3);
    common::StaveMetrics m;
    common::initStaveMetrics(m, s.g, s.runs, 23, 25, false, 3, 10);
    EXPECT_EQ(m.staveHeight, 80);
    EXPECT_EQ(m.beam.mean, 8);
    EXPECT_EQ(m.sideHead.mean, 23);
    EXPECT_EQ(m.head.mean, 25);
    // The lines drop 5 pixels between the first point at x 50 and the last at x 500.
    EXPECT_DOUBLE_EQ(m.slope, 5.0 / 450.0);
    common::initStaveMetrics(m, s.g, s.runs, 23, 25, true, 3, 10);
    EXPECT_EQ(m.beam.mean, 10);
}

TEST(StaveMetrics, FewSamplePointsKeepSlopeZero) {
    MeasuredStave one(1);
    common::StaveMetrics m;
    // One point gives no slope and the call throws, yet the metrics are already filled in by then,
    // as the checks below show.
    EXPECT_EQ(caught([&] { common::initStaveMetrics(m, one.g, one.runs, 20, 20, false, 3, 10); }).kind(),
              common::LocExcKind::BadStaveParamsCut);
    EXPECT_TRUE(m.initialised);
    EXPECT_EQ(m.slope, 0);
    EXPECT_EQ(m.head.mean, 20);
    // Both points lie at x 50 while their heights differ by 5. The slope must stay 0 instead of
    // being divided by a zero width, and here nothing is thrown.
    MeasuredStave sameX(2, 50);
    common::initStaveMetrics(m, sameX.g, sameX.runs, 20, 20, false, 3, 10);
    EXPECT_EQ(m.slope, 0);
}

TEST(StaveMetrics, MeasuresStrokesOfTheStave) {
    MeasuredStave s(3);
    page::test_pages::drawVertical(s.drawn, 200, 100, 180, 3);
    page::test_pages::drawVertical(s.drawn, 300, 100, 180, 3);
    // The runs built by the constructor don't contain the two strokes just drawn, so they must be
    // built again before measuring.
    s.runs = *page::buildPageRuns(s.drawn.view()).runs;
    const common::StaveStrokes st = common::measureStaveStrokes(s.g, s.runs);
    EXPECT_EQ(st.strokeWidth, 3);
    EXPECT_EQ(st.lineThickness, 2);
    // A column crossing five lines, each 2 pixels thick, holds 10 black pixels.
    EXPECT_EQ(st.columnPeak, 10);
}

TEST(StaveMetrics, RunningMeansAndBuffers) {
    common::StaveMetrics m;
    EXPECT_EQ(m.addHeadWidth(10), 10);
    // The mean of 10 and 13 is 11.5, which is rounded up here, whereas meanHeadWidth rounds down.
    EXPECT_EQ(m.addHeadWidth(13), 12);
    m.setBeamThickness(8);
    // A return of 0 means the measurement was refused, and the mean stays at 8.
    EXPECT_EQ(m.addBeamThickness(20, 4), 0);
    EXPECT_EQ(m.beam.mean, 8);
    EXPECT_EQ(m.addBeamThickness(12, 1), 11);  // (8 + 3 * 12 + 2) / 4
    // No buffers are attached yet, so even a valid number fails, with a different kind from a
    // number out of range.
    EXPECT_EQ(caught([&] { m.getTrBuf(0); }).kind(), common::LocExcKind::BadStaveParamsTrBuf);
    common::TrBuf buffers(100, 50);
    m.trBuf = &buffers;
    EXPECT_EQ(m.getTrBuf(4).size(), 400u);
    const common::CLocExc e = caught([&] { m.getTrBuf(11); });
    EXPECT_EQ(e.message(), "CLocExc_BadStaveParamsTrBufNum(11)");
    // Number 10 passes the range check that 11 fails, but there is no buffer behind it.
    EXPECT_EQ(caught([&] { m.getTrBuf(10); }).kind(), common::LocExcKind::BadStaveParamsTrBuf);
}

TEST(FuzzyMembership, TrapezoidEdgesAndWeights) {
    EXPECT_EQ(common::trapezoidMembership(0.75, 0.66, 0.75, 1.25, 1.5), 1);
    EXPECT_EQ(common::trapezoidMembership(1.25, 0.66, 0.75, 1.25, 1.5), 1);
    // Foot and shoulder coincide, so the edge is vertical, and a value right on it counts as full
    // membership.
    EXPECT_EQ(common::trapezoidMembership(0.5, 0.5, 0.5, 1, 1), 1);
    EXPECT_EQ(common::trapezoidMembership(0.5, 0.5 - 1e-7, 0.5 + 1e-7, 1, 1), 0.5);
    EXPECT_EQ(common::trapezoidMembership(2, 0, 0, 1, 1.5), 0);
    // Each entry holds a value, a weight and four corners. The last entry is no input: it receives
    // the result, here (1 * 1 + 3 * 0.5) / 4 = 0.625.
    common::FuzzyFeature f[3] = {{1.0, 1, 0, 1, 2, 3}, {0.5, 3, 0, 1, 2, 3}, {}};
    EXPECT_DOUBLE_EQ(common::averageTrapezoidMembership(f), (1 + 3 * 0.5) / 4);
    EXPECT_DOUBLE_EQ(f[2].membership, (1 + 3 * 0.5) / 4);
    // A lone entry is taken as the result slot, which leaves nothing to average, so the answer is
    // 0 although its value would have membership 1.
    common::FuzzyFeature only[1] = {{1.0, 1, 0, 1, 2, 3}};
    EXPECT_EQ(common::averageTrapezoidMembership(only), 0);
    // The weights add up to 0, and the result is 0 rather than a division by zero.
    common::FuzzyFeature weightless[2] = {{1.0, 0, 0, 1, 2, 3}, {}};
    EXPECT_EQ(common::averageTrapezoidMembership(weightless), 0);
}

}  // namespace
}  // namespace recognition::signs
