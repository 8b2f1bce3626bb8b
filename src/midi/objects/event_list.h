// CEventList: an ordered, doubly linked list of object pointers whose nodes live in one movable
// memory block and are addressed by keys instead of pointers.
//
// Tracks keep their events in one, the sequence its selection and its undo and redo lists. A key
// stays valid while the block moves, grows or is unlocked, so events are named by track and key
// wherever the name must outlive a pointer. Entry k of the block holds {object, next key,
// previous key}; key 0 is "none" and entry 0 is never used. An entry with a null object is free;
// free entries up to the high-water key form a second doubly linked list through the same fields.
//
// The list stores pointers only: the owner creates and deletes the objects. Every operation
// locks the block only when it is not already locked, so a walk under CEventList::Lock (or a
// ListLock) costs no locking per step.
#pragma once

#include <cstdint>

#include "midi/objects/midi_types.h"
#include "platform/memory_blocks.h"

namespace midi {

class CMidiObject;

class CEventList {
public:
    static constexpr std::uint32_t kFirstBlockEntries = 1000;
    // Most entries a block may hold (entry 0 included): keys stay below 2^24.
    static constexpr std::uint32_t kMaxCapacity = 0xFFFFFE;

    // `capacityLimit` caps growth (at most kMaxCapacity); a list that reaches it refuses keys.
    explicit CEventList(std::uint32_t capacityLimit = kMaxCapacity);
    ~CEventList() { Release(); }
    CEventList(const CEventList&) = delete;
    CEventList& operator=(const CEventList&) = delete;
    CEventList(CEventList&& other) noexcept;
    CEventList& operator=(CEventList&& other) noexcept;

    // Reading.
    CMidiObject* GetFirstEvent() const;
    CMidiObject* GetLastEvent() const;
    // The object at *key, then *key moves to the next (forward) or previous entry. Null, with
    // *key unchanged, for key 0 or a key above the high-water key.
    CMidiObject* StepEvent(ListKey& key, bool forward) const {
        if (m_locked && key != kNoKey && key <= m_highWater) {  // a walk under a lock
            const Entry& e = m_locked[key];
            key = forward ? e.next() : e.prev();
            return e.object();
        }
        return stepUnlocked(key, forward);
    }
    CMidiObject* GetAt(ListKey key) const {  // null for a free or invalid key
        if (m_locked && key != kNoKey && key <= m_highWater) return m_locked[key].object();
        return getAtUnlocked(key);
    }
    // Under a lock these cost no call: walks of a whole track use them per event.
    ListKey GetNext(ListKey key) const {
        if (m_locked && key != kNoKey && key <= m_highWater) return m_locked[key].next();
        return getNextUnlocked(key);
    }
    ListKey GetPrevious(ListKey key) const {
        if (m_locked && key != kNoKey && key <= m_highWater) return m_locked[key].prev();
        return getPreviousUnlocked(key);
    }
    // Starts loading the entry into the cache, for a caller about to read several entries far
    // apart: their loads then overlap instead of waiting one after the other. Only under a lock.
    void PrefetchEntry(ListKey key) const {
        if (m_locked && key != kNoKey && key <= m_highWater) __builtin_prefetch(m_locked + key);
    }
    ListKey GetFirstKey() const { return m_first; }
    ListKey GetLastKey() const { return m_last; }
    bool IsEmpty() const { return m_first == kNoKey; }

    // Adding; each returns the new key, 0 when no key could be had (the list is then unchanged).
    ListKey AddFirst(CMidiObject* object);
    ListKey AddLast(CMidiObject* object);
    // An anchor that is a free key or above the high-water key gets nothing linked (answer 0).
    ListKey InsertBefore(ListKey before, CMidiObject* object);  // before 0: at the end
    ListKey InsertAfter(ListKey after, CMidiObject* object);    // after 0: at the front
    // Stores under that very key: a free key or one above the high-water key is allocated and
    // linked at the end; an occupied entry takes the object in place without relinking.
    ListKey SetAt(ListKey key, CMidiObject* object);
    // Links `count` objects, objectAt(0) .. objectAt(count - 1), in that order before `before`
    // (0: at the end) under the consecutive keys first .. first + count - 1, and returns first. A
    // run of fresh keys needs a list without free keys and room for all of them (Reserve):
    // otherwise nothing is linked and the answer is 0. The objects must not be null.
    template <class ObjectAt>
    ListKey InsertRunBefore(ListKey before, std::uint32_t count, ObjectAt&& objectAt);
    // Writes a run of objects straight into fresh entries behind the high-water key and links it
    // at the end of the list in one step (a track read from a file); see below.
    class RunWriter;

