#include "midi/objects/event_list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/block_for_overwrite.h"

namespace midi {

void CEventList::Entry::unpackableObject() {
    // Objects come from new and are at least pointer-aligned; no supported system maps user
    // memory at or above 2^51 unless asked to.
    std::fputs("event list: an object address that no list entry can hold\n", stderr);
    std::abort();
}

// A list that grows by steps (notes placed one by one) has its entries read at random, each
// placement checking those next to its place: on small pages nearly every such read also missed
// the address translation. Its block goes onto huge pages once large, for room it mostly holds
// spare anyway; a block made to a known size (a track read from a file) keeps small pages.
constexpr platform::BlockPages kGrownPages = platform::BlockPages::HugeWhenLarge;

// Locks the block for one operation unless it is locked already.
class CEventList::Access {
public:
    explicit Access(const CEventList& list) : m_list(list) {
        if (!m_list.m_locked && m_list.m_block != platform::kNullBlock) {
            m_list.m_locked = reinterpret_cast<Entry*>(platform::lockBlock(m_list.m_block));
            m_own = m_list.m_locked != nullptr;
        }
    }
    ~Access() {
        if (m_own && m_list.m_locked) {
            platform::unlockBlock(m_list.m_block);
            m_list.m_locked = nullptr;
        }
    }
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    bool ok() const { return m_list.m_locked != nullptr; }

private:
    const CEventList& m_list;
    bool m_own = false;
};

CEventList::CEventList(std::uint32_t capacityLimit)
    : m_capacityLimit(std::clamp<std::uint32_t>(capacityLimit, 2, kMaxCapacity)) {}

CEventList::CEventList(CEventList&& o) noexcept { *this = std::move(o); }

CEventList& CEventList::operator=(CEventList&& o) noexcept {
    if (this == &o) return *this;
    Release();
    m_block = std::exchange(o.m_block, platform::kNullBlock);
    m_locked = std::exchange(o.m_locked, nullptr);
    m_first = std::exchange(o.m_first, 0);
    m_last = std::exchange(o.m_last, 0);
    m_freeHead = std::exchange(o.m_freeHead, 0);
    m_capacity = std::exchange(o.m_capacity, 0);
    m_used = std::exchange(o.m_used, 0);
    m_freeCount = std::exchange(o.m_freeCount, 0);
    m_highWater = std::exchange(o.m_highWater, 0);
    m_lockCount = std::exchange(o.m_lockCount, 0);
    m_capacityLimit = o.m_capacityLimit;
    return *this;
}

// ---- reading ----

CMidiObject* CEventList::GetFirstEvent() const { return GetAt(m_first); }
CMidiObject* CEventList::GetLastEvent() const { return GetAt(m_last); }

CMidiObject* CEventList::getAtUnlocked(ListKey key) const {
    if (key == kNoKey || key > m_highWater) return nullptr;
    Access a(*this);
    return a.ok() ? entries()[key].object() : nullptr;
}

ListKey CEventList::getNextUnlocked(ListKey key) const {
    if (key == kNoKey || key > m_highWater) return kNoKey;
    Access a(*this);
    return a.ok() ? entries()[key].next() : kNoKey;
}

ListKey CEventList::getPreviousUnlocked(ListKey key) const {
    if (key == kNoKey || key > m_highWater) return kNoKey;
    Access a(*this);
    return a.ok() ? entries()[key].prev() : kNoKey;
}

CMidiObject* CEventList::stepUnlocked(ListKey& key, bool forward) const {
    if (key == kNoKey || key > m_highWater) return nullptr;
    Access a(*this);
    if (!a.ok()) return nullptr;
    const Entry& e = entries()[key];
    key = forward ? e.next() : e.prev();
    return e.object();
}

// ---- block and keys ----

bool CEventList::createBlock(std::uint32_t entries) {
    // A second attempt stands in for compacting memory before giving up.
    for (int attempt = 0; attempt < 2 && m_block == platform::kNullBlock; ++attempt)
        m_block = platform::allocBlock(std::size_t{entries} * sizeof(Entry));
    if (m_block == platform::kNullBlock) return false;
    m_capacity = entries;
    return true;
}

bool CEventList::Reserve(std::uint32_t entries) {
    // A list without a block gets one of the full size at once: growing the first block would
    // copy it and clear the new part in a second pass over fresh memory.
    if (m_block == platform::kNullBlock && entries > kFirstBlockEntries && entries <= m_capacityLimit)
        return createBlock(entries) || (createBlock(kFirstBlockEntries) && growTo(entries));
    if (m_block == platform::kNullBlock && !createBlock(kFirstBlockEntries)) return false;
    if (entries <= m_capacity) return true;
    // A list that is not locked moves into a fresh block of the full size for the same reason:
    // only its used entries are copied.
    if (!m_locked && entries <= m_capacityLimit && platform::blockLockCount(m_block) == 0) {
        // Reserves that come in small steps (a run appended per measure) grow the list as
        // insertions do, so that each step does not copy the whole list again.
        entries = std::max<std::uint32_t>(entries, std::uint32_t(std::min<std::uint64_t>(
                                                       std::uint64_t{m_capacity} * 150 / 100, m_capacityLimit)));
        const platform::BlockHandle fresh = platform::allocBlock(std::size_t{entries} * sizeof(Entry), kGrownPages);
        if (fresh != platform::kNullBlock) {
            const std::uint8_t* from = platform::lockBlock(m_block);
            std::uint8_t* to = platform::lockBlock(fresh);
            if (from && to) {
                const std::size_t used = std::min<std::size_t>(std::size_t{m_highWater} + 1, m_capacity);
                std::memcpy(to, from, used * sizeof(Entry));
                platform::unlockBlock(m_block);
                platform::unlockBlock(fresh);
                platform::freeBlock(m_block);
                m_block = fresh;
                m_capacity = entries;
                return true;
            }
            if (from) platform::unlockBlock(m_block);
            if (to) platform::unlockBlock(fresh);
            platform::freeBlock(fresh);
        }
    }
    return growTo(std::min(entries, m_capacityLimit));
}

bool CEventList::growTo(std::uint32_t minCapacity) {
    if (m_capacity >= m_capacityLimit || minCapacity > m_capacityLimit) return false;
    std::uint64_t wanted = m_capacity;
    while (wanted < minCapacity) wanted = std::max<std::uint64_t>(wanted * 150 / 100, wanted + 1);
    auto newCapacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, m_capacityLimit));
    // The block may move: drop the lock for the resize and take it again afterwards.
    const bool wasLocked = m_locked != nullptr;
    if (wasLocked) {
        platform::unlockBlock(m_block);
        m_locked = nullptr;
    }
    bool ok = false;
    for (int attempt = 0; attempt < 2 && !ok; ++attempt)
        ok = platform::reallocBlock(m_block, std::size_t{newCapacity} * sizeof(Entry), kGrownPages) != platform::kNullBlock;
    if (ok) m_capacity = newCapacity;
    if (wasLocked) m_locked = reinterpret_cast<Entry*>(platform::lockBlock(m_block));
    return ok;
}

