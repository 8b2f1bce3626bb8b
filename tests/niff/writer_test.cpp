// The writer's size bookkeeping and byte layout, checked against hand-computed bytes rather than
// against our own reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "niff/niff_form.h"
#include "niff/niff_validator.h"
#include "platform/byte_cursor.h"

using namespace niff;

namespace {

// Taking int lets callers mix characters, numbers and run-time choices such as is6b ? 0x62 : 0x61,
// which a braced list of bytes would reject as narrowing. Values are cut to eight bits.
std::vector<std::uint8_t> bytesOf(std::initializer_list<int> v) {
    return std::vector<std::uint8_t>(v.begin(), v.end());
}

// There is no bounds check, so at + n must not exceed b.size().
std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
    return std::vector<std::uint8_t>(b.begin() + at, b.begin() + at + n);
}

// The sizes of every list from the staff up to the form.
std::vector<std::uint32_t> chainSizes(const CNiffListChunk* staff) {
    std::vector<std::uint32_t> s;
    for (const CNiffChunk* c = staff; c; c = c->parent()) s.push_back(c->size());
    return s;
}

// The list is taken by value, so the caller's "before" sizes stay usable for several comparisons.
// One n for the whole chain states that an addition grows the staff and its ancestors by the same
// amount.
std::vector<std::uint32_t> plus(std::vector<std::uint32_t> s, std::uint32_t n) {
    for (auto& v : s) v += n;
    return s;
}

// A form with one page, one system and one staff, opened in that order. The staff pointer comes
// from the form, so it is for use only while this object lives.
struct StaffForm {
    CNiffForm form;
    CNiffListChunk* staff;
    StaffForm() {
        form.OpenPage();
        form.OpenSystem(-1);
        staff = form.OpenStaff(-1, -1);
    }
};

}  // namespace

TEST(NiffWriter, NewFormAndCursor) {
    CNiffForm form;
    EXPECT_FALSE(form.error());
    // The form type takes 4 bytes and the two empty lists 12 each: an 8-byte header plus a 4-byte
    // list type. That makes 28, and the form's own header brings the file to 36.
    EXPECT_EQ(form.size(), 28u);
    EXPECT_EQ(form.setupList()->size(), 4u);
    EXPECT_EQ(form.dataList()->size(), 4u);
    EXPECT_EQ(form.bytes().size(), 36u);

    form.OpenPage();
    form.OpenPage();
    // Indexes count from zero, so the second page is 1. A system that has just been opened has no
    // staff yet, which shows as -1.
    EXPECT_EQ(form.currentPage(), 1);
    form.OpenSystem(-1);
    EXPECT_EQ(form.currentSystem(), 0);
    EXPECT_EQ(form.currentStaff(), -1);
    form.OpenStaff(-1, -1);
    EXPECT_EQ(form.currentStaff(), 0);
    CNiffListChunk* second = form.OpenStaff(-1, -1);
    EXPECT_EQ(form.currentStaff(), 1);
    // A null parent means the staff opened last.
    CNiffChunk* stem = form.CreateStem(nullptr);
    EXPECT_EQ(stem->parent(), second);
}

TEST(NiffWriter, ChunkAndTagSizesReachEveryAncestor) {
    StaffForm f;
    const auto before = chainSizes(f.staff);
    f.form.CreateStem(nullptr);
    EXPECT_EQ(chainSizes(f.staff), plus(before, 8));  // no data, no pad
    // The pad byte counts in the parents but not in the chunk's own size: 8 + 1 + 1 adds 10 to the
    // earlier 8.
    CNiffChunk* acdl = f.form.CreateAccidental(nullptr);
    EXPECT_EQ(chainSizes(f.staff), plus(before, 18));  // 8 + 1 + pad
    f.form.AddPlacementTag(acdl);
    // The tag is an id, a length, three data bytes and a pad, six bytes in all, so the chunk grows
    // from 1 to 7. It was odd and stays odd, so its own pad remains and the parents gain exactly
    // 6.
    EXPECT_EQ(acdl->size(), 7u);
    EXPECT_EQ(chainSizes(f.staff), plus(before, 24));  // the 3-byte tag takes 6
    EXPECT_EQ(f.form.bytes().size(), f.form.size() + 8);
}

