/*
 * Checks how a note's tie bits are classed as reaching the next system, the previous one, both or
 * neither, and how those classes are merged for a stem and for a selection.
 */
#include "store/tie_reach.h"

#include <gtest/gtest.h>

#include "score_fixture.h"
#include "store/column_records.h"
#include "store/score_cursor.h"

namespace store {
namespace {

using testing::ScoreFixture;

struct NoteCase {
    std::uint8_t tieBits;
    int reach;
};

TEST(TieReach, NotesAreClassifiedByTheirTieBits) {
    // The high half of the byte speaks for the next system and the low half for the previous one.
    // An 8 alone reaches nowhere; joined by 2 or 1 it does, so 0x80 gives none, 0xA0 next, 0x0A
    // previous and 0xAA both.
    const NoteCase cases[] = {
        {0x00, kReachNone},           {0x80, kReachNone},          {0xA0, kReachNextSystem},
        {0x90, kReachNextSystem},     {0x0A, kReachPreviousSystem}, {0x09, kReachPreviousSystem},
        {0x08, kReachNone},           {0xAA, kReachBothWays},       {0x99, kReachBothWays},
    };
    std::uint8_t record[NoteRec::kLength] = {};
    InitRecordTag(record, kTypeNote);
    for (const NoteCase& c : cases) {
        record[11] = c.tieBits;
        EXPECT_EQ(NoteTieReach(record), c.reach) << int(c.tieBits);
    }
    // Spoils the tag but keeps bits that would mean both ways, so only the type check can give
    // none.
    record[0] = 'x';
    record[11] = 0xAA;
    EXPECT_EQ(NoteTieReach(record), kReachNone) << "not a note";
    EXPECT_EQ(NoteTieReach(nullptr), kReachNone);
    EXPECT_EQ(CombineTieReach(kReachPreviousSystem, kReachNextSystem), kReachBothWays);
    EXPECT_EQ(CombineTieReach(kReachNextSystem, kReachNone), kReachNextSystem);
    EXPECT_EQ(CombineTieReach(kReachBothWays, kReachNextSystem), kReachNextSystem) << "the newest replaces";
}

TEST(TieReach, StemsAndSelectionsCombineTheirNotes) {
    ScoreFixture f;
    f.build(1, 1, 1, 2);
    ScoreContext& ctx = *f.ctx;
    f.selectStaff(kEditRow, 0, 0, 0, 0);
    const int column = f.addColumn(kEditRow, 300, {{StemRec::kUp, {292, 0, 308, 90}, {140, 136, 132}}});
    // The stem starts 24 bytes into the column; its notes start 36 bytes after that and lie 18
    // apart, so the lines below mark the first and third note.
    const int stem = column + 24;
    StaffBlockRef b = f.staff(kEditRow);
    NoteRec(b.record(stem + 36)).setTieBits(0xA0);
    NoteRec(b.record(stem + 36 + 18 * 2)).setTieBits(0x0A);
    EXPECT_EQ(StemTieReach(b, stem), kReachBothWays);
    EXPECT_EQ(StemTieReach(b, column), kReachNone) << "not a stem";

    EXPECT_EQ(SelectionTieReach(ctx, kEditRow), kReachSelection) << "nothing selected";
    RecordView(b.record(stem)).setSelected(true);
    // Only the first note still reaches out.
    NoteRec(b.record(stem + 36 + 18 * 2)).setTieBits(0);
    EXPECT_EQ(SelectionTieReach(ctx, kEditRow), kReachNextSystem);
    EXPECT_EQ(CurrentStaffIndex(ctx, kEditRow), 0);
}

}  // namespace
}  // namespace store
