/*
 * Serves chunks from one process-wide arena under its mutex. A request first reuses a returned
 * chunk of the same rounded size, else cuts one from the current region. Nothing is stored with a
 * chunk, so its size must be passed again on return.
 */
#include "midi/objects/index_memory.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include <sys/mman.h>

namespace midi {
namespace {

constexpr std::size_t kRegionBytes = std::size_t{2} << 20;
constexpr std::size_t kAlign = 64;

struct Arena {
    std::mutex mutex;
    unsigned char* region = nullptr;
    // Starts as if full, so the first request makes a region before the null pointer is used.
    std::size_t used = kRegionBytes;
    std::vector<std::pair<std::size_t, std::vector<void*>>> freeBySize;
};

Arena& arena() {
    static Arena* a = new Arena;  // never destroyed: pools may give chunks back at exit
    return *a;
}

}  // namespace

void* takeIndexChunk(std::size_t bytes) {
    // 100 bytes become 128; offsets stay multiples of 64, which keeps each chunk aligned within
    // the aligned region.
    bytes = (bytes + kAlign - 1) / kAlign * kAlign;
    if (bytes > kRegionBytes) throw std::bad_alloc();
    Arena& a = arena();
    std::lock_guard lock(a.mutex);
    for (auto& [size, chunks] : a.freeBySize) {
        if (size != bytes || chunks.empty()) continue;
        void* chunk = chunks.back();
        chunks.pop_back();
        return chunk;
    }
    // What is left of the old region is abandoned, since only the newest one is cut from.
    if (kRegionBytes - a.used < bytes) {
        auto* region = static_cast<unsigned char*>(std::aligned_alloc(kRegionBytes, kRegionBytes));
        if (!region) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        ::madvise(region, kRegionBytes, MADV_HUGEPAGE);  // a refusal leaves small pages, which work
#endif
        a.region = region;
        a.used = 0;
    }
    void* chunk = a.region + a.used;
    a.used += bytes;
    return chunk;
}

void giveIndexChunk(void* chunk, std::size_t bytes) noexcept {
    bytes = (bytes + kAlign - 1) / kAlign * kAlign;
    Arena& a = arena();
    std::lock_guard lock(a.mutex);
    try {
        for (auto& [size, chunks] : a.freeBySize) {
            if (size != bytes) continue;
            chunks.push_back(chunk);
            return;
        }
        // First return of this size: later requests that round to it find the list.
        a.freeBySize.emplace_back(bytes, std::vector<void*>{chunk});
    } catch (const std::bad_alloc&) {
        // Without room to note it the chunk is lost to the pools; nothing else uses it.
    }
}

}  // namespace midi
