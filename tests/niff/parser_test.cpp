// The parser over files of our exporter and over hand-broken copies of them: every check gives its
// code and nothing else, and no byte of a file makes it read outside the buffer.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "export_fixture.h"
#include "niff/niff_parser.h"
#include "platform/byte_cursor.h"

namespace niff_test {
namespace {

using niff::CNiffParser;
using niff::NiffVariant;

// Two systems of three staves, a note and a bar line on each staff.
std::vector<std::uint8_t> exported(NiffVariant variant) {
    ExportScore s(2, 3);
    for (int system : {0, 1})
        for (int staff : {0, 1, 2}) {
            model::testing::StaffBuilder b = s.staff(system, staff);
            b.columnWithStem(300, 0x18);
            b.barLine(600, 2);
        }
    const Exported e = exportScore(s.model(), variant);
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning bytes cannot do.
    EXPECT_TRUE(e.valid) << e.findings;
    return e.bytes;
}

// The first chunk `id` after the chunk-length table, which names every kind.
std::size_t find(const std::vector<std::uint8_t>& b, const char* id, std::size_t from = std::string::npos) {
    // Without a start given, the search begins behind the length table, at its offset plus 8
    // header bytes plus its size. Tests that want a table entry pass their own start.
    if (from == std::string::npos) {
        const auto clt = std::search(b.begin(), b.end(), "clt ", "clt " + 4) - b.begin();
        from = std::size_t(clt) + 8 + platform::loadU32be(&b[std::size_t(clt) + 4]);
    }
    // This compares raw bytes at every offset and does not step from chunk to chunk, so the first
    // match counts even if it is not a chunk header.
    const auto at = std::search(b.begin() + std::ptrdiff_t(from), b.end(), id, id + 4);
    return at == b.end() ? std::string::npos : std::size_t(at - b.begin());
}

// The offset of the first tag `id` of the chunk at `chunk` whose fixed part is `fixed` long.
std::size_t tagOffset(const std::vector<std::uint8_t>& b, std::size_t chunk, std::size_t fixed, int id) {
    const std::size_t end = chunk + 8 + platform::loadU32be(&b[chunk + 4]);
    // A tag is an id byte, a length byte, the data and a pad byte if the length is odd: length 2
    // steps by 4, length 3 by 6. Callers use the returned offset t for the id, t + 1 for the
    // length and t + 2 for the first data byte.
    for (std::size_t t = chunk + 8 + fixed; t + 2 <= end; t += 2 + b[t + 1] + (b[t + 1] & 1))
        if (b[t] == id) return t;
    return std::string::npos;
}

TEST(NiffParser, IndexesEveryFileOfTheExporter) {
    for (NiffVariant variant : {NiffVariant::Niff6a, NiffVariant::Niff6b}) {
        SCOPED_TRACE(variant == NiffVariant::Niff6a ? "6a" : "6b");
        const std::vector<std::uint8_t> file = exported(variant);
        CNiffParser p;
        ASSERT_EQ(p.LoadNiffBytes(file), 0);
        EXPECT_EQ(p.version(), variant == NiffVariant::Niff6a ? 0 : 1);
        EXPECT_EQ(p.partLayout6b(), variant == NiffVariant::Niff6b);
        EXPECT_FALSE(p.selfWritten()) << "our software marker is not the other program's";
        EXPECT_TRUE(p.standardUnits() == 1 || p.standardUnits() == 2);
        EXPECT_GT(p.absoluteUnits(), 0);
        ASSERT_EQ(p.PageCount(), 1);
        EXPECT_EQ(p.SystemCountOfPage(0), 2);
        EXPECT_EQ(p.StaffCountOfSystem(0, 1), 3);
        EXPECT_EQ(p.StaffLineCount(0, 1, 2), 5);
        // Indexes count from 0, so staff 3 of a system of three does not exist; the answer is -1,
        // not a count of 0.
        EXPECT_EQ(p.StaffLineCount(0, 1, 3), -1);
        EXPECT_EQ(p.StaffCountOfSystem(1, 0), -1);
        EXPECT_FALSE(p.parts().empty());
        for (std::size_t i = 0; i < p.staves().size(); ++i) {
            const niff::NiffStaffEntry& st = p.staves()[i];
            // The staves of all systems stand in one flat list, while ids restart in each system:
            // entry 4 is staff 1 of the second system.
            EXPECT_EQ(st.staffId, std::int16_t(i % 3));
            EXPECT_EQ(st.partId, p.staves()[0].partId);
            EXPECT_GE(st.partId, 0);
            EXPECT_GT(st.rect.right, st.rect.left);
            EXPECT_GT(st.rect.bottom, st.rect.top);
        }
        // Systems enclose their staves; the second lies below the first.
        const auto& sys = p.systems();
        EXPECT_EQ(sys[0].rect.top, p.staves()[0].rect.top);
        EXPECT_EQ(sys[0].rect.bottom, p.staves()[2].rect.bottom);
        EXPECT_GT(sys[1].rect.top, sys[0].rect.bottom);
        // Staff names resolve through the string table.
        const std::size_t text = p.NextChild(p.staves()[0].list, p.NextChild(p.staves()[0].list, niff::kNoChunk));
        ASSERT_EQ(p.ChunkId(text), niff::fourcc("text"));
        const std::span<const std::uint8_t> fixed = p.FixedData(text);
        // The text chunk's fixed part begins with the string offset, 32 bits wide in 6b and 16
        // bits in 6a.
        const std::int64_t offset = variant == NiffVariant::Niff6b ? std::int32_t(platform::loadU32be(fixed.data()))
                                                                   : platform::loadU16be(fixed.data());
        EXPECT_EQ(p.GetString(offset), "Violin I");
        EXPECT_EQ(p.GetString(-1), "");
        // An offset far behind the table's end gives an empty string, as a negative one does.
        EXPECT_EQ(p.GetString(1 << 30), "");
    }
}

TEST(NiffParser, EveryCheckGivesItsCode) {
    const std::vector<std::uint8_t> good = exported(NiffVariant::Niff6b);
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
        int code;
    };
    const auto putU32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        platform::storeU32be(&b[at], v);
    };
    // Both offsets are taken from the unbroken file. They hold in the copies because the changes
    // that use them overwrite bytes in place and move nothing.
    const std::size_t nnfo = find(good, "nnfo");
    const std::size_t sthd = find(good, "sthd");
    // Offsets in the table count from the chunk id, so nnfo + 8 is the first data byte: the
    // version's two characters stand at 8 and 9, the standard units at 17, the absolute units at
    // 18 and 19. Byte 20 of the file is the type of the first list, after 12 bytes of form header
    // and 8 of list header. Changing an id to an unknown one, such as tag 99, hides the item while
    // all sizes stay right, so the framing is still valid and only the missing item can cause the
    // code.
    const Case cases[] = {
        {"a valid file", [](auto&) {}, 0},
        {"bytes after the form are ignored", [](auto& b) { b.insert(b.end(), 7, 0xEE); }, 0},
        {"shorter than a form header", [](auto& b) { b.resize(12); }, niff::kNiffNotNiff},
        {"a little-endian RIFF file", [](auto& b) { std::memcpy(b.data(), "RIFF", 4); }, niff::kNiffNotNiff},
        {"an FFIN form", [](auto& b) { std::memcpy(b.data() + 8, "FFIN", 4); }, niff::kNiffNotNiff},
        {"truncated by one byte", [](auto& b) { b.pop_back(); }, niff::kNiffSizeMismatch},
        {"a form size of 0xFFFFFFFF", [&](auto& b) { putU32(b, 4, 0xFFFFFFFFu); }, niff::kNiffSizeMismatch},
        {"no setup list first", [](auto& b) { std::memcpy(b.data() + 20, "setq", 4); }, niff::kNiffBadSetup},
        {"an nnfo larger than its list", [&](auto& b) { putU32(b, nnfo + 4, 0x7FFFFFF0u); }, niff::kNiffBadSetup},
        {"no parts list", [&](auto& b) { std::memcpy(b.data() + find(b, "prts"), "prtz", 4); }, niff::kNiffBadSetup},
        {"version 6A", [&](auto& b) { b[nnfo + 8] = '6'; b[nnfo + 9] = 'A'; }, 0},
        {"version 6c", [&](auto& b) { b[nnfo + 9] = 'c'; }, niff::kNiffBadVersion},
        {"standard units 4", [&](auto& b) { b[nnfo + 8 + 9] = 4; }, niff::kNiffNoGeometry},
        {"no units at all", [&](auto& b) { b[nnfo + 8 + 9] = 0; b[nnfo + 18] = b[nnfo + 19] = 0; }, niff::kNiffNoGeometry},
        {"negative absolute units", [&](auto& b) { b[nnfo + 18] = 0x80; }, niff::kNiffNoGeometry},
        {"no data list", [](auto& b) { std::memcpy(b.data() + find(b, "data"), "date", 4); }, niff::kNiffBadData},
        {"a page without its header", [](auto& b) { std::memcpy(b.data() + find(b, "pghd"), "pghe", 4); }, niff::kNiffBadData},
        {"a page header without height",
         [](auto& b) { const std::size_t h = find(b, "pghd"); b[tagOffset(b, h, 0, 17)] = 99; }, niff::kNiffNoGeometry},
        {"a staff width of 0",
         [&](auto& b) { const std::size_t t = tagOffset(b, sthd, 0, 48); b[t + 2] = b[t + 3] = 0; }, niff::kNiffNoGeometry},
        // Without a placement the staves are laid out from their time slices; 6 staves in 2
        // systems fit the page.
        {"a staff header without placement", [&](auto& b) { b[tagOffset(b, sthd, 0, 1)] = 99; }, 0},
        // The walks would step around these and lose what lies in them; the framing check refuses.
        {"a tag overrunning its chunk", [&](auto& b) { b[tagOffset(b, sthd, 0, 1) + 1] = 200; }, niff::kNiffInvalid},
        {"a time slice of 4 GB", [&](auto& b) { putU32(b, find(b, "tmsl") + 4, 0xFFFFFFF0u); }, niff::kNiffInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so no change reaches the next one.
        std::vector<std::uint8_t> b = good;
        c.change(b);
        CNiffParser p;
        EXPECT_EQ(p.LoadNiffBytes(b), c.code);
        // The version text has to survive the refusal, since the error message quotes it.
        if (c.code == niff::kNiffBadVersion) {
            EXPECT_EQ(p.versionText(), "6c");
        }
    }
    EXPECT_EQ(niff::NiffErrorMessage(niff::kNiffBadVersion, "x.nif", "6c"),
              "File \"x.nif\" :\nNIFF version 6c is not supported .");
    EXPECT_EQ(niff::NiffErrorMessage(niff::kNiffNotNiff, "x.nif"), "\"x.nif\" is not a valid NIFF file !");
    // For an invalid file the detail goes on a line of its own; without a detail, as in the case
    // above, nothing is added.
    EXPECT_EQ(niff::NiffErrorMessage(niff::kNiffInvalid, "x.nif", "at offset 0x1A: a tag runs past its chunk"),
              "\"x.nif\" is not a valid NIFF file !\nat offset 0x1A: a tag runs past its chunk");
    EXPECT_EQ(niff::NiffErrorMessage(niff::kNiffCannotRead, "x.nif", "not a regular file"),
              "File \"x.nif\" cannot be read: not a regular file.");
    // Code 0 is success and has no message.
    EXPECT_EQ(niff::NiffErrorMessage(0, "x.nif"), "");
}

TEST(NiffParser, UnitsDefaultAndLayoutFlagFromTheLengthTable) {
    std::vector<std::uint8_t> b = exported(NiffVariant::Niff6a);
    const std::size_t nnfo = find(b, "nnfo");
    b[nnfo + 8 + 9] = 2;
    // Cleared absolute units alone are no error: with standard units 2 the parser falls back to
    // 118. The load is refused when the standard units are 0 as well.
    b[nnfo + 18] = b[nnfo + 19] = 0;
    // A 14-byte part entry in the length table selects the 6b layouts whatever nnfo says.
    const std::size_t clt = find(b, "clt ", 0);
    std::size_t part = find(b, "part", clt);
    // Makes sure that the match is an entry of the table, within its first 41 entries of 8 bytes,
    // and not a part chunk further on.
    ASSERT_LT(part, clt + 8 + 41 * 8);
    platform::storeU32be(&b[part + 4], 14);
    CNiffParser p;
    // The 6a part chunk is now shorter than its table length: its tags are gone, nothing else.
    ASSERT_EQ(p.LoadNiffBytes(b), 0);
    EXPECT_EQ(p.absoluteUnits(), 118);
    EXPECT_TRUE(p.partLayout6b());
    // The version still comes from nnfo, so the layout flag and the version can disagree.
    EXPECT_EQ(p.version(), 0);
}

// A table naming one kind twice: the first entry holds, wherever the kind's entries stand.
TEST(NiffParser, FirstLengthTableEntryOfAKindHolds) {
    for (bool duplicateFirst : {false, true}) {
        SCOPED_TRACE(duplicateFirst ? "duplicate before" : "duplicate after");
        std::vector<std::uint8_t> b = exported(NiffVariant::Niff6a);
        const std::size_t clt = find(b, "clt ", 0);
        const std::size_t part = find(b, "part", clt);
        // An entry is a 4-byte id and a 4-byte length, so the table's size divided by 8 is the
        // number of entries.
        const std::size_t entries = platform::loadU32be(&b[clt + 4]) / 8;
        // The duplicate overwrites the table's first or last entry, which keeps the table's size
        // and all later offsets unchanged.
        const std::size_t other = duplicateFirst ? clt + 8 : clt + 8 + (entries - 1) * 8;
        // If the real entry stood in that place, it would be overwritten and the table would name
        // the kind only once.
        ASSERT_NE(other, part);
        std::memcpy(&b[other], "part", 4);
        platform::storeU32be(&b[other + 4], 14);
        CNiffParser p;
        ASSERT_EQ(p.LoadNiffBytes(b), 0);
        // The planted length of 14 selects the 6b layout only when it comes first; placed last, it
        // loses to the exporter's own entry.
        EXPECT_EQ(p.partLayout6b(), duplicateFirst);
    }
}

TEST(NiffParser, TheFallbackLayoutNeedsRoomBetweenStaves) {
    // One system of one staff leaves no gap to divide: a data-section error.
    ExportScore s(1, 1);
    s.staff().barLine(600, 2);
    std::vector<std::uint8_t> b = exportScore(s.model(), NiffVariant::Niff6b).bytes;
    const std::size_t sthd = find(b, "sthd");
    // Hiding the placement tag forces the layout from time slices. With 6 staves in 2 systems the
    // same change loads, so the single staff is what makes this one fail.
    b[tagOffset(b, sthd, 0, 1)] = 99;
    CNiffParser p;
    EXPECT_EQ(p.LoadNiffBytes(b), niff::kNiffBadData);
}

TEST(NiffParser, NoSingleByteChangeReadsOutsideTheFile) {
    const std::vector<std::uint8_t> good = exported(NiffVariant::Niff6a);
    int loaded = 0;
    // Each byte is replaced in turn by 0, by 0xFF and by its value plus 1, where 0xFF wraps to 0.
    // The result of a single load is not checked, since many codes are possible; a read outside
    // the buffer would show as a crash or in a memory-checked build.
    for (std::size_t i = 0; i < good.size(); ++i)
        for (std::uint8_t v : {std::uint8_t(0), std::uint8_t(0xFF), std::uint8_t(good[i] + 1)}) {
            std::vector<std::uint8_t> b = good;
            b[i] = v;
            CNiffParser p;
            if (p.LoadNiffBytes(std::move(b)) == 0) ++loaded;
        }
    // Guards against a loop that proves nothing because every changed file is refused at the
    // start.
    EXPECT_GT(loaded, 0);
}

TEST(NiffParser, DescriptionOfTheFile) {
    std::vector<std::uint8_t> b = exported(NiffVariant::Niff6b);
    CNiffParser p;
    ASSERT_EQ(p.LoadNiffBytes(b), 0);
    const auto d = p.DescribeNiffFile();
    EXPECT_EQ(d[0], "6b");
    EXPECT_EQ(d[1], "scanning program");
    EXPECT_NE(d[2].find(p.standardUnits() == 1 ? " DPI" : " PPM"), std::string::npos) << d[2];
    EXPECT_EQ(d[3], "no MIDI data");
    // Entry 4 is the number of labels in use. Labels begin at entry 5.
    const int n = std::stoi(d[4]);
    ASSERT_GE(n, 3);
    for (int k = 0; k < n; ++k) EXPECT_FALSE(d[std::size_t(5 + k)].empty()) << k;
    // Eight label slots, 5 to 12, are followed by eight value slots in the same order, so a label
    // at 6 has its value at 14.
    const auto label = std::find(d.begin() + 5, d.begin() + 13, "Software");
    ASSERT_NE(label, d.begin() + 13);
    EXPECT_EQ(d[std::size_t(label - d.begin()) + 8], "VELMORA's QUINTAVERA 2.0");
    // The last three entries checked are the counts of pages, systems and staves: 1, 2 and 2 x 3 =
    // 6.
    EXPECT_EQ(d[21], "1");
    EXPECT_EQ(d[22], "2");
    EXPECT_EQ(d[23], "6");
}

TEST(NiffParser, CursorsWalkPagesSystemsStavesAndChunks) {
    CNiffParser p;
    ASSERT_EQ(p.LoadNiffBytes(exported(NiffVariant::Niff6b)), 0);
    std::vector<int> open;
    for (int i = 0; i < CNiffParser::kCursors; ++i) open.push_back(p.OpenCursor());
    EXPECT_EQ(open, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // With no slot free, opening and cloning both give -3, because a clone needs a slot of its
    // own.
    EXPECT_EQ(p.OpenCursor(), -3) << "a ninth cursor";
    EXPECT_EQ(p.CloneCursor(0), -3);
    // Cursor 0 stays open for the rest of the test. The closed ones answer -2, both to a second
    // close and to a move.
    for (int i = 1; i < CNiffParser::kCursors; ++i) EXPECT_EQ(p.CloseCursor(i), 0);
    EXPECT_EQ(p.CloseCursor(3), -2);
    EXPECT_EQ(p.MovePage(3, 0), -2);

    const int c = 0;
    // Unset levels above a move are taken as their first element.
    EXPECT_EQ(p.MoveStaff(c, CNiffParser::kNext), 0);
    EXPECT_EQ(p.GetStaffRect(c), p.staves()[0].rect);
    EXPECT_EQ(p.MoveSystem(c, CNiffParser::kLast), 1);
    EXPECT_EQ(p.GetStaffIndex(c), -1) << "a system move resets the staff";
    EXPECT_EQ(p.MoveStaff(c, CNiffParser::kPrevious), 2) << "previous from unset is the last";
    EXPECT_EQ(p.GetStaffId(c), 2);
    // Staff 2 of the second system is entry 3 + 2 = 5 of the flat list.
    EXPECT_EQ(p.GetStaffRect(c), p.staves()[5].rect);
    EXPECT_EQ(p.GetSystemRect(c), p.systems()[1].rect);
    // An explicit index outside the system gives -4, unlike the -1 for stepping past the end.
    EXPECT_EQ(p.MoveStaff(c, 3), -4);
    EXPECT_EQ(p.GetStaffIndex(c), 2) << "a refused index leaves the cursor";
    EXPECT_EQ(p.ChunkId(p.GetSystemHeader(c)), niff::fourcc("syhd"));
    std::int32_t w = 0, h = 0;
    EXPECT_TRUE(p.GetPageSize(c, &w, &h));
    EXPECT_EQ(w, p.pages()[0].width);

    // The staff's chunks in order, then the end.
    std::vector<std::string> kinds;
    // An argument of 0 goes to the staff's first chunk and 1 to the next one, so the loop visits
    // each chunk once and stops at kNoChunk.
    for (std::size_t k = p.NextStaffChunk(c, 0); k != niff::kNoChunk; k = p.NextStaffChunk(c, 1))
        kinds.push_back(niff::fourccText(p.ChunkId(k)));
    ASSERT_GE(kinds.size(), 3u);
    EXPECT_EQ(kinds[0], "sthd");
    EXPECT_EQ(kinds[1], "text");
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "stem"), kinds.end());
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), "tmsl"), kinds.end());
    // The loop above ran the cursor to the end; this puts it back on the staff header, whose
    // placement and tags are read next.
    p.NextStaffChunk(c, 0);
    std::int32_t x = 0, y = 0;
    EXPECT_EQ(p.GetChunkPlacement(c, &x, &y), 1);
    EXPECT_EQ(x, p.staves()[5].rect.left);
    EXPECT_NE(p.FindChunkTag(c, 18), niff::kNoChunk);
    // The clone takes over the position down to the current chunk, not only the page, system and
    // staff.
    const int clone = p.CloneCursor(c);
    EXPECT_EQ(p.CurrentChunk(clone), p.CurrentChunk(c));
    EXPECT_EQ(p.MoveStaff(c, CNiffParser::kNext), -1) << "past the last staff";
    EXPECT_EQ(p.NextStaffChunk(c, CNiffParser::kReset), niff::kNoChunk);
    EXPECT_EQ(p.MovePage(c, CNiffParser::kNext), -1) << "the next page of page 0 of one";
    // A reset leaves the page unset, and its return value of -1 is that unset index.
    EXPECT_EQ(p.MovePage(c, CNiffParser::kReset), -1);
}