    // Relinking in front of / behind another key (0: at the end / at the front). Nothing happens
    // when the entry already stands there. Returns the key; 0 for key 0, a free key or one above
    // the high-water key, and for an anchor that is free.
    ListKey MoveBefore(ListKey before, ListKey key);
    ListKey MoveAfter(ListKey after, ListKey key);

    // Unlinks the entry and frees its key; returns the object that was stored (null for a free key).
    CMidiObject* Remove(ListKey key);
    CMidiObject* PopLast();

    // Block.
    // Makes room for `entries` entries (entry 0 included) at once, so a list filled in one go
    // (a track read from a file) does not grow step by step. False when the block cannot grow.
    bool Reserve(std::uint32_t entries);
    // Counted lock for a walk; locking is not a change of the list. The nested ones (every
    // operation under a caller's lock) only count, without a call.
    void Lock() const {
        if (m_locked) ++m_lockCount;
        else lockFirst();
    }
    void Unlock() const {
        if (m_lockCount > 1) --m_lockCount;
        else unlockLast();
    }
    void Free();     // unlock, free the block, empty the list
    void Release();  // unlock and free the block (the header keeps its values)
    void Clear();    // forget everything without freeing (the block must already be gone)

    // Bookkeeping, for tests and diagnostics.
    std::uint32_t GetCapacity() const { return m_capacity; }
    std::uint32_t GetUsedCount() const { return m_used; }
    std::uint32_t GetFreeCount() const { return m_freeCount; }
    ListKey GetHighWaterKey() const { return m_highWater; }
    ListKey GetFreeHead() const { return m_freeHead; }
    bool HasBlock() const { return m_block != platform::kNullBlock; }

private:
    // {object, next key, previous key} in 12 bytes instead of a plain struct's 16: each note of
    // a file takes an entry, and these 4 bytes are a twelfth of what a note holds. Keys take 24
    // bits; an object's address, 8-byte aligned and below 2^51 as user-space addresses are, takes
    // the other 48 as address / 8. An entry with a null object is free.
    class Entry {
    public:
        Entry() = default;
        Entry(CMidiObject* object, ListKey next, ListKey prev) : m_next(next), m_prev(prev) { setObject(object); }

        CMidiObject* object() const {
            const std::uint64_t bits = std::uint64_t{m_high} << 16 | (m_prev >> 24) << 8 | m_next >> 24;
            return reinterpret_cast<CMidiObject*>(static_cast<std::uintptr_t>(bits << kAlignBits));
        }
        ListKey next() const { return m_next & kKeyMask; }
        ListKey prev() const { return m_prev & kKeyMask; }
        void setNext(ListKey key) { m_next = (m_next & ~kKeyMask) | key; }
        void setPrev(ListKey key) { m_prev = (m_prev & ~kKeyMask) | key; }
        void setLinks(ListKey next, ListKey prev) {
            setNext(next);
            setPrev(prev);
        }
        void setObject(CMidiObject* object) {
            const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(object));
            if (address & kUnpackable) [[unlikely]]
                unpackableObject();
            const std::uint64_t bits = address >> kAlignBits;
            m_next = (m_next & kKeyMask) | static_cast<std::uint32_t>(bits & 0xFF) << 24;
            m_prev = (m_prev & kKeyMask) | static_cast<std::uint32_t>(bits >> 8 & 0xFF) << 24;
            m_high = static_cast<std::uint32_t>(bits >> 16);
        }

