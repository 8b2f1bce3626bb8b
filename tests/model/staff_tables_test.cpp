/*
 * Checks the staff size, staff layout and part staff tables by filling in-memory tables, changing
 * them and comparing the entries, return values or raw bytes. The byte structs own the storage,
 * and the table objects taken from them are views that write into it, so a copied struct is an
 * independent snapshot. Most layout checks are about grouping words, where a hex digit describes
 * one kind of group: 1 marks a member, 2 the first staff and 4 the last, so 7 is a group of a
 * single staff. Adding or leaving out staves has to keep these marks consistent.
 */
#include "model/staff_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace model {
namespace {

// References and staff numbers equal the entry's index, so a test can tell later which staff an
// entry was copied or moved from.
StaffLayoutTableBytes layoutWith(std::initializer_list<std::uint16_t> groupings) {
    StaffLayoutTableBytes b;
    StaffLayoutTable t = b.table();
    t.setSetMark(1);
    int i = 0;
    for (std::uint16_t g : groupings) {
        t.entry(i).setPartStaffRef(std::uint8_t(i));
        t.entry(i).setStaffNumber(std::uint8_t(i));
        t.entry(i).setGrouping(g);
        ++i;
    }
    // The count is set last, from the number of entries written. Until then the table does not
    // count them.
    t.setCount(std::uint16_t(i));
    return b;
}

std::vector<std::uint16_t> groupings(StaffLayoutTable t) {
    std::vector<std::uint16_t> g;
    for (int i = 0; i < t.size(); ++i) g.push_back(t.entry(i).grouping());
    return g;
}

// The three numbers of an entry are the line count, the height and the spacing, in that order.
StaffSizeTableBytes sizesWith(std::initializer_list<std::array<int, 3>> entries) {
    StaffSizeTableBytes b;
    int i = 0;
    for (const auto& e : entries) b.table().setEntry(i++, std::int16_t(e[0]), std::int16_t(e[1]), std::int16_t(e[2]));
    b.table().setCount(std::int16_t(i));
    return b;
}

TEST(StaffSizeTable, FindsAddsAndComparesSizes) {
    StaffSizeTableBytes b = sizesWith({{5, 100, 0}, {5, 90, 0}, {5, 80, 0}, {1, 84, 0}});
    StaffSizeTable t = b.table();
    // The line count has to match first: the last entry is exactly 84 high but has one line, so it
    // is passed over. Of the others 80 is 4 away and 90 is 6 away.
    EXPECT_EQ(t.FindClosestHeight(84, 5), 2);  // 80 is nearer than 90
    // 100 and 90 are both 5 away from 95.
    EXPECT_EQ(t.FindClosestHeight(95, 5), 0);  // a tie keeps the first
    EXPECT_EQ(t.FindClosestHeight(84, 4), -1);
    // A -1 matches any value in its place, so the height alone decides here.
    EXPECT_EQ(t.Find(-1, 90, -1), 1);
    EXPECT_EQ(t.Find(5, 84, 0), -1);
    // A height of 0 is refused and adds no entry.
    EXPECT_EQ(t.FindOrAdd(5, 0, 0), -1);
    EXPECT_EQ(t.FindOrAdd(4, 70, 20), 4);
    // The second call finds the entry the first one added, and the table stays at five entries.
    EXPECT_EQ(t.FindOrAdd(4, 70, 20), 4);
    EXPECT_EQ(t.size(), 5);

    // Copied after the additions, so both tables have five entries and differ just in what is
    // changed below.
    StaffSizeTableBytes copy = b;
    copy.table().setEntry(0, 5, 100, 30);  // the spacing override does not count
    EXPECT_EQ(t.Differs(copy.table()), 0);
    copy.table().setEntry(0, 5, 101, 30);
    EXPECT_EQ(t.Differs(copy.table()), 1);
}

TEST(StaffSizeTable, AFullTableAddsNothing) {
    StaffSizeTableBytes b;
    // The table holds 16 entries, and AddEntry returns the index of the new one.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(b.table().AddEntry(), i);
    EXPECT_EQ(b.table().AddEntry(), -1);
    EXPECT_EQ(b.table().FindOrAdd(5, 77, 0), -1);
    EXPECT_EQ(b.table().size(), 16);
    // An entry added without values starts with 5 lines, a height of 100 and a spacing of 25.
    EXPECT_EQ(b.table().lines(15), 5);
    EXPECT_EQ(b.table().height(15), 100);
    EXPECT_EQ(b.table().spacing(15), 25);
}

TEST(StaffLayoutTable, AppendingAndInsertingRepairTheGroupEnds) {
    StaffLayoutTableBytes b = layoutWith({0x007});
    StaffLayoutTable t = b.table();
    t.entry(0).setDistance(205);
    EXPECT_EQ(t.AppendStaff(1, true), 1);
    // The single staff 0x007 becomes a group of two: the old last staff gives up its end mark 4
    // and the appended copy its begin mark 2.
    EXPECT_EQ(groupings(t), (std::vector<std::uint16_t>{0x003, 0x005}));
    EXPECT_EQ(t.entry(1).distance(), 205);

    t.entry(0).setDistance(150);
    t.entry(1).setDistance(220);
    EXPECT_EQ(t.AppendStaff(2, true), 2);
    EXPECT_EQ(groupings(t), (std::vector<std::uint16_t>{0x003, 0x001, 0x005}));
    // Staff 1 now lies inside the system, so it takes the distance of 150 from the staff above it.
    EXPECT_EQ(t.entry(1).distance(), 150);  // the space below the system stays with the last staff
    EXPECT_EQ(t.entry(2).distance(), 220);

    // Inserting between two staves of a group keeps the group whole.
    StaffLayoutTableBytes pair = layoutWith({0x333, 0x555});
    pair.table().entry(0).setDistance(120);
    EXPECT_EQ(pair.table().InsertStaff(1, 9), 1);
    // The new staff copies the one above without its begin marks: 0x333 becomes 0x111, a plain
    // member of all three groups.
    EXPECT_EQ(groupings(pair.table()), (std::vector<std::uint16_t>{0x333, 0x111, 0x555}));
    EXPECT_EQ(pair.table().entry(1).staffNumber(), 9);
    EXPECT_EQ(pair.table().entry(1).distance(), 120);
    EXPECT_EQ(pair.table().entry(1).partStaffRef(), 0);
    // At the top the new staff keeps the begin bits of the one it copies.
    EXPECT_EQ(pair.table().InsertStaff(0, 8), 0);
    // The old top staff is now second and loses its begin marks, so each group still begins once.
    EXPECT_EQ(groupings(pair.table()), (std::vector<std::uint16_t>{0x333, 0x111, 0x111, 0x555}));
}

TEST(StaffLayoutTable, RemovingRenumbersAndOutOfRangeChangesNothing) {
    StaffLayoutTableBytes b = layoutWith({0x003, 0x001, 0x005});
    StaffLayoutTable t = b.table();
    t.entry(2).setStaffNumber(7);
    // With three staves the valid indexes are 0 to 2.
    EXPECT_EQ(t.RemoveStaff(3), -1);
    EXPECT_EQ(t.RemoveStaff(0), 0);
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t.entry(0).staffNumber(), 0);
    // The numbers follow the new positions, so the 7 set above becomes 1.
    EXPECT_EQ(t.entry(1).staffNumber(), 1);
    EXPECT_EQ(t.entry(1).grouping(), 0x005);
}

