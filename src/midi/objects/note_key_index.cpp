/*
 * Keeps the notes of a track, on and off, sorted by tick in one run per slot and key, so that
 * possible overlaps of a new note are found without walking the whole list. A run is a row of
 * small leaves from a shared pool, with the last tick of each leaf held apart for searching. A
 * second table maps each list key to the run and tick it was filed under. The index is built at
 * the first overlap question and then follows linking, unlinking and time changes. Whenever it
 * disagrees with the list it is dropped, and a later question builds it again.
 */
#include "midi/objects/note_key_index.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "midi/objects/event_list.h"
#include "midi/objects/note_event.h"
#include "midi/objects/tick_search.h"
#include "midi/objects/track_order_index.h"

namespace midi {
namespace {

// Null both for a key without an event and for an event that is not a note.
const CMidiNote* noteAt(const CEventList& list, ListKey key) {
    auto* e = static_cast<const CMidiEvent*>(list.GetAt(key));
    return e ? e->AsNoteEvent() : nullptr;
}

// After a build found the list out of time order, this many questions per event of the track
// are answered by walking before the next try, so a track that stays out of order is not
// walked whole for every note.
constexpr std::size_t kEventsPerRetry = 16;

// Shared by all indexes: one unfollowed change makes each index built before it stale at its next
// question. Relaxed order is enough, as only the count itself is compared.
std::atomic<std::uint64_t> g_unfollowedChanges{0};

}  // namespace

void NoteKeyIndex::noteUnfollowedChange() { g_unfollowedChanges.fetch_add(1, std::memory_order_relaxed); }

// ---- one key's run ----

std::size_t NoteKeyIndex::KeyRun::leafFor(std::int32_t tick) const {
    // Finds the first leaf whose last tick is not before the given tick, or the leaf count when
    // there is none. With last ticks 480, 960 and 1440, tick 960 gives leaf 1 and tick 1500 gives
    // 3. The leaf of the previous search is tried first, which spares the search when questions
    // move through neighbouring ticks.
    std::size_t leaf = m_lastLeaf;
    const std::size_t n = m_lastTicks.size();
    if (leaf >= n || m_lastTicks[leaf] < tick || (leaf > 0 && m_lastTicks[leaf - 1] >= tick)) {
        leaf = ticksBefore<false>(m_lastTicks.data(), n, tick);
        m_lastLeaf = leaf;
    }
    return leaf;
}

// The two arrays are parallel, so each insertion or removal must touch both at the same index.
void NoteKeyIndex::KeyRun::insertHead(std::size_t i, std::int32_t lastTick, Head head) {
    m_lastTicks.insert(m_lastTicks.begin() + static_cast<std::ptrdiff_t>(i), lastTick);
    m_heads.insert(m_heads.begin() + static_cast<std::ptrdiff_t>(i), head);
}

void NoteKeyIndex::KeyRun::eraseHead(std::size_t i) {
    m_lastTicks.erase(m_lastTicks.begin() + static_cast<std::ptrdiff_t>(i));
    m_heads.erase(m_heads.begin() + static_cast<std::ptrdiff_t>(i));
}

NoteKeyIndex::KeyRun::Pos NoteKeyIndex::KeyRun::lowerBound(std::int32_t tick) const {
    const std::size_t leaf = leafFor(tick);
    // Leaf count with index 0 is the end position. In any other case the leaf's last tick is at or
    // after the given one, so the index found lies inside the leaf.
    if (leaf == m_heads.size()) return {leaf, 0};
    const Head& head = m_heads[leaf];
    const Entry* entries = entriesOf(head);
    return {leaf, entriesBefore(entries, head.size, tick)};
}

void NoteKeyIndex::KeyRun::prefetchHeads() const {
    // A run of a key of a large track spans a few lines of each; larger runs keep the upper
    // levels of their search in cache anyway.
    constexpr std::size_t kMostLines = 16;
    const auto prefetchAll = [](const void* data, std::size_t bytes) {
        if (bytes == 0 || bytes > kMostLines * 64) return;
        const char* from = static_cast<const char*>(data);
        for (const char* p = from; p < from + bytes; p += 64) __builtin_prefetch(p);
        // The data need not start on a line boundary, so steps of 64 can miss the last line: 100
        // bytes from offset 60 are stepped at 60 and 124 but reach into the line at 128.
        __builtin_prefetch(from + bytes - 1);
    };
    prefetchAll(m_lastTicks.data(), m_lastTicks.size() * sizeof(std::int32_t));
    prefetchAll(m_heads.data(), m_heads.size() * sizeof(Head));
}

void NoteKeyIndex::KeyRun::prefetchLeaf(std::int32_t tick) const {
    if (m_heads.empty()) return;
    // A tick after all entries goes to the last leaf, the one insertAt would append to.
    const std::size_t leaf = std::min(leafFor(tick), m_heads.size() - 1);
    const Head& head = m_heads[leaf];
    const char* from = reinterpret_cast<const char*>(entriesOf(head));
    // One entry more than the size, because an insertion writes into the slot behind the last
    // entry.
    const char* end = from + (head.size + 1) * sizeof(Entry);
    for (const char* p = from; p < end; p += 64) __builtin_prefetch(p);
    __builtin_prefetch(end - 1);
}

NoteKeyIndex::KeyRun::Pos NoteKeyIndex::KeyRun::find(std::int32_t tick, ListKey key) const {
    Pos p = lowerBound(tick);
    // Several notes can share a tick, so the entries of that tick are compared by list key, across
    // leaf borders if need be.
    for (bool more = valid(p); more && at(p).tick == tick; more = next(p))
        if (at(p).key == key) return p;
    return {m_heads.size(), 0};
}

bool NoteKeyIndex::KeyRun::next(Pos& p) const {
    // Needs a valid position. Leaves are never empty, so index 0 of the following leaf is an
    // entry; after the last leaf this leaves the end position.
    if (++p.index < m_heads[p.leaf].size) return true;
    p = {p.leaf + 1, 0};
    return valid(p);
}

bool NoteKeyIndex::KeyRun::previous(Pos& p) const {
    // Also works from the end position, which has index 0 and so steps to the last entry of the
    // last leaf. At the first entry it returns false and leaves the position unchanged.
    if (p.index > 0) {
        --p.index;
        return true;
    }
    if (p.leaf == 0) return false;
    --p.leaf;
    p.index = m_heads[p.leaf].size - 1;
    return true;
}

void NoteKeyIndex::KeyRun::insertAt(Pos p, Entry e) {
    if (m_heads.empty()) {
        const std::uint32_t leaf = m_pool->take();
        (*m_pool)[leaf].entries[0] = e;
        insertHead(0, e.tick, {leaf, 1});
        return;
    }
    // The end position becomes the slot behind the last entry, so a late note extends the last
    // leaf instead of starting a new one.
    if (p.leaf == m_heads.size()) p = {m_heads.size() - 1, m_heads.back().size};
    Head& head = m_heads[p.leaf];
    Entry* entries = entriesOf(head);
    std::memmove(entries + p.index + 1, entries + p.index, (head.size - p.index) * sizeof(Entry));
    entries[p.index] = e;
    ++head.size;
    m_lastTicks[p.leaf] = entries[head.size - 1].tick;
    // The entry is stored before the size is checked, so a leaf needs room for kLeafEntries + 1.
    // An overfull leaf is split in two: were the limit 8, nine entries would become 4 in the old
    // leaf and 5 in the new one.
    if (head.size <= kLeafEntries) return;
    constexpr std::uint32_t keep = kLeafEntries / 2;
    const std::uint32_t moved = head.size - keep;
    const std::uint32_t upper = m_pool->take();
    Head& lower = m_heads[p.leaf];
    // The address is worked out again after take(), so it holds even if taking a leaf moves the
    // pool's storage.
    const Entry* from = entriesOf(lower) + keep;
    std::memcpy((*m_pool)[upper].entries, from, moved * sizeof(Entry));
    lower.size = keep;
    m_lastTicks[p.leaf] = from[-1].tick;
    // Comes last, because inserting into m_heads can move its elements and would leave the
    // reference to the lower head dangling.
    insertHead(p.leaf + 1, from[moved - 1].tick, {upper, moved});
}

void NoteKeyIndex::KeyRun::eraseAt(Pos p) {
    Head& head = m_heads[p.leaf];
    Entry* entries = entriesOf(head);
    std::memmove(entries + p.index, entries + p.index + 1, (head.size - p.index - 1) * sizeof(Entry));
    if (--head.size == 0) {
        // An emptied leaf goes back to the pool at once, which keeps the rule that every leaf has
        // an entry. The leaf number must be read before eraseHead destroys the head.
        m_pool->give(head.leaf);
        eraseHead(p.leaf);
    } else {
        m_lastTicks[p.leaf] = entries[head.size - 1].tick;
    }
}

// ---- the index ----

std::uint16_t NoteKeyIndex::runOf(const CMidiNote& note) {
    // Slot in the upper four bits, key in the lower seven: slot 9 with key 36 is run 9 * 128 + 36
    // = 1188, and the highest possible run is 2047.
    return static_cast<std::uint16_t>((note.GetChannelSlot() & 15) << 7 | (note.GetNoteKey() & 0x7F));
}

void NoteKeyIndex::reset() {
    // An empty m_runs is the mark for "no index"; the follow-up methods test it and do nothing
    // until the next build.
    m_runs.clear();
    m_pool.clear();
    m_places.clear();
    m_unplaced = 0;
}

void NoteKeyIndex::place(ListKey key, std::int32_t tick, std::uint16_t run) {
    m_places.at(key) = {tick, run};
}

bool NoteKeyIndex::build(const CEventList& list) {
    ++m_builds;
    reset();
    // Read before the walk, so a change counted while the list is being read already makes this
    // build stale.
    m_generation = g_unfollowedChanges.load(std::memory_order_relaxed);
    m_runs.resize(kRuns);
    for (KeyRun& run : m_runs) run.attach(m_pool);
    ListLock lock(list);
    std::int32_t previous = INT32_MIN;
    for (ListKey key = list.GetFirstKey(); key != kNoKey;) {
        // StepEvent moves the key on to the next event, so the key of the event it returns is kept
        // first.
        const ListKey here = key;
        auto* e = static_cast<const CMidiEvent*>(list.StepEvent(key, true));
        const std::int32_t order = orderTick(*e);
        // The runs are filled by appending, which gives sorted runs only when the list itself is
        // in time order. Equal ticks are fine; one step back drops the partial index.
        if (order < previous) {
            reset();
            return false;
        }
        previous = order;
        if (const CMidiNote* n = e->AsNoteEvent()) {
            const std::uint16_t run = runOf(*n);
            const std::int32_t tick = n->GetOwnTime();
            m_runs[run].append({tick, here});
            place(here, tick, run);
        }
    }
    return true;
}

// Events of one tick keep their list order: the new entry goes before the first entry of its
// tick that follows it in the list.
void NoteKeyIndex::insertInListOrder(const CEventList& list, KeyRun& run, Entry e) {
    KeyRun::Pos p = run.lowerBound(e.tick);
    if (!run.valid(p) || run.at(p).tick != e.tick) {
        run.insertAt(p, e);
        return;
    }
    // If the run holds keys 5 and 9 at this tick and the list has 5, 7, 9 with 7 new, the walk
    // from 7 meets 9 first and the entry goes between them. Without a follower it goes behind all
    // entries of its tick. The event must already be linked, or there would be no next event to
    // ask for.
    std::vector<ListKey> sameTick;
    for (KeyRun::Pos q = p; run.valid(q) && run.at(q).tick == e.tick; run.next(q)) sameTick.push_back(run.at(q).key);
    ListKey follower = kNoKey;
    for (ListKey k = list.GetNext(e.key); k != kNoKey && follower == kNoKey; k = list.GetNext(k)) {
        if (orderTick(*static_cast<const CMidiEvent*>(list.GetAt(k))) != e.tick) break;
        if (std::find(sameTick.begin(), sameTick.end(), k) != sameTick.end()) follower = k;
    }
    while (run.valid(p) && run.at(p).tick == e.tick && run.at(p).key != follower) run.next(p);
    run.insertAt(p, e);
}

// To be called once the note is in the list and has its final key, slot and tick, since all of
// them are read from it here.
void NoteKeyIndex::onLinked(const CEventList& list, ListKey key) {
    if (m_runs.empty()) return;
    const CMidiNote* n = noteAt(list, key);
    if (!n) return;
    const std::uint16_t run = runOf(*n);
    const std::int32_t tick = n->GetOwnTime();
    if (const Place* old = placeOf(key); old && old->run != kNotIndexed) {
        reset();  // linked twice without being unlinked: the list changed behind the index
        return;
    }
    insertInListOrder(list, m_runs[run], {tick, key});
    place(key, tick, run);
}

void NoteKeyIndex::onTimeChanging(ListKey key, std::int32_t tick) {
    if (m_runs.empty()) return;
    Place* where = placeOf(key);
    // The tick passed in is the new one; an entry already filed under it needs no work.
    if (!where || where->run == kUnplaced || (where->run != kNotIndexed && where->tick == tick)) return;
    onUnlinking(key);
    // onUnlinking may have reset the index, which also clears the places, so both are looked up
    // again. The note then counts as unplaced, and overlapCandidates drops the index while any
    // such note is left. Unlinking the note settles the count, and linking it again files it under
    // its new tick.
    if (m_runs.empty()) return;
    where = placeOf(key);
    where->run = kUnplaced;
    ++m_unplaced;
}

void NoteKeyIndex::onUnlinking(ListKey key) {
    if (m_runs.empty()) return;
    Place* where = placeOf(key);
    if (!where || where->run == kNotIndexed) return;
    if (where->run == kUnplaced) {
        where->run = kNotIndexed;
        --m_unplaced;
        return;
    }
    KeyRun& run = m_runs[where->run];
    // Searches by the run and tick noted when the entry was filed, not by the note's present
    // values, which may already differ.
    const KeyRun::Pos p = run.find(where->tick, key);
    if (!run.valid(p)) {
        reset();
        return;
    }
    run.eraseAt(p);
    where->run = kNotIndexed;
}

// The prefetch methods follow the chain of memory reads: the run, then its heads, then the leaf,
// then the list entry of the earlier note. Each one reads what the one before it fetched, so they
// help most when called in that order with other work in between.
void NoteKeyIndex::prefetchRun(const CMidiNote& note) const {
    if (!m_runs.empty()) __builtin_prefetch(&m_runs[runOf(note)]);
}

void NoteKeyIndex::prefetchHeads(const CMidiNote& note) const {
    if (!m_runs.empty()) m_runs[runOf(note)].prefetchHeads();
}

void NoteKeyIndex::prefetchLeaf(const CMidiNote& note, std::int32_t tick) const {
    if (!m_runs.empty()) m_runs[runOf(note)].prefetchLeaf(tick);
}

ListKey NoteKeyIndex::prefetchEarlier(const CEventList& list, const CMidiNote& note, std::int32_t tick) const {
    if (m_runs.empty()) return kNoKey;
    const KeyRun& run = m_runs[runOf(note)];
    KeyRun::Pos p = run.lowerBound(tick);
    // Steps back from the first entry at or after the tick, which gives the last one strictly
    // before it.
    if (!run.previous(p)) return kNoKey;
    const ListKey key = run.at(p).key;
    list.PrefetchEntry(key);
    return key;
}

// The added note must already be linked. On true, the result holds the note-ons of its slot and
// key that may overlap it, the earlier ones first, nearest first. On false the index gave no
// answer and the result may be partly filled, so the caller must ignore it and search another way.
bool NoteKeyIndex::overlapCandidates(const CEventList& list, const CMidiNote& added, std::int64_t earliest,
                                     std::int32_t end, std::vector<CMidiNote*>& out) {
    out.clear();
    if (!m_runs.empty() && (m_unplaced > 0 || m_generation != g_unfollowedChanges.load(std::memory_order_relaxed)))
        reset();
    if (m_runs.empty()) {
        if (m_deferredQuestions > 0) {
            --m_deferredQuestions;
            return false;
        }
        if (!build(list)) {
            // A list with 8000 used entries refuses the next 500 questions before it tries to
            // build again.
            m_deferredQuestions = list.GetUsedCount() / kEventsPerRetry;
            return false;
        }
    }
    const std::uint16_t runIndex = runOf(added);
    const std::int32_t start = added.GetOwnTime();
    // The index must have the added note under its present run and tick; otherwise its neighbours
    // there would be those of another place.
    const Place* where = placeOf(added.GetKey());
    if (!where || where->run != runIndex || where->tick != start) {
        reset();
        return false;
    }
    const KeyRun& run = m_runs[runIndex];
    const KeyRun::Pos at = run.find(start, added.GetKey());
    if (!run.valid(at)) {
        reset();
        return false;
    }
    const CMidiNote* addedOff = added.GetNoteOffPartner();
    // Each note read must still be what the index holds for it.
    auto read = [&](const Entry& entry) -> CMidiNote* {
        auto* n = const_cast<CMidiNote*>(noteAt(list, entry.key));
        return n && runOf(*n) == runIndex && n->GetOwnTime() == entry.tick ? n : nullptr;
    };
    ListLock lock(list);
    for (KeyRun::Pos p = at; run.previous(p);) {
        const Entry& entry = run.at(p);
        CMidiNote* n = read(entry);
        if (!n) {
            reset();
            return false;
        }
        // Skipped before the tick tests, so the added note's own note-off can't end the search.
        if (n == addedOff) continue;
        if (entry.tick < earliest) break;
        if (n->IsNoteOn()) out.push_back(n);
        // All entries at the start tick are looked at, but only one before it. With note-ons at 0
        // and 240 and a start of 480, the one at 240 is taken and the one at 0 is not reached. If
        // the nearest earlier entry is a note-off, no earlier note is reported.
        if (entry.tick < start) break;
    }
    for (KeyRun::Pos p = at; run.next(p);) {
        const Entry& entry = run.at(p);
        // The end is exclusive: a note that starts exactly where the added one ends is no
        // candidate.
        if (entry.tick >= end) break;
        CMidiNote* n = read(entry);
        if (!n) {
            reset();
            return false;
        }
        if (n != addedOff && n->IsNoteOn()) out.push_back(n);
    }
    return true;
}

}  // namespace midi
