// The bytes each record kind takes in the file: which fields, in which order, big-endian.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "document/enf/enf_format.h"
#include "document/enf/record_codec.h"
#include "store/record_types.h"
#include "store/record_view.h"

namespace document::enf {
namespace {

// Checks how score records are written to and read back from file bytes, using records whose byte
// values mostly equal their own offsets. numberedRecord builds such a record and writeRecord puts
// it into an EnfOutput. The result is then compared with a line of hex, with the fixed encoder's
// output, or with what the readers make of it. Because of the numbering, a field that is misplaced
// or not swapped shows up as the offset of the wrong byte. Two of the tests loop over the store's
// whole type table and count the kinds taking the fast paths, so they cannot pass by comparing
// nothing.
struct WriteCase {
    // Exactly four letters and the terminator, because numberedRecord reads it as an array of five
    // characters.
    const char* tag;
    const char* file;  // the bytes after the tag, in hex
};

// Every record byte holds its own offset; the header then reads
//   length, flags 05 with the selected bit cleared, dx 0x0706, box (0x0908, 0x0b0a, 0x0d0c, 0x0f0e).
const WriteCase kWriteCases[] = {
    {"sbeg", "12 04 07 06 09 08 0b 0a 0d 0c 0f 0e"},
    {"stem", "24 04 07 06 09 08 0b 0a 0d 0c 0f 0e 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1e 1d 1f 20 21 22 23"},
    {"not~", "12 04 07 06 08 09 0a 0b 0c 11 10 0e 0f"},
    {"barl", "20 04 07 06 09 08 0b 0a 0d 0c 0f 0e 13 12 15 14 16 17 18 19"},
    {"vrte", "18 04 07 06 09 08 0b 0a 0d 0c 0f 0e 15 14 13 12 10 11 17 16"},
    {"arpg", "18 04 07 06 09 08 0b 0a 0d 0c 0f 0e 11 10 12 13 14 16"},
    {"temp", "16 04 07 06 09 08 0b 0a 0d 0c 0f 0e 10 11 15 14 13 12"},
    {"slur", "2a 04 07 06 09 08 0b 0a 0d 0c 0f 0e 11 10 12 17 16 19 18 1b 1a 1d 1c 1f 1e 21 20 23 22 25 24 27 26 29 28 15 14 13"},
    {"tieb", "2a 04 07 06 09 08 0b 0a 0d 0c 0f 0e 11 10 12 17 16 19 18 1b 1a 1d 1c 1f 1e 21 20 23 22 25 24 27 26 29 28 15 14"},
    {"tri-", "16 04 07 06 09 08 0b 0a 0d 0c 0f 0e 11 10 12 15 14"},
    {"cres", "1a 04 07 06 09 08 0b 0a 0d 0c 0f 0e 11 10 13 12 15 14 17 16 19 18"},
    {"acct", "1a 04 07 06 09 08 0b 0a 0d 0c 0f 0e 11 10 13 12 15 14 17 16"},
    {"all8", "1a 04 07 06 09 08 0b 0a 0d 0c 0f 0e 11 10 13 12 15 14 19 18"},
    {"ritt", "1a 04 07 06 09 08 0b 0a 0d 0c 0f 0e 11 10 13 12 15 14 17 16"},
    {"cre^", "14 04 07 06 09 08 0b 0a 0d 0c 0f 0e 11 10 13 12"},
    {"acc^", "14 04 07 06 09 08 0b 0a 0d 0c 0f 0e 11 10"},
    {"all^", "14 04 07 06 09 08 0b 0a 0d 0c 0f 0e 13 12"},
    {"rit^", "14 04 07 06 09 08 0b 0a 0d 0c 0f 0e 11 10"},
    {"ped^", "10 04 07 06 09 08 0b 0a 0d 0c 0e"},
    {"sfzd", "1a 04 07 06 09 08 0b 0a 0d 0c 0f 0e 10 11 12 13 14 15 16 17 18 19"},
};

// Gives the bytes from index from to the end as two-digit lower-case hex with single spaces, the
// form used in kWriteCases. The callers pass 4 to skip the tag and 16 to skip the whole header.
std::string hex(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    std::string s;
    char b[4];
    for (std::size_t i = from; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, i > from ? " %02x" : "%02x", bytes[i]);
        s += b;
    }
    return s;
}

// Byte i gets the value i and the tag goes in afterwards, since the numbering would otherwise
// overwrite it.
std::vector<std::uint8_t> numberedRecord(const char* tag) {
    const int type = store::RecordTypeIndexOfTag(store::tagWord(*reinterpret_cast<const char(*)[5]>(tag)));
    std::vector<std::uint8_t> r(std::size_t(store::typeLength(type)));
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = std::uint8_t(i);
    store::InitRecordTag(r.data(), type);
    return r;
}

// The record keeps the low byte of a number first and the file the high byte: dx at offsets 6 and
// 7 holds 06 07 and is expected as "07 06". Single bytes keep their order, as in the "08 09 0a 0b"
// of the not~ row.
TEST(EnfRecordBytes, EachKindWritesItsFieldsInFileOrder) {
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.tag);
        EnfOutput out;
        const bool known = writeRecord(out, numberedRecord(c.tag).data());
        // For sfzd writeRecord returns false but still writes: the header in file order, then
        // bytes 0x10 to 0x19 in memory order, unswapped.
        EXPECT_EQ(known, std::strcmp(c.tag, "sfzd") != 0);
        const std::vector<std::uint8_t>& bytes = out.data();
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), c.tag);
        EXPECT_EQ(hex(bytes, 4), c.file);
    }
}

