// Arpeggio strokes chained into groups and written before the columns right of them.
#include <gtest/gtest.h>

#include "platform/memory_blocks.h"
#include "recognition/signs/localizer/arpeggio_collector.h"
#include "score_fixture.h"
#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/score_tree.h"
#include "store/stream_steps.h"
#include "store/stream_validator.h"

namespace recognition::signs {
namespace {

using store::testing::ScoreFixture;
using store::testing::TestStem;

// Two staves whose lines lie where the score fixture's staves stand: tops at 300 and 500, 100 high,
// from x 150 to 2330.
page::StaveSystemList fixtureStaves() {
    page::StaveSystemList list;
    for (int top : {300, 500}) {
        page::StaveGeometry g;
        g.spacing = 25, g.leftX = 150, g.rightX = 2330, g.pointCount = 2;
        for (int p = 0; p < 2; ++p) {
            g.points[std::size_t(p)].x = p ? 2330 : 150;
            for (int k = 0; k < 5; ++k) g.points[std::size_t(p)].y[std::size_t(k)] = top + 25 * k;
        }
        list.staves.push_back(g);
    }
    return list;
}

TEST(ArpeggioCollector, StrokesThatContinueOneAnotherFormOneGroup) {
    const page::StaveSystemList staves = fixtureStaves();
    ArpeggioCollector c;
    // 3 wide and 20 tall, the second 4 rows under the first: the tolerance is 6 after each.
    EXPECT_TRUE(c.addStroke({400, 310, 403, 330}, 0, staves));
    EXPECT_DOUBLE_EQ(c.tolerance(), 6);
    EXPECT_TRUE(c.addStroke({400, 334, 403, 354}, 0, staves));
    EXPECT_DOUBLE_EQ(c.tolerance(), 6);
    // One above the first group's top, at a left x 6 away (not within the tolerance): a group of its own.
    EXPECT_TRUE(c.addStroke({406, 286, 409, 306}, 0, staves));
    ASSERT_EQ(c.groups().size(), 2u);
    EXPECT_EQ(c.groups()[0].box, (Rect{400, 310, 403, 354}));
    EXPECT_EQ(c.groups()[0].firstStave, 0);
    EXPECT_EQ(c.groups()[0].lastStave, 0);
    // A stroke of the lower stave reaching up past the upper stave's bottom line, and one of the
    // upper stave reaching below the lower's top line, span both.
    EXPECT_TRUE(c.addStroke({800, 380, 803, 560}, 1, staves));
    EXPECT_TRUE(c.addStroke({900, 320, 903, 520}, 0, staves));
    for (std::size_t k : {2u, 3u}) {
        EXPECT_EQ(c.groups()[k].firstStave, 0);
        EXPECT_EQ(c.groups()[k].lastStave, 1);
    }
    c.reset();
    EXPECT_TRUE(c.groups().empty());
}

struct ArpeggioScore {
    ScoreFixture score;
    page::StaveSystemList staves = fixtureStaves();
    ArpeggioScore() { score.build(1, 1, 1, 2); }
    // A column at staff x 300 (page x 446..454) with one stem, in staff `staff`.
    void column(int staff, int stemTop, int stemBottom) {
        score.selectStaff(0, 0, 0, 0, staff);
        score.addColumn(0, 300, {TestStem{0x08, {300, std::int16_t(stemTop), 303, std::int16_t(stemBottom)}, {130}}});
    }
    // The 'arpg' records of a staff, and whether its stems are flagged.
    std::vector<store::ArpeggioRec> arpeggios(int staff, int& flaggedStems) {
        score.selectStaff(0, 0, 0, 0, staff);
        std::vector<store::ArpeggioRec> out;
        flaggedStems = 0;
        const store::StaffBlockRef b = score.staff(0);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
            if (store::streams::tagAt(b, off, store::tagWord("arpg"))) out.emplace_back(b.record(off));
            if (store::streams::tagAt(b, off, store::tagWord("stem")) && (b.record(off)[27] & 0x80)) ++flaggedStems;
        }
        return out;
    }
    int emit(ArpeggioCollector& c) {
        score.selectStaff(0, 0, 0, 0, 0);
        return emitArpeggios(c, *score.ctx, 0);
    }
    // Every staff block still passes the stream validator.
    bool valid() {
        bool ok = true;
        store::forEachStaffBlock(*score.ctx, [&](const store::StaffPlace& place) {
            platform::BlockLock lock(place.handle);
            const auto* data = static_cast<const std::uint8_t*>(lock.data());
            const std::size_t size = std::size_t(data[34] | data[35] << 8);
            ok = ok && store::validateStaffBlock({data, size});
        });
        return ok;
    }
};

TEST(ArpeggioCollector, AGroupIsWrittenBeforeTheColumnRightOfIt) {
    ArpeggioScore s;
    s.column(0, 20, 90);
    ArpeggioCollector c;
    // Right edge 436: the column's left (446) lies 10 from it, within 1.5 tolerances (18).
    c.addStroke({430, 310, 436, 395}, 0, s.staves);
    EXPECT_EQ(s.emit(c), 1);
    int flagged = 0;
    const std::vector<store::ArpeggioRec> a = s.arpeggios(0, flagged);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].box(), (store::ShortRect{280, 10, 286, 95}));
    EXPECT_NE(a[0].linkId(), 0);
    EXPECT_EQ(a[0].firstStaff(), 0);
    EXPECT_EQ(a[0].lastStaff(), 0);
    EXPECT_EQ(flagged, 1);
    // It stands inside the column, before its stem.
    EXPECT_EQ(s.score.tags(0), "sbeg vrte arpg stem not~ send");
    EXPECT_TRUE(c.groups().empty());
}

