// Heads of a chord kept by one stave of a gap that stand on the other stave: marked for it, with
// their steps counted on it.
#include <gtest/gtest.h>

#include "recognition/notes/cross_stave_heads.h"

namespace recognition::notes {
namespace {

// A stave of spacing 20 whose top line lies at `top`, from x 50 to 950.
struct Stave {
    page::StaveGeometry geometry;
    StaveMetrics metrics;
    explicit Stave(int top) {
        geometry.spacing = 20, geometry.leftX = 50, geometry.rightX = 950, geometry.pointCount = 2;
        for (int p = 0; p < 2; ++p) {
            geometry.points[std::size_t(p)].x = p ? 950 : 50;
            for (int k = 0; k < 5; ++k) geometry.points[std::size_t(p)].y[std::size_t(k)] = top + 20 * k;
        }
        metrics.geometry = &geometry;
        metrics.staveHeight = 80;
    }
};

// A shared stem at x 400 with heads centred at the page y given (steps as the owner counts them).
StemRecord chord(std::initializer_list<std::pair<int, int>> heads) {
    StemRecord s;
    s.valid = true, s.shared = true;
    for (auto [y, step] : heads) s.addHead(step, {374, y - 9, 400, y + 9});
    s.wholeNote = false;
    s.stemBox = {400, 200, 403, 520};
    return s;
}

TEST(CrossStaveHeads, HeadsOnTheNeighbourAreMarkedWithItsSteps) {
    const Stave lower(400), upper(200);
    {
        // Kept by the upper stave: the head on the lower stave's second line becomes its step 134;
        // one beyond its lines and the top head stay.
        StemRecord s = chord({{270, 129}, {420, 114}, {500, 106}});
        splitHeadsBetweenStaves(s, StemRecord{}, lower.metrics, false);
        EXPECT_FALSE(s.shared);
        EXPECT_EQ(s.heads[0].stave, 0);
        EXPECT_EQ(s.heads[1].stave, 1);
        EXPECT_EQ(s.heads[1].step, 134);
        EXPECT_EQ(s.heads[2].stave, 0);
        EXPECT_EQ(s.heads[2].step, 106);
    }
    {
        // The copy's overlapping head gives the step; its last head is not consulted.
        StemRecord copy = chord({{421, 135}, {470, 129}});
        StemRecord s = chord({{270, 129}, {420, 114}});
        splitHeadsBetweenStaves(s, copy, lower.metrics, false);
        EXPECT_EQ(s.heads[1].step, 135);
    }
    {
        // Kept by the lower stave: the top head on the upper stave is marked -1, the bottom head stays.
        StemRecord s = chord({{260, 150}, {420, 134}});
        splitHeadsBetweenStaves(s, StemRecord{}, upper.metrics, true);
        EXPECT_EQ(s.heads[0].stave, -1);
        EXPECT_EQ(s.heads[0].step, 130);
        EXPECT_EQ(s.heads[1].stave, 0);
    }
    {
        // A single head is never moved.
        StemRecord s = chord({{420, 114}});
        splitHeadsBetweenStaves(s, StemRecord{}, lower.metrics, false);
        EXPECT_EQ(s.heads[0].stave, 0);
        EXPECT_FALSE(s.shared);
    }
}

}  // namespace
}  // namespace recognition::notes
