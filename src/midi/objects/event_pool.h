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
#include <new>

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

}  // namespace midi