ListKey CEventList::allocateKey() {
    if (m_block == platform::kNullBlock && !createBlock(kFirstBlockEntries)) return kNoKey;
    Access a(*this);
    if (!a.ok()) return kNoKey;
    ListKey key;
    if (m_freeHead != kNoKey) {
        key = m_freeHead;
        takeFreeKey(key);
    } else {
        if (m_highWater + 1 >= m_capacity && !growTo(m_capacity + 1)) return kNoKey;
        key = ++m_highWater;
        entries()[key] = {nullptr, 0, 0};
    }
    ++m_used;
    return key;
}

ListKey CEventList::allocateKeyAt(ListKey key) {
    if (key == kNoKey) return kNoKey;
    if (m_block == platform::kNullBlock && !createBlock(kFirstBlockEntries)) return kNoKey;
    Access a(*this);
    if (!a.ok()) return kNoKey;
    if (key <= m_highWater) {
        if (entries()[key].object() || !takeFreeKey(key)) return kNoKey;
    } else {
        if (key >= m_capacity && !growTo(key + 1)) return kNoKey;
        if (!addFreeKey(key) || !takeFreeKey(key)) return kNoKey;
    }
    ++m_used;
    return key;
}

bool CEventList::takeFreeKey(ListKey key) {
    if (key == kNoKey || key > m_highWater) key = m_freeHead;
    if (key == kNoKey) return false;
    Entry* e = entries();
    if (e[key].object()) return false;
    const ListKey next = e[key].next();
    const ListKey prev = e[key].prev();
    if (prev) e[prev].setNext(next);
    else m_freeHead = next;
    if (next) e[next].setPrev(prev);
    e[key].setLinks(0, 0);
    --m_freeCount;
    return true;
}

