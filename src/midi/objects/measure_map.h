// CMeasureMap: the measures of a MIDI document in time order, each with its start tick, length,
// tick rate, meter and key, and the repeat, ending and jump attributes that the multi-track cursor
// follows while it plays.
//
// The sequence builds the map from the tempo, time and key signatures of track 0; score-linked
// documents then mark repeats, endings and jumps from the measure links. Readers may lock the map
// for a walk: while it is locked GetMeasure answers the records themselves, otherwise a copy in
// one shared record (see GetMeasure).
#pragma once

#include <cstdint>
#include <vector>

#include "midi/objects/midi_object.h"

namespace midi {

class CMeasureRecord : public CMidiNode {
public:
    // Structure flags.
    static constexpr std::uint8_t kRepeatStart = 0x01;
    static constexpr std::uint8_t kRepeatEnd = 0x02;
    static constexpr std::uint8_t kEnding = 0x04;          // a volta measure, played on the passes of endingPasses
    static constexpr std::uint8_t kRepeatEndLater = 0x08;  // a repeat end that counts from the second pass on
    static constexpr std::uint8_t kJumpTarget10 = 0x10;    // targets of the jump codes below
    static constexpr std::uint8_t kJumpTarget20 = 0x20;
    static constexpr std::uint8_t kJumpTarget40 = 0x40;
    static constexpr std::uint8_t kAnyRepeatEnd = kRepeatEnd | kRepeatEndLater;
    // Jump codes: a measure index 0..kMaxJumpIndex, or one of these; kJumpTaken marks a jump
    // already made on this walk.
    static constexpr std::uint16_t kMaxJumpIndex = 0x7FFA;
    static constexpr std::uint16_t kJumpToTarget40 = 0x7FFB;
    static constexpr std::uint16_t kJumpToTarget20 = 0x7FFC;
    static constexpr std::uint16_t kJumpToTarget10 = 0x7FFD;
    static constexpr std::uint16_t kJumpToRangeStart = 0x7FFE;
    static constexpr std::uint16_t kNoJump = 0xFFFF;
    static constexpr std::uint16_t kJumpTaken = 0x8000;
    // Denominator byte: bits 0-2 the power of two, bit 5 the minor flag of the key in effect.
    static constexpr std::uint8_t kPowerMask = 0x07;
    static constexpr std::uint8_t kMinorKey = 0x20;

    MidiExtent GetBounds() const override { return {}; }

    std::int32_t GetEnd() const { return static_cast<std::int32_t>(std::int64_t{start} + length); }
    int GetPower() const { return denominator & kPowerMask; }
    bool IsMinor() const { return (denominator & kMinorKey) != 0; }
    bool HasFlag(std::uint8_t bits) const { return (flags & bits) != 0; }
    // Whether the jump applies on a walk's pass: never once taken (nor for kNoJump); else when the
    // pass condition is 0 or equals the pass.
    bool AppliesOnPass(int pass) const;
    // Clears the repeat, ending and jump attributes (a measure that only carries time).
    void ClearStructure();

    std::int32_t start = kNoTime;
    // Lengths and rates are 32-bit: a measure of a high-resolution file can be longer than 65535
    // ticks. A built measure is at least 1 tick long.
    std::int32_t length = 96;
    std::int32_t tickRate = 192;  // ticks per second in this measure
    std::uint8_t numerator = 3;
    std::uint8_t denominator = 0;
    std::uint8_t flags = 0;
    std::int8_t key = 0;  // sharps (positive) or flats (negative)
    std::uint32_t endingPasses = 0;  // for an ending measure: bit n-1 set when pass n plays it
    std::uint8_t repeatCount = 0;    // passes of a repeat that starts here
    std::uint8_t passByte = 0;       // compared by AppliesOnPass; cleared at each cursor start
    std::uint16_t stopMask = 0;      // after this measure's jump: end at the first measure sharing a flag bit
    std::uint16_t passCondition = 0; // 0: the jump is taken at once; else once visited that often
    std::uint16_t jumpCode = kNoJump;
    std::uint32_t visitCount = 0;    // times a cursor entered the measure; zeroed at each cursor start
};

class CMeasureMap {
public:
    // Most measures a map holds: a quarter of a million 4/4 measures at 120 beats per minute play
    // for six days. A file that would need more (a huge length with tiny measures) gets longer
    // measures instead, so every tick still lies in a measure.
    static constexpr int kMaxMeasures = 1 << 18;
    static constexpr int kFirstCapacity = 100;

