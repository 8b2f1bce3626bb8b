/*
 * Builds a one-system, two-staff score through the shared fixture and fills in a title, a part
 * name, signs, a chord with a tie and a linked crescendo by hand. The text dump of the whole score
 * is then compared with a stored golden file, so changing a value or an x here can mean that the
 * golden has to change with it.
 */
#include "store/score_dump.h"

#include <gtest/gtest.h>

#include <cstring>

#include "score_fixture.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "support/golden.h"
#include "support/test_paths.h"

namespace store {
namespace {

// A small score with one record of most families, as later goldens will hold them.
TEST(ScoreDump, SmallScoreMatchesItsGolden) {
    testing::ScoreFixture f;
    f.build(1, 1, 1, 2);
    ScoreContext& ctx = *f.ctx;
    std::strcpy(ctx.title, "Etude");
    f.selectStaff(0, 0, 0, 0, 0);
    CurrentScorePartBlock(ctx, 0).setLongName("Piano");
    ClefRec(f.staff(0).record(f.insertAt(0, 20, kTypeClef))).setClefByte(1);
    KeySigRec key(f.staff(0).record(f.insertAt(0, 40, kTypeKeySig)));
    key.setKind(KeySigRec::kFlats);
    key.setCount(3);
    TimeSigRec time(f.staff(0).record(f.insertAt(0, 60, kTypeTimeSig)));
    time.setNumerator(3);
    time.setDenominator(4);
    const int column = f.addColumn(0, 120, {{StemRec::kUp, {112, 20, 128, 90}, {134, 130}}});
    // The record 60 bytes past the column is its first note, behind the column and its stem, so
    // the tie lands between the notes 134 and 130.
    f.insertAfter(0, column + 24 + 36, kTypeTie);
    BarLineRec(f.staff(0).record(f.insertAt(0, 400, kTypeBarLine))).setStyle(129);

    f.selectStaff(0, 0, 0, 0, 1);
    ClefRec(f.staff(0).record(f.insertAt(0, 20, kTypeClef))).setClefByte(2);
    CrescendoRec cres(f.staff(0).record(f.insertAt(0, 100, kTypeCrescendo)));
    cres.setLinkId(5);
    cres.setSegmentCount(2);
    CrescendoEndRec end(f.staff(0).record(f.insertAt(0, 300, kTypeCrescendoEnd)));
    end.setLinkId(5);
    end.setSegmentIndex(1);
    end.setXOffset(204);

    testing_support::expectMatchesGolden(dump(ctx), QV_TEST_DATA("data/small_score.golden.txt"));
}

}  // namespace
}  // namespace store
