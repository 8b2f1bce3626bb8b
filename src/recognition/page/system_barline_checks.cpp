#include "recognition/page/system_barline_checks.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/page/run_primitives.h"

namespace recognition::page {

namespace {

int colMax(int x0, int y0, int x1, int y1, const PageRuns& runs) {
    return columnStatsOf(Rect{x0, y0, x1, y1}, runs).max;
}
int colMin(int x0, int y0, int x1, int y1, const PageRuns& runs) {
    return columnStatsOf(Rect{x0, y0, x1, y1}, runs).min;
}
// A band without ink in at least one of its rows; a band off the page has none.
bool hasEmptyRow(int x0, int y0, int x1, int y1, const PageRuns& runs) {
    return rowStatsOf(Rect{x0, y0, x1, y1}, runs).min == 0;
}
// The column maximum of a band that must lie wholly on the page; a band reaching past an edge
// counts as empty, so a stroke is never taken to run on beyond the page.
int colMaxOnPage(int x0, int y0, int x1, int y1, const PageRuns& runs) {
    if (x0 < 0 || y0 < 0 || x1 > runs.width || y1 > runs.height) return 0;
    return colMax(x0, y0, x1, y1, runs);
}

// Both end tests: `top` looks above the stave, else below.
bool checkBarlineEnd(const BarlineEntry& e, const StaveGeometry& stave, const PageRuns& runs, bool top) {
    const int u = runs.units.unitSmall;
    const int sp = stave.spacing;
    const int pageWidth = runs.width, pageHeight = runs.height;
    const int x0 = e.x0, x1 = e.x1, y0 = e.y0, y1 = e.y1;
    const int cl = std::max(0, x0 - u), cr = std::min(pageWidth, x1 + u);
    if (runs.units.pageDpi <= 192) {
        if (top) {
            if (hasEmptyRow(std::max(0, x0 - sp), std::max(0, y0 - 2 * u), std::min(pageWidth, x1 + sp), y0, runs))
                return true;
            const int b0 = std::max(0, y0 - 2 * sp - u), b1 = y0 - u;
            return colMax(cl, b0, cr, b1, runs) <= (b1 - b0) / 4;
        }
        if (hasEmptyRow(std::max(0, x0 - sp), y1 + u, std::min(pageWidth, x1 + sp), std::min(pageHeight, y1 + 2 * u),
                        runs))
            return true;
        const int b0 = y1 + u, b1 = std::min(pageHeight, y1 + 2 * sp + u);
        return colMax(cl, b0, cr, b1, runs) <= (b1 - b0) / 4;
    }

    // 1. Does the stroke end? Three bands of growing reach beside its end.
    bool ends = false;
    const int bands[3][2] = {
        {top ? std::max(0, y0 - sp) : y1, top ? y0 : std::min(pageHeight, y1 + sp)},
        {top ? std::max(0, y0 - 2 * sp - u) : y1 + u, top ? y0 - u : std::min(pageHeight, y1 + 2 * sp + u)},
        {top ? std::max(0, y0 - 4 * sp - u) : y1 + u, top ? y0 - u : std::min(pageHeight, y1 + 4 * sp + u)},
    };
    for (const auto& b : bands)
        if (b[1] > b[0] && colMax(cl, b[0], cr, b[1], runs) <= (b[1] - b[0]) / 2) {
            ends = true;
            break;
        }
    if (!ends && top)
        ends =
            hasEmptyRow(std::max(0, x0 - sp), std::max(0, y0 - 2 * u), std::min(pageWidth, x1 + sp), y0 + 2 * u, runs);
    if (ends) {
        // 2. Not joined on the other side: a bar line of this stave alone.
        const bool joinedOther = top ? (stave.barlineLinks & 4) : (stave.barlineLinks & 8);
        if (!joinedOther) return true;
        // 3. Joined on the other side: it must run on into that gap, or at least not be a stroke
        // with one side much darker (a stem with its head).
        int r0, r1, c0, c1;
        if (top) {
            r0 = y0 + sp, r1 = std::min(pageHeight, y1 + 3 * sp), c0 = cl, c1 = cr;
        } else {
            r0 = std::max(0, y0 - 3 * sp), r1 = y1 - sp, c0 = std::max(0, x0 - 2 * u), c1 = cr;
        }
        const int h = r1 - r0;
        if (h > 0 && colMax(c0, r0, c1, r1, runs) >= h - (h + 4) / 8 - (h + 2) / 4) return true;
        const int s0 = std::max(0, y0 - sp / 2), s1 = std::min(pageHeight, y1 + sp / 2);
        const int mid = (x0 + x1) / 2;
        const int mL = colMin(std::max(0, x0 - 2 * u), s0, mid, s1, runs);
        const int mR = colMin(mid, s0, std::min(pageWidth, x1 + 2 * u), s1, runs);
        if (std::abs(mL - mR) > 4 * u) return false;
    }
    // 4. A stroke running through the whole band beyond the stave.
    const int t0 = top ? std::max(0, y0 - u) : std::max(0, y0 - 4 * sp);
    const int t1 = top ? y1 + 4 * sp : y1 + u;
    const int h = t1 - t0;
    return colMaxOnPage(cl, t0, cr, t1, runs) >= h - h / 16;
}

}  // namespace

int classifyBarWidthAtCore(const Rect& window, int level, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    ProjectionStats stats;
    const Rect w = clipToPage(window, runs);
    if (w.isEmpty()) return 0;
    const std::vector<int> counts = columnCounts(w, runs, &stats);
    const int n = int(counts.size());
    if (n == 0) return 0;
    const int coreLevel = stats.max - 2 * u;
    const int c = n / 2;
    int at = -1;
    for (int k = 0; at < 0; ++k) {
        if (c + k < n && counts[std::size_t(c + k)] >= coreLevel) at = c + k;
        else if (c - k < n / 4 || c - k < 0) return 0;
        else if (counts[std::size_t(c - k)] >= coreLevel) at = c - k;
    }
    int from = at, to = at + 1;
    while (from > 0 && counts[std::size_t(from - 1)] >= coreLevel) --from;
    while (to < n && counts[std::size_t(to)] >= coreLevel) ++to;
    const int core = to - from;
    while (from > 0 && counts[std::size_t(from - 1)] >= level) --from;
    while (to < n && counts[std::size_t(to)] >= level) ++to;
    const int shoulder = to - from;
    if (shoulder - core >= u + u / 2) return 0;
    if (shoulder < 2 * u) return kBarThin;
    if (shoulder < 4 * u) return kBarThick;
    return 0;
}

bool checkBarlineTopEnd(const BarlineEntry& entry, const StaveGeometry& stave, const PageRuns& runs) {
    return checkBarlineEnd(entry, stave, runs, true);
}

bool checkBarlineBottomEnd(const BarlineEntry& entry, const StaveGeometry& stave, const PageRuns& runs) {
    return checkBarlineEnd(entry, stave, runs, false);
}

int checkStrokeSides(const StaveGeometry& stave, const Rect& box, int level, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int pageWidth = runs.width, pageHeight = runs.height;
    const int pk = stave.columnPeak, sp = stave.spacing;
    const int x0 = box.left, x1 = box.right, y0 = box.top, y1 = box.bottom;
    const int lm =
        colMin(std::max(0, x0 - 2 * u), std::max(0, y0 + u), std::max(0, x0), std::min(pageHeight, y1 - u), runs);
    const int rm = colMin(std::min(pageWidth, x1), std::max(0, y0 + u), std::min(pageWidth, x1 + 2 * u),
                          std::min(pageHeight, y1 - u), runs);
    const int most = std::max(lm, rm);
    if (most > pk) {
        if (most < pk + (pk + 1) / 2) return kStrokeUnsure;
        if (std::abs(lm - rm) < u) return kStrokeRunsOn;
    }
    const int d = std::abs(lm - rm);
    if (d >= u) {
        if (std::abs(x1 - stave.rightX) < 2 * u)
            return colMax(std::max(0, x0 - u / 2), std::max(0, y0), std::min(pageWidth, x1 + u / 2),
                          std::min(pageHeight, y1), runs) > level + pk + pk / 2
                       ? kStrokeBarline
                       : kStrokeRefused;
        if (d > u + u / 2 && most > pk - d / 4 - u) return kStrokeRefused;
    }
    const int mid = (y0 + y1) / 2;
    int ulm = colMin(x0 - u, y0, x0, mid, runs);
    const int mu = colMax(x0, y0, x1, mid, runs);
    const int urm = colMin(x1, y0, x1 + u, mid, runs);
    if (std::abs(ulm - urm) > 3 * u) return kStrokeRefused;
    if (std::abs(ulm - urm) > 2 * u) {
        const Rect b{x0 - u / 2, std::max(0, y0 - 2 * u), x1 + u / 2, std::min(pageHeight, y1 + 2 * u)};
        const ProjectionStats s = columnStatsOf(b, runs);
        if (std::abs(s.max - 4 * sp) > u) return kStrokeRefused;
        ulm = s.min;
    }
    if (mu - std::max(ulm, urm) < 2 * u) return kStrokeRefused;
    const int llm = colMin(x0 - u, mid, x0, y1, runs);
    const int ml = colMax(x0, mid, x1, y1, runs);
    const int lrm = colMin(x1, mid, x1 + u, y1, runs);
    if (std::abs(llm - lrm) > pk / 2) return kStrokeRefused;
    if (ml - std::max(llm, lrm) <= pk / 2) return kStrokeRefused;
    return kStrokeBarline;
}

int checkIsolatedStroke(const StaveGeometry& stave, const Rect& box, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int pageWidth = runs.width, pageHeight = runs.height;
    const int sp = stave.spacing, pk = stave.columnPeak;
    const int x0 = box.left, x1 = box.right, y0 = box.top, y1 = box.bottom;
    // 1. A bar line stops near the outer lines; a stem runs on.
    const int cl = std::max(0, x0 - u), cr = std::min(pageWidth, x1 + std::max(2, u / 2));
    if (!hasEmptyRow(cl, std::max(0, y0 - 8 * u), cr, y0 + u, runs)) return kStrokeRunsOn;
    if (!hasEmptyRow(cl, y1 - u, cr, std::min(pageHeight, y1 + 8 * u), runs)) return kStrokeRunsOn;
    if (runs.units.pageDpi <= 192) return kStrokeBarline;

    // 3. Free rows right above and below the stroke's own columns.
    const int a0 = std::max(0, y0 - u - sp), a1 = std::max(0, y0);
    const int b0 = std::min(pageHeight, y1), b1 = std::min(pageHeight, y1 + sp + u);
    const int freeAbove = (a1 - a0) - colMax(std::max(0, x0), a0, std::min(pageWidth, x1), a1, runs);
    const int freeBelow = (b1 - b0) - colMax(std::max(0, x0), b0, std::min(pageWidth, x1), b1, runs);
    if (std::min(freeAbove, freeBelow) <= u) return kStrokeRefused;

    const int r = checkStrokeSides(stave, box, sp, runs);
    if (r == kStrokeRunsOn || r == kStrokeRefused) return kStrokeRefused;

    // 5. and 6. A side darker above or below than the other belongs to a head or flag, unless the
    // stroke stops short of it.
    const int wl = std::max(0, x0 - u), wr = std::min(pageWidth, x1 + u);
    const int midLow = (y0 + y1) / 2 + sp / 2;
    const int l1 = colMin(wl, std::max(0, y0 - sp), x0, midLow, runs);
    const int r1 = colMin(x1, std::max(0, y0 - sp), wr, midLow, runs);
    if (std::abs(l1 - r1) > pk + pk / 2 && !hasEmptyRow(wl, std::max(0, y0 - sp / 2), wr, y0 + u, runs))
        return kStrokeRefused;
    int gate = freeBelow;
    const int l2 = colMin(wl, midLow, x0, std::min(pageHeight, y1 + sp), runs);
    const int r2 = colMin(x1, midLow, wr, std::min(pageHeight, y1 + sp), runs);
    if (std::abs(l2 - r2) > u) {
        const ProjectionStats rows = rowStatsOf(Rect{wl, y1, wr, std::min(pageHeight, y1 + sp)}, runs);
        if (rows.min != 0) return kStrokeRefused;
        gate = rows.max;
    }
    // 7. and 8. A bar line's ends are plain: its columns differ where it meets the outer lines
    // only when something is attached there.
    const int q = (y1 - y0) / 4;
    auto contrast = [&](int r0, int r1, int& c) {
        if (q - gate > 2 * u) {
            c = q;
            return true;
        }
        const ProjectionStats s = columnStatsOf(Rect{x0 - u / 2, r0, x1 + u / 2, r1}, runs);
        c = s.max - s.min;
        return c >= u;
    };
    int c1 = 0, c2 = 0;
    if (!contrast(y1 - q, y1, c1) || !contrast(y0, y0 + q, c2)) return kStrokeRefused;
    if (c1 + c2 < u) return kStrokeRefused;
    return r;
}

}  // namespace recognition::page
