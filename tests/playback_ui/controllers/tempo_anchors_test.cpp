// Musical time from x between two anchors of a staff, and the tempo a tempo word gives.
#include <gtest/gtest.h>

#include "playback_ui/controllers/tempo_anchors.h"

namespace playback_ui {
namespace {

// Checks how an x between two anchors becomes a measure and an offset in it, and how a tempo
// word's value is limited. The table runs with a tolerance of 0, and one more call with 2 treats
// offsets 480 and 482 as the same time.
TEST(TempoAnchorsTest, XBetweenTwoAnchorsGivesItsMusicalTime) {
    const TempoAnchor barThree{3, 0, 100, 0, 960};
    const TempoAnchor columnInThree{3, 960, 500, 0, 960};
    const TempoAnchor halfThree{3, 480, 100, 0, 960};
    const TempoAnchor barFive{5, 0, 500, 1920, 960};
    struct Case {
        const char* what;
        TempoAnchor prev, next;
        int x;
        int measure;
        std::uint32_t dX;
    };
    // From offset 480 of measure 3 to the start of measure 5 are 480 + 960 = 1440 ticks; x 300 is
    // halfway from 100 to 500, so 720 are added and the result is measure 4, offset 240. Where the
    // anchors give no usable distance, the previous anchor's time comes back unchanged.
    const Case cases[] = {
        {"same measure, rounded", barThree, columnInThree, 300, 3, 480},
        {"left of the previous anchor", barThree, columnInThree, 50, 3, 0},
        {"across measures", halfThree, barFive, 300, 4, 240},
        {"anchors at one x", barThree, TempoAnchor{3, 960, 100, 0, 960}, 100, 3, 0},
        {"next anchor not later", halfThree, TempoAnchor{3, 480, 400, 0, 960}, 200, 3, 480},
        {"next anchor in an earlier measure", halfThree, TempoAnchor{2, 0, 400, 0, 960}, 200, 3, 480},
        {"previous measure without length", TempoAnchor{3, 480, 100, 0, 0}, barFive, 300, 3, 480},
    };
    for (const Case& c : cases) {
        const MusicalTime t = InterpolateTempoTime(c.prev, c.next, c.x, 0);
        EXPECT_EQ(t.measure, c.measure) << c.what;
        EXPECT_EQ(t.dX, c.dX) << c.what;
    }
    // Within the tolerance the next anchor counts as the same time.
    EXPECT_EQ(InterpolateTempoTime(halfThree, TempoAnchor{3, 482, 400, 0, 960}, 200, 2).dX, 480u);
}

TEST(TempoAnchorsTest, ATempoWordIsKeptWithinTwentyAndFourHundred) {
    EXPECT_EQ(TempoOfWord(500), 400);
    EXPECT_EQ(TempoOfWord(10), 20);
    EXPECT_EQ(TempoOfWord(96), 96);
}

}  // namespace
}  // namespace playback_ui
