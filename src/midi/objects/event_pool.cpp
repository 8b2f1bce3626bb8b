#include "midi/objects/event_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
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
// pages, not 2 MB. Each slab serves one class, which its header records for the release that
// comes without a size; the header also holds the slab's free map (a bit per block, set while the
// block is free) and links the slabs of one class and thread.
constexpr std::size_t kSlabBytes = 2 * 1024 * 1024;
// Free-map words one claim reads at most while looking for freed blocks: 8 bytes of map per
// block a claim hands out.
constexpr std::size_t kWordsPerSearch = 64;

using event_pool_detail::ClassBlocks;

std::size_t classOf(std::size_t size) { return (size + kGranule - 1) / kGranule; }

struct SlabHeader {
    std::size_t cls;
    unsigned char* nextSlab;  // of the same class and thread
    // std::uint64_t freeMap[words] follows
};

struct SlabShape {
    std::size_t words;   // of the free map
    std::size_t blocks;  // after the header
    std::size_t headerBytes;
};

constexpr SlabShape computeShape(std::size_t cls) {
    const std::size_t bytes = cls * kGranule;
    std::size_t blocks = (kSlabBytes - sizeof(SlabHeader)) / bytes;
    std::size_t words = (blocks + 63) / 64;
    blocks = (kSlabBytes - sizeof(SlabHeader) - words * 8) / bytes;
    words = (blocks + 63) / 64;
    return {words, blocks, sizeof(SlabHeader) + words * 8};
}

constexpr auto kShapes = [] {
    std::array<SlabShape, kClasses + 1> shapes{};
    for (std::size_t cls = 1; cls <= kClasses; ++cls) shapes[cls] = computeShape(cls);
    return shapes;
}();

const SlabShape& shapeOf(std::size_t cls) { return kShapes[cls]; }

unsigned char* slabOf(const void* block) {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    return reinterpret_cast<unsigned char*>(at - at % kSlabBytes);
}

std::uint64_t* freeMapOf(unsigned char* slab) { return reinterpret_cast<std::uint64_t*>(slab + sizeof(SlabHeader)); }