bool CEventList::addFreeKey(ListKey key) {
    if (key == kNoKey || key >= m_capacity) return false;
    Entry* e = entries();
    // Keys between the high-water key and this one join the free list first, in rising order, so
    // the one just below `key` is handed out first afterwards.
    for (ListKey k = m_highWater + 1; k <= key; ++k) {
        e[k] = {nullptr, m_freeHead, 0};
        if (m_freeHead) e[m_freeHead].setPrev(k);
        m_freeHead = k;
        ++m_freeCount;
    }
    if (key > m_highWater) {
        m_highWater = key;
        return true;
    }
    e[key] = {nullptr, m_freeHead, 0};
    if (m_freeHead) e[m_freeHead].setPrev(key);
    m_freeHead = key;
    ++m_freeCount;
    return true;
}

void CEventList::releaseKey(ListKey key) {
    Entry* e = entries();
    e[key].setObject(nullptr);
    --m_used;
    if (key != m_highWater) {
        addFreeKey(key);
        return;
    }
    e[key] = {nullptr, 0, 0};
    --m_highWater;
    // Empty entries now on top leave the free list, so no key above the high-water key is free.
    while (m_highWater != kNoKey && !e[m_highWater].object()) {
        takeFreeKey(m_highWater);
        e[m_highWater] = {nullptr, 0, 0};
        --m_highWater;
    }
}

// ---- linking ----

void CEventList::linkBefore(ListKey before, ListKey key) {
    Entry* e = entries();
    if (before == kNoKey) {
        e[key].setPrev(m_last);
        e[key].setNext(0);
        if (m_last) e[m_last].setNext(key);
        else m_first = key;
        m_last = key;
        return;
    }
    const ListKey prev = e[before].prev();
    e[key].setPrev(prev);
    e[key].setNext(before);
    e[before].setPrev(key);
    if (prev) e[prev].setNext(key);
    else m_first = key;
}

void CEventList::linkAfter(ListKey after, ListKey key) {
    Entry* e = entries();
    if (after == kNoKey) {
        e[key].setNext(m_first);
        e[key].setPrev(0);
        if (m_first) e[m_first].setPrev(key);
        else m_last = key;
        m_first = key;
        return;
    }
    const ListKey next = e[after].next();
    e[key].setNext(next);
    e[key].setPrev(after);
    e[after].setNext(key);
    if (next) e[next].setPrev(key);
    else m_last = key;
}

void CEventList::unlink(ListKey key) {
    Entry* e = entries();
    const ListKey next = e[key].next();
    const ListKey prev = e[key].prev();
    if (prev) e[prev].setNext(next);
    else m_first = next;
    if (next) e[next].setPrev(prev);
    else m_last = prev;
    e[key].setLinks(0, 0);
}

// ---- adding ----

// Key 0 or an entry in the walk: a free entry's links are those of the free list, and it may be
// the very key handed out next.
bool CEventList::isAnchor(ListKey key) const {
    if (key == kNoKey) return true;
    if (key > m_highWater) return false;
    Access a(*this);
    return a.ok() && entries()[key].object() != nullptr;
}

ListKey CEventList::AddFirst(CMidiObject* object) { return InsertAfter(kNoKey, object); }
ListKey CEventList::AddLast(CMidiObject* object) { return InsertBefore(kNoKey, object); }

ListKey CEventList::InsertBefore(ListKey before, CMidiObject* object) {
    if (!object || !isAnchor(before)) return kNoKey;
    ListKey key = allocateKey();
    if (key == kNoKey) return kNoKey;
    Access a(*this);
    entries()[key].setObject(object);
    linkBefore(before, key);
    return key;
}

