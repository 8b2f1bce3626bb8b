#include "store/stream_validator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "score_fixture.h"
#include "store/record_types.h"
#include "store/score_cursor.h"

namespace store {
namespace {

using testing::ScoreFixture;

// The block of a staff holding a clef (18..36) and a bar line (36..68) before 'send' (68).
std::vector<std::uint8_t> sampleBlock() {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    f.insertAt(0, 100, kTypeClef);
    f.insertAt(0, 200, kTypeBarLine);
    StaffBlockRef b = f.staff(0);
    return {b.data(), b.data() + b.allocatedSize()};
}

struct BrokenCase {
    const char* name;
    void (*breakIt)(std::vector<std::uint8_t>& block);
    StreamError error;
    int offset;
};

constexpr int kRecords = 44;  // stream offset 0 in the block image

void setWord(std::vector<std::uint8_t>& b, int at, int v) { storeI16(b.data() + at, std::int16_t(v)); }

const BrokenCase kBroken[] = {
    {"zero-length record", [](auto& b) { b[kRecords + 18 + 4] = 0; }, StreamError::RecordTooShort, 18},
    {"length below the header", [](auto& b) { b[kRecords + 18 + 4] = 12; }, StreamError::RecordTooShort, 18},
    {"known kind of another length", [](auto& b) { b[kRecords + 18 + 4] = 20; }, StreamError::WrongLength, 18},
    {"record past the stream", [](auto& b) { b[kRecords + 36 + 4] = 200; }, StreamError::RecordPastEnd, 36},
    {"no sbeg first", [](auto& b) { std::memcpy(&b[kRecords], "clef", 4); }, StreamError::MissingBegin, 0},
    {"second sbeg", [](auto& b) { std::memcpy(&b[kRecords + 18], "sbeg", 4); }, StreamError::MisplacedFrame, 18},
    {"send inside the stream", [](auto& b) { std::memcpy(&b[kRecords + 18], "send", 4); }, StreamError::MisplacedFrame, 18},
    {"no send last",
     [](auto& b) {
         std::memcpy(&b[kRecords + 68], "stdr", 4);
         b[kRecords + 68 + 4] = 16;
         b[kRecords + 84] = 0;  // the remaining two bytes hold no record
     },
     StreamError::MissingEnd, 84},
    {"free bytes disagree", [](auto& b) { setWord(b, 36, 900); }, StreamError::BadFreeBytes, 36},
    {"allocated size past the image", [](auto& b) { setWord(b, 34, 2048); }, StreamError::BadAllocatedSize, 34},
    {"end of stream not after send", [](auto& b) { setWord(b, 38, 70); }, StreamError::BadStreamEnd, 38},
    {"send offset beyond the block", [](auto& b) { setWord(b, 40, 30000), setWord(b, 38, 30018); }, StreamError::BadStreamEnd, 38},
    {"string area too short", [](auto& b) { setWord(b, 42, 2), setWord(b, 36, 1024 - 44 - 86 - 2); }, StreamError::BadStringArea, 42},
};

TEST(StreamValidator, AcceptsAStaffTheStoreWrote) {
    std::vector<std::uint8_t> block = sampleBlock();
    EXPECT_TRUE(validateStaffBlock(block)) << validateStaffBlock(block).message;
    // Unknown tags are carried, not refused.
    std::memcpy(&block[kRecords + 18], "abcd", 4);
    EXPECT_TRUE(validateStaffBlock(block)) << validateStaffBlock(block).message;
}

TEST(StreamValidator, RefusesBrokenBlocksWithTheOffsetAtFault) {
    for (const BrokenCase& c : kBroken) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> block = sampleBlock();
        c.breakIt(block);
        const StreamCheck check = validateStaffBlock(block);
        EXPECT_EQ(check.error, c.error) << check.message;
        EXPECT_EQ(check.offset, c.offset) << check.message;
        EXPECT_NE(check.message.find("offset 0x"), std::string::npos) << check.message;
    }
}

// The check of a file's staff in one walk answers as the block check followed by the value check:
// a fault of the stream's frame wins over a value fault before it.
TEST(StreamValidator, BlockAndValuesInOneWalkAnswerAsTheTwoChecksInTurn) {
    auto clefCodeZero = [](std::vector<std::uint8_t>& b) { b[kRecords + 18 + 16] = 0; };
    for (const BrokenCase& c : kBroken) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> block = sampleBlock();
        block[kRecords + 18 + 16] = 1;
        c.breakIt(block);
        if (c.offset > 18 || c.error == StreamError::BadFreeBytes || c.error == StreamError::BadAllocatedSize ||
            c.error == StreamError::BadStreamEnd || c.error == StreamError::BadStringArea)
            clefCodeZero(block);
        const StreamCheck check = validateStaffBlockAndValues(block);
        EXPECT_EQ(check.error, c.error) << check.message;
        EXPECT_EQ(check.offset, c.offset) << check.message;
    }
    std::vector<std::uint8_t> block = sampleBlock();
    block[kRecords + 18 + 16] = 1;  // a treble clef; the store inserts the clef uncoded
    EXPECT_TRUE(validateStaffBlockAndValues(block)) << validateStaffBlockAndValues(block).message;
    clefCodeZero(block);
    const StreamCheck check = validateStaffBlockAndValues(block);
    EXPECT_EQ(check.error, StreamError::ValueOutOfRange);
    EXPECT_EQ(check.offset, 18);
    EXPECT_EQ(check.message, validateRecordValues({block.data() + kRecords, 86}).message);
}

TEST(StreamValidator, RefusesImagesTooShortForAnyStream) {
    std::vector<std::uint8_t> block = sampleBlock();
    EXPECT_EQ(validateStaffBlock({block.data(), 60}).error, StreamError::BlockTooSmall);
    EXPECT_EQ(validateRecordStream({block.data() + kRecords, 10}).error, StreamError::MissingBegin);
    EXPECT_EQ(validateRecordStream({block.data() + kRecords, 36}).error, StreamError::MissingEnd);
}

}  // namespace
}  // namespace store