TEST(NiffWriter, StringTableOffsetsAndPad) {
    CNiffForm form;
    CNiffStringTable* st = form.CreateStringTable();
    // Taken after the table exists, so its 8-byte header is already included and later differences
    // are string bytes and pad alone.
    const std::uint32_t setup0 = form.setupList()->size();
    // AddString returns the offset at which the string starts. The terminating zero is stored too,
    // so "a" takes two bytes and the next string starts at 2.
    EXPECT_EQ(st->AddString("a", true), 0);
    EXPECT_EQ(st->size(), 2u);
    EXPECT_EQ(form.setupList()->size(), setup0 + 2);
    EXPECT_EQ(st->AddString("ab", true), 2);
    EXPECT_EQ(st->size(), 5u);
    EXPECT_EQ(form.setupList()->size(), setup0 + 2 + 3 + 1);  // odd size: pad now counted
    // A repeated string gets its earlier offset back and adds nothing to the table.
    EXPECT_EQ(st->AddString("ab", true), 2);
    EXPECT_EQ(st->size(), 5u);
    EXPECT_EQ(st->AddString("x", true), 5);  // size 7: pad stays
    EXPECT_EQ(st->AddString("y", true), 7);  // size 9
    // An empty string still stores its terminating zero. That makes the size even, so the setup
    // list gains one byte and loses the pad, leaving its total unchanged.
    EXPECT_EQ(st->AddString("", true), 9);   // size 10: pad dropped
    EXPECT_EQ(form.setupList()->size(), setup0 + 10);

    const auto b = form.bytes();
    EXPECT_EQ(b.size(), form.size() + 8);
    // "stbl" follows the setup list's header.
    EXPECT_EQ(slice(b, 24, 18), bytesOf({'s', 't', 'b', 'l', 0, 0, 0, 10, 'a', 0, 'a', 'b', 0, 'x', 0, 'y', 0, 0}));
}

TEST(NiffWriter, SixteenBitOffsetsAreNotSharedPast32K) {
    CNiffForm form;
    CNiffStringTable* st = form.CreateStringTable();
    // With its terminating zero the filler takes 40000 bytes, which puts the next string beyond
    // 32767, the largest offset a signed 16-bit field can hold.
    const std::string filler(39999, 'f');
    EXPECT_EQ(st->AddString(filler, false), 0);
    EXPECT_EQ(st->AddString("late", false), 40000);
    EXPECT_EQ(st->AddString("late", false), 40005);  // stored again
    // Two copies of "late" now exist, and the lookup answers with the first, at 40000, not the one
    // at 40005.
    EXPECT_EQ(st->AddString("late", true), 40000);   // 32-bit offsets share
    EXPECT_EQ(st->AddString(filler, false), 0);      // below 32768: shared
}

TEST(NiffWriter, InfoTextAndPad) {
    CNiffForm form;
    CNiffListChunk* info = form.CreateInfoList();
    const std::uint32_t info0 = info->size();
    CNiffInfoItem* item = form.CreateInfoICOP(info);
    EXPECT_EQ(info->size(), info0 + 8);
    // SetText replaces the old text, so the parents must change by the difference between the
    // padded sizes, downwards too. Here 24 characters and a zero make 25, padded to 26.
    item->SetText(std::string(24, 'c'));
    EXPECT_EQ(item->size(), 25u);
    EXPECT_EQ(info->size(), info0 + 8 + 26);
    item->SetText(std::string(41, 'c'));  // replaced: size 42, pad gone
    EXPECT_EQ(item->size(), 42u);
    EXPECT_EQ(info->size(), info0 + 8 + 42);
    // An empty text still holds its terminating zero, so the size is 1 and the parents count 2.
    item->SetText("");
    EXPECT_EQ(info->size(), info0 + 8 + 2);
    item->SetText("ab");
    EXPECT_EQ(info->size(), info0 + 8 + 4);
    const auto b = form.bytes();
    EXPECT_EQ(b.size(), form.size() + 8);
    // The data list (12 bytes) follows the setup section.
    EXPECT_EQ(slice(b, b.size() - 24, 12), bytesOf({'I', 'C', 'O', 'P', 0, 0, 0, 3, 'a', 'b', 0, 0}));
}

