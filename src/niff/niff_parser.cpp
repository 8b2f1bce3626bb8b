/*
 * Turns the bytes of one NIFF file into an in-memory index of pages, systems and staves with their
 * rectangles, and offers walks over chunks and tags on top of it. Loading runs in a fixed order:
 * form check, setup section, version, units, index, geometry, structural check, page orientation;
 * the first failure ends it with a negative code. Chunks and tags are not copied out but named by
 * their offset in m_image, so every accessor works on that one buffer and on the length table
 * taken from the setup section. Callers then move through the index with numbered cursors, each
 * holding a page, system, staff and chunk position. The last functions describe the file, test the
 * importer's limits and turn codes into messages.
 */
#include "niff/niff_parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <new>

#include "niff/chunk_kinds.h"
#include "niff/niff_validator.h"
#include "platform/file_reading.h"
#include "resources/string_table.h"

namespace niff {

namespace {

// Four-character ids are compared as big-endian 32-bit numbers, the same way u32 reads them from
// the buffer.
constexpr std::uint32_t kRifx = fourcc("RIFX");
constexpr std::uint32_t kList = fourcc("LIST");
// Bytes CheckNiffForm needs: "RIFX", the size and the form type (and one byte of content).
constexpr std::size_t kFormHead = 13;
// Units per standard unit when the file gives 0: 300 per inch, the same per centimetre.
constexpr int kDefaultPerInch = 300;
// 300 x 0.3937 is 118.11, and adding 0.5 before the floor rounds it to the nearest whole number,
// 118.
constexpr int kDefaultPerCm = 118;  // floor(300 x 0.3937 + 0.5)
// The software marker of files whose staves all reach their system's right edge.
constexpr std::string_view kSelfWrittenMarker = "VELMORA's TAVRELIN";
// Ending numbers a measure-start slice can carry (tag 2), each with its own width sum.
constexpr int kEndingSums = 256;

// Chunks and tag data start on even offsets, so an odd length is followed by one filler byte: 5
// takes 6 bytes and 6 stays 6. The stored sizes do not count the filler.
std::uint64_t padded(std::uint64_t n) { return n + (n & 1); }

}  // namespace

CNiffParser::CNiffParser() = default;

// The length is compared with what is left after the offset instead of adding the two, because a
// sum of large values could wrap around and pass the test.
bool CNiffParser::inImage(std::uint64_t offset, std::uint64_t length) const {
    return offset <= m_image.size() && length <= m_image.size() - offset;
}

// Every read goes through a bounded cursor over the buffer; a read past it answers 0.
std::uint32_t CNiffParser::u32(std::size_t offset) const {
    // subspan needs an offset no larger than the buffer, so this test has to come first. An offset
    // inside the buffer with too few bytes after it, such as 8 in a buffer of 10, is left to the
    // cursor, which throws and gives 0.
    if (offset > m_image.size()) return 0;
    try {
        platform::ByteCursor c(std::span<const std::uint8_t>(m_image).subspan(offset), "NIFF", offset);
        return c.u32be();
    } catch (const platform::FormatError&) {
        return 0;
    }
}

// The signed counterpart of u32. Its 0 for an unreadable place looks the same as a stored 0, so
// callers that must tell them apart check the range themselves, as ReadNiffUnits does.
std::int16_t CNiffParser::i16(std::size_t offset) const {
    if (offset > m_image.size()) return 0;
    try {
        platform::ByteCursor c(std::span<const std::uint8_t>(m_image).subspan(offset), "NIFF", offset);
        return c.i16be();
    } catch (const platform::FormatError&) {
        return 0;
    }
}

// ---- loading ----

int CNiffParser::LoadNiffFile(const std::filesystem::path& path) {
    // Read through the one loader of outside files: a folder, a FIFO or a device is refused by
    // name instead of being read as a NIFF file or waited on for ever.
    std::vector<std::uint8_t> bytes;
    platform::FileLoadFailure failure;
    // The size limit is applied while reading, before any parsing. The loader's reason goes to
    // m_detail, which NiffErrorMessage puts behind the path for this code.
    if (!platform::readRegularFile(path, kMaxNiffFileBytes, bytes, failure)) {
        m_detail = failure.detail;
        return kNiffCannotRead;
    }
    return LoadNiffBytes(std::move(bytes));
}

// Takes the bytes over and returns 0 or a negative code. m_detail is set only for failures whose
// message carries extra text, so it is cleared first to keep an earlier reason from showing up.
int CNiffParser::LoadNiffBytes(std::vector<std::uint8_t> bytes) {
    m_detail.clear();
    m_unreadable.clear();
    m_unreadableAt.clear();
    int error = 0;
    const std::size_t size = CheckNiffForm(bytes, bytes.size(), &error);
    if (error) return error;
    // CheckNiffForm accepts a file longer than its form. Cutting the surplus here makes the end of
    // m_image the end of the form, which is the limit all later range checks use.
    bytes.resize(size);
    m_image = std::move(bytes);
    if (const int e = ParseNiffSetup()) return e;
    // The version text lies in the "nnfo" chunk, which ParseNiffSetup has to find first. Results
    // of 0 and above are versions and negative ones are error codes, so one int carries both.
    m_version = CheckNiffVersion();
    if (m_version < 0) {
        m_detail = m_versionText;
        return m_version;
    }
    // The order matters for the last two: ComputeNiffGeometry writes its rectangles into the page,
    // system and staff entries that BuildNiffIndex creates.
    for (int (CNiffParser::*step)() : {&CNiffParser::ReadNiffUnits, &CNiffParser::BuildNiffIndex,
                                       &CNiffParser::ComputeNiffGeometry})
        if (const int e = (this->*step)()) return e;
    // A container the structural check finds broken (a tag running past its chunk, a chunk past
    // its list) is refused as niff-dump refuses it, though the walks here would step around the
    // damage and build a score that lacks what lay in it. What the file's own chunk-length table
    // and references allow stays the parser's to read; the chunks they leave unreadable are kept
    // for the import to name.
    for (NiffFinding& f : validateNiff(m_image).findings) {
        // An unreadable chunk does not stop the load. Its offset is kept in m_unreadableAt for
        // IsUnreadable and the whole finding in m_unreadable, one entry in each for the same
        // chunk.
        if (f.unreadableChunk) {
            m_unreadableAt.push_back(f.offset);
            m_unreadable.push_back(std::move(f));
            continue;
        }
        // Only findings that are both errors and about framing refuse the file; the others are
        // passed over without a trace.
        if (!f.isError || !f.framing) continue;
        char at[32];
        std::snprintf(at, sizeof at, "at offset 0x%zX: ", f.offset);
        m_detail = at + f.message;
        return kNiffInvalid;
    }
    // Runs last because it compares each page with its finished system rectangles, and because
    // FallbackLayout has to see the page size as the file gives it.
    FixNiffPageOrientation();
    return 0;
}

// Checks the form's head and returns the number of bytes the form occupies, or 0 with *error set.
// `head` may be just the start of the file, since the real length comes separately in fileSize.
// The error starts as "not NIFF" so that each early return reports it without further work.
std::size_t CNiffParser::CheckNiffForm(std::span<const std::uint8_t> head, std::uint64_t fileSize, int* error) {
    *error = kNiffNotNiff;
    if (head.size() < kFormHead) return 0;
    platform::ByteCursor c(head, "NIFF form");
    if (c.u32be() != kRifx) return 0;
    const std::uint32_t size = c.u32be();
    const std::uint32_t type = c.u32be();
    if (type == fourcc("FFIN")) m_ffin = true;
    if (type != fourcc("NIFF")) return 0;
    // The stored size leaves out the id and the size field, hence the 8. A size of 101 needs 102 +
    // 8 = 110 bytes: a file of 109 is a mismatch, one of 120 is accepted and LoadNiffBytes drops
    // the last 10.
    const std::uint64_t expected = padded(size) + 8;
    if (fileSize < expected) {
        *error = kNiffSizeMismatch;
        return 0;
    }
    *error = 0;
    return std::size_t(expected);
}

// ---- chunks and tags ----

std::uint32_t CNiffParser::ChunkId(std::size_t chunk) const { return inImage(chunk, 8) ? u32(chunk) : 0; }

// Answers 0 when the eight-byte chunk head is not wholly in the buffer. The size is as stored,
// without the filler byte, and may reach past the buffer, so users of the content need their own
// bound.
std::uint32_t CNiffParser::ChunkSize(std::size_t chunk) const { return inImage(chunk, 8) ? u32(chunk + 4) : 0; }

// Returns the type word of a list or of the outer form, and 0 for anything else. NextChild uses
// that 0 to refuse to walk into a plain chunk, whose content would otherwise be read as child
// heads.
std::uint32_t CNiffParser::ListType(std::size_t chunk) const {
    const std::uint32_t id = ChunkId(chunk);
    if ((id != kList && id != kRifx) || ChunkSize(chunk) < 4 || !inImage(chunk, 12)) return 0;
    return u32(chunk + 8);
}

// Steps through a list's children; kNoChunk as `prev` asks for the first. For a list at 0 the
// first child is at 12, after id, size and type; if that child has size 5, the next one is at 12 +
// 8 + 6 = 26. `prev` must be a child of the same list.
std::size_t CNiffParser::NextChild(std::size_t list, std::size_t prev) const {
    if (ListType(list) == 0) return kNoChunk;
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(list) + 8 + ChunkSize(list), m_image.size());
    const std::uint64_t first = std::uint64_t(list) + 12;
    std::uint64_t at = first;
    if (prev != kNoChunk) {
        if (prev < first) return kNoChunk;
        at = std::uint64_t(prev) + 8 + padded(ChunkSize(prev));
    }
    if (at + 8 > end) return kNoChunk;
    // A child that runs past its list ends the walk exactly as a normal end does, so callers
    // cannot tell the two apart. LoadNiffBytes therefore checks the structure separately.
    if (at + 8 + std::uint64_t(ChunkSize(std::size_t(at))) > end) return kNoChunk;
    return std::size_t(at);
}

