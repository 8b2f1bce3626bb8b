/*
 * Tests structural edits of a score and the merging of pasted tables into it. The structure tests
 * build a small score, place a row on the part, system or staff to be edited, call the model and
 * read the result back, often through row 3 so that row 0 keeps its place. The merge tests fill
 * source tables by hand and check the map from source index to document index, where -1 means that
 * no place was found. Tables got from the model are views: writing to them changes the document.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "model/score_engine.h"
#include "store/structure_edits.h"

namespace model {
namespace {

using testing::buildScore;
using testing::Document;
using testing::newScoreSettings;
using testing::selectStaff;

// Leaves row 3 on the system it measured, which callers may rely on. The checks are EXPECTs
// because a function that returns a value cannot use ASSERT.
platform::Rect systemRect(ScoreEngine& m, int page, int system) {
    EXPECT_EQ(m.SelectRowPart(3, 0), store::kLevelScorePart);
    EXPECT_EQ(m.SelectRowPage(3, page), store::kLevelPage);
    EXPECT_EQ(m.SelectRowSystem(3, system), store::kLevelSystem);
    platform::Rect r;
    m.GetSystemRect(3, &r);
    return r;
}

TEST(EngineStructure, AScorePartWithoutNamesHasEmptyNames) {
    Document d;
    buildScore(d, newScoreSettings(0, 1, 1));
    // Null names must read back as empty strings. Row 0 stands on the inserted score part, index
    // 1, afterwards, so the name checks below read the new part.
    ASSERT_EQ(d.model->InsertPartBlock(1, nullptr, nullptr), 1);
    EXPECT_EQ(d.model->GetRowPartIndex(0), 1);
    EXPECT_EQ(d.model->GetPartName(0), "");
    EXPECT_STREQ(store::CurrentScorePartShortName(*d.ctx, 0), "");
}

TEST(EngineStructure, TheFirstSystemIndentMovesOnlyTheFirstPage) {
    Document d;
    buildScore(d, newScoreSettings(0, 3, 1), 2);
    ScoreModel& m = *d.model;
    ASSERT_EQ(m.SelectRowPart(3, 0), store::kLevelScorePart);
    ASSERT_EQ(m.SelectRowPage(3, 1), store::kLevelPage);
    ASSERT_EQ(m.SelectRowSystem(3, 0), store::kLevelSystem);
    // Row 3 now stands on page 1, system 0, and SetSystemRect writes there. A left edge of 200
    // differs from the margin of 150, so an indent that wrongly reached this page would show.
    platform::Rect later = systemRect(m, 1, 0);
    later.left = 200;
    m.SetSystemRect(3, later);

    ASSERT_EQ(m.SelectRowPart(0, 0), store::kLevelScorePart);
    m.SetFirstSystemIndent(1.0);  // 300 dots per inch, left margin 150
    EXPECT_EQ(systemRect(m, 0, 0).left, 450);
    EXPECT_EQ(systemRect(m, 0, 1).left, 150);
    EXPECT_EQ(systemRect(m, 0, 2).left, 150);
    EXPECT_EQ(systemRect(m, 1, 0).left, 200);
    selectStaff(m, 3, 0, 0, 0);
    platform::Rect staff;
    m.GetStaffRect(3, &staff);
    EXPECT_EQ(staff.left, 450);
    // The offset is in inches against the neighbouring systems: (450 - 150) / 300 = 1.0 seen from
    // the first system, and (150 - 450) / 300 = -1.0 seen from the second, whose own left edge
    // still lies on the margin.
    EXPECT_DOUBLE_EQ(m.GetFirstSystemOffset(3), 1.0);
    selectStaff(m, 3, 0, 1, 0);
    EXPECT_DOUBLE_EQ(m.GetFirstSystemOffset(3), -1.0);
    EXPECT_DOUBLE_EQ(m.GetSystemLeftOffset(3), 0.0);
}

TEST(EngineStructure, TheIndentOfEveryScorePartPutsRowZeroBack) {
    Document d;
    buildScore(d, newScoreSettings(0, 2, 1));
    ScoreModel& m = *d.model;
    ASSERT_EQ(m.SelectRowPart(0, 0), store::kLevelScorePart);
    ASSERT_EQ(m.InsertPartBlock(1, "Second", nullptr), 1);
    // The inserted score part has no systems yet, so it gets a page and two systems of its own;
    // otherwise the loop below could not select system 0 in part 1.
    ASSERT_EQ(store::InsertPage(*d.ctx, 0), 1);
    ASSERT_EQ(m.CreateSystemsForNewScore(newScoreSettings(0, 2, 1)), 1);
    selectStaff(m, 0, 0, 1, 0);
    m.ApplyFirstSystemIndent(store::kLevelScore, 0.5);
    // Row 0 was put on part 0, page 0, system 1, staff 0. The single 1 in the packed value is that
    // system index, so the walk over the score parts has restored the row.
    EXPECT_EQ(m.GetPackedCursorPosition(0), 0x00000100u);
    for (int part = 0; part < 2; ++part) {
        ASSERT_EQ(m.SelectRowPart(3, part), store::kLevelScorePart);
        ASSERT_EQ(m.SelectRowPage(3, 0), store::kLevelPage);
        ASSERT_EQ(m.SelectRowSystem(3, 0), store::kLevelSystem);
        platform::Rect r;
        m.GetSystemRect(3, &r);
        // Margin 150 plus 0.5 inch at 300 dots per inch gives 300, in both score parts.
        EXPECT_EQ(r.left, 300) << "score part " << part;
    }
}

TEST(EngineStructure, LayoutsAreGivenToSystemsOnly) {
    Document d;
    buildScore(d, newScoreSettings(1, 1, 2));
    ScoreModel& m = *d.model;
    StaffLayoutTableBytes layout;
    // The bytes are copied so that RemoveStaff below edits the test's own table and not the layout
    // of the score part.
    std::memcpy(layout.bytes.data(), m.GetPartStaffLayout(0).data(), layout.bytes.size());
    // A page level is refused with 0; the same table type is accepted with 1 at system level once
    // row 0 stands in a system.
    EXPECT_EQ(m.SetSystemStaffLayout(layout.table(), store::kLevelPage), 0);
    selectStaff(m, 0, 0, 0, 1);
    layout.table().RemoveStaff(1);
    EXPECT_EQ(m.SetSystemStaffLayout(layout.table(), store::kLevelSystem), 1);
    EXPECT_EQ(m.GetRowStaffCount(0), 1);
}

TEST(EngineStructure, ATwoStaffBarLineGroupBecomesAGrandStaffInEverySystem) {
    Document d;
    buildScore(d, newScoreSettings(1, 2, 2));
    ScoreModel& m = *d.model;
    ASSERT_EQ(m.SelectRowPart(0, 0), store::kLevelScorePart);
    m.NormalizePartGrouping();
    // The new grouping must be in the score part's layout and also in the layout that each of the
    // two systems keeps for itself, since the systems do not read it from the part.
    EXPECT_EQ(m.GetPartStaffLayout(0).entry(0).grouping(), 0x303);
    EXPECT_EQ(m.GetPartStaffLayout(0).entry(1).grouping(), 0x505);
    for (int system = 0; system < 2; ++system) {
        selectStaff(m, 3, 0, system, 0);
        const StaffLayoutTable own = m.GetRowSystemBlock(3).staffLayout();
        EXPECT_EQ(own.entry(0).grouping(), 0x303);
        EXPECT_EQ(own.entry(1).grouping(), 0x505);
    }
}

TEST(EngineStructure, APartStaffShownInAnotherSystemIsFound) {
    Document d;
    buildScore(d, newScoreSettings(1, 2, 2));
    ScoreModel& m = *d.model;
    // System 1 is cut down to its first staff, so part staff 1 is left in system 0 alone while
    // part staff 0 is still shown in both.
    selectStaff(m, 0, 0, 1, 0);
    StaffLayoutTableBytes one;
    std::memcpy(one.bytes.data(), m.GetRowStaffLayout(0).data(), one.bytes.size());
    one.table().RemoveStaff(1);
    ASSERT_EQ(m.SetSystemStaffLayout(one.table(), store::kLevelSystem), 1);
    selectStaff(m, 0, 0, 0, 0);
    // The first argument is the part staff, the second the system to leave out. Part staff 1 is
    // found outside system 1 but not outside system 0; part staff 0 is found outside system 0, in
    // system 1.
    EXPECT_TRUE(m.IsPartStaffRefUsedElsewhere(1, 1));
    EXPECT_FALSE(m.IsPartStaffRefUsedElsewhere(1, 0));
    EXPECT_TRUE(m.IsPartStaffRefUsedElsewhere(0, 0));
}

TEST(EngineStructure, TheStandardStaffSizeReachesEveryLayout) {
    Document d;
    buildScore(d, newScoreSettings(1, 2, 2));
    ScoreModel& m = *d.model;
    // Besides adding a size of height 90 at index 1, the call must point the staves of existing
    // systems at it; system 1 is read to show that the change goes beyond the first system.
    m.ApplyStandardStaffSize();
    const StaffSizeTable sizes = m.GetStaffSizeTable();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes.height(1), 90);
    selectStaff(m, 3, 0, 1, 0);
    const StaffLayoutTable layout = m.GetRowStaffLayout(3);
    EXPECT_EQ(layout.entry(0).sizeIndex(), 1);
    EXPECT_EQ(layout.entry(0).distance(), 200);
    EXPECT_EQ(layout.entry(1).distance(), 300);
}

// Sizes of pasted data: equal ones reused, missing ones appended, and once the table is full the
// nearest size of the same line count within a quarter of the largest height.
TEST(Merges, StaffSizesMapByEqualityThenByTolerance) {
    Document d;
    StaffSizeTable sizes = d.model->GetStaffSizeTable();
    for (int i = 0; i < 16; ++i) sizes.setEntry(i, i < 14 ? 5 : 1, std::int16_t(i < 2 ? 100 - 20 * i : 30 + i), 0);
    sizes.setCount(16);  // five-line heights 100, 80, 32..43; one-line 44, 45
    StaffSizeTableBytes source;
    // Pairs of line count and height. The third value is stored as 7 against the table's 0, so a
    // match shows that it plays no part in the comparison.
    const int pasted[][2] = {{5, 80}, {5, 95}, {5, 62}, {5, 5}, {4, 100}};
    for (int i = 0; i < 5; ++i) source.table().setEntry(i, std::int16_t(pasted[i][0]), std::int16_t(pasted[i][1]), 7);
    source.table().setCount(5);
    std::array<int, 16> map{};
    UnplacedStaffSizes unplaced;
    // The result counts the sizes without a place, here {5, 5} and {4, 100}. They are listed in
    // source order, so the four-line size is entry 1.
    EXPECT_EQ(d.model->MergeStaffSizes(source.table(), map, &unplaced), 2);
    EXPECT_EQ(map[0], 1);   // equal (the override is not compared)
    EXPECT_EQ(map[1], 0);   // 95 -> 100: difference 5, below 25; not 80
    EXPECT_EQ(map[2], 1);   // 62 -> 80: difference 18
    EXPECT_EQ(map[3], -1);  // 5: the nearest, 32, is 27 away
    EXPECT_EQ(map[4], -1);  // no four-line size
    ASSERT_EQ(unplaced.count, 2);
    EXPECT_EQ(unplaced.sizes[1][0], 4);
    EXPECT_EQ(unplaced.sizes[1][1], 100);

    Document roomy;
    StaffSizeTable few = roomy.model->GetStaffSizeTable();
    // With room left, near sizes are not merged: 95 is appended although 100 is close. None of the
    // five pasted sizes equals {5, 100}, so the table grows from 1 to 6 and source entry 1 lands
    // at index 2. The list of unplaced sizes may be null.
    few.setEntry(0, 5, 100, 0);
    few.setCount(1);
    EXPECT_EQ(roomy.model->MergeStaffSizes(source.table(), map, nullptr), 0);
    EXPECT_EQ(few.size(), 6);
    EXPECT_EQ(map[1], 2);
    EXPECT_EQ(few.height(2), 95);
    EXPECT_EQ(few.spacing(2), 0);  // appended without the override
}

TEST(Merges, PartEntriesMatchByNameIgnoringCase) {
    Document d;
    PartTable parts = d.model->GetPartTable();
    parts.AddEntry();
    parts.entry(0).setLongName("FLUTE");
    PartTableBytes source;
    source.table().AddEntry();
    source.table().entry(0).setLongName("Flute");
    source.table().AddEntry();
    source.table().entry(1).setLongName("Oboe d'amore");
    source.table().entry(1).setProgram(68);
    source.table().entry(1).setPartKey(3);
    std::array<int, 256> map{};
    // "Flute" finds "FLUTE" at 0 and adds nothing. The oboe is appended at 1 with its program and
    // key, and its id is the new index.
    EXPECT_EQ(d.model->MergePartEntries(source.table(), map, nullptr), 0);
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[1], 1);
    EXPECT_EQ(parts.size(), 2);
    EXPECT_EQ(parts.GetLongName(1), "Oboe d'amore");
    EXPECT_EQ(parts.entry(1).id(), 1);
    EXPECT_EQ(parts.entry(1).program(), 68);
    EXPECT_EQ(parts.entry(1).partKey(), 3);

    // AddEntry returns a negative value once the table is full, which sets up the case without
    // room.
    while (parts.AddEntry() >= 0) {
    }
    source.table().entry(1).setLongName("Serpent");
    std::vector<UnplacedPartEntry> unplaced;
    EXPECT_EQ(d.model->MergePartEntries(source.table(), map, &unplaced), 1);
    EXPECT_EQ(map[1], -1);
    ASSERT_EQ(unplaced.size(), 1u);
    EXPECT_EQ(unplaced[0].index, 1);
    // The unplaced entry is handed back as raw bytes, with the long name as a terminated string
    // from byte 2; index is its place in the source table.
    EXPECT_STREQ(reinterpret_cast<const char*>(unplaced[0].entry.data() + 2), "Serpent");
}

// Pasted staves map onto the score part's staves with the same instruments and names; the others
// are inserted below the staff of the source staff before them, or at the end.
TEST(Merges, PartStavesAreMatchedOrInserted) {
    Document d;
    buildScore(d, newScoreSettings(1, 1, 2));  // PianoR, PianoL
    ScoreModel& m = *d.model;
    selectStaff(m, 0, 0, 0, 1);
    const store::ScorePartStaffAreaRef target = store::CurrentScorePartBlock(*d.ctx, 0).staffArea();

    PartStaffAreaBytes source;
    const PartStaffArea src = source.area();
    const int voices[] = {0, 5, 1, 6};  // PianoR, OrganL, PianoL, Pedal
    for (int j = 0; j < 4; ++j) {
        src.AppendPartStaff(nullptr, -1, j, store::PartTableRef(), 0);
        // All four voices of a staff get the same part, so that each source staff stands for one
        // instrument.
        for (int v = 0; v < 4; ++v) src.layout().entry(j).setVoicePart(v, std::uint8_t(voices[j]));
        src.SetPartStaffPart(j, voices[j], d.ctx->partTable());
    }
    std::array<int, 36> map{};
    EXPECT_EQ(m.MergePartStaves(source.area(), map), store::kLevelSystem);
    // PianoR matches staff 0. OrganL is inserted below it at 1, which pushes PianoL from 1 to 2,
    // where the third source staff then matches it. Pedal follows at 3.
    EXPECT_EQ((std::vector<int>(map.begin(), map.begin() + 4)), (std::vector<int>{0, 1, 2, 3}));
    const PartTable parts = m.GetPartTable();
    EXPECT_EQ(GetPartStaffName(1, parts, target), "OrganL");
    EXPECT_EQ(GetPartStaffName(2, parts, target), "PianoL");
    EXPECT_EQ(GetPartStaffName(3, parts, target), "Pedal");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(StaffLayoutTable(target.staffLayout()).entry(i).partStaffRef(), i);
    // The system's staves now refer to the part staves where these moved.
    EXPECT_EQ(m.GetRowStaffLayout(0).entry(1).partStaffRef(), 2);
    EXPECT_EQ(m.GetRowSystemIndex(0), 0);
}

TEST(Merges, AFullScorePartLeavesPastedStavesUnmapped) {
    Document d;
    buildScore(d, newScoreSettings(0, 1, 36));
    selectStaff(*d.model, 0, 0, 0, 0);
    PartStaffAreaBytes source;
    source.area().AppendPartStaff(nullptr, -1, 0, store::PartTableRef(), 0);
    source.area().layout().entry(0).setVoicePart(0, 9);
    std::array<int, 36> map{};
    d.model->MergePartStaves(source.area(), map);
    // A score part holds at most 36 staves, so an unmatched staff cannot be inserted: it maps to
    // -1 and the count stays as it was.
    EXPECT_EQ(map[0], -1);
    EXPECT_EQ(StaffLayoutTable(store::CurrentScorePartBlock(*d.ctx, 0).staffLayout()).size(), 36);
}

}  // namespace
}  // namespace model
