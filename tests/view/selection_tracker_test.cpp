/*
 * Checks how a selection rectangle is hit and dragged with the mouse. The first test fixes what a
 * point hits on a resting rectangle; the second takes one tracker through several drags, each a
 * Begin, one or more Track calls and an End. The rectangle left by one drag is the start of the
 * next move, so the order of the blocks matters.
 */
#include <gtest/gtest.h>

#include "view/selection_tracker.h"

namespace view {
namespace {

TEST(SelectionTracker, HitTestFindsEdgesCornersAndInsideWithinSixteenPixels) {
    SelectionTracker t;
    t.SetRect({100, 100, 300, 200});
    struct Case {
        int x, y, kind;
    };
    // The reach is half-open: 100 - 16 = 84 still hits the left edge and 83 misses, while 300 + 16
    // = 316 already misses the right one.
    const Case cases[] = {
        {84, 150, kTrackLeft},         {83, 150, kTrackNone},  {315, 150, kTrackRight},     {316, 150, kTrackNone},
        {200, 84, kTrackTop},          {200, 83, kTrackNone},  {200, 215, kTrackBottom},    {200, 150, kTrackMove},
        {90, 90, kTrackTopLeft},       {310, 210, kTrackBottomRight}, {310, 90, kTrackTopRight}, {90, 210, kTrackBottomLeft},
    };
    for (const Case& c : cases) EXPECT_EQ(t.HitTest(c.x, c.y), c.kind) << c.x << "," << c.y;
    // A band under 32 pixels has no inside: never a move.
    t.SetRect({100, 100, 131, 300});
    for (int x = 100; x < 131; ++x) EXPECT_NE(t.HitTest(x, 200), kTrackMove) << x;
    t.SetRect({100, 100, 100, 300});
    EXPECT_EQ(t.HitTest(100, 200), kTrackNone) << "an empty band";
}

TEST(SelectionTracker, TracksEachHandleAndNormalisesAtTheEnd) {
    SelectionTracker t;
    EXPECT_EQ(t.Begin(200, 200, kTrackNone), kTrackBottomRight);
    t.Track(150, 120);
    t.Track(120, 100);  // up and to the left of the start
    EXPECT_EQ(t.HitTest(0, 0), kTrackBottomRight) << "tracking answers its own kind";
    EXPECT_EQ(t.End(true), 1);
    EXPECT_EQ(t.Rect().left, 120);
    EXPECT_EQ(t.Rect().top, 100);
    EXPECT_EQ(t.Rect().right, 200);
    EXPECT_EQ(t.Rect().bottom, 200);

    t.Begin(150, 150, kTrackMove);
    // Moves by (10, -5) from the press, so the corner 120, 100 left by the first drag becomes 130,
    // 95.
    t.Track(160, 145);
    EXPECT_EQ(t.Rect().left, 130);
    EXPECT_EQ(t.Rect().top, 95);
    t.End(false);

    // Freehand boxes the tracked points only: the press at 10, 10 does not pull the left edge
    // below 20.
    t.Begin(10, 10, kTrackFreehand);
    t.Track(20, 30);
    t.Track(25, 40);
    EXPECT_EQ(t.Rect().left, 20);
    EXPECT_EQ(t.Rect().bottom, 40);
    t.End(false);

    t.Begin(50, 50, kTrackNone);
    t.Track(50, 80);  // no width
    EXPECT_EQ(t.End(true), 0);
    EXPECT_TRUE(t.Rect().isEmpty());
    EXPECT_EQ(t.Rect().left, 50);
}

}  // namespace
}  // namespace view
