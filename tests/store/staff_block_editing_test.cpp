/*
 * Tests the edits that change the size or layout of one staff block: growing it, opening a gap for
 * a record, cutting records out. A block is a 44-byte header, the record stream, free room, and a
 * string area that ends at the block's last byte. Growth can move the block, so the rows that
 * stand in it must be pointed at the new memory while rows in other staves stay untouched.
 * Failures are provoked through the size limit, refused allocations and bad cursor places, and
 * must leave the block as it was.
 */
#include "store/staff_block_editing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "score_fixture.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/staff_records.h"
#include "store/stream_validator.h"

namespace store {
namespace {

using testing::ScoreFixture;

// The free count is stored, not derived, so each edit has to keep it in step. A new staff of 1,024
// bytes with no strings has 1024 - 44 - 36 = 944 bytes free.
void expectHeaderInvariant(StaffBlockRef b) {
    EXPECT_EQ(b.freeBytes(), b.allocatedSize() - 44 - b.streamEnd() - b.stringAreaLength());
    EXPECT_EQ(b.streamEnd(), b.sendOffset() + 18);
    EXPECT_EQ(loadTag(b.sendRecord()), tagWord("send"));
}

void expectValidBlock(StaffBlockRef b) {
    const StreamCheck check = validateStaffBlock({b.data(), b.allocatedSize()});
    EXPECT_TRUE(check) << check.message;
}

// Makes the string area `length` bytes long, filled with a pattern, as the staff text store does.
void setStringArea(StaffBlockRef b, int length) {
    const int old = b.stringAreaLength();
    // The area grows downwards from the block's end into the free room, so the free count falls by
    // the difference; the caller must leave enough room.
    b.setFreeBytes(std::int16_t(b.freeBytes() - (length - old)));
    b.setStringAreaLength(std::int16_t(length));
    for (int i = 0; i < length; ++i) b.data()[b.allocatedSize() - length + i] = std::uint8_t(i * 7 + 1);
}

// Measures from the present end of the block, so after growth it passes only if the strings moved
// along with the end.
bool stringAreaIntact(StaffBlockRef b, int length) {
    for (int i = 0; i < length; ++i)
        if (b.data()[b.allocatedSize() - length + i] != std::uint8_t(i * 7 + 1)) return false;
    return true;
}

// Inserts full records by x until exactly `target` bytes are free.
void fillToFree(ScoreFixture& f, int row, int target) {
    static const int kTypes[] = {kTypeGuitarChord, kTypeSlur, kTypeStem, kTypeBarLine, kTypeTuplet, kTypeOttava,
                                 kTypeKeySig, kTypeTempoWord, kTypeTimeSig, kTypeClef, kTypeStdr};
    int x = 10;
    while (f.staff(row).freeBytes() - target >= 72 + 72) f.insertAt(row, x += 4, kTypeGuitarChord);
    // The chords above stop while less than 144 bytes are still to fill, a rest small enough for a
    // few records of mixed lengths to match exactly.
    const int rest = f.staff(row).freeBytes() - target;
    std::vector<int> pick;
    // Depth-first search with backtracking: it tries a type, searches for the remainder, and takes
    // the type back if that fails. A rest of 50, for example, can be made of a bar line (32) and a
    // clef (18). On success `pick` holds the types to insert.
    std::function<bool(int, int)> find = [&](int left, int depth) {
        if (left == 0) return true;
        if (depth == 0) return false;
        for (int t : kTypes) {
            if (typeLength(t) > left) continue;
            pick.push_back(t);
            if (find(left - typeLength(t), depth - 1)) return true;
            pick.pop_back();
        }
        return false;
    };
    // A failed assertion returns from this helper only; the calling test runs on with the block
    // not filled as asked.
    ASSERT_TRUE(find(rest, 4)) << rest;
    for (int t : pick) f.insertAt(row, x += 4, t);
    ASSERT_EQ(f.staff(row).freeBytes(), target);
}

struct GrowthCase {
    const char* name;
    bool startGrown;   // the block is 2,048 bytes before the string area is set
    int stringLength;
    // Free bytes right before the clef goes in, which decide whether the block grows.
    int freeBefore;
    bool grows;
};

TEST(StaffBlockEditing, GrowthAtTheReserveKeepsRowsStringsAndOtherStaves) {
    // The first two cases stand on either side of the 256-byte reserve. In the third, 1,101 bytes
    // of strings move by 1,024, from 947 to 1971 in a block that ended at 2048, so source and
    // target overlap by 77 bytes and the copy must not overwrite what it has yet to read.
    const GrowthCase cases[] = {
        {"256 free: no growth", false, 4, 256, false},
        {"255 free: grows first", false, 5, 255, true},
        {"string area longer than the growth", true, 1101, 255, true},
    };
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreFixture f;
        f.build(1, 1, 2, 2);
        ScoreContext& ctx = *f.ctx;
        f.selectStaff(0, 0, 0, 0, 1);
        if (c.startGrown) {
            ASSERT_EQ(GrowStaffBlock(ctx, 0), 2048);
        }
        // The strings come first because they take from the free room that the next call fills to
        // an exact count.
        setStringArea(f.staff(0), c.stringLength);
        fillToFree(f, 0, c.freeBefore);

        // Rows 1 and 2 stand on records of the same staff; row 3 on the same staff index of the
        // other system.
        f.selectStaff(1, 0, 0, 0, 1);
        f.selectStaff(2, 0, 0, 0, 1);
        // Row 1 steps once and row 2 twice, so the rows stand on different records and a shared
        // wrong offset would show.
        ASSERT_NE(NextRecord(ctx, 1), nullptr);
        ASSERT_NE(NextRecord(ctx, 2), nullptr);
        ASSERT_NE(NextRecord(ctx, 2), nullptr);
        f.selectStaff(3, 0, 0, 1, 1);
        const std::string otherStaff = dumpStaff(f.staff(3));
        std::uint8_t* otherPointer = CurrentRecord(ctx, 3);
        std::string tagsBefore[3];
        for (int row = 0; row < 3; ++row) tagsBefore[row].assign(reinterpret_cast<char*>(CurrentRecord(ctx, row)), 4);
        const int sizeBefore = f.staff(0).allocatedSize();

        ASSERT_NE(f.insertAt(0, 2000, kTypeClef), kNone);
        StaffBlockRef b = f.staff(0);
        EXPECT_EQ(b.allocatedSize(), c.grows ? sizeBefore + 1024 : sizeBefore);
        // With growth 255 + 1024 - 18 leaves 1,261 bytes free; without it 256 - 18 leaves 238.
        EXPECT_EQ(b.freeBytes(), c.freeBefore + (c.grows ? 1024 : 0) - 18);
        // The size in the block's header and the size of the memory behind its handle are kept
        // separately and must agree.
        EXPECT_EQ(platform::blockSize(ctx.rows[0].staffHandle), std::size_t(b.allocatedSize()));
        expectValidBlock(b);
        EXPECT_TRUE(stringAreaIntact(b, c.stringLength));
        if (c.grows) {
            // What the moved area no longer covers of the old one is zero.
            const int oldStart = sizeBefore - c.stringLength;
            const int movedStart = b.allocatedSize() - c.stringLength;
            // In the third case this covers bytes 947 to 1970; from 1971 on the moved strings
            // themselves lie there.
            for (int i = oldStart; i < std::min(sizeBefore, movedStart); ++i) ASSERT_EQ(b.data()[i], 0) << i;
        }
        tagsBefore[0] = "clef";  // row 0 inserted it and stands on it
        for (int row = 0; row < 3; ++row) {
            const StaffRecordSlot* slot = CurrentStaffSlot(ctx, row);
            EXPECT_EQ(ctx.rows[row].staff, b.data()) << "row " << row;
            // A slot keeps both an offset and a pointer made from it. The pointer has to be made
            // anew when the block moves, or it would point into the old memory.
            EXPECT_EQ(slot->record, b.record(slot->current)) << "row " << row;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(slot->record), 4), tagsBefore[row]) << "row " << row;
        }
        EXPECT_EQ(CurrentRecord(ctx, 3), otherPointer);
        EXPECT_EQ(dumpStaff(f.staff(3)), otherStaff);
    }
}

