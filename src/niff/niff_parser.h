// CNiffParser: reads a NIFF file written by any program for the import. The file is read once
// into one buffer that is never changed; the setup section, the version and the units are
// checked, the pages, systems and staves of the data section are indexed and their rectangles
// worked out (from the staff headers, or from the time slices when a header lacks them), and the
// importer then walks chunks and tags by their offsets in the buffer.
//
// The file comes from anywhere: every chunk, child and tag lies wholly inside its container and
// the buffer, sizes are added in 64 bits, and a read that would leave the buffer answers "none".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "niff/niff_validator.h"
#include "platform/byte_cursor.h"

namespace niff {

// The parser's result codes, each with its message (NiffErrorMessage).
inline constexpr int kNiffSizeMismatch = -1;
inline constexpr int kNiffNotNiff = -2;
inline constexpr int kNiffNoMemory = -3;
inline constexpr int kNiffBadSetup = -4;
inline constexpr int kNiffBadData = -5;
inline constexpr int kNiffBadVersion = -6;
inline constexpr int kNiffNoGeometry = -7;
// A file whose chunks, lists and tags do not nest (a framing error of validateNiff), and a file
// that cannot be read at all (a folder, a FIFO, a device, a missing file); detail() says what.
inline constexpr int kNiffInvalid = -11;
inline constexpr int kNiffCannotRead = -12;

// NIFF sizes are 32-bit: no valid file is larger.
inline constexpr std::uintmax_t kMaxNiffFileBytes = 0xFFFFFFFFu;

// An offset into the file buffer naming a chunk or tag; kNoChunk for none.
inline constexpr std::size_t kNoChunk = std::size_t(-1);

struct NiffRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const NiffRect&) const = default;
};

struct NiffPageEntry {
    std::int32_t width = 0, height = 0;
    int firstSystem = 0;
    int systemCount = 0;
    std::size_t list = kNoChunk;
};

struct NiffSystemEntry {
    NiffRect rect;
    int page = 0;
    int firstStaff = 0;
    int staffCount = 0;
    std::size_t list = kNoChunk;
};

struct NiffStaffEntry {
    NiffRect rect;
    int system = 0;
    int lines = 5;
    std::int16_t partId = -1;
    std::int16_t staffId = -1;
    std::size_t list = kNoChunk;
};

class CNiffParser {
public:
    CNiffParser();

    // Reads and checks the file: 0, or the code of the first check that failed. For the
    // unsupported-version code, `versionText` is the file's version (at most 7 characters).
    // A file that passes the parser's own checks must also be framed soundly (validateNiff finds
    // no framing error in it).
    int LoadNiffFile(const std::filesystem::path& path);
    // The same on bytes already read (tests, fuzzing). Bytes after the form are ignored.
    int LoadNiffBytes(std::vector<std::uint8_t> bytes);

    // The steps of a load, in order.
    // The form's size (rounded up to even, plus 8) or 0 with the code in *error.
    std::size_t CheckNiffForm(std::span<const std::uint8_t> head, std::uint64_t fileSize, int* error);
    int ParseNiffSetup();
    int CheckNiffVersion();  // version index 0 ("6a") or 1 ("6b"), or kNiffBadVersion
    int ReadNiffUnits();
    int BuildNiffIndex();
    int ComputeNiffGeometry();
    void FixNiffPageOrientation();

    // Chunks and tags, by offset into the buffer.
    std::uint32_t ChunkId(std::size_t chunk) const;
    std::uint32_t ChunkSize(std::size_t chunk) const;
    std::uint32_t ListType(std::size_t chunk) const;  // 0 when not a list
    // The first child (prev kNoChunk) or the one after `prev`; kNoChunk at the list's end, when
    // the next child would not fit wholly inside the list, or when `list` is no list.
    std::size_t NextChild(std::size_t list, std::size_t prev) const;
    // The length of `id`'s fixed data from the file's chunk-length table, or -1.
    std::int32_t LookupChunkLength(std::uint32_t id) const;
    // The chunk's fixed data (empty past the chunk).
    std::span<const std::uint8_t> FixedData(std::size_t chunk) const;
    // Tags after the fixed data, each wholly inside the chunk.
    std::size_t NextTag(std::size_t chunk, std::size_t prev) const;
    std::size_t FindTag(std::size_t chunk, std::uint8_t id) const;
    std::uint8_t TagId(std::size_t tag) const;
    std::span<const std::uint8_t> TagData(std::size_t tag) const;
    // The text at `offset` of the string table, stopping at its end; empty for none.
    std::string GetString(std::int64_t offset) const;

    // The file's description in 24 texts: version, program type, units, MIDI clocks per quarter,
    // the number n of INFO items described, labels of the first 8 known items (slots 5..12) and
    // their texts (13..20), and the page, system and staff counts (21..23).
    static constexpr int kDescriptionSlots = 24;
    std::array<std::string, kDescriptionSlots> DescribeNiffFile() const;

