// Splitting, merging and the final check of chords built by hand.
#include <gtest/gtest.h>

#include "recognition/notes/stem_record.h"

namespace recognition::notes {
namespace {

// The side of the stem is passed in rather than worked out from the box, so a caller has to keep
// the two consistent.
NoteHeadRecord headAt(int step, Rect box, bool left, bool filled = true) {
    NoteHeadRecord h;
    h.start(step, box);
    h.leftOfStem = left;
    h.filled = filled;
    return h;
}

// Both boxes start as the bare stem; once the heads are copied and sorted, updateChordBox runs on
// them. Indices into heads therefore refer to the sorted order, and the list must fit the array.
// The stem direction is not set here, so tests that depend on it set down themselves.
StemRecord chord(Rect stem, std::vector<NoteHeadRecord> heads) {
    StemRecord s;
    s.stemBox = s.chordBox = stem;
    for (const NoteHeadRecord& h : heads) s.heads[std::size_t(s.headCount++)] = h;
    s.sortHeadsBySide();
    s.updateChordBox(true);
    s.valid = true;
    return s;
}

TEST(ChordChecks, SplitAtEqualStepsPutsTheRightHeadBelow) {
    common::StaveMetrics m;
    m.staveHeight = 80;
    // Both heads have step 129, so only their side of the stem (left ends at 100, right starts at
    // 103) can decide which chord each joins.
    StemRecord s = chord({100, 100, 103, 260}, {headAt(129, {78, 170, 100, 188}, true), headAt(129, {103, 172, 125, 190}, false)});
    StemRecord n;
    s.splitInto(n, m);
    ASSERT_EQ(s.headCount, 1);
    ASSERT_EQ(n.headCount, 1);
    EXPECT_TRUE(s.heads[0].leftOfStem);
    EXPECT_FALSE(n.heads[0].leftOfStem);
    EXPECT_FALSE(s.down);
    EXPECT_TRUE(n.down);
    // The two stems share no row: the lower one starts on the row after the upper one ends.
    EXPECT_EQ(n.stemBox.top, s.stemBox.bottom + 1);
}

TEST(ChordChecks, StemTooShortForItsHeadFails) {
    common::StaveMetrics m;
    m.staveHeight = 80;  // (3H + 4) / 8 = 30
    // The stem's lower end stays at row 100, the middle of the head's rows 92 to 108, and only its
    // top moves, so length is the stem box's height.
    auto upStem = [](int length) {
        return chord({100, 100 - length, 103, 100}, {headAt(131, {80, 92, 102, 108}, true)});
    };
    // The limit itself still fails: 244 / 8 truncates to 30, and 31 is the first length that
    // passes.
    StemRecord exact = upStem(30);
    EXPECT_TRUE(exact.failsStemCheck(m));
    StemRecord longer = upStem(31);
    EXPECT_FALSE(longer.failsStemCheck(m));
}

TEST(ChordChecks, MisplacedHeadsAndSeconds) {
    StemRecord single = chord({100, 50, 103, 110}, {headAt(131, {103, 95, 125, 111}, false)});
    single.down = false;
    EXPECT_TRUE(single.dropMisplacedHeads(nullptr));  // right of an up stem
    EXPECT_EQ(single.headCount, 0);
    // Neighbouring steps on the same side, with boxes sharing rows 108 to 114.
    StemRecord second = chord({100, 50, 103, 130}, {headAt(131, {78, 100, 100, 114}, true), headAt(130, {78, 108, 100, 122}, true)});
    second.down = false;
    EXPECT_TRUE(second.dropMisplacedHeads(nullptr));  // a second on one side keeps one head
    EXPECT_EQ(second.headCount, 1);
}

TEST(ChordChecks, DotsOfTheChordByMajority) {
    StemRecord s = chord({100, 50, 103, 160}, {headAt(129, {78, 140, 100, 156}, true), headAt(131, {78, 120, 100, 136}, true),
                                               headAt(133, {78, 100, 100, 116}, true)});
    s.heads[0].dotCount = 2, s.heads[1].dotCount = 2, s.heads[2].dotCount = 1;
    // Only this head has a dots box, so dotsRight can only come from its right edge, 130.
    s.heads[0].dotsBox = {110, 140, 130, 146};
    s.chooseDotCount();
    EXPECT_EQ(s.dotCount, 2);
    EXPECT_EQ(s.dotsRight, 130);
    // Counts carry over between the calls: they are now 1, 2, 1.
    s.heads[0].dotCount = 1;
    s.chooseDotCount();
    EXPECT_EQ(s.dotCount, 1);  // one head with two, two with one
    s.heads[2].dotCount = 2;
    s.heads[0].dotCount = 0;
    s.chooseDotCount();
    EXPECT_EQ(s.dotCount, 2);  // 0, 2, 2
}

TEST(ChordChecks, MergeResolvesAHeadSharedByTwoChords) {
    common::StaveMetrics m;
    m.staveHeight = 80;
    // Two up stems claiming the same head: the one with less evidence gives way.
    StemRecord p = chord({100, 40, 103, 140}, {headAt(131, {78, 125, 100, 141}, true)});
    // Nearly the same head box as p's, one column over, but a stem of 41 rows against 100.
    StemRecord q = chord({104, 100, 107, 141}, {headAt(131, {79, 125, 101, 141}, true)});
    p.down = q.down = false;
    // Starts at -1 so that a result of 0 proves the call wrote it.
    int out = -1;
    EXPECT_TRUE(p.mergeChords(q, out, m));
    EXPECT_EQ(out, 0);  // q, the short one, gives way
}

}  // namespace
}  // namespace recognition::notes
