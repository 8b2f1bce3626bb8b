/*
 * Resizes a movable block by copying the shared prefix into a second one, which an owning wrapper
 * holds until the end so that a failed lock does not leak it.
 */
#include "platform/block_copy.h"

#include <algorithm>
#include <cstring>

namespace platform {

BlockHandle ResizeGlobalCopy(BlockHandle block, std::size_t size) {
    const std::size_t oldSize = blockSize(block);
    if (isLiveBlock(block) && oldSize == size) return block;
    UniqueBlock copy(allocBlock(size));
    if (!copy) return kNullBlock;
    BlockLock from(block);
    BlockLock to(copy.get());
    if (!from || !to) return kNullBlock;
    const std::size_t n = std::min(oldSize, size);
    if (n) std::memcpy(to.data(), from.data(), n);
    to.release();
    return copy.release();
}

}  // namespace platform
