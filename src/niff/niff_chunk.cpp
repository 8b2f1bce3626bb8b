/*
 * Builds a tree of chunks and tags and writes it out depth first, each header ahead of its data.
 * That order works because every append has already added its bytes to the chunk and all its
 * ancestors, so Write only reads sizes. A chunk's own size leaves out its pad byte while its
 * ancestors count it, and this split drives most of the size arithmetic below. Nodes take zeroed
 * arena storage that stays valid until the arena is reset.
 */
#include "niff/niff_chunk.h"

#include <algorithm>
#include <new>

#include "niff/chunk_kinds.h"

namespace niff {

namespace {

// A store that doesn't fit is dropped whole, never cut short. Bytes go out from the top down:
// 0x1234 with width 2 stores 0x12, then 0x34.
void storeBe(std::uint8_t* data, std::size_t length, std::size_t pos, std::uint32_t v, int width) {
    if (pos + width > length) return;
    for (int i = 0; i < width; ++i) data[pos + i] = std::uint8_t(v >> (8 * (width - 1 - i)));
}

// Arena blocks grow from 4 KB up to this, so a small tree stays small and a large one takes few
// blocks; blocks stay below the C library's mmap threshold, so the memory of one export is
// reused by the next instead of being mapped and faulted in afresh.
constexpr std::size_t kMaxArenaBlock = std::size_t(64) << 10;

}  // namespace

void* NiffArena::allocate(std::size_t n) {
    constexpr std::size_t kAlign = alignof(void*);
    // Rounding every request keeps m_next aligned for the following one: with 8-byte pointers, 13
    // becomes 16.
    n = (n + kAlign - 1) & ~(kAlign - 1);
    // The unused end of the current block is given up here, and kept blocks too small for n are
    // passed over until the next reset.
    if (n > m_left) {
        // The next kept block when it is large enough, else a new one.
        std::size_t next = m_next ? m_current + 1 : 0;
        while (next < m_blocks.size() && m_blocks[next].size < n) ++next;
        if (next >= m_blocks.size()) {
            const std::size_t size = std::max(n, m_blockSize);
            m_blocks.push_back({std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]), size});
            m_blockSize = std::min(m_blockSize * 2, kMaxArenaBlock);
            next = m_blocks.size() - 1;
        }
        m_current = next;
        m_next = m_blocks[next].data.get();
        m_left = m_blocks[next].size;
        // A whole block at once: a tree is tens of thousands of small nodes, and a call to clear
        // each cost more than the clearing.
        std::memset(m_next, 0, m_left);
    }
    void* p = m_next;
    m_next += n;
    m_left -= n;
    return p;
}

// Runs no destructors, and pointers handed out earlier must no longer be used. Zero bytes left
// makes the next non-empty request enter a block again, which is also what clears the old
// contents.
void NiffArena::reset() {
    m_current = 0;
    m_next = nullptr;
    m_left = 0;
}

void CNiffTag::setByte(std::size_t pos, std::uint8_t v) { storeBe(bytes(), m_length, pos, v, 1); }
void CNiffTag::setWord(std::size_t pos, std::uint16_t v) { storeBe(bytes(), m_length, pos, v, 2); }
void CNiffTag::setLong(std::size_t pos, std::uint32_t v) { storeBe(bytes(), m_length, pos, v, 4); }

void CNiffTag::SetDataRatios0(std::int16_t a, std::int16_t b, std::int16_t c, std::int16_t d) {
    setWord(0, std::uint16_t(a));
    setWord(2, std::uint16_t(b));
    setWord(4, std::uint16_t(c));
    setWord(6, std::uint16_t(d));
}

void CNiffTag::Write(NiffOut& out) const {
    if (m_length <= kInline) {
        // Most tags: id, length, data and pad in one fixed-size store instead of a copy of
        // `length` bytes.
        static_assert(2 + kInline <= NiffOut::kWide);
        std::uint8_t b[NiffOut::kWide] = {m_id, m_length};
        std::memcpy(b + 2, m_inline, kInline);
        // The largest odd inline length is 5, so the pad lands at index 7 at most. A length of 3
        // advances the output by 6, and the next write covers the two spare bytes.
        if (m_length & 1) b[2 + m_length] = 0;
        out.wide(b, TotalSize());
        return;
    }
    out.u8(m_id);
    out.u8(m_length);
    out.bytes(bytes(), m_length);
    if (m_length & 1) out.u8(0);
}

// Passing the same n to every ancestor is right only while this chunk stays odd or stays even.
// When that flips, the caller must correct the pad separately, starting at the parent.
void CNiffChunk::AddSize(std::uint32_t n) {
    for (CNiffChunk* c = this; c; c = c->m_parent) c->m_size += n;
}

void CNiffChunk::SubtractSize(std::uint32_t n) {
    for (CNiffChunk* c = this; c; c = c->m_parent) c->m_size -= n;
}

void CNiffChunk::AddTag(CNiffTag* tag) {
    CNiffTag** link = &m_firstTag;
    while (*link) link = &(*link)->m_next;
    *link = tag;
    // TotalSize is even (a length of 3 takes 6 bytes), so a tag never changes whether this chunk
    // needs a pad.
    AddSize(tag->TotalSize());
}

void CNiffChunk::WriteHeader(NiffOut& out) const {
    out.u32be(m_id);
    out.u32be(m_size);
}

void CNiffChunk::WritePad(NiffOut& out) const {
    if (m_size & 1) out.u8(0);
}

void CNiffChunk::Write(NiffOut& out) const {
    WriteHeader(out);
    out.bytes(fixedBytes(), m_fixedLength);
    for (const CNiffTag* t = m_firstTag; t; t = t->m_next) t->Write(out);
    WritePad(out);
}