TEST(NiffParser, ImportLimits) {
    const std::vector<std::uint8_t> good = exported(NiffVariant::Niff6b);
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> change;
        bool fits;
    };
    // Overwrites every match after the first `keep` ones. With keep 3, the first system retains
    // its three staves and the second one loses all of its own.
    const auto renameAll = [](std::vector<std::uint8_t>& b, const char* from, const char* to, int keep) {
        // The default start leaves the length table alone; each further search begins just behind
        // the last match.
        for (std::size_t at = find(b, from); at != std::string::npos; at = find(b, from, at + 4))
            if (keep-- <= 0) std::memcpy(b.data() + at, to, 4);
    };
    const Case cases[] = {
        {"the exported file", [](auto&) {}, true},
        {"a staff of four lines",
         [](auto& b) {
             // Tag 32 (part id) of the first staff header becomes tag 29 with 4 lines.
             const std::size_t t = tagOffset(b, find(b, "sthd"), 0, 32);
             b[t] = 29;
             b[t + 2] = 4;
         },
         false},
        {"a system without staves", [&](auto& b) { renameAll(b, "staf", "stag", 3); }, false},
        {"a page without systems", [&](auto& b) { renameAll(b, "syst", "sysx", 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> b = good;
        c.change(b);
        CNiffParser p;
        const int code = p.LoadNiffBytes(b);
        // A file that breaks a limit may already be refused by the parser, which is accepted here.
        // One that fits has to load.
        ASSERT_TRUE(code == 0 || !c.fits) << code;
        if (code == 0) {
            EXPECT_EQ(niff::CheckNiffImportLimits(p), c.fits);
        }
    }
}

// A page whose systems do not fit inside it was written with width and height exchanged; a square
// page is made tall enough for them instead.
TEST(NiffParser, PagesTurnToHoldTheirSystems) {
    const std::vector<std::uint8_t> good = exported(NiffVariant::Niff6b);
    CNiffParser q;
    ASSERT_EQ(q.LoadNiffBytes(good), 0);
    // The first load only measures where the last system and the last staff lie, so the page sizes
    // below do not depend on fixed coordinates.
    const niff::NiffRect last = q.systems().back().rect;
    const niff::NiffRect lastStaff = q.staves().back().rect;
    // Ten units short of the last system's bottom, so a page of this height cannot hold it.
    const std::int16_t low = std::int16_t(last.bottom - 10);
    const auto withPage = [&](std::int16_t w, std::int16_t h) {
        std::vector<std::uint8_t> b = good;
        // Only the data of the width tag (48) and height tag (17) is replaced; the systems keep
        // their places.
        const std::size_t pghd = find(b, "pghd");
        platform::storeU16be(&b[tagOffset(b, pghd, 0, 48) + 2], std::uint16_t(w));
        platform::storeU16be(&b[tagOffset(b, pghd, 0, 17) + 2], std::uint16_t(h));
        CNiffParser p;
        EXPECT_EQ(p.LoadNiffBytes(b), 0);
        return std::pair(p.pages()[0].width, p.pages()[0].height);
    };
    // Too low for its systems, the page is turned: 3000 by low becomes low by 3000.
    EXPECT_EQ(withPage(3000, low), std::pair(std::int32_t(low), 3000));
    // Exchanging equal sides gains nothing, so the height grows to the last system's bottom plus
    // two staff heights plus 1. A bottom of 2000 and a staff height of 60 would give 2121.
    EXPECT_EQ(withPage(low, low),
              std::pair(std::int32_t(low), last.bottom + 2 * (lastStaff.bottom - lastStaff.top) + 1));
    EXPECT_EQ(withPage(3000, 4000), std::pair(3000, 4000)) << "systems inside: unchanged";
}

TEST(NiffParser, ReadsFromAFile) {
    // The process id keeps test runs going on at the same time from writing to one file.
    const auto path = std::filesystem::temp_directory_path() / ("niff_parser_" + std::to_string(::getpid()) + ".nif");
    const std::vector<std::uint8_t> file = exported(NiffVariant::Niff6b);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is loaded.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    CNiffParser p;
    EXPECT_EQ(p.LoadNiffFile(path), 0);
    EXPECT_EQ(p.PageCount(), 1);
    // One byte less than the form size promises, the same break as in the table of checks but seen
    // through the file path.
    std::filesystem::resize_file(path, file.size() - 1);
    CNiffParser q;
    EXPECT_EQ(q.LoadNiffFile(path), niff::kNiffSizeMismatch);
    std::filesystem::remove(path);
    CNiffParser r;
    EXPECT_EQ(r.LoadNiffFile(path), niff::kNiffCannotRead);
    // The detail is the system's own text for a missing file.
    EXPECT_EQ(r.detail(), "No such file or directory");
}

// What is no regular file is refused by name at once, never read as NIFF or waited on.
TEST(NiffParser, FoldersDevicesAndPipesCannotBeRead) {
    const auto dir = std::filesystem::temp_directory_path() / ("niff_parser_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo((dir / "pipe.nif").c_str(), 0600), 0);
    // A folder, a device whose data never ends and a pipe without a writer: each has to be turned
    // away by its file type before any read.
    for (const std::filesystem::path& path : {dir, std::filesystem::path("/dev/zero"), dir / "pipe.nif"}) {
        CNiffParser p;
        EXPECT_EQ(p.LoadNiffFile(path), niff::kNiffCannotRead) << path;
        EXPECT_EQ(niff::NiffErrorMessage(niff::kNiffCannotRead, path.string(), p.detail()),
                  "File \"" + path.string() + "\" cannot be read: not a regular file.");
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace niff_test
