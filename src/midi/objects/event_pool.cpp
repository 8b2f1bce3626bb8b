#include "midi/objects/event_pool.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace midi {
namespace {

#if QV_EVENT_POOL
// Size classes of 8 bytes; the class of a block follows from the size its owner gives back.
constexpr std::size_t kGranule = 8;
constexpr std::size_t kClasses = 32;  // blocks of up to 256 bytes
// Slabs of 2 MB, aligned so the system may back each with one huge page: a large file's events
// then fault in a few hundred pages instead of tens of thousands. A class's first slab keeps
// small pages, so a class with a handful of events (a file's End of Track events) holds a few
// pages, not 2 MB. Each slab serves one class, which its first granule records for the release
// that comes without a size.
constexpr std::size_t kSlabBytes = 2 * 1024 * 1024;
constexpr std::size_t kSlabHeader = kGranule;

using event_pool_detail::ClassBlocks;

std::size_t classOf(std::size_t size) { return (size + kGranule - 1) / kGranule; }

// Slabs are never freed, so a block may be released on another thread than the one that took it:
// it simply joins that thread's free list.
class Slabs {
public:
    unsigned char* take(std::size_t cls, bool hugePages) {
        auto* slab = static_cast<unsigned char*>(std::aligned_alloc(kSlabBytes, kSlabBytes));
        if (!slab) return nullptr;
#ifdef MADV_HUGEPAGE
        if (hugePages) ::madvise(slab, kSlabBytes, MADV_HUGEPAGE);
#else
        (void)hugePages;
#endif
        *reinterpret_cast<std::size_t*>(slab) = cls;
        std::lock_guard lock(m_mutex);
        try {
            m_slabs.push_back(slab);
        } catch (const std::bad_alloc&) {
            std::free(slab);
            return nullptr;
        }
        return slab;
    }
    // The class of the slab that holds the block; 0 when no slab does (a block of the heap).
    std::size_t classOfBlock(const void* memory) {
        const auto at = reinterpret_cast<std::uintptr_t>(memory);
        const auto* slab = reinterpret_cast<const unsigned char*>(at - at % kSlabBytes);
        std::lock_guard lock(m_mutex);
        for (const unsigned char* s : m_slabs)
            if (s == slab) return *reinterpret_cast<const std::size_t*>(slab);
        return 0;
    }

private:
    std::mutex m_mutex;
    std::vector<unsigned char*> m_slabs;  // kept for the life of the process
};

Slabs& slabs() {
    static Slabs* s = new Slabs;  // never destroyed: events may outlive static destruction
    return *s;
}

class Pool {
public:
    void* allocate(std::size_t size) {
        const std::size_t cls = classOf(size);
        if (cls == 0 || cls > kClasses) return fromHeap(size);
        ClassBlocks& blocks = m_blocks[cls - 1];
        m_use.blockBytes += cls * kGranule;
        if (void* block = blocks.free) {
            std::memcpy(&blocks.free, block, sizeof(void*));
            return block;
        }
        // Fresh blocks are cut from the slab in address order as they are asked for: the slab's
        // pages are first touched by the events themselves, and its unused end costs nothing.
        if (blocks.next == blocks.end && !refill(cls)) {
            m_use.blockBytes -= cls * kGranule;
            return nullptr;
        }
        void* block = blocks.next;
        blocks.next += cls * kGranule;
        return block;
    }
    void release(void* memory, std::size_t size) {
        const std::size_t cls = classOf(size);
        if (cls == 0 || cls > kClasses) {
            m_use.blockBytes -= size;
            std::free(memory);
            return;
        }
        std::memcpy(memory, &m_blocks[cls - 1].free, sizeof(void*));
        m_blocks[cls - 1].free = memory;
        m_use.blockBytes -= cls * kGranule;
    }
    EventPoolUse use() const { return m_use; }
    ClassBlocks* classBlocks(std::size_t size, std::size_t*& used) {
        const std::size_t cls = classOf(size);
        if (cls == 0 || cls > kClasses) return nullptr;
        used = &m_use.blockBytes;
        return &m_blocks[cls - 1];
    }
    void trim() {
        const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        for (std::size_t i = 0; i < kClasses; ++i) {
            const ClassBlocks& fresh = m_blocks[i];
            const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(fresh.next) + page - 1) / page * page;
            const auto end = reinterpret_cast<std::uintptr_t>(fresh.end) / page * page;
            // The pages read as zeros when touched again; fresh blocks need no content.
            // Blocks are cut in address order, so a slab once trimmed has no touched page there.
            if (m_trimmed[i] || !fresh.next || from >= end) continue;
            ::madvise(reinterpret_cast<void*>(from), end - from, MADV_DONTNEED);
            m_trimmed[i] = true;
        }
    }

private:
    void* fromHeap(std::size_t size) {
        void* block = std::malloc(size == 0 ? 1 : size);
        if (block) m_use.blockBytes += size;
        return block;
    }
    bool refill(std::size_t cls) {
        const std::size_t blockBytes = cls * kGranule;
        unsigned char* slab = slabs().take(cls, m_slabCount[cls - 1] > 0);
        if (!slab) return false;
        ++m_slabCount[cls - 1];
        m_use.slabBytes += kSlabBytes;
        const std::size_t count = (kSlabBytes - kSlabHeader) / blockBytes;
        m_blocks[cls - 1].next = slab + kSlabHeader;
        m_blocks[cls - 1].end = slab + kSlabHeader + count * blockBytes;
        m_trimmed[cls - 1] = false;
        return true;
    }

    std::array<ClassBlocks, kClasses> m_blocks{};
    std::array<bool, kClasses> m_trimmed{};  // the newest slab's untouched end was given back
    std::array<std::size_t, kClasses> m_slabCount{};
    EventPoolUse m_use;
};

Pool& pool() {
    // Per thread, so that no lock is taken per event; a thread's free blocks stay in the slabs
    // when it ends.
    thread_local constinit Pool p;  // constant-initialised: no guard on each access
    return p;
}
#endif

}  // namespace

#if QV_EVENT_POOL
event_pool_detail::ClassBlocks* event_pool_detail::classBlocks(std::size_t size, std::size_t*& used) noexcept {
    return pool().classBlocks(size, used);
}
#endif

void* allocateEventMemory(std::size_t size, const std::nothrow_t&) noexcept {
#if QV_EVENT_POOL
    return pool().allocate(size);
#else
    return ::operator new(size, std::nothrow);
#endif
}

void* allocateEventMemory(std::size_t size) {
    if (void* p = allocateEventMemory(size, std::nothrow)) return p;
    throw std::bad_alloc();
}

void releaseEventMemory(void* memory, std::size_t size) noexcept {
    if (!memory) return;
#if QV_EVENT_POOL
    pool().release(memory, size);
#else
    (void)size;  // clang builds without sized deallocation
    ::operator delete(memory);
#endif
}

void releaseEventMemory(void* memory) noexcept {
    if (!memory) return;
#if QV_EVENT_POOL
    // A block of the heap is freed without being counted off: its size is not known here.
    if (const std::size_t cls = slabs().classOfBlock(memory)) pool().release(memory, cls * kGranule);
    else std::free(memory);
#else
    ::operator delete(memory);
#endif
}

void trimEventMemory() noexcept {
#if QV_EVENT_POOL
    pool().trim();
#endif
}

EventPoolUse eventPoolUse() noexcept {
#if QV_EVENT_POOL
    return pool().use();
#else
    return {};
#endif
}

}  // namespace midi
