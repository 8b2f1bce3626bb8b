/*
 * Edits a small generated score through the store's insert, set and delete calls and checks the
 * results three ways: the returned record offsets, the bytes or tag string of the staff, and the
 * calls that reach a hook object. The hook objects count or list MIDI rebuilds, so a test can tell
 * an edit that refreshes playback from one that does not. The hooks, the MIDI sync switch and the
 * program settings outlive a single test, so whatever a test changes there has to be put back
 * before the next one runs.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/app_settings.h"
#include "score_edits.h"
#include "score_fixture.h"
#include "store/column_records.h"
#include "store/midi_sync.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/signatures.h"
#include "store/staff_records.h"
#include "store/store_hooks.h"
#include "store/symbol_records.h"
#include "support/scoped_hooks.h"

namespace store {
namespace {

using testing::ScoreFixture;
using testing::scoreBytes;

// Turns staff-relative coordinates into a page point: x counts from the left edge of the staff,
// and y falls halfway down the staff of that index, so a call lands on the intended staff and not
// on its neighbour.
platform::Point page(int x, int staff = 0) {
    return {testing::kStaffLeft + x, testing::kSystemTop + staff * testing::kStaffPitch + testing::kStaffHeight / 2};
}

// Counts measure rebuilds and watches the link-table lock.
class MidiWatch : public NullStoreHooks {
public:
    int CreateMidiOfMeasure(ScoreContext&, int, int) override { return ++measures; }
    void SetMidiLinkTableLocked(bool on) override { locked = on; }
    int measures = 0;
    bool locked = false;
};

class SymbolRecords : public ::testing::Test {
protected:
    void SetUp() override {
        f.build(1, 1, 1, 2);
        f.selectStaff(kEditRow, 0, 0, 0, 0);
        // Installed last, so that nothing done while building the score can reach the counter; the
        // tests can then expect exact counts starting from 0.
        installStoreHooks(&midi);
    }
    // The hooks go first because midi dies with the fixture and because switching sync back on
    // reports to the installed hooks. Sync is set to 1 even if the test never touched it, since a
    // test stopped by an ASSERT may have left it off.
    void TearDown() override {
        installStoreHooks(nullptr);
        EnableMidiSync(1);
        platform::programSettings().enfDocument = m_settings;  // the velocities set here
    }
    ScoreContext& ctx() { return *f.ctx; }
    ScoreFixture f;
    MidiWatch midi;

private:
    // Copied while the fixture is constructed, before any test body can change a velocity.
    const platform::EnfDocumentSettings m_settings = platform::programSettings().enfDocument;
};

TEST_F(SymbolRecords, TheSyncSwitchAnswersItsOldStateAndSilencesRebuilds) {
    EXPECT_EQ(EnableMidiSync(0), 1);
    EXPECT_TRUE(midi.locked);
    EXPECT_EQ(EnableMidiSync(0), 0);
    // With sync off the insert itself still succeeds; only the rebuild is left out. The same
    // insert at 600 with sync on adds exactly one measure rebuild.
    ASSERT_GT(InsertDynamic(ctx(), page(300), 7), 0);
    EXPECT_EQ(midi.measures, 0);
    EXPECT_EQ(EnableMidiSync(1), 0);
    EXPECT_FALSE(midi.locked);
    ASSERT_GT(InsertDynamic(ctx(), page(600), 7), 0);
    EXPECT_EQ(midi.measures, 1);
}

TEST_F(SymbolRecords, NewDynamicsAndTempoWordsTakeTheTablesInForce) {
    EXPECT_EQ(DynamicVelocity(16), 85);
    EXPECT_EQ(TempoWordBpm(0), 120);
    EXPECT_EQ(TempoWordBpm(9), 120);
    SetTempoWordBpm(0, 7);
    EXPECT_EQ(DynamicVelocity(15), 80);  // code 15 shares no storage with tempo word 0
    const int before = InsertDynamic(ctx(), page(300), 7);
    SetDynamicVelocity(7, 90);
    const int after = InsertDynamic(ctx(), page(600), 7);
    // A record takes its velocity from the table at the moment of insertion, so changing code 7
    // from 85 to 90 leaves the first dynamic at 85 and only the second gets 90.
    EXPECT_EQ(DynamicRec(f.staff(kEditRow).record(before)).velocity(), 85);
    EXPECT_EQ(DynamicRec(f.staff(kEditRow).record(after)).velocity(), 90);
    const int tempo = InsertTempo(ctx(), page(900), 4);
    EXPECT_EQ(TempoWordRec(f.staff(kEditRow).record(tempo)).beatsPerMinute(), 120u);
    // Setting a word on an existing tempo record changes it in place: the offset stays the same
    // while the speed goes from 120 to 240.
    EXPECT_EQ(SetTempoWordAt(ctx(), page(900), 8), tempo);
    EXPECT_EQ(TempoWordRec(f.staff(kEditRow).record(tempo)).beatsPerMinute(), 240u);
    EXPECT_EQ(DeleteDynamicAt(ctx(), page(300)), before);
    EXPECT_EQ(f.tags(kEditRow), "sbeg dyns temp send");
}

TEST_F(SymbolRecords, AMeasureRepeatNeedsAnEmptyMeasureWithoutOne) {
    f.insertAt(kEditRow, 500, kTypeBarLine);
    f.addColumn(kEditRow, 300, {{StemRec::kUp, {296, 40, 304, 60}, {132}}});
    f.insertAt(kEditRow, 1000, kTypeBarLine);
    // The bars at 500 and 1000 make two measures. The point at 400 is refused because the column
    // at 300 shares its measure; 700 lies in the empty one and is accepted; 800 is then refused
    // because that measure already has its repeat.
    EXPECT_EQ(InsertRepeatMark(ctx(), page(400), 10), kNone);
    EXPECT_GT(InsertRepeatMark(ctx(), page(700), 10), 0);
    EXPECT_EQ(InsertRepeatMark(ctx(), page(800), 10), kNone);
    EXPECT_GT(InsertRepeatMark(ctx(), page(800), 6), 0);  // any other mark may join it
}

TEST_F(SymbolRecords, DeletingByOffsetNeedsARecordStartOfTheType) {
    const int dynamic = InsertDynamic(ctx(), page(300), 5);
    const auto before = scoreBytes(ctx());
    // One byte past the start is inside the record, and the next call has the right offset but the
    // wrong type. Both must be refused without touching a byte, as the comparison with the earlier
    // copy shows.
    EXPECT_EQ(DeleteRecordOfTypeAt(ctx(), kTypeDynamic, {0xFFFF, dynamic + 1}), kNone);
    EXPECT_EQ(DeleteRecordOfTypeAt(ctx(), kTypeTempoWord, {0xFFFF, dynamic}), kNone);
    EXPECT_EQ(scoreBytes(ctx()), before);
    EXPECT_EQ(DeleteRecordOfTypeAt(ctx(), kTypeDynamic, {0xFFFF, dynamic}), dynamic);
    EXPECT_EQ(f.tags(kEditRow), "sbeg send");
}

TEST_F(SymbolRecords, ACountOfZeroCancelsAfterAKeyAndDeletesWithout) {
    const int clef = f.insertAt(kEditRow, 20, kTypeClef);
    f.staff(kEditRow).record(clef)[16] = 1;
    f.insertAt(kEditRow, 400, kTypeBarLine);
    const int key = SetKeySignatureAt(ctx(), page(420), KeySigRec::kSharps, 2);
    ASSERT_GT(key, 0);
    f.insertAt(kEditRow, 700, kTypeBarLine);
    const int second = SetKeySignatureAt(ctx(), page(720), KeySigRec::kSharps, 3);
    ASSERT_GT(second, key);
    // After another key the count 0 stays as the cancelling signature ...
    EXPECT_EQ(SetKeySignatureAt(ctx(), page(720), KeySigRec::kSharps, 0), second);
    KeySigRec cancel(f.staff(kEditRow).record(second));
    EXPECT_EQ(cancel.count(), 0);
    // The naturals come from the key before it, which has 2 sharps, and not from the 3 sharps this
    // record held until now.
    EXPECT_EQ(cancel.naturals(), 2);
    // ... with no key before it, it goes, and the cancellation then cancels nothing.
    EXPECT_EQ(SetKeySignatureAt(ctx(), page(420), KeySigRec::kSharps, 0), 0);
    EXPECT_EQ(f.tags(kEditRow), "sbeg clef barl barl send");
}

TEST_F(SymbolRecords, KeySignaturesAreDeletedFromEveryStaff) {
    for (int st = 0; st < 2; ++st) {
        f.selectStaff(kEditRow, 0, 0, 0, st);
        const int clef = f.insertAt(kEditRow, 20, kTypeClef);
        f.staff(kEditRow).record(clef)[16] = 1;
        const int key = f.insertAt(kEditRow, 60, kTypeKeySig);
        f.staff(kEditRow).record(key)[21] = 2;
    }
    f.selectStaff(kEditRow, 0, 0, 0, 0);
    EXPECT_GT(DeleteKeySignatureAllStaves(ctx(), page(60)), 0);
    for (int st = 0; st < 2; ++st) {
        // Row 3 does the looking so that the edit row stays where the deletion left it; the check
        // after the loop would otherwise only see this loop's own selection.
        f.selectStaff(3, 0, 0, 0, st);
        EXPECT_EQ(f.tags(3), "sbeg clef send");
    }
    EXPECT_EQ(CurrentStaffIndex(ctx(), kEditRow), 0);
    EXPECT_EQ(DeleteKeySignatureAllStaves(ctx(), page(60)), kNone);
}

// Records which staves had their MIDI rebuilt, as (page, system, staff).
class StaffMidiWatch : public NullStoreHooks {
public:
    int CreateMidiOfStaff(ScoreContext&, int, int staff, int system, int page, int) override {
        // The hook passes staff, system, page; the order is turned round here so that the lists
        // read from the outermost level inwards.
        rebuilt.push_back({page, system, staff});
        return 1;
    }
    std::vector<std::array<int, 3>> rebuilt;
};

// A clef set on a staff or inserted into it changes the pitch of the notes of the staves above and
// below that are drawn on it, in its system and in the following ones up to the staff line's next
// clef.
TEST(ClefChanges, RefreshTheNeighboursReachingInUpToTheNextClef) {
    // Both ways of changing the clef must refresh the same staves, so they share one expectation.
    for (const bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "inserted" : "set");
        ScoreFixture f;
        f.build(1, 2, 2, 3);
        // The middle staff of every system holds notes of the staff above, the last one also of
        // the staff below; the staff line's next clef is in the first system of page 1.
        for (int pg = 0; pg < 2; ++pg)
            for (int sy = 0; sy < 2; ++sy) {
                f.selectStaff(kEditRow, 0, pg, sy, 1);
                f.staff(kEditRow).setNotesFromAbove(1);
                if (pg == 1 && sy == 1) f.staff(kEditRow).setNotesFromBelow(2);
            }
        f.selectStaff(kEditRow, 0, 1, 0, 1);
        f.staff(kEditRow).record(f.insertAt(kEditRow, 500, kTypeClef))[16] = 0x81;

        StaffMidiWatch watch;
        int clef = 0, dynamic = 0;
        {
            test::ScopedHooks hooksGuard(installStoreHooks, &watch);
            f.selectStaff(kEditRow, 0, 0, 0, 1);
            if (!insert) {
                clef = f.insertAt(kEditRow, 20, kTypeClef);
                f.staff(kEditRow).record(clef)[16] = 1;
            }
            f.selectStaff(kEditRow, 0, 0, 0, 0);
            dynamic = f.insertAt(kEditRow, 400, kTypeDynamic);
            // Gives staff 0 a current record of its own. The refresh has to visit that staff, and
            // the slot check further down shows that the visit does not lose this position.
            ASSERT_EQ(SetRecordOffset(*f.ctx, kEditRow, dynamic), dynamic);
            ASSERT_EQ(SelectStaff(*f.ctx, kEditRow, 1), kLevelStaff);  // staff 0 keeps its slot
            const platform::Point at{testing::kStaffLeft + 20, testing::kSystemTop + testing::kStaffPitch + 50};
            if (insert) {
                clef = InsertClef(*f.ctx, at, 2);
                ASSERT_GT(clef, 0);
            } else {
                EXPECT_EQ(SetClefAt(*f.ctx, at, 2), clef);
            }
        }
        // Staff 0 is rebuilt in the edited system and in the two after it. Page 1, system 0 still
        // counts although it holds the next clef, because that clef stands at 500 and the notes
        // before it read the changed one. System 1 of page 1 is beyond it and stays out.
        const std::vector<std::array<int, 3>> expected = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
        EXPECT_EQ(watch.rebuilt, expected);
        EXPECT_EQ(CurrentPageIndex(*f.ctx, kEditRow), 0);
        EXPECT_EQ(CurrentSystemIndex(*f.ctx, kEditRow), 0);
        EXPECT_EQ(CurrentStaffIndex(*f.ctx, kEditRow), 1);
        EXPECT_EQ(CurrentRecordOffset(*f.ctx, kEditRow), clef);
        EXPECT_EQ(CursorRow(*f.ctx, kEditRow)->slots[0].current, dynamic);
        if (insert) continue;

        // Called alone, the walk covers the systems after the start up to the end given; with MIDI
        // sync off it rebuilds nothing.
        watch.rebuilt.clear();
        test::ScopedHooks hooksGuard(installStoreHooks, &watch);
        // The start system is left out, the end system is included, and the clef on page 1 does
        // not stop the walk. The last system gives two entries, for the staves above and below,
        // which makes 1 + 1 + 2 = 4.
        EXPECT_EQ(RefreshCrossStaffNeighbours(*f.ctx, kEditRow, 0, 0, 1, 1, 1), 4);
        const std::vector<std::array<int, 3>> all = {{0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 2}};
        EXPECT_EQ(watch.rebuilt, all);
        EnableMidiSync(0);
        EXPECT_EQ(RefreshCrossStaffNeighbours(*f.ctx, kEditRow, 0, 0, 1, 1, 1), 0);
        // This test has no fixture to reset the switch, so it must do so itself.
        EnableMidiSync(1);
    }
}

}  // namespace
}  // namespace store
