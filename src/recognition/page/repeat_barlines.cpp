#include "recognition/page/repeat_barlines.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <utility>
#include <vector>

#include "recognition/page/run_primitives.h"

namespace recognition::page {

namespace {

// A full stroke right after what looked like dots: the columns of the strip from `x0` fall off after
// the dots, rise again and fall; the strip ends where they stop falling the second time. A stroke
// filling the upper or the lower half of the stave in it, with no white row there, means the marks
// belong to that symbol.
bool strokeBeyondDots(int x0, int x1, const LinesAtX& lines, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int top = lines.y[0], middle = lines.y[2], bottom = lines.y[4];
    const Rect strip = clipToPage(Rect{x0, top, x1, bottom}, runs);
    if (strip.isEmpty()) return false;
    const std::vector<int> c = columnCounts(strip, runs);
    const int n = int(c.size());
    auto falling = [&](int k) { return c[std::size_t(k - 2)] + c[std::size_t(k - 1)] > 2 * c[std::size_t(k)]; };
    int k = 2;
    while (k < n && falling(k)) ++k;
    while (k < n && !falling(k)) ++k;
    while (k < n && falling(k)) ++k;
    const int end = k < n ? strip.left + std::max(1, k - 2) : strip.right;
    const int slack = std::max(3, (u + 1) / 2);
    for (const auto& [y0, y1] : {std::pair{top, middle}, std::pair{middle, bottom}}) {
        const Rect half{strip.left, y0, end, y1};
        if (columnStatsOf(half, runs).max > half.height() - slack && rowStatsOf(half, runs).min > 0) return true;
    }
    return false;
}

}  // namespace

RepeatDots findRepeatDotsOf(BarlineEntry& entry, int direction, int pairDistance, bool checkBeyond,
                            const StaveGeometry& stave, const PageRuns& runs) {
    using enum RepeatDots;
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
    if (gapStrip.isEmpty()) return None;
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
    if (columnStatsOf(Rect{n0, top, n1, bottom + 1}, runs).max >= 3 * (bottom - top) / 4) return None;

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
            if (!dark) return None;
        } else if (rows.max >= level || cols.max >= level) {
            return None;
        }
    }
    if (checkBeyond && direction > 0 && strokeBeyondDots(s0, s1 + 2 * u, lines, runs)) return StrokeBeyond;
    entry.kind |= kBarRepeatDots;
    return Found;
}

int markRepeatBarlines(const StaveSystemList& list, BarlineTable& table, const PageRuns& runs, std::ostream* log) {
    const int u = runs.units.unitSmall;
    for (int t = 0; t < list.count() && t < kBarlineRows; ++t) {
        BarlineRow& row = table.row(t);
        for (int j = row.header.end - 1; j >= 1; --j)
            if (row.entry(j).kind == 0) row.removeAt(j);
        const StaveGeometry& stave = list[t];
        auto cls = [&](int j) { return row.entry(j).kind & (kBarThin | kBarThick); };
        auto find = [&](BarlineEntry& e, int direction, int distance, bool checkBeyond) {
            if (findRepeatDotsOf(e, direction, distance, checkBeyond, stave, runs) == RepeatDots::StrokeBeyond && log)
                *log << "stave " << t << ": dots right of " << e.x0 << " refused, a stroke follows them\n";
        };
        for (int k = 2; k < row.header.end; ++k) {
            BarlineEntry& a = row.entry(k - 1);
            BarlineEntry& b = row.entry(k);
            const int distance = b.x0 - a.x0;
            if (distance >= 8 * u) continue;
            const int ca = cls(k - 1), cb = cls(k);
            // Dots beside two thick lines are taken without looking beyond them.
            if (ca == kBarThick && cb == kBarThin) {
                find(b, +1, distance, true);
            } else if (ca == kBarThin && cb == kBarThick) {
                find(a, -1, distance, true);
            } else if (ca == kBarThick && cb == kBarThick) {
                find(b, +1, distance, false);
                find(a, -1, distance, false);
            } else if (ca == kBarThin && cb == kBarThin && distance < 4 * u + u / 2) {
                find(b, +1, distance, true);
                find(a, -1, distance, true);
            }
            // A thin, thick, thin group is looked at twice; otherwise a pair ends here.
            if (!(k + 1 < row.header.end && cb == kBarThick && cls(k + 1) == kBarThin)) ++k;
        }
    }
    return list.count();
}

}  // namespace recognition::page
