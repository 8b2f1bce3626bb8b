// The small structure dialogs without windows: staff grouping over a table, the Arrange Systems
// ranges and results, and the Stave Templates clamps.
#include <gtest/gtest.h>

#include <random>

#include "dialogs/structure/arrange_systems.h"
#include "dialogs/structure/staff_grouping.h"
#include "dialogs/structure/stave_templates.h"
#include "support/fakes.h"

namespace dialogs {
namespace {

// Builds a table whose grouping words hold random bits, so that a bit wrongly changed by
// ApplyGrouping shows up. The same seed gives the same table, which makes a failure repeatable
// from the traced seed.
model::StaffLayoutTableBytes tableOf(int staves, std::uint32_t seed) {
    model::StaffLayoutTableBytes b;
    b.table().setCount(std::int16_t(staves));
    std::mt19937 random(seed);
    for (int i = 0; i < staves; ++i) b.table().entry(i).setGrouping(std::uint16_t(random()));
    return b;
}

// Copies the grouping words out, so the copy keeps the old values while the table is edited.
std::vector<std::uint16_t> words(model::StaffLayoutTable t) {
    std::vector<std::uint16_t> out;
    for (int i = 0; i < t.size(); ++i) out.push_back(t.entry(i).grouping());
    return out;
}

// Each kind has its own field of three bits in the grouping word, and setting or clearing one kind
// must leave the other bits alone.
TEST(ApplyGrouping, RolesPerKindKeepOtherKindsAndFlagBits) {
    struct Case {
        int kind;
        bool set;
        int staves;
        std::vector<std::uint16_t> roles;  // the kind's field of each staff afterwards
    };
    // The role values are 3 for the first staff, 1 for those between, 5 for the last, and 7, which
    // is 3 and 5 combined, for a group of one. The bracket uses them as they are, the brace
    // shifted by 4 bits and the grand staff by 8: a brace over two staves gives 0x30 and 0x50.
    const Case cases[] = {
        {group_kind::kBrace, true, 1, {0x70}},
        {group_kind::kGrandStaff, true, 1, {0x700}},
        {group_kind::kBracket, true, 4, {3, 1, 1, 5}},
        {group_kind::kBrace, true, 2, {0x30, 0x50}},
        {group_kind::kGrandStaff, true, 3, {0x300, 0x100, 0x500}},
        {group_kind::kBrace, false, 3, {0, 0, 0}},
    };
    for (std::uint32_t seed = 1; seed <= 20; ++seed)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " seed " << seed);
            model::StaffLayoutTableBytes b = tableOf(c.staves, seed);
            const std::vector<std::uint16_t> before = words(b.table());
            // A null row list means the whole table, and the result is the number of staves
            // changed.
            ASSERT_EQ(ApplyGrouping(b.table(), c.kind, nullptr, c.set), c.staves);
            const std::uint16_t field = model::grouping::kindMask(std::uint16_t(c.kind));
            for (int i = 0; i < c.staves; ++i) {
                const std::uint16_t w = b.table().entry(i).grouping();
                EXPECT_EQ(w & field, c.roles[std::size_t(i)]) << i;
                EXPECT_EQ(w & ~field, before[std::size_t(i)] & ~field) << i;  // 0xF888 and other kinds
            }
        }
}