    private:
        static constexpr std::uint32_t kKeyMask = 0xFFFFFF;
        static constexpr unsigned kAlignBits = 3;
        // Address bits an entry cannot hold: below the alignment and above 2^51.
        static constexpr std::uint64_t kUnpackable = ~(((std::uint64_t{1} << 51) - 1) & ~std::uint64_t{7});
        [[noreturn]] static void unpackableObject();

        std::uint32_t m_next = 0;  // next key; object bits 0-7 on top
        std::uint32_t m_prev = 0;  // previous key; object bits 8-15 on top
        std::uint32_t m_high = 0;  // object bits 16-47
    };
    static_assert(sizeof(Entry) == 12);
    class Access;

    Entry* entries() const { return m_locked; }
    void lockFirst() const;
    void unlockLast() const;
    CMidiObject* stepUnlocked(ListKey& key, bool forward) const;
    CMidiObject* getAtUnlocked(ListKey key) const;
    ListKey getNextUnlocked(ListKey key) const;
    ListKey getPreviousUnlocked(ListKey key) const;
    bool createBlock(std::uint32_t entries);
    bool growTo(std::uint32_t minCapacity);
    ListKey allocateKey();
    ListKey allocateKeyAt(ListKey key);
    bool takeFreeKey(ListKey key);
    bool addFreeKey(ListKey key);
    void releaseKey(ListKey key);
    void linkBefore(ListKey before, ListKey key);
    void linkAfter(ListKey after, ListKey key);
    void unlink(ListKey key);
    bool isAnchor(ListKey key) const;
    ListKey move(ListKey anchor, ListKey key, bool before);

    platform::BlockHandle m_block = platform::kNullBlock;
    mutable Entry* m_locked = nullptr;
    ListKey m_first = 0;
    ListKey m_last = 0;
    ListKey m_freeHead = 0;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_used = 0;
    std::uint32_t m_freeCount = 0;
    ListKey m_highWater = 0;
    mutable std::uint32_t m_lockCount = 0;
    std::uint32_t m_capacityLimit = kMaxCapacity;
};

template <class ObjectAt>
ListKey CEventList::InsertRunBefore(ListKey before, std::uint32_t count, ObjectAt&& objectAt) {
    if (count == 0 || m_freeHead != kNoKey || before > m_highWater ||
        std::uint64_t{m_highWater} + count >= m_capacity)
        return kNoKey;
    Lock();
    if (!m_locked) {
        Unlock();
        return kNoKey;
    }
    Entry* e = m_locked;
    const ListKey first = m_highWater + 1;
    const ListKey last = m_highWater + count;
    const ListKey prev = before == kNoKey ? m_last : e[before].prev();
    for (ListKey key = first; key <= last; ++key) e[key] = {objectAt(key - first), key + 1, key - 1};
    e[first].setPrev(prev);
    e[last].setNext(before);
    if (prev != kNoKey) e[prev].setNext(first);
    else m_first = first;
    if (before != kNoKey) e[before].setPrev(last);
    else m_last = last;
    m_highWater = last;
    m_used += count;
    Unlock();
    return first;
}

// Each entry is written once, linked behind the one before as it comes, and nothing passes over
// the run afterwards: a file's events go straight from the reader into the list. The list itself
// stays unchanged (and locked) until Commit links the run behind its last entry. A block made or
// grown for the run is not cleared first: no entry is read before it is written.
class CEventList::RunWriter {
public:
    // Makes room for `expected` entries; a run may grow past them. Not ok() (nothing can be
    // pushed) for a list with free keys, as a run takes fresh keys only, or without memory.
    RunWriter(CEventList& list, std::uint32_t expected);
    // Leaves a run not committed out of the list; its objects stay the caller's.
    ~RunWriter();
    RunWriter(const RunWriter&) = delete;
    RunWriter& operator=(const RunWriter&) = delete;

    bool ok() const { return m_hand.entries != nullptr; }

