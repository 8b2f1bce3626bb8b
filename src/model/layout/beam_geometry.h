// The line of a stored beam: from a "beam" record's box, level count and slope nibble (or its
// stored end heights) to the outer edge of the beam stack, the edge away from the notes of the
// group's first stem. Drawing and the beam drag tools read beams only through this.
//
//   "beam" record   8..15  box of the stack: the outer edge plus one pitch beyond the inner edge
//                  19      low nibble n: beam levels + 1; high nibble 0x10 left end higher,
//                          0x20 right end higher, 0 level
//                  20, 22  i16 stored end heights (left, right), both 0 = not stored; a stored 0
//                          is written as -1
//
// Line results are RECT-shaped: left = x1, top = y at the left end, right = x2, bottom = y at
// the right end, staff-relative, unscaled (which 0) or zoomed (which 1).
#pragma once

#include <cstdint>

#include "platform/geometry.h"

namespace model {

struct StaffMetrics;

// The parameters and results of one beam-line computation; zero-filled before use.
struct BeamGeometry {
    static constexpr std::int32_t kStoreHeights = 0x001;  // in: write the end heights into the record
    static constexpr std::int32_t kGrace = 0x100;         // out: the group's column is a "grcn"

    const StaffMetrics* metrics = nullptr;  // the staff's metrics, not owned
    std::int32_t which = 0;                 // 0 unscaled, 1 zoomed
    std::int32_t row = 0;                   // cursor row 0..3 standing on the staff
    std::int32_t record = 0;                // offset of the "beam" record
    platform::Rect* line = nullptr;         // out: the line
    std::int32_t column = 0;                // out: column of the group's first stem
    std::int32_t stem = 0;                  // out: the group's first stem
    std::int32_t result = -1;               // out: bits 0x04/0x08 of the first stem's byte 18, or -1
    std::int32_t thickness = 0;             // out: beam thickness D
    std::int32_t gap = 0;                   // out: gap E between beams
    std::int32_t levels = 0;                // out: level count n
    std::int32_t flags = 0;
};

// The y of the line (x1, y1)-(x2, y2) at x: y2 at x2; y1 at x1 or when x1 = x2; otherwise
// y1 + (y2 - y1) x (x - x1) / (x2 - x1), truncating toward zero.
int InterpolateY(int x1, int y1, int x2, int y2, int x);
inline int InterpolateY(const platform::Rect& line, int x) {
    return InterpolateY(line.left, line.top, line.right, line.bottom, x);
}

// Beam sizes for a staff height h (unscaled or zoomed): thickness 13 % (grace 7 %), gap 8 %
// (grace 4 %), standard stem 90 % (grace 45 %), each (percent x h + 50) / 100.
int BeamThickness(int h, bool grace);
int BeamGap(int h, bool grace);
int StandardStemLength(int h, bool grace);

// A stored end height: 0 is kept as -1 so that both 0 still reads "not stored".
inline std::int16_t StoredEndHeight(int y) { return std::int16_t(y == 0 ? -1 : y); }

}  // namespace model
