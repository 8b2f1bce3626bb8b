// A movable memory block whose bytes are not cleared, for an owner that writes every byte before
// it reads it: clearing a large block that is overwritten anyway costs a pass over all of it.
#pragma once

#include <cstddef>

#include "platform/memory_blocks.h"

namespace platform {

// As allocBlock, with the bytes left as the heap gives them.
BlockHandle allocBlockForOverwrite(std::size_t size, BlockPages pages = BlockPages::Small);

// Makes the pages of `bytes` at `data` that a first write would fault in one by one present and
// writable at once, for an owner about to write most of them; nothing for a small range, for a
// range whose first whole page is present already (memory used before), and where the system
// cannot do it.
void faultInForWrite(void* data, std::size_t bytes);

}  // namespace platform
