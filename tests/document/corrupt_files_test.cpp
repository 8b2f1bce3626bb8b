// Broken and hostile files: every one is refused with the right status, nothing is written past
// a table or block, and the user decides about records of unknown kinds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "document/enf/enf_score.h"
#include "enf_test_scores.h"
#include "old_enf_files.h"
#include "platform/memory_blocks.h"
#include "store/record_types.h"
#include "store/score_tree.h"
#include "store/stream_validator.h"
#include "support/fakes.h"

namespace document::enf {
namespace {

using namespace testing;
using namespace store;

// Builds small old-format files in memory, many with one chosen defect, reads them with readEnf
// and checks the status, the detail text and the resulting staff blocks. An OldFile holds counts,
// lengths and records that a test can alter before buildOldFile turns them into bytes. Two tables
// drive the structural and the value cases. readFile drops its score on return, so tests that look
// at the score call readEnf with a TestScore of their own. Unknown records go to a callback or, if
// none is set, to a message box.
EnfReadResult readFile(const std::vector<std::uint8_t>& bytes, bool continueAfterUnknown = true) {
    TestScore score;
    EnfReadOptions options;
    // With the default yes, an unknown tag such as 'zzzz' cannot end the read as Refused, so a
    // Corrupted result in the table below comes from the record's length.
    options.continueAfterUnknownChunk = [=](TagWord) { return continueAfterUnknown; };
    return readEnf(bytes, *score.ctx, options);
}

// The sound starting point for the corrupt cases. A record has a 16-byte header before its type
// data, so a clef with two data bytes is 18 bytes long.
OldFile withClef() {
    OldFile file;
    file.records = {oldRecord(299, "clef", 18, {1, 0})};
    return file;
}

// The change is applied to a fresh copy of a file that reads well, so the result can be put down
// to that change alone.
struct CorruptCase {
    const char* what;
    std::function<void(OldFile&)> change;
    EnfReadStatus status;
};

// Several values also test how a word is read. 0xFFFF is 65,535 unsigned but -1 as a signed 16-bit
// number, so a signed check against the maximum alone would let it through. 0x9000 is 36,864 and,
// like 40000, lies above the signed limit of 32,767.
const CorruptCase kCorruptCases[] = {
    {"17 staff sizes", [](OldFile& f) { f.staffSizeCount = 17; }, EnfReadStatus::Corrupted},
    {"257 part entries", [](OldFile& f) { f.partEntryCount = 257; }, EnfReadStatus::Corrupted},
    {"no score part", [](OldFile& f) { f.scorePartCount = 0; }, EnfReadStatus::Corrupted},
    {"a negative score-part count", [](OldFile& f) { f.scorePartCount = 0xFFFF; }, EnfReadStatus::Corrupted},
    {"33 score parts", [](OldFile& f) { f.scorePartCount = 33; }, EnfReadStatus::Corrupted},
    {"65 pages", [](OldFile& f) { f.pageCount = 65; }, EnfReadStatus::Corrupted},
    {"37 systems", [](OldFile& f) { f.systemCount = 37; }, EnfReadStatus::Corrupted},
    {"37 staves in a system", [](OldFile& f) { f.systemStaffCount = 37; }, EnfReadStatus::Corrupted},
    {"37 staff layout entries", [](OldFile& f) { f.layoutCount = 37; }, EnfReadStatus::Corrupted},
    {"string area past the allocation", [](OldFile& f) { f.stringAreaLength = 2000; }, EnfReadStatus::Corrupted},
    {"string area below its terminator", [](OldFile& f) { f.stringAreaLength = 2; }, EnfReadStatus::Corrupted},
    {"free bytes that do not add up", [](OldFile& f) { f.freeBytesDelta = 1; }, EnfReadStatus::Corrupted},
    {"a staff block above 32,767 bytes", [](OldFile& f) { f.staffSize = 40000; }, EnfReadStatus::Corrupted},
    {"extra data above 32,767 bytes", [](OldFile& f) { f.extraDataLength = 0x9000; }, EnfReadStatus::Corrupted},
    {"a record shorter than its header",
     [](OldFile& f) { f.records = {oldRecord(299, "clef", 12, {1, 0})}; }, EnfReadStatus::Corrupted},
    {"a zero-length record", [](OldFile& f) { f.records = {oldRecord(299, "zzzz", 0, {})}; }, EnfReadStatus::Corrupted},
    {"a record reaching past the block",
     [](OldFile& f) {
         // 234 data bytes and the 16-byte header make up the 250 bytes the record claims, so its
         // own length is consistent and only the block is too small.
         f.records = {oldRecord(299, "zzzz", 250, std::vector<std::uint8_t>(234, 1))};
         f.streamEndDelta = -250;
         // The sum is 184 bytes, less than the 250 of the record alone. A reader that trusted the
         // record's length would run past the end of the block.
         f.staffSize = 44 + 18 + 18 + 4 + 100;
     },
     EnfReadStatus::Corrupted},
    {"a stream end inside the records",
     [](OldFile& f) { f.records.push_back(oldRecord(299, "send", 18, {})); }, EnfReadStatus::Corrupted},
};

TEST(EnfCorruptFiles, CountsLengthsAndOffsetsBeyondTheScoreAreRefused) {
    // Checked first: if the unchanged file did not read, the refusals below would prove nothing.
    EXPECT_EQ(readFile(buildOldFile(withClef())).status, EnfReadStatus::Ok);
    for (const CorruptCase& c : kCorruptCases) {
        SCOPED_TRACE(c.what);
        OldFile file = withClef();
        c.change(file);
        const EnfReadResult read = readFile(buildOldFile(file));
        EXPECT_EQ(read.status, c.status) << read.detail;
        EXPECT_FALSE(read.detail.empty());
    }
}

// The fifth data byte is the number of stems in the column, which is why the value cases put a
// column before their stem.
OldRecord column(int stems) { return oldRecord(299, "vrte", 24, {0, 0, 0, 0, std::uint8_t(stems), 0, 0, 0}); }

// Type data in file order: bytes 16-28, then 30 before 29, then 31-35; tremolo is byte 26.
OldRecord stem(int duration, int dots, int flags, int tremolo = 0) {
    // The upper four bits of flags hold the note count: 0x28 announces two notes and 0x90 nine.
    // The lower four bits of dots hold the number of dots, so 0xFF reads as 15. A duration with
    // 0x80 set is a multi-measure rest with the count in the remaining bits: 0x8C is 12 measures
    // and 0x80 is none.
    std::vector<std::uint8_t> data(20, 0);
    data[0] = std::uint8_t(duration), data[1] = std::uint8_t(dots), data[2] = std::uint8_t(flags);
    // The data starts at byte 16 of the record, so index 10 is byte 26.
    data[10] = std::uint8_t(tremolo);
    return oldRecord(299, "stem", 36, data);
}

// Type data in file order: bytes 8-12, word 16, then the velocity (byte 14) and byte 15.
OldRecord note(int accidental = 0, int velocity = 85, int placement = 0, int ties = 0) {
    // Nine data bytes fit an 18-byte record here because a note's type data starts at byte 8, not
    // at 16. In ties, 0x80 says that a tie starts at the note and 0x08 that one ends there. In
    // placement, 0x10 puts the head in the staff below, and 0x30 asks for both neighbouring staves
    // at once.
    return oldRecord(299, "not~", 18,
                     {0, 132, std::uint8_t(placement), std::uint8_t(ties), std::uint8_t(accidental), 0, 0,
                      std::uint8_t(velocity), 0});
}
// A tie's start ('tieb') or end ('tie-') record after its note, its curve points all 0.
OldRecord tie(const char* tag) { return oldRecord(299, tag, 42, std::vector<std::uint8_t>(25, 0)); }

// The detail is matched as a part of the message, so a row names the offending value without
// repeating the place in front of it.
struct ValueCase {
    const char* what;
    std::vector<OldRecord> records;
    const char* detail;  // empty: the file reads
};

// The first two rows must read. They hold values at the edge of what is allowed, such as 7 flats
// and velocity 127, so a check that is too strict fails here. In the others the message gives
// decimal values: accidental 0x10 is reported as 16 and placement 0x30 as 48. Clef 0x8B is
// reported as 11, because its top bit only marks a clef change. The note with ties 0xFF both
// starts and ends a tie, and its 'tie-' record settles the end, so the missing start is what gets
// reported.
const ValueCase kValueCases[] = {
    {"a dotted half chord of two notes, a multi-measure rest, common time, 7 flats",
     {oldRecord(299, "tmsg", 20, {0, 0, 0, 4}), oldRecord(299, "kysg", 24, {0, 0, 0, 0, 1, 7, 1}), column(1),
      stem(3, 1, 0x28), note(0x24), note(0xC0), column(1), stem(0x8C, 0, 0)},
     ""},
    {"ffff at velocity 127, a tie over a bar line from a note drawn in the staff below",
     {oldRecord(299, "dyns", 18, {14, 127}), column(1), stem(4, 0, 0x18), note(0, 127, 0x10, 0x80), tie("tieb"),
      oldRecord(299, "barl", 32, {0, 1, 0, 1, 0, 0, 0, 0}), column(1), stem(4, 0, 0x18), note(0, 85, 0, 0x08), tie("tie-")},
     ""},
    {"duration code 0", {column(1), stem(0, 0, 0)}, "duration code 0"},
    {"duration code 15", {column(1), stem(0x0F, 0, 0)}, "duration code 15"},
    {"duration code 10", {column(1), stem(10, 0, 0)}, "duration code 10"},
    {"a rest of 0 measures", {column(1), stem(0x80, 0, 0)}, "multi-measure rest of 0"},
    {"15 dots", {column(1), stem(4, 0xFF, 0)}, "dots 15"},
    {"9 notes", {column(1), stem(4, 0, 0x90)}, "note count 9"},
    {"8 naturals", {oldRecord(299, "kysg", 24, {0, 0, 16, 8, 16, 0, 1})}, "natural count 8"},
    {"5 tremolo strokes", {column(1), stem(4, 0, 0, 5)}, "tremolo strokes 5"},
    {"an unknown accidental", {column(1), stem(4, 0, 0x10), note(0x10)}, "accidental code 16"},
    {"clef code 0", {oldRecord(299, "clef", 18, {0, 0})}, "clef code 0"},
    {"clef change of code 11", {oldRecord(299, "clef", 18, {0x8B, 0})}, "clef code 11"},
    {"8 sharps", {oldRecord(299, "kysg", 24, {0, 0, 0, 0, 16, 8, 1})}, "accidental count 8"},
    {"3 over 0", {oldRecord(299, "tmsg", 20, {0, 0, 3, 0})}, "denominator 0"},
    {"a multi-measure rest with a note", {column(1), stem(0x8C, 0, 0x10), note()}, "a multi-measure rest with notes: 1"},
    {"a note of velocity 255", {column(1), stem(4, 0, 0x10), note(0, 255)}, "velocity 255"},
    {"a head in the staves above and below", {column(1), stem(4, 0, 0x10), note(0, 85, 0x30)}, "placement 48"},
    {"dynamic code 16", {oldRecord(299, "dyns", 18, {16, 80})}, "dynamic code 16"},
    {"a dynamic of velocity 128", {oldRecord(299, "dyns", 18, {8, 128})}, "velocity 128"},
    // Without its record the tie would join the note to the one before it, or the next to it.
    {"a tie ending without its record", {column(1), stem(4, 0, 0x10), note(0, 85, 0, 0x08), column(1)},
     "tie ending here, but no 'tie-' follows it"},
    {"a tie starting without its record", {column(1), stem(4, 0, 0x10), note(0, 85, 0, 0xFF), tie("tie-")},
     "tie starting here, but no 'tieb' follows it"},
    {"a tie starting at the last note of the staff", {column(1), stem(4, 0, 0x10), note(0, 85, 0, 0x80)},
     "tie starting here"},
};

// Values a record kind does not have are refused naming the staff, the record and the value: no
// writer of ours makes them, and the score would play or draw them as something else.
TEST(EnfCorruptFiles, RecordValuesOutsideTheirKindAreRefused) {
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.what);
        OldFile file;
        file.records = c.records;
        const EnfReadResult read = readFile(buildOldFile(file));
        // Rows without a detail text are the ones that must be accepted.
        if (!*c.detail) {
            EXPECT_EQ(read.status, EnfReadStatus::Ok) << read.detail;
            continue;
        }
        EXPECT_EQ(read.status, EnfReadStatus::Corrupted);
        // The hexadecimal offset itself is left out of the match, since it depends on the records
        // in front of the bad one.
        EXPECT_THAT(read.detail, ::testing::HasSubstr("page 1, system 1, staff 1, stream offset 0x"));
        EXPECT_THAT(read.detail, ::testing::HasSubstr(c.detail));
    }
}

