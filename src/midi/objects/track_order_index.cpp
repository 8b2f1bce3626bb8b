/*
 * Answers where a tick falls in a track's event list, from a map of runs and a table of the tick
 * each key was entered under. The linking hooks keep both current, and do nothing while the index
 * is suspended or dropped. Questions go through firstAtOrAfter, which tries a prefetched run, then
 * a search, then one rebuild, checking each candidate against the list; lastAtOrBefore builds on
 * its answer. onLinked must run once the key is in the list, and onUnlinking while it still is,
 * since both ask for the key's successor.
 */
#include "midi/objects/track_order_index.h"

#include <algorithm>

#include "midi/objects/event_list.h"
#include "midi/objects/midi_event.h"

namespace midi {

namespace {

// The key must hold an event, as the pointer is used unchecked.
std::int32_t tickAt(const CEventList& list, ListKey key) {
    return orderTick(*static_cast<const CMidiEvent*>(list.GetAt(key)));
}

}  // namespace

void TrackOrderIndex::onLinked(const CEventList& list, ListKey key) {
    if (m_suspended || m_dropped) return;
    // With 1000 entries the limit is 250, so the 251st link in a row without a question drops the
    // index; with 100 entries the minimum of 64 applies instead of 25.
    if (++m_unasked > std::max<std::size_t>(kMinUnasked, list.GetUsedCount() / kUnaskedShare)) {
        reset();
        m_dropped = true;
        return;
    }
    auto* event = static_cast<const CMidiEvent*>(list.GetAt(key));
    if (!event) return;
    const std::int32_t tick = orderTick(*event);
    dropFoundUpTo(tick);
    m_tickOfKey.at(key) = tick;
    // The event opens a run of its tick unless one is there; it becomes the first of that run
    // only by standing just before its first event. Asking the run instead of the predecessor's
    // stored tick spares a read far away in a large track, as the run's leaf was just searched.
    if (ListKey* first = m_firstOfRun.insertOrFind(tick, key); first && *first == list.GetNext(key)) *first = key;
}

void TrackOrderIndex::onUnlinking(const CEventList& list, ListKey key) {
    if (m_suspended || m_dropped) return;
    // The tick the key was entered under is used, not the event's present one, so its run is found
    // even if the event's time has changed since.
    const std::int32_t tick = storedTick(key);
    if (tick == kNotIndexed) return;
    dropFoundUpTo(tick);
    *m_tickOfKey.find(key) = kNotIndexed;
    ListKey* first = m_firstOfRun.find(tick);
    if (!first || *first != key) return;
    const ListKey next = list.GetNext(key);
    // If keys 7 and 8 form the run at 480, unlinking 7 makes 8 the first; unlinking 8 then finds
    // no successor entered at 480 and erases the run.
    if (next != kNoKey && storedTick(next) == tick) *first = next;
    else m_firstOfRun.erase(tick);
}

// Leaves the suspended and dropped flags alone; callers set those themselves.
void TrackOrderIndex::reset() {
    m_firstOfRun.clear();
    m_tickOfKey.clear();
    m_unasked = 0;
    m_foundCount = 0;
}

ListKey TrackOrderIndex::takeFound(std::int32_t tick) {
    for (std::size_t i = 0; i < m_foundCount; ++i) {
        if (m_found[i].tick != tick) continue;
        const ListKey key = m_found[i].key;
        // The last entry fills the gap, as order doesn't matter here.
        m_found[i] = m_found[--m_foundCount];
        return key;
    }
    return kNoKey;
}

void TrackOrderIndex::dropFoundUpTo(std::int32_t tick) {
    for (std::size_t i = 0; i < m_foundCount;) {
        // i stays put after a removal because the entry moved into its place is still untested. A
        // change at 480 drops a run found for 480 but keeps one found for 960.
        if (m_found[i].tick <= tick) m_found[i] = m_found[--m_foundCount];
        else ++i;
    }
}

// In a list in time order exactly one position has every earlier entry before `tick` and every
// later one at or after it, so the check does not depend on the index being right.
bool TrackOrderIndex::isFirstAtOrAfter(const CEventList& list, ListKey candidate, std::int32_t tick,
                                       ListKey skip) const {
    // GetAt is tested before tickAt reads through the pointer. With ticks 0, 480, 480, 960 and a
    // question for 480, this line lets both 480s and 960 pass; the predecessor check below leaves
    // only the first 480.
    if (candidate != kNoKey && (candidate == skip || !list.GetAt(candidate) || tickAt(list, candidate) < tick))
        return false;
    // kNoKey claims that every entry is earlier, so the list's last entry is the one to check.
    ListKey prev = candidate != kNoKey ? list.GetPrevious(candidate) : list.GetLastKey();
    if (prev != kNoKey && prev == skip) prev = list.GetPrevious(prev);
    return prev == kNoKey || tickAt(list, prev) < tick;
}

bool TrackOrderIndex::rebuild(const CEventList& list, ListKey skip) {
    ++m_rebuilds;
    reset();
    std::int32_t last = INT32_MIN;
    bool inOrder = true;
    for (ListKey key = list.GetFirstKey(); key != kNoKey; key = list.GetNext(key)) {
        if (key == skip) continue;
        const std::int32_t tick = tickAt(list, key);
        if (tick < last) inOrder = false;
        // The test for an empty map lets a first entry at INT32_MIN, equal to the starting value
        // of `last`, open its run.
        if (tick != last || m_firstOfRun.empty()) m_firstOfRun.insert(tick, key);
        m_tickOfKey.at(key) = tick;
        last = tick;
    }
    if (!inOrder) reset();
    return inOrder;
}

std::optional<ListKey> TrackOrderIndex::firstAtOrAfter(const CEventList& list, std::int32_t tick, ListKey skip) {
    m_unasked = 0;
    if (m_dropped) {
        // Cleared before the rebuild, so if that fails the index is empty but live, and a later
        // question can try again.
        m_dropped = false;
        if (!rebuild(list, skip)) return std::nullopt;
    }
    // A run found by a prefetch while nothing changed up to it is the one the search finds.
    if (const ListKey found = takeFound(tick); found != kNoKey && found != skip && isFirstAtOrAfter(list, found, tick, skip))
        return found;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ListKey candidate = m_firstOfRun.lowerBound(tick);
        // When the skipped entry opens the run, its successor is the candidate, whether in the
        // same run or the next.
        if (candidate == skip && candidate != kNoKey) candidate = list.GetNext(candidate);
        if (isFirstAtOrAfter(list, candidate, tick, skip)) return candidate;
        if (attempt == 0 && !rebuild(list, skip)) return std::nullopt;
    }
    return std::nullopt;
}

