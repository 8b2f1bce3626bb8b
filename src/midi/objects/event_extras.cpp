#include "midi/objects/event_extras.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace midi::event_extras {
namespace {

using Chunk = std::array<EventExtras, kChunkRecords>;

// Chunks are made on demand and kept for the life of the process (events may outlive static
// destruction); a chunk pointer is published before any index into it is handed out.
struct Table {
    std::array<std::atomic<Chunk*>, kMaxChunks> chunks{};
    std::mutex mutex;
    std::vector<std::uint32_t> freeIndexes;
    std::uint32_t next = 1;  // the lowest index never handed out
    std::uint32_t live = 0;
};

Table& table() {
    static Table* t = new Table;  // never destroyed, as the chunks
    return *t;
}

}  // namespace

std::uint32_t allocate(const EventExtras& value) {
    Table& t = table();
    std::uint32_t index = 0;
    {
        std::lock_guard lock(t.mutex);
        // Room for every index handed out to come back, so that release never allocates.
        if (t.freeIndexes.capacity() <= t.next)
            t.freeIndexes.reserve(std::max<std::size_t>(t.next + 1, 2 * t.freeIndexes.capacity()));
        if (!t.freeIndexes.empty()) {
            index = t.freeIndexes.back();
            t.freeIndexes.pop_back();
        } else {
            if (t.next >= kChunkRecords * kMaxChunks) throw std::bad_alloc();
            const std::uint32_t chunk = t.next >> kChunkBits;
            if (!t.chunks[chunk].load(std::memory_order_relaxed))
                t.chunks[chunk].store(new Chunk, std::memory_order_release);
            index = t.next++;
        }
        ++t.live;
    }
    at(index) = value;
    return index;
}

void release(std::uint32_t index) noexcept {
    if (index == 0) return;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    t.freeIndexes.push_back(index);
    --t.live;
}

EventExtras& at(std::uint32_t index) noexcept {
    Chunk* chunk = table().chunks[index >> kChunkBits].load(std::memory_order_acquire);
    return (*chunk)[index & (kChunkRecords - 1)];
}

std::uint32_t liveCount() noexcept {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.live;
}

}  // namespace midi::event_extras