ListKey CEventList::InsertAfter(ListKey after, CMidiObject* object) {
    // Under a caller's lock with no free key and room behind the high-water key, as a track
    // placing notes one by one mostly is: the anchor check and the key allocation below, without
    // their calls and block accesses.
    if (Entry* e = m_locked; e && object && m_freeHead == kNoKey && m_highWater + 1 < m_capacity &&
                             (after == kNoKey || (after <= m_highWater && e[after].object()))) {
        const ListKey key = ++m_highWater;
        e[key] = {nullptr, 0, 0};
        e[key].setObject(object);
        ++m_used;
        linkAfter(after, key);
        return key;
    }
    if (!object || !isAnchor(after)) return kNoKey;
    ListKey key = allocateKey();
    if (key == kNoKey) return kNoKey;
    Access a(*this);
    entries()[key].setObject(object);
    linkAfter(after, key);
    return key;
}

ListKey CEventList::SetAt(ListKey key, CMidiObject* object) {
    if (!object || key == kNoKey || key >= m_capacityLimit) return kNoKey;
    if (key <= m_highWater) {
        Access a(*this);
        if (a.ok() && entries()[key].object()) {
            entries()[key].setObject(object);
            return key;
        }
    }
    if (allocateKeyAt(key) == kNoKey) return kNoKey;
    Access a(*this);
    entries()[key].setObject(object);
    linkBefore(kNoKey, key);
    return key;
}

// ---- moving and removing ----

ListKey CEventList::MoveBefore(ListKey before, ListKey key) { return move(before, key, true); }
ListKey CEventList::MoveAfter(ListKey after, ListKey key) { return move(after, key, false); }

// A free entry is not moved: linking it would put an entry without object into the walk. Nor is
// anything linked next to a free entry: its links belong to the free list, and following them
// would join the two lists.
ListKey CEventList::move(ListKey anchor, ListKey key, bool before) {
    if (key == kNoKey || key > m_highWater || anchor > m_highWater || anchor == key) return kNoKey;
    Access a(*this);
    if (!a.ok()) return kNoKey;
    const Entry& e = entries()[key];
    if (!e.object() || (anchor != kNoKey && !entries()[anchor].object())) return kNoKey;
    const bool inPlace = before ? (anchor == kNoKey ? m_last == key : e.next() == anchor)
                                : (anchor == kNoKey ? m_first == key : e.prev() == anchor);
    if (inPlace) return key;
    unlink(key);
    if (before) linkBefore(anchor, key);
    else linkAfter(anchor, key);
    return key;
}

CMidiObject* CEventList::Remove(ListKey key) {
    if (key == kNoKey || key > m_highWater) return nullptr;
    Access a(*this);
    if (!a.ok()) return nullptr;
    CMidiObject* object = entries()[key].object();
    if (!object) return nullptr;
    unlink(key);
    releaseKey(key);
    return object;
}

CMidiObject* CEventList::PopLast() { return Remove(m_last); }

// ---- runs written in place ----

CEventList::RunWriter::RunWriter(CEventList& list, std::uint32_t expected) : m_list(list) {
    if (list.m_freeHead != kNoKey) return;
    m_capacityBefore = list.m_capacity;
    const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        std::uint64_t{list.m_highWater} + 1 + std::max<std::uint32_t>(expected, 1), list.m_capacityLimit));
    if (list.m_block == platform::kNullBlock) {
        for (int attempt = 0; attempt < 2 && list.m_block == platform::kNullBlock; ++attempt)
            list.m_block = platform::allocBlockForOverwrite(std::size_t{wanted} * sizeof(Entry));
        if (list.m_block == platform::kNullBlock) return;
        list.m_capacity = wanted;
    } else if (wanted > list.m_capacity) {
        (void)list.Reserve(wanted);  // short of memory the run starts in the room there is
    }
    list.Lock();
    if (!list.m_locked) {
        list.Unlock();
        return;
    }
    m_hand.entries = list.m_locked;
    if (m_capacityBefore > 0) m_entryZero = m_hand.entries[0];  // a fresh block holds anything there
    m_hand.entries[0] = {nullptr, kNoKey, kNoKey};
    m_first = m_hand.next = list.m_highWater + 1;
    m_hand.end = list.m_capacity;
    // The first writes of a fresh block's pages each entered the kernel on their own; they are made
    // present ahead of the run instead, a stretch at a time, so that room the run leaves unused is
    // not made present.
    m_faultIn = m_capacityBefore == 0;
    if (m_faultIn) m_hand.end = m_hand.next;
}

