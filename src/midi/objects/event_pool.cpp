#include "midi/objects/event_pool.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define QV_EVENT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_EVENT_POOL 0
#endif
#endif
#ifndef QV_EVENT_POOL
#define QV_EVENT_POOL 1
#endif

namespace midi {
namespace {

#if QV_EVENT_POOL
// Each block starts with an 8-byte header holding its size class (0: taken from the general
// heap), so a block can be released without its size. Blocks are 8-byte aligned, which is all
// event classes need (see event_pool.h); the narrow header and granule keep a note at 80 bytes
// instead of 96, and a large file's events touch that much less fresh memory.
constexpr std::size_t kHeader = 8;
constexpr std::size_t kGranule = 8;
constexpr std::size_t kClasses = 32;  // blocks of up to 256 bytes
// Slabs of 2 MB, aligned so the system may back each with one huge page: a large file's events
// then fault in a few hundred pages instead of tens of thousands.
constexpr std::size_t kSlabBytes = 2 * 1024 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// Slabs are never freed, so a block may be released on another thread than the one that took it:
// it simply joins that thread's free list.
class Slabs {
public:
    unsigned char* take() {
        auto* slab = static_cast<unsigned char*>(std::aligned_alloc(kSlabBytes, kSlabBytes));
        if (!slab) return nullptr;
#ifdef MADV_HUGEPAGE
        ::madvise(slab, kSlabBytes, MADV_HUGEPAGE);
#endif
        std::lock_guard lock(m_mutex);
        try {
            m_slabs.push_back(slab);
        } catch (const std::bad_alloc&) {
            std::free(slab);
            return nullptr;
        }
        return slab;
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
        const std::size_t cls = (size + kGranule - 1) / kGranule;
        if (cls == 0 || cls > kClasses) return fromHeap(size);
        FreeBlock*& head = m_free[cls - 1];
        if (!head && !refill(cls)) return nullptr;
        FreeBlock* block = head;
        head = block->next;
        auto* base = reinterpret_cast<unsigned char*>(block);
        *reinterpret_cast<std::size_t*>(base) = cls;
        return base + kHeader;
    }
    void release(void* memory) {
        auto* base = static_cast<unsigned char*>(memory) - kHeader;
        const std::size_t cls = *reinterpret_cast<std::size_t*>(base);
        if (cls == 0) {
            std::free(base);
            return;
        }
        auto* block = reinterpret_cast<FreeBlock*>(base);
        block->next = m_free[cls - 1];
        m_free[cls - 1] = block;
    }

private:
    static void* fromHeap(std::size_t size) {
        auto* base = static_cast<unsigned char*>(std::malloc(size + kHeader));
        if (!base) return nullptr;
        *reinterpret_cast<std::size_t*>(base) = 0;
        return base + kHeader;
    }
    bool refill(std::size_t cls) {
        const std::size_t blockBytes = kHeader + cls * kGranule;
        unsigned char* slab = slabs().take();
        if (!slab) return false;
        FreeBlock*& head = m_free[cls - 1];
        // Linked so that blocks are handed out in address order.
        for (std::size_t at = (kSlabBytes / blockBytes - 1) * blockBytes;; at -= blockBytes) {
            auto* block = reinterpret_cast<FreeBlock*>(slab + at);
            block->next = head;
            head = block;
            if (at == 0) break;
        }
        return true;
    }

    std::array<FreeBlock*, kClasses> m_free{};
};

Pool& pool() {
    // Per thread, so that no lock is taken per event; a thread's free blocks stay in the slabs
    // when it ends.
    thread_local Pool p;
    return p;
}
#endif

}  // namespace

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

void releaseEventMemory(void* memory) noexcept {
    if (!memory) return;
#if QV_EVENT_POOL
    pool().release(memory);
#else
    ::operator delete(memory);
#endif
}

}  // namespace midi
