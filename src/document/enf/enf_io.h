// The primitives of the ENF file: big-endian numbers, tags, rectangles, counted strings, page
// formats and staff layouts, written into a growing buffer and read through the bounded cursor.
//
//   U8 | BE16 | BE32 | TAG (letters in reading order) | RECT (BE16 x0, y0, x1, y1)
//   STR(n): BE16 length L counting the terminating zero, then L bytes
//   PAGEFMT: words 1..11 of a PageFormat, BE16 each (word 0 is not stored; read as 1)
//   STAFFLAYOUT: BE16 left indent, BE16 right indent, BE16 count, then per entry
//     U8 part-staff ref, U8 staff number, U8 size index, 4 x U8 voice parts,
//     [files before 273: 4 more U8], BE16 distance, BE16 grouping (bit 15: the staff kind byte)
//
// Score data keeps its fields little-endian at fixed offsets; the field helpers here move one
// field between such bytes and the file.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "platform/byte_cursor.h"
#include "store/block_layouts.h"

namespace document::enf {

// A count, length or offset of the file that the score cannot hold: the file is refused as
// corrupted (message 162). A file that ends too early raises platform::FormatError instead.
class EnfCorruptError : public platform::FormatError {
public:
    using platform::FormatError::FormatError;
};

class EnfOutput {
public:
    void WriteU8(std::uint8_t v) { m_out.u8(v); }
    void WriteBE16(std::uint16_t v) { m_out.u16be(v); }
    void WriteBE32(std::uint32_t v) { m_out.u32be(v); }
    void WriteTag(const std::uint8_t* tag) { m_out.bytes({tag, 4}); }
    void WriteBytes(std::span<const std::uint8_t> bytes) { m_out.bytes(bytes); }
    // Four little-endian 16-bit values of a score field, big-endian in the file.
    void WriteShortRect(const std::uint8_t* rect);
    // STR: the NUL-terminated text of a field of `size` bytes (a field without a NUL counts as
    // `size` characters).
    void WriteString(const std::uint8_t* field, int size);
    void WritePageFormat(store::PageFormatRef format);
    void WriteStaffLayout(store::StaffLayoutRef layout);

    // Fields of little-endian score data at `p`.
    void writeField16(const std::uint8_t* p) { WriteBE16(store::loadU16(p)); }
    void writeField32(const std::uint8_t* p) { WriteBE32(store::loadU32(p)); }

    std::size_t size() const { return m_out.size(); }
    void reserve(std::size_t n) { m_out.reserve(n); }
    std::vector<std::uint8_t> take() { return m_out.take(); }
    const std::vector<std::uint8_t>& data() const { return m_out.data(); }

private:
    platform::ByteWriter m_out;
};

// Reads the file's fields in order. Every read is checked against the bytes left (inline, as a
// large score takes millions of them); a read past the end raises the cursor's FormatError.
class EnfInput {
public:
    explicit EnfInput(std::span<const std::uint8_t> file) : m_data(file) {}

    std::uint8_t ReadU8() { return *take(1); }
    std::uint16_t ReadBE16() { return platform::loadU16be(take(2)); }
    std::uint32_t ReadBE32() { return platform::loadU32be(take(4)); }
    void ReadTag(std::uint8_t* tag) { std::memcpy(tag, take(4), 4); }
    std::span<const std::uint8_t> ReadBytes(std::size_t n) { return {take(n), n}; }
    void skip(std::size_t n) { take(n); }
    // The next `n` bytes without reading them; null when fewer are left.
    const std::uint8_t* peek(std::size_t n) const { return n <= remaining() ? m_data.data() + m_pos : nullptr; }
    // Reads `n` bytes of the last peek that gave at least as many: no check is left.
    void skipPeeked(std::size_t n) { m_pos += n; }
    // RECT into four little-endian 16-bit values at `rect`.
    void ReadShortRect(std::uint8_t* rect);
    // STR into a field of `size` bytes: at most `size` bytes are kept and the field always ends
    // in a NUL; the rest of a longer string is skipped. The field is cleared first.
    void ReadString(std::uint8_t* field, int size);
    void ReadPageFormat(store::PageFormatRef format);
    // Reads one STAFFLAYOUT of a file of `version` into `layout`, or reads and drops it when the
    // layout is null. More than 36 entries is corruption.
    void ReadStaffLayout(store::StaffLayoutRef layout, int version);

    // Fields of little-endian score data at `p`.
    void readField16(std::uint8_t* p) { store::storeU16(p, ReadBE16()); }
    void readField32(std::uint8_t* p) { store::storeU32(p, ReadBE32()); }

    // A count read from the file must not pass `limit`, else the file is corrupted.
    int checkedCount(std::uint16_t count, int limit, const char* what);
    [[noreturn]] void corrupt(const std::string& what) const;

    std::size_t offset() const { return m_pos; }
    std::size_t size() const { return m_data.size(); }
    std::size_t remaining() const { return m_data.size() - m_pos; }

private:
    const std::uint8_t* take(std::size_t n) {
        if (n > remaining()) failShort(n);
        const std::uint8_t* p = m_data.data() + m_pos;
        m_pos += n;
        return p;
    }
    [[noreturn]] void failShort(std::size_t n) const;

    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
};

}  // namespace document::enf
