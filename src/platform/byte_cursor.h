// Bounded reading and writing of binary formats.
//
// Every file-format reader goes through ByteCursor: each read checks against remaining(), so a
// length field can never lead past the end (and no offset + n can overflow). A failed read throws
// FormatError naming the absolute offset, the part being read and what was expected, e.g.
//   "offset 0x1A4, MTrk #2: event length 300 exceeds the chunk (12 bytes left)"
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FormatError : public std::runtime_error {
public:
    FormatError(std::size_t offset, const std::string& context, const std::string& what);
    std::size_t offset() const { return m_offset; }
    const std::string& context() const { return m_context; }
    const std::string& detail() const { return m_detail; }

private:
    std::size_t m_offset;
    std::string m_context;
    std::string m_detail;
};

class ByteCursor {
public:
    // `context` names what is read ("ENF header", "MTrk #2"); `baseOffset` is the absolute offset
    // of data[0] in the file, used only in messages.
    ByteCursor(std::span<const std::uint8_t> data, std::string context, std::size_t baseOffset = 0);

    std::uint8_t u8();
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::uint16_t u16be();
    std::uint16_t u16le();
    std::int16_t i16be() { return static_cast<std::int16_t>(u16be()); }
    std::int16_t i16le() { return static_cast<std::int16_t>(u16le()); }
    std::uint32_t u24be();
    std::uint32_t u32be();
    std::uint32_t u32le();
    std::int32_t i32be() { return static_cast<std::int32_t>(u32be()); }
    std::int32_t i32le() { return static_cast<std::int32_t>(u32le()); }
    // A Standard MIDI File variable-length number: at most 4 bytes, else FormatError.
    std::uint32_t smfVarLen();

    std::span<const std::uint8_t> bytes(std::size_t n);
    // Copies n bytes into `out` (out.size() == n).
    void read(std::span<std::uint8_t> out);
    void skip(std::size_t n);
    // Four bytes compared with `tag`; the cursor moves past them either way.
    bool tagIs(std::string_view tag);
    std::uint8_t peekU8() const;

    // A cursor over the next n bytes, which this cursor moves past. Reads in the child cannot
    // spill into what follows.
    ByteCursor child(std::size_t n, std::string what);

    std::size_t offset() const { return m_pos; }                       // within this cursor
    std::size_t absoluteOffset() const { return m_base + m_pos; }      // within the file
    std::size_t size() const { return m_data.size(); }
    std::size_t remaining() const { return m_data.size() - m_pos; }
    bool atEnd() const { return m_pos == m_data.size(); }
    void seek(std::size_t offset);  // within this cursor; offset <= size()
    const std::string& context() const { return m_context; }

    // Throws FormatError at the current offset.
    [[noreturn]] void fail(const std::string& what) const;

private:
    void need(std::size_t n, const char* what) const;

    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
    std::size_t m_base = 0;
    std::string m_context;
};

// Growing output buffer with the same vocabulary; sizes are reserved and patched afterwards.
class ByteWriter {
public:
    void u8(std::uint8_t v) { m_out.push_back(v); }
    void u16be(std::uint16_t v);
    void u16le(std::uint16_t v);
    void u24be(std::uint32_t v);
    void u32be(std::uint32_t v);
    void u32le(std::uint32_t v);
    void smfVarLen(std::uint32_t v);  // v < 2^28
    void bytes(std::span<const std::uint8_t> data);
    void text(std::string_view s);  // the bytes of s, no terminator
    void zeros(std::size_t n) { m_out.insert(m_out.end(), n, 0); }

    std::size_t size() const { return m_out.size(); }
    void patchU32be(std::size_t at, std::uint32_t v);
    void patchU32le(std::size_t at, std::uint32_t v);
    void patchU16be(std::size_t at, std::uint16_t v);

    const std::vector<std::uint8_t>& data() const { return m_out; }
    std::vector<std::uint8_t> take() { return std::move(m_out); }
    void reserve(std::size_t n) { m_out.reserve(n); }

private:
    std::vector<std::uint8_t> m_out;
};

// Plain loads and stores for fixed layouts inside buffers whose size the caller has checked.
inline std::uint16_t loadU16le(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
inline std::uint16_t loadU16be(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
inline std::uint32_t loadU32le(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
inline std::uint32_t loadU32be(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}
inline void storeU16le(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void storeU16be(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}
inline void storeU32le(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
inline void storeU32be(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (24 - 8 * i));
}

}  // namespace platform
