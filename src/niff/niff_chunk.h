// The in-memory tree of a NIFF or FFIN file: chunks, lists, tags, the string table, INFO items and
// the chunk-length table. Every size in the tree is kept exact while it grows (a chunk's growth
// walks its parent chain), so the file is written in one forward pass with nothing patched.
// Nodes are linked in place (first child, next sibling; first tag, next tag) and live in their
// form's arena, which the form creates them in; only the string table and INFO items, which own
// texts, are heap objects the form owns.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/byte_cursor.h"

namespace niff {

// Bump storage for the nodes of one tree: chunks, tags and their data are carved out of large
// blocks and released together with the form, so growing a tree costs no allocation per node.
class NiffArena {
public:
    NiffArena() = default;
    NiffArena(const NiffArena&) = delete;
    NiffArena& operator=(const NiffArena&) = delete;
    // Zero-filled storage for `n` bytes, pointer-aligned; throws std::bad_alloc.
    void* allocate(std::size_t n);
    // Forgets every allocation but keeps the blocks for the next tree: memory already touched
    // is much cheaper to fill than fresh pages.
    void reset();

private:
    struct Block {
        std::unique_ptr<std::uint8_t[]> data;
        std::size_t size;
    };
    std::vector<Block> m_blocks;
    std::size_t m_current = 0;  // the block being filled, when any
    std::uint8_t* m_next = nullptr;
    std::size_t m_left = 0;
    std::size_t m_blockSize = 4096;
};

// Writes big-endian fields through a cursor into a buffer sized from the tree's live sizes.
struct NiffOut {
    std::uint8_t* p;
    void u8(std::uint8_t v) { *p++ = v; }
    void u32be(std::uint32_t v) {
        platform::storeU32be(p, v);
        p += 4;
    }
    void bytes(const void* data, std::size_t n) {
        if (n) std::memcpy(p, data, n);
        p += n;
    }
    // Writes all kWide bytes and steps by n <= kWide: the bytes past n are written again by
    // what follows, and the buffer holds kWide bytes of room past the file's end.
    static constexpr std::size_t kWide = 8;
    void wide(const std::uint8_t (&data)[kWide], std::size_t n) {
        std::memcpy(p, data, kWide);
        p += n;
    }
};

// One tag: id, data length and data, in file byte order. Lives in its form's arena.
class CNiffTag {
public:
    // Data up to kInline bytes lives in the tag itself, longer data in the `length` bytes that
    // follow the tag in its arena storage (see storageSize).
    static constexpr std::size_t kInline = 6;
    static std::size_t storageSize(std::uint8_t length) {
        return sizeof(CNiffTag) + (length > kInline ? length : 0);
    }
    CNiffTag(std::uint8_t id, std::uint8_t length) : m_id(id), m_length(length) {}
    CNiffTag(const CNiffTag&) = delete;
    CNiffTag& operator=(const CNiffTag&) = delete;

    std::uint8_t id() const { return m_id; }
    std::uint8_t length() const { return m_length; }
    // What the tag occupies in its chunk: 2 + length + pad.
    std::uint32_t TotalSize() const { return 2u + m_length + (m_length & 1u); }
    std::span<const std::uint8_t> data() const { return {bytes(), m_length}; }
    const CNiffTag* next() const { return m_next; }

    // Big-endian stores at a byte position of the data; a store past the data is ignored.
    void setByte(std::size_t pos, std::uint8_t v);
    void setWord(std::size_t pos, std::uint16_t v);
    void setLong(std::size_t pos, std::uint32_t v);
    void SetDataByte0(std::uint8_t v) { setByte(0, v); }
    void SetDataByte1(std::uint8_t v) { setByte(1, v); }
    void SetDataByte2(std::uint8_t v) { setByte(2, v); }
    void SetDataByte3(std::uint8_t v) { setByte(3, v); }
    void SetDataByte8(std::uint8_t v) { setByte(8, v); }
    void SetDataByte9(std::uint8_t v) { setByte(9, v); }
    void SetDataWord0(std::int16_t v) { setWord(0, std::uint16_t(v)); }
    void SetDataWord1(std::int16_t v) { setWord(1, std::uint16_t(v)); }
    void SetDataWord2(std::int16_t v) { setWord(2, std::uint16_t(v)); }
    void SetDataLong0(std::uint32_t v) { setLong(0, v); }
    void SetDataLong2(std::int32_t v) { setLong(2, std::uint32_t(v)); }
    void SetDataRational0(std::int16_t num, std::int16_t den) { SetDataWord0(num); SetDataWord2(den); }
    void SetDataRatios0(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d);

