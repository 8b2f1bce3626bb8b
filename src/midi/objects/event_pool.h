// Memory of event objects. Reading a file makes an object per event, a million for a large file,
// and closing the document frees them all; large slabs of one size class each, with a map of
// their free blocks, serve these far faster than the general heap. Memory goes back to the pool,
// not to the system. Freed blocks are handed out again in address order, so the events of a file
// read after a document built in random order was closed lie side by side as in a fresh slab,
// instead of wherever the old events happened to be freed (each of them a cache miss to take, to
// fill and to walk).
//
// Blocks carry no header: the event classes' sized operator delete gives the size back, so a
// note takes exactly its own bytes. Blocks are aligned to 8 bytes only: event classes hold
// nothing that needs more.
//
// Builds with AddressSanitizer use the general heap, so that every event stays checked.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/address_sanitizer.h"

#define QV_EVENT_POOL (!QV_ADDRESS_SANITIZER)

namespace midi {

void* allocateEventMemory(std::size_t size);  // throws std::bad_alloc
void* allocateEventMemory(std::size_t size, const std::nothrow_t&) noexcept;
// `size` is the size the block was allocated with.
void releaseEventMemory(void* memory, std::size_t size) noexcept;
// For the one path that has no size: a constructor that threw inside a nothrow new.
void releaseEventMemory(void* memory) noexcept;

// A run about to take `count` blocks of `size` on this thread (a file's notes): a class that has
// no slab yet takes its first on huge pages too when the run fills most of it, instead of
// faulting its small pages in one by one.
void expectEventBlocks(std::size_t size, std::size_t count) noexcept;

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
// The blocks of one size class of a thread's pool that the thread may hand out without looking
// further: up to 64 blocks of one word of a slab's free map, bit i the block at base + i * size.
// Fresh slab memory is claimed the same way, 64 blocks at a time.
struct ClassBlocks {
    std::uint64_t free = 0;
    unsigned char* base = nullptr;
    unsigned char* next = nullptr;  // the part of the class's newest slab not yet claimed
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
            if (const std::uint64_t bits = m_class->free) {
                m_class->free = bits & (bits - 1);
                *m_used += m_bytes;
                return m_class->base + static_cast<std::size_t>(std::countr_zero(bits)) * m_bytes;
            }
        }
#endif
        return allocateEventMemory(m_size, std::nothrow);
    }

    // The blocks at hand. A loop that fills many holds a copy in locals (Hold) and gives it back
    // (Restore) before anything else on the thread takes blocks of this size: the class's own
    // fields would be read again after every block, as each store into a block may, for the
    // compiler, change them.
    struct Hand {
        std::uint64_t free = 0;
        unsigned char* base = nullptr;
        std::size_t taken = 0;  // blocks handed out and not yet counted as used
    };
    Hand Hold() const noexcept {
#if QV_EVENT_POOL
        if (m_class) return {m_class->free, m_class->base, 0};
#endif
        return {};
    }
    void Restore(Hand& hand) noexcept {
#if QV_EVENT_POOL
        if (!m_class) return;
        m_class->free = hand.free;
        m_class->base = hand.base;
        *m_used += hand.taken * m_bytes;
        hand.taken = 0;
#else
        (void)hand;
#endif
    }
    void* take(Hand& hand) noexcept {
#if QV_EVENT_POOL
        if (const std::uint64_t bits = hand.free) [[likely]] {
            hand.free = bits & (bits - 1);
            ++hand.taken;
            return hand.base + static_cast<std::size_t>(std::countr_zero(bits)) * m_bytes;
        }
        Restore(hand);
        void* block = allocateEventMemory(m_size, std::nothrow);
        hand = Hold();
        return block;
#else
        (void)hand;
        return allocateEventMemory(m_size, std::nothrow);
#endif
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