TEST(StaffLayoutTable, AFullTableRefusesEveryAdd) {
    StaffLayoutTableBytes b;
    StaffLayoutTable t = b.table();
    for (int i = 0; i < 36; ++i) ASSERT_EQ(t.AppendStaff(i, true), i);
    // A copy of the whole storage also shows a change outside the counted entries, which a
    // comparison of the groupings would miss.
    const StaffLayoutTableBytes before = b;
    EXPECT_EQ(t.AppendStaff(36, true), -1);
    EXPECT_EQ(t.InsertStaff(3, 36), -1);
    EXPECT_EQ(t.InsertStaffCopy(3, t, 0), -1);
    EXPECT_EQ(b.bytes, before.bytes);
}

TEST(StaffLayoutTable, TotalHeightAddsStavesAndDistances) {
    StaffSizeTableBytes sizes = sizesWith({{5, 100, 0}});
    StaffLayoutTableBytes b = layoutWith({0x003, 0x005});
    b.table().entry(0).setDistance(150);
    b.table().entry(1).setDistance(220);
    // 100 + 150 + 100 + 220 = 570. With true the 220 below the last staff is left out, which gives
    // 350.
    EXPECT_EQ(b.table().GetTotalHeight(sizes.table(), false), 570);
    EXPECT_EQ(b.table().GetTotalHeight(sizes.table(), true), 350);
    // Without a size table there are no staff heights to add, and the result is 0 rather than the
    // sum of the distances.
    EXPECT_EQ(b.table().GetTotalHeight(store::StaffSizeTableRef(), false), 0);
}

struct GroupingCase {
    const char* name;
    std::vector<std::uint16_t> before;
    std::vector<std::uint16_t> after;
};

