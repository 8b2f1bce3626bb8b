// Little-endian fields at fixed offsets inside score blocks and records.
//
// Blocks and records cross files, the clipboard and undo byte for byte, so their fields are read
// and written at exact offsets with no alignment (a record may start at any byte). The views in
// this folder are thin wrappers over a byte pointer that use these helpers; they never copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/byte_cursor.h"

namespace store {

inline std::int16_t loadI16(const std::uint8_t* p) { return std::int16_t(platform::loadU16le(p)); }
inline std::uint16_t loadU16(const std::uint8_t* p) { return platform::loadU16le(p); }
inline std::uint32_t loadU32(const std::uint8_t* p) { return platform::loadU32le(p); }
inline void storeI16(std::uint8_t* p, std::int16_t v) { platform::storeU16le(p, std::uint16_t(v)); }
inline void storeU16(std::uint8_t* p, std::uint16_t v) { platform::storeU16le(p, v); }
inline void storeU32(std::uint8_t* p, std::uint32_t v) { platform::storeU32le(p, v); }

// Length of a text in a fixed-size field: up to its NUL, or the whole field when it holds none
// (fields read from files may be filled to the last byte).
inline std::size_t fieldLength(const void* p, std::size_t size) {
    const void* nul = std::memchr(p, 0, size);
    return nul ? std::size_t(static_cast<const char*>(nul) - static_cast<const char*>(p)) : size;
}

// Base of every byte view: a possibly null pointer to the first byte of the viewed structure.
// Views are cheap to copy and never own the bytes; const-ness is that of the pointer's target,
// as a view over a locked block is handed around freely.
class ByteView {
public:
    ByteView() = default;
    explicit ByteView(std::uint8_t* p) : m_p(p) {}
    std::uint8_t* data() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

protected:
    std::uint8_t u8(int off) const { return m_p[off]; }
    std::int8_t i8(int off) const { return std::int8_t(m_p[off]); }
    std::int16_t i16(int off) const { return loadI16(m_p + off); }
    std::uint16_t u16(int off) const { return loadU16(m_p + off); }
    std::uint32_t u32(int off) const { return loadU32(m_p + off); }
    void setU8(int off, std::uint8_t v) const { m_p[off] = v; }
    void setI8(int off, std::int8_t v) const { m_p[off] = std::uint8_t(v); }
    void setI16(int off, std::int16_t v) const { storeI16(m_p + off, v); }
    void setU16(int off, std::uint16_t v) const { storeU16(m_p + off, v); }
    void setU32(int off, std::uint32_t v) const { storeU32(m_p + off, v); }
    // A NUL-terminated text field of `size` bytes; a field without a NUL reads as all its bytes.
    const char* text(int off) const { return reinterpret_cast<const char*>(m_p + off); }
    std::size_t textLength(int off, int size) const { return fieldLength(m_p + off, std::size_t(size)); }
    // Copies at most size - 1 bytes of `s` and terminates; the rest of the field is zeroed.
    void setText(int off, int size, const char* s) const {
        std::memset(m_p + off, 0, std::size_t(size));
        if (!s) return;
        std::size_t n = std::strlen(s);
        if (n > std::size_t(size - 1)) n = std::size_t(size - 1);
        std::memcpy(m_p + off, s, n);
    }

    std::uint8_t* m_p = nullptr;
};

// Getter and setter of one field, one line per field in the views:
//   QV_FIELD_U8(voiceByte, setVoiceByte, 19)
#define QV_FIELD_U8(name, setter, off)                      \
    std::uint8_t name() const { return u8(off); }           \
    void setter(std::uint8_t v) const { setU8(off, v); }
#define QV_FIELD_I8(name, setter, off)                      \
    std::int8_t name() const { return i8(off); }            \
    void setter(std::int8_t v) const { setI8(off, v); }
#define QV_FIELD_I16(name, setter, off)                     \
    std::int16_t name() const { return i16(off); }          \
    void setter(std::int16_t v) const { setI16(off, v); }
#define QV_FIELD_U16(name, setter, off)                     \
    std::uint16_t name() const { return u16(off); }         \
    void setter(std::uint16_t v) const { setU16(off, v); }
#define QV_FIELD_U32(name, setter, off)                     \
    std::uint32_t name() const { return u32(off); }         \
    void setter(std::uint32_t v) const { setU32(off, v); }

}  // namespace store
