#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "score_fixture.h"
#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/staff_line_walks.h"
#include "store/staff_records.h"

namespace store {
namespace {

using testing::ScoreFixture;

class StaffLineWalks : public ::testing::Test {
protected:
    void SetUp() override { f.build(1, 2, 2, 2); }
    ScoreContext& ctx() { return *f.ctx; }
    ScoreFixture f;
};

TEST_F(StaffLineWalks, TheLineRunsOnAcrossSystemsAndPages) {
    // A clef only in staff 1 of the second page's first system.
    f.selectStaff(kEditRow, 0, 1, 0, 1);
    const int clef = f.insertAt(kEditRow, 300, kTypeClef);
    StaffLinePosition pos{0, 0, 0, 1, 0};
    ASSERT_NE(FindNextRecordOfType(ctx(), kWalkRow, pos, kTypeClef, false, false), nullptr);
    EXPECT_EQ(pos.page, 1);
    EXPECT_EQ(pos.system, 0);
    EXPECT_EQ(pos.staff, 1);
    EXPECT_EQ(pos.offset, clef);
    // No further clef: nothing found and the position as it was.
    const StaffLinePosition before = pos;
    EXPECT_EQ(FindNextRecordOfType(ctx(), kWalkRow, pos, kTypeClef, false, false), nullptr);
    EXPECT_EQ(pos.offset, before.offset);
    EXPECT_EQ(pos.page, before.page);
    // The record after 'send' of the last system of page 0 is 'sbeg' of page 1.
    StaffLinePosition end{0, 0, 1, 0, 18};
    ASSERT_NE(SeekRecordAt(ctx(), kWalkRow, 0, 0, 1, 0, 18, false), nullptr);
    const std::uint8_t* r = NextRecordOnStaffLine(ctx(), kWalkRow, end, false);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(RecordTypeIndex(r), kTypeStaffBegin);
    EXPECT_EQ(end.page, 1);
    EXPECT_EQ(end.system, 0);
}

TEST_F(StaffLineWalks, ArpeggioNotesStopAtThirtyAndSmallLookups) {
    f.selectStaff(kEditRow, 0, 0, 0, 0);
    const int column = f.addColumn(kEditRow, 300, {});
    const int arpeggio = f.insertAfter(kEditRow, column, kTypeArpeggio);
    int last = arpeggio;
    for (int s = 0; s < 4; ++s) {
        last = f.insertAfter(kEditRow, last, kTypeStem);
        f.staff(kEditRow).record(last)[27] = 0x80;
        f.staff(kEditRow).record(last)[18] = 8 << 4;
        for (int n = 0; n < 8; ++n) {
            last = f.insertAfter(kEditRow, last, kTypeNote);
            f.staff(kEditRow).record(last)[9] = std::uint8_t(100 + s * 8 + n);
        }
    }
    f.staff(kEditRow).record(arpeggio)[20] = 1;
    ArpeggioNoteList list;
    list.columnOffset = column;
    list.arpeggioOffset = arpeggio;
    EXPECT_EQ(CollectArpeggioNotes(list, ctx(), kEditRow), kMaxArpeggioNotes);
    EXPECT_EQ(list.steps[0], 129);
    EXPECT_EQ(list.steps[29], 100);

    std::uint8_t bytes[4] = {9, 9, 9, 9};
    EXPECT_EQ(CopyStaffTableEntry(ctx(), kEditRow, bytes, 2), 2);
    EXPECT_EQ(bytes[2], 9);
    const std::uint8_t voices[4] = {0, 1, 2, 7};
    std::uint8_t table[16];
    for (int i = 0; i < 16; ++i) table[i] = std::uint8_t(50 + i);
    std::uint8_t map[4];
    MapVoiceParts(map, voices, table);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 50 + 4 + 1);
    EXPECT_EQ(map[2], 50 + 8 + 2);
    EXPECT_EQ(map[3], 50 + 12 + 3);
}

TEST_F(StaffLineWalks, ACrossStaffArpeggioCountsTheNotesOfItsOtherHalf) {
    // One column per staff of the first system, each with an arpeggio half over its stem: two
    // notes above, three below. The other half's notes stand in as 0 (below the upper staff's
    // own) or 255 (above the lower staff's), so both halves roll as one chord.
    auto half = [](ScoreFixture& f, int staff, std::uint16_t id, int first, int last, std::initializer_list<int> steps) {
        f.selectStaff(kEditRow, 0, 0, 0, staff);
        const int column = f.addColumn(kEditRow, 300, {});
        const int arpeggio = f.insertAfter(kEditRow, column, kTypeArpeggio);
        std::uint8_t* a = f.staff(kEditRow).record(arpeggio);
        storeU16(a + 16, id);
        a[18] = std::uint8_t(first);
        a[19] = std::uint8_t(last);
        int at = f.insertAfter(kEditRow, arpeggio, kTypeStem);
        f.staff(kEditRow).record(at)[27] = 0x80;
        for (int step : steps) {
            at = f.insertAfter(kEditRow, at, kTypeNote);
            f.staff(kEditRow).record(at)[9] = std::uint8_t(step);
        }
        return std::make_pair(column, arpeggio);
    };
    struct Case {
        std::uint16_t lowerId;  // the lower half's id: another id is no partner
        int staff;              // whose notes are listed
        int direction;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {7, 0, 0, {0, 0, 0, 130, 132}},
        {7, 1, 0, {110, 112, 114, 255, 255}},
        {7, 0, 1, {132, 130, 0, 0, 0}},
        {8, 0, 0, {130, 132}},
        {8, 1, 0, {110, 112, 114}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.staff * 100 + c.lowerId * 10 + c.direction);
        ScoreFixture g;
        g.build(1, 1, 1, 2);
        const auto upper = half(g, 0, 7, 0, 1, {132, 130});
        const auto lower = half(g, 1, c.lowerId, 0, 1, {114, 110, 112});
        const auto& mine = c.staff == 0 ? upper : lower;
        g.selectStaff(kEditRow, 0, 0, 0, c.staff);
        g.staff(kEditRow).record(mine.second)[20] = std::uint8_t(c.direction);
        ArpeggioNoteList list;
        list.columnOffset = mine.first;
        list.arpeggioOffset = mine.second;
        ASSERT_EQ(CollectArpeggioNotes(list, *g.ctx, kEditRow), int(c.steps.size()));
        EXPECT_EQ(std::vector<int>(list.steps.begin(), list.steps.begin() + list.count), c.steps);
    }
}

}  // namespace
}  // namespace store
