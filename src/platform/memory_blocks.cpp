#include "platform/memory_blocks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/address_sanitizer.h"
#include "platform/block_for_overwrite.h"

namespace platform {
namespace {

// A handle is slot + 1 in the low 24 bits and an 8-bit generation above, so a freed and reused
// slot does not answer to the old handle.
constexpr std::uint32_t kSlotBits = 24;
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr std::size_t kMaxSlots = kSlotMask;  // slot + 1 must fit in 24 bits

struct Slot {
    std::uint8_t* data = nullptr;  // malloc'd; never null for a live block
    std::size_t size = 0;
    std::size_t capacity = 0;  // of data: a kept block may be larger than asked
    unsigned locks = 0;
    std::uint8_t generation = 1;
    bool live = false;
};

// Large blocks freed are kept for a while and handed out again. A score's MIDI rebuild frees
// every track's event list and at once asks for lists of the same sizes: given back to the
// system, their memory would come back as fresh pages, each a fault on first touch.
constexpr bool kKeepBlocks = !QV_ADDRESS_SANITIZER;
constexpr std::size_t kKeptMinBytes = 64 * 1024;
constexpr std::size_t kKeptMaxBytes = 64 * 1024 * 1024;  // in all
constexpr std::size_t kKeptMaxBlocks = 256;

struct KeptBlock {
    std::uint8_t* data;
    std::size_t capacity;
};

struct Heap {
    std::mutex mutex;
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;
    std::vector<KeptBlock> kept;  // oldest first
    std::size_t keptBytes = 0;
    std::size_t live = 0;
    long failAfter = -1;
    MisuseHandler misuse;
};

Heap& heap() {
    static Heap* h = new Heap;  // never destroyed: blocks may be freed during static destruction
    return *h;
}

void reportMisuse(Heap& h, std::string_view what, BlockHandle handle) {
    if (h.misuse) {
        h.misuse(what, handle);
        return;
    }
#ifndef NDEBUG
    std::fprintf(stderr, "memory block misuse: %.*s (handle 0x%08x)\n", int(what.size()), what.data(),
                 handle);
    std::abort();
#endif
}

// The slot of a live handle, or null. Caller holds the mutex.
Slot* findSlot(Heap& h, BlockHandle handle) {
    std::uint32_t index = handle & kSlotMask;
    if (index == 0 || index > h.slots.size()) return nullptr;
    Slot& s = h.slots[index - 1];
    if (!s.live || s.generation != (handle >> kSlotBits)) return nullptr;
    return &s;
}

bool allocationAllowed(Heap& h) {
    if (h.failAfter < 0) return true;
    if (h.failAfter == 0) return false;
    --h.failAfter;
    return true;
}

// A kept block that holds `size` without wasting more than half as much again; the caller holds
// the mutex.
bool takeKept(Heap& h, std::size_t size, KeptBlock& out) {
    if (size < kKeptMinBytes) return false;
    auto best = h.kept.end();
    for (auto it = h.kept.begin(); it != h.kept.end(); ++it)
        if (it->capacity >= size && it->capacity - size <= size / 2 &&
            (best == h.kept.end() || it->capacity < best->capacity))
            best = it;
    if (best == h.kept.end()) return false;
    out = *best;
    h.keptBytes -= best->capacity;
    h.kept.erase(best);
    return true;
}

// Keeps a freed block for reuse, or frees it; the caller holds the mutex.
void keepOrFree(Heap& h, std::uint8_t* data, std::size_t capacity) {
    if (!kKeepBlocks || capacity < kKeptMinBytes || capacity > kKeptMaxBytes) {
        std::free(data);
        return;
    }
    while (!h.kept.empty() && (h.keptBytes + capacity > kKeptMaxBytes || h.kept.size() >= kKeptMaxBlocks)) {
        std::free(h.kept.front().data);
        h.keptBytes -= h.kept.front().capacity;
        h.kept.erase(h.kept.begin());
    }
    try {
        h.kept.push_back({data, capacity});
    } catch (const std::bad_alloc&) {
        std::free(data);
        return;
    }
    h.keptBytes += capacity;
}

BlockHandle allocate(std::size_t size, bool clear) {
    Heap& h = heap();
    std::lock_guard lock(h.mutex);
    if (size > kMaxBlockSize || !allocationAllowed(h)) return kNullBlock;
    KeptBlock block{nullptr, size ? size : 1};
    if (takeKept(h, size, block)) {
        if (clear) std::memset(block.data, 0, size);
    } else {
        block.data = static_cast<std::uint8_t*>(clear ? std::calloc(block.capacity, 1) : std::malloc(block.capacity));
    }
    std::uint8_t* data = block.data;
    if (!data) return kNullBlock;
    std::uint32_t index;
    if (!h.freeSlots.empty()) {
        index = h.freeSlots.back();
        h.freeSlots.pop_back();
    } else {
        if (h.slots.size() >= kMaxSlots) {
            keepOrFree(h, data, block.capacity);
            return kNullBlock;
        }
        h.slots.emplace_back();
        index = static_cast<std::uint32_t>(h.slots.size());
    }
    Slot& s = h.slots[index - 1];
    s.data = data;
    s.size = size;
    s.capacity = block.capacity;
    s.locks = 0;
    s.live = true;
    ++h.live;
    return (std::uint32_t{s.generation} << kSlotBits) | index;
}

}  // namespace

BlockHandle allocBlock(std::size_t size) { return allocate(size, true); }

BlockHandle allocBlockForOverwrite(std::size_t size) { return allocate(size, false); }

void faultInForWrite(void* data, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    // Below this the faults are few; above, one call stands for a fault per page, each of which
    // enters the kernel on its own.
    constexpr std::size_t kLeast = std::size_t{256} << 10;
    if (bytes < kLeast) return;
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (at + page - 1) / page * page;
    const std::uintptr_t to = (at + bytes) / page * page;
    if (to <= from) return;
    // Memory the heap hands out again is present already, and walking its pages costs a read
    // that need not wait: a range whose first page is present is taken as such.
    unsigned char first = 0;
    if (::mincore(reinterpret_cast<void*>(from), 1, &first) == 0 && (first & 1)) return;
    (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

BlockHandle reallocBlock(BlockHandle handle, std::size_t newSize) {
    Heap& h = heap();
    std::lock_guard lock(h.mutex);
    Slot* s = findSlot(h, handle);
    if (!s) {
        reportMisuse(h, "reallocate of an unknown block", handle);
        return kNullBlock;
    }
    if (newSize > kMaxBlockSize || !allocationAllowed(h)) return kNullBlock;
    // Room already there serves, unless most of it would go unused.
    if (newSize > s->capacity || newSize < s->capacity / 2) {
        auto* data = static_cast<std::uint8_t*>(std::realloc(s->data, newSize ? newSize : 1));
        if (!data) return kNullBlock;
        s->data = data;
        s->capacity = newSize ? newSize : 1;
    }
    if (newSize > s->size) std::memset(s->data + s->size, 0, newSize - s->size);
    s->size = newSize;
    return handle;
}

void freeBlock(BlockHandle handle) {
    if (handle == kNullBlock) return;
    Heap& h = heap();
    std::lock_guard lock(h.mutex);
    Slot* s = findSlot(h, handle);
    if (!s) {
        reportMisuse(h, "free of an unknown or freed block", handle);
        return;
    }
    keepOrFree(h, s->data, s->capacity);
    s->data = nullptr;
    s->size = 0;
    s->capacity = 0;
    s->locks = 0;
    s->live = false;
    // Generation 0 is skipped: every handle is at least 1 << 24, so small integers read from a
    // damaged block never pass as handles.
    s->generation = static_cast<std::uint8_t>(s->generation == 255 ? 1 : s->generation + 1);
    h.freeSlots.push_back(handle & kSlotMask);
    --h.live;
}

std::uint8_t* lockBlock(BlockHandle handle) {
    Heap& h = heap();
    std::lock_guard lock(h.mutex);
    Slot* s = findSlot(h, handle);
    if (!s) {
        if (handle != kNullBlock) reportMisuse(h, "lock of an unknown block", handle);
        return nullptr;
    }
    ++s->locks;
    return s->data;
}

bool unlockBlock(BlockHandle handle) {
    Heap& h = heap();
    std::lock_guard lock(h.mutex);
    Slot* s = findSlot(h, handle);
    if (!s) {
        reportMisuse(h, "unlock of an unknown block", handle);
        return false;
    }
    if (s->locks == 0) {
        reportMisuse(h, "unlock of an unlocked block", handle);
        return false;
    }
    return --s->locks > 0;
}

std::size_t blockSize(BlockHandle handle) {
    Heap& h = heap();
    std::lock_guard lock(h.mutex);
    Slot* s = findSlot(h, handle);
    return s ? s->size : 0;
}

unsigned blockLockCount(BlockHandle handle) {
    Heap& h = heap();
    std::lock_guard lock(h.mutex);
    Slot* s = findSlot(h, handle);
    return s ? s->locks : 0;
}

bool isLiveBlock(BlockHandle handle) {
    Heap& h = heap();
    std::lock_guard lock(h.mutex);
    return findSlot(h, handle) != nullptr;
}

std::size_t liveBlockCount() {
    Heap& h = heap();
    std::lock_guard lock(h.mutex);
    return h.live;
}

void setMisuseHandler(MisuseHandler handler) {
    Heap& h = heap();
    std::lock_guard lock(h.mutex);
    h.misuse = std::move(handler);
}

void failBlockAllocationsAfter(long allocations) {
    Heap& h = heap();
    std::lock_guard lock(h.mutex);
    h.failAfter = allocations < 0 ? -1 : allocations;
}

}  // namespace platform
