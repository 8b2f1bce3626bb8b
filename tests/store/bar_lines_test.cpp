/*
 * Checks that bar lines are inserted, restyled, deleted, merged and numbered alike across the
 * staves of a system. A fixture builds the score, an edit row is pointed at one staff, and the
 * store is called, with a page point where an edit is aimed at a place. Results are read back
 * through a row, as pairs of box left and measure number, or as the bytes of the whole score where
 * a refused call must have written nothing. A row shows one staff at a time, so it has to be
 * selected again before another staff is inspected.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "score_edits.h"
#include "score_fixture.h"
#include "store/bar_lines.h"
#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace store {
namespace {

using testing::ScoreFixture;
using testing::scoreBytes;

// Measures x from the staff's left edge and takes half the staff's height for y, so the point lies
// inside the given staff of the first system.
platform::Point page(int x, int staff = 0) {
    return {testing::kStaffLeft + x, testing::kSystemTop + staff * testing::kStaffPitch + testing::kStaffHeight / 2};
}

// Bar lines of row `row`'s staff: (box left, measure number).
std::vector<std::pair<int, int>> barLines(ScoreFixture& f, int row) {
    std::vector<std::pair<int, int>> out;
    StaffBlockRef b = f.staff(row);
    // The walk starts with the record at offset 0 and ends when nextTopLevel gives a negative
    // offset.
    for (int off = 0; off >= 0; off = streams::nextTopLevel(b, off))
        if (RecordTypeIndex(b.record(off)) == kTypeBarLine) {
            BarLineRec bar(b.record(off));
            out.emplace_back(bar.box().left, bar.measureNumber());
        }
    return out;
}

class BarLines : public ::testing::Test {
protected:
    void SetUp() override {
        // Two systems of three staves. The edit row starts on the middle staff of the first
        // system, which has a neighbour on both sides.
        f.build(1, 1, 2, 3);
        f.selectStaff(kEditRow, 0, 0, 0, 1);
    }
    ScoreContext& ctx() { return *f.ctx; }
    ScoreFixture f;
};

TEST_F(BarLines, ABarLineGoesIntoEveryStaffJoinedToItsNeighbours) {
    for (int system = 0; system < 2; ++system)
        for (int st = 0; st < 3; ++st) {
            // Row 3 visits the other staves, so the edit row keeps the staff chosen in SetUp.
            f.selectStaff(3, 0, 0, system, st);
            f.insertAt(3, 100, kTypeClef);
        }
    const int offset = InsertBarLineAllStaves(ctx(), page(800, 1), 1);
    ASSERT_GT(offset, 0);
    const int w = RecordHalfWidth();
    const int distance = testing::kStaffPitch - testing::kStaffHeight;
    for (int st = 0; st < 3; ++st) {
        f.selectStaff(3, 0, 0, 0, st);
        EXPECT_EQ(f.tags(3), "sbeg clef barl send");
        // The inner step passes sbeg and reaches the clef, the outer one reaches the bar line.
        BarLineRec bar(f.staff(3).record(streams::nextTopLevel(f.staff(3), streams::nextRecord(f.staff(3), 0))));
        EXPECT_EQ(bar.box().left, 800 - w);
        EXPECT_EQ(bar.style(), 1);
        // Boxes are relative to their own staff. A staff with another above it starts at
        // -distance, the bottom of that neighbour; the first has none and rises half a staff
        // height instead. Downwards, only the last staff stops at its own height.
        EXPECT_EQ(bar.box().top, st == 0 ? -testing::kStaffHeight / 2 : -distance);
        EXPECT_EQ(bar.box().bottom, testing::kStaffHeight + (st < 2 ? distance : 0));
    }
    // A bar line carries the number of the measure it opens: the first one ends measure 1 and gets
    // 2.
    EXPECT_EQ(barLines(f, kEditRow), (std::vector<std::pair<int, int>>{{800 - w, 2}}));
    // The next system continues the count.
    f.selectStaff(kEditRow, 0, 0, 1, 0);
    // With three staves to a system, the second system lies three staff pitches below the first.
    EXPECT_GT(InsertBarLineAllStaves(ctx(), {testing::kStaffLeft + 500, testing::kSystemTop + 3 * testing::kStaffPitch + 50}, 1), 0);
    EXPECT_EQ(barLines(f, kEditRow), (std::vector<std::pair<int, int>>{{500 - w, 3}}));

    // Outside the system nothing changes.
    const auto before = scoreBytes(ctx());
    EXPECT_EQ(InsertBarLineAllStaves(ctx(), {testing::kStaffLeft + 500, 5}, 1), kNone);
    EXPECT_EQ(scoreBytes(ctx()), before);
}

TEST_F(BarLines, StyleChangesAndDeletionsTakeEveryStaffOrNone) {
    ASSERT_GT(InsertBarLineAllStaves(ctx(), page(800, 1), 1), 0);
    f.selectStaff(3, 0, 0, 0, 2);
    f.insertAt(3, 1200, kTypeBarLine);  // only in the last staff
    const auto before = scoreBytes(ctx());
    // The bar line at 1200 is missing from the staff pointed at and from the first, so neither
    // call may touch the one in the last staff.
    EXPECT_EQ(SetBarLineStyleAllStaves(ctx(), page(1200, 1), 5), kNone);
    EXPECT_EQ(DeleteBarLineAllStaves(ctx(), page(1200, 1)), kNone);
    EXPECT_EQ(scoreBytes(ctx()), before);

    EXPECT_GT(SetBarLineStyleAllStaves(ctx(), page(800, 1), 5), 0);
    for (int st = 0; st < 3; ++st) {
        f.selectStaff(3, 0, 0, 0, st);
        // Byte 22 holds the style. No clef was added in this test, so the bar line directly
        // follows sbeg.
        EXPECT_EQ(f.staff(3).record(streams::nextRecord(f.staff(3), 0))[22], 5);
    }
    EXPECT_GT(DeleteBarLineAllStaves(ctx(), page(800, 1)), 0);
    EXPECT_EQ(f.tags(kEditRow), "sbeg send");
}

TEST_F(BarLines, NearDuplicatesMergeAtTwoHalfWidthsButNotBeyond) {
    const int w = RecordHalfWidth();
    // The limit is exclusive: a gap of 2 * w - 1 leaves one bar line, a gap of exactly 2 * w
    // leaves both.
    for (auto [gap, kept] : {std::pair{2 * w - 1, 1u}, std::pair{2 * w, 2u}}) {
        SCOPED_TRACE(gap);
        ScoreFixture g;
        g.build(1, 1, 1, 2);
        for (int st = 0; st < 2; ++st) {
            g.selectStaff(kEditRow, 0, 0, 0, st);
            g.insertAt(kEditRow, 800, kTypeBarLine);
            g.insertAt(kEditRow, 800 + gap, kTypeBarLine);
        }
        // The result is 0 whether or not a pair was merged, so the count of what remains is the
        // real check. The edit row is on the second staff here; the first is selected afterwards
        // to show that both were treated.
        EXPECT_EQ(CheckSystemBarLines(*g.ctx, true), 0);
        EXPECT_EQ(barLines(g, kEditRow).size(), kept);
        g.selectStaff(kEditRow, 0, 0, 0, 0);
        EXPECT_EQ(barLines(g, kEditRow).size(), kept);
        EXPECT_EQ(CheckBarLines(*g.ctx, kLevelScore, true), 1);
    }
}

TEST_F(BarLines, MeasuresCountMultiRestsAndNotRepeatStartsAfterSignatures) {
    f.selectStaff(kEditRow, 0, 0, 0, 0);
    // | 4-measure rest, clef change | key |: repeat start | ... | courtesy bar line near the end
    const int column = f.addColumn(kEditRow, 300, {{0, {296, 40, 304, 60}, {}, 0x84}});
    (void)column;
    f.staff(kEditRow).record(f.insertAt(kEditRow, 500, kTypeClef))[16] = 0x81;  // a clef change ends it
    f.insertAt(kEditRow, 600, kTypeBarLine);
    f.insertAt(kEditRow, 700, kTypeKeySig);
    const int repeat = f.insertAt(kEditRow, 800, kTypeBarLine);
    f.staff(kEditRow).record(repeat)[22] = 136;
    f.insertAt(kEditRow, 1200, kTypeBarLine);
    f.insertAt(kEditRow, testing::kStaffRight - testing::kStaffLeft - 50, kTypeBarLine);
    f.insertAt(kEditRow, testing::kStaffRight - testing::kStaffLeft - 30, kTypeTimeSig);
    EXPECT_EQ(NumberMeasures(ctx(), 0), 1);
    const int w = RecordHalfWidth();
    const int end = testing::kStaffRight - testing::kStaffLeft - 50 - w;
    // Counting from measure 1, the rest's four measures make the bar line at 600 number 5. The
    // repeat start opens no measure and gets -5, the bar line at 1200 gets 6, and the courtesy bar
    // line gets -7.
    EXPECT_EQ(barLines(f, kEditRow),
              (std::vector<std::pair<int, int>>{{600 - w, 5}, {800 - w, -5}, {1200 - w, 6}, {end, -7}}));
    // The next system's first measure continues after the courtesy bar line's signature.
    f.selectStaff(kEditRow, 0, 0, 1, 0);
    f.insertAt(kEditRow, 500, kTypeBarLine);
    NumberMeasures(ctx(), 0);
    // The courtesy bar line did not use up its number, so the first one here is 7, not 8.
    EXPECT_EQ(barLines(f, kEditRow), (std::vector<std::pair<int, int>>{{500 - w, 7}}));
}


// Bar lines written system by system under SystemOrderNumbering leave the bytes that
// renumbering the whole part after each one leaves: the count carries across systems and
// pages (a multi-measure rest in the first), and a step back to an earlier system is numbered
// as a whole.
TEST(SystemOrderNumbering, LeavesTheBytesOfWholeRenumbering) {
    struct Insert {
        int page, system, x;
    };
    const std::vector<std::vector<Insert>> orders = {
        {{0, 0, 600}, {0, 0, 1200}, {0, 1, 400}, {0, 1, 900}, {1, 0, 500}, {1, 1, 300}, {1, 1, 800}},
        {{0, 0, 600}, {0, 1, 400}, {1, 0, 500}, {0, 1, 900}, {1, 0, 1000}, {1, 1, 300}},
    };
    for (std::size_t k = 0; k < orders.size(); ++k) {
        SCOPED_TRACE(k);
        auto write = [&](bool inOrder) {
            auto f = std::make_unique<ScoreFixture>();
            f->build(1, 2, 2, 2);
            f->selectStaff(kEditRow, 0, 0, 0, 0);
            f->addColumn(kEditRow, 300, {{0, {296, 40, 304, 60}, {}, 0x84}});
            // Declared after the fixture, so it is destroyed before the context it was given. The
            // bytes are taken while it is still alive, so nothing may be left for its destructor
            // to write.
            std::optional<SystemOrderNumbering> numbering;
            if (inOrder) numbering.emplace(*f->ctx);
            for (const Insert& i : orders[k]) {
                f->selectStaff(kEditRow, 0, i.page, i.system, 0);
                const platform::Point at{testing::kStaffLeft + i.x,
                                         testing::kSystemTop + i.system * 2 * testing::kStaffPitch + testing::kStaffHeight / 2};
                EXPECT_GT(InsertBarLineAllStaves(*f->ctx, at, 1), 0);
            }
            f->selectStaff(kEditRow, 0, 1, 1, 1);
            // back() needs a bar line in the last system of page 1; both orders put one there.
            const int last = barLines(*f, kEditRow).back().second;
            return std::pair{scoreBytes(*f->ctx), last};
        };
        const auto whole = write(false), inOrder = write(true);
        EXPECT_EQ(inOrder.second, whole.second);
        EXPECT_GT(whole.second, int(orders[k].size()));  // the rest's measures counted
        EXPECT_TRUE(inOrder.first == whole.first);
    }
}

}  // namespace
}  // namespace store
