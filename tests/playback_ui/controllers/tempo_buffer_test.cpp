// The tempo controller's points in musical time: loading the score's block, the tempo in force,
// ramps with their rounding, normalising, renumbering and writing back byte for byte.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/memory_blocks.h"
#include "playback_ui/controllers/tempo_buffer.h"
#include "store/score_header.h"
#include "store/score_versions.h"

namespace playback_ui {
namespace {

// Exercises the tempo buffer against a bare score context, with no staff or document behind it. A
// test attaches the buffer, which loads the context's block, then edits points in memory.
// WriteBack and RenumberMeasures carry the points back into the block, and the tests compare its
// bytes or size with the points. The fixture owns the context and frees its block, while setBlock
// and block give direct access to the stored bytes.
class TempoBufferTest : public ::testing::Test {
protected:
    // The stored tempo is negative on purpose: the tests expect 96, so the buffer has to use its
    // magnitude.
    TempoBufferTest() : ctx(std::make_unique<store::ScoreContext>()) { ctx->tempo = -96; }
    ~TempoBufferTest() override { store::FreeTempoBlock(*ctx); }

    // Replaces the score's block, freeing the old one first. The size goes into a 16-bit field, so
    // the bytes passed must fit it.
    void setBlock(const std::vector<std::uint8_t>& bytes) {
        store::FreeTempoBlock(*ctx);
        ctx->tempoBlock = platform::allocBlock(bytes.size());
        const platform::BlockLock lock(ctx->tempoBlock);
        std::copy(bytes.begin(), bytes.end(), lock.data());
        ctx->tempoBlockSize = static_cast<std::int16_t>(bytes.size());
    }
    // The bytes are copied into the returned vector while the lock is still held.
    std::vector<std::uint8_t> block() {
        if (!ctx->tempoBlock) return {};
        const platform::BlockLock lock(ctx->tempoBlock);
        return {lock.data(), lock.data() + ctx->tempoBlockSize};
    }
    // Lays out one stored point in ten bytes, low byte first: two for the measure, four for the
    // offset, two for the value and two for the flags, whose high byte stays 0. An offset of 480
    // becomes E0 01 00 00.
    static std::vector<std::uint8_t> entry(int measure, std::uint32_t dX, int value, int flags) {
        return {std::uint8_t(measure), std::uint8_t(measure >> 8), std::uint8_t(dX), std::uint8_t(dX >> 8),
                std::uint8_t(dX >> 16), std::uint8_t(dX >> 24), std::uint8_t(value), std::uint8_t(value >> 8),
                std::uint8_t(flags), 0};
    }
    std::vector<int> values() {
        std::vector<int> v;
        for (const TempoPoint& p : buffer.Entries()) v.push_back(p.value);
        return v;
    }

    std::unique_ptr<store::ScoreContext> ctx;
    CGrCtTempoBuffer buffer;
};

TEST_F(TempoBufferTest, AnEmptyBlockPlaysTheScoreTempo) {
    buffer.AttachToContext(ctx.get());
    EXPECT_TRUE(buffer.Entries().empty());
    EXPECT_EQ(buffer.TempoAt(5, 100), 96);
    int index = -1;
    std::uint32_t dX = 0;
    int tempo = 0;
    bool first = true;
    // With no entries, the first call still delivers one opening tempo, taken from the score, and
    // clears the first flag. The second call then has nothing left to return.
    EXPECT_TRUE(buffer.GetNextTempoPoint(0, 1, 10, index, dX, tempo, first));
    EXPECT_EQ(tempo, 96);
    EXPECT_FALSE(first);
    EXPECT_FALSE(buffer.GetNextTempoPoint(0, 1, 10, index, dX, tempo, first));
}

// A block from a file: entries sorted on loading, a tail short of a whole entry dropped.
TEST_F(TempoBufferTest, TheBlockLoadsSortedWithoutItsShortTail) {
    std::vector<std::uint8_t> bytes;
    for (const auto& e : {entry(5, 0, 80, 0), entry(2, 480, 100, 0), entry(2, 0, 90, 0)}) bytes.insert(bytes.end(), e.begin(), e.end());
    // Three entries of ten bytes plus these seven make 37, so the last seven cannot form a point.
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7});
    setBlock(bytes);
    buffer.AttachToContext(ctx.get());
    EXPECT_EQ(buffer.Dump(),
              "[0] nMeasure=2  dX=0  nValue=90  bFlags=0\n"
              "[1] nMeasure=2  dX=480  nValue=100  bFlags=0\n"
              "[2] nMeasure=5  dX=0  nValue=80  bFlags=0\n");
    // The tempo in force is that of the last point at or before the time asked for. Offset 479 of
    // measure 2 still has 90, because the next point stands at 480; before the first point the
    // score's tempo applies.
    EXPECT_EQ(buffer.TempoAt(1, 0), 96);
    EXPECT_EQ(buffer.TempoAt(2, 479), 90);
    EXPECT_EQ(buffer.TempoAt(4, 0), 100);
    // The index maps a measure to its first entry, so measure 2 gives 0 although it has two, and
    // measures without points are absent.
    EXPECT_EQ(buffer.MeasureIndex(), (std::map<int, int>{{2, 0}, {5, 2}}));
}

