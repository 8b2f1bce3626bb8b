/*
 * Checks a bounds-checked reader over a byte buffer and the writer that goes with it. Reads move a
 * cursor forward, and one that would pass the end throws FormatError and leaves the position
 * alone. A child cursor confines reading to a stretch of its parent, yet reports offsets from the
 * start of the whole input. The variable-length number test runs both classes against each other,
 * so the encodings must agree in both directions.
 */
#include "platform/byte_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace platform {
namespace {

TEST(ByteCursor, ReadsBothByteOrders) {
    const std::vector<std::uint8_t> data{0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56, 0x78, 0xFF, 0xFE};
    ByteCursor c(data, "test");
    EXPECT_EQ(c.u32be(), 0x12345678u);
    EXPECT_EQ(c.u32le(), 0x78563412u);
    EXPECT_EQ(c.i16be(), std::int16_t(0xFFFE));
    EXPECT_TRUE(c.atEnd());
}

TEST(ByteCursor, RefusesLengthsPastTheEndWithoutOverflow) {
    const std::vector<std::uint8_t> data(10, 0);
    ByteCursor c(data, "MTrk #2");
    c.skip(4);
    // A huge length must not wrap around an offset + n check.
    EXPECT_THROW(c.bytes(std::numeric_limits<std::size_t>::max()), FormatError);
    EXPECT_THROW(c.child(std::numeric_limits<std::size_t>::max() - 2, "event"), FormatError);
    EXPECT_THROW(c.skip(7), FormatError);
    EXPECT_EQ(c.offset(), 4u);  // failed reads do not move the cursor
    EXPECT_EQ(c.bytes(6).size(), 6u);
    EXPECT_THROW(c.u8(), FormatError);
}

TEST(ByteCursor, ErrorNamesOffsetContextAndWhatWasExpected) {
    const std::vector<std::uint8_t> data(0x20, 0);
    ByteCursor file(data, "", 0);
    file.skip(0x10);
    ByteCursor chunk = file.child(8, "MTrk #2");
    // The child starts at 0x10, so six bytes on it stands at 0x16 with two of its eight bytes
    // left. The message carries the child's context, not the parent's.
    chunk.skip(6);
    try {
        chunk.u32be();
        FAIL() << "no error";
    } catch (const FormatError& e) {
        EXPECT_EQ(e.offset(), 0x16u);
        EXPECT_STREQ(e.what(), "offset 0x16, MTrk #2: 32-bit value: needs 4 bytes, 2 left");
    }
}

TEST(ByteCursor, ChildCannotSpillIntoWhatFollows) {
    const std::vector<std::uint8_t> data{1, 2, 3, 4, 5};
    ByteCursor c(data, "file");
    ByteCursor chunk = c.child(2, "chunk");
    EXPECT_EQ(chunk.u8(), 1);
    EXPECT_EQ(chunk.u8(), 2);
    EXPECT_THROW(chunk.u8(), FormatError);
    // Creating the child already moved the parent past its two bytes, whether or not the child
    // reads them.
    EXPECT_EQ(c.u8(), 3);
}

TEST(ByteCursor, SmfVariableLengthNumbers) {
    struct {
        std::vector<std::uint8_t> bytes;
        std::uint32_t value;
    } cases[] = {
        {{0x00}, 0},
        {{0x7F}, 0x7F},
        {{0x81, 0x00}, 0x80},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF},
    };
    // Seven bits travel in each byte and the high bit means more follow: 0x81 0x00 is 1 * 128 + 0
    // = 0x80. Four bytes hold 28 bits, hence the largest value 0x0FFFFFFF.
    for (const auto& k : cases) {
        ByteCursor c(k.bytes, "");
        EXPECT_EQ(c.smfVarLen(), k.value);
        ByteWriter w;
        w.smfVarLen(k.value);
        EXPECT_EQ(w.data(), k.bytes);
    }
    // The fourth byte still announces another, which is refused.
    const std::vector<std::uint8_t> five{0x81, 0x81, 0x81, 0x81, 0x01};
    ByteCursor c(five, "");
    EXPECT_THROW(c.smfVarLen(), FormatError);
    const std::vector<std::uint8_t> cut{0x81};
    ByteCursor d(cut, "");
    EXPECT_THROW(d.smfVarLen(), FormatError);
}

TEST(ByteWriter, PatchesReservedSizes) {
    ByteWriter w;
    w.text("MTrk");
    std::size_t at = w.size();
    w.u32be(0);
    w.u8(0x90);
    w.u16le(0x1234);
    // The size counts only what follows the four reserved bytes: 11 - 4 - 4 = 3.
    w.patchU32be(at, std::uint32_t(w.size() - at - 4));
    EXPECT_EQ(w.data(), (std::vector<std::uint8_t>{'M', 'T', 'r', 'k', 0, 0, 0, 3, 0x90, 0x34, 0x12}));
    // Only two bytes lie behind this position and the patch needs four. The writer reports that as
    // out_of_range, not FormatError.
    EXPECT_THROW(w.patchU32be(w.size() - 2, 1), std::out_of_range);
}

}  // namespace
}  // namespace platform
