// Copying a movable block into one of another size.
#pragma once

#include <cstddef>

#include "platform/memory_blocks.h"

namespace platform {

// The block itself when it already has `size` bytes. Otherwise a new zero-filled block of `size`
// bytes holding min(old, new) bytes of the old content; the old block stays allocated and belongs
// to the caller. kNullBlock (nothing allocated) when allocation or locking fails.
BlockHandle ResizeGlobalCopy(BlockHandle block, std::size_t size);

}  // namespace platform
