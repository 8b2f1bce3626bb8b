// The arrangement of the stems of one column: which stems share an x and which stand beside the
// earlier ones, from their note steps, head sides, directions and durations.
#pragma once

#include <array>
#include <cstdint>

#include "model/column_cursor.h"
#include "model/staff_metrics.h"
#include "store/column_records.h"

namespace model {

// One stem of the column. Steps are note byte 9 (higher is higher); the other side holds heads
// marked as standing right of the stem (byte 10 bit 7 set, bit 6 clear).
struct ChordElement {
    static constexpr long long kEmptyMin = 0x7FFFFFFF;
    static constexpr long long kEmptyMax = -0x7FFFFFFFLL - 1;

    CStemCursor cursor;
    int stem = -1;  // offset of the "stem" record
    int width = 0;  // head width, or the box width of a rest
    std::array<int, 16> normal{};
    int normalCount = 0;
    std::array<int, 16> other{};
    int otherCount = 0;
    long long min = kEmptyMin, max = kEmptyMax;
    long long min0 = kEmptyMin, max0 = kEmptyMax;
    long long min1 = kEmptyMin, max1 = kEmptyMax;

    void Init(const CStemCursor& stemCursor, int headWidth);
    bool normalOnly() const { return normalCount > 0 && otherCount == 0; }
    bool otherOnly() const { return otherCount > 0 && normalCount == 0; }
    bool bothSides() const { return normalCount > 0 && otherCount > 0; }
};

class ChordArrangement {
public:
    static constexpr int kMaxElements = 16;  // a column counts its stems in four bits

    ChordArrangement(CColumnCursor& column, int mode);
    void AddElement(const CStemCursor& stem);
    void Run();

    // Pair tests: i the later element (A, stem a), j an earlier one (B, stem b).
    bool Overlap(int i, int j) const;
    int SameDurationClass(int i, int j) const;
    bool Interlock(int i, int j) const;
    int HeadSideShift(int i, int j) const;
    int OffsetAgainst(int i, int j) const;
    int AddWidthIfFlagged(int j, int x) const;

    int flagStep = 0;
    bool overlapNotes = false;

private:
    store::StemRec stemRecord(int i) const;

    StaffMetrics m_metrics;
    CColumnCursor* m_column;
    bool m_grace = false;
    int m_mode;
    std::array<ChordElement, kMaxElements> m_elements;
    int m_count = 0;
};

}  // namespace model
