// Memory for the chunks of a large track's indexes (leaves, tables by list key), cut from 2 MiB
// regions shared by all indexes and asked to be backed by huge pages: these are read at random,
// and on small pages nearly every read also missed the address translation, besides a page fault
// per 4 KiB when first touched. Chunks given back serve the next index that takes one of their
// size; regions are never freed, as the event pool's slabs.
#pragma once

#include <cstddef>

namespace midi {

// Aligned to a cache line; throws std::bad_alloc.
void* takeIndexChunk(std::size_t bytes);
void giveIndexChunk(void* chunk, std::size_t bytes) noexcept;

}  // namespace midi