TEST(StaffBlockEditing, AStaffBlockNeverPassesTheSizeOfItsOffsets) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    int size = 1024;
    while (size + 1024 <= StaffBlockRef::kMaxSize) {
        size += 1024;
        ASSERT_EQ(GrowStaffBlock(ctx, 0), size);
    }
    // One more step would give 32,768, one past the largest signed 16-bit value, and the header's
    // counts are set through that type.
    EXPECT_EQ(size, 31744);
    EXPECT_EQ(GrowStaffBlock(ctx, 0), 0);
    EXPECT_EQ(f.staff(0).allocatedSize(), 31744);

    // Leave 200 bytes free: the next insertion needs growth and fails cleanly.
    ASSERT_EQ(SetRecordOffset(ctx, 0, 18), 18);
    ASSERT_NE(MakeRoomAtCursor(ctx, 0, f.staff(0).freeBytes() - 200), nullptr);
    const std::string before = dumpStaff(f.staff(0));
    EXPECT_EQ(InsertRecordAtX(ctx, 0, 500, 18, kTypeClef), nullptr);
    EXPECT_EQ(dumpStaff(f.staff(0)), before);
    // The large gap opened above holds no proper records, so the header arithmetic is checked here
    // and not the whole stream.
    expectHeaderInvariant(f.staff(0));
}

