/*
 * Reads and writes binary fields over a byte range, turning a short or malformed input into a
 * FormatError. Reads first pass a bounds check, then load from the current position, then advance,
 * so a failed check leaves the position where the field began and the message points there. Nested
 * parts are read through child cursors, which carry a longer context and their own absolute base.
 * The writer appends to a growing vector, and the patch calls later fill in fields whose values
 * were not yet known.
 */
#include "platform/byte_cursor.h"

#include <cstdio>
#include <cstring>

namespace platform {
namespace {
std::string formatMessage(std::size_t offset, const std::string& context, const std::string& what) {
    // The longest head is 9 characters of text, 16 hex digits of a 64-bit offset and the
    // terminator, 26 bytes in all, so it fits.
    char head[32];
    std::snprintf(head, sizeof head, "offset 0x%zX", offset);
    std::string m = head;
    if (!context.empty()) m += ", " + context;
    m += ": " + what;
    return m;
}
}  // namespace

FormatError::FormatError(std::size_t offset, const std::string& context, const std::string& what)
    : std::runtime_error(formatMessage(offset, context, what)),
      m_offset(offset),
      m_context(context),
      m_detail(what) {}

ByteCursor::ByteCursor(std::span<const std::uint8_t> data, std::string context,
                       std::size_t baseOffset)
    : m_data(data), m_base(baseOffset), m_context(std::move(context)) {}

void ByteCursor::fail(const std::string& what) const { throw FormatError(m_base + m_pos, m_context, what); }

// Relies on m_pos never exceeding the size of the data, which seek and the checked advances keep;
// otherwise remaining() would wrap to a huge value and let the read through.
void ByteCursor::need(std::size_t n, const char* what) const {
    if (n > remaining()) {
        fail(std::string(what) + ": needs " + std::to_string(n) + " bytes, " +
             std::to_string(remaining()) + " left");
    }
}

std::uint8_t ByteCursor::u8() {
    need(1, "byte");
    return m_data[m_pos++];
}

std::uint8_t ByteCursor::peekU8() const {
    need(1, "byte");
    return m_data[m_pos];
}

std::uint16_t ByteCursor::u16be() {
    need(2, "16-bit value");
    std::uint16_t v = loadU16be(&m_data[m_pos]);
    m_pos += 2;
    return v;
}

std::uint16_t ByteCursor::u16le() {
    need(2, "16-bit value");
    std::uint16_t v = loadU16le(&m_data[m_pos]);
    m_pos += 2;
    return v;
}

std::uint32_t ByteCursor::u24be() {
    need(3, "24-bit value");
    const std::uint8_t* p = &m_data[m_pos];
    m_pos += 3;
    return (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
}

std::uint32_t ByteCursor::u32be() {
    need(4, "32-bit value");
    std::uint32_t v = loadU32be(&m_data[m_pos]);
    m_pos += 4;
    return v;
}

std::uint32_t ByteCursor::u32le() {
    need(4, "32-bit value");
    std::uint32_t v = loadU32le(&m_data[m_pos]);
    m_pos += 4;
    return v;
}

// Seven bits come from each byte, high group first, and a clear top bit ends the number: 0x81 0x48
// gives (1 << 7) | 0x48 = 200.
std::uint32_t ByteCursor::smfVarLen() {
    std::size_t start = m_pos;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint8_t b = u8();
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) return v;
    }
    // Going back to the first byte makes the error name the start of the number, not the byte
    // after its fourth.
    m_pos = start;
    fail("variable-length number longer than 4 bytes");
}

std::span<const std::uint8_t> ByteCursor::bytes(std::size_t n) {
    need(n, "data");
    auto s = m_data.subspan(m_pos, n);
    m_pos += n;
    return s;
}

void ByteCursor::read(std::span<std::uint8_t> out) {
    auto s = bytes(out.size());
    // An empty span may have a null pointer, which memcpy must not be given even for zero bytes.
    if (!s.empty()) std::memcpy(out.data(), s.data(), s.size());
}

void ByteCursor::skip(std::size_t n) {
    need(n, "skipped data");
    m_pos += n;
}

// Consumes as many bytes as the tag has; too little data throws instead of answering false.
bool ByteCursor::tagIs(std::string_view tag) {
    auto s = bytes(tag.size());
    return std::memcmp(s.data(), tag.data(), tag.size()) == 0;
}

ByteCursor ByteCursor::child(std::size_t n, std::string what) {
    if (n > remaining()) {
        fail(what + ": length " + std::to_string(n) + " exceeds the data (" +
             std::to_string(remaining()) + " bytes left)");
    }
    std::string ctx = m_context.empty() ? std::move(what) : m_context + ", " + what;
    // Built before m_pos moves, since both the subspan and the child's absolute base start at the
    // current position.
    ByteCursor c(m_data.subspan(m_pos, n), std::move(ctx), m_base + m_pos);
    m_pos += n;
    return c;
}

// An offset equal to the size is accepted and leaves the cursor at its end; a larger one throws
// with the position unchanged.
void ByteCursor::seek(std::size_t offset) {
    if (offset > m_data.size()) {
        fail("seek to " + std::to_string(offset) + " past the end (" + std::to_string(m_data.size()) +
             " bytes)");
    }
    m_pos = offset;
}

void ByteWriter::u16be(std::uint16_t v) {
    u8(std::uint8_t(v >> 8));
    u8(std::uint8_t(v));
}
void ByteWriter::u16le(std::uint16_t v) {
    u8(std::uint8_t(v));
    u8(std::uint8_t(v >> 8));
}
void ByteWriter::u24be(std::uint32_t v) {
    u8(std::uint8_t(v >> 16));
    u8(std::uint8_t(v >> 8));
    u8(std::uint8_t(v));
}
void ByteWriter::u32be(std::uint32_t v) {
    std::uint8_t b[4];
    storeU32be(b, v);
    m_out.insert(m_out.end(), b, b + 4);
}
void ByteWriter::u32le(std::uint32_t v) {
    std::uint8_t b[4];
    storeU32le(b, v);
    m_out.insert(m_out.end(), b, b + 4);
}
// Groups are collected low first and written in reverse, with the continuation bit on those above
// the lowest: 200 fills buf with 0x48, 0x81 and writes 0x81 0x48.
void ByteWriter::smfVarLen(std::uint32_t v) {
    std::uint8_t buf[4];
    int n = 0;
    buf[n++] = std::uint8_t(v & 0x7F);
    while ((v >>= 7) != 0 && n < 4) buf[n++] = std::uint8_t(0x80 | (v & 0x7F));
    while (n > 0) u8(buf[--n]);
}
void ByteWriter::bytes(std::span<const std::uint8_t> data) { m_out.insert(m_out.end(), data.begin(), data.end()); }
void ByteWriter::text(std::string_view s) { m_out.insert(m_out.end(), s.begin(), s.end()); }
// Asking at() for the field's last byte checks its far end before the pointer steps back to its
// start: patching at 4 needs 8 bytes, and with 7 it throws std::out_of_range and writes nothing.
void ByteWriter::patchU32be(std::size_t at, std::uint32_t v) { storeU32be(&m_out.at(at + 3) - 3, v); }
void ByteWriter::patchU32le(std::size_t at, std::uint32_t v) { storeU32le(&m_out.at(at + 3) - 3, v); }
void ByteWriter::patchU16be(std::size_t at, std::uint16_t v) { storeU16be(&m_out.at(at + 1) - 1, v); }

}  // namespace platform
