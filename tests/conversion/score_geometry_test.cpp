/*
 * Checks the page layout computed for a score and the height at which a key is drawn on its staff.
 * Layouts are computed from staff and measure counts plus optional fixed choices, then compared
 * with exact figures, a height bound and the limits that reject a score. The pitch checks pass an
 * AccidentalState from call to call, so their order matters: an accidental already written changes
 * the answer for the next note.
 */
#include <gtest/gtest.h>

#include "conversion/midi_to_score/score_geometry.h"
#include "conversion/midi_to_score/staff_pitch.h"

namespace conversion::midi_to_score {
namespace {

TEST(ScoreGeometry, AutomaticLayouts) {
    struct Case {
        int staves, measures;
        int m, s, pages, last, z;
    } cases[] = {
        {12, 100, 3, 1, 34, 1, 56},
        {2, 40, 3, 5, 3, 4, 72},
    };
    // The page figures follow from rounding up: 40 measures at 3 a system make 14 systems, and at
    // 5 a page these fill 3 pages with 4 on the last. The half space rounds down, so size 56 gives
    // 60 / 8 = 7.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.staves);
        const auto g = computeScoreGeometry({c.staves, c.measures, 16, 0, 0});
        EXPECT_EQ(g.verdict, GeometryVerdict::Fits);
        EXPECT_EQ(g.measuresPerSystem, c.m);
        EXPECT_EQ(g.systemsPerPage, c.s);
        EXPECT_EQ(g.pageCount, c.pages);
        EXPECT_EQ(g.systemsOnLastPage, c.last);
        EXPECT_EQ(g.staffSize, c.z);
        EXPECT_EQ(g.halfSpace, (c.z + 4) / 8);
        EXPECT_EQ(g.measureX.front(), 100);
        EXPECT_EQ(g.measureX.back(), 2449);
    }
}

TEST(ScoreGeometry, SystemsFitTheUsableHeight) {
    for (int n = 1; n <= 31; n += 3) {
        for (int measures : {1, 40, 149, 219, 400}) {
            const auto g = computeScoreGeometry({n, measures, 16, 0, 0});
            // Combinations that are refused have no layout to measure.
            if (g.verdict != GeometryVerdict::Fits) continue;
            const int height = g.systemsPerPage * (n * g.staffSize + (n - 1) * g.staffGap) +
                               (g.systemsPerPage - 1) * g.systemGap;
            // The bound leaves one staff size of slack beyond 2700.
            EXPECT_LE(height, 2700 + g.staffSize) << n << " staves, " << measures << " measures";
        }
    }
}

TEST(ScoreGeometry, LimitsAndTheSingleStaffPage) {
    EXPECT_EQ(computeScoreGeometry({32, 10, 16, 0, 0}).verdict, GeometryVerdict::TooManyStaves);
    EXPECT_EQ(computeScoreGeometry({31, 1000, 16, 0, 0}).verdict, GeometryVerdict::TooManyPages);
    // One staff and one system a page: no gap to shrink on the first page.
    const auto g = computeScoreGeometry({1, 8, 16, 4, 1});
    EXPECT_EQ(g.verdict, GeometryVerdict::Fits);
    EXPECT_EQ(g.systemsPerPage, 1);
    EXPECT_EQ(g.firstPageGapCut, 0);
    EXPECT_EQ(g.pageCount, 2);
    // Integer division makes this 208 / 9 = 23. The divisor is 5 * 2 - 1, which would be zero for
    // one staff and one system.
    EXPECT_EQ(firstPageGapCut(5, 2), (10 + 198) / 9);
}

TEST(StaffYOfKey, PositionsAndAccidentalsInFlatAndSharpKeys) {
    const int u = 7;
    AccidentalState none(0);
    EXPECT_EQ(staffYOfKey(77, 1, u, none).y, 0);  // F5: top line of a treble staff
    EXPECT_EQ(staffYOfKey(57, 2, u, none).y, 0);  // A3: top line of a bass staff
    // E4 lies eight staff steps below F5, so y grows downwards by u a step.
    EXPECT_EQ(staffYOfKey(64, 1, u, none).y, 8 * u);

    AccidentalState twoFlats(-2);
    const auto eFlat = staffYOfKey(63, 1, u, twoFlats);
    EXPECT_EQ(eFlat.accidental, kAccNone);
    EXPECT_EQ(eFlat.y, staffYOfKey(64, 1, u, none).y);
    const auto aFlat = staffYOfKey(68, 1, u, twoFlats);
    EXPECT_EQ(aFlat.accidental, kAccFlat);
    EXPECT_EQ(aFlat.y, staffYOfKey(69, 1, u, none).y);
    // The same key again needs no sign, because the call above recorded the flat in twoFlats.
    EXPECT_EQ(staffYOfKey(68, 1, u, twoFlats).accidental, kAccNone);
    EXPECT_EQ(staffYOfKey(80, 1, u, twoFlats).accidental, kAccFlat);  // another octave
    // The key signature flattens E, so a plain E needs a natural.
    EXPECT_EQ(staffYOfKey(64, 1, u, twoFlats).accidental, kAccNatural);

    AccidentalState oneSharp(1);
    // Key 63 was E flat above; in a sharp key it is written as D sharp, on the line or space of D.
    const auto dSharp = staffYOfKey(63, 1, u, oneSharp);
    EXPECT_EQ(dSharp.accidental, kAccSharp);
    EXPECT_EQ(dSharp.y, staffYOfKey(62, 1, u, none).y);
    EXPECT_EQ(staffYOfKey(66, 1, u, oneSharp).accidental, kAccNone);  // F sharp is in the key
}

}  // namespace
}  // namespace conversion::midi_to_score
