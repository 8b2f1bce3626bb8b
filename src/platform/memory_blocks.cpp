#include "platform/memory_blocks.h"

#include <algorithm>
#include <atomic>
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
    std::uint8_t* data = nullptr;  // malloc'd or mapped; never null for a live block
    std::size_t size = 0;
    std::size_t capacity = 0;  // of data: a kept block may be larger than asked
    unsigned locks = 0;
    std::uint8_t generation = 1;
    bool live = false;
    bool mapped = false;  // data is a mapping of its own on huge pages
    BlockPages pages = BlockPages::Small;
};

// Huge pages for blocks that ask for them: from kHugeMinBytes on, a block wastes at most as much
// room as it uses. Sanitizer builds keep every block on the heap, where reads out of it are caught.
constexpr bool kHugeBlocks = !QV_ADDRESS_SANITIZER;
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugeMinBytes = std::size_t{1} << 20;
constexpr std::size_t kSmallPage = 4096;

// The room of a mapped block of `size` bytes: whole huge pages, and past the first one a
// remainder under half a huge page on small pages, so that a block just past a huge page does
// not take nearly two.
std::size_t hugeRoom(std::size_t size) {
    const std::size_t whole = size / kHugePage * kHugePage;
    const std::size_t rest = size - whole;
    if (rest == 0) return size;
    if (whole == 0 || rest >= kHugePage / 2) return whole + kHugePage;
    return whole + (rest + kSmallPage - 1) / kSmallPage * kSmallPage;
}

// A fresh mapping (zero-filled) aligned to a huge page and asked to be backed by huge pages;
// null when the system refuses it.
std::uint8_t* mapHuge(std::size_t bytes) {
    void* raw = ::mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) ::munmap(raw, aligned - start);
    if (const std::size_t after = start + bytes + kHugePage - (aligned + bytes); after > 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), after);
    auto* data = reinterpret_cast<std::uint8_t*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(data, bytes, MADV_HUGEPAGE);  // a refusal leaves small pages, which work
#endif
    return data;
}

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
    bool mapped;
};

void release(const KeptBlock& block) {
    if (block.mapped) ::munmap(block.data, block.capacity);
    else std::free(block.data);
}

// The heap's lock. A track's event list locks its block around each placement (a large build
// millions of times), nearly always with no other thread about: taken free, this lock is one
// atomic exchange inline each way, where a pthread mutex costs a call of a few dozen instructions.
// A thread that finds it taken sleeps on the word until the holder's unlock wakes it.
class HeapMutex {
public:
    void lock() {
        int seen = kFree;
        if (!m_state.compare_exchange_strong(seen, kLocked, std::memory_order_acquire)) lockContended(seen);
    }
    void unlock() {
        if (m_state.exchange(kFree, std::memory_order_release) == kLockedWaiters) m_state.notify_one();
    }

private:
    static constexpr int kFree = 0;
    static constexpr int kLocked = 1;
    static constexpr int kLockedWaiters = 2;  // the holder wakes one sleeper on unlock

    [[gnu::noinline]] void lockContended(int seen) {
        if (seen != kLockedWaiters) seen = m_state.exchange(kLockedWaiters, std::memory_order_acquire);
        while (seen != kFree) {
            m_state.wait(kLockedWaiters, std::memory_order_relaxed);
            seen = m_state.exchange(kLockedWaiters, std::memory_order_acquire);
        }
    }

    std::atomic<int> m_state{kFree};
};

