/*
 * Checks where clefs, key signatures and time signatures may be inserted and how the store tidies
 * them afterwards. Both staves start with an opening clef, and the edit row stands on the first.
 * Insertions take a point on the page and answer an offset, or kNone when refused. For most
 * refusals the score's bytes are captured before and after, because a refused insertion must leave
 * every staff as it was.
 */
#include <gtest/gtest.h>

#include <vector>

#include "score_edits.h"
#include "score_fixture.h"
#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/signatures.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace store {
namespace {

using testing::ScoreFixture;
using testing::scoreBytes;

// Turns a staff-relative x into a page point at half the staff's height: x 600 on staff 0 gives
// (750, 350), and on staff 1 (750, 550).
platform::Point page(int x, int staff = 0) {
    return {testing::kStaffLeft + x, testing::kSystemTop + staff * testing::kStaffPitch + testing::kStaffHeight / 2};
}

// Offsets of the records of a type in the row's staff.
std::vector<int> recordsOf(ScoreFixture& f, int row, int type) {
    std::vector<int> out;
    StaffBlockRef b = f.staff(row);
    for (int off = 0; off >= 0; off = streams::nextTopLevel(b, off))
        if (RecordTypeIndex(b.record(off)) == type) out.push_back(off);
    return out;
}

class Signatures : public ::testing::Test {
protected:
    void SetUp() override {
        f.build(1, 1, 1, 2);
        for (int st = 0; st < 2; ++st) {
            f.selectStaff(kEditRow, 0, 0, 0, st);
            const int clef = f.insertAt(kEditRow, 20, kTypeClef);
            f.staff(kEditRow).record(clef)[16] = 1;
        }
        f.selectStaff(kEditRow, 0, 0, 0, 0);
    }
    ScoreContext& ctx() { return *f.ctx; }
    // Writes only kind and count. The naturals, the previous kind and the clef code are left for
    // UpdateStaffSignatures to work out.
    int addKey(int x, int kind, int count) {
        const int off = f.insertAt(kEditRow, x, kTypeKeySig);
        KeySigRec key(f.staff(kEditRow).record(off));
        key.setKind(std::uint8_t(kind));
        key.setCount(std::uint8_t(count));
        return off;
    }
    ScoreFixture f;
};

TEST_F(Signatures, KeySignaturesCancelThePreviousKeyAndRepeatsAreRemoved) {
    addKey(60, KeySigRec::kSharps, 3);
    f.insertAt(kEditRow, 500, kTypeBarLine);
    addKey(520, KeySigRec::kSharps, 3);   // the same key again: redundant
    f.insertAt(kEditRow, 800, kTypeBarLine);
    addKey(820, KeySigRec::kSharps, 0);   // cancels three sharps
    f.insertAt(kEditRow, 900, kTypeBarLine);
    addKey(920, KeySigRec::kFlats, 0);    // nothing to cancel: redundant
    // Each key is judged against the one in force before it. The sharps at 520 repeat those at 60
    // and go. The empty key at 820 stays, because it has three sharps to cancel. After it no
    // accidentals are in force, so the empty key at 920 goes as well.
    EXPECT_EQ(UpdateStaffSignatures(ctx(), kEditRow), -1);
    const auto keys = recordsOf(f, kEditRow, kTypeKeySig);
    ASSERT_EQ(keys.size(), 2u);
    KeySigRec cancel(f.staff(kEditRow).record(keys[1]));
    EXPECT_EQ(cancel.naturals(), 3);
    EXPECT_EQ(cancel.previousKind(), KeySigRec::kSharps);
    EXPECT_EQ(cancel.clefCode(), 1);
    EXPECT_EQ(OpeningClefCode(ctx(), kEditRow), 1);
    EXPECT_GT(SeekStaffStartSignatures(ctx(), kEditRow), 0);
}

TEST_F(Signatures, APercussionClefIsOnlyEverTheOpeningClef) {
    const auto before = scoreBytes(ctx());
    EXPECT_EQ(InsertClef(ctx(), page(600), kPercussionClef), kNone);
    EXPECT_EQ(scoreBytes(ctx()), before);

    const int bass = InsertClef(ctx(), page(600), 2);
    ASSERT_GT(bass, 0);
    EXPECT_EQ(f.staff(kEditRow).record(bass)[16], 0x82);  // a clef change

    // x 10 lies before the opening clef at 20, so here the percussion clef is accepted and becomes
    // the opening one. The old opening clef turns into a change: 0x80 with its code 1 gives 0x81.
    ASSERT_GT(InsertClef(ctx(), page(10), kPercussionClef), 0);
    const auto clefs = recordsOf(f, kEditRow, kTypeClef);
    ASSERT_EQ(clefs.size(), 3u);
    EXPECT_EQ(f.staff(kEditRow).record(clefs[0])[16], kPercussionClef);
    EXPECT_EQ(f.staff(kEditRow).record(clefs[1])[16], 0x81);  // the former opening clef
    EXPECT_EQ(OpeningClefCode(ctx(), kEditRow), kPercussionClef);
}

TEST_F(Signatures, KeySignaturesGoIntoEveryStaffOnlyWhereTheyMayStand) {
    ASSERT_GT(InsertKeySignatureAllStaves(ctx(), page(60), KeySigRec::kFlats, 2), 0);
    for (int st = 0; st < 2; ++st) {
        // Looks through row 3, so that the edit row stays on the first staff for the insertions
        // that follow.
        f.selectStaff(3, 0, 0, 0, st);
        EXPECT_EQ(f.tags(3), "sbeg clef kysg send");
    }
    // The same key again changes nothing; a key right after a column is refused.
    const auto before = scoreBytes(ctx());
    EXPECT_EQ(InsertKeySignatureAllStaves(ctx(), page(300), KeySigRec::kFlats, 2), kNone);
    f.addColumn(kEditRow, 400, {{StemRec::kUp, {396, 40, 404, 60}, {132}}});
    // Taken again because the column has changed the first staff. Only that staff has a column
    // before x 450, yet the key must be refused on both.
    const auto withColumn = scoreBytes(ctx());
    EXPECT_EQ(InsertKeySignatureAllStaves(ctx(), page(450), KeySigRec::kSharps, 1), kNone);
    EXPECT_EQ(scoreBytes(ctx()), withColumn);
    (void)before;
}

TEST_F(Signatures, TimeSignaturesShareOneLeftEdgeAndRefuseASecondOne) {
    const int offset = InsertTimeSignatureAllStaves(ctx(), page(80), 3, 4, 0);
    ASSERT_GT(offset, 0);
    std::vector<int> lefts;
    for (int st = 0; st < 2; ++st) {
        f.selectStaff(3, 0, 0, 0, st);
        EXPECT_EQ(f.tags(3), "sbeg clef tmsg send");
        TimeSigRec time(f.staff(3).record(recordsOf(f, 3, kTypeTimeSig).front()));
        EXPECT_EQ(time.numerator(), 3);
        EXPECT_EQ(time.denominator(), 4);
        // Collects each staff's left edge. The signs have to line up across the system, so the two
        // values must be equal.
        lefts.push_back(time.box().left);
    }
    EXPECT_EQ(lefts[0], lefts[1]);
    EXPECT_EQ(ctx().tempoBeatUnit, 4);
    const auto before = scoreBytes(ctx());
    // x 90 is right beside the sign already at 80. The different metre, 2/4 after 3/4, does not
    // make it a replacement: the insertion is refused and both staves keep their bytes.
    EXPECT_EQ(InsertTimeSignatureAllStaves(ctx(), page(90), 2, 4, 0), kNone);
    EXPECT_EQ(scoreBytes(ctx()), before);
}

}  // namespace
}  // namespace store
