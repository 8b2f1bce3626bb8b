// Memory of event objects. Reading a file makes an object per event, a million for a large file,
// and closing the document frees them all; a free list per size class, fed from large slabs,
// serves these far faster than the general heap. Memory goes back to the pool, not to the system.
//
// Blocks are aligned to 8 bytes only: event classes hold nothing that needs more.
//
// Builds with AddressSanitizer use the general heap, so that every event stays checked.
#pragma once

#include <cstddef>
#include <new>

namespace midi {

void* allocateEventMemory(std::size_t size);  // throws std::bad_alloc
void* allocateEventMemory(std::size_t size, const std::nothrow_t&) noexcept;
void releaseEventMemory(void* memory) noexcept;

}  // namespace midi