struct Heap {
    HeapMutex mutex;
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

// A kept block of the kind asked for that holds `size` without wasting more than half as much
// again (a mapped one: more than a new mapping would); the caller holds the mutex.
bool takeKept(Heap& h, std::size_t size, bool mapped, KeptBlock& out) {
    if (size < kKeptMinBytes) return false;
    auto best = h.kept.end();
    for (auto it = h.kept.begin(); it != h.kept.end(); ++it)
        if (it->mapped == mapped && it->capacity >= size &&
            (mapped ? it->capacity <= hugeRoom(size) : it->capacity - size <= size / 2) &&
            (best == h.kept.end() || it->capacity < best->capacity))
            best = it;
    if (best == h.kept.end()) return false;
    out = *best;
    h.keptBytes -= best->capacity;
    h.kept.erase(best);
    return true;
}

// Keeps a freed block for reuse, or frees it; the caller holds the mutex.
void keepOrFree(Heap& h, const KeptBlock& block) {
    if (!kKeepBlocks || block.capacity < kKeptMinBytes || block.capacity > kKeptMaxBytes) {
        release(block);
        return;
    }
    while (!h.kept.empty() && (h.keptBytes + block.capacity > kKeptMaxBytes || h.kept.size() >= kKeptMaxBlocks)) {
        release(h.kept.front());
        h.keptBytes -= h.kept.front().capacity;
        h.kept.erase(h.kept.begin());
    }
    try {
        h.kept.push_back(block);
    } catch (const std::bad_alloc&) {
        release(block);
        return;
    }
    h.keptBytes += block.capacity;
}

bool wantsMapping(BlockPages pages, std::size_t size) {
    return kHugeBlocks && pages == BlockPages::HugeWhenLarge && size >= kHugeMinBytes;
}

// Room for `size` bytes of a block of that kind, kept or new; zero-filled with `clear`. Null data
// when memory is short. The caller holds the mutex.
KeptBlock takeRoom(Heap& h, std::size_t size, BlockPages pages, bool clear) {
    const bool mapped = wantsMapping(pages, size);
    KeptBlock block{nullptr, size ? size : 1, false};
    if (takeKept(h, size, mapped, block)) {
        if (clear) std::memset(block.data, 0, size);
        return block;
    }
    if (mapped) {
        const std::size_t room = hugeRoom(size);
        if (std::uint8_t* data = mapHuge(room)) return {data, room, true};  // fresh: zero-filled
    }
    block.data = static_cast<std::uint8_t*>(clear ? std::calloc(block.capacity, 1) : std::malloc(block.capacity));
    return block;
}

BlockHandle allocate(std::size_t size, bool clear, BlockPages pages) {
    Heap& h = heap();
    std::lock_guard lock(h.mutex);
    if (size > kMaxBlockSize || !allocationAllowed(h)) return kNullBlock;
    const KeptBlock block = takeRoom(h, size, pages, clear);
    std::uint8_t* data = block.data;
    if (!data) return kNullBlock;
    std::uint32_t index;
    if (!h.freeSlots.empty()) {
        index = h.freeSlots.back();
        h.freeSlots.pop_back();
    } else {
        if (h.slots.size() >= kMaxSlots) {
            keepOrFree(h, block);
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
    s.mapped = block.mapped;
    s.pages = pages;
    ++h.live;
    return (std::uint32_t{s.generation} << kSlotBits) | index;
}

}  // namespace

BlockHandle allocBlock(std::size_t size, BlockPages pages) { return allocate(size, true, pages); }

BlockHandle allocBlockForOverwrite(std::size_t size, BlockPages pages) { return allocate(size, false, pages); }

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

namespace {

BlockHandle reallocate(BlockHandle handle, std::size_t newSize, const BlockPages* pages) {
    Heap& h = heap();
    std::lock_guard lock(h.mutex);
    Slot* s = findSlot(h, handle);
    if (!s) {
        reportMisuse(h, "reallocate of an unknown block", handle);
        return kNullBlock;
    }
    if (newSize > kMaxBlockSize || !allocationAllowed(h)) return kNullBlock;
    const BlockPages kind = pages ? *pages : s->pages;
    // Room already there serves, unless most of it would go unused. A block going onto or off huge
    // pages moves into room of the other kind.
    const bool mapped = wantsMapping(kind, newSize);
    if (mapped || s->mapped) {
        if (mapped != s->mapped || newSize > s->capacity || newSize < s->capacity / 2) {
            const KeptBlock room = takeRoom(h, newSize, kind, false);
            if (!room.data) return kNullBlock;
            std::memcpy(room.data, s->data, std::min(s->size, newSize));
            keepOrFree(h, {s->data, s->capacity, s->mapped});
            s->data = room.data;
            s->capacity = room.capacity;
            s->mapped = room.mapped;
        }
    } else if (newSize > s->capacity || newSize < s->capacity / 2) {
        auto* data = static_cast<std::uint8_t*>(std::realloc(s->data, newSize ? newSize : 1));
        if (!data) return kNullBlock;
        s->data = data;
        s->capacity = newSize ? newSize : 1;
    }
    if (newSize > s->size) std::memset(s->data + s->size, 0, newSize - s->size);
    s->size = newSize;
    s->pages = kind;
    return handle;
}

}  // namespace

BlockHandle reallocBlock(BlockHandle handle, std::size_t newSize) { return reallocate(handle, newSize, nullptr); }

BlockHandle reallocBlock(BlockHandle handle, std::size_t newSize, BlockPages pages) {
    return reallocate(handle, newSize, &pages);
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
    keepOrFree(h, {s->data, s->capacity, s->mapped});
    s->data = nullptr;
    s->size = 0;
    s->capacity = 0;
    s->locks = 0;
    s->live = false;
    s->mapped = false;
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
