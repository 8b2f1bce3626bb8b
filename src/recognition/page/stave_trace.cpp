// Building a stave candidate from consecutive long runs.
//
// Algorithm:
// 1. Vote the distances of the entries from the candidate on to tighten the expected line distance.
// 2. The first two entries must be level enough, agree in slope and lie one line distance apart
//    (measured on their blackest rows, corrected for the slope); they become the first two lines.
// 3. Later entries follow while they keep the distance; a gap of two distances is searched for the
//    missing line in the middle of the page.
// 4. Up to three lines are searched above and some below, one distance apart, so that a stave whose
//    outer lines were missed still gets five.
#include "recognition/page/stave_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace recognition::page {

namespace {

int entrySlope(const LongRun& e) {
    const int dx = e.rightX - e.leftX;
    if (dx <= 0) return 64;
    return int((long(e.rightRow - e.leftRow) * 65536 / dx) >> 6);
}

// Row difference of two entries' blackest rows explained by the slope v (x 1024), rounded with
// halves away from zero.
int slopeCorrection(int v, const LongRun& later, const LongRun& earlier) {
    const long product = long(v) * long(later.blackStart + later.blackEnd - earlier.blackStart - earlier.blackEnd);
    if (product == 0) return 0;
    return int(std::lround(double(product) / 2048.0));
}

TraceLine lineFromEntry(const PageRuns& runs, const LongRun& e, int entryIndex, int slope) {
    const int large = runs.units.unitLarge;
    TraceLine line;
    line.entry = entryIndex;
    line.slope = slope;
    Point left{e.leftX, e.leftRow};
    Point right{e.rightX, e.rightRow};
    if (std::abs(left.x - e.blackStart) <= large / 2) left.x = std::max(0, left.x - large);
    if (std::abs(right.x - e.blackEnd) <= large / 2) right.x = std::min(runs.width, right.x + large);
    line.points[kFirstPointSlot] = left;
    line.points[kFirstPointSlot + 1] = {e.blackStart, e.blackRow};
    line.points[kFirstPointSlot + 2] = {e.blackEnd, e.blackRow};
    line.points[kFirstPointSlot + 3] = right;
    line.first = kFirstPointSlot;
    line.end = kFirstPointSlot + 4;
    return line;
}

TraceLine lineFromBand(const LineBand& band, int slope) {
    TraceLine line;
    line.slope = slope;
    const int third = (band.right - band.left) / 3;
    line.points[kFirstPointSlot] = {band.left, band.row};
    line.points[kFirstPointSlot + 1] = {band.left + third, band.row};
    line.points[kFirstPointSlot + 2] = {band.right - third, band.row};
    line.points[kFirstPointSlot + 3] = {band.right, band.row};
    line.first = kFirstPointSlot;
    line.end = kFirstPointSlot + 4;
    return line;
}

// The row a line was found on: its blackest run's row.
int lineRow(const TraceLine& line) { return line.points[std::size_t(line.first + 1)].y; }

}  // namespace

int interpolateLineY(const TraceLine& line, int x) {
    const Point& p0 = line.firstPoint();
    if (x <= p0.x) return p0.y;
    for (int k = line.first + 1; k < line.end; ++k) {
        const Point& a = line.points[std::size_t(k - 1)];
        const Point& b = line.points[std::size_t(k)];
        if (x <= b.x) {
            if (b.x == a.x) return b.y;
            return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        }
    }
    return line.lastPoint().y;
}