    void Write(NiffOut& out) const;

private:
    friend class CNiffChunk;
    std::uint8_t* bytes() { return m_length > kInline ? reinterpret_cast<std::uint8_t*>(this + 1) : m_inline; }
    const std::uint8_t* bytes() const { return const_cast<CNiffTag*>(this)->bytes(); }

    CNiffTag* m_next = nullptr;
    std::uint8_t m_id;
    std::uint8_t m_length;
    std::uint8_t m_inline[kInline] = {};
};

class CNiffListChunk;

// A chunk with a fixed part and tags; the base of every other chunk.
class CNiffChunk {
public:
    // A chunk with a fixed part lives in arena storage of storageSize(fixedLength) bytes: the
    // fixed bytes (zero) follow the chunk object. Chunks of derived kinds have no fixed part.
    static std::size_t storageSize(std::uint32_t fixedLength) { return sizeof(CNiffChunk) + fixedLength; }
    CNiffChunk(std::uint32_t id, std::uint32_t fixedLength) : m_id(id), m_size(fixedLength), m_fixedLength(fixedLength) {}
    virtual ~CNiffChunk() = default;
    CNiffChunk(const CNiffChunk&) = delete;
    CNiffChunk& operator=(const CNiffChunk&) = delete;

    std::uint32_t id() const { return m_id; }
    std::uint32_t size() const { return m_size; }
    // What the chunk occupies in its parent: header, data and pad.
    std::uint32_t occupied() const { return 8 + m_size + (m_size & 1); }
    CNiffListChunk* parent() const { return m_parent; }
    const CNiffChunk* next() const { return m_next; }
    std::span<const std::uint8_t> fixed() const { return {fixedBytes(), m_fixedLength}; }
    const CNiffTag* firstTag() const { return m_firstTag; }

    void AddSize(std::uint32_t n);
    void SubtractSize(std::uint32_t n);
    // Lists, the string table, INFO items and the length table carry no tags.
    virtual bool acceptsTags() const { return true; }
    // Appends a tag and grows this chunk and its ancestors by what the tag occupies.
    void AddTag(CNiffTag* tag);

    virtual void Write(NiffOut& out) const;
    void WriteHeader(NiffOut& out) const;
    void WritePad(NiffOut& out) const;

    // Big-endian stores into the fixed part; a store past the fixed part is ignored.
    void setByte(std::size_t pos, std::uint8_t v);
    void setWord(std::size_t pos, std::uint16_t v);
    void setLong(std::size_t pos, std::uint32_t v);
    void SetDataByte0(std::uint8_t v) { setByte(0, v); }
    void SetDataByte1(std::uint8_t v) { setByte(1, v); }
    void SetDataByte2(std::uint8_t v) { setByte(2, v); }
    void SetDataByte4(std::uint8_t v) { setByte(4, v); }
    void SetDataByte6(std::uint8_t v) { setByte(6, v); }
    void SetDataByte7(std::uint8_t v) { setByte(7, v); }
    void SetDataByte8(std::uint8_t v) { setByte(8, v); }
    void SetDataByte9(std::uint8_t v) { setByte(9, v); }
    void SetDataByte10(std::uint8_t v) { setByte(10, v); }
    void SetDataByte11(std::uint8_t v) { setByte(11, v); }
    void SetDataByte12(std::uint8_t v) { setByte(12, v); }
    void SetDataByte13(std::uint8_t v) { setByte(13, v); }
    void SetDataWord0(std::int16_t v) { setWord(0, std::uint16_t(v)); }
    void SetDataWord1(std::int16_t v) { setWord(1, std::uint16_t(v)); }
    void SetDataWord2(std::int16_t v) { setWord(2, std::uint16_t(v)); }
    void SetDataWord3(std::int16_t v) { setWord(3, std::uint16_t(v)); }
    void SetDataWord4(std::int16_t v) { setWord(4, std::uint16_t(v)); }
    void SetDataWord6(std::int16_t v) { setWord(6, std::uint16_t(v)); }
    void SetDataWord8(std::int16_t v) { setWord(8, std::uint16_t(v)); }
    void SetDataWord10(std::int16_t v) { setWord(10, std::uint16_t(v)); }
    void SetDataWord12(std::int16_t v) { setWord(12, std::uint16_t(v)); }
    void SetDataRational1(std::int16_t n, std::int16_t d) { setWord(1, n); setWord(3, d); }
    void SetDataRational2(std::int16_t n, std::int16_t d) { setWord(2, n); setWord(4, d); }
    void SetDataRational4(std::int16_t n, std::int16_t d) { setWord(4, n); setWord(6, d); }
    void SetDataLong0(std::int32_t v) { setLong(0, std::uint32_t(v)); }
    void SetDataLong1(std::int32_t v) { setLong(1, std::uint32_t(v)); }
    void SetDataLong2(std::int32_t v) { setLong(2, std::uint32_t(v)); }
    void SetDataLong3(std::int32_t v) { setLong(3, std::uint32_t(v)); }
    void SetDataLong6(std::int32_t v) { setLong(6, std::uint32_t(v)); }
    // The "nnfo" version: at most 8 characters, zero-filled.
    void SetVersion(std::string_view version);

protected:
    friend class CNiffListChunk;
    std::uint8_t* fixedBytes() const {
        return m_fixedLength ? reinterpret_cast<std::uint8_t*>(const_cast<CNiffChunk*>(this) + 1) : nullptr;
    }