    // Navigation cursors (0..7) over pages, systems, staves and a staff's chunks.
    static constexpr int kCursors = 8;
    // Move targets besides an index from 0.
    static constexpr int kLast = -1, kNext = -2, kPrevious = -3, kReset = -4;
    int OpenCursor();           // a free cursor with every position unset, -3 when 8 are open
    int CloseCursor(int c);     // 0, -2 when not open
    int CloneCursor(int c);     // a new cursor at the same place; -2 / -3 as above
    // The new index; -1 when there is no such element or after a reset, -2 for a cursor that is
    // not open, -4 for an index at or beyond the count. A move resets the levels below it; an
    // unset level above is taken as its first element.
    int MovePage(int c, int to);
    int MoveSystem(int c, int to);
    int MoveStaff(int c, int to);
    // how kReset: resets the walk (kNoChunk); 0: the staff's first child; else the next child.
    std::size_t NextStaffChunk(int c, int how);
    std::size_t CurrentChunk(int c) const;
    std::size_t GetSystemHeader(int c) const;
    bool GetPageSize(int c, std::int32_t* width, std::int32_t* height) const;
    NiffRect GetSystemRect(int c) const;
    NiffRect GetStaffRect(int c) const;
    int GetStaffIndex(int c) const;
    int GetStaffPartId(int c) const;
    int GetStaffId(int c) const;
    std::size_t FindChunkTag(int c, std::uint8_t id) const;
    // 1 with tag 1's signed x and y of the current chunk, else 0 with both 0.
    int GetChunkPlacement(int c, std::int32_t* x, std::int32_t* y) const;

    // Counts, -1 for an index out of range.
    int PageCount() const { return int(m_pages.size()); }
    int SystemCountOfPage(int page) const;
    int StaffCountOfSystem(int page, int system) const;
    int StaffLineCount(int page, int system, int staff) const;

    const std::vector<NiffPageEntry>& pages() const { return m_pages; }
    const std::vector<NiffSystemEntry>& systems() const { return m_systems; }
    const std::vector<NiffStaffEntry>& staves() const { return m_staves; }
    const std::vector<std::size_t>& parts() const { return m_parts; }
    const std::vector<std::size_t>& fonts() const { return m_fonts; }
    std::span<const std::uint8_t> image() const { return m_image; }
    int version() const { return m_version; }
    bool isFfin() const { return m_ffin; }
    bool partLayout6b() const { return m_partLayout6b; }
    bool selfWritten() const { return m_selfWritten; }
    int standardUnits() const { return m_standardUnits; }
    int absoluteUnits() const { return m_absoluteUnits; }
    std::size_t nnfo() const { return m_nnfo; }
    std::size_t infoList() const { return m_info; }
    std::size_t groupings() const { return m_groupings; }
    const std::string& versionText() const { return m_versionText; }
    // What the last load's failure was about, for its message: the version of an unsupported
    // version, the reason a file could not be read, the first finding of the structural check.
    const std::string& detail() const { return m_detail; }
    // The chunks of the data section that the structural check found unreadable (kinds without a
    // usable length in the chunk-length table, chunks shorter than theirs), in file order: the
    // import passes over them and what they held is not in the score.
    const std::vector<NiffFinding>& unreadableChunks() const { return m_unreadable; }
    // Whether the chunk at `chunk` is one of them: the import's walks pass over it whole rather
    // than read defaults for the fixed part it lacks.
    bool IsUnreadable(std::size_t chunk) const;

private:
    bool inImage(std::uint64_t offset, std::uint64_t length) const;
    std::uint32_t u32(std::size_t offset) const;
    std::int16_t i16(std::size_t offset) const;
    bool placement(std::size_t chunk, std::int32_t* x, std::int32_t* y) const;
    bool tagShort(std::size_t chunk, std::uint8_t id, std::int32_t* value) const;
    int FallbackLayout();
    void indexChunkLengths();

    struct Cursor {
        bool open = false;
        int page = -1, system = -1, staff = -1;  // within their parent
        std::size_t chunk = kNoChunk;
    };
    bool isOpen(int c) const { return c >= 0 && c < kCursors && m_cursors[std::size_t(c)].open; }
    // Index of the cursor's system / staff in the whole arrays, or -1.
    int systemEntry(const Cursor& k) const;
    int staffEntry(const Cursor& k) const;
    static int move(int& current, int count, int to);
    std::array<Cursor, kCursors> m_cursors{};

    std::vector<std::uint8_t> m_image;
    std::size_t m_nnfo = kNoChunk;
    std::size_t m_clt = kNoChunk;
    std::uint32_t m_cltEntries = 0;
    std::vector<std::pair<std::uint32_t, std::int32_t>> m_chunkLengths;  // sorted by id
    std::size_t m_info = kNoChunk;
    std::size_t m_stbl = kNoChunk;
    std::uint32_t m_stblSize = 0;
    std::size_t m_groupings = kNoChunk;
    std::size_t m_data = kNoChunk;
    std::vector<std::size_t> m_parts;
    std::vector<std::size_t> m_fonts;
    std::vector<NiffPageEntry> m_pages;
    std::vector<NiffSystemEntry> m_systems;
    std::vector<NiffStaffEntry> m_staves;
    int m_version = -1;
    bool m_ffin = false;
    int m_standardUnits = 0;
    int m_absoluteUnits = 0;
    bool m_partLayout6b = false;
    bool m_selfWritten = false;
    std::string m_versionText;
    std::string m_detail;
    std::vector<NiffFinding> m_unreadable;
    std::vector<std::size_t> m_unreadableAt;  // their offsets, ascending as the check walks the file
};

// What a score holds: at most 64 pages of at most 36 systems of at most 36 five-line staves, and
// none of them empty. Counts are whole ints, so 257 systems are refused, not wrapped to 1.
inline constexpr int kNiffMaxPages = 64;
inline constexpr int kNiffMaxSystems = 36;
inline constexpr int kNiffMaxStaves = 36;
// True when the indexed file fits those limits; else string 57368 is the message.
bool CheckNiffImportLimits(const CNiffParser& parser);

// The message of a parser code for the file at `path`, from the string table; empty for codes
// that show none (0 and above). `detail` is CNiffParser::detail(): the version in the message of
// an unsupported version, the reason after the others that have one.
std::string NiffErrorMessage(int code, const std::string& path, const std::string& detail = {});

}  // namespace niff
