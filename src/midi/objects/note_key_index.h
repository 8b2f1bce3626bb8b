// The notes of one track by key and channel slot, so that settling the overlaps of a new note
// looks only at the notes of its own key instead of walking every event within the track's
// longest note.
//
// Each key and slot has its note events (note-ons and note-offs) in list order, which in a track
// in time order is tick order with the list deciding between events of one tick. The index is
// built from the list when first asked and then follows the track's list operations; the track
// also tells it when a stored note changes key or slot. It is a hint all the same: every note an
// answer rests on is checked against the event (stored, same key and slot, same tick), and a
// failed check drops the index, so the caller walks the list instead.
#pragma once

#include <cstdint>
#include <vector>

#include "midi/objects/key_table.h"
#include "midi/objects/leaf_pool.h"
#include "midi/objects/midi_types.h"

namespace midi {

class CEventList;
class CMidiNote;

class NoteKeyIndex {
public:
    NoteKeyIndex() = default;
    NoteKeyIndex(const NoteKeyIndex&) = delete;
    NoteKeyIndex& operator=(const NoteKeyIndex&) = delete;

    // After `key` was linked or its content changed in place / before it is unlinked or moved.
    void onLinked(const CEventList& list, ListKey key);
    void onUnlinking(ListKey key);
    // The note's tick changes in place to `tick`: unless it stays, the note leaves its run until
    // the track places it again.
    void onTimeChanging(ListKey key, std::int32_t tick);
    // Forgets everything (a track filled without the list operations); built again when asked.
    void reset();
    // A note that may be stored somewhere changed key or slot without its track being found:
    // every index is built again before it answers.
    static void noteUnfollowedChange();

    // The note-ons whose overlaps with `added` (a stored, paired note-on) are to be settled, in
    // the order a walk of the list finds them: walking back from `added`, the note-ons of its
    // tick and the nearest earlier note of its key and slot when that is a note-on, none earlier
    // than `earliest`; then forward, the note-ons that start before `end`. False when the index
    // cannot answer (the list is not in time order, or a note changed behind its back).
    bool overlapCandidates(const CEventList& list, const CMidiNote& added, std::int64_t earliest,
                           std::int32_t end, std::vector<CMidiNote*>& out);

    // Starts loading the list entry of the nearest note of the key and slot of `note` before
    // `tick`, which settling the overlaps of a note there reads, and answers its key (kNoKey
    // when there is none or the index is not built). A hint only: nothing changes.
    ListKey prefetchEarlier(const CEventList& list, const CMidiNote& note, std::int32_t tick) const;
    // Starts loading the record of the key and slot of `note`, which names its leaf bounds. A hint.
    void prefetchRun(const CMidiNote& note) const;
    // Starts loading the leaf bounds of the key and slot of `note`, which the search below reads:
    // asked first, they arrive while other searches run. A hint only.
    void prefetchHeads(const CMidiNote& note) const;
    // Starts loading, whole, the leaf of the key and slot of `note` that holds `tick`, which the
    // search above, the insertions of the note and its overlaps read. A hint only.
    void prefetchLeaf(const CMidiNote& note, std::int32_t tick) const;

    std::size_t buildCount() const { return m_builds; }

private:
    struct Entry {
        std::int32_t tick;
        ListKey key;
    };
    // Entries of one key and slot, sorted, in leaves of at most kLeafEntries with each leaf's
    // last tick in one array and its head beside it: insertion moves at most a leaf. The leaves
    // of all keys live in one pool, where a leaf keeps its slot while it lives, so a search reads
    // the ticks, one head and then the leaf without a pointer of its own between them.
    static constexpr std::size_t kLeafEntries = 32;
    struct Leaf {
        Entry entries[kLeafEntries + 1];  // one over while an insertion waits for its split
    };
    using Pool = LeafPool<Leaf>;
    class KeyRun {
    public:
        struct Pos {
            std::size_t leaf;
            std::size_t index;
        };
        void attach(Pool& pool) { m_pool = &pool; }
        bool valid(Pos p) const { return p.leaf < m_heads.size(); }
        const Entry& at(Pos p) const { return entriesOf(m_heads[p.leaf])[p.index]; }
        Pos lowerBound(std::int32_t tick) const;
        void prefetchHeads() const;
        void prefetchLeaf(std::int32_t tick) const;
        Pos find(std::int32_t tick, ListKey key) const;
        bool next(Pos& p) const;
        bool previous(Pos& p) const;
        void insertAt(Pos p, Entry e);
        void eraseAt(Pos p);
        const Entry* last() const {
            return m_heads.empty() ? nullptr : &entriesOf(m_heads.back())[m_heads.back().size - 1];
        }
        void append(Entry e) { insertAt({m_heads.size(), 0}, e); }

    private:
        // One word, so that a run's heads take as few lines as its ticks. A track holds fewer
        // than 2^24 entries, so fewer leaves.
        struct Head {
            std::uint32_t leaf : 26;  // pool slot
            std::uint32_t size : 6;   // never 0
        };
        static_assert(kLeafEntries + 1 < 64);
        Entry* entriesOf(const Head& head) const { return (*m_pool)[head.leaf].entries; }
        std::size_t leafFor(std::int32_t tick) const;
        void insertHead(std::size_t i, std::int32_t lastTick, Head head);
        void eraseHead(std::size_t i);

        // Each leaf's last tick, rising, and beside it the leaf's head: a run's ticks and heads
        // are a few lines each, loaded together before the search instead of one after another.
        std::vector<std::int32_t> m_lastTicks;
        std::vector<Head> m_heads;
        Pool* m_pool = nullptr;
        // The leaf of the last search: a note-on is placed, then its note-off (mostly in the same
        // leaf), then its overlaps are looked up, and these need no search of the heads.
        mutable std::size_t m_lastLeaf = 0;
    };
    struct Place {
        std::int32_t tick = 0;
        std::uint16_t run = kNotIndexed;
    };
    static constexpr std::uint16_t kNotIndexed = 0xFFFF;
    static constexpr std::uint16_t kUnplaced = 0xFFFE;  // tick changed, not placed again yet
    static constexpr std::size_t kRuns = 16 * 128;  // slot << 7 | key

    static std::uint16_t runOf(const CMidiNote& note);
    bool build(const CEventList& list);
    void place(ListKey key, std::int32_t tick, std::uint16_t run);
    Place* placeOf(ListKey key) { return m_places.find(key); }
    void insertInListOrder(const CEventList& list, KeyRun& run, Entry e);

    std::vector<KeyRun> m_runs;  // empty while not built
    Pool m_pool;                 // the leaves of m_runs
    KeyTable<Place> m_places{Place{0, kNotIndexed}};
    std::size_t m_unplaced = 0;
    std::uint64_t m_generation = 0;  // of unfollowed changes, when built
    std::size_t m_builds = 0;
    std::size_t m_deferredQuestions = 0;  // after a failed build, questions answered by walking
};

}  // namespace midi
