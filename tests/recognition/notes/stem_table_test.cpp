// The stem table of a stave and the bookkeeping of one stem's heads.
#include <gtest/gtest.h>

#include <functional>

#include "recognition/common/loc_exc.h"
#include "recognition/signs/localizer/stave_params.h"

namespace recognition::notes {
namespace {

using common::CLocExc;
using common::LocExcKind;
using signs::StaveParams;

// Runs the callable and hands back the kind of the CLocExc it throws; an exception of another type
// is not caught here and fails the test by itself.
LocExcKind kindOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const CLocExc& e) {
        return e.kind();
    }
    // ADD_FAILURE records the failure without leaving the function, so a value must still be
    // returned; BadNum only fills that place.
    ADD_FAILURE() << "no CLocExc";
    return LocExcKind::BadNum;
}

TEST(StemTable, IndexesAndCapacity) {
    StaveParams stave;
    // The table is still empty here: getStem checks its index against the 256 slots, not against
    // the count of stems.
    EXPECT_NO_THROW(stave.getStem(255));
    EXPECT_EQ(kindOf([&] { stave.getStem(256); }), LocExcKind::BadNumStem);
    EXPECT_EQ(kindOf([&] { stave.getStem(-1); }), LocExcKind::BadNumStem);
    // 254 calls here and one more below bring the count to 255, where newStem and insertStemByX
    // both stop, one short of the slots.
    for (int i = 0; i < 254; ++i) stave.newStem();
    EXPECT_NO_THROW(stave.newStem());
    EXPECT_EQ(stave.stemCount(), 255);
    EXPECT_EQ(kindOf([&] { stave.newStem(); }), LocExcKind::NoEmptyStem);
    StemRecord r;
    EXPECT_EQ(kindOf([&] { stave.insertStemByX(r); }), LocExcKind::NoEmptyStem);
    stave.insertStemAt(255, r);  // the 256th record may be filled once
    EXPECT_EQ(stave.stemCount(), 256);
    // Index 0 is within the count, so it is the full table that causes this refusal.
    EXPECT_EQ(kindOf([&] { stave.insertStemAt(0, r); }), LocExcKind::BadNumStem);  // a 257th is refused
}

TEST(StemTable, InsertByXKeepsDecreasingLeftAndRemoveClears) {
    StaveParams stave;
    // The bottoms become 40, 41, 42 and 43 in order of insertion, so equal lefts can be seen to
    // keep that order.
    for (int x : {50, 80, 80, 20}) {
        StemRecord r;
        r.stemBox = {x, 0, x + 3, 40};
        r.stemBox.bottom = 40 + stave.stemCount();  // tells the two 80s apart
        stave.insertStemByX(r);
        EXPECT_TRUE(r.shared);
    }
    ASSERT_EQ(stave.stemCount(), 4);
    EXPECT_EQ(stave.getStem(0).stemBox.left, 80);
    EXPECT_EQ(stave.getStem(0).stemBox.bottom, 41);
    EXPECT_EQ(stave.getStem(1).stemBox.bottom, 42);  // the later 80 second
    EXPECT_EQ(stave.getStem(2).stemBox.left, 50);
    EXPECT_EQ(stave.getStem(3).stemBox.left, 20);
    // With four stems, index 5 would leave slot 4 as a hole.
    EXPECT_EQ(kindOf([&] { stave.insertStemAt(5, StemRecord{}); }), LocExcKind::BadNumStem);
    stave.insertStemAt(4, StemRecord{});  // at count: appends
    EXPECT_EQ(stave.stemCount(), 5);
    stave.getStem(4).addHead(130, {0, 0, 10, 10});
    stave.removeStem(4);
    EXPECT_EQ(stave.stemCount(), 4);
    // Slot 4 now lies past the count but getStem still reaches it, which lets the test see that
    // removal reset the record, head included.
    EXPECT_TRUE(stave.getStem(4).filled);
    EXPECT_EQ(stave.getStem(4).headCount, 0);
    EXPECT_EQ(stave.getStem(4).heads[0].refinedKind, -1);
    // Unlike getStem, removeStem is bounded by the count, so the slot just read cannot be removed
    // again.
    EXPECT_EQ(kindOf([&] { stave.removeStem(4); }), LocExcKind::BadNumStem);
    common::TrBuf none;
    EXPECT_EQ(kindOf([&] { stave.addStemCandidates(none, {}); }), LocExcKind::BadStaveParams);
}

TEST(StemRecord, SeventeenthHeadIsRefused) {
    StemRecord s;
    for (int i = 0; i < kMaxHeads; ++i) s.addHead(120 + i, {0, 10 * i, 10, 10 * i + 8});
    EXPECT_EQ(kindOf([&] { s.addHead(140, {0, 0, 10, 8}); }), LocExcKind::NoEmptyNote);
    // The refused head must leave the count as it was.
    EXPECT_EQ(s.headCount, kMaxHeads);
    EXPECT_TRUE(s.wholeNote);
    EXPECT_EQ(kindOf([&] { s.getHead(16); }), LocExcKind::BadNumNote);
    EXPECT_EQ(kindOf([&] { s.removeHead(16); }), LocExcKind::BadNumNote);
}

TEST(StemRecord, HeadOrderMergesBothSidesRightFirstOnEqualSteps) {
    StemRecord s;
    const int steps[] = {133, 131, 132, 131};
    for (int i = 0; i < 4; ++i) {
        // The heads are written straight into the array, bypassing addHead, so headCount has to be
        // set by hand before sorting.
        s.heads[std::size_t(i)].start(steps[i], {0, 0, 1, 1});
        s.heads[std::size_t(i)].leftOfStem = i < 2;
    }
    s.headCount = 4;
    s.sortHeadsBySide();
    EXPECT_EQ(s.leftHeadCount, 2);
    EXPECT_EQ(s.rightHeadCount, 2);
    EXPECT_EQ(s.headOrder[0], 0);  // 133 left
    EXPECT_EQ(s.headOrder[1], 2);  // 132 right
    EXPECT_EQ(s.headOrder[2], 3);  // 131 right
    EXPECT_EQ(s.headOrder[3], 1);  // 131 left
    // The entry after the last head is -1.
    EXPECT_EQ(s.headOrder[4], -1);
}

TEST(StemRecord, DirectionFromEndsAndSides) {
    struct Case {
        const char* name;
        bool topStrokes, bottomStrokes;
        int left, right;
        bool down;
    };
    const Case cases[] = {
        {"strokes at both ends: up", true, true, 1, 0, false},
        {"no strokes, heads only right: down", false, false, 0, 2, true},
        {"no strokes, heads only left: up", false, false, 2, 0, false},
        {"strokes at the bottom: down", false, true, 1, 0, true},
    };
    for (const Case& c : cases) {
        StemRecord s;
        // The bool becomes a count of 0 or 1, and strokes on one side of an end are enough. In the
        // last case the heads lie only left, which alone would mean up, yet the bottom strokes
        // decide for down.
        s.ends[0].leftCount = c.topStrokes;
        s.ends[1].rightCount = c.bottomStrokes;
        s.leftHeadCount = c.left;
        s.rightHeadCount = c.right;
        s.setDirection();
        EXPECT_EQ(s.down, c.down) << c.name;
    }
}

}  // namespace
}  // namespace recognition::notes
