// The working record of one stave candidate: its lines as polylines, its spacing and the
// statistics of its line ends.
//
// A trace has 14 line records (1 .. 14; record 0 is the header). The stave's lines take
// consecutive records [first, end): the lines built from long runs start at record 4, lines
// searched above go into records 3, 2, 1 and guide lines one spacing above and below may be added
// while the ends are found. Each line is a polyline of up to 18 point slots; a new line has four
// points in slots 7 .. 10: its left end, the start and end of its blackest run, its right end.
// Points are added before slot 7 when a left end is followed outward and after slot 10 when a
// right end is.
#pragma once

#include <array>
#include <string>

#include "recognition/page/long_runs.h"

namespace recognition::page {

inline constexpr int kTraceRecords = 15;
inline constexpr int kPointSlots = 18;
inline constexpr int kFirstPointSlot = 7;
inline constexpr int kFirstStaveRecord = 4;
inline constexpr int kLastLineRecord = 14;

struct TraceLine {
    int first = kFirstPointSlot;  // slot of the first point
    int end = kFirstPointSlot;    // one past the slot of the last point
    int entry = -1;               // long-run entry it came from; -1 for lines found otherwise
    int slope = 0;                // x 1024
    std::array<Point, kPointSlots> points{};

    int pointCount() const { return end - first; }
    Point& firstPoint() { return points[std::size_t(first)]; }
    Point& lastPoint() { return points[std::size_t(end - 1)]; }
    const Point& firstPoint() const { return points[std::size_t(first)]; }
    const Point& lastPoint() const { return points[std::size_t(end - 1)]; }
    int width() const { return lastPoint().x - firstPoint().x; }
};

// A class of line ends: its x, the number of lines ending there and one of those lines.
struct LineEndClass {
    int x = 0;
    int count = 0;
    int line = 0;
};

struct StaveTrace {
    int first = 0;  // records in use: [first, end)
    int end = 0;
    int spacing = 0;
    int windowCentre = 0;  // x of the long-run window its lines were found in; 0: the page's middle
    LineEndClass bestLeft, secondLeft, bestRight, secondRight;
    std::array<TraceLine, kTraceRecords> lines{};

    int lineCount() const { return end - first; }
    TraceLine& line(int record) { return lines[std::size_t(record)]; }
    const TraceLine& line(int record) const { return lines[std::size_t(record)]; }
};

// The y of a line at x: linear between the polyline points around x (truncating), the first
// point's y at or before the first point, the last point's y after the last.
int interpolateLineY(const TraceLine& line, int x);

// Builds a trace from long-run entry `index` and the entries after it. Returns the number of
// entries taken (the trace is then set), or 0 when they do not make a stave (the trace is empty).
int buildStaveTrace(const PageRuns& runs, LongRunTable& table, int index, StaveTrace& trace);

std::string dump(const StaveTrace& trace);

}  // namespace recognition::page