TEST(StaffGrouping, NormalizingRepairsBeginsAndEnds) {
    // The low digit holds the bar-line group, the next the brace and the third the grand staff. In
    // the first case 0x10, 0x10 becomes 0x30, 0x50: the first member gains the begin mark and the
    // last one the end mark.
    const GroupingCase cases[] = {
        {"brace members get their ends", {0x10, 0x10, 0x00}, {0x30, 0x50, 0x00}},
        {"a first inside a brace ends the one above", {0x30, 0x30}, {0x70, 0x30}},
        {"a lone last becomes a single staff", {0x00, 0x50}, {0x00, 0x70}},
        {"a grand staff takes the brace's begin and end", {0x110, 0x110, 0x000}, {0x330, 0x550, 0x000}},
        {"the last bar-line member ends its group", {0x001, 0x001}, {0x003, 0x005}},
        {"other bits stay", {0x8001, 0x0801}, {0x8003, 0x0805}},
    };
    for (const GroupingCase& c : cases) {
        // Names the failing case in the output, since the cases share the same expectation line.
        SCOPED_TRACE(c.name);
        StaffLayoutTableBytes b;
        StaffLayoutTable t = b.table();
        for (std::size_t i = 0; i < c.before.size(); ++i) t.entry(int(i)).setGrouping(c.before[i]);
        t.setCount(std::uint16_t(c.before.size()));
        NormalizeStaffGrouping(t);
        EXPECT_EQ(groupings(t), c.after);
    }
}

TEST(StaffGrouping, ScanningReportsWithoutChanging) {
    StaffLayoutTableBytes b = layoutWith({0x10, 0x10, 0x00});
    // With false the scan changes nothing, and 0 tells that the flags need repair. With true it
    // repairs them and gives 1. Once they are consistent it gives -1.
    EXPECT_EQ(ScanStaffGroupFlags(b.table(), false), 0);
    EXPECT_EQ(groupings(b.table()), (std::vector<std::uint16_t>{0x10, 0x10, 0x00}));
    EXPECT_EQ(ScanStaffGroupFlags(b.table(), true), 1);
    EXPECT_EQ(groupings(b.table()), (std::vector<std::uint16_t>{0x30, 0x50, 0x00}));
    EXPECT_EQ(ScanStaffGroupFlags(b.table(), false), -1);
}