// Every cut of a file fails cleanly (no cut happens to end on a field boundary and still form a
// whole score): a file that ends inside the part table is one of them.
TEST(EnfCorruptFiles, EveryCutFileFailsAsIncomplete) {
    OldFile file = withClef();
    std::vector<int> keys;
    // A string is added so that some of the cuts also fall inside the string area.
    file.strings = stringEntries({{"text", 0}}, keys);
    const std::vector<std::uint8_t> whole = buildOldFile(file);
    // Starts with an empty file and stops one byte short of the whole one, so every proper prefix
    // is read. The ASSERT ends the test at the first cut with another status.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        const EnfReadResult read = readFile({whole.begin(), whole.begin() + std::ptrdiff_t(n)});
        ASSERT_EQ(read.status, EnfReadStatus::Truncated) << "cut at " << n << ": " << read.detail;
    }
}

TEST(EnfCorruptFiles, LongStringsKeepWhatFitsAndTheRestIsSkipped) {
    std::vector<std::uint8_t> bytes = buildOldFile(withClef());
    // The title "Old score" follows the score-part count; lengthen it to 60 characters.
    const std::string title = "Old score";
    auto at = std::search(bytes.begin(), bytes.end(), title.begin(), title.end());
    ASSERT_NE(at, bytes.end());
    const std::string longer(60, 'x');
    // The byte in front of the title is its length, which counts one more than the characters: 61
    // for the 60 written here. It has to match, or the fields after the title would be read from
    // the wrong place.
    at[-1] = std::uint8_t(longer.size() + 1);
    at = bytes.erase(at, at + std::ptrdiff_t(title.size()));
    // Inserting may move the vector's storage, so the iterator must not be used after this line.
    bytes.insert(at, longer.begin(), longer.end());

    TestScore score;
    const EnfReadResult read = readEnf(bytes, *score.ctx, {});
    ASSERT_TRUE(read) << read.detail;
    // 47 characters of the 60 are kept and the other 13 are passed over.
    EXPECT_EQ(std::string(score.ctx->title), std::string(47, 'x'));
    // The composer comes after the title in the file, so reading it correctly shows that the 13
    // leftover characters were skipped and not taken for the next field.
    EXPECT_STREQ(score.ctx->composer, "Someone");
}

