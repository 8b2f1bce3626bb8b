/*
 * Tests records that span a stretch of music: trills and slurs stored as a begin and an end half,
 * beams hung on a stem, and tuplets spread over the stems of several columns. The tests insert
 * through the edit row, then check the order of the tags, the offsets returned and the boxes
 * stored. Inserting or removing a record shifts those behind it, so offsets taken earlier are
 * either adjusted by the record lengths or looked up again. Refused insertions are checked by
 * comparing the score's bytes before and after.
 */
#include <gtest/gtest.h>

#include "score_edits.h"
#include "score_fixture.h"
#include "store/column_records.h"
#include "store/score_cursor.h"
#include "store/spanners.h"
#include "store/staff_block_editing.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace store {
namespace {

using testing::ScoreFixture;
using testing::scoreBytes;
constexpr int kUp = StemRec::kUp;

// Turns staff-relative coordinates into the page coordinates the insertion calls take. The casts
// are needed because brace initialisation does not accept a narrowing from int to 16 bits.
ShortRect pageRect(int left, int top, int right, int bottom) {
    return {std::int16_t(testing::kStaffLeft + left), std::int16_t(testing::kSystemTop + top),
            std::int16_t(testing::kStaffLeft + right), std::int16_t(testing::kSystemTop + bottom)};
}

class Spanners : public ::testing::Test {
protected:
    void SetUp() override {
        f.build(1, 1, 1, 1);
        f.selectStaff(kEditRow, 0, 0, 0, 0);
    }
    ScoreContext& ctx() { return *f.ctx; }
    // Adds the flag to those already set. Tests without columns need it, since a slur is otherwise
    // refused until columns are selected.
    void placeAsGiven() {
        ScorePartBlockRef part = CurrentScorePartBlock(ctx(), kEditRow);
        part.setFlags(std::uint8_t(part.flags() | kPlaceSpannersAsGiven));
    }
    ScoreFixture f;
};

TEST_F(Spanners, ATrillIsRefusedTwiceButASecondSlurIsTaken) {
    placeAsGiven();
    // The result packs two stream offsets: the begin half in the low 16 bits and the end half in
    // the high 16 bits.
    const int trill = InsertLineSymbol(ctx(), pageRect(300, -20, 600, -10), kTypeTrill, 0, false, false, false);
    ASSERT_GT(trill, 0);
    EXPECT_EQ(InsertLineSymbol(ctx(), pageRect(300, -20, 600, -10), kTypeTrill, 0, false, false, false), kNone);
    ASSERT_GT(InsertLineSymbol(ctx(), pageRect(300, -40, 600, -30), kTypeSlur, 3, false, false, false), 0);
    ASSERT_GT(InsertLineSymbol(ctx(), pageRect(300, -40, 600, -30), kTypeSlur, 3, false, false, false), 0);
    // At a shared x the later begin halves went in front and the later end halves behind, so the
    // slurs enclose the trill.
    EXPECT_EQ(f.tags(kEditRow), "sbeg slur slur tril tri- slu- slu- send");
    // Each half finds its partner by link id across the records between them.
    const int now = FindLineSymbolAt(ctx(), pageRect(300, -20, 600, -10), kTypeTrill, 0);
    // The two slur beginnings pushed the trill further along the stream, so the packed offsets
    // from its insertion are out of date and larger ones are expected.
    ASSERT_GT(now, trill);
    // Starts the partner search from the end half; the result still names the begin half in its
    // low bits.
    SetRecordOffset(ctx(), kEditRow, int(std::uint32_t(now) >> 16));
    EXPECT_EQ(FindSpannerPartner(ctx()), now);
    EXPECT_EQ(DeleteLineSymbol(ctx(), pageRect(300, -20, 600, -10), kTypeTrill, 0), now);
    EXPECT_EQ(f.tags(kEditRow), "sbeg slur slur slu- slu- send");
}

TEST_F(Spanners, OnlyPairedKindsGoInAndAFailedEndLeavesNothing) {
    placeAsGiven();
    const auto before = scoreBytes(ctx());
    for (int type : {kTypeTieCont, kTypeOttava, kTypePedalLine, kTypeCrescendo})
        EXPECT_EQ(InsertLineSymbol(ctx(), pageRect(300, 0, 600, 10), type, 0, false, false, false), kNone) << type;
    // The end lies far beyond the staff's end.
    EXPECT_EQ(InsertLineSymbol(ctx(), pageRect(300, 0, 5000, 10), kTypeTrill, 0, false, false, false), kNone);
    EXPECT_EQ(scoreBytes(ctx()), before);
}

TEST_F(Spanners, SlursSnapToTheSelectedColumnsAndEndBeforeTheClosingBar) {
    const int a = f.addColumn(kEditRow, 300, {{kUp, {296, 40, 304, 60}, {132}}});
    const int c = f.addColumn(kEditRow, 700, {{kUp, {696, 40, 704, 60}, {132}}});
    EXPECT_EQ(InsertLineSymbol(ctx(), pageRect(280, 0, 720, 80), kTypeSlur, 0, false, false, false), kNone);
    // Bit 0 of byte 5 marks the column as selected. The same call that was refused above succeeds
    // once both columns carry it.
    f.staff(kEditRow).record(a)[5] |= 1;
    const int c2 = c + 0;
    f.staff(kEditRow).record(c2)[5] |= 1;
    const int pair = InsertLineSymbol(ctx(), pageRect(280, 0, 720, 80), kTypeSlur, 0, false, false, false);
    ASSERT_GT(pair, 0);
    const ShortRect box = loadShortRect(f.staff(kEditRow).record(pair & 0xFFFF) + 8);
    // The box was asked for from 280 to 720 but takes the outer edges of the stems in the two
    // selected columns, 296 and 704.
    EXPECT_EQ(box.left, 296);
    EXPECT_EQ(box.right, 704);

    ScoreFixture g;
    g.build(1, 1, 1, 1);
    g.selectStaff(kEditRow, 0, 0, 0, 0);
    ScorePartBlockRef part = CurrentScorePartBlock(*g.ctx, kEditRow);
    part.setFlags(kPlaceSpannersAsGiven);
    const int bar = g.insertAt(kEditRow, 2100, kTypeBarLine);
    (void)bar;
    // The end is asked for at 2170, right of the bar line at 2100, yet its record must go in
    // before the bar line.
    const int trill = InsertLineSymbol(*g.ctx, pageRect(1800, -20, 2170, -10), kTypeTrill, 0, false, false, false);
    ASSERT_GT(trill, 0);
    EXPECT_EQ(g.tags(kEditRow), "sbeg tril tri- barl send");
}

TEST_F(Spanners, AttachmentsKeepEveryRowOnItsRecord) {
    const int column = f.addColumn(kEditRow, 300, {{kUp, {296, 40, 304, 60}, {132}}});
    const int stem = column + ColumnRec::kLength;
    const int note = stem + StemRec::kLength;
    // The other rows all stand on the note behind the stem, so each insertion or removal before it
    // must move their offsets too, whichever row makes the edit.
    for (int row = 1; row < 4; ++row) {
        f.selectStaff(row, 0, 0, 0, 0);
        SetRecordOffset(ctx(), row, note);
    }
    const int beam = InsertStemAttachment(ctx(), 1, stem, kTypeBeam, 9, 1, 0, 4);
    ASSERT_EQ(beam, stem + StemRec::kLength);
    // This also goes directly behind the stem, which pushes the beam back by the length of a
    // tuplet record.
    const int tuplet = InsertStemAttachment(ctx(), 2, stem, kTypeTuplet, 10, 1, 0, 0);
    EXPECT_EQ(f.tags(kEditRow), "sbeg vrte stem tupl beam not~ send");
    EXPECT_TRUE(f.staff(kEditRow).record(stem)[18] & StemRec::kBeamed);
    for (int row = 0; row < 4; ++row)
        if (row) {
            EXPECT_EQ(loadTag(CurrentRecord(ctx(), row)), tagWord("not~")) << row;
        }
    EXPECT_EQ(RemoveStemAttachment(ctx(), 3, stem, tuplet + typeLength(kTypeTuplet)), 1);  // the beam
    EXPECT_FALSE(f.staff(kEditRow).record(stem)[18] & StemRec::kBeamed);
    for (int row = 1; row < 4; ++row) EXPECT_EQ(loadTag(CurrentRecord(ctx(), row)), tagWord("not~")) << row;
    // With the beam gone, the note is what stands at this offset. It is not an attachment, so
    // nothing is removed.
    EXPECT_EQ(RemoveStemAttachment(ctx(), 3, stem, note + typeLength(kTypeTuplet)), 0);
}

TEST_F(Spanners, TupletsTakeOneStemPerColumnAndNeverCrossAnother) {
    for (int x : {300, 400, 500, 600})
        f.addColumn(kEditRow, x, {{kUp, {std::int16_t(x - 4), 40, std::int16_t(x + 4), 60}, {132}},
                                  {StemRec::kDown, {std::int16_t(x - 4), 40, std::int16_t(x + 4), 60}, {128}}});
    // The rectangle covers the columns at 300 and 400 with two stems each, and the tuplet takes
    // one of each pair: two stems, not four.
    const int tuplet = InsertTuplet(ctx(), pageRect(290, 30, 410, 70), 3, 2);
    ASSERT_GT(tuplet, 0);
    EXPECT_EQ(TupletRec(f.staff(kEditRow).record(tuplet)).stemCount(), 2);
    const auto before = scoreBytes(ctx());
    // It would share the column at 400 but not the one at 300, so neither tuplet would contain the
    // other.
    EXPECT_EQ(InsertTuplet(ctx(), pageRect(390, 30, 510, 70), 3, 2), kNone);  // crosses the first
    EXPECT_EQ(scoreBytes(ctx()), before);
    EXPECT_GT(InsertTuplet(ctx(), pageRect(290, 30, 610, 70), 5, 4), 0);      // around it: nests
    EXPECT_GT(DeleteTupletAt(ctx(), {testing::kStaffLeft + 300, testing::kSystemTop + 50}), 0);
    int tuplets = 0;
    StaffBlockRef b = f.staff(kEditRow);
    for (int off = 0; off >= 0; off = streams::nextRecord(b, off))
        tuplets += RecordTypeIndex(b.record(off)) == kTypeTuplet || RecordTypeIndex(b.record(off)) == kTypeTupletCont;
    // A tuplet has one record per stem, here 2 for the inner and 4 for the outer. Two left of six
    // means the outer one was deleted and the inner one is whole.
    EXPECT_EQ(tuplets, 2);
}

TEST_F(Spanners, ATupletOverMoreStemsThanTheBlockHasRoomForGrowsItSafely) {
    // The attachments must outgrow the block's free room, so the block moves while they go in.
    int count = 0;
    for (int x = 300; count < 400; x += 20) {
        f.addColumn(kEditRow, x, {{kUp, {std::int16_t(x - 4), 40, std::int16_t(x + 4), 60}, {132}}});
        ++count;
        // One head record and a continuation for each further stem.
        const int needed = typeLength(kTypeTuplet) + (count - 1) * typeLength(kTypeTupletCont);
        if (needed > f.staff(kEditRow).freeBytes() - kGrowthReserve) break;
    }
    // Reaching the cap would mean the loop never met the condition that forces growth, and the
    // test would prove nothing.
    ASSERT_LT(count, 400);
    // The last column stands at 300 + 20 * (count - 1), so the right edge passes it by 20 and
    // takes it in.
    const int tuplet = InsertTuplet(ctx(), pageRect(290, 30, 300 + 20 * count, 70), 3, 2);
    ASSERT_GT(tuplet, 0);
    EXPECT_EQ(TupletRec(f.staff(kEditRow).record(tuplet)).stemCount(), count);
}

}  // namespace
}  // namespace store
