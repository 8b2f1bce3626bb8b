#include "niff/niff_chunk.h"

#include <algorithm>

#include "niff/chunk_kinds.h"

namespace niff {

namespace {

void storeBe(std::vector<std::uint8_t>& data, std::size_t pos, std::uint32_t v, int width) {
    if (pos + width > data.size()) return;
    for (int i = 0; i < width; ++i) data[pos + i] = std::uint8_t(v >> (8 * (width - 1 - i)));
}

}  // namespace

void CNiffTag::setByte(std::size_t pos, std::uint8_t v) { storeBe(m_data, pos, v, 1); }
void CNiffTag::setWord(std::size_t pos, std::uint16_t v) { storeBe(m_data, pos, v, 2); }
void CNiffTag::setLong(std::size_t pos, std::uint32_t v) { storeBe(m_data, pos, v, 4); }

void CNiffTag::SetDataRatios0(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d) {
    setWord(0, std::uint16_t(a));
    setWord(2, std::uint16_t(b));
    setWord(4, std::uint16_t(c));
    setWord(6, std::uint16_t(d));
}

void CNiffTag::Write(platform::ByteWriter& out) const {
    out.u8(m_id);
    out.u8(length());
    out.bytes(m_data);
    if (length() & 1) out.u8(0);
}

CNiffChunk::CNiffChunk(std::uint32_t id, std::uint32_t fixedLength)
    : m_id(id), m_size(fixedLength), m_fixed(fixedLength, 0) {}

void CNiffChunk::AddSize(std::uint32_t n) {
    for (CNiffChunk* c = this; c; c = c->m_parent) c->m_size += n;
}

void CNiffChunk::SubtractSize(std::uint32_t n) {
    for (CNiffChunk* c = this; c; c = c->m_parent) c->m_size -= n;
}

void CNiffChunk::AddTag(std::unique_ptr<CNiffTag> tag) {
    const std::uint32_t n = tag->TotalSize();
    m_tags.push_back(std::move(tag));
    AddSize(n);
}

void CNiffChunk::WriteHeader(platform::ByteWriter& out) const {
    out.u32be(m_id);
    out.u32be(m_size);
}

void CNiffChunk::WritePad(platform::ByteWriter& out) const {
    if (m_size & 1) out.u8(0);
}

void CNiffChunk::Write(platform::ByteWriter& out) const {
    WriteHeader(out);
    out.bytes(m_fixed);
    for (const auto& t : m_tags) t->Write(out);
    WritePad(out);
}

void CNiffChunk::setByte(std::size_t pos, std::uint8_t v) { storeBe(m_fixed, pos, v, 1); }
void CNiffChunk::setWord(std::size_t pos, std::uint16_t v) { storeBe(m_fixed, pos, v, 2); }
void CNiffChunk::setLong(std::size_t pos, std::uint32_t v) { storeBe(m_fixed, pos, v, 4); }

void CNiffChunk::SetVersion(std::string_view version) {
    const std::size_t n = std::min<std::size_t>({version.size(), 8, m_fixed.size()});
    std::fill_n(m_fixed.begin(), std::min<std::size_t>(8, m_fixed.size()), 0);
    std::copy_n(version.begin(), n, m_fixed.begin());
}

CNiffListChunk::CNiffListChunk(std::uint32_t listType, std::uint32_t id)
    : CNiffChunk(id, 0), m_listType(listType) {
    m_size = 4;
}

CNiffChunk* CNiffListChunk::AddChild(std::unique_ptr<CNiffChunk> child) {
    child->m_parent = this;
    const std::uint32_t grow = child->occupied();
    m_children.push_back(std::move(child));
    AddSize(grow);
    return m_children.back().get();
}

void CNiffListChunk::Write(platform::ByteWriter& out) const {
    WriteHeader(out);
    out.u32be(m_listType);
    for (const auto& c : m_children) c->Write(out);
    WritePad(out);
}

CNiffStringTable::CNiffStringTable() : CNiffChunk(fourcc("stbl"), 0) {}

std::int32_t CNiffStringTable::find(std::string_view text) const {
    const auto it = m_firstOffsets.find(std::string(text));
    return it == m_firstOffsets.end() ? -1 : it->second;
}

std::int32_t CNiffStringTable::AddString(std::string_view text, bool is6b) {
    const std::int32_t found = find(text);
    if (is6b) {
        if (found >= 0) return found;
    } else if (found >= 0 && std::int16_t(std::uint16_t(found)) >= 0 && found < 0x10000) {
        return found;
    }
    const std::int32_t result = std::int32_t(m_nextOffset);
    try {
        m_strings.emplace_back(text);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    try {
        m_firstOffsets.emplace(std::string(text), result);
    } catch (const std::bad_alloc&) {
        m_strings.pop_back();
        return -1;
    }
    const std::uint32_t grow = std::uint32_t(text.size()) + 1;
    m_nextOffset += grow;
    AddSize(grow);
    // The parents count a pad byte after this chunk exactly while its size is odd.
    if (!(m_nextOffset & 1) && m_padCounted) {
        if (m_parent) m_parent->SubtractSize(1);
        m_padCounted = false;
    } else if ((m_nextOffset & 1) && !m_padCounted) {
        if (m_parent) m_parent->AddSize(1);
        m_padCounted = true;
    }
    return result;
}

void CNiffStringTable::Write(platform::ByteWriter& out) const {
    WriteHeader(out);
    for (const std::string& s : m_strings) {
        out.text(s);
        out.u8(0);
    }
    WritePad(out);
}

void CNiffInfoItem::SetText(std::string_view text) {
    if (m_size > 0) {  // a text (possibly empty) is already counted
        const std::uint32_t old = std::uint32_t(m_text.size());
        SubtractSize(old + 1);
        if (!(old & 1) && m_parent) m_parent->SubtractSize(1);
    }
    m_text.assign(text);
    const std::uint32_t now = std::uint32_t(m_text.size());
    AddSize(now + 1);
    if (!(now & 1) && m_parent) m_parent->AddSize(1);
}

void CNiffInfoItem::Write(platform::ByteWriter& out) const {
    WriteHeader(out);
    out.text(m_text);
    out.u8(0);
    WritePad(out);
}

CNiffChunkLengthTable::CNiffChunkLengthTable(bool is6b)
    : CNiffChunk(fourcc("clt "), 0), m_is6b(is6b) {
    m_size = kChunkKindCount * 8;
}

void CNiffChunkLengthTable::Write(platform::ByteWriter& out) const {
    WriteHeader(out);
    for (const ChunkKind& k : kChunkKinds) {
        out.u32be(k.id);
        out.u32be(std::uint32_t(m_is6b ? k.fixed6b : k.fixed6a));
    }
}

}  // namespace niff
