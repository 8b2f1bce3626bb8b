// Movable memory blocks addressed by 32-bit handles.
//
// Score data and MIDI event lists live in blocks that may move when they grow, so they are named by
// handle and locked only while in use. A handle is 32 bits because handles are stored inside other
// blocks (and so inside snapshots and the clipboard). Handle 0 is "no block".
//
// Every call is thread-safe. A pointer from lockBlock stays valid until the block is reallocated or
// freed; reallocation may move the bytes whatever the lock count, so holders re-lock afterwards.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace platform {

using BlockHandle = std::uint32_t;
inline constexpr BlockHandle kNullBlock = 0;

// Largest block the heap hands out; larger requests fail like an exhausted heap.
inline constexpr std::size_t kMaxBlockSize = std::size_t{1} << 31;

// Where a block's bytes may live. A large block read at random across its whole size (a long
// track's event list) misses the address translation on nearly every read when it lies on small
// pages. Such a block, from a megabyte on, is placed on huge pages of its own: its room is rounded
// up to whole huge pages, or, past the first one, a remainder under half a huge page stays on
// small pages. Meant for blocks that grow by steps and so hold spare room anyway.
enum class BlockPages : std::uint8_t { Small, HugeWhenLarge };

// A new zero-filled block of `size` bytes (0 is allowed), or kNullBlock when memory is short.
// The block keeps its pages' kind through reallocation.
BlockHandle allocBlock(std::size_t size, BlockPages pages = BlockPages::Small);

// Resizes the block, keeping min(old, new) bytes of content and zero-filling any growth. Returns
// the same handle, or kNullBlock on failure with the block left exactly as it was.
BlockHandle reallocBlock(BlockHandle h, std::size_t newSize);

// The same, and the block's pages are of the kind given from now on.
BlockHandle reallocBlock(BlockHandle h, std::size_t newSize, BlockPages pages);

// Frees the block. Freeing kNullBlock does nothing. Freeing an unknown or already freed handle is
// misuse (see setMisuseHandler) and otherwise ignored.
void freeBlock(BlockHandle h);

// Raises the lock count and returns the block's bytes; null for an unknown handle. A zero-size
// block gives a non-null pointer that must not be dereferenced.
std::uint8_t* lockBlock(BlockHandle h);

// Lowers the lock count. Returns true while the block stays locked (as the count is still above
// zero). Unlocking an unlocked block is misuse.
bool unlockBlock(BlockHandle h);

std::size_t blockSize(BlockHandle h);  // 0 for an unknown handle
unsigned blockLockCount(BlockHandle h);
bool isLiveBlock(BlockHandle h);
std::size_t liveBlockCount();

// Misuse (double free, unlocking an unlocked block, a stale handle) is reported here. The default
// handler aborts in debug builds and ignores the call in release builds. The handler runs with the
// heap locked and must not call the functions above.
using MisuseHandler = std::function<void(std::string_view what, BlockHandle h)>;
void setMisuseHandler(MisuseHandler handler);  // an empty function restores the default

// Test hook: after `allocations` more successful allocations or reallocations, every further one
// fails until the hook is cleared with a negative value.
void failBlockAllocationsAfter(long allocations);

// Holds a block locked for its lifetime.
class BlockLock {
public:
    BlockLock() = default;
    explicit BlockLock(BlockHandle h) : m_handle(h), m_data(lockBlock(h)) {
        if (!m_data) m_handle = kNullBlock;
    }
    ~BlockLock() { release(); }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;
    BlockLock(BlockLock&& o) noexcept : m_handle(o.m_handle), m_data(o.m_data) {
        o.m_handle = kNullBlock;
        o.m_data = nullptr;
    }
    BlockLock& operator=(BlockLock&& o) noexcept {
        if (this != &o) {
            release();
            m_handle = o.m_handle;
            m_data = o.m_data;
            o.m_handle = kNullBlock;
            o.m_data = nullptr;
        }
        return *this;
    }

    std::uint8_t* data() const { return m_data; }
    BlockHandle handle() const { return m_handle; }
    std::size_t size() const { return blockSize(m_handle); }
    explicit operator bool() const { return m_data != nullptr; }

    void release() {
        if (m_data) unlockBlock(m_handle);
        m_handle = kNullBlock;
        m_data = nullptr;
    }

private:
    BlockHandle m_handle = kNullBlock;
    std::uint8_t* m_data = nullptr;
};

// Owns a block: frees it on destruction unless released.
class UniqueBlock {
public:
    UniqueBlock() = default;
    explicit UniqueBlock(BlockHandle h) : m_handle(h) {}
    ~UniqueBlock() { freeBlock(m_handle); }
    UniqueBlock(const UniqueBlock&) = delete;
    UniqueBlock& operator=(const UniqueBlock&) = delete;
    UniqueBlock(UniqueBlock&& o) noexcept : m_handle(o.release()) {}
    UniqueBlock& operator=(UniqueBlock&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    BlockHandle get() const { return m_handle; }
    BlockHandle release() {
        BlockHandle h = m_handle;
        m_handle = kNullBlock;
        return h;
    }
    void reset(BlockHandle h = kNullBlock) {
        if (h != m_handle) freeBlock(m_handle);
        m_handle = h;
    }
    explicit operator bool() const { return m_handle != kNullBlock; }

private:
    BlockHandle m_handle = kNullBlock;
};

}  // namespace platform
