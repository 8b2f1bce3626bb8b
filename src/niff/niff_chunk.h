// The in-memory tree of a NIFF or FFIN file: chunks, lists, tags, the string table, INFO items and
// the chunk-length table. Every size in the tree is kept exact while it grows (a chunk's growth
// walks its parent chain), so the file is written in one forward pass with nothing patched.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/byte_cursor.h"

namespace niff {

// One tag: id, data length and data, in file byte order.
class CNiffTag {
public:
    CNiffTag(std::uint8_t id, std::uint8_t length) : m_id(id), m_data(length, 0) {}
    virtual ~CNiffTag() = default;

    std::uint8_t id() const { return m_id; }
    std::uint8_t length() const { return std::uint8_t(m_data.size()); }
    // What the tag occupies in its chunk: 2 + length + pad.
    std::uint32_t TotalSize() const { return 2 + length() + (length() & 1); }
    const std::vector<std::uint8_t>& data() const { return m_data; }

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

    virtual void Write(platform::ByteWriter& out) const;

private:
    std::uint8_t m_id;
    std::vector<std::uint8_t> m_data;
};

class CNiffListChunk;

// A chunk with a fixed part and tags; the base of every other chunk.
class CNiffChunk {
public:
    CNiffChunk(std::uint32_t id, std::uint32_t fixedLength);
    virtual ~CNiffChunk() = default;
    CNiffChunk(const CNiffChunk&) = delete;
    CNiffChunk& operator=(const CNiffChunk&) = delete;

    std::uint32_t id() const { return m_id; }
    std::uint32_t size() const { return m_size; }
    // What the chunk occupies in its parent: header, data and pad.
    std::uint32_t occupied() const { return 8 + m_size + (m_size & 1); }
    CNiffListChunk* parent() const { return m_parent; }
    const std::vector<std::uint8_t>& fixed() const { return m_fixed; }
    const std::vector<std::unique_ptr<CNiffTag>>& tags() const { return m_tags; }

    void AddSize(std::uint32_t n);
    void SubtractSize(std::uint32_t n);
    virtual void AddTag(std::unique_ptr<CNiffTag> tag);

    virtual void Write(platform::ByteWriter& out) const;
    void WriteHeader(platform::ByteWriter& out) const;
    void WritePad(platform::ByteWriter& out) const;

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
    std::uint32_t m_id;
    std::uint32_t m_size;
    CNiffListChunk* m_parent = nullptr;
    std::vector<std::uint8_t> m_fixed;
    std::vector<std::unique_ptr<CNiffTag>> m_tags;
};

// A "LIST" chunk (and, through CNiffForm, the "RIFX" form): a list type and child chunks.
class CNiffListChunk : public CNiffChunk {
public:
    explicit CNiffListChunk(std::uint32_t listType, std::uint32_t id = kListId);
    static constexpr std::uint32_t kListId = 0x4C495354;  // "LIST"

    std::uint32_t listType() const { return m_listType; }
    const std::vector<std::unique_ptr<CNiffChunk>>& children() const { return m_children; }

    // Takes the child and grows this list and every ancestor by what the child occupies.
    CNiffChunk* AddChild(std::unique_ptr<CNiffChunk> child);
    void AddTag(std::unique_ptr<CNiffTag>) override {}
    void Write(platform::ByteWriter& out) const override;

private:
    std::uint32_t m_listType;
    std::vector<std::unique_ptr<CNiffChunk>> m_children;
};

// The "stbl" chunk: zero-terminated strings in order of first addition.
class CNiffStringTable : public CNiffChunk {
public:
    CNiffStringTable();
    // The offset of `text`, added when not yet present (in 16-bit layouts a copy at 32768 or beyond
    // is not shared but stored again); -1 when memory runs out.
    std::int32_t AddString(std::string_view text, bool is6b);
    const std::deque<std::string>& strings() const { return m_strings; }
    void AddTag(std::unique_ptr<CNiffTag>) override {}
    void Write(platform::ByteWriter& out) const override;

private:
    std::int32_t find(std::string_view text) const;
    std::uint32_t m_nextOffset = 0;
    std::deque<std::string> m_strings;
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
    void AddTag(std::unique_ptr<CNiffTag>) override {}
    void Write(platform::ByteWriter& out) const override;

private:
    std::string m_text;
};

// The "clt " chunk with the 6a or the 6b column.
class CNiffChunkLengthTable : public CNiffChunk {
public:
    explicit CNiffChunkLengthTable(bool is6b);
    bool is6b() const { return m_is6b; }
    void AddTag(std::unique_ptr<CNiffTag>) override {}
    void Write(platform::ByteWriter& out) const override;

private:
    bool m_is6b;
};

}  // namespace niff
