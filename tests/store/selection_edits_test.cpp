/*
 * Checks deleting selected records, deleting whole voices, and marking and finding a selection.
 * Row 0 is the edit row that the store functions work from, while row 3 is used to look at another
 * staff without moving it. Tests select records by setting a bit in the stream, run the edit, and
 * then compare the staff's tags or its counters. MIDI synchronisation is global state, so a test
 * that turns it off must turn it on again.
 */
#include <gtest/gtest.h>

#include "score_edits.h"
#include "score_fixture.h"
#include "store/column_records.h"
#include "store/cross_staff_counts.h"
#include "store/midi_sync.h"
#include "store/record_groups.h"
#include "store/score_cursor.h"
#include "store/selection_edits.h"
#include "store/staff_records.h"
#include "store/store_hooks.h"
#include "store/stream_steps.h"
#include "support/scoped_hooks.h"

namespace store {
namespace {

using testing::ScoreFixture;
constexpr int kUp = StemRec::kUp;

// Bit 0 of byte 5 marks a record as selected. The offset must be current, since a wrong one would
// change some other byte of the stream.
void select(ScoreFixture& f, int offset) { f.staff(kEditRow).record(offset)[5] |= 1; }

class SelectionEdits : public ::testing::Test {
protected:
    void SetUp() override {
        f.build(1, 2, 2, 2);
        f.selectStaff(kEditRow, 0, 0, 0, 0);
    }
    ScoreContext& ctx() { return *f.ctx; }
    ScoreFixture f;
};

TEST_F(SelectionEdits, StaffSignsSurviveAndClefChangesAndTiesGo) {
    const int clef = f.insertAt(kEditRow, 20, kTypeClef);
    f.insertAt(kEditRow, 60, kTypeKeySig);
    f.insertAt(kEditRow, 100, kTypeTimeSig);
    f.insertAt(kEditRow, 500, kTypeBarLine);
    const int change = f.insertAt(kEditRow, 600, kTypeClef);
    // Marks this clef as a change to clef 2. It has to happen before the column goes in at x 300,
    // which shifts the records behind it.
    f.staff(kEditRow).record(change)[16] = 0x82;
    const int column = f.addColumn(kEditRow, 300, {{kUp, {296, 40, 304, 60}, {134, 132}}});
    const int stem = column + ColumnRec::kLength;
    const int low = stem + StemRec::kLength + NoteRec::kLength;
    f.staff(kEditRow).record(low)[11] = 0x88;
    f.insertAfter(kEditRow, low, kTypeTieCont);
    // Also inserted right after the low note, so the tie ends up in front of the continuation
    // added before it.
    const int tie = f.insertAfter(kEditRow, low, kTypeTie);
    StaffBlockRef b = f.staff(kEditRow);
    // Selects everything except the column, its stem and its two notes, the start and end records
    // included. What survives therefore does so by its type and not because it was left
    // unselected.
    for (int off = 0; off >= 0; off = streams::nextRecord(b, off))
        if (off != column && off != stem && off != low && off != stem + StemRec::kLength) select(f, off);
    (void)clef;
    (void)tie;
    int rest = 0;
    EXPECT_GT(DeleteSelectionInStaff(ctx(), &rest), 0);
    EXPECT_EQ(f.tags(kEditRow), "sbeg clef kysg tmsg vrte stem not~ not~ barl send");
    // The deleted records all lie behind the low note, so its offset still holds. Its byte 11 must
    // be cleared together with the ties.
    EXPECT_EQ(f.staff(kEditRow).record(low)[11], 0);
    EXPECT_EQ(rest, 0);
}

TEST_F(SelectionEdits, ALoneNoteLowersItsStemAndTheLastOneTakesTheStem) {
    const int column = f.addColumn(kEditRow, 300, {{kUp, {296, 40, 304, 60}, {134, 132}, 4, 0x10}});
    // The fixture only writes the placement byte 0x10 into the notes. This call turns it into the
    // count kept by the staff below.
    CountCrossStaffNotes(ctx(), kEditRow);
    f.selectStaff(3, 0, 0, 0, 1);
    ASSERT_EQ(f.staff(3).notesFromAbove(), 2);
    const int stem = column + ColumnRec::kLength;
    select(f, stem + StemRec::kLength);
    EXPECT_EQ(DeleteSelectionInStaff(ctx(), nullptr), NoteRec::kLength);
    EXPECT_EQ(StemRec(f.staff(kEditRow).record(stem)).noteCount(), 1);
    EXPECT_EQ(f.staff(3).notesFromAbove(), 1);
    // The second note has moved up into the place of the deleted one, so the same offset selects
    // it. With no note left, stem and column go too.
    select(f, stem + StemRec::kLength);
    EXPECT_GT(DeleteSelectionInStaff(ctx(), nullptr), 0);
    EXPECT_EQ(f.tags(kEditRow), "sbeg send");
    EXPECT_EQ(f.staff(kEditRow).stemsOfVoice(0), 0);
}

// Counts the MIDI rebuilds of a scope.
class ScopeWatch : public NullStoreHooks {
public:
    int CreateMidiOfSystem(ScoreContext&, int) override { return ++rebuilds; }
    int CreateMidiOfScorePart(ScoreContext&, int) override { return ++rebuilds; }
    int rebuilds = 0;
};

TEST_F(SelectionEdits, VoicesGoFromTheirScopeAndTheSyncStateIsKept) {
    f.addColumn(kEditRow, 300, {{kUp, {296, 40, 304, 60}, {132}}, {StemRec::kDown, {296, 60, 304, 80}, {128}}});
    // Finds the second stem: 18 is where the column starts on this staff, followed by the column,
    // the first stem and its one note. That stem moves to voice 1.
    ChangeRecordVoice(f.staff(kEditRow), f.staff(kEditRow).record(ColumnRec::kLength + 18 + StemRec::kLength + NoteRec::kLength), 1);
    f.selectStaff(kEditRow, 0, 0, 0, 1);
    f.addColumn(kEditRow, 300, {{kUp, {296, 40, 304, 60}, {132}}});
    f.selectStaff(kEditRow, 0, 0, 0, 0);
    ScopeWatch watch;
    // Declared after `watch`, so the guard is destroyed first and never outlives the hooks object
    // it was given.
    test::ScopedHooks hooksGuard(installStoreHooks, &watch);
    std::vector<VoiceMask> masks(2, VoiceMask{0, 1, 0, 0});
    EXPECT_EQ(EnableMidiSync(0), 1);
    EXPECT_GT(DeleteVoices(ctx(), kLevelStaff, masks), 0);
    // DeleteVoices must leave synchronisation off when it was off before the call.
    EXPECT_TRUE(IsMidiSyncSuppressed());
    EnableMidiSync(1);
    EXPECT_EQ(f.tags(kEditRow), "sbeg vrte stem not~ send");
    f.selectStaff(3, 0, 0, 0, 1);
    EXPECT_EQ(f.tags(3), "sbeg vrte stem not~ send");
    EXPECT_EQ(watch.rebuilds, 0);
    // Now voice 0 goes from both staves of the system with synchronisation on, and the two staves
    // together cause one rebuild.
    masks.assign(2, VoiceMask{1, 0, 0, 0});
    EXPECT_GT(DeleteVoices(ctx(), kLevelSystem, masks), 0);
    EXPECT_EQ(f.tags(3), "sbeg send");
    EXPECT_EQ(watch.rebuilds, 1);
}

TEST_F(SelectionEdits, MarksSelectionQueriesAndSystemNumbers) {
    f.addColumn(kEditRow, 300, {{kUp, {296, 40, 304, 60}, {132}}});
    // A marked staff block does not count as a selection as long as no record in it is selected.
    f.staff(kEditRow).data()[0] |= kBlockMarked;
    EXPECT_FALSE(ScoreHasSelection(ctx()));
    platform::Point start;
    EXPECT_EQ(FindSelectionStart(ctx(), start), 0);
    MarkSelection(ctx(), kLevelStaff, true);
    EXPECT_TRUE(ScoreHasSelection(ctx()));
    EXPECT_EQ(FindSelectionStart(ctx(), start), 1);
    EXPECT_EQ(start.x, testing::kStaffLeft + 300 - RecordHalfWidth());
    MarkSelection(ctx(), kLevelScore, false);
    EXPECT_FALSE(ScoreHasSelection(ctx()));
    MarkSelection(ctx(), kLevelSystem, true);
    EXPECT_EQ(FindSelectionStart(ctx(), start), 3);
    MarkSelection(ctx(), kLevelScore, false);

    // Systems are numbered from 0 through the whole score. With two on each page, number 3 is page
    // 1, system 1, and number 4 does not exist.
    EXPECT_EQ(SelectSystemByNumber(ctx(), 3), 1);
    EXPECT_EQ(CurrentPageIndex(ctx(), kEditRow), 1);
    EXPECT_EQ(CurrentSystemIndex(ctx(), kEditRow), 1);
    EXPECT_EQ(CurrentSystemNumber(ctx()), 3);
    EXPECT_EQ(SelectSystemByNumber(ctx(), 4), 0);
    EXPECT_EQ(PackStaffAddress(1, 2, 3, 4), 0x01020304);
    // Each part of the address takes one byte, so 256 wraps to 0 in the lowest.
    EXPECT_EQ(PackStaffAddress(1, 2, 3, 256), 0x01020300);
}

}  // namespace
}  // namespace store