// The writer's fixed path gives the field writer's bytes for every kind it takes (records of
// numbered and of random bytes, selected or not); kinds with texts, chord values or no type data
// it leaves to the field writer.
TEST(EnfRecordBytes, FixedEncodingWritesWhatTheFieldWriterWrites) {
    // A fixed seed makes the random bytes the same in every run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of such a generator repeat after short
        // periods.
        return std::uint8_t(seed >> 16);
    };
    int fixed = 0;
    for (int type = 0; type < store::kRecordTypeCount; ++type) {
        const store::TagWord tag = store::typeTag(type);
        const RecordLayout* layout = findRecordLayout(tag);
        // The tag word holds its first letter in the lowest byte. The final 0 makes the letters a
        // string that numberedRecord accepts.
        const char letters[5] = {char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24), 0};
        SCOPED_TRACE(letters);
        bool hasText = false;
        if (layout)
            for (const RecordField& f : layout->fields)
                hasText = hasText || f.kind == FieldKind::Str || f.kind == FieldKind::ChordValues;
        // Sample 0 keeps the numbered bytes, 1 and 3 are random from byte 5 on, and 2 is random
        // with the selected bit forced on. Bytes 0 to 4 stay as numberedRecord made them.
        for (int sample = 0; sample < 4; ++sample) {
            std::vector<std::uint8_t> record = numberedRecord(letters);
            if (sample > 0)
                for (std::size_t i = 5; i < record.size(); ++i) record[i] = next();
            if (sample == 2) record[5] |= store::RecordView::kSelected;
            std::uint8_t encoded[kMaxFixedRecordBytes + 16];
            // The 16 spare bytes keep encoded[n] inside the array even when n is
            // kMaxFixedRecordBytes, and the fill shows whether the encoder wrote there.
            std::memset(encoded, 0xEE, sizeof encoded);
            const std::size_t n = encodeFixedRecord(encoded, record.data());
            if (!layout || hasText) EXPECT_EQ(n, 0u);
            if (n == 0) {
                EXPECT_TRUE(!layout || hasText || layout->fields.empty()) << "a kind of fixed fields left";
                continue;
            }
            ASSERT_LE(n, kMaxFixedRecordBytes);
            EnfOutput out;
            ASSERT_TRUE(writeRecord(out, record.data()));
            EXPECT_EQ(std::vector<std::uint8_t>(encoded, encoded + n), out.data());
            EXPECT_EQ(encoded[n], 0xEE) << "nothing written past the count";
            if (sample == 0) ++fixed;
        }
    }
    // If findRecordLayout knew no kind, the loop would pass without comparing any bytes; this
    // count rules that out.
    EXPECT_GT(fixed, 30) << "most kinds take the fixed path";
}

// Each text is stored as a 16-bit length that includes the terminator, then its characters: "sus"
// becomes 00 04 73 75 73 00, whatever room it has in the record.
TEST(EnfRecordBytes, GuitarChordStoresItsTextsAndAsManyValuesAsItsCountSays) {
    std::vector<std::uint8_t> r = numberedRecord("guch");
    std::memcpy(r.data() + 18, "A\0\0\0", 4);
    std::memcpy(r.data() + 22, "\0\0\0\0\0\0", 6);
    std::memcpy(r.data() + 28, "sus\0\0\0\0\0\0\0", 10);
    // With 0x20 here two values are stored after byte 39: bytes 40 and 41 as 29 28, bytes 42 and
    // 43 as 2b 2a.
    r[38] = 0x20;
    EnfOutput out;
    ASSERT_TRUE(writeRecord(out, r.data()));
    EXPECT_EQ(hex(out.data(), 16),
              "10 11 00 02 41 00 00 01 00 00 04 73 75 73 00 20 27 29 28 2b 2a");

    std::vector<std::uint8_t> back(72, 0xEE);
    EnfInput in(out.data());
    int stored = 0;
    ASSERT_EQ(readRecordHeader(in, back.data(), kEnfVersion, stored), 16);
    // Clears what the header did not fill, so that text padding and unstored values compare with
    // zero and not with the 0xEE fill.
    std::memset(back.data() + 16, 0, 56);
    RecordReadContext context{.version = kEnfVersion};
    // The result is the length in memory: 16 header and 21 data bytes in the file become a record
    // of 72.
    ASSERT_EQ(readRecordData(in, back.data(), context), 72);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(std::memcmp(back.data() + 16, r.data() + 16, 28), 0);
    EXPECT_EQ(std::memcmp(back.data() + 38, r.data() + 38, 6), 0);
    EXPECT_EQ(back[44], 0) << "values past the count are not stored";
}

