#include "recognition/page/repeat_barlines.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/page/run_primitives.h"

namespace recognition::page {

bool findRepeatDots(BarlineEntry& entry, int direction, int pairDistance, const StaveGeometry& stave,
                    const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int pk = stave.columnPeak;
    const int d = std::max(1, u / 2);
    const int xs = direction > 0 ? entry.x1 + d : entry.x0 - d;
    const LinesAtX lines = getStaveLinesAtX(stave, xs);
    const int top = lines.y[0], bottom = lines.y[4];
    auto span = [&](int length) {  // columns from xs outward
        return direction > 0 ? std::pair{xs, xs + length} : std::pair{xs - length + 1, xs + 1};
    };

    // The white gap after the line ends where the columns grow darker than the strip's mean.
    const auto [g0, g1] = span(5 * u);
    ProjectionStats gapStats;
    const Rect gapStrip = clipToPage(Rect{g0, top, g1, bottom + 1}, runs);
    if (gapStrip.isEmpty()) return false;
    const std::vector<int> gap = columnCounts(gapStrip, runs, &gapStats);
    int b = 0;
    for (int k = 0; k < int(gap.size()); ++k) {
        const int i = direction > 0 ? k : int(gap.size()) - 1 - k;
        if (gap[std::size_t(i)] > gapStats.mean) {
            b = k;
            break;
        }
    }
    // No second full stroke right next to the line.
    const auto [n0, n1] = span(std::max(2 * u, u + b));
    if (columnStatsOf(Rect{n0, top, n1, bottom + 1}, runs).max >= 3 * (bottom - top) / 4) return false;

    const auto [s0, s1] = span(pairDistance > 3 * u ? 5 * u : 4 * u);
    const int level = std::clamp(pk / 2, u, u + u / 2);
    for (int k = 0; k < 4; ++k) {
        int y0 = lines.y[std::size_t(k)] + u + u / 2;
        int y1 = lines.y[std::size_t(k + 1)] - u - u / 2;
        if (y1 - y0 < u) {
            const int c = (y0 + y1) / 2;
            y0 = c - u / 2 - (u + 2) / 4;
            y1 = c + (u + 1) / 2 + (u + 2) / 4;
        }
        const Rect band{s0, y0, s1, y1};
        const ProjectionStats rows = rowStatsOf(band, runs);
        const ProjectionStats cols = columnStatsOf(band, runs);
        const bool middle = k == 1 || k == 2;
        if (middle) {
            const bool dark = rows.max >= level || cols.max >= level || (cols.max >= u && cols.min <= u / 2);
            if (!dark) return false;
        } else if (rows.max >= level || cols.max >= level) {
            return false;
        }
    }
    entry.kind |= kBarRepeatDots;
    return true;
}

int markRepeatBarlines(const StaveSystemList& list, BarlineTable& table, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    for (int t = 0; t < list.count() && t < kBarlineRows; ++t) {
        BarlineRow& row = table.row(t);
        for (int j = row.header.end - 1; j >= 1; --j)
            if (row.entry(j).kind == 0) row.removeAt(j);
        const StaveGeometry& stave = list[t];
        auto cls = [&](int j) { return row.entry(j).kind & (kBarThin | kBarThick); };
        for (int k = 2; k < row.header.end; ++k) {
            BarlineEntry& a = row.entry(k - 1);
            BarlineEntry& b = row.entry(k);
            const int distance = b.x0 - a.x0;
            if (distance >= 8 * u) continue;
            const int ca = cls(k - 1), cb = cls(k);
            if (ca == kBarThick && cb == kBarThin) {
                findRepeatDots(b, +1, distance, stave, runs);
            } else if (ca == kBarThin && cb == kBarThick) {
                findRepeatDots(a, -1, distance, stave, runs);
            } else if (ca == kBarThick && cb == kBarThick) {
                findRepeatDots(b, +1, distance, stave, runs);
                findRepeatDots(a, -1, distance, stave, runs);
            } else if (ca == kBarThin && cb == kBarThin && distance < 4 * u + u / 2) {
                findRepeatDots(b, +1, distance, stave, runs);
                findRepeatDots(a, -1, distance, stave, runs);
            }
            // A thin, thick, thin group is looked at twice; otherwise a pair ends here.
            if (!(k + 1 < row.header.end && cb == kBarThick && cls(k + 1) == kBarThin)) ++k;
        }
    }
    return list.count();
}

}  // namespace recognition::page
