// A new score part from chosen part staves and voices of another score: what is copied, what is
// left out, what empty staves and measures receive, and that the source stays as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clipboard_scores.h"
#include "model/extract_score_part.h"
#include "model/unify_signatures.h"
#include "platform/memory_blocks.h"
#include "store/block_layouts.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/score_versions.h"
#include "store/sign_records.h"
#include "store/signatures.h"
#include "store/symbol_records.h"
#include "store/structure_edits.h"

namespace model {
namespace {

using testing::Document;

// Tally of one staff for comparing source and copy. A clefCode or keyCount of 0 means none was
// found; keyCount is positive for sharps and negative for flats.
struct StaffCounts {
    int notes = 0, stems = 0, restsWhole = 0, clefCode = 0, keyCount = 0;
    bool marked = false;
};

// Moves row 0 of the given score to the staff, so callers must select again before they use that
// row. A staff without a block gives all zeros.
StaffCounts countsOf(store::ScoreContext& ctx, int part, int system, int staff) {
    store::ResetRowToScore(ctx, 0);
    EXPECT_TRUE(store::SelectScorePart(ctx, 0, part) && store::SelectPage(ctx, 0, 0) && store::SelectSystem(ctx, 0, system) &&
                store::SelectStaff(ctx, 0, staff));
    const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, 0);
    StaffCounts c;
    if (!b) return c;
    c.marked = b.flags() & kCopiedStaffMark;
    // Byte 4 of a record is its length and leads to the next one. The walk stops at sendOffset, so
    // what lies from there on is not counted.
    for (int off = 0; off < b.sendOffset(); off += b.record(off)[4]) {
        const std::uint8_t* r = b.record(off);
        switch (store::RecordTypeIndex(r)) {
            case store::kTypeNote: ++c.notes; break;
            case store::kTypeStem:
                ++c.stems;
                // A high nibble of 0 in byte 18 marks a rest, and a low nibble of 2 in byte 16 the
                // whole duration. Such a stem is counted in both stems and restsWhole.
                if ((r[18] >> 4) == 0 && (r[16] & 0x0F) == 2) ++c.restsWhole;
                break;
            case store::kTypeClef:
                // The first clef is kept, so a clef change later in the staff does not hide the
                // opening one.
                if (!c.clefCode) c.clefCode = r[16] & 0x7F;
                break;
            case store::kTypeKeySig:
                // Byte 20 tells sharps from flats and byte 21 holds the number: two flats give -2.
                if (!c.keyCount) c.keyCount = r[20] == store::KeySigRec::kSharps ? r[21] : -r[21];
                break;
            default: break;
        }
    }
    return c;
}

class ExtractTest : public ::testing::Test {
protected:
    Document source, target;
    void SetUp() override {
        testing::buildClipboardScore(source, 0, 2, 2);
        testing::selectStaff(*source.model, store::kEditRow, 0, 0, 0);
        UnifyClefs(*source.model, 1);
        // ExtractScorePart takes the score part to copy from row 3 of the source, so that row must
        // stand in a part before each extraction.
        testing::selectStaff(*source.model, 3, 0, 0, 0);
    }
    // Extracts from source into target and overwrites map. The result is 1 when a part was made, 0
    // when no staff was chosen and -1 when the extraction cannot be done. Without masks no voice
    // is removed.
    int extract(std::vector<std::uint32_t> chosen, std::vector<ExtractVoiceMask> masks = {}, bool replace = false) {
        return ExtractScorePart(target.header, *target.ctx, *source.ctx, chosen, masks, map, replace);
    }
    // Indexed by the staff of the new part, with the source part staff it came from as value;
    // entries past the last new staff are -1.
    PartStaffMap map{};
};

TEST_F(ExtractTest, ChosenPartStavesAreCopiedMarkedAndRenumberedAndTheSourceStaysAsItWas) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> chosen;
        std::vector<int> expectMap;
    };
    // A nonzero flag chooses the part staff of that index, and staves beyond the end of the flags
    // are not chosen. Flags {0, 1} give the map {1}: new staff 0 comes from source staff 1.
    const Case cases[] = {
        {"all", {1, 1}, {0, 1}},
        {"the second only", {0, 1}, {1}},
        {"the first only, flags shorter than the part", {1}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document fresh;
        const std::string before = store::dump(*source.ctx);
        // Row 3 is put away from the first system and staff, so that a row left at 0, 0 by the
        // extraction would be noticed.
        testing::selectStaff(*source.model, 3, 0, 1, 1);
        ASSERT_EQ(ExtractScorePart(fresh.header, *fresh.ctx, *source.ctx, c.chosen, {}, map, false), 1);
        EXPECT_EQ(store::dump(*source.ctx), before) << "the source is not changed";
        EXPECT_EQ(store::CurrentSystemIndex(*source.ctx, 3), 1) << "its row 3 is put back";
        EXPECT_EQ(store::CurrentStaffIndex(*source.ctx, 3), 1);
        for (std::size_t e = 0; e < map.size(); ++e)
            EXPECT_EQ(map[e], e < c.expectMap.size() ? c.expectMap[e] : -1) << "map entry " << e;
        ASSERT_EQ(store::ScorePartCount(*fresh.ctx, 0), 1);
        store::ResetRowToScore(*fresh.ctx, 0);
        ASSERT_TRUE(store::SelectScorePart(*fresh.ctx, 0, 0) && store::SelectPage(*fresh.ctx, 0, 0));
        EXPECT_EQ(store::SystemCount(*fresh.ctx, 0), 2);
        EXPECT_EQ(store::PageImagePath(*fresh.ctx, 0)[0], '\0') << "no page image of the source";
        EXPECT_EQ(store::CurrentScorePartBlock(*fresh.ctx, 0).staffLayout().count(), int(c.expectMap.size()));
        for (int system = 0; system < 2; ++system) {
            // countsOf moved row 0 during the previous pass, so the row is taken down from the
            // score again for each system.
            store::ResetRowToScore(*fresh.ctx, 0);
            store::SelectScorePart(*fresh.ctx, 0, 0), store::SelectPage(*fresh.ctx, 0, 0), store::SelectSystem(*fresh.ctx, 0, system);
            ASSERT_EQ(store::StaffCount(*fresh.ctx, 0), int(c.expectMap.size())) << "system " << system;
            for (int e = 0; e < int(c.expectMap.size()); ++e) {
                // New staff e is compared with the source staff it was copied from, not with the
                // one at the same index.
                const StaffCounts got = countsOf(*fresh.ctx, 0, system, e);
                const StaffCounts was = countsOf(*source.ctx, 0, system, c.expectMap[std::size_t(e)]);
                EXPECT_TRUE(got.marked) << "system " << system << ", staff " << e;
                EXPECT_EQ(got.notes, was.notes) << "system " << system << ", staff " << e;
                EXPECT_GT(got.restsWhole, was.restsWhole) << "empty measures get whole rests";
            }
        }
    }
}

