// The staves of a page prepared for the score: staff sizes, the line check and the grouping roles.
#include "recognition/page/score_staves.h"

#include <gtest/gtest.h>

#include <vector>

namespace recognition::page {
namespace {

StaveGeometry staveAt(int top, int spacing) {
    StaveGeometry st;
    st.spacing = spacing;
    st.leftX = 100;
    st.rightX = 2000;
    st.pointCount = 3;
    for (int i = 0; i < 3; ++i) {
        st.points[std::size_t(i)].x = 100 + 950 * i;
        for (int k = 0; k < 5; ++k) st.points[std::size_t(i)].y[std::size_t(k)] = top + k * spacing;
    }
    return st;
}

TEST(StaffSizes, CloseHeightsMakeOneSize) {
    struct Case {
        std::vector<int> heights, existing, added;
    };
    const Case cases[] = {
        {{80, 82}, {}, {80}},
        {{80, 100}, {}, {80, 100}},
        {{80, 100}, {100}, {80}},                 // a size the score has already is not added again
        {{62, 80}, {56, 60, 64, 68, 72, 76, 84, 88, 92, 96, 104, 108, 112, 116, 120}, {80}},  // 62 rounds to 64
        {{80}, {56, 60, 64, 68, 72, 76, 84, 88, 92, 96, 104, 108, 112, 116, 120, 124}, {}},   // the table is full
    };
    for (const Case& c : cases) EXPECT_EQ(pageStaffSizes(c.heights, c.existing), c.added);
    EXPECT_EQ(nearestStaffSize(82, {80, 100}), 0);
    EXPECT_EQ(nearestStaffSize(90, {80, 100}), 0);  // a tie goes to the first
    EXPECT_EQ(nearestStaffSize(90, {}), -1);
}

TEST(LineCheck, OneBadGapIsRepairedTwoDropTheStave) {
    StaveGeometry fine = staveAt(100, 20);
    EXPECT_EQ(checkStaveLines(fine, 4), LineCheck::Fine);
    StaveGeometry lowBottom = staveAt(100, 20);
    lowBottom.points[1].y[4] = 200;  // 40 below line 4 instead of 20
    EXPECT_EQ(checkStaveLines(lowBottom, 4), LineCheck::Repaired);
    EXPECT_EQ(lowBottom.points[1].y[4], 180);
    StaveGeometry twoBad = staveAt(100, 20);
    twoBad.points[2].y[2] = 163;  // the middle line 23 px low: both gaps around it are bad
    EXPECT_EQ(checkStaveLines(twoBad, 4), LineCheck::Dropped);
}

TEST(LineCheck, ADroppedStaveTakesItsBarlineRowsWithIt) {
    StaveSystemList list;
    for (int t = 0; t < 3; ++t) list.staves.push_back(staveAt(100 + 300 * t, 20));
    list[1].points[0].y[1] = 400 + 43;  // the second line 23 px low: two bad gaps
    list[0].systemLinks = kSystemJoinedBelow;
    list[1].systemLinks = kSystemJoinedAbove | kSystemJoinedBelow;
    list[2].systemLinks = kSystemJoinedAbove;
    PageBarlines tables;
    for (int t = 0; t < 3; ++t) {
        tables.onPage.row(t).append({500 + t, 0, 503 + t, 80, kBarThin});
        tables.space.row(t).append({700 + t, 0, 703 + t, 80, kBarThin});
    }
    EXPECT_EQ(dropBrokenStaves(list, tables, 4), 1);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list[1].firstPoint().y[0], 700);
    EXPECT_EQ(tables.onPage.row(1).entry(1).x0, 502);
    EXPECT_EQ(tables.space.row(1).entry(1).x0, 702);
    EXPECT_EQ(tables.onPage.row(2).header.end, 0);
    EXPECT_EQ(list[0].systemLinks & kSystemJoinedBelow, 0);
    EXPECT_EQ(list[1].systemLinks & kSystemJoinedAbove, 0);
}

TEST(Grouping, BracketBraceAndGrandStaffRoles) {
    StaveGeometry first, middle, last, alone;
    first.bracketLinks = 4;
    middle.bracketLinks = 12;
    last.bracketLinks = 8;
    EXPECT_EQ(staffGroupingBits(first), 3);
    EXPECT_EQ(staffGroupingBits(middle), 1);
    EXPECT_EQ(staffGroupingBits(last), 5);
    EXPECT_EQ(staffGroupingBits(alone), 0);
    first.braceLinks = first.grandStaffLinks = 4;
    EXPECT_EQ(staffGroupingBits(first), 3 | kGroupBraceMember | kGroupBraceFirst | kGroupGrandMember | kGroupGrandFirst);
}

}  // namespace
}  // namespace recognition::page