    // The writing state. A loop that puts many entries holds a copy in locals (Hold) and gives it
    // back (Restore) before the run is used otherwise: the writer's own fields would be read
    // again after every entry, as each store into an entry may, for the compiler, change them.
    struct Hand {
        Entry* entries = nullptr;
        ListKey next = kNoKey;
        ListKey end = kNoKey;  // the block's capacity, or the end of its pages made present so far
        ListKey tail = kNoKey;
        ListKey free = kNoKey;  // dropped keys, linked through their entries' next
        std::uint32_t count = 0;
    };
    Hand Hold() const { return m_hand; }
    void Restore(const Hand& hand) { m_hand = hand; }

    // The key for the next entry, to be given to Put at once; 0 when the list can take no more.
    // Keys of dropped entries are handed out again first.
    ListKey TakeKey() { return TakeKey(m_hand); }
    ListKey TakeKey(Hand& h) {
        if (const ListKey key = h.free) {
            h.free = h.entries[key].next();
            return key;
        }
        if (h.next == h.end) [[unlikely]] {
            m_hand = h;
            const bool grown = grow();
            h = m_hand;
            if (!grown) return kNoKey;
        }
        return h.next++;
    }
    // Stores the object under the key just taken, behind the run's last entry. Entry 0, which
    // the list never uses, stands in for the list's last entry until Commit.
    void Put(ListKey key, CMidiObject* object) { Put(m_hand, key, object); }
    static void Put(Hand& h, ListKey key, CMidiObject* object) {
        Entry* e = h.entries;
        e[key] = {object, kNoKey, h.tail};
        e[h.tail].setNext(key);
        h.tail = key;
        ++h.count;
    }
    // Moves the run's entry `key` in front of its entry `before`.
    static void MoveBefore(Hand& h, ListKey before, ListKey key) {
        Entry* e = h.entries;
        unlink(h, key);
        const ListKey beforePrev = e[before].prev();
        e[key].setLinks(before, beforePrev);
        e[beforePrev].setNext(key);
        e[before].setPrev(key);
    }
    void MoveBefore(ListKey before, ListKey key) { MoveBefore(m_hand, before, key); }
    // The key, 0 when the list can take no more (the object stays the caller's).
    ListKey Push(CMidiObject* object) {
        const ListKey key = TakeKey();
        if (key != kNoKey) Put(key, object);
        return key;
    }
    // Takes a pushed object out of the run again; it is the caller's again.
    void Drop(ListKey key) {
        unlink(m_hand, key);
        m_hand.entries[key] = {nullptr, m_hand.free, kNoKey};
        m_hand.free = key;
        --m_hand.count;
    }
    // The objects of the run, in order (for a caller that gives up the run).
    template <class Each>
    void ForEach(Each&& each) const {
        if (!ok() || m_committed) return;
        const Entry* e = m_hand.entries;
        for (ListKey key = e[0].next(); key != kNoKey; key = e[key].next()) each(e[key].object());
    }
    // Links the run at the end of the list; how many entries it holds. Keys dropped and not
    // handed out again become free keys of the list.
    std::uint32_t Commit();

private:
    bool grow();
    // Takes entry `key` out of the run's links, its own links left as they were.
    static void unlink(Hand& h, ListKey key) {
        Entry* e = h.entries;
        const ListKey next = e[key].next();
        const ListKey prev = e[key].prev();
        e[prev].setNext(next);
        if (key == h.tail) h.tail = prev;
        else e[next].setPrev(prev);
    }

    CEventList& m_list;
    Hand m_hand;
    Entry m_entryZero{};  // as the list had it
    ListKey m_first = kNoKey;
    bool m_faultIn = false;  // a fresh block: its pages are made present a stretch at a time
    std::uint32_t m_capacityBefore = 0;
    bool m_committed = false;
};

// Holds a list locked for a walk.
class ListLock {
public:
    explicit ListLock(const CEventList& list) : m_list(list) { m_list.Lock(); }
    ~ListLock() { m_list.Unlock(); }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    const CEventList& m_list;
};

}  // namespace midi