TEST(ArpeggioCollector, AGroupThroughTwoStavesIsWrittenInBothOrCollapsesOntoOne) {
    for (const bool lowerColumn : {true, false}) {
        SCOPED_TRACE(lowerColumn ? "a column in both staves" : "a column in the upper staff only");
        ArpeggioScore s;
        s.column(0, 20, 90);
        if (lowerColumn) s.column(1, 20, 90);
        ArpeggioCollector c;
        c.addStroke({430, 310, 436, 590}, 0, s.staves);
        EXPECT_EQ(s.emit(c), lowerColumn ? 2 : 1);
        EXPECT_TRUE(s.valid());
        int flaggedUpper = 0, flaggedLower = 0;
        const std::vector<store::ArpeggioRec> upper = s.arpeggios(0, flaggedUpper);
        const std::vector<store::ArpeggioRec> lower = s.arpeggios(1, flaggedLower);
        ASSERT_EQ(upper.size(), 1u);
        ASSERT_EQ(lower.size(), lowerColumn ? 1u : 0u);
        EXPECT_EQ(upper[0].firstStaff(), 0);
        EXPECT_EQ(upper[0].lastStaff(), lowerColumn ? 1 : 0);
        if (lowerColumn) {
            EXPECT_EQ(lower[0].linkId(), upper[0].linkId());
            EXPECT_EQ(lower[0].firstStaff(), 0);
            EXPECT_EQ(lower[0].lastStaff(), 1);
            EXPECT_EQ(flaggedLower, 1);
        }
    }
}

TEST(ArpeggioCollector, NothingIsWrittenBesideAColumnWhoseStemsItDoesNotReach) {
    struct Case {
        const char* what;
        Rect stroke;
    };
    const Case cases[] = {
        {"the stem lies below the stroke", {430, 310, 436, 335}},
        {"the column starts too far right", {400, 310, 406, 395}},
        {"the stroke stands right of the column", {460, 310, 466, 395}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ArpeggioScore s;
        s.column(0, 60, 95);
        ArpeggioCollector c;
        c.addStroke(k.stroke, 0, s.staves);
        EXPECT_EQ(s.emit(c), 0);
        int flagged = 0;
        EXPECT_TRUE(s.arpeggios(0, flagged).empty());
        EXPECT_EQ(flagged, 0);
    }
}

}  // namespace
}  // namespace recognition::signs