TEST_F(ExtractTest, RemovedVoicesLeaveMeasuresOfWholeRests) {
    // Without notes in the source, the zero expected after the extraction would prove nothing.
    ASSERT_GT(countsOf(*source.ctx, 0, 0, 0).notes, 0);
    testing::selectStaff(*source.model, 3, 0, 0, 0);
    // One mask for each part staff, with one flag for each voice. The second mask keeps its
    // initial value and removes nothing.
    std::vector<ExtractVoiceMask> masks(2);
    masks[0] = {1, 1, 1, 1};  // every voice of part staff 0
    ASSERT_EQ(extract({1, 1}, masks), 1);
    const StaffCounts emptied = countsOf(*target.ctx, 0, 0, 0), kept = countsOf(*target.ctx, 0, 0, 1);
    EXPECT_EQ(emptied.notes, 0);
    EXPECT_EQ(emptied.stems, emptied.restsWhole) << "only the inserted rests are left";
    // The mask holds for the whole part, so staff 0 is emptied in both systems and they must end
    // with the same number of rests.
    EXPECT_EQ(emptied.restsWhole, countsOf(*target.ctx, 0, 1, 0).restsWhole) << "the first measure too, like an empty system";
    EXPECT_EQ(kept.notes, countsOf(*source.ctx, 0, 0, 1).notes) << "the other part staff keeps its voices";
}

