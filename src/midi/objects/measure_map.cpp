/*
 * Keeps the measures of a document as one contiguous array in time order and answers which measure
 * holds a tick. New records go through SetRecord and growFor, which hold the count to kMaxMeasures
 * and turn a failed allocation into a return value; both extension methods append the last
 * measure's time data that way. FindMeasure is a binary search, so it needs records whose ends
 * ascend. A walk leaves its marks in the records themselves, and ResetPlayMarks clears them for
 * the next one.
 */
#include "midi/objects/measure_map.h"

#include <algorithm>
#include <new>

namespace midi {

bool CMeasureRecord::AppliesOnPass(int pass) const {
    // kNoJump is 0xFFFF and so has the kJumpTaken bit set: one test turns away both a taken jump
    // and no jump at all.
    if (jumpCode & kJumpTaken) return false;
    return passCondition == 0 || passCondition == pass;
}

void CMeasureRecord::ClearStructure() {
    flags = 0;
    endingPasses = 0;
    repeatCount = 0;
    passByte = 0;
    stopMask = 0;
    passCondition = 0;
    jumpCode = kNoJump;
    visitCount = 0;
}

const CMeasureRecord& CMeasureMap::GetMeasure(int i) const {
    if (i < 0 || i >= GetCount()) return m_shared;
    const CMeasureRecord& r = m_records[static_cast<std::size_t>(i)];
    if (IsLocked()) return r;
    // A reference got while unlocked shows whatever the latest unlocked call copied, so code that
    // holds two of them at once needs the lock.
    m_shared = r;
    return m_shared;
}

CMeasureRecord* CMeasureMap::MeasureAt(int i) {
    return i >= 0 && i < GetCount() ? &m_records[static_cast<std::size_t>(i)] : nullptr;
}

const CMeasureRecord* CMeasureMap::MeasureAt(int i) const {
    return i >= 0 && i < GetCount() ? &m_records[static_cast<std::size_t>(i)] : nullptr;
}

int CMeasureMap::FindMeasure(std::int32_t tick, int from) const {
    if (from < 0) from = 0;
    if (from >= GetCount()) return -1;
    // The first measure from `from` on that ends after the tick.
    const auto it = std::partition_point(m_records.begin() + from, m_records.end(),
                                         [tick](const CMeasureRecord& r) { return r.GetEnd() <= tick; });
    // The search has skipped the measures that end by the tick; what is left to reject is a tick
    // before measure `from`. With measures 0-384 and 384-768, tick 384 skips the first and gives
    // index 1.
    if (it == m_records.end() || tick < it->start) return -1;
    return static_cast<int>(it - m_records.begin());
}

int CMeasureMap::FindFlaggedMeasure(std::uint8_t bits) const {
    for (std::size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i].HasFlag(bits)) return static_cast<int>(i);
    return -1;
}

// The first store makes room for kFirstCapacity records; later growth adds half (as a movable
// block of records would grow).
bool CMeasureMap::growFor(std::size_t index) {
    if (index >= static_cast<std::size_t>(kMaxMeasures)) return false;
    if (index < m_records.capacity()) return true;
    std::size_t capacity = m_records.capacity();
    // Growth runs 100, 150, 225; the minimum of 1 keeps a capacity of 1, possible after
    // ShrinkToFit, from standing still.
    capacity = capacity == 0 ? kFirstCapacity : capacity + std::max<std::size_t>(1, capacity / 2);
    capacity = std::min(std::max(capacity, index + 1), static_cast<std::size_t>(kMaxMeasures));
    try {
        m_records.reserve(capacity);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int CMeasureMap::SetRecord(const CMeasureRecord& record, int index) {
    const std::size_t at = index < 0 ? m_records.size() : static_cast<std::size_t>(index);
    if (!growFor(at)) return -1;
    // Storing beyond the end fills the gap with default records, whose start is kNoTime.
    if (at >= m_records.size()) m_records.resize(at + 1);
    m_records[at] = record;
    return static_cast<int>(at);
}

void CMeasureMap::ExtendToTick(std::int32_t tick) {
    if (m_records.empty()) return;
    while (m_records.back().start < tick) {
        CMeasureRecord next = m_records.back();
        const std::int64_t end = std::int64_t{next.start} + next.length;
        if (GetCount() >= kMaxMeasures || end > kNoTime - 1) {
            // The last measure stretches to the tick instead.
            CMeasureRecord& last = m_records.back();
            // The end comes to lie one past the tick: start 1000 and tick 5000 give length 4001
            // and end 5001.
            last.length = static_cast<std::int32_t>(std::max<std::int64_t>(last.length, std::int64_t{tick} - last.start + 1));
            break;
        }
        next.start = static_cast<std::int32_t>(end);
        next.ClearStructure();
        if (SetRecord(next, -1) < 0) break;
    }
    m_mapEndTick = m_records.back().GetEnd();
}

void CMeasureMap::ExtendToCount(int n) {
    if (m_records.empty() || n <= GetCount()) return;
    n = std::min(n, kMaxMeasures);
    while (GetCount() < n) {
        CMeasureRecord next = m_records.back();
        const std::int64_t end = std::int64_t{next.start} + next.length;
        if (end > kNoTime - 1) break;
        next.start = static_cast<std::int32_t>(end);
        next.ClearStructure();
        if (SetRecord(next, -1) < 0) break;
    }
    m_mapEndTick = m_records.back().GetEnd();
}

void CMeasureMap::TruncateTo(int n) {
    if (n < 0) n = 0;
    if (n < GetCount()) m_records.resize(static_cast<std::size_t>(n));
}

void CMeasureMap::ShrinkToFit() {
    try {
        m_records.shrink_to_fit();
    } catch (const std::bad_alloc&) {
    }
}

void CMeasureMap::ResetPlayMarks() {
    for (CMeasureRecord& r : m_records) {
        r.passByte = 0;
        // Clearing the bit in kNoJump would leave 0x7FFF, which AppliesOnPass would take for a
        // pending jump.
        if (r.jumpCode != CMeasureRecord::kNoJump) r.jumpCode &= static_cast<std::uint16_t>(~CMeasureRecord::kJumpTaken);
        r.visitCount = 0;
    }
}

void CMeasureMap::DestroyRecords() { m_records.clear(); }

void CMeasureMap::FreeAll() {
    m_lockCount = 0;
    std::vector<CMeasureRecord>().swap(m_records);
}

}  // namespace midi