TEST(StaffBlockEditing, FailedGrowthLeavesBlockAndRowsAsTheyWere) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    // With 250 bytes free, under the reserve of 256, even an 18-byte gap has to grow the block
    // first.
    fillToFree(f, 0, 250);
    const std::string before = dumpStaff(f.staff(0));
    ASSERT_EQ(SetRecordOffset(ctx, 0, 18), 18);
    platform::failBlockAllocationsAfter(0);
    EXPECT_EQ(MakeRoomAtCursor(ctx, 0, 18), nullptr);
    // The switch stays on until it is reset, so it is turned off before the checks and before
    // other tests allocate.
    platform::failBlockAllocationsAfter(-1);
    EXPECT_EQ(CursorLevel(ctx, 0), kLevelStaff);
    EXPECT_EQ(CurrentRecord(ctx, 0), f.staff(0).record(18));
    EXPECT_EQ(dumpStaff(f.staff(0)), before);
}

TEST(StaffBlockEditing, GapsNeverOpenBeforeStaffBeginOrAfterStaffEnd) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    // A new staff leaves the row past 'send'.
    EXPECT_EQ(CurrentRecordOffset(ctx, 0), 36);
    EXPECT_EQ(MakeRoomAtCursor(ctx, 0, 18), nullptr);
    FirstRecord(ctx, 0);
    EXPECT_EQ(MakeRoomAtCursor(ctx, 0, 18), nullptr);
    EXPECT_EQ(InsertRecordAtCursor(ctx, 0, 10, kTypeStem), nullptr) << "a gap shorter than the record";
    EXPECT_EQ(f.tags(0), "sbeg send");
    // On 'send' itself a gap is allowed, because it opens in front of the record under the cursor.
    SetRecordOffset(ctx, 0, 18);
    ASSERT_NE(InsertRecordAtCursor(ctx, 0, 18, kTypeClef), nullptr);
    EXPECT_EQ(f.tags(0), "sbeg clef send");
}

TEST(StaffBlockEditing, RemoveAtCursorRefusals) {
    struct Case {
        const char* name;
        int at;  // stream offset of the cursor
        int n;
        bool removed;
    };
    // Stream: sbeg 0, clef 18, barl 36, send 68.
    const Case cases[] = {
        {"on sbeg", 0, 18, false},
        {"nothing", 18, 0, false},
        {"negative", 18, -4, false},
        {"into send", 36, 33, false},
        {"the last record before send", 36, 32, true},
        {"two records", 18, 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreFixture f;
        f.build(1, 1, 1, 1);
        ScoreContext& ctx = *f.ctx;
        f.insertAt(0, 100, kTypeClef);
        f.insertAt(0, 200, kTypeBarLine);
        const std::string before = dumpStaff(f.staff(0));
        ASSERT_EQ(SetRecordOffset(ctx, 0, c.at), c.at);
        std::uint8_t* r = RemoveAtCursor(ctx, 0, c.n);
        if (!c.removed) {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(dumpStaff(f.staff(0)), before);
            continue;
        }
        // The cursor keeps its offset and now stands on whatever followed the removed bytes.
        EXPECT_EQ(r, f.staff(0).record(c.at));
        EXPECT_EQ(f.staff(0).sendOffset(), 68 - c.n);
        expectValidBlock(f.staff(0));
    }
}

TEST(StaffBlockEditing, RemoveRecordAtCutsOneRecord) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    const int clef = f.insertAt(0, 100, kTypeClef);
    const int bar = f.insertAt(0, 200, kTypeBarLine);
    StaffBlockRef b = f.staff(0);
    EXPECT_EQ(RemoveRecordAt(b, 0), 0);
    EXPECT_EQ(RemoveRecordAt(b, b.sendOffset()), 0);
    // The later record goes first, so the clef's offset is still valid for the next removal.
    EXPECT_EQ(RemoveRecordAt(b, bar), 32);
    EXPECT_EQ(f.tags(0), "sbeg clef send");
    EXPECT_EQ(b.sendOffset(), bar);
    EXPECT_EQ(RemoveRecordAt(b, clef), 18);
    EXPECT_EQ(f.tags(0), "sbeg send");
    expectValidBlock(b);
    // Freed bytes are zero, so block images carry no stale records.
    for (int i = b.streamEnd(); i < b.streamEnd() + 50; ++i) ASSERT_EQ(b.records()[i], 0);
}

TEST(StaffBlockEditing, GrowSharedMemoryKeepsTheBlockWhenMemoryIsShort) {
    BlockHandle h = platform::kNullBlock;
    // A null handle with an old size of 0 asks for a first block; the handle is passed by
    // reference and filled in.
    ASSERT_TRUE(GrowSharedMemory(h, 0, 100));
    ASSERT_TRUE(GrowSharedMemory(h, 100, 50));
    EXPECT_EQ(platform::blockSize(h), 150u);
    platform::failBlockAllocationsAfter(0);
    const BlockHandle held = h;
    EXPECT_FALSE(GrowSharedMemory(h, 150, 50));
    platform::failBlockAllocationsAfter(-1);
    // On failure the caller still owns the old block through an unchanged handle, and so frees it
    // below.
    EXPECT_EQ(h, held);
    EXPECT_EQ(platform::blockSize(h), 150u);
    platform::freeBlock(h);
}

}  // namespace
}  // namespace store
