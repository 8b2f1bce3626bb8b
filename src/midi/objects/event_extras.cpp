#include "midi/objects/event_extras.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace midi::event_extras {

namespace detail {
constinit std::array<std::atomic<EventExtras*>, kMaxChunks> chunks{};
}  // namespace detail

namespace {

// Free indexes move between a thread's cache and the table in batches of this many.
constexpr std::uint32_t kBatch = 64;

// Chunks are made on demand and kept for the life of the process (events may outlive static
// destruction), as is the table.
struct Table {
    std::mutex mutex;
    std::vector<std::uint32_t> freeIndexes;
    std::uint32_t next = 1;  // the lowest index never handed out
};

Table& table() {
    static Table* t = new Table;  // never destroyed, as the chunks
    return *t;
}

constinit std::atomic<std::uint32_t> live{0};

// Gives `count` indexes back to the table; the caller holds its lock.
void giveBack(Table& t, const std::uint32_t* indexes, std::uint32_t count) {
    t.freeIndexes.insert(t.freeIndexes.end(), indexes, indexes + count);
}

// A thread's free indexes, up to 2 x kBatch. Constant-initialised, so taking one needs no guard.
struct LocalCache {
    std::array<std::uint32_t, 2 * kBatch> indexes;
    std::uint32_t count;
    bool closed;  // the thread is ending: every index goes straight to the table
};

thread_local constinit LocalCache cache{};

// Takes up to `wanted` indexes from the table into the cache, given-back ones first and then a
// run of fresh ones; false when none can be had. Kept out of allocate, whose common path then
// saves no registers.
[[gnu::noinline]] bool refill(LocalCache& c, std::uint32_t wanted) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    std::uint32_t count = c.count;
    if (count >= wanted) return count > 0;
    // Given-back indexes come off the end of the table's list, the last given back first.
    const auto reused = static_cast<std::uint32_t>(std::min<std::size_t>(wanted - count, t.freeIndexes.size()));
    std::reverse_copy(t.freeIndexes.end() - reused, t.freeIndexes.end(), c.indexes.begin() + count);
    t.freeIndexes.resize(t.freeIndexes.size() - reused);
    count += reused;
    c.count = count;  // kept should a chunk below fail to come
    const std::uint32_t fresh = std::min(wanted - count, kChunkRecords * kMaxChunks - t.next);
    if (fresh > 0) {
        const std::uint32_t end = t.next + fresh;
        for (std::uint32_t chunk = t.next >> kChunkBits; chunk <= (end - 1) >> kChunkBits; ++chunk)
            if (!detail::chunks[chunk].load(std::memory_order_relaxed))
                detail::chunks[chunk].store((new std::array<EventExtras, kChunkRecords>)->data(),
                                            std::memory_order_release);
        // Room for every index handed out to come back, so that giving back never allocates.
        if (t.freeIndexes.capacity() < end)
            t.freeIndexes.reserve(std::max<std::size_t>(end + kBatch, 2 * t.freeIndexes.capacity()));
        for (std::uint32_t index = t.next; index < end; ++index) c.indexes[count++] = index;
        t.next = end;
    }
    c.count = count;
    return count > 0;
}

// Gives the cache back to the table when its thread ends; made at the thread's first refill.
struct CacheCloser {
    bool used = false;
    ~CacheCloser() {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        giveBack(t, cache.indexes.data(), cache.count);
        cache.count = 0;
        cache.closed = true;
    }
};
thread_local CacheCloser closer;

}  // namespace

std::uint32_t allocate(const EventExtras& value) {
    LocalCache& c = cache;
    if (c.count == 0) {
        if (!c.closed) closer.used = true;  // its first use registers it for the thread
        if (!refill(c, c.closed ? 1 : kBatch)) throw std::bad_alloc();
    }
    const std::uint32_t index = c.indexes[--c.count];
    live.fetch_add(1, std::memory_order_relaxed);
    at(index) = value;
    return index;
}

void release(std::uint32_t index) noexcept {
    if (index == 0) return;
    live.fetch_sub(1, std::memory_order_relaxed);
    LocalCache& c = cache;
    if (c.closed || c.count == c.indexes.size()) {
        const std::uint32_t count = c.closed ? c.count : kBatch;
        Table& t = table();
        std::lock_guard lock(t.mutex);
        c.count -= count;
        giveBack(t, c.indexes.data() + c.count, count);
        if (c.closed) {
            giveBack(t, &index, 1);
            return;
        }
    }
    c.indexes[c.count++] = index;
}

std::uint32_t liveCount() noexcept { return live.load(std::memory_order_relaxed); }

}  // namespace midi::event_extras