TEST(NiffWriter, OpeningBytesNnfoAndLengthTable) {
    for (bool is6b : {false, true}) {
        SCOPED_TRACE(is6b ? "6b" : "6a");
        CNiffForm form;
        // Chunks are written in the order they are created, so the table must come before the nnfo
        // chunk for the fixed offsets below to hold.
        if (is6b) form.CreateChunkLengthTable6b(); else form.CreateChunkLengthTable6a();
        CNiffChunk* nnfo = form.CreateNiffInfo();
        nnfo->SetVersion(is6b ? "6b" : "6a");
        nnfo->SetDataByte8(2);
        nnfo->SetDataByte9(1);
        nnfo->SetDataWord10(300);
        nnfo->SetDataWord12(-1);
        const auto b = form.bytes();
        EXPECT_EQ(b.size(), form.size() + 8);
        EXPECT_EQ(slice(b, 0, 4), bytesOf({0x52, 0x49, 0x46, 0x58}));
        EXPECT_EQ(platform::loadU32be(&b[4]), b.size() - 8);
        EXPECT_EQ(slice(b, 8, 4), bytesOf({0x4E, 0x49, 0x46, 0x46}));
        EXPECT_EQ(slice(b, 12, 4), bytesOf({0x4C, 0x49, 0x53, 0x54}));
        // The table's size 0x148 is 328, or 41 entries of 8 bytes. Entries begin at 32, after the
        // 12-byte form header, the 12-byte list header and the table's own 8 bytes.
        EXPECT_EQ(slice(b, 20, 20), bytesOf({0x73, 0x65, 0x74, 0x70, 0x63, 0x6C, 0x74, 0x20, 0, 0, 1, 0x48,
                                             0x61, 0x63, 0x64, 0x6C, 0, 0, 0, 1}));
        // "part" is entry 22, "fntd" entry 12.
        EXPECT_EQ(platform::loadU32be(&b[32 + 22 * 8 + 4]), is6b ? 14u : 10u);
        EXPECT_EQ(platform::loadU32be(&b[32 + 12 * 8 + 4]), is6b ? 11u : 9u);
        // The two version characters are followed by zeros up to data byte 8. Then come the single
        // bytes 2 and 1, 300 as 0x01 0x2C, and -1 as 0xFF 0xFF.
        EXPECT_EQ(slice(b, 32 + 328, 22),
                  bytesOf({0x6E, 0x6E, 0x66, 0x6F, 0, 0, 0, 0x0E, 0x36, is6b ? 0x62 : 0x61, 0, 0, 0, 0, 0, 0,
                           0x02, 0x01, 0x01, 0x2C, 0xFF, 0xFF}));
    }
    CNiffForm ffin(CNiffForm::kFfinType);
    EXPECT_EQ(slice(ffin.bytes(), 8, 4), bytesOf({0x46, 0x46, 0x49, 0x4E}));
}

TEST(NiffWriter, FixedFieldsAndTagsAreBigEndian) {
    StaffForm f;
    CNiffChunk* note = f.form.CreateNoteHead(nullptr);
    note->SetDataByte0(3);
    note->SetDataByte1(std::uint8_t(-2));
    note->SetDataRational2(1, 4);
    CNiffTag* t = f.form.AddPlacementTag(note);
    t->SetDataByte0(1);
    CNiffChunk* part = f.form.CreatePart6b(f.form.setupList());
    part->SetDataWord0(1);
    part->SetDataLong2(0x01020304);
    part->SetDataLong6(-1);
    part->SetDataByte13(std::uint8_t(-12));
    const auto b = f.form.bytes();
    // The size 12 is six fixed bytes plus a six-byte tag. The -2 is stored as 0xFE and the
    // rational as two words, 1 and 4. The tag's data bytes that were not set, and its pad, must be
    // zero.
    const std::vector<std::uint8_t> noteBytes = {'n', 'o', 't', 'e', 0, 0, 0, 12, 3, 0xFE, 0, 1, 0, 4, 22, 3, 1, 0, 0, 0};
    // Bytes 10 to 12 of the data are never set and must read as zero. The last byte, 0xF4, is -12.
    const std::vector<std::uint8_t> partBytes = {'p', 'a', 'r', 't', 0, 0, 0, 14, 0, 1, 1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xF4};
    EXPECT_NE(std::search(b.begin(), b.end(), noteBytes.begin(), noteBytes.end()), b.end());
    EXPECT_NE(std::search(b.begin(), b.end(), partBytes.begin(), partBytes.end()), b.end());
}

