// A time index over one track's event list, so that placing an event in time order costs a
// logarithmic search instead of a walk from the list's end.
//
// A track's list is kept in time order; events of one tick form a run. The index maps each tick
// to the key of the first event of its run, and remembers under which tick each key was entered.
// It is kept up to date by the track's linking operations, but it is only a hint: every answer
// is checked against the list (the candidate's own tick and its predecessor's), and a failed
// check rebuilds the index. A list found out of time order (events whose times were changed
// without repositioning them) gives no answer, and the caller walks the list instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "midi/objects/key_table.h"
#include "midi/objects/midi_types.h"
#include "midi/objects/tick_runs.h"

namespace midi {

class CEventList;
class CMidiEvent;

class TrackOrderIndex {
public:
    TrackOrderIndex() = default;
    TrackOrderIndex(const TrackOrderIndex&) = delete;
    TrackOrderIndex& operator=(const TrackOrderIndex&) = delete;

    // After `key` was linked into the list / before it is unlinked or moved.
    void onLinked(const CEventList& list, ListKey key);
    void onUnlinking(const CEventList& list, ListKey key);
    void reset();
    // While suspended the index follows no change (a track filled in one go, in time order); on
    // resuming it is rebuilt at the first question.
    bool isSuspended() const { return m_suspended; }
    void setSuspended(bool suspended) {
        if (m_suspended && !suspended) {
            reset();
            m_dropped = true;
        }
        m_suspended = suspended;
    }

    // The first entry (other than `skip`) whose order tick is at or after `tick`; kNoKey when all
    // are earlier. Empty when the list is not in time order.
    std::optional<ListKey> firstAtOrAfter(const CEventList& list, std::int32_t tick, ListKey skip = kNoKey);
    // The last entry (other than `skip`) whose order tick is at or before `tick`; kNoKey when all
    // are later.
    std::optional<ListKey> lastAtOrBefore(const CEventList& list, std::int32_t tick, ListKey skip = kNoKey);

    // Starts the reads that firstAtOrAfter makes for each tick (the run's first entry, its
    // predecessor and both events), stage by stage for all ticks together: in a large track each
    // read is a cache miss, and the answers for the ticks then wait for memory once instead of
    // one after the other. The runs found are kept, so the next question for one of the ticks
    // need not search again; the answer stays the one a search gives.
    void prefetchFirstAtOrAfter(const CEventList& list, std::span<const std::int32_t> ticks) {
        startPrefetch(list, ticks);
        while (stepPrefetch(list)) {
        }
    }
    // The same in stages, for a caller with loads of its own to start between them: the searches
    // and the runs' first entries, then at each step the reads those answers name (the events and
    // the predecessors' entries, then the predecessors' events); false when none are left.
    void startPrefetch(const CEventList& list, std::span<const std::int32_t> ticks);
    bool stepPrefetch(const CEventList& list);
    // Starts loading the index's leaf for the tick, before the searches above run in it.
    void prefetchLeaf(std::int32_t tick) const {
        if (!m_suspended && !m_dropped) m_firstOfRun.prefetchLeaf(tick);
    }

    std::size_t rebuildCount() const { return m_rebuilds; }

private:
    static constexpr std::int32_t kNotIndexed = INT32_MIN;
    // A track linked over and over without a question (a score made in one go, each event placed
    // next to the one before it) drops the index once the links since the last question reach a
    // quarter of its entries, and builds it again when next asked: one pass over the list costs
    // less than following a quarter of its links did.
    static constexpr std::size_t kMinUnasked = 64;
    static constexpr std::size_t kUnaskedShare = 4;

    std::int32_t storedTick(ListKey key) const { return m_tickOfKey.get(key); }
    // The run prefetchFirstAtOrAfter found for the tick, once (kNoKey when there is none).
    ListKey takeFound(std::int32_t tick);
    // A run stored, changed or erased at `tick` may change the search's answer for any tick up
    // to it.
    void dropFoundUpTo(std::int32_t tick);
    bool isFirstAtOrAfter(const CEventList& list, ListKey candidate, std::int32_t tick, ListKey skip) const;
    bool rebuild(const CEventList& list, ListKey skip);

    TickRuns m_firstOfRun;
    KeyTable<std::int32_t> m_tickOfKey{kNotIndexed};
    std::size_t m_rebuilds = 0;
    std::size_t m_unasked = 0;  // links followed since the last question
    struct Found {
        std::int32_t tick;
        ListKey key;  // m_firstOfRun.lowerBound(tick)
    };
    static constexpr std::size_t kMostFound = 4;
    std::array<Found, kMostFound> m_found{};
    std::size_t m_foundCount = 0;
    // The prefetch in stages: first entries and their predecessors, and the stage to come.
    std::array<ListKey, kMostFound> m_prefetchFirst{};
    std::array<ListKey, kMostFound> m_prefetchPrev{};
    std::size_t m_prefetchCount = 0;
    int m_prefetchStage = 0;
    bool m_suspended = false;
    bool m_dropped = false;
};

}  // namespace midi