void TrackOrderIndex::startPrefetch(const CEventList& list, std::span<const std::int32_t> ticks) {
    m_foundCount = 0;
    m_prefetchCount = 0;
    m_prefetchStage = 0;
    // The arrays hold kMostFound ticks. With more, nothing is prefetched, and the zeroed stage
    // makes stepPrefetch return false at once.
    if (m_suspended || m_dropped || ticks.size() > kMostFound) return;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const ListKey first = m_firstOfRun.lowerBound(ticks[i]);
        m_found[m_foundCount++] = {ticks[i], first};
        m_prefetchFirst[i] = first;
        // Marks ticks without a run, so the second stage passes over them.
        m_prefetchPrev[i] = kNoKey;
        list.PrefetchEntry(first);
    }
    m_prefetchCount = ticks.size();
    m_prefetchStage = 1;
}

bool TrackOrderIndex::stepPrefetch(const CEventList& list) {
    if (m_prefetchStage == 1) {
        for (std::size_t i = 0; i < m_prefetchCount; ++i) {
            const ListKey first = m_prefetchFirst[i];
            if (first == kNoKey) continue;
            if (const CMidiObject* event = list.GetAt(first)) __builtin_prefetch(event);
            m_prefetchPrev[i] = list.GetPrevious(first);
            list.PrefetchEntry(m_prefetchPrev[i]);
        }
        m_prefetchStage = 2;
        return true;
    }
    if (m_prefetchStage == 2) {
        for (std::size_t i = 0; i < m_prefetchCount; ++i)
            if (m_prefetchPrev[i] != kNoKey)
                if (const CMidiObject* event = list.GetAt(m_prefetchPrev[i])) __builtin_prefetch(event);
        m_prefetchStage = 0;
    }
    return false;
}

std::optional<ListKey> TrackOrderIndex::lastAtOrBefore(const CEventList& list, std::int32_t tick, ListKey skip) {
    if (tick == kNoTime) {
        ListKey last = list.GetLastKey();
        if (last != kNoKey && last == skip) last = list.GetPrevious(last);
        return last;
    }
    // Ticks are whole numbers, so the last entry at or before 480 is the one preceding the first
    // at or after 481.
    auto after = firstAtOrAfter(list, tick + 1, skip);
    if (!after) return std::nullopt;
    ListKey prev = *after != kNoKey ? list.GetPrevious(*after) : list.GetLastKey();
    if (prev != kNoKey && prev == skip) prev = list.GetPrevious(prev);
    return prev;
}

}  // namespace midi
