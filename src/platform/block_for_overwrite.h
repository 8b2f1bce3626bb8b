// A movable memory block whose bytes are not cleared, for an owner that writes every byte before
// it reads it: clearing a large block that is overwritten anyway costs a pass over all of it.
#pragma once

#include <cstddef>

#include "platform/memory_blocks.h"

namespace platform {

// As allocBlock, with the bytes left as the heap gives them.
BlockHandle allocBlockForOverwrite(std::size_t size);

}  // namespace platform