    std::uint32_t m_id;
    std::uint32_t m_size;
    CNiffListChunk* m_parent = nullptr;
    CNiffChunk* m_next = nullptr;
    // Appends walk the few tags of a chunk; no tail pointer keeps the node small.
    CNiffTag* m_firstTag = nullptr;
    std::uint32_t m_fixedLength;
};

// A "LIST" chunk (and, through CNiffForm, the "RIFX" form): a list type and child chunks.
class CNiffListChunk : public CNiffChunk {
public:
    explicit CNiffListChunk(std::uint32_t listType, std::uint32_t id = kListId);
    static constexpr std::uint32_t kListId = 0x4C495354;  // "LIST"

    std::uint32_t listType() const { return m_listType; }
    const CNiffChunk* firstChild() const { return m_firstChild; }

    // Links the child (owned elsewhere) last and grows this list and every ancestor by what the
    // child occupies.
    CNiffChunk* AddChild(CNiffChunk* child);
    bool acceptsTags() const override { return false; }
    void Write(NiffOut& out) const override;

private:
    std::uint32_t m_listType;
    CNiffChunk* m_firstChild = nullptr;
    CNiffChunk* m_lastChild = nullptr;
};

// The "stbl" chunk: zero-terminated strings in order of first addition.
class CNiffStringTable : public CNiffChunk {
public:
    CNiffStringTable();
    // The offset of `text`, added when not yet present (in 16-bit layouts a copy at 32768 or beyond
    // is not shared but stored again); -1 when memory runs out.
    std::int32_t AddString(std::string_view text, bool is6b);
    // Every string with its terminator, as written.
    const std::string& text() const { return m_text; }
    bool acceptsTags() const override { return false; }
    void Write(NiffOut& out) const override;

private:
    std::int32_t find(std::string_view text) const;
    std::string m_text;
    // The offset of each text's first copy: a score's texts repeat (lyrics, staff names), and a
    // scan of the table per text made large exports quadratic.
    std::unordered_map<std::string, std::int32_t> m_firstOffsets;
    bool m_padCounted = false;
};

// One item of the "INFO" list: a zero-terminated text.
class CNiffInfoItem : public CNiffChunk {
public:
    explicit CNiffInfoItem(std::uint32_t id) : CNiffChunk(id, 0) {}
    void SetText(std::string_view text);
    const std::string& text() const { return m_text; }
    bool acceptsTags() const override { return false; }
    void Write(NiffOut& out) const override;

private:
    std::string m_text;
};

// The "clt " chunk with the 6a or the 6b column.
class CNiffChunkLengthTable : public CNiffChunk {
public:
    explicit CNiffChunkLengthTable(bool is6b);
    bool is6b() const { return m_is6b; }
    bool acceptsTags() const override { return false; }
    void Write(NiffOut& out) const override;

private:
    bool m_is6b;
};

}  // namespace niff