// The two clefs have different codes, 1 and 2, so a test can tell which of them ended up at a
// given offset once the record between them is gone.
OldFile withUnknownRecord() {
    OldFile file;
    file.records = {oldRecord(299, "clef", 18, {1, 0}), oldRecord(299, "sfzd", 26, std::vector<std::uint8_t>(10, 9)),
                    oldRecord(299, "clef", 18, {2, 0})};
    return file;
}

TEST(EnfUnknownRecords, YesDropsTheRecordAndNoStopsTheRead) {
    const std::vector<std::uint8_t> bytes = buildOldFile(withUnknownRecord());
    EXPECT_EQ(readFile(bytes, false).status, EnfReadStatus::Refused);

    TestScore score;
    EnfReadOptions options;
    std::vector<TagWord> asked;
    options.continueAfterUnknownChunk = [&](TagWord tag) {
        asked.push_back(tag);
        return true;
    };
    ASSERT_TRUE(readEnf(bytes, *score.ctx, options));
    // One question for one unknown record, and the callback receives its tag.
    EXPECT_EQ(asked, std::vector<TagWord>{tagWord("sfzd")});
    forEachStaffBlock(*score.ctx, [](const StaffPlace& place) {
        platform::BlockLock lock(place.handle);
        StaffBlockRef b(lock.data());
        // Three records of 18 bytes precede the stream end: the one that opens the staff and the
        // two clefs. Had the 26-byte unknown record stayed, the offset would be 80 and not 54.
        EXPECT_EQ(b.sendOffset(), 18 + 18 + 18);
        // The dropped record must not be charged to the block: 1024 - 44 - 72 - 4 leaves 904 bytes
        // free. The 72 are the three records and the 18-byte end record.
        EXPECT_EQ(b.freeBytes(), 1024 - 44 - (18 * 4) - 4);
        // Offset 36 is the second clef, moved up against the first. Its data starts at byte 16,
        // where the code 2 must stand.
        EXPECT_EQ(b.record(36)[16], 2);
        EXPECT_TRUE(validateStaffBlock({lock.data(), b.allocatedSize()}));
    });
}