TEST_F(ExtractTest, AStaffMissingFromTheFirstSystemGetsItsPartStaffsFirstClefAndKey) {
    // Part staff 1 opens system 1 with a bass clef and two flats, and is missing from system 0.
    testing::selectStaff(*source.model, store::kEditRow, 0, 1, 1);
    store::StaffBlockRef b = store::CurrentStaffBlock(*source.ctx, store::kEditRow);
    store::ShortRect clef{};
    // There is no break, so the rectangle of the last clef in the staff remains. The check for a
    // right edge above 0 then proves that a clef was found.
    for (int off = 0; off < b.sendOffset(); off += b.record(off)[4])
        if (store::RecordTypeIndex(b.record(off)) == store::kTypeClef) clef = store::loadShortRect(b.record(off) + 8);
    ASSERT_GT(clef.right, 0);
    // The point lies midway across the existing clef, so that the call changes this clef; 4 is the
    // clef code expected in the copy.
    ASSERT_GE(store::SetClefAt(*source.ctx, testing::staffPoint(source, 1, 1, (clef.left + clef.right) / 2), 4), 0);
    const int clefRight = clef.right;
    // Placed at the right edge of the clef, so that the key follows it.
    ASSERT_GE(store::InsertKeySignature(*source.ctx, clefRight, store::KeySigRec::kFlats, 2), 0);
    testing::selectStaff(*source.model, store::kEditRow, 0, 0, 1);
    // Removes the staff the edit row was just put on: staff 1 of system 0. System 1 still shows
    // part staff 1 and becomes the source of its clef and key.
    ASSERT_EQ(store::RemoveStaffFromSystem(*source.ctx), 1);
    testing::selectStaff(*source.model, 3, 0, 0, 0);
    ASSERT_EQ(extract({1, 1}), 1);
    // The target has this staff although the source system lacks it. Its clef and key come from
    // system 1, its rests from the filling of empty measures.
    const StaffCounts filled = countsOf(*target.ctx, 0, 0, 1);
    EXPECT_FALSE(filled.marked) << "nothing was copied into it";
    EXPECT_EQ(filled.clefCode, 4);
    EXPECT_EQ(filled.keyCount, -2);
    EXPECT_GT(filled.restsWhole, 0) << "and its measures hold rests";
    EXPECT_EQ(countsOf(*target.ctx, 0, 0, 0).clefCode, countsOf(*source.ctx, 0, 0, 0).clefCode);
}

TEST_F(ExtractTest, ReplaceModeGivesTheTargetItsOwnTablesAndTempoBlock) {
    const platform::BlockHandle tempo = platform::allocBlock(8);
    ASSERT_TRUE(tempo);
    {
        // The inner braces end the lock before the block is handed to the score.
        platform::BlockLock bytes(tempo);
        std::memset(bytes.data(), 7, 8);
    }
    // The source score owns the block from here on, so the test does not free it.
    source.ctx->tempoBlock = tempo;
    source.ctx->tempoBlockSize = 8;
    std::strcpy(source.ctx->title, "Quartet");
    ASSERT_EQ(extract({1, 0}, {}, true), 1);
    EXPECT_STREQ(target.ctx->title, "Quartet");
    ASSERT_TRUE(target.ctx->tempoBlock);
    EXPECT_NE(target.ctx->tempoBlock, tempo) << "a block of its own: each score frees its own";
    EXPECT_EQ(target.ctx->tempoBlockSize, 8);
    {
        platform::BlockLock copy(target.ctx->tempoBlock);
        // The last of the 8 bytes is read to show that the content was copied to its full size.
        EXPECT_EQ(copy.data()[7], 7);
    }
    EXPECT_EQ(source.ctx->tempoBlock, tempo) << "the source keeps its block";
    EXPECT_EQ(store::ScorePartCount(*target.ctx, 0), 1);
    // The first call left one score part in the target, so the same call now fails.
    EXPECT_EQ(extract({1, 0}, {}, true), -1) << "replace mode needs a target without score parts";
}

TEST_F(ExtractTest, NothingChosenOrNoScorePartCopiesNothing) {
    // Flags that are all 0 and an empty list both mean that nothing is chosen, which gives 0 and
    // not the error value.
    EXPECT_EQ(extract({0, 0}), 0);
    EXPECT_EQ(extract({}), 0);
    // At score level row 3 names no score part, so even a valid choice gives -1, and the target is
    // left without a part.
    store::ResetRowToScore(*source.ctx, 3);
    EXPECT_EQ(extract({1, 1}), -1);
    EXPECT_EQ(store::ScorePartCount(*target.ctx, 0), 0);
}

}  // namespace
}  // namespace model