// -1 means the file's table has no entry for this id, which differs from a stored length of 0:
// NextTag finds tags behind a length of 0 but none behind -1. The binary search needs the sorted
// table that indexChunkLengths builds.
std::int32_t CNiffParser::LookupChunkLength(std::uint32_t id) const {
    const auto it = std::lower_bound(m_chunkLengths.begin(), m_chunkLengths.end(), id,
                                     [](const std::pair<std::uint32_t, std::int32_t>& e, std::uint32_t v) { return e.first < v; });
    return it != m_chunkLengths.end() && it->first == id ? it->second : -1;
}

// Every tag walk asks for its chunk's fixed length: the table is indexed once, so a file with a
// long table costs a search per lookup, not a scan. The first entry of an id wins, as in a scan.
void CNiffParser::indexChunkLengths() {
    m_chunkLengths.clear();
    if (m_clt == kNoChunk) return;
    const std::uint64_t tableStart = std::uint64_t(m_clt) + 8;
    // Rounded up to whole entries of 8 bytes, so an entry cut off by the end of the buffer still
    // counts and its absent part reads as 0. With 20 bytes left, (20 + 7) / 8 gives 3 entries.
    const std::uint64_t readable = tableStart < m_image.size() ? (m_image.size() - tableStart + 7) / 8 : 0;
    const std::uint32_t count = std::uint32_t(std::min<std::uint64_t>(m_cltEntries, readable));
    m_chunkLengths.reserve(std::size_t(count) + 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = m_clt + 8 + std::size_t(i) * 8;
        m_chunkLengths.emplace_back(u32(at), std::int32_t(u32(at + 4)));
    }
    // Entries past the end of the buffer read as id 0 and length 0.
    if (count < m_cltEntries) m_chunkLengths.emplace_back(0u, 0);
    // The sort has to be stable: std::unique keeps the first of equal ids, and that is the file's
    // first entry only if equal ids stay in file order. Entries of 14 and then 10 for one id leave
    // 14.
    std::stable_sort(m_chunkLengths.begin(), m_chunkLengths.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_chunkLengths.erase(std::unique(m_chunkLengths.begin(), m_chunkLengths.end(),
                                     [](const auto& a, const auto& b) { return a.first == b.first; }),
                         m_chunkLengths.end());
}

// The binary search relies on m_unreadableAt being in ascending order. LoadNiffBytes appends in
// the order of the validator's findings and does not sort, so that order has to stay by offset.
bool CNiffParser::IsUnreadable(std::size_t chunk) const {
    return std::binary_search(m_unreadableAt.begin(), m_unreadableAt.end(), chunk);
}

// The part of a chunk before its tags, with its length taken from the file's own table. Empty when
// the table has no positive length for the id, or when the chunk or the buffer is shorter than
// that length, so callers test for empty before they index.
std::span<const std::uint8_t> CNiffParser::FixedData(std::size_t chunk) const {
    const std::int32_t length = LookupChunkLength(ChunkId(chunk));
    if (length <= 0 || std::uint32_t(length) > ChunkSize(chunk) || !inImage(chunk + 8, std::uint32_t(length)))
        return {};
    return std::span<const std::uint8_t>(m_image).subspan(chunk + 8, std::size_t(length));
}

// Steps through the tags behind a chunk's fixed part; kNoChunk as `prev` asks for the first. A tag
// is an id byte, a length byte and its data. In a chunk at 100 with a fixed length of 4 the first
// tag is at 112; if its data has 3 bytes, the next is at 112 + 2 + 4 = 118.
std::size_t CNiffParser::NextTag(std::size_t chunk, std::size_t prev) const {
    const std::int32_t fixed = LookupChunkLength(ChunkId(chunk));
    // Without a table entry the start of the tags is unknown, so such a chunk counts as having
    // none.
    if (fixed < 0 || !inImage(chunk, 8)) return kNoChunk;
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t(chunk) + 8 + ChunkSize(chunk), m_image.size());
    const std::uint64_t first = std::uint64_t(chunk) + 8 + std::uint32_t(fixed);
    std::uint64_t at = first;
    if (prev != kNoChunk) {
        if (prev < first || !inImage(prev, 2)) return kNoChunk;
        at = std::uint64_t(prev) + 2 + padded(m_image[prev + 1]);
    }
    // Both the tag's head and its data must end inside the chunk. A tag that does not fit ends the
    // walk, and the tags before it remain usable.
    if (at + 2 > end || at + 2 + m_image[std::size_t(at) + 1] > end) return kNoChunk;
    return std::size_t(at);
}

