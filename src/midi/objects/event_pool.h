// Memory of event objects. Reading a file makes an object per event, a million for a large file,
// and closing the document frees them all; a free list per size class, fed from large slabs,
// serves these far faster than the general heap. Memory goes back to the pool, not to the system.
//
// Blocks carry no header: the event classes' sized operator delete gives the size back, so a
// note takes exactly its own bytes. Blocks are aligned to 8 bytes only: event classes hold
// nothing that needs more.
//
// Builds with AddressSanitizer use the general heap, so that every event stays checked.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define QV_EVENT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_EVENT_POOL 0
#endif
#endif
#ifndef QV_EVENT_POOL
#define QV_EVENT_POOL 1
#endif

namespace midi {

void* allocateEventMemory(std::size_t size);  // throws std::bad_alloc
void* allocateEventMemory(std::size_t size, const std::nothrow_t&) noexcept;
// `size` is the size the block was allocated with.
void releaseEventMemory(void* memory, std::size_t size) noexcept;
// For the one path that has no size: a constructor that threw inside a nothrow new.
void releaseEventMemory(void* memory) noexcept;

// Gives the system back the untouched end of each of the calling thread's newest slabs. A slab
// backed by a huge page holds all of it as soon as its first block is used; after a file is read
// the part beyond its last block need not stay. Blocks cut from there later take fresh pages.
void trimEventMemory() noexcept;

// What the calling thread's pool has handed out and not taken back, and the slab memory it took
// from the system; for benchmarks and diagnostics. Zero in builds without the pool.
struct EventPoolUse {
    std::size_t blockBytes = 0;
    std::size_t slabBytes = 0;
};
EventPoolUse eventPoolUse() noexcept;

namespace event_pool_detail {
// The blocks of one size class of a thread's pool.
struct ClassBlocks {
    void* free = nullptr;           // released blocks, linked through their first word
    unsigned char* next = nullptr;  // the part of the class's newest slab not yet handed out
    unsigned char* end = nullptr;
};
// The calling thread's blocks of the class that serves `size`, null when no class does; `used`
// receives the thread's count of bytes handed out.
ClassBlocks* classBlocks(std::size_t size, std::size_t*& used) noexcept;
}  // namespace event_pool_detail

// Blocks of one size for a run of allocations on one thread (a file reader's notes): a block
// comes from the pool's free list or newest slab in a few instructions, without a call. Blocks
// are released as any other (releaseEventMemory with that size). Use it on the thread that made it.
class EventBlockSource {
public:
    explicit EventBlockSource(std::size_t size) noexcept : m_size(size) {
#if QV_EVENT_POOL
        m_class = event_pool_detail::classBlocks(size, m_used);
#endif
    }

    // Null when no memory can be had.
    void* take() noexcept {
#if QV_EVENT_POOL
        if (m_class) {
            if (void* block = m_class->free) {
                std::memcpy(&m_class->free, block, sizeof(void*));
                *m_used += m_bytes;
                return block;
            }
            if (m_class->next != m_class->end) {
                void* block = m_class->next;
                m_class->next += m_bytes;
                *m_used += m_bytes;
                return block;
            }
        }
#endif
        return allocateEventMemory(m_size, std::nothrow);
    }

private:
    std::size_t m_size;
#if QV_EVENT_POOL
    static constexpr std::size_t kGranule = 8;
    std::size_t m_bytes = (m_size + kGranule - 1) / kGranule * kGranule;
    event_pool_detail::ClassBlocks* m_class = nullptr;
    std::size_t* m_used = nullptr;
#endif
};

}  // namespace midi