TEST_F(TempoBufferTest, APointAtTheSameTimeReplacesTheEarlierOne) {
    buffer.AttachToContext(ctx.get());
    buffer.SetTempoPoint(3, 100, 80);
    buffer.SetTempoPoint(3, 100, 90);
    buffer.SetTempoPoint(3, 101, 70);
    EXPECT_EQ(values(), (std::vector<int>{90, 70}));
}

TEST_F(TempoBufferTest, NormalizingPullsTowardsTheMiddle) {
    buffer.AttachToContext(ctx.get());
    buffer.SetTempoPoint(1, 0, 60);
    buffer.SetTempoPoint(2, 0, 160);
    // The middle of 60 and 160 is 110, and each value moves 0.4 of its distance of 50 towards it.
    // The expected results fit adding a half and cutting towards zero: +20.5 gives 20 and 80,
    // -19.5 gives -19 and 141.
    EXPECT_EQ(buffer.NormalizeTempo(0.4), 1);
    EXPECT_EQ(values(), (std::vector<int>{80, 141}));
    EXPECT_EQ(buffer.NormalizeTempo(1.0), 0);
    buffer.FreeEntries();
    buffer.SetTempoPoint(1, 0, 100);
    buffer.SetTempoPoint(2, 0, 100);
    EXPECT_EQ(buffer.NormalizeTempo(0.4), 0);
    EXPECT_EQ(values(), (std::vector<int>{100, 100}));
}

// 100 % to 50 % over a tempo of 120: ten steps down to 61 (rounding half up, not symmetric),
// then the tempo is restored where the ramp ends.
TEST_F(TempoBufferTest, ARampHasTenStepsAndAClosingPoint) {
    buffer.AttachToContext(ctx.get());
    buffer.SetTempoPoint(1, 0, 120);
    const std::map<int, std::uint32_t> lengths{{3, 960}, {4, 960}};
    // The ramp is 960 ticks long, half in each measure, so its steps are 96 apart. The lengths map
    // is what lets a step carry into the next measure.
    buffer.AddRamp(3, 480, 4, 480, 100, 50, DerivedFlags(kTempoDerivedPoint, 5, false), lengths);
    ASSERT_EQ(buffer.Entries().size(), 12u);
    // Ten points span nine tempo intervals, so the values fit a drop of 60 / 9 each, rounded by
    // adding a half and cutting towards zero. The third is 120 - 13.33, where -12.83 becomes -12
    // and gives 108; the last is 120 - 59 = 61.
    EXPECT_EQ(values(), (std::vector<int>{120, 120, 114, 108, 101, 94, 88, 81, 74, 68, 61, 120}));
    const TempoPoint& second = buffer.Entries()[2];
    EXPECT_EQ(second.measure, 3);
    EXPECT_EQ(second.dX, 576u);  // a tenth of 960 past the begin
    const TempoPoint& sixth = buffer.Entries()[6];
    EXPECT_EQ(sixth.measure, 4);  // carried past the measure's end
    EXPECT_EQ(sixth.dX, 0u);
    EXPECT_EQ(TempoKind(buffer.Entries()[1]), kTempoRampPoint);
    EXPECT_EQ(TempoStaffRef(buffer.Entries()[1]), 5);
    EXPECT_EQ(TempoKind(buffer.Entries().back()), kTempoDerivedPoint);

    const auto before = buffer.Entries().size();
    buffer.AddRamp(4, 480, 3, 0, 100, 50, 0, lengths);  // ends before it begins
    buffer.AddRamp(4, 480, 4, 480, 100, 50, 0, lengths);  // no length
    EXPECT_EQ(buffer.Entries().size(), before);
    // The ten ramp points and the closing point go, while the user's point in measure 1 stays.
    EXPECT_EQ(buffer.RemoveDerived(3, 5, 5, false), 11);
    EXPECT_EQ(values(), (std::vector<int>{120}));
}

TEST_F(TempoBufferTest, WriteBackStoresOnlyUserPointsByteForByte) {
    buffer.AttachToContext(ctx.get());
    buffer.SetTempoPoint(2, 0x01020304, 0x1234);
    TempoPoint derived;
    derived.measure = 1;
    derived.value = 70;
    derived.flags = DerivedFlags(kTempoDerivedPoint, 1, false);
    buffer.InsertOrReplace(derived);
    ASSERT_TRUE(buffer.WriteBack());
    // The derived point in measure 1 sorts ahead of the user's, yet the block holds just the one
    // entry.
    EXPECT_EQ(block(), (std::vector<std::uint8_t>{2, 0, 4, 3, 2, 1, 0x34, 0x12, 0, 0}));

    // Derived points only: the block goes.
    buffer.FreeEntries();
    buffer.InsertOrReplace(derived);
    ASSERT_TRUE(buffer.WriteBack());
    EXPECT_EQ(ctx->tempoBlockSize, 0);
    EXPECT_EQ(ctx->tempoBlock, platform::kNullBlock);
}

