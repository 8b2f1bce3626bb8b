// CGrCtTempoBuffer: the tempo points of one score in musical time. The working list holds the
// user's points (the score's tempo block) and the points derived from the score's tempo words,
// metronome marks and ritardando/accelerando lines, sorted by (measure, offset). Playback asks it
// for the tempo in force and for the points of a measure range; only user points are written
// back into the score.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "playback_ui/controllers/tempo_point.h"

namespace store {
struct ScoreContext;
}

namespace playback_ui {

class CGrCtTempoBuffer {
public:
    static constexpr int kDefaultTempo = 120;
    static constexpr int kMinTempo = 30;
    static constexpr int kMaxTempo = 200;
    // The tempo block's size is a signed 16-bit field of the score.
    static constexpr int kMaxBlockBytes = 32767;

    // Takes the context's tempo block: the entries in stored order (a tail short of a whole entry
    // is dropped, an unsorted block is sorted); the default tempo is the score's tempo. Null
    // detaches and clears.
    void AttachToContext(store::ScoreContext* ctx);
    store::ScoreContext* Context() const { return m_ctx; }

    const std::vector<TempoPoint>& Entries() const { return m_entries; }
    int DefaultValue() const { return m_default; }
    void SetDefaultValue(int tempo) { m_default = tempo; }

    // The tempo of the last entry at or before the time (any kind, any staff), else the default.
    int TempoAt(int measure, std::uint32_t dX) const;
    // Inserts the point in order, or replaces the entry at the same time; its index. A caller
    // inserting many points leaves `reindex` clear and calls RebuildMeasureIndex once.
    int InsertOrReplace(const TempoPoint& point, bool reindex = true);
    void RebuildMeasureIndex();
    // A user point, as the MIDI-to-score conversion enters tempo changes.
    int SetTempoPoint(int measure, std::uint32_t dX, int tempo);
    // Pulls every value towards the middle of their range by `fraction` (0 < fraction < 1),
    // within 30..200; 1 when applied.
    int NormalizeTempo(double fraction);
    void FreeEntries();
    // Removes the derived entries (kinds 1 and 2) of measures [first, end) that came from this
    // part-staff reference with this caller flag; the count removed.
    int RemoveDerived(int first, int end, int staffRef, bool callerFlag);

    // Removes every entry (any kind) of measures [first, end); the index where entries of `first`
    // now belong, where a commit inserts the staff's new points.
    int RemoveMeasureRange(int first, int end);
    // Inserts the entry at `index` (clamped into the list) without reordering: the caller keeps
    // the list sorted.
    void InsertAt(int index, const TempoPoint& point);
    // Gives the entry at `index` a new value and flags; false when there is none.
    bool SetEntry(int index, std::int16_t value, std::uint16_t flags);

    // A ritardando or accelerando from `begin` to `end` (measure and offset): ten ramp points from
    // the tempo in force at the begin times pBegin % towards it times pEnd %, then a closing point
    // restoring the tempo. `measureLengths` gives the lengths of the measures the ramp crosses.
    // Nothing when the end lies before the begin or the ramp has no length.
    void AddRamp(int beginMeasure, std::uint32_t beginDX, int endMeasure, std::uint32_t endDX, int pBegin, int pEnd,
                 std::uint16_t derivedFlags, const std::map<int, std::uint32_t>& measureLengths);

    // Whether a derived point closes a ramp added since the buffer was last attached (playback
    // plays ramps and their closing points, the words and marks being played from the score).
    bool IsRampEnd(const TempoPoint& p) const {
        return TempoKind(p) == kTempoDerivedPoint && m_rampEnds.count({p.measure, p.dX}) != 0;
    }

    // The user points into the score's tempo block (10 bytes each, in list order). False, the
    // score keeping its block, without a context, when the block would pass kMaxBlockBytes or
    // memory is short.
    bool WriteBack();

    // Playback's enumeration of the points for one staff's measures [first, end). The first call
    // (`firstCall` set, cleared here) gives the tempo at the range's start; later calls give the
    // next user point or derived point of the part-staff reference, index and offset with it.
    // False when there is none.
    bool GetNextTempoPoint(int staffRef, int firstMeasure, int endMeasure, int& index, std::uint32_t& dX, int& tempo,
                           bool& firstCall) const;

    // Measures renumbered: every entry of an old measure moves to its new number, all at once,
    // so that no entry lands on a measure whose own entries have yet to move. An entry that did
    // not move gives way to a moved one of its kind and staff at the same time (it was left by a
    // removed measure). True when anything moved (the block is then written back).
    bool RenumberMeasures(const std::map<int, int>& oldToNew);

    // The index of the first entry of each measure.
    const std::map<int, int>& MeasureIndex() const { return m_measureIndex; }
    // One line per entry, as the diagnostic dump shows them.
    std::string Dump() const;

private:
    void sortEntries();

    store::ScoreContext* m_ctx = nullptr;
    std::vector<TempoPoint> m_entries;
    std::map<int, int> m_measureIndex;
    std::set<std::pair<int, std::uint32_t>> m_rampEnds;
    int m_default = kDefaultTempo;
    std::uint32_t m_tolerance = 0;
};

}  // namespace playback_ui