CEventList::RunWriter::~RunWriter() {
    if (!ok()) return;
    if (!m_committed) m_hand.entries[0] = m_entryZero;
    m_list.Unlock();
    // The room made for the run and left unused goes back, so the list holds what a list filled
    // by Reserve to its size would hold.
    const std::uint32_t kept = std::max(m_list.m_highWater + 1, m_capacityBefore);
    if (m_list.m_lockCount > 0 || kept >= m_list.m_capacity) return;
    if (m_list.m_highWater == kNoKey && m_capacityBefore == 0) {
        m_list.Free();
        return;
    }
    if (platform::reallocBlock(m_list.m_block, std::size_t{kept} * sizeof(Entry)) != platform::kNullBlock)
        m_list.m_capacity = kept;
}

bool CEventList::RunWriter::grow() {
    if (m_faultIn && m_hand.end < m_list.m_capacity) {
        constexpr std::uint32_t kStretch = (std::uint32_t{1} << 20) / sizeof(Entry);
        const std::uint32_t end = m_list.m_capacity - m_hand.end > kStretch ? m_hand.end + kStretch : m_list.m_capacity;
        platform::faultInForWrite(m_hand.entries + m_hand.end, std::size_t{end - m_hand.end} * sizeof(Entry));
        m_hand.end = end;
        return true;
    }
    if (!m_list.growTo(m_hand.end + 1)) return false;
    if (!m_list.m_locked) {  // not to be expected: the block was locked before
        m_hand.end = m_hand.next;
        return false;
    }
    m_hand.entries = m_list.m_locked;
    m_hand.end = m_list.m_capacity;
    return true;
}

std::uint32_t CEventList::RunWriter::Commit() {
    if (!ok() || m_committed) return 0;
    m_committed = true;
    Entry* e = m_hand.entries;
    const ListKey head = e[0].next();
    e[0] = m_entryZero;
    if (head == kNoKey) return 0;
    e[head].setPrev(m_list.m_last);
    if (m_list.m_last != kNoKey) e[m_list.m_last].setNext(head);
    else m_list.m_first = head;
    m_list.m_last = m_hand.tail;
    // Dropped keys on top of the run stay above the high-water key; the others become free keys.
    ListKey top = m_hand.next - 1;
    while (!e[top].object()) --top;  // the run holds an object
    m_list.m_highWater = top;
    m_list.m_used += m_hand.count;
    for (ListKey key = m_hand.free; key != kNoKey;) {
        const ListKey next = e[key].next();
        if (key < top) m_list.addFreeKey(key);
        key = next;
    }
    return m_hand.count;
}

// ---- block ----

void CEventList::lockFirst() const {
    if (m_block == platform::kNullBlock) return;
    if (!m_locked) m_locked = reinterpret_cast<Entry*>(platform::lockBlock(m_block));
    ++m_lockCount;
}

void CEventList::unlockLast() const {
    if (m_lockCount == 0) return;
    if (--m_lockCount == 0 && m_locked) {
        platform::unlockBlock(m_block);
        m_locked = nullptr;
    }
}

void CEventList::Release() {
    if (m_block == platform::kNullBlock) return;
    if (m_locked) platform::unlockBlock(m_block);
    m_locked = nullptr;
    m_lockCount = 0;
    platform::freeBlock(m_block);
    m_block = platform::kNullBlock;
}

void CEventList::Free() {
    Release();
    Clear();
}

void CEventList::Clear() {
    m_block = platform::kNullBlock;
    m_locked = nullptr;
    m_first = m_last = m_freeHead = 0;
    m_capacity = m_used = m_freeCount = 0;
    m_highWater = 0;
    m_lockCount = 0;
}

}  // namespace midi