TEST(EnfUnknownRecords, TheQuestionNamesTheRecord) {
    testing_support::FakeServices services;
    services.boxes.answers = {platform::kIdNo};
    TestScore score;
    // The options are left empty, so there is no callback and the reader puts the question in a
    // message box, which the fake answers with No.
    EXPECT_EQ(readEnf(buildOldFile(withUnknownRecord()), *score.ctx, {}).status, EnfReadStatus::Refused);
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_EQ(services.boxes.shown[0].text, "Unknown chunk ('sfzd') or file is corrupted.\nContinue reading ...?");
    EXPECT_EQ(services.boxes.shown[0].buttons, platform::MessageButtons::YesNo);
}

TEST(EnfUnknownRecords, SavingOneWarnsAndKeepsItsBytes) {
    testing_support::FakeServices services;
    TestScore score;
    // The staff is put together directly in memory, because a read would drop the unknown record
    // or stop at it and the writer would never meet one.
    StaffBytes staff;
    staff.record("clef", 18, {1});
    staff.record("sfzd", 26, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    addStaff(*score.ctx, 0, 0, 0, staff.finish());
    EnfOutput out;
    ASSERT_TRUE(writeEnf(*score.ctx, {}, out));
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_EQ(services.boxes.shown[0].text, "Unknown chunk ('sfzd') has been saved");
    EXPECT_EQ(services.boxes.shown[0].icon, platform::MessageIcon::Warning);
    // The tag is followed by the record length. Including the 26 in the search makes a chance
    // match on the four letters less likely.
    const std::vector<std::uint8_t> raw = {'s', 'f', 'z', 'd', 26};
    const auto at = std::search(out.data().begin(), out.data().end(), raw.begin(), raw.end());
    ASSERT_NE(at, out.data().end());
    // The ten data bytes lie behind the 16-byte header, at 16 up to 26, and must come out in the
    // order they went in.
    EXPECT_EQ(std::vector<std::uint8_t>(at + 16, at + 26), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// A staff that would outgrow the largest staff block ends the read (message 121) instead of
// reading the rest of the staff as whatever comes next.
TEST(EnfCorruptFiles, AStaffThatCannotGrowStopsTheRead) {
    // The status has to be StaffFull and not Corrupted, so the caller can tell a staff that is too
    // large from damaged data.
    EXPECT_EQ(readFile(buildOldFile(staffThatCannotGrow())).status, EnfReadStatus::StaffFull);
}

}  // namespace
}  // namespace document::enf