int buildStaveTrace(const PageRuns& runs, LongRunTable& table, int index, StaveTrace& trace) {
    trace = StaveTrace{};
    const int u = runs.units.unitSmall;
    const int large = runs.units.unitLarge;
    const int dpi = runs.units.pageDpi;
    const auto& entries = table.entries;
    const int count = int(entries.size());
    if (index + 1 >= count) return 0;

    // 1. Expected distance and its vote.
    int a = table.smallerDistance ? table.smallerDistance : table.mergeDistance;
    int limit = std::max(dpi / 64 + 2 * a, table.dominantDistance + (dpi >= 192 ? dpi / 64 : 3));
    {
        struct Vote {
            int value, count;
            long sum;
        };
        std::vector<Vote> votes;
        for (int j = index; j + 1 < count && votes.size() < 20; ++j) {
            const int d = entries[std::size_t(j + 1)].leftRow - entries[std::size_t(j)].leftRow;
            if (d >= 2 * limit) break;
            auto it = std::find_if(votes.begin(), votes.end(), [&](const Vote& v) { return std::abs(d - v.value) <= u; });
            if (it != votes.end()) {
                it->sum += d;
                ++it->count;
                it->value = int((it->sum + it->count / 2) / it->count);
                if (it->count > 4) break;
            } else {
                votes.push_back({d, 1, d});
            }
        }
        const Vote* strongest = nullptr;
        for (const Vote& v : votes)
            if (!strongest || v.count > strongest->count) strongest = &v;
        if (strongest && strongest->count > 3) {
            a = std::max(a, strongest->value - u);
            limit = std::min(limit, strongest->value + u);
        }
    }

    // 2. The first two lines.
    const LongRun& e0 = entries[std::size_t(index)];
    const LongRun& e1 = entries[std::size_t(index + 1)];
    const int s0 = entrySlope(e0);
    const int s1 = entrySlope(e1);
    if (std::abs(s0) >= 64 || std::abs(s1) >= 64) return 0;
    const bool endsClose = std::abs(e0.leftX - e1.leftX) <= 4 * large && std::abs(e0.rightX - e1.rightX) <= 4 * large;
    if (std::abs(s0 - s1) > (endsClose ? 4 : 8)) return 0;
    const int v = (s0 + s1) / 2;
    const int f = e1.blackRow - e0.blackRow - slopeCorrection(v, e1, e0);
    if (f < a || f > limit + (u + 2) / 4) return 0;

    table.entries[std::size_t(index)].slope = s0;
    table.entries[std::size_t(index + 1)].slope = s1;
    trace.line(kFirstStaveRecord) = lineFromEntry(runs, e0, index, s0);
    trace.line(kFirstStaveRecord + 1) = lineFromEntry(runs, e1, index + 1, s1);
    int next = kFirstStaveRecord + 2;
    int m = f;
    int taken = 2;
    int last = index + 1;

    // 3. Later entries.
    const int window = table.windowCentre > 0 ? table.windowCentre : runs.width / 2;
    for (int j = index + 2; j < count && next <= 13; ++j) {
        const LongRun& e = entries[std::size_t(j)];
        const LongRun& lastEntry = entries[std::size_t(last)];
        const int slope = entrySlope(e);
        if (e.blackRow > lastEntry.blackRow + 2 * m + a / 4 || std::abs(slope) >= 64) break;
        const int rowDiff = e.blackRow - lastEntry.blackRow;
        const int correction = slopeCorrection(v, e, lastEntry);
        const int d = rowDiff - correction;
        bool take = false;
        if (std::abs(slope - v) <= 15 && std::abs(d - m) <= a / 4 + 1) {
            m = (d + m) / 2;
            take = true;
        } else if (std::abs(d - 2 * m) <= a / 4 + 2) {
            const int from = lineRow(trace.line(next - 1)) + m - a / 4;
            const LineBand band = searchLineBand(runs, from, a / 2 + 1, window, 2 * large, large);
            if (band.found && next <= 12) {
                trace.line(next++) = lineFromBand(band, v);
                m = (d + m) / 3;
                take = true;
            } else if (d <= m + a / 2 + 1) {
                m = (d + m) / 2;
                take = true;
            }
        } else if (std::abs(rowDiff - m) <= a / 2 + 1) {
            m = (rowDiff + m - correction) / 2;
            take = true;
        }
        if (!take) continue;
        table.entries[std::size_t(j)].slope = slope;
        trace.line(next++) = lineFromEntry(runs, e, j, slope);
        last = j;
        ++taken;
    }

    // 4. Lines searched above the first and below the last.
    int first = kFirstStaveRecord;
    int end = next;
    if (end - first < 3) {
        trace = StaveTrace{};
        return 0;
    }
    while (first > 1) {
        const int start = lineRow(trace.line(first)) - m - a / 4;
        if (start <= u) break;
        const LineBand band = searchLineBand(runs, start, a / 2 + 2, window, 2 * large, large);
        if (!band.found) break;
        trace.line(--first) = lineFromBand(band, v);
    }
    while (end <= 10) {
        const int start = lineRow(trace.line(end - 1)) + m - a / 4;
        if (start + a / 2 + 2 > runs.height - (a + 4)) break;
        const LineBand band = searchLineBand(runs, start, a / 2 + 2, window, 2 * large, large);
        if (!band.found) break;
        trace.line(end++) = lineFromBand(band, v);
    }
    trace.first = first;
    trace.end = end;
    trace.spacing = m;
    trace.windowCentre = window;
    return taken;
}

std::string dump(const StaveTrace& trace) {
    std::ostringstream out;
    out << "trace lines " << trace.first << ".." << trace.end - 1 << " spacing " << trace.spacing << " left "
        << trace.bestLeft.x << 'x' << trace.bestLeft.count << '@' << trace.bestLeft.line << " / "
        << trace.secondLeft.x << 'x' << trace.secondLeft.count << " right " << trace.bestRight.x << 'x'
        << trace.bestRight.count << '@' << trace.bestRight.line << " / " << trace.secondRight.x << 'x'
        << trace.secondRight.count << '\n';
    for (int r = trace.first; r < trace.end; ++r) {
        const TraceLine& line = trace.line(r);
        out << "  " << r << ':';
        for (int k = line.first; k < line.end; ++k)
            out << ' ' << line.points[std::size_t(k)].x << ',' << line.points[std::size_t(k)].y;
        out << '\n';
    }
    return out.str();
}

}  // namespace recognition::page