// Returns the first tag with this id; a repeated tag further on is not seen.
std::size_t CNiffParser::FindTag(std::size_t chunk, std::uint8_t id) const {
    for (std::size_t t = NextTag(chunk, kNoChunk); t != kNoChunk; t = NextTag(chunk, t))
        if (m_image[t] == id) return t;
    return kNoChunk;
}

std::uint8_t CNiffParser::TagId(std::size_t tag) const { return inImage(tag, 2) ? m_image[tag] : 0; }

// The span points into m_image and holds only while that buffer is unchanged. Its size is the
// tag's own length byte, so callers compare it with what they need before reading.
std::span<const std::uint8_t> CNiffParser::TagData(std::size_t tag) const {
    if (!inImage(tag, 2) || !inImage(tag + 2, m_image[tag + 1])) return {};
    return std::span<const std::uint8_t>(m_image).subspan(tag + 2, m_image[tag + 1]);
}

// Offsets count from the start of the string table's content. The text ends at the first zero byte
// or at the end of the table, so an unterminated last string does not run into the next chunk. A
// negative or too large offset gives an empty string.
std::string CNiffParser::GetString(std::int64_t offset) const {
    if (m_stbl == kNoChunk || offset < 0 || std::uint64_t(offset) >= m_stblSize) return {};
    const std::uint8_t* begin = m_image.data() + m_stbl + 8 + offset;
    const std::uint8_t* end = m_image.data() + m_stbl + 8 + m_stblSize;
    return std::string(begin, std::find(begin, end, 0));
}

// Reads tag 1 as two big-endian 16-bit values. The cast to a signed type keeps negative positions:
// 0xFFFE becomes -2. On failure x and y are left as they were.
bool CNiffParser::placement(std::size_t chunk, std::int32_t* x, std::int32_t* y) const {
    const std::size_t t = FindTag(chunk, 1);
    const std::span<const std::uint8_t> d = TagData(t);
    if (d.size() < 4) return false;
    *x = std::int16_t(platform::loadU16be(d.data()));
    *y = std::int16_t(platform::loadU16be(d.data() + 2));
    return true;
}

// Reads the first two bytes of a tag as a signed number. *value is written only on success, which
// lets BuildNiffIndex keep an entry's default when the tag is absent.
bool CNiffParser::tagShort(std::size_t chunk, std::uint8_t id, std::int32_t* value) const {
    const std::span<const std::uint8_t> d = TagData(FindTag(chunk, id));
    if (d.size() < 2) return false;
    *value = std::int16_t(platform::loadU16be(d.data()));
    return true;
}

// ---- setup ----

