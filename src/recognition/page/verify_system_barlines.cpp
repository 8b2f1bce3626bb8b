#include "recognition/page/verify_system_barlines.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/page/run_primitives.h"
#include "recognition/page/system_barlines.h"

namespace recognition::page {

int findCentralRun(const Rect& window, int threshold, std::span<const int> counts, int& x, int& width,
                   const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int n = int(counts.size());
    const int c = n / 2;
    int at = -1;
    for (int k = 0; c - k >= 0 || c + k < n; ++k) {
        if (c - k >= 0 && counts[std::size_t(c - k)] >= threshold) {
            at = c - k;
            break;
        }
        if (c + k < n && counts[std::size_t(c + k)] >= threshold) {
            at = c + k;
            break;
        }
    }
    if (at < 0) {
        x = window.left + c;
        width = 0;
        return 0;
    }
    int level = threshold;
    if (runs.units.pageDpi <= 192) level -= threshold / 16;
    int from = at, to = at;
    while (from > 0 && counts[std::size_t(from - 1)] >= level) --from;
    while (to < n && counts[std::size_t(to)] >= level) ++to;
    x = window.left + from;
    width = to - from;
    const int lim = u > 1 ? 2 * u : 4;
    if (width <= lim) return kBarThin;
    if (width > std::max(u, 3) + 2 * lim) return kBarTooWide;
    return kBarThick;
}

namespace {

void verifyOne(int r, int first, int end, int yTop, bool keepSearch, StaveSystemList& list, BarlineTable& onPage,
               const BarlineRow& merged, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int W = runs.width, H = runs.height;
    const BarlineEntry& R = merged.entry(r);
    const int w = R.x1 - R.x0;
    const int mode = list[first].projectionMode;
    const int n = end - first;
    std::vector<int> dx(std::size_t(n), 0);
    std::vector<char> found(std::size_t(n), 0);
    int off = 0;
    for (int t = first; t < end; ++t) {
        StaveGeometry& st = list[t];
        if (!keepSearch) st.barlineLinks |= 2;
        BarlineRow& row = onPage.row(t);
        const int P = std::max(row.header.end, 1);
        if (P >= kBarlineRowSlots) continue;
        const int sp = st.spacing;
        const LinesAtX lines = getStaveLinesAtX(st, R.x0);
        const int x = lines.x;
        const int top = lines.y[0], bottom = lines.y[4];
        int K;
        if (x - st.leftX < sp) {
            K = st.leftX;
        } else if (mode == 1) {
            K = st.invSlope == 0 ? R.x0 : R.x0 - (std::abs(st.invSlope / 2) + (top - yTop)) / st.invSlope;
        } else {
            const int span = std::max(1, st.rightX - st.leftX);
            K = R.x0 + (st.leftOffset * std::max(0, st.rightX - x) + st.rightOffset * std::max(0, x - st.leftX)) / span;
        }
        int x0 = std::max(0, std::min(R.x0, K + off - sp / 2));
        int x1 = std::min(W, std::max(R.x1, K + w + off + sp / 2));
        if (r + 1 < merged.header.end && x1 > merged.entry(r + 1).x0) {
            const int shift = (x1 - merged.entry(r + 1).x0 + 1) / 2;
            x0 = std::max(0, x0 - shift);
            x1 = std::max(0, x1 - shift);
        } else if (r > 1 && x0 < merged.entry(r - 1).x1) {
            x0 = std::min(W, x0 + (merged.entry(r - 1).x1 - x0 + 1) / 2);
            x1 = std::min(W, x1 + (merged.entry(r - 1).x1 - x0 + 1) / 2);
        }
        const Rect window = clipToPage(Rect{x0, top - u, x1, bottom + u}, runs);
        if (window.isEmpty()) continue;
        ProjectionStats stats;
        const std::vector<int> counts = columnCounts(window, runs, &stats);
        const int M = stats.max;
        const bool tall = runs.units.pageDpi > 192 ? M > 2 * sp + sp / 2 : M > 2 * sp - sp / 2;
        const int threshold = tall ? M - M / 16 - u : sp / 2 + sp;
        int rx = 0, rw = 0;
        int k = findCentralRun(window, threshold, counts, rx, rw, runs);
        if (k == 0 || (k == kBarThick && M < 4 * sp - sp / 2)) continue;
        if (P > 1 && std::abs(rx - row.entry(P - 1).x0) < u / 2) continue;
        if (rx + u < st.leftX) k = kBarThin, rx = st.leftX, rw = std::max(3, u);
        if (rx - 2 * u < st.leftX) k = kBarStaveStart;
        row.entry(P) = {rx, std::max(0, top - u), rx + rw, std::min(H, bottom + u), k};
        found[std::size_t(t - first)] = 1;
        dx[std::size_t(t - first)] = rx - K;
        off = rx - K;
    }
    // The staves agree: their offsets from the projection differ little.
    int sum = 0, count = 0;
    for (int i = 1; i < n; ++i)
        if (found[std::size_t(i)]) sum += dx[std::size_t(i)], ++count;
    const int mean = count ? sum / count : 0;
    int worst = 0, sp = list[first].spacing;
    for (int i = 1; i < n; ++i)
        if (found[std::size_t(i)]) {
            worst = std::max(worst, std::abs(dx[std::size_t(i)] - mean - (found[0] ? dx[0] : 0)));
            sp = list[first + i].spacing;
        }
    const int have = int(std::count(found.begin(), found.end(), 1));
    if (worst >= sp / 2 + sp / 4 || have < n - n / 4 || have == 0) return;
    int firstX = 0;
    for (int t = first; t < end; ++t)
        if (found[std::size_t(t - first)]) {
            firstX = onPage.row(t).entry(std::max(onPage.row(t).header.end, 1)).x0;
            break;
        }
    for (int t = first; t < end; ++t) {
        BarlineRow& row = onPage.row(t);
        const int P = std::max(row.header.end, 1);
        if (P >= kBarlineRowSlots) continue;
        if (!found[std::size_t(t - first)]) {
            const LinesAtX lines = getStaveLinesAtX(list[t], firstX);
            row.entry(P) = {firstX, lines.y[0] - u, firstX + u, lines.y[4] + u, kBarAccepted};
        }
        row.header.end = P + 1;
    }
}

}  // namespace

void verifySystemBarlines(int first, int end, bool keepSearch, StaveSystemList& list, BarlineTable& onPage,
                          const BarlineTable& space, const PageRuns& runs) {
    const BarlineRow& merged = space.row(first);
    if (merged.header.end <= 1) return;
    const int yTop = getStaveLinesAtX(list[first], merged.entry(1).x0).y[0];
    for (int t = first; t < end; ++t) onPage.row(t).header.cursor = onPage.row(t).header.belowOrFirstIndex = 0;
    for (int r = 1; r < merged.header.end; ++r)
        if (merged.entry(r).kind != 0) verifyOne(r, first, end, yTop, keepSearch, list, onPage, merged, runs);
    classifySystemBarlineThickness(first, end, onPage, runs);
}

}  // namespace recognition::page