TEST(ApplyGrouping, ClearAllSelectedRowsAndEmptyTables) {
    model::StaffLayoutTableBytes b = tableOf(5, 7);
    const std::vector<std::uint16_t> before = words(b.table());
    // Row 9 does not exist in a table of five staves, so it is skipped and the count is 2.
    const std::vector<int> rows = {3, 1, 9};
    // kNone clears the fields of all three kinds even though set is true. A word of 0xFFFF would
    // become 0xF888, and rows that are not selected keep their words.
    EXPECT_EQ(ApplyGrouping(b.table(), group_kind::kNone, &rows, true), 2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(b.table().entry(i).grouping(), (i == 1 || i == 3) ? (before[std::size_t(i)] & 0xF888) : before[std::size_t(i)]);
    // A selection with gaps is one group in list order.
    const std::vector<int> gap = {0, 4};
    // Row 0 becomes the first staff of the brace and row 4 the last, although the rows between
    // them are not selected.
    EXPECT_EQ(ApplyGrouping(b.table(), group_kind::kBrace, &gap, true), 2);
    EXPECT_EQ(b.table().entry(0).grouping() & 0x70, 0x30);
    EXPECT_EQ(b.table().entry(4).grouping() & 0x70, 0x50);
    model::StaffLayoutTableBytes empty;
    EXPECT_EQ(ApplyGrouping(empty.table(), group_kind::kBrace, nullptr, true), 0);
}

// A value out of range is refused even when it belongs to the button that is not chosen, and
// Validate names the edit that holds it.
TEST(ArrangeSystems, BothValuesAreCheckedWhicheverButtonIsChosen) {
    testing_support::FakeServices services;
    struct Case {
        int radio, systems, spacing, result, badEdit;
    };
    // Systems may run from 1 to 20 and spacing from 1 to 10000, both ends included: 0, 21 and
    // 10001 fail, while 20 with 10000 and 1 with 1 pass. In the last case both values are valid
    // but no button is chosen, so Ok still answers 0.
    const Case cases[] = {
        {ArrangeSystems::kFixedSpacing, 21, 500, 0, ArrangeSystems::kSystemsEdit},
        {ArrangeSystems::kFixedSpacing, 0, 500, 0, ArrangeSystems::kSystemsEdit},
        {ArrangeSystems::kFixedCount, 4, 10001, 0, ArrangeSystems::kSpacingEdit},
        {ArrangeSystems::kFixedCount, 4, 0, 0, ArrangeSystems::kSpacingEdit},
        {ArrangeSystems::kFixedSpacing, 20, 10000, ArrangeSystems::kFixedSpacing, 0},
        {ArrangeSystems::kFixedCount, 1, 1, ArrangeSystems::kFixedCount, 0},
        {0, 4, 500, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.systems << " / " << c.spacing);
        ArrangeSystems a(c.systems, c.spacing);
        a.Choose(c.radio);
        QString message;
        EXPECT_EQ(a.Validate(&message), c.badEdit);
        EXPECT_EQ(a.Ok(&message), c.result);
        // Ok answers the id of the chosen button, so a caller can tell the two arrangements apart
        // by the result alone. The message pointer may be null.
        EXPECT_NE(a.Ok(nullptr), 1);  // never a plain OK
        if (c.badEdit) {
            EXPECT_TRUE(message.startsWith("Please enter an integer between")) << message.toStdString();
        }
    }
    // Without a call to Choose the fixed spacing is selected, so only its edit is enabled.
    ArrangeSystems a(4, 500);
    EXPECT_TRUE(a.spacingEnabled());
    EXPECT_FALSE(a.systemsEnabled());
    a.Choose(ArrangeSystems::kFixedCount);
    EXPECT_FALSE(a.spacingEnabled());
    EXPECT_TRUE(a.systemsEnabled());
}

TEST(StaveTemplates, CellsAreClampedAndDerivedDistancesOnlyTakeAHeight) {
    model::StaffSizeTableBytes score;
    score.table().AddEntry();
    score.table().AddEntry();
    // Sets 5 lines, height 90 and distance 0. The zero distance marks row 1 as one whose distance
    // is derived, so only its height can be edited.
    score.table().setEntry(1, 5, 90, 0);
    const model::StaffSizeTableBytes original = score;
    struct Case {
        int row, column, typed;
        bool opens;
        int stored;
    };
    // Heights are clamped to 1 to 300, distances to 1 to 100, and lines to at most 8: a typed 500
    // is stored as 300. Column 0 does not open, nor does row 2, which does not exist.
    const Case cases[] = {
        {0, StaveTemplates::kHeightColumn, 0, true, 1},     {0, StaveTemplates::kHeightColumn, 500, true, 300},
        {0, StaveTemplates::kLinesColumn, 12, true, 8},     {0, StaveTemplates::kDistanceColumn, 0, true, 1},
        {0, StaveTemplates::kDistanceColumn, 101, true, 100}, {1, StaveTemplates::kHeightColumn, 120, true, 120},
        {1, StaveTemplates::kLinesColumn, 3, false, 0},     {1, StaveTemplates::kDistanceColumn, 3, false, 0},
        {0, 0, 3, false, 0},                                 {2, StaveTemplates::kHeightColumn, 3, false, 0},
    };
    StaveTemplates dlg(score.table());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column << " " << c.typed);
        ASSERT_EQ(dlg.OpenCell(c.row, c.column), c.opens);
        if (!c.opens) continue;
        EXPECT_FALSE(dlg.Ok());  // OK with an open editor commits it instead of closing
        EXPECT_EQ(dlg.CommitCell(c.typed), c.stored);
    }
    // A row's text is its number counted from 1, then height, lines and distance, separated by
    // tabs. Row 0 shows the last value committed to each cell.
    EXPECT_EQ(dlg.RowText(0), "1\t300\t8\t100");
    EXPECT_EQ(dlg.RowText(1), "2\t120\t5\t0");
    // Nothing reaches the score before OK.
    EXPECT_EQ(score.bytes, original.bytes);
    while (dlg.addEnabled()) ASSERT_TRUE(dlg.Add());
    // Adding stops at 16 rows, where addEnabled turns false and Add itself refuses as well.
    EXPECT_EQ(dlg.rowCount(), 16);
    EXPECT_FALSE(dlg.Add());
    // An added row starts with height 100, 5 lines and distance 25.
    EXPECT_EQ(dlg.RowText(15), "16\t100\t5\t25");
    // With no editor open, Ok succeeds and writes all 16 rows to the score's table.
    ASSERT_TRUE(dlg.Ok());
    EXPECT_EQ(model::StaffSizeTable(score.table()).size(), 16);
}

}  // namespace
}  // namespace dialogs