int CNiffParser::ParseNiffSetup() {
    const std::size_t setup = NextChild(0, kNoChunk);
    if (setup == kNoChunk || ListType(setup) != fourcc("setp")) return kNiffBadSetup;
    try {
        for (std::size_t c = NextChild(setup, kNoChunk); c != kNoChunk; c = NextChild(setup, c)) {
            const std::uint32_t id = ChunkId(c);
            const std::uint32_t list = ListType(c);
            if (id == fourcc("nnfo")) {
                m_nnfo = c;
            } else if (id == fourcc("clt ")) {
                m_clt = c;
                // Each entry is an id and a length of four bytes each; a remainder of less than 8
                // bytes is ignored.
                m_cltEntries = ChunkSize(c) / 8;
            } else if (id == fourcc("stbl")) {
                m_stbl = c;
                m_stblSize = ChunkSize(c);
            } else if (list == fourcc("prts")) {
                for (std::size_t p = NextChild(c, kNoChunk); p != kNoChunk; p = NextChild(c, p))
                    if (ChunkId(p) == fourcc("part")) m_parts.push_back(p);
            } else if (list == fourcc("fnts")) {
                for (std::size_t f = NextChild(c, kNoChunk); f != kNoChunk; f = NextChild(c, f))
                    if (ChunkId(f) == fourcc("fntd")) m_fonts.push_back(f);
            } else if (list == fourcc("grup")) {
                // Keeps the first child of the list, not the list itself, unlike the other offsets
                // stored here.
                m_groupings = NextChild(c, kNoChunk);
            } else if (list == fourcc("INFO")) {
                m_info = c;
                for (std::size_t i = NextChild(c, kNoChunk); i != kNoChunk; i = NextChild(c, i)) {
                    // The size test comes before the comparison because the view below takes as
                    // many bytes as the marker has. Text after the marker does not matter, only
                    // the beginning is compared.
                    if (ChunkId(i) != fourcc("ISFT") || ChunkSize(i) < kSelfWrittenMarker.size()) continue;
                    const std::string_view text(reinterpret_cast<const char*>(m_image.data() + i + 8),
                                                kSelfWrittenMarker.size());
                    if (text == kSelfWrittenMarker) m_selfWritten = true;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return kNiffNoMemory;
    }
    // The "nnfo" chunk, a length table with at least one entry and at least one part are required.
    // Fonts, groupings, strings and the INFO list may be absent.
    if (m_nnfo == kNoChunk || m_clt == kNoChunk || m_cltEntries == 0 || m_parts.empty()) return kNiffBadSetup;
    try {
        indexChunkLengths();
    } catch (const std::bad_alloc&) {
        return kNiffNoMemory;
    }
    // The layout of the part chunks is judged by the length the file's table gives them, not by
    // the version text.
    m_partLayout6b = LookupChunkLength(fourcc("part")) == 14;
    // Part and font fields are read at fixed places: a chunk too short to hold them is no part.
    const auto tooShort = [&](const std::vector<std::size_t>& chunks, std::uint32_t id, std::int32_t least) {
        // The larger of the table's length and the code's own minimum applies. With no entry for
        // "part" the lookup gives -1 and the minimum of 10 decides; with an entry of 14 each part
        // needs 14 bytes.
        const std::int32_t fixed = std::max(LookupChunkLength(id), least);
        return std::any_of(chunks.begin(), chunks.end(), [&](std::size_t c) { return ChunkSize(c) < std::uint32_t(fixed); });
    };
    if (tooShort(m_parts, fourcc("part"), 10) || tooShort(m_fonts, fourcc("fntd"), 9)) return kNiffBadSetup;
    return 0;
}

// Reads up to 8 characters, stopping at a zero byte. "6a" gives 0 and "6b" gives 1, in upper or
// lower case.
int CNiffParser::CheckNiffVersion() {
    const std::uint32_t size = std::min<std::uint32_t>(ChunkSize(m_nnfo), 8);
    m_versionText.clear();
    for (std::uint32_t i = 0; i < size && m_image[m_nnfo + 8 + i] != 0; ++i)
        m_versionText.push_back(char(m_image[m_nnfo + 8 + i]));
    if (m_ffin) return 1;
    std::string lower = m_versionText;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char ch) { return char(std::tolower(ch)); });
    if (lower == "6a") return 0;
    if (lower == "6b") return 1;
    // The text goes into the error message, so it is shortened to 7 characters at most.
    if (m_versionText.size() > 7) m_versionText.resize(7);
    return kNiffBadVersion;
}

// Needs 12 bytes of "nnfo": the unit kind is byte 9 and the units per standard unit are bytes 10
// and 11. The explicit length test is needed because a short read would give 0, which counts here
// as "use the default".
int CNiffParser::ReadNiffUnits() {
    if (ChunkSize(m_nnfo) < 12 || !inImage(m_nnfo + 8, 12)) return kNiffNoGeometry;
    m_standardUnits = m_image[m_nnfo + 8 + 9];
    m_absoluteUnits = i16(m_nnfo + 8 + 10);
    if (m_standardUnits > 3 || m_absoluteUnits < 0) return kNiffNoGeometry;
    // Only a stored 0 is replaced. Unit kind 0 has no default, so it is accepted with a positive
    // value and refused with 0.
    if (m_absoluteUnits == 0) {
        switch (m_standardUnits) {
            case 1: m_absoluteUnits = kDefaultPerInch; break;
            case 2: m_absoluteUnits = kDefaultPerCm; break;
            case 3: m_absoluteUnits = 1; break;
            default: return kNiffNoGeometry;
        }
    }
    return 0;
}

// ---- the data section ----

int CNiffParser::BuildNiffIndex() {
    const std::size_t setup = NextChild(0, kNoChunk);
    // The data section has to be the child directly after the setup section.
    m_data = NextChild(0, setup);
    if (m_data == kNoChunk || ListType(m_data) != fourcc("data")) return kNiffBadData;
    try {
        // Entries are appended as the lists are met, which is the counting pass and the filling
        // pass in one: vectors grow geometrically.
        for (std::size_t p = NextChild(m_data, kNoChunk); p != kNoChunk; p = NextChild(m_data, p)) {
            if (ListType(p) != fourcc("page")) continue;
            NiffPageEntry page;
            page.list = p;
            page.firstSystem = int(m_systems.size());
            for (std::size_t s = NextChild(p, kNoChunk); s != kNoChunk; s = NextChild(p, s)) {
                if (ListType(s) != fourcc("syst")) continue;
                NiffSystemEntry system;
                system.list = s;
                // The page is appended only after its systems, so the current size of m_pages is
                // the index it will get. The staves below refer to their system in the same way.
                system.page = int(m_pages.size());
                system.firstStaff = int(m_staves.size());
                for (std::size_t t = NextChild(s, kNoChunk); t != kNoChunk; t = NextChild(s, t)) {
                    if (ListType(t) != fourcc("staf")) continue;
                    NiffStaffEntry staff;
                    staff.list = t;
                    staff.system = int(m_systems.size());
                    // The first child is taken as the staff's header without looking at its id
                    // here; ComputeNiffGeometry refuses the file if it is not "sthd".
                    const std::size_t header = NextChild(t, kNoChunk);
                    std::int32_t v = 0;
                    if (tagShort(header, 32, &v)) staff.partId = std::int16_t(v);
                    if (tagShort(header, 18, &v)) staff.staffId = std::int16_t(v);
                    const std::span<const std::uint8_t> lines = TagData(FindTag(header, 29));
                    if (!lines.empty()) staff.lines = lines[0];
                    m_staves.push_back(staff);
                    ++system.staffCount;
                }
                m_systems.push_back(system);
                ++page.systemCount;
            }
            m_pages.push_back(page);
        }
    } catch (const std::bad_alloc&) {
        return kNiffNoMemory;
    }
    return 0;
}

// Gives every page its size and every staff and system its rectangle. Page sizes come first
// because FallbackLayout places the staves within them.
int CNiffParser::ComputeNiffGeometry() {
    for (NiffPageEntry& page : m_pages) {
        const std::size_t header = NextChild(page.list, kNoChunk);
        if (ChunkId(header) != fourcc("pghd")) return kNiffBadData;
        std::int32_t w = 0, h = 0;
        if (!tagShort(header, 48, &w) || !tagShort(header, 17, &h)) return kNiffNoGeometry;
        page.width = w;
        page.height = h;
    }
    bool fallback = false;
    for (NiffStaffEntry& staff : m_staves) {
        const std::size_t header = NextChild(staff.list, kNoChunk);
        if (ChunkId(header) != fourcc("sthd")) return kNiffBadData;
        std::int32_t x = 0, y = 0, w = 0, h = 0;
        // One staff without a full placement is enough to drop the stated positions:
        // FallbackLayout then computes the rectangles of all staves, including those already set
        // in this loop.
        if (!placement(header, &x, &y) || !tagShort(header, 48, &w) || !tagShort(header, 17, &h)) {
            fallback = true;
            break;
        }
        // A staff without extent would divide the staff spacing by zero later on.
        if (w <= 0 || h <= 0) return kNiffNoGeometry;
        // Right and bottom are the last units inside the staff: x = 100 with a width of 50 gives
        // 100 to 149.
        staff.rect = {x, y, x + w - 1, y + h - 1};
    }
    if (fallback)
        if (const int e = FallbackLayout()) return e;
    for (NiffSystemEntry& system : m_systems) {
        if (system.staffCount == 0) continue;
        const auto first = m_staves.begin() + system.firstStaff;
        const auto last = first + system.staffCount;
        // Top and bottom come from the first and last staff in file order, while left and right
        // are the extremes over all staves of the system.
        system.rect.top = first->rect.top;
        system.rect.bottom = (last - 1)->rect.bottom;
        system.rect.left = std::min_element(first, last, [](auto& a, auto& b) { return a.rect.left < b.rect.left; })
                               ->rect.left;
        system.rect.right =
            std::max_element(first, last, [](auto& a, auto& b) { return a.rect.right < b.rect.right; })->rect.right;
    }
    // Has to follow the loop above, since the right edge of a system is known only when all its
    // staves have been measured.
    if (m_selfWritten)
        for (NiffStaffEntry& staff : m_staves) staff.rect.right = m_systems[std::size_t(staff.system)].rect.right;
    return 0;
}

// Staves without placement: each staff's width is its widest run of measure-start offsets, its
// height the mean y of those slices, and the page's staves are stacked, centred, with even gaps.
int CNiffParser::FallbackLayout() {
    std::vector<std::int64_t> widths(m_staves.size()), heights(m_staves.size());
    for (std::size_t i = 0; i < m_staves.size(); ++i) {
        // One sum for each possible value of the ending byte, since alternative endings do not add
        // to each other's width.
        std::array<std::int64_t, kEndingSums> sums{};
        std::int64_t ySum = 0, slices = 0;
        for (std::size_t c = NextChild(m_staves[i].list, kNoChunk); c != kNoChunk; c = NextChild(m_staves[i].list, c)) {
            const std::uint32_t id = ChunkId(c);
            if (id == fourcc("tmsl")) {
                std::int32_t x = 0, y = 0;
                // Each time slice needs a placement here, also those the test of its first fixed
                // byte then leaves out of the sums.
                if (!placement(c, &x, &y)) return kNiffNoGeometry;
                const std::span<const std::uint8_t> fixed = FixedData(c);
                if (fixed.empty() || fixed[0] != 1) continue;
                const std::span<const std::uint8_t> ending = TagData(FindTag(c, 2));
                if (ending.empty()) {
                    // A slice without an ending belongs to every run. With 100 and no ending, then
                    // 60 for ending 1 and 80 for ending 2, the sums are 160, 180 and 100 for the
                    // rest, so the staff is 180 wide.
                    for (std::int64_t& s : sums) s += x;
                } else {
                    sums[ending[0]] += x;
                }
                ySum += y;
                ++slices;
            } else if (id == fourcc("stem")) {
                if (FindTag(c, 17) == kNoChunk || FindTag(c, 22) == kNoChunk) return kNiffNoGeometry;
            }
        }
        // Also keeps the mean below from dividing by zero.
        if (slices == 0) return kNiffBadData;
        widths[i] = std::max<std::int64_t>(0, *std::max_element(sums.begin(), sums.end()));
        heights[i] = std::int64_t(std::floor(double(ySum) / double(slices) + 0.5));
    }
    for (const NiffPageEntry& page : m_pages) {
        if (page.systemCount == 0) return kNiffBadData;
        std::int64_t w = 0, h = 0, n = 0;
        for (int s = page.firstSystem; s < page.firstSystem + page.systemCount; ++s) {
            const NiffSystemEntry& system = m_systems[std::size_t(s)];
            for (int t = system.firstStaff; t < system.firstStaff + system.staffCount; ++t) {
                w = std::max(w, widths[std::size_t(t)]);
                h += heights[std::size_t(t)];
                ++n;
            }
        }
        if (w > page.width || h > page.height) return kNiffBadData;
        const std::int64_t margin = (page.width - w) / 2;
        // Counts n - 1 gaps between staves plus one extra between neighbouring systems, so systems
        // stand two gaps apart. Two systems of two staves need 4 + 2 - 2 = 4. A page with a single
        // staff gives 0 and is refused, which also avoids a division by zero.
        const std::int64_t between = n + page.systemCount - 2;
        if (between <= 0) return kNiffBadData;
        // With a height of 1000, a margin of 50 and four staves of 40, the gap is (1000 - 100 -
        // 160) / 4 = 185. For two systems of two, the staves start at 50, 275, 685 and 910, and
        // the last ends at 950, just at the lower margin.
        const std::int64_t gap =
            std::int64_t(std::floor(double(page.height - 2 * margin - h) / double(between) + 0.5));
        if (gap <= 0) return kNiffBadData;
        std::int64_t y = margin;
        for (int s = page.firstSystem; s < page.firstSystem + page.systemCount; ++s) {
            const NiffSystemEntry& system = m_systems[std::size_t(s)];
            for (int t = system.firstStaff; t < system.firstStaff + system.staffCount; ++t) {
                NiffStaffEntry& staff = m_staves[std::size_t(t)];
                // Staves are aligned at the right margin. On a page 800 wide with a margin of 50,
                // a staff of 700 starts at 50 and one of 600 at 150; both end at 750.
                const std::int64_t left = page.width - widths[std::size_t(t)] - margin;
                staff.rect = {std::int32_t(left), std::int32_t(y), std::int32_t(left + widths[std::size_t(t)]),
                              std::int32_t(y + heights[std::size_t(t)])};
                y += heights[std::size_t(t)] + gap;
            }
            y += gap;
        }
    }
    return 0;
}

// Compares the area covered by a page's systems with the page and changes the page, not the
// staves, when the music does not lie inside it.
void CNiffParser::FixNiffPageOrientation() {
    for (NiffPageEntry& page : m_pages) {
        if (page.systemCount == 0) continue;
        NiffRect u = m_systems[std::size_t(page.firstSystem)].rect;
        for (int s = page.firstSystem + 1; s < page.firstSystem + page.systemCount; ++s) {
            const NiffRect& r = m_systems[std::size_t(s)].rect;
            u = {std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                 std::max(u.bottom, r.bottom)};
        }
        // The page is kept only if the music's right and bottom edges fall strictly inside it. On
        // a page of 1100 x 850, music reaching down to 1000 fails, and the swap below makes it 850
        // x 1100.
        if (u.right > 0 && u.right < page.width - 1 && u.bottom > 0 && u.bottom < page.height - 1) continue;
        if (page.width != page.height) {
            std::swap(page.width, page.height);
        } else {
            const NiffSystemEntry& last = m_systems[std::size_t(page.firstSystem + page.systemCount - 1)];
            std::int32_t staffHeight = 0;
            if (last.staffCount > 0) {
                const NiffRect& r = m_staves[std::size_t(last.firstStaff + last.staffCount - 1)].rect;
                staffHeight = r.bottom - r.top;
            }
            // Swapping a square page changes nothing, so its height is set from the music instead,
            // with two heights of the last staff below it. A bottom of 900 and a staff height of
            // 100 give 1101.
            page.height = u.bottom + 2 * staffHeight + 1;
        }
    }
}

// ---- navigation cursors ----

int CNiffParser::OpenCursor() {
    for (Cursor& k : m_cursors)
        if (!k.open) {
            k = Cursor{};
            k.open = true;
            return int(&k - m_cursors.data());
        }
    return -3;
}

int CNiffParser::CloseCursor(int c) {
    if (!isOpen(c)) return -2;
    m_cursors[std::size_t(c)].open = false;
    return 0;
}

// Copies the whole position, so the two cursors move independently afterwards. The clone takes a
// slot of its own and must be closed separately.
int CNiffParser::CloneCursor(int c) {
    if (!isOpen(c)) return -2;
    const int n = OpenCursor();
    if (n >= 0) m_cursors[std::size_t(n)] = m_cursors[std::size_t(c)];
    return n;
}

// The shared stepping rule for pages, systems and staves, where -1 means "no position". Stepping
// past either end returns -1 and clears the position, so the next kNext starts again at 0 and the
// next kPrevious at the last. An index out of range returns -4 and leaves the position alone.
int CNiffParser::move(int& current, int count, int to) {
    int next;
    switch (to) {
        case kLast: next = count - 1; break;
        case kNext: next = current < 0 ? 0 : current + 1; break;
        case kPrevious: next = current < 0 ? count - 1 : current - 1; break;
        case kReset: current = -1; return -1;
        default:
            if (to < 0 || to >= count) return -4;
            next = to;
            break;
    }
    if (next < 0 || next >= count) {
        current = -1;
        return -1;
    }
    current = next;
    return next;
}

// Turns a cursor's system number, which counts within its page, into an index into m_systems:
// system 1 of a page whose firstSystem is 4 is entry 5. Gives -1 if the cursor has no valid page
// or system.
int CNiffParser::systemEntry(const Cursor& k) const {
    if (k.page < 0 || k.page >= PageCount() || k.system < 0 || k.system >= SystemCountOfPage(k.page)) return -1;
    return m_pages[std::size_t(k.page)].firstSystem + k.system;
}

int CNiffParser::staffEntry(const Cursor& k) const {
    const int s = systemEntry(k);
    if (s < 0 || k.staff < 0 || k.staff >= m_systems[std::size_t(s)].staffCount) return -1;
    return m_systems[std::size_t(s)].firstStaff + k.staff;
}

int CNiffParser::MovePage(int c, int to) {
    if (!isOpen(c)) return -2;
    Cursor& k = m_cursors[std::size_t(c)];
    // Asking for the page the cursor is already on keeps its system, staff and chunk. Other moves
    // clear them, since those numbers count within the old page.
    if (to >= 0 && to == k.page) return to;
    const int r = move(k.page, PageCount(), to);
    k.system = k.staff = -1;
    k.chunk = kNoChunk;
    return r;
}

int CNiffParser::MoveSystem(int c, int to) {
    if (!isOpen(c)) return -2;
    Cursor& k = m_cursors[std::size_t(c)];
    // A cursor with no page yet is put on the first one, so a caller may start directly with
    // systems. MoveStaff does the same for page and system.
    if (k.page < 0) k.page = 0;
    if (to >= 0 && to == k.system) return to;
    const int r = move(k.system, std::max(SystemCountOfPage(k.page), 0), to);
    k.staff = -1;
    k.chunk = kNoChunk;
    return r;
}

int CNiffParser::MoveStaff(int c, int to) {
    if (!isOpen(c)) return -2;
    Cursor& k = m_cursors[std::size_t(c)];
    if (k.page < 0) k.page = 0;
    if (k.system < 0) k.system = 0;
    if (to >= 0 && to == k.staff) return to;
    const int s = systemEntry(k);
    const int r = move(k.staff, s < 0 ? 0 : m_systems[std::size_t(s)].staffCount, to);
    k.chunk = kNoChunk;
    return r;
}

// `how` 0 starts at the staff's first chunk, kReset only clears the position, and other values
// continue. After the last chunk the position is cleared, so one more call begins the staff again;
// a loop has to stop at kNoChunk. The first chunk delivered is the staff's header.
std::size_t CNiffParser::NextStaffChunk(int c, int how) {
    if (!isOpen(c)) return kNoChunk;
    Cursor& k = m_cursors[std::size_t(c)];
    if (how == kReset) {
        k.chunk = kNoChunk;
        return kNoChunk;
    }
    if (k.page < 0) k.page = 0;
    if (k.system < 0) k.system = 0;
    if (k.staff < 0) k.staff = 0;
    const int t = staffEntry(k);
    if (t < 0) return kNoChunk;
    const std::size_t list = m_staves[std::size_t(t)].list;
    k.chunk = NextChild(list, how == 0 || k.chunk == kNoChunk ? kNoChunk : k.chunk);
    return k.chunk;
}

std::size_t CNiffParser::CurrentChunk(int c) const { return isOpen(c) ? m_cursors[std::size_t(c)].chunk : kNoChunk; }

std::size_t CNiffParser::GetSystemHeader(int c) const {
    if (!isOpen(c)) return kNoChunk;
    const int s = systemEntry(m_cursors[std::size_t(c)]);
    return s < 0 ? kNoChunk : NextChild(m_systems[std::size_t(s)].list, kNoChunk);
}

bool CNiffParser::GetPageSize(int c, std::int32_t* width, std::int32_t* height) const {
    *width = *height = 0;
    if (!isOpen(c)) return false;
    const int p = m_cursors[std::size_t(c)].page;
    if (p < 0 || p >= PageCount()) return false;
    *width = m_pages[std::size_t(p)].width;
    *height = m_pages[std::size_t(p)].height;
    return true;
}

// An empty default rectangle stands for both a closed cursor and one without a system, so the
// result alone does not tell why there is no position.
NiffRect CNiffParser::GetSystemRect(int c) const {
    if (!isOpen(c)) return {};
    const int s = systemEntry(m_cursors[std::size_t(c)]);
    return s < 0 ? NiffRect{} : m_systems[std::size_t(s)].rect;
}

NiffRect CNiffParser::GetStaffRect(int c) const {
    if (!isOpen(c)) return {};
    const int t = staffEntry(m_cursors[std::size_t(c)]);
    return t < 0 ? NiffRect{} : m_staves[std::size_t(t)].rect;
}

int CNiffParser::GetStaffIndex(int c) const { return isOpen(c) ? m_cursors[std::size_t(c)].staff : -1; }

int CNiffParser::GetStaffPartId(int c) const {
    if (!isOpen(c)) return -1;
    const int t = staffEntry(m_cursors[std::size_t(c)]);
    return t < 0 ? -1 : m_staves[std::size_t(t)].partId;
}

int CNiffParser::GetStaffId(int c) const {
    if (!isOpen(c)) return -1;
    const int t = staffEntry(m_cursors[std::size_t(c)]);
    return t < 0 ? -1 : m_staves[std::size_t(t)].staffId;
}

// Searches the chunk the cursor stands on, so NextStaffChunk must have delivered one before.
std::size_t CNiffParser::FindChunkTag(int c, std::uint8_t id) const {
    const std::size_t chunk = CurrentChunk(c);
    return chunk == kNoChunk ? kNoChunk : FindTag(chunk, id);
}

int CNiffParser::GetChunkPlacement(int c, std::int32_t* x, std::int32_t* y) const {
    *x = *y = 0;
    const std::size_t chunk = CurrentChunk(c);
    if (chunk == kNoChunk || !placement(chunk, x, y)) {
        *x = *y = 0;
        return 0;
    }
    return 1;
}

// ---- counts ----

int CNiffParser::SystemCountOfPage(int page) const {
    if (page < 0 || page >= PageCount()) return -1;
    return m_pages[std::size_t(page)].systemCount;
}

// A bad page makes n equal to -1, and the comparison then rejects every system number, so the page
// needs no test of its own. StaffLineCount relies on the same effect.
int CNiffParser::StaffCountOfSystem(int page, int system) const {
    const int n = SystemCountOfPage(page);
    if (system < 0 || system >= n) return -1;
    return m_systems[std::size_t(m_pages[std::size_t(page)].firstSystem + system)].staffCount;
}

int CNiffParser::StaffLineCount(int page, int system, int staff) const {
    const int n = StaffCountOfSystem(page, system);
    if (staff < 0 || staff >= n) return -1;
    const NiffSystemEntry& s = m_systems[std::size_t(m_pages[std::size_t(page)].firstSystem + system)];
    return m_staves[std::size_t(s.firstStaff + staff)].lines;
}

// ---- description ----

namespace {

std::string text(int id) {
    const std::string_view* s = resources::findString(std::uint32_t(id));
    return s ? std::string(*s) : std::string();
}

// Only the first "%u" is filled in; a text without one is returned unchanged.
std::string withNumber(int id, std::uint64_t value) {
    std::string s = text(id);
    const std::size_t at = s.find("%u");
    if (at != std::string::npos) s.replace(at, 2, std::to_string(value));
    return s;
}

}  // namespace

// Fills fixed slots: 0 to 3 come from "nnfo", 4 is the number of INFO items, 5 to 12 are their
// labels, 13 to 20 their values and 21 to 23 the counts of pages, systems and staves. If "nnfo"
// has fewer than 14 bytes, all slots stay empty.
std::array<std::string, CNiffParser::kDescriptionSlots> CNiffParser::DescribeNiffFile() const {
    constexpr int kUnknown = 57369;
    std::array<std::string, kDescriptionSlots> out;
    if (m_nnfo == kNoChunk || ChunkSize(m_nnfo) < 14) return out;
    const std::uint8_t* nnfo = m_image.data() + m_nnfo + 8;
    out[0] = std::string(nnfo, std::find(nnfo, nnfo + 8, 0));
    const int program = nnfo[8];
    out[1] = text(program >= 1 && program <= 6 ? 57375 + program : kUnknown);
    // Read from the file again and not from m_absoluteUnits, so a stored 0 is shown as 0 and not
    // as the default that ReadNiffUnits put in its place.
    const int absolute = i16(m_nnfo + 8 + 10);
    switch (nnfo[9]) {
        case 1: out[2] = withNumber(57371, std::uint16_t(absolute)); break;
        case 2: out[2] = withNumber(57372, std::uint64_t(std::uint16_t(absolute)) * 100); break;
        case 3: out[2] = withNumber(57373, std::uint16_t(absolute)); break;
        default: out[2] = text(kUnknown); break;
    }
    const int clocks = i16(m_nnfo + 8 + 12);
    out[3] = clocks == -1 ? text(57370) : clocks <= 0 ? text(kUnknown) : withNumber(57374, std::uint64_t(clocks));
    // The order is tied to the text numbers: the label of an item is 57382 plus its index here, so
    // INAM at index 4 uses 57386. Moving an entry would change the labels.
    static constexpr std::array<std::uint32_t, 8> kItems = {fourcc("IART"), fourcc("ICOP"), fourcc("IENG"),
                                                           fourcc("IGNR"), fourcc("INAM"), fourcc("ISFT"),
                                                           fourcc("ISRF"), fourcc("ITCH")};
    int n = 0;
    // Eight slots hold the items; later ones are left out.
    for (std::size_t c = NextChild(m_info, kNoChunk); c != kNoChunk && n < 8; c = NextChild(m_info, c)) {
        const auto kind = std::find(kItems.begin(), kItems.end(), ChunkId(c));
        if (kind == kItems.end()) continue;
        // Label and value share the same n, 8 slots apart: the third item found goes to slots 7
        // and 15. Slots follow the order in the file, and a repeated item takes another slot.
        out[std::size_t(5 + n)] = text(57382 + int(kind - kItems.begin()));
        const std::uint8_t* begin = m_image.data() + c + 8;
        out[std::size_t(13 + n)] = std::string(begin, std::find(begin, begin + ChunkSize(c), 0));
        ++n;
    }
    out[4] = std::to_string(n);
    out[21] = std::to_string(m_pages.size());
    out[22] = std::to_string(m_systems.size());
    out[23] = std::to_string(m_staves.size());
    return out;
}

// ---- limits ----

bool CheckNiffImportLimits(const CNiffParser& parser) {
    const int pages = parser.PageCount();
    if (pages < 1 || pages > kNiffMaxPages) return false;
    for (int p = 0; p < pages; ++p) {
        const int systems = parser.SystemCountOfPage(p);
        if (systems < 1 || systems > kNiffMaxSystems) return false;
        for (int s = 0; s < systems; ++s) {
            const int staves = parser.StaffCountOfSystem(p, s);
            if (staves < 1 || staves > kNiffMaxStaves) return false;
            for (int t = 0; t < staves; ++t)
                if (parser.StaffLineCount(p, s, t) != 5) return false;
        }
    }
    return true;
}

// ---- messages ----

std::string NiffErrorMessage(int code, const std::string& path, const std::string& detail) {
    if (code == kNiffCannotRead) return "File \"" + path + "\" cannot be read: " + detail + ".";
    int id = 0;
    switch (code) {
        case kNiffSizeMismatch: id = 57360; break;
        case kNiffNotNiff: id = 57365; break;
        case kNiffNoMemory: id = 57366; break;
        case kNiffBadSetup: id = 57361; break;
        case kNiffBadData: id = 57362; break;
        case kNiffBadVersion: id = 57363; break;
        case kNiffNoGeometry: id = 57364; break;
        case kNiffInvalid: id = 57365; break;
        default: return {};
    }
    const std::string_view* text = resources::findString(std::uint32_t(id));
    if (!text) return {};
    std::string out(*text);
    const auto replace = [&](const std::string& key, const std::string& value) {
        const std::size_t at = out.find(key);
        if (at != std::string::npos) out.replace(at, key.size(), value);
    };
    replace("%1", path);
    if (code == kNiffBadVersion) replace("%2", detail);
    else if (code == kNiffInvalid && !detail.empty()) out += "\n" + detail;
    return out;
}

}  // namespace niff
