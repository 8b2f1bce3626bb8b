#include "store/stream_validator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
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

// What a reader laying the block's stream down record by record tells the proof: each record of a
// known kind as it stands, anything else gives the proof up.
StreamProof proofOfStream(const std::vector<std::uint8_t>& block) {
    StreamProof proof;
    const int end = loadI16(block.data() + 38);
    for (int off = 0; off < end && kRecords + off + 5 <= int(block.size());) {
        const std::uint8_t* r = block.data() + kRecords + off;
        const int type = RecordTypeIndexOfTag(loadTag(r));
        if (type < 0 || r[4] == 0) {
            proof.giveUp();
            break;
        }
        proof.add(r, type);
        off += r[4];
    }
    return proof;
}

// A stream the proof vouches for passes the walk, and a check with the proof answers as the walk
// does (header faults among them): every broken block, a value out of range, an unknown tag and
// a sound block.
TEST(StreamValidator, AProofAnswersAsTheWalk) {
    std::vector<std::vector<std::uint8_t>> blocks;
    for (const BrokenCase& c : kBroken) {
        blocks.push_back(sampleBlock());
        blocks.back()[kRecords + 18 + 16] = 1;
        c.breakIt(blocks.back());
    }
    std::vector<std::uint8_t> sound = sampleBlock();
    sound[kRecords + 18 + 16] = 1;
    blocks.push_back(sound);
    blocks.push_back(sound);
    blocks.back()[kRecords + 18 + 16] = 0;  // clef code out of range
    blocks.push_back(sound);
    std::memcpy(&blocks.back()[kRecords + 18], "abcd", 4);
    // A note whose tie bits name a tie starting at it, with and without the tie's record.
    for (const bool drawn : {true, false}) {
        ScoreFixture f;
        f.build(1, 1, 1, 1);
        f.selectStaff(0, 0, 0, 0, 0);
        const int note = f.addColumn(0, 300, {testing::TestStem{0x08, {0, 10, 8, 40}, {132}, 4}}) + 24 + 36;
        NoteRec(f.staff(0).record(note)).setTieBits(NoteRec::kTieStarts);
        if (drawn) f.insertAfter(0, note, kTypeTie);
        f.addColumn(0, 400, {testing::TestStem{0x08, {0, 10, 8, 40}, {132}, 4}});
        const StaffBlockRef b = f.staff(0);
        blocks.emplace_back(b.data(), b.data() + b.allocatedSize());
        EXPECT_EQ(bool(validateStaffBlockAndValues(blocks.back())), drawn);
    }
    EXPECT_TRUE(proofOfStream(sound).vouchesFor(86));
    for (const auto& block : blocks) {
        const StreamProof proof = proofOfStream(block);
        const StreamCheck walked = validateStaffBlockAndValues(block);
        const StreamCheck proved = validateStaffBlockAndValues(block, proof);
        const int end = loadI16(block.data() + 38);
        if (proof.vouchesFor(end)) {
            const std::span<const std::uint8_t> stream(block.data() + kRecords, std::size_t(end));
            EXPECT_TRUE(validateRecordStream(stream) && validateRecordValues(stream)) << walked.message;
        }
        EXPECT_EQ(proved.error, walked.error) << walked.message;
        EXPECT_EQ(proved.offset, walked.offset);
        EXPECT_EQ(proved.message, walked.message);
    }
}

// The proof's value test and the value check agree on every value of every byte of each bounded
// kind, and on random records.
TEST(StreamValidator, ValuesInRangeAgreeWithTheValueCheck) {
    std::mt19937 rng(17);
    for (const int type : {int(kTypeStem), int(kTypeNote), int(kTypeDynamic), int(kTypeClef), int(kTypeKeySig),
                           int(kTypeTimeSig)}) {
        SCOPED_TRACE(RecordTypeTable[std::size_t(type)].tag);
        const int length = typeLength(type);
        std::vector<std::uint8_t> r(static_cast<std::size_t>(length));
        const int data = headerSize(typeTag(type));
        auto agree = [&] {
            return recordValuesInRange(r.data(), type) == bool(validateRecordValues({r.data(), r.size()}));
        };
        auto randomise = [&] {
            for (int i = data; i < length; ++i) r[std::size_t(i)] = std::uint8_t(rng());
            InitRecordTag(r.data(), type);
        };
        int inRange = 0;
        for (int n = 0; n < 20000; ++n) {
            randomise();
            ASSERT_TRUE(agree()) << "random record " << n;
            inRange += recordValuesInRange(r.data(), type);
        }
        EXPECT_GT(inRange, 0);
        do randomise();
        while (!recordValuesInRange(r.data(), type));
        for (int i = data; i < length; ++i) {
            const std::uint8_t kept = r[std::size_t(i)];
            for (int v = 0; v < 256; ++v) {
                r[std::size_t(i)] = std::uint8_t(v);
                ASSERT_TRUE(agree()) << "byte " << i << " = " << v;
            }
            r[std::size_t(i)] = kept;
        }
    }
}

TEST(StreamValidator, RefusesImagesTooShortForAnyStream) {
    std::vector<std::uint8_t> block = sampleBlock();
    EXPECT_EQ(validateStaffBlock({block.data(), 60}).error, StreamError::BlockTooSmall);
    EXPECT_EQ(validateRecordStream({block.data() + kRecords, 10}).error, StreamError::MissingBegin);
    EXPECT_EQ(validateRecordStream({block.data() + kRecords, 36}).error, StreamError::MissingEnd);
}

}  // namespace
}  // namespace store
