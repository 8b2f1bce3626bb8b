#include "midi/objects/event_extras.h"

#include <algorithm>
#include <bit>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace midi::event_extras {

namespace detail {
constinit std::array<std::atomic<EventExtras*>, kMaxChunks> chunks{};
}  // namespace detail

namespace {

// Free records are marked in a map, a bit per record, and handed out a map word (64 records) at
// a time in index order from where the last search stopped. A score's rebuild frees every record
// of the old sequence and takes as many again: taken in index order, they are filled side by
// side, where a list of freed indexes would scatter them (a cache miss for every event made).
constexpr std::uint32_t kWordsPerChunk = kChunkRecords / 64;
constexpr std::uint32_t kMaxWords = kWordsPerChunk * kMaxChunks;

constinit std::array<std::atomic<std::atomic<std::uint64_t>*>, kMaxChunks> freeMaps{};

std::atomic<std::uint64_t>& mapWord(std::uint32_t word) {
    return freeMaps[word / kWordsPerChunk].load(std::memory_order_acquire)[word % kWordsPerChunk];
}

struct LocalCache;

// Chunks and their maps are made on demand and kept for the life of the process (events may
// outlive static destruction), as is the table.
struct Table {
    std::mutex mutex;
    std::uint32_t nextWord = 0;    // the lowest map word never handed out
    std::uint32_t searchWord = 0;  // where the next search of the maps starts
    std::vector<const LocalCache*> caches;  // of the threads that have used records, until they end
    std::int64_t retiredLive = 0;           // the counts of the threads that have ended
};

Table& table() {
    static Table* t = new Table;  // never destroyed, as the chunks
    return *t;
}

// Map words that may hold freed records: a release that marks a word's first bit adds one, a
// search that takes a word takes one off. Only a hint (the two may pass each other), so that a
// thread that only takes fresh records never searches.
constinit std::atomic<std::int64_t> markedWords{0};

// A thread's records to hand out: bit i free for the record base + i.
struct LocalCache {
    std::uint64_t free;
    std::uint32_t base;
    // Records given back and not yet marked, all of one map word: a track frees its events in
    // runs that were made together, so most runs need one locked mark.
    std::uint64_t released;
    std::uint32_t releasedWord;
    bool enrolled;  // listed in the table, for liveCount and for its records to go back
    bool closed;    // the thread is ending: records are taken and given back one by one
    // Records this thread took less those it gave back (negative when it frees others'). Only
    // its thread writes it, so no locked add: one would wait on every store still in flight.
    std::atomic<std::int64_t> live;

    void countLive(std::int64_t delta) noexcept {
        live.store(live.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    }
};

thread_local constinit LocalCache cache{};

// Marks records free; several of one word in one go.
void markFree(std::uint32_t word, std::uint64_t bits) noexcept {
    if (bits == 0) return;
    if (mapWord(word).fetch_or(bits, std::memory_order_release) == 0)
        markedWords.fetch_add(1, std::memory_order_relaxed);
}

void flushReleased(LocalCache& c) noexcept { markFree(c.releasedWord, std::exchange(c.released, 0)); }

// Takes the next marked word of the maps for the cache, searching once round from where the
// last search stopped; the caller holds the table's lock.
bool takeMarked(Table& t, LocalCache& c) {
    if (markedWords.load(std::memory_order_relaxed) <= 0 || t.nextWord == 0) return false;
    std::uint32_t word = t.searchWord < t.nextWord ? t.searchWord : 0;
    for (std::uint32_t looked = 0; looked < t.nextWord; ++looked) {
        std::atomic<std::uint64_t>& entry = mapWord(word);
        if (entry.load(std::memory_order_relaxed) != 0) {
            if (const std::uint64_t bits = entry.exchange(0, std::memory_order_acquire)) {
                markedWords.fetch_sub(1, std::memory_order_relaxed);
                c.free = bits;
                c.base = word * 64;
                t.searchWord = word + 1;
                return true;
            }
        }
        if (++word == t.nextWord) word = 0;
    }
    return false;
}

// Gives the cache a word of records: freed ones first, else fresh ones. Kept out of allocate,
// whose common path then saves no registers.
[[gnu::noinline]] bool refill(LocalCache& c) {
    flushReleased(c);
    Table& t = table();
    std::lock_guard lock(t.mutex);
    if (takeMarked(t, c)) return true;
    if (t.nextWord == kMaxWords) return false;
    const std::uint32_t word = t.nextWord;
    const std::uint32_t chunk = word / kWordsPerChunk;
    if (!detail::chunks[chunk].load(std::memory_order_relaxed)) {
        auto* records = new std::array<EventExtras, kChunkRecords>;
        auto* map = new (std::nothrow) std::array<std::atomic<std::uint64_t>, kWordsPerChunk>{};
        if (!map) {
            delete records;
            return false;
        }
        freeMaps[chunk].store(map->data(), std::memory_order_release);
        detail::chunks[chunk].store(records->data(), std::memory_order_release);
    }
    t.nextWord = word + 1;
    c.free = word == 0 ? ~std::uint64_t{1} : ~std::uint64_t{0};  // index 0 means "no record"
    c.base = word * 64;
    return true;
}

// Gives the cache back to the table when its thread ends; made when the thread enrols.
struct CacheCloser {
    bool used = false;
    ~CacheCloser() {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        markFree(cache.base / 64, std::exchange(cache.free, 0));
        flushReleased(cache);
        cache.closed = true;
        t.retiredLive += cache.live.load(std::memory_order_relaxed);
        cache.live.store(0, std::memory_order_relaxed);
        std::erase(t.caches, &cache);
    }
};
thread_local CacheCloser closer;

// A thread's first take or give-back lists its cache in the table.
[[gnu::noinline]] void enrol(LocalCache& c) {
    closer.used = true;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    t.caches.push_back(&c);
    c.enrolled = true;
}

// Once its thread's closer has run, the cache is no longer listed: counts go to the table.
[[gnu::noinline]] void countClosed(std::int64_t delta) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    t.retiredLive += delta;
}

}  // namespace

std::uint32_t allocate(const EventExtras& value) {
    LocalCache& c = cache;
    if (!c.enrolled && !c.closed) enrol(c);
    if (c.free == 0 && !refill(c)) throw std::bad_alloc();
    const std::uint32_t index = c.base + static_cast<std::uint32_t>(std::countr_zero(c.free));
    c.free &= c.free - 1;
    if (c.closed) {
        // Nothing may stay in a cache that no closer will empty again.
        markFree(c.base / 64, std::exchange(c.free, 0));
        countClosed(1);
    } else {
        c.countLive(1);
    }
    at(index) = value;
    return index;
}

void release(std::uint32_t index) noexcept {
    if (index == 0) return;
    LocalCache& c = cache;
    if (!c.enrolled && !c.closed) enrol(c);
    if (c.closed) {
        markFree(index / 64, std::uint64_t{1} << (index % 64));
        countClosed(-1);
        return;
    }
    if (c.released != 0 && c.releasedWord != index / 64) flushReleased(c);
    c.releasedWord = index / 64;
    c.released |= std::uint64_t{1} << (index % 64);
    c.countLive(-1);
}

std::uint32_t liveCount() noexcept {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    std::int64_t sum = t.retiredLive;
    for (const LocalCache* c : t.caches) sum += c->live.load(std::memory_order_relaxed);
    return static_cast<std::uint32_t>(sum);
}

}  // namespace midi::event_extras