// The block's size is a 16-bit field: more points than it holds are refused, the score keeping its own.
TEST_F(TempoBufferTest, AWriteBackPastTheBlockLimitIsRefused) {
    buffer.AttachToContext(ctx.get());
    buffer.SetTempoPoint(1, 0, 90);
    ASSERT_TRUE(buffer.WriteBack());
    const std::vector<std::uint8_t> kept = block();
    // The loop runs one past the quotient, so the points exceed the limit. Each needs its own
    // offset, since a point at an equal time would replace the one before.
    for (int i = 0; i <= CGrCtTempoBuffer::kMaxBlockBytes / kTempoPointBytes; ++i) buffer.SetTempoPoint(2, std::uint32_t(i), 100);
    EXPECT_FALSE(buffer.WriteBack());
    EXPECT_EQ(block(), kept);
}

TEST_F(TempoBufferTest, RenumberingMovesPointsUpAndDownAndKeepsOnePointPerTime) {
    buffer.AttachToContext(ctx.get());
    buffer.SetTempoPoint(7, 0, 70);
    buffer.SetTempoPoint(8, 10, 80);
    // Both moves must be looked up by the old numbers; applied one after the other, the point of
    // measure 7 would go on to 9. The block is updated too, without a call to WriteBack.
    EXPECT_TRUE(buffer.RenumberMeasures({{7, 8}, {8, 9}}));
    EXPECT_EQ(buffer.Dump(),
              "[0] nMeasure=8  dX=0  nValue=70  bFlags=0\n"
              "[1] nMeasure=9  dX=10  nValue=80  bFlags=0\n");
    EXPECT_EQ(ctx->tempoBlockSize, 20);
    EXPECT_TRUE(buffer.RenumberMeasures({{8, 7}, {9, 8}}));
    EXPECT_EQ(values(), (std::vector<int>{70, 80}));
    EXPECT_EQ(buffer.Entries()[0].measure, 7);

    // Measure 3 of 10 deleted: every later point stays on its music, and the deleted measure's
    // point at the same offset gives way, in the buffer and in the score's block.
    buffer.FreeEntries();
    for (int m = 1; m <= 10; ++m) buffer.SetTempoPoint(m, 0, 100 + m);
    buffer.SetTempoPoint(3, 5, 55);  // no moved point lands here: it stays
    std::map<int, int> renumbered;
    // Measure 3 is not in the map, so its points keep their number. The 103 at offset 0 yields to
    // the 104 arriving from measure 4, while the 55 at offset 5 has no rival.
    for (int m = 4; m <= 10; ++m) renumbered[m] = m - 1;
    EXPECT_TRUE(buffer.RenumberMeasures(renumbered));
    EXPECT_EQ(values(), (std::vector<int>{101, 102, 104, 55, 105, 106, 107, 108, 109, 110}));
    EXPECT_EQ(buffer.Entries()[3].measure, 3);
    EXPECT_EQ(ctx->tempoBlockSize, 10 * kTempoPointBytes);
    EXPECT_EQ(buffer.TempoAt(9, 0), 110);
    EXPECT_EQ(buffer.MeasureIndex().at(4), 4);
    // A map that changes no number reports false.
    EXPECT_FALSE(buffer.RenumberMeasures({{5, 5}}));
}

TEST_F(TempoBufferTest, PlaybackGetsUserPointsAndItsOwnStaffsDerivedPoints) {
    buffer.AttachToContext(ctx.get());
    buffer.SetTempoPoint(1, 0, 100);
    buffer.SetTempoPoint(3, 0, 110);
    TempoPoint other;
    other.measure = 3;
    other.dX = 200;
    other.value = 60;
    other.flags = DerivedFlags(kTempoDerivedPoint, 2, false);
    buffer.InsertOrReplace(other);
    TempoPoint own = other;
    own.dX = 300;
    own.value = 65;
    own.flags = DerivedFlags(kTempoDerivedPoint, 1, false);
    buffer.InsertOrReplace(own);
    buffer.SetTempoPoint(6, 0, 120);

    int index = -1;
    std::uint32_t dX = 0;
    int tempo = 0;
    bool first = true;
    ASSERT_TRUE(buffer.GetNextTempoPoint(1, 2, 6, index, dX, tempo, first));
    EXPECT_EQ(tempo, 100);  // the first entry's tempo opens a range not starting at measure 1
    // Restarting the index while first is already false walks the entries without a second opening
    // tempo. The point of staff 2 at offset 200 is skipped, and so is the one in measure 6, as the
    // range stops before its end measure.
    index = -1;
    std::vector<std::pair<std::uint32_t, int>> got;
    while (buffer.GetNextTempoPoint(1, 2, 6, index, dX, tempo, first)) got.emplace_back(dX, tempo);
    EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, int>>{{0, 110}, {300, 65}}));
}

}  // namespace
}  // namespace playback_ui