    CMeasureMap() = default;
    CMeasureMap(const CMeasureMap&) = delete;
    CMeasureMap& operator=(const CMeasureMap&) = delete;

    int GetCount() const { return static_cast<int>(m_records.size()); }
    // Locked: record i itself. Unlocked: record i copied into the shared record, which is returned.
    // Out of range: the shared record unchanged (the defaults until the first copy, then the last
    // record copied).
    const CMeasureRecord& GetMeasure(int i) const;
    // Record i for changes (the cursor's visit counts and marks); null when out of range.
    CMeasureRecord* MeasureAt(int i);
    const CMeasureRecord* MeasureAt(int i) const;
    std::int32_t GetMeasureStart(int i) const { return GetMeasure(i).start; }
    std::int32_t GetMeasureEnd(int i) const { return GetMeasure(i).GetEnd(); }
    std::int32_t GetMeasureLength(int i) const { return GetMeasure(i).length; }
    int GetNumerator(int i) const { return GetMeasure(i).numerator; }

    // The measure holding the tick, searching from index `from` on; -1 when the tick lies before
    // that measure, past the last one, or the map is empty. A tick equal to a measure's end belongs
    // to the next measure. Measures are contiguous and in time order.
    int FindMeasure(std::int32_t tick, int from = 0) const;
    // First index whose structure flags share a bit with `bits`, else -1.
    int FindFlaggedMeasure(std::uint8_t bits) const;

    // Copies the record into slot `index` (negative: at the count), growing the map; the index,
    // -1 when the map cannot grow.
    int SetRecord(const CMeasureRecord& record, int index);
    // Appends copies of the last measure (without its repeat and jump attributes) while the last
    // one starts before the tick; the map end becomes the end of the last measure.
    void ExtendToTick(std::int32_t tick);
    // Appends such copies until the map holds n measures; nothing (map end unchanged) when it holds
    // n or more.
    void ExtendToCount(int n);
    void TruncateTo(int n);
    void ShrinkToFit();
    // Before a walk: pass bytes 0, every pending jump no longer marked taken, visit counts 0.
    void ResetPlayMarks();
    void DestroyRecords();
    void FreeAll();

    // Where the last measure ends, as the last build or extension left it.
    std::int32_t GetMapEndTick() const { return m_mapEndTick; }
    void SetMapEndTick(std::int32_t tick) { m_mapEndTick = tick; }

    void Lock() const { ++m_lockCount; }
    void Unlock() const {
        if (m_lockCount > 0) --m_lockCount;
    }
    bool IsLocked() const { return m_lockCount > 0; }

private:
    bool growFor(std::size_t index);

    std::vector<CMeasureRecord> m_records;
    mutable CMeasureRecord m_shared;
    mutable int m_lockCount = 0;
    std::int32_t m_mapEndTick = 0;
};

// The shortest measure a map of a document `length` ticks long holding `events` events gets:
// measures are lengthened where the time signatures would need more than the map's budget (a
// stretch of silence thousands of measures long in a damaged file), so that every tick still lies
// in a measure. The budget grows with the events.
std::int32_t ShortestMeasureOfMap(std::int64_t length, std::int64_t events);

// Holds a measure map locked for a walk.
class MeasureMapLock {
public:
    explicit MeasureMapLock(const CMeasureMap& map) : m_map(map) { m_map.Lock(); }
    ~MeasureMapLock() { m_map.Unlock(); }
    MeasureMapLock(const MeasureMapLock&) = delete;
    MeasureMapLock& operator=(const MeasureMapLock&) = delete;

private:
    const CMeasureMap& m_map;
};

}  // namespace midi