// A system that leaves out staves of the score part still begins and ends the part's groups.
TEST(StaffGrouping, ASystemFollowsThePartsGroups) {
    // The list of shown staves holds indexes into the part, one for each staff of the system, in
    // order.
    struct Case {
        const char* name;
        std::vector<std::uint16_t> part;
        std::vector<int> shown;
        std::vector<std::uint16_t> system;
    };
    const Case cases[] = {
        {"the middle of a brace left out", {0x30, 0x10, 0x50}, {0, 2}, {0x30, 0x50}},
        {"the first of a brace left out", {0x30, 0x10, 0x50}, {1, 2}, {0x30, 0x50}},
        {"the last of a brace left out", {0x30, 0x10, 0x50, 0x00}, {0, 1, 3}, {0x30, 0x50, 0x00}},
        {"bar-line groups and grand staff together", {0x333, 0x555, 0x007}, {0, 1, 2}, {0x333, 0x555, 0x007}},
        {"only one staff of a group shown", {0x303, 0x505}, {1}, {0x707}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StaffLayoutTableBytes part;
        for (std::size_t i = 0; i < c.part.size(); ++i) part.table().entry(int(i)).setGrouping(c.part[i]);
        part.table().setCount(std::uint16_t(c.part.size()));
        StaffLayoutTableBytes system;
        for (std::size_t j = 0; j < c.shown.size(); ++j) {
            // The reference ties a system's entry to its staff in the part, whose groups it takes
            // over. If staves 1 and 2 of 0x30, 0x10, 0x50 are shown, staff 1 is the first one left
            // and its 0x10 becomes 0x30.
            system.table().entry(int(j)).setPartStaffRef(std::uint8_t(c.shown[j]));
            // A bit outside the group marks, set in advance to show that it survives when the
            // part's grouping is applied.
            system.table().entry(int(j)).setGrouping(0x8000);
        }
        system.table().setCount(std::uint16_t(c.shown.size()));
        ApplyPartGroupingToSystemTable(part.table(), system.table());
        std::vector<std::uint16_t> expected = c.system;
        for (auto& g : expected) g |= 0x8000;
        EXPECT_EQ(groupings(system.table()), expected);
    }
}

TEST(StaffGrouping, BracketingSetsAndRebuildsGroups) {
    StaffLayoutTableBytes b = layoutWith({0x007, 0x007, 0x007, 0x007});
    StaffLayoutTable t = b.table();
    // The brace is added to what is there: 0x007 becomes 0x037 for the first staff and 0x057 for
    // the last. Their bar-line marks still describe single staves.
    SetStaffGroup(t, grouping::kBraceMember, 1, 2);
    EXPECT_EQ(groupings(t), (std::vector<std::uint16_t>{0x007, 0x037, 0x057, 0x007}));
    // The bar-line groups now follow the brace, so staves 1 and 2 share one: 0x037 loses its end
    // mark and 0x057 its begin mark.
    RecomputeGroupFlags(t);
    EXPECT_EQ(groupings(t), (std::vector<std::uint16_t>{0x007, 0x033, 0x055, 0x007}));
    SetStaffGroup(t, 0, 0, 3);
    EXPECT_EQ(groupings(t), (std::vector<std::uint16_t>{0, 0, 0, 0}));
    // Staves without any bar-line marks are joined into one group that spans the four of them.
    EXPECT_EQ(NormalizeBarLineGroups(t), 4);
    EXPECT_EQ(groupings(t), (std::vector<std::uint16_t>{0x003, 0x001, 0x001, 0x005}));

    StaffLayoutTableBytes split = layoutWith({0x005, 0x001, 0x007, 0x001});
    NormalizeBarLineGroups(split.table());
    // Neither of the first two staves has a begin mark, so they form one group that ends where the
    // 0x007 begins. The last staff has no partner left and becomes a group of its own.
    EXPECT_EQ(groupings(split.table()), (std::vector<std::uint16_t>{0x003, 0x005, 0x007, 0x007}));
}

TEST(PartStaffArea, InsertingCopiesTheStaffAndShiftsItsSettings) {
    PartStaffAreaBytes b;
    PartStaffArea a = b.area();
    StaffLayoutTable t = a.layout();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(a.AppendPartStaff(nullptr, -1, i, store::PartTableRef(), 0), i);
        t.entry(i).setPartStaffRef(std::uint8_t(i));
        a.staffName(i).setPartEntry(-1);
        a.staffName(i).setName(("Staff " + std::to_string(i)).c_str());
        // A different program for each staff, 10 to 12, shows later which staff the voice settings
        // came from.
        a.voiceSettings(i, 0).setProgram(std::uint8_t(10 + i));
    }
    // Set after the three appends so that the insertion starts from one known group of three
    // staves.
    t.entry(0).setGrouping(0x003);
    t.entry(1).setGrouping(0x001);
    t.entry(2).setGrouping(0x005);

    // Above staff 1 (source +1): a copy of staff 1, voice settings of staff 0.
    ASSERT_EQ(a.InsertPartStaff(nullptr, -1, 1, 5, store::PartTableRef(), +1, 0), 1);
    ASSERT_EQ(t.size(), 4);
    EXPECT_STREQ(a.staffName(1).name(), "Staff 1");
    EXPECT_STREQ(a.staffName(2).name(), "Staff 1");
    EXPECT_EQ(a.voiceSettings(1, 0).program(), 10);
    // The settings of the old staff 1 moved down with it. Had they stayed at their index, its
    // program would now belong to the inserted staff.
    EXPECT_EQ(a.voiceSettings(2, 0).program(), 11);
    EXPECT_EQ(t.entry(1).staffNumber(), 5);
    EXPECT_EQ(groupings(t), (std::vector<std::uint16_t>{0x003, 0x001, 0x001, 0x005}));

    // A copy from another area renumbers the part-staff references from the place on.
    PartStaffAreaBytes other;
    other.area().layout().entry(0).setVoicePart(0, 7);
    other.area().staffName(0).setPartEntry(-1);
    other.area().staffName(0).setName("Guest");
    other.area().layout().setCount(1);
    // The result 4 is not the place of the new staff, which goes in at 0. It equals the number of
    // staves before the insertion.
    EXPECT_EQ(a.InsertPartStaffCopy(0, other.area(), 0), 4);
    EXPECT_STREQ(a.staffName(0).name(), "Guest");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.entry(i).partStaffRef(), i);
    // Five staves are present, so index 5 is just past the end.
    EXPECT_EQ(a.RemovePartStaff(5), -1);
    EXPECT_EQ(a.RemovePartStaff(0), 0);
    // Removing the top staff moves the names up with their staves.
    EXPECT_STREQ(a.staffName(0).name(), "Staff 0");
}

}  // namespace
}  // namespace model
