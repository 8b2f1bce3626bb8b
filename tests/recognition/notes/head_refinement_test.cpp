// Column profiles and the refinement of head boxes.
#include <gtest/gtest.h>

#include "recognition/notes/column_profiles.h"
#include "recognition/notes/head_refinement.h"
#include "recognition/notes/note_drawing.h"

namespace recognition::notes {
namespace {

using test_notes::NotePage;

TEST(ColumnProfiles, EmptyRangesPeaksAndOverlaps) {
    NotePage p;
    p.drawn.fill(100, 100, 110, 110);   // a black block
    p.drawn.fill(200, 90, 203, 98);     // strokes just above and below a white row 100 of column 200..202
    p.drawn.fill(200, 103, 203, 112);
    p.finish();
    std::vector<int> out(8, -7);
    const ProfileRange empty = columnRunProfile(50, 50, 100, out, p.runs);
    EXPECT_EQ(empty.max, 0);
    EXPECT_EQ(empty.min, 4095);
    EXPECT_EQ(out[0], -7);
    const ProfileRange block = columnRunProfile(99, 102, 105, out, p.runs);
    EXPECT_EQ(block.max, 10);
    EXPECT_EQ(block.min, 0);
    const ProfileRange stroke = columnStrokeProfile(200, 201, 100, out, 1, 5, p.runs);
    EXPECT_EQ(stroke.max, 8 + 9);  // white at y: the runs just above and below are added
    const std::vector<int> peaks = {1, 5, 9, 4, 2, 6, 3};
    EXPECT_EQ(findPeakBackwards(peaks, 6, 5, 1), 1);  // the exact match, though 6 lies nearer the start
    EXPECT_EQ(findPeakBackwards(peaks, 6, 7, 2), 5);
    EXPECT_EQ(findPeakBackwards(peaks, 6, 20, 1), -1);
    EXPECT_EQ(rectOverlapPerMille({0, 10, 30, 20}, {10, 0, 20, 30}), 0);  // a plus sign: no corner inside
    EXPECT_EQ(rectOverlapPerMille({10, 10, 20, 20}, {0, 0, 30, 30}), 1000);
    EXPECT_EQ(unionShortRects({0, 5, 10, 8}, {3, 1, 4, 20}), (Rect{0, 1, 10, 20}));
}

TEST(HeadRefinement, HeadsThatFailEveryTestKeepTheirBoxes) {
    NotePage p;
    p.finish();
    std::vector<int> buffer(4000);
    Rect boxes[] = {{300, 150, 320, 165}, {300, 170, 320, 185}};
    int steps[] = {133, 131};
    NullHeadShapeScores none;
    EXPECT_FALSE(refineChordHeads(boxes, steps, buffer, p.geometry, p.runs, none));
    EXPECT_EQ(steps[0], 0);
    EXPECT_EQ(steps[1], 0);
    EXPECT_EQ(boxes[0], (Rect{300, 150, 133, 165}));  // the right edge holds the step
    EXPECT_EQ(boxes[1], (Rect{300, 170, 131, 185}));
}

// Scores every box, so that heads drawn on top of each other keep displacing each other.
class EveryBoxScores : public HeadShapeScores {
public:
    int first(const Rect& box, Rect& out, int, int, int, const page::PageRuns&) override { return out = box, 500; }
    int second(const Rect& box, Rect& out, int, int, int, const page::PageRuns&) override { return out = box, 400; }
    int third(const Rect& box, Rect& out, int, int, int, const page::PageRuns&) override { return out = box, 500; }
};

TEST(HeadRefinement, OverlappingHeadsEndWithinTheBound) {
    NotePage p;
    for (int k = 0; k < 6; ++k) test_notes::drawEllipse(p.drawn, 480 + 2 * k, p.stepY(131), 12, 9, k % 2 == 0);
    p.stem(500, 120, 260);
    p.finish();
    std::vector<int> buffer(4000);
    std::vector<Rect> boxes(6, Rect{500, int(p.stepY(131)) - 9, 0, int(p.stepY(131)) + 9});
    std::vector<int> steps = {131, 131, 131, 131, 131, 131};
    EveryBoxScores scores;
    int passes = 0;
    refineChordHeads(boxes, steps, buffer, p.geometry, p.runs, scores, &passes);
    EXPECT_LE(passes, kMaxRefinePasses);
    EXPECT_GE(passes, 1);
}

// Reads every box as a sharp.
class SharpScores : public HeadShapeScores {
public:
    int first(const Rect& box, Rect& out, int, int, int, const page::PageRuns&) override { return out = box, 500; }
    int second(const Rect&, Rect&, int, int, int, const page::PageRuns&) override { return 0; }
    int third(const Rect&, Rect&, int, int, int, const page::PageRuns&) override { return 0; }
};

// A sharp between a bar line and its head: the bar line spans the stave where it stands, which on a
// tilted stave is not where the stave starts, and must still be passed over as a full-height stroke
// rather than read as the sign; so too where the stave measures a row taller at its start than at
// the head, as scanned staves do.
TEST(HeadRefinement, SharpAfterABarLineOnATiltedStave) {
    const struct {
        double slope;
        int tallerAtStart;
    } cases[] = {{0.0, 0}, {-0.02, 0}, {0.02, 0}, {0.0, 1}, {-0.02, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "slope " << c.slope << " taller " << c.tallerAtStart);
        NotePage p(c.slope);
        const int bar = 640, sharpLeft = 658, headX = 700;
        for (int x = bar; x < bar + 3; ++x)
            p.drawn.fill(x, int(p.stave.lineY(0, x)) - 1, x + 1, int(p.stave.lineY(4, x)) + 2);
        const double yr = p.stave.lineY(1, headX) + NotePage::kSpacing / 2.0;  // the second space from the top
        test_notes::drawEllipse(p.drawn, headX, yr, 13, 9, true);
        p.stem(headX + 11, int(yr) - 70, int(yr));
        p.stem(sharpLeft + 5, int(yr) - 28, int(yr) + 32);
        p.stem(sharpLeft + 14, int(yr) - 32, int(yr) + 28);
        test_notes::strokeLine(p.drawn, sharpLeft, yr - 7, sharpLeft + 21, yr - 12, 6);
        test_notes::strokeLine(p.drawn, sharpLeft, yr + 12, sharpLeft + 21, yr + 7, 6);
        p.finish();
        p.geometry.points[0].y[4] += c.tallerAtStart;
        std::vector<int> buffer(4000);
        Rect boxes[] = {{headX - 13, int(yr) - 9, 0, int(yr) + 9}};
        int steps[] = {133};
        SharpScores scores;
        ASSERT_TRUE(refineChordHeads(boxes, steps, buffer, p.geometry, p.runs, scores));
        EXPECT_EQ(steps[0], kHeadKindPlain);
        EXPECT_GE(boxes[0].left, bar + 3);
        EXPECT_LE(boxes[0].right, headX - 13);
    }
}

// A sharp before a head over the stave, and between them the stem of another voice's chord in the
// stave, running down from just under the head: it does not part the head from its sign. A stroke
// that passes beside the head itself still does.
TEST(HeadRefinement, AStemBelowAHeadOverTheStaveDoesNotPartItFromItsSign) {
    for (auto [strokeTop, read] : {std::pair{182, true}, {150, false}}) {
        SCOPED_TRACE(testing::Message() << "stroke from row " << strokeTop);
        NotePage p;
        const int sharpLeft = 650, headX = 700;
        const double yr = p.stepY(139);
        test_notes::drawEllipse(p.drawn, headX, yr, 13, 9, true);
        p.stem(headX + 11, int(yr) - 70, int(yr));
        p.stem(681, strokeTop, 300);
        p.stem(sharpLeft + 5, int(yr) - 28, int(yr) + 32);
        p.stem(sharpLeft + 14, int(yr) - 32, int(yr) + 28);
        test_notes::strokeLine(p.drawn, sharpLeft, yr - 7, sharpLeft + 21, yr - 12, 6);
        test_notes::strokeLine(p.drawn, sharpLeft, yr + 12, sharpLeft + 21, yr + 7, 6);
        p.finish();
        std::vector<int> buffer(4000);
        Rect boxes[] = {{headX - 13, int(yr) - 9, 0, int(yr) + 9}};
        int steps[] = {139};
        SharpScores scores;
        EXPECT_EQ(refineChordHeads(boxes, steps, buffer, p.geometry, p.runs, scores), read);
        if (!read) continue;
        EXPECT_EQ(steps[0], kHeadKindPlain);
        EXPECT_LE(boxes[0].right, 681);
    }
}

}  // namespace
}  // namespace recognition::notes