void CNiffChunk::setByte(std::size_t pos, std::uint8_t v) { storeBe(fixedBytes(), m_fixedLength, pos, v, 1); }
void CNiffChunk::setWord(std::size_t pos, std::uint16_t v) { storeBe(fixedBytes(), m_fixedLength, pos, v, 2); }
void CNiffChunk::setLong(std::size_t pos, std::uint32_t v) { storeBe(fixedBytes(), m_fixedLength, pos, v, 4); }

void CNiffChunk::SetVersion(std::string_view version) {
    const std::size_t field = std::min<std::size_t>(8, m_fixedLength);
    // Clearing first removes the tail of a longer earlier version. A version of 8 characters or
    // more leaves no terminating zero.
    std::fill_n(fixedBytes(), field, 0);
    std::copy_n(version.begin(), std::min(version.size(), field), fixedBytes());
}

CNiffListChunk::CNiffListChunk(std::uint32_t listType, std::uint32_t id)
    : CNiffChunk(id, 0), m_listType(listType) {
    // The list type counts as data, so an empty list has size 4 and occupies 12 bytes in its
    // parent.
    m_size = 4;
}

CNiffChunk* CNiffListChunk::AddChild(CNiffChunk* child) {
    child->m_parent = this;
    if (m_lastChild) m_lastChild->m_next = child;
    else m_firstChild = child;
    m_lastChild = child;
    // The child may already hold content, since its whole current size is counted here; later
    // growth arrives through its parent link. A child must therefore be added only once.
    AddSize(child->occupied());
    return child;
}

void CNiffListChunk::Write(NiffOut& out) const {
    WriteHeader(out);
    out.u32be(m_listType);
    for (const CNiffChunk* c = m_firstChild; c; c = c->m_next) c->Write(out);
    WritePad(out);
}

CNiffStringTable::CNiffStringTable() : CNiffChunk(fourcc("stbl"), 0) {}

std::int32_t CNiffStringTable::find(std::string_view text) const {
    const auto it = m_firstOffsets.find(std::string(text));
    return it == m_firstOffsets.end() ? -1 : it->second;
}

std::int32_t CNiffStringTable::AddString(std::string_view text, bool is6b) {
    const std::int32_t found = find(text);
    // Without is6b an offset is reused only if it fits a signed 16-bit value: 32767 is shared,
    // 32768 would read as negative. The second test catches 70000, whose low 16 bits (4464) look
    // valid.
    if (is6b) {
        if (found >= 0) return found;
    } else if (found >= 0 && std::int16_t(std::uint16_t(found)) >= 0 && found < 0x10000) {
        return found;
    }
    const std::int32_t result = std::int32_t(m_text.size());
    try {
        m_text.append(text);
        m_text.push_back('\0');
    } catch (const std::bad_alloc&) {
        m_text.resize(std::size_t(result));
        return -1;
    }
    try {
        // When the text is stored again, emplace leaves the first offset in place.
        m_firstOffsets.emplace(std::string(text), result);
    } catch (const std::bad_alloc&) {
        m_text.resize(std::size_t(result));
        return -1;
    }
    // Sizes change only after both the text and its offset are stored, so the failure paths above
    // need only cut the text back.
    const std::uint32_t grow = std::uint32_t(text.size()) + 1;
    AddSize(grow);
    // The parents count a pad byte after this chunk exactly while its size is odd.
    const bool odd = m_text.size() & 1;
    // Adding "ab" to an empty table gives 3 bytes and a pad in the parents; adding "" then gives 4
    // and takes that pad back.
    if (!odd && m_padCounted) {
        if (m_parent) m_parent->SubtractSize(1);
        m_padCounted = false;
    } else if (odd && !m_padCounted) {
        if (m_parent) m_parent->AddSize(1);
        m_padCounted = true;
    }
    return result;
}

void CNiffStringTable::Write(NiffOut& out) const {
    WriteHeader(out);
    out.bytes(m_text.data(), m_text.size());
    WritePad(out);
}

void CNiffInfoItem::SetText(std::string_view text) {
    // The size includes the terminator, so zero can only mean that no text was set yet.
    if (m_size > 0) {  // a text (possibly empty) is already counted
        const std::uint32_t old = std::uint32_t(m_text.size());
        SubtractSize(old + 1);
        if (!(old & 1) && m_parent) m_parent->SubtractSize(1);
    }
    m_text.assign(text);
    const std::uint32_t now = std::uint32_t(m_text.size());
    AddSize(now + 1);
    // An even text length makes the size odd once the terminator is added. Going from "abc" to
    // "ab" changes the size from 4 to 3 plus a pad, so the parent still counts 12 bytes.
    if (!(now & 1) && m_parent) m_parent->AddSize(1);
}

void CNiffInfoItem::Write(NiffOut& out) const {
    WriteHeader(out);
    out.bytes(m_text.data(), m_text.size());
    out.u8(0);
    WritePad(out);
}

CNiffChunkLengthTable::CNiffChunkLengthTable(bool is6b)
    : CNiffChunk(fourcc("clt "), 0), m_is6b(is6b) {
    // Each row is a 4-byte id and a 4-byte length, so the size is final from construction and
    // always even.
    m_size = kChunkKindCount * 8;
}

void CNiffChunkLengthTable::Write(NiffOut& out) const {
    WriteHeader(out);
    for (const ChunkKind& k : kChunkKinds) {
        out.u32be(k.id);
        out.u32be(std::uint32_t(m_is6b ? k.fixed6b : k.fixed6a));
    }
}

}  // namespace niff
