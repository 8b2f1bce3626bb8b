// The recognised-symbol lists: order, merges and limits.
#include <gtest/gtest.h>

#include "recognition/common/symbol_lists.h"

namespace recognition::common {
namespace {

TEST(SymbolLists, SortByStaveThenRightToLeft) {
    ClefList clefs;
    clefs.addClef(1, {50, 0, 60, 10}, 2);
    clefs.addClef(0, {100, 0, 110, 10}, 1);
    clefs.addClef(0, {500, 0, 510, 10}, 1);
    // Returns the number of entries. Stave 0 comes first with x 500 ahead of x 100, then stave 1,
    // although its clef was added first.
    EXPECT_EQ(clefs.sort(), 3);
    EXPECT_EQ(dumpList(clefs),
              "clef stave 0 500,0,510,10 code 1\nclef stave 0 100,0,110,10 code 1\nclef stave 1 50,0,60,10 code 2\n");
    // With three entries the last valid index is 2; index 3 throws.
    EXPECT_THROW(clefs.getItem(3), CLocExc);
}

TEST(SymbolLists, KeySignatureKeepsEightAccidentals) {
    KeySignatureList keys;
    std::vector<Rect> rects;
    // The eighth accidental spans x 70 to 78. The ninth, 80 to 88, is left out of both the count
    // and the joined rectangle, whose right edge stays at 78.
    for (int k = 0; k < 9; ++k) rects.push_back({10 * k, 5, 10 * k + 8, 30});
    keys.addKeySignature(2, false, rects);
    ASSERT_EQ(keys.count(), 1);
    EXPECT_EQ(keys.getItem(0).count, 8);
    EXPECT_EQ(keys.getItem(0).rect, (Rect{0, 5, 78, 30}));
    EXPECT_FALSE(keys.getItem(0).flats);
}

TEST(SymbolLists, TimeSignaturesOfOneSystemMerge) {
    TimeSignatureList times;
    times.addTimeSignature(false, 0, {0, 0, 5, 5}, 3, 4);  // no first stave yet: dropped
    EXPECT_TRUE(times.empty());
    times.addTimeSignature(true, 0, {10, 0, 20, 20}, 3, 4);
    times.addTimeSignature(false, 1, {10, 50, 20, 70}, 3, 4);
    times.addTimeSignature(false, 1, {10, 50, 20, 70}, 2, 4);  // differs, not first: dropped
    times.addTimeSignature(true, 2, {10, 100, 20, 120}, 3, 4);  // the same numbers: merged
    ASSERT_EQ(times.count(), 1);
    // Staves 0, 1 and 2 are counted, the dropped 2/4 is not, and the rectangle covers all three, y
    // 0 to 120.
    EXPECT_EQ(times.getItem(0).count, 3);
    EXPECT_EQ(times.getItem(0).rect, (Rect{10, 0, 20, 120}));
    // Different numbers flagged as first start a new entry, where the unflagged 2/4 above was
    // dropped.
    times.addTimeSignature(true, 3, {10, 150, 20, 170}, 6, 8);
    EXPECT_EQ(times.count(), 2);
}

TEST(SymbolLists, BarlinesStayInStaveThenXOrderAndGapStrokesOnce) {
    BarlineList bars;
    // No sort call follows: addBarline itself has to put each entry in its place.
    bars.addBarline(1, {300, 0, 302, 10});
    bars.addBarline(0, {500, 0, 502, 10});
    bars.addBarline(1, {100, 0, 102, 10});
    bars.addBarline(0, {200, 0, 202, 10});
    EXPECT_EQ(dumpList(bars),
              "stave 0 200,0,202,10\nstave 0 500,0,502,10\nstave 1 100,0,102,10\nstave 1 300,0,302,10\n");
    GapStrokeList gaps;
    gaps.addGapStroke(0, {10, 10, 50, 60});
    gaps.addGapStroke(0, {12, 9, 53, 64});  // every edge within 4 pixels: the same diagram
    // The left edge, 15 against 10, is 5 pixels off, one more than allowed, so this stroke gets
    // its own entry.
    gaps.addGapStroke(0, {15, 10, 50, 60});
    ASSERT_EQ(gaps.count(), 2);
    EXPECT_EQ(gaps.getItem(0).rect, (Rect{10, 10, 53, 63}));
    // The probe's bottom, 10, just meets the first entry's top. The second entry ends at x 50,
    // left of the probe. On a hit the probe is overwritten with the rectangle found.
    Rect probe{52, 0, 60, 10};
    EXPECT_TRUE(gaps.findOverlap(probe));  // touching edges count
    EXPECT_EQ(probe, (Rect{10, 10, 53, 63}));
    Rect away{100, 100, 110, 110};
    EXPECT_FALSE(gaps.findOverlap(away));
}

}  // namespace
}  // namespace recognition::common