// Slabs are never freed, so a block may be released on another thread than the one that took it:
// it goes back into its slab's free map, which its own thread reads when it looks for free blocks.
class Slabs {
public:
    unsigned char* take(std::size_t cls, bool hugePages) {
        auto* slab = static_cast<unsigned char*>(std::aligned_alloc(kSlabBytes, kSlabBytes));
        if (!slab) return nullptr;
#ifdef MADV_HUGEPAGE
        // A first slab is kept on small pages also where the heap it comes from asks for huge ones
        // (a program that reserves its heap so): one page of 2 MB zeroed for a handful of events.
        ::madvise(slab, kSlabBytes, hugePages ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#else
        (void)hugePages;
#endif
        auto* header = reinterpret_cast<SlabHeader*>(slab);
        header->cls = cls;
        header->nextSlab = nullptr;
        std::memset(freeMapOf(slab), 0, shapeOf(cls).words * 8);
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
        const unsigned char* slab = slabOf(memory);
        std::lock_guard lock(m_mutex);
        for (const unsigned char* s : m_slabs)
            if (s == slab) return reinterpret_cast<const SlabHeader*>(slab)->cls;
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
        if (!blocks.free && !claim(cls)) return nullptr;
        const std::uint64_t bits = blocks.free;
        blocks.free = bits & (bits - 1);
        m_use.blockBytes += cls * kGranule;
        return blocks.base + static_cast<std::size_t>(std::countr_zero(bits)) * cls * kGranule;
    }
    void release(void* memory, std::size_t size) {
        const std::size_t cls = classOf(size);
        if (cls == 0 || cls > kClasses) {
            m_use.blockBytes -= size;
            std::free(memory);
            return;
        }
        unsigned char* slab = slabOf(memory);
        const std::size_t bytes = cls * kGranule;
        const auto index = static_cast<std::size_t>(static_cast<unsigned char*>(memory) - slab - shapeOf(cls).headerBytes) / bytes;
        std::atomic_ref<std::uint64_t>(freeMapOf(slab)[index / 64]).fetch_or(std::uint64_t{1} << (index % 64), std::memory_order_release);
        ++m_released[cls - 1];
        m_searchedInVain[cls - 1] = 0;
        m_use.blockBytes -= bytes;
    }
    void expect(std::size_t size, std::size_t count) {
        const std::size_t cls = classOf(size);
        if (cls == 0 || cls > kClasses || m_slabCount[cls - 1] > 0) return;
        m_manyExpected[cls - 1] = count >= kSlabBytes / 2 / (cls * kGranule);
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
            // Blocks are claimed in address order, so a slab once trimmed has no touched page there.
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
    // Gives the class up to 64 blocks to hand out: freed ones first, found in the free maps in
    // address order from where the last search stopped, else fresh ones. While this thread has
    // given blocks back since, each claim reads a bounded stretch of the maps and the next one
    // goes on from there: a search over every slab per claim made each release cost a sweep of
    // all maps. Before a new slab is taken the maps are searched once round (blocks other threads
    // gave back are found then), so no slab is taken while one of the thread's own has room.
    bool claim(std::size_t cls) {
        ClassBlocks& blocks = m_blocks[cls - 1];
        if (m_released[cls - 1] > 0 && claimFreed(cls, kWordsPerSearch)) return true;
        if (blocks.next == blocks.end) {
            if (m_slabCount[cls - 1] > 0 && claimFreed(cls, (m_slabCount[cls - 1] + 1) * shapeOf(cls).words)) return true;
            if (!refill(cls)) return false;
        }
        const std::size_t bytes = cls * kGranule;
        const auto count = std::min<std::size_t>(64, static_cast<std::size_t>(blocks.end - blocks.next) / bytes);
        blocks.free = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
        blocks.base = blocks.next;
        blocks.next += count * bytes;
        return true;
    }
    // Reads up to `limit` words of the free maps from the search's place on, wrapping round.
    bool claimFreed(std::size_t cls, std::size_t limit) {
        const std::size_t i = cls - 1;
        const SlabShape shape = shapeOf(cls);
        const std::size_t bytes = cls * kGranule;
        unsigned char* slab = m_searchSlab[i] ? m_searchSlab[i] : m_firstSlab[i];
        std::size_t word = m_searchSlab[i] ? m_searchWord[i] : 0;
        std::size_t read = 0;
        while (slab && read < limit) {
            std::uint64_t* map = freeMapOf(slab);
            for (; word < shape.words && read < limit; ++word, ++read) {
                std::atomic_ref<std::uint64_t> entry(map[word]);
                if (entry.load(std::memory_order_relaxed) == 0) continue;
                const std::uint64_t bits = entry.exchange(0, std::memory_order_acquire);
                if (bits == 0) continue;
                m_blocks[i].free = bits;
                m_blocks[i].base = slab + shape.headerBytes + word * 64 * bytes;
                m_searchSlab[i] = slab;
                m_searchWord[i] = word + 1;
                m_searchedInVain[i] = 0;
                const auto found = static_cast<std::size_t>(std::popcount(bits));
                m_released[i] = m_released[i] > found ? m_released[i] - found : 0;
                return true;
            }
            if (word == shape.words) {
                auto* next = reinterpret_cast<SlabHeader*>(slab)->nextSlab;
                slab = next ? next : m_firstSlab[i];
                word = 0;
            }
        }
        m_searchSlab[i] = slab;
        m_searchWord[i] = word;
        // Once round since the last release without a find: nothing of this thread's is left.
        m_searchedInVain[i] += read;
        if (m_searchedInVain[i] >= m_slabCount[i] * shape.words) {
            m_released[i] = 0;
            m_searchedInVain[i] = 0;
        }
        return false;
    }
    bool refill(std::size_t cls) {
        const std::size_t i = cls - 1;
        unsigned char* slab = slabs().take(cls, m_slabCount[i] > 0 || m_manyExpected[i]);
        if (!slab) return false;
        if (m_lastSlab[i]) reinterpret_cast<SlabHeader*>(m_lastSlab[i])->nextSlab = slab;
        else m_firstSlab[i] = slab;
        m_lastSlab[i] = slab;
        ++m_slabCount[i];
        m_use.slabBytes += kSlabBytes;
        const SlabShape shape = shapeOf(cls);
        m_blocks[i].next = slab + shape.headerBytes;
        m_blocks[i].end = slab + shape.headerBytes + shape.blocks * cls * kGranule;
        m_trimmed[i] = false;
        return true;
    }

    std::array<ClassBlocks, kClasses> m_blocks{};
    std::array<bool, kClasses> m_manyExpected{};  // the first slab may take huge pages
    std::array<bool, kClasses> m_trimmed{};  // the newest slab's unclaimed end was given back
    std::array<std::size_t, kClasses> m_slabCount{};
    std::array<unsigned char*, kClasses> m_firstSlab{};
    std::array<unsigned char*, kClasses> m_lastSlab{};
    std::array<unsigned char*, kClasses> m_searchSlab{};  // where the next search of the free maps starts
    std::array<std::size_t, kClasses> m_searchWord{};
    std::array<std::size_t, kClasses> m_released{};  // blocks this thread gave back since the last search
    std::array<std::size_t, kClasses> m_searchedInVain{};  // map words read without a find since the last release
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

void expectEventBlocks(std::size_t size, std::size_t count) noexcept {
#if QV_EVENT_POOL
    pool().expect(size, count);
#else
    (void)size;
    (void)count;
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