TEST(NiffWriter, FailedAllocationLeavesTheTreeAsItWas) {
    StaffForm f;
    CNiffChunk* note = f.form.CreateNoteHead(nullptr);
    const auto before = chainSizes(f.staff);
    const std::uint32_t noteSize = note->size();

    // An argument of 1 makes the next creation fail. The limit is set again before each of the
    // three attempts.
    f.form.failAllocationAfter(1);
    EXPECT_EQ(f.form.CreateAccidental(nullptr), nullptr);
    EXPECT_TRUE(f.form.error());
    // Sizes may be passed up to the parents only once the new chunk exists. Otherwise the lists
    // would claim bytes that are never written.
    EXPECT_EQ(chainSizes(f.staff), before);

    f.form.failAllocationAfter(1);
    EXPECT_EQ(f.form.AddPlacementTag(note), nullptr);
    EXPECT_EQ(note->size(), noteSize);
    EXPECT_EQ(chainSizes(f.staff), before);

    const int pages = f.form.pageCount();
    const std::uint32_t dataSize = f.form.dataList()->size();
    f.form.failAllocationAfter(1);
    EXPECT_EQ(f.form.OpenPage(), nullptr);
    EXPECT_EQ(f.form.pageCount(), pages);
    EXPECT_EQ(f.form.dataList()->size(), dataSize);
    // A failed OpenPage must not advance the cursor either, or it would name a page that does not
    // exist.
    EXPECT_EQ(f.form.currentPage(), 0);
    EXPECT_EQ(f.form.bytes().size(), f.form.size() + 8);
}

TEST(NiffWriter, AtomicWriteKeepsTheOldFileOnFailure) {
    // The process id keeps test runs that share the temporary folder apart.
    const auto dir = std::filesystem::temp_directory_path() / ("niff_writer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto target = dir / "x.nif";
    {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before the writer replaces it.
        std::ofstream(target) << "old";
    }
    CNiffForm form;
    std::string error;
    ASSERT_TRUE(writeNiffFile(form, target, &error)) << error;
    // An empty form is 36 bytes, so this shows that the three bytes of "old" were replaced.
    EXPECT_EQ(std::filesystem::file_size(target), 36u);
    // A folder standing where the file should go is refused and left alone.
    EXPECT_FALSE(writeNiffFile(form, dir, &error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(dir);
}

TEST(NiffWriter, RecycledStorageWritesTheSameFile) {
    // Long tags keep their data after the tag, short ones inside it; a recycled arena hands out
    // dirty memory that must come back zeroed.
    const auto build = [](std::unique_ptr<NiffArena> storage) {
        auto form = std::make_unique<CNiffForm>(CNiffForm::kNiffType, std::move(storage));
        form->OpenPage();
        form->OpenSystem(-1);
        form->OpenStaff(-1, -1);
        for (int i = 0; i < 500; ++i) {
            CNiffChunk* note = form->CreateNoteHead(nullptr);
            note->SetDataByte0(std::uint8_t(i));
            // Byte 9 is set and the others are left alone, so stale memory in the rest of the tag
            // would show in the output. The placement and invisible tags are left entirely unset
            // for the same reason.
            form->AddTupletTag(note)->SetDataByte9(std::uint8_t(i));
            form->AddPlacementTag(note);
            form->AddInvisibleTag(note);
        }
        return form;
    };
    const std::vector<std::uint8_t> fresh = build(nullptr)->bytes();
    // Another tree leaves the kept blocks full of 0xFF.
    auto other = std::make_unique<CNiffForm>();
    other->OpenPage();
    other->OpenSystem(-1);
    other->OpenStaff(-1, -1);
    // This makes 6000 chunks and tags against the 2000 that build makes, so the rebuilt form gets
    // storage that has been filled before.
    for (int i = 0; i < 3000; ++i) {
        CNiffChunk* slice = other->CreateTimeSlice(nullptr);
        slice->SetDataLong0(-1);
        slice->SetDataByte4(0xFF);
        other->AddTupletTag(slice)->SetDataRatios0(-1, -1, -1, -1);
    }
    // Recycle takes the form over, so "other" is empty afterwards and pointers into its tree must
    // not be used.
    std::unique_ptr<NiffArena> storage = CNiffForm::Recycle(std::move(other));
    ASSERT_NE(storage, nullptr);
    auto again = build(std::move(storage));
    EXPECT_EQ(again->bytes(), fresh);
}