// A record of every kind read back as it was written, through the whole-record path of current
// files and through the header-then-fields path, which must agree byte for byte.
TEST(EnfRecordBytes, EachKindReadsBackItsFieldsOnBothReadingPaths) {
    int fast = 0;
    for (int type = 0; type < store::kRecordTypeCount; ++type) {
        const store::TagWord tag = store::typeTag(type);
        const RecordLayout* layout = findRecordLayout(tag);
        if (!layout || tag == store::tagWord("guch")) continue;
        const char letters[5] = {char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24), 0};
        SCOPED_TRACE(letters);
        const std::vector<std::uint8_t> record = numberedRecord(letters);
        EnfOutput out;
        ASSERT_TRUE(writeRecord(out, record.data()));
        std::vector<std::uint8_t> file = out.data();
        const std::size_t written = file.size();
        file.resize(written + 128, 0);  // room to look ahead, as inside a file

        std::vector<std::uint8_t> general(record.size(), 0);
        EnfInput generalIn(file);
        RecordReadContext generalContext{.version = kEnfVersion};
        int stored = 0;
        readRecordHeader(generalIn, general.data(), kEnfVersion, stored);
        ASSERT_EQ(readRecordData(generalIn, general.data(), generalContext), layout->length);
        EXPECT_EQ(generalIn.offset(), written);

        std::vector<std::uint8_t> whole(record.size(), 0);
        EnfInput wholeIn(file);
        RecordReadContext wholeContext{.version = kEnfVersion};
        // Returns the record's length, or 0 when it leaves the record to the general path. The
        // last argument is the room left in the block.
        const int length = readFixedRecord(wholeIn, whole.data(), wholeContext, 255);
        if (length) {
            ++fast;
            EXPECT_EQ(length, layout->length);
            EXPECT_EQ(wholeIn.offset(), written);
            EXPECT_EQ(whole, general);
            // Both contexts collect the largest link id, so the id must not depend on the path
            // taken.
            EXPECT_EQ(wholeContext.largestLinkId, generalContext.largestLinkId);
        } else {
            EXPECT_EQ(wholeIn.offset(), 0u) << "nothing is read when the record is left to the general path";
        }
        // Header and every stored field as written (flags lose the selected bit).
        EXPECT_EQ(std::memcmp(general.data(), record.data(), 5), 0);
        EXPECT_EQ(std::memcmp(general.data() + 6, record.data() + 6, std::size_t(store::headerSize(tag) - 6)), 0);
        // Goes by the layout's fields because some record bytes are not in the file: acc^ is 0x14
        // bytes long but stores just bytes 16 and 17 after its header.
        for (const RecordField& f : layout->fields) {
            const std::size_t size = f.kind == FieldKind::U8 ? 1 : f.kind == FieldKind::U32 ? 4 : f.kind == FieldKind::Rect ? 8 : 2;
            EXPECT_EQ(std::memcmp(general.data() + f.offset, record.data() + f.offset, size), 0) << f.name;
        }
    }
    EXPECT_GT(fast, 30) << "most kinds take the whole-record path";
}

// A refused record must return 0 and leave the input where it was, so that the caller can start
// the general path on the same bytes. The stem used here takes 0x24, or 36, bytes, which is why a
// room of 35 is one too few.
TEST(EnfRecordBytes, WholeRecordPathLeavesOddRecordsToTheGeneralPath) {
    const std::vector<std::uint8_t> record = numberedRecord("stem");
    EnfOutput out;
    ASSERT_TRUE(writeRecord(out, record.data()));
    std::vector<std::uint8_t> file = out.data();
    file.resize(file.size() + 128, 0);
    std::vector<std::uint8_t> r(record.size(), 0);
    RecordReadContext current{.version = kEnfVersion};
    RecordReadContext old{.version = 284};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        RecordReadContext* context;
        int room;
    };
    std::vector<std::uint8_t> shorter = file;
    shorter[4] = 0x20;  // stored shorter than the record is now
    // The 36 bytes of the stem are all there with four more behind them, yet the whole-record path
    // refuses, because it wants more bytes ahead than that.
    const std::vector<std::uint8_t> cut(file.begin(), file.begin() + 40);
    const Case cases[] = {
        {"stored at another length", shorter, &current, 255},
        {"file of an older header form", file, &old, 255},
        {"no room left in the block", file, &current, 35},
        {"file ending soon after", cut, &current, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EnfInput in(c.bytes);
        EXPECT_EQ(readFixedRecord(in, r.data(), *c.context, c.room), 0);
        EXPECT_EQ(in.offset(), 0u);
    }
}

}  // namespace
}  // namespace document::enf
