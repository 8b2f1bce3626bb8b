// What the ENF fuzz targets share: questions answered without a word, and the check that every
// staff block of a score is a valid block of its allocation.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "platform/memory_blocks.h"
#include "platform/services.h"
#include "store/score_tree.h"
#include "store/stream_validator.h"

namespace fuzz {

// Goes on past records of unknown kinds and says yes to every other question.
class QuietBoxes final : public platform::MessageBoxes {
public:
    int show(const platform::MessageBoxRequest&) override { return platform::kIdYes; }
};

// Aborts (a finding) when a staff block's size word passes its allocation or its stream is broken.
inline void checkStaffBlocks(store::ScoreContext& ctx) {
    store::forEachStaffBlock(ctx, [](const store::StaffPlace& place) {
        platform::BlockLock block(place.handle);
        const std::size_t size = store::StaffBlockRef(block.data()).allocatedSize();
        if (size > block.size() || !store::validateStaffBlock({block.data(), size})) std::abort();
    });
}

}  // namespace fuzz
