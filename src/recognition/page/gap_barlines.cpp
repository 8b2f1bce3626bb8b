#include "recognition/page/gap_barlines.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/page/wavy_stroke.h"

namespace recognition::page {

namespace {

// Smallest column count of a rectangle clipped to the page; 0 when nothing is left of it.
int minColumnCount(const Rect& r, const PageRuns& runs) {
    ProjectionStats s;
    columnCounts(clipToPage(r, runs), runs, &s);
    return s.min;
}

int maxColumnCount(const Rect& r, const PageRuns& runs) {
    ProjectionStats s;
    columnCounts(clipToPage(r, runs), runs, &s);
    return s.max;
}

constexpr int kLevel = 32767;

int invSlopeOf(const StaveGeometry& st, bool firstOfSystem) {
    if (st.pointCount <= 0) return firstOfSystem ? 0 : kLevel;
    const int dy = st.lastPoint().y[0] - st.firstPoint().y[0];
    if (dy == 0) return firstOfSystem ? 0 : kLevel;
    return (std::abs(dy / 2) + (st.rightX - st.leftX)) / dy;
}

}  // namespace

int checkBarlineStroke(const StaveGeometry& st, const Rect& window, int meanSpacing, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int sp = st.spacing;
    const int pageWidth = runs.width;
    const int pageHeight = runs.height;
    const Rect win = clipToPage(window, runs);
    ProjectionStats stats;
    const std::vector<int> counts = columnCounts(win, runs, &stats);
    if (counts.empty()) return 0;
    auto count = [&](int x) { return counts[std::size_t(x - win.left)]; };
    const int x0 = win.left, x1 = win.right;
    const int mid = (stats.max + stats.mean + 1) / 2;
    const int c = (x0 + x1) / 2;

    int p = c;
    for (int k = 0; c + k < x1 || c - k >= x0; ++k) {
        if (c + k < x1 && count(c + k) >= stats.max) {
            p = c + k;
            break;
        }
        if (c - k >= x0 && count(c - k) >= stats.max) {
            p = c - k;
            break;
        }
    }
    int xr = p;
    while (xr < x1 && count(xr) >= mid) ++xr;
    int xl = p;
    while (xl >= x0 + 1 && count(xl) >= mid) --xl;
    if (xl < x0 + 1) xl = x0;

    const int nearRight = 2 * u + u / 2;
    const int nearLeft = u + u / 2;
    for (const int x : {xl, xr, (xl + xr + 1) / 2})
        if (std::abs(x - st.rightX) <= nearRight || std::abs(x - st.leftX) <= nearLeft) return 1;

    const int rowTop = std::max(0, win.top + u);
    const int rowBottom = std::min(pageHeight, win.bottom - u);
    const int lm = minColumnCount(Rect{std::max(0, xl - 2 * u), rowTop, std::max(0, xl), rowBottom}, runs);
    const int rm =
        minColumnCount(Rect{std::min(pageWidth, xr), rowTop, std::min(pageWidth, xr + 2 * u), rowBottom}, runs);
    const int darker = std::max(lm, rm);
    if (darker > std::max(sp, st.columnPeak) + u && std::abs(lm - rm) > (u + 1) / 2)
        return darker >= sp + (sp + 2) / 4 ? -1 : -2;

    const int d = std::abs(lm - rm);
    if (d >= std::max(u, std::min(lm, rm))) {
        if (std::abs(xr - st.rightX) < 2 * u) {
            const int top = maxColumnCount(
                Rect{std::max(0, xl - u / 2), win.top, std::min(pageWidth, xr + u / 2), win.bottom}, runs);
            return top > sp / 2 + sp + meanSpacing ? 1 : 0;
        }
        if (d > u + u / 2 && darker > sp - d / 4 - u) return 0;
    }

    const int ym = (win.top + win.bottom) / 2;
    for (const auto& [top, bottom] : {std::pair{win.top, ym}, std::pair{ym, win.bottom}}) {
        const int left = minColumnCount(Rect{std::max(0, xl - 4 * u), top, std::max(0, xl), bottom}, runs);
        const int right =
            minColumnCount(Rect{std::min(pageWidth, xr), top, std::min(pageWidth, xr + 4 * u), bottom}, runs);
        const int stroke = maxColumnCount(Rect{xl, top, std::min(pageWidth, xr + 1), bottom}, runs);
        if (std::abs(left - right) > sp / 2 || stroke - std::max(left, right) <= sp / 2) return 0;
    }
    return 1;
}

int gapBarlineTest(const CandidateRunTable& candidates, int k, int sp, const StaveSystemList& list, int lower,
                   BarlineEntry& entry, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int pageWidth = runs.width;
    if (lower <= 0 || lower >= list.count() || k < 0 || k >= int(candidates.size())) return 0;
    const StaveGeometry& S = list[lower];
    const StaveGeometry& P = list[lower - 1];
    const int x = candidates[std::size_t(k)].x;
    const int w = candidates[std::size_t(k)].width;
    const bool hasPrevious = k > 0;
    const bool hasNext = k + 1 < int(candidates.size());
    const int previousEnd = hasPrevious ? candidates[std::size_t(k - 1)].x + candidates[std::size_t(k - 1)].width : 0;
    const int nextX = hasNext ? candidates[std::size_t(k + 1)].x : 0;

    // 1. Window columns.
    const int h = std::max(1, u / 2);
    int xL = std::max(0, x - sp / 2);
    if (hasPrevious && previousEnd >= xL) xL = previousEnd;
    int xR = std::min(x + w + sp / 2, pageWidth);
    if (hasNext && xR >= nextX) xR = nextX;
    Rect window;
    if (xR <= xL) {
        window.left = std::max(0, xR - h);
        window.right = std::min(pageWidth, xL + h);
    } else {
        window.left = xL;
        window.right = xR;
    }
    // 2. Window rows.
    window.top = getStaveLinesAtX(P, x).y[4] + u;
    window.bottom = getStaveLinesAtX(S, x).y[0] - u;
    const int meanSpacing = (P.spacing + S.spacing) / 2;

    // 3. An isolated run must look like a bar line of the lower stave.
    const bool isolated = (!hasPrevious || x - previousEnd >= 3) && (!hasNext || nextX - (x + w) >= 3);
    if (isolated && checkBarlineStroke(S, window, meanSpacing, runs) < 1) return 0;

    // 4. Column counts of the window; an arpeggio line is no bar line.
    const Rect win = clipToPage(window, runs);
    ProjectionStats stats;
    const std::vector<int> counts = columnCounts(win, runs, &stats);
    if (counts.empty()) return 0;
    Rect wavy = win;
    if (isWavyGapStroke(wavy, runs)) return 0;

    // 5. The entry.
    entry.x0 = x;
    entry.y0 = window.top;
    entry.x1 = x + w;
    entry.y1 = window.top + stats.max;
    const int g = window.height();
    const int m = stats.min, M = stats.max, a = stats.mean;

    // 6. Too little or too uneven ink.
    if (M < g / 4 || m > M / 2 || (a > 2 * m && a > 3 * M / 4)) return 0;
    if (runs.units.pageDpi > 192 && M < g / 2 + g / 8) return 0;

    auto count = [&](int col) { return col >= win.left && col < win.right ? counts[std::size_t(col - win.left)] : 0; };
    const int lim = std::max(4, 2 * u);
    if (g - M < g / 4) {
        // 7. A stroke through the gap: thin or thick by its width.
        int c = 0;
        for (int col = x + 1; col < win.right && count(col) > M / 2; ++col) ++c;
        for (int col = x; col >= win.left && count(col) > M / 2; --col) ++c;
        if (c <= lim) return 2;
        if (c > std::max(3, u) + 2 * lim) return 0;
        return 4;
    }
    // 8. A shorter stroke.
    if (M < 6 * u) return 0;
    int n = 0, A = 0, B = 0;
    auto classify = [&](int col) {
        const int v = count(col);
        if (v <= 2 * u) return false;
        ++n;
        if (v > M / 2) ++A;
        if (v > M - 2 * u) ++B;
        return true;
    };
    for (int col = x + 1; col < win.right && classify(col); ++col) {
    }
    for (int col = x; col >= win.left && classify(col); --col) {
    }
    if (n - B > u || std::abs(A - n) + std::abs(B - A) + std::abs(B - n) > 2 * u) return 5;
    if (B <= 2 * u) {
        if (A > 2 * u || n > 2 * u) return 6;
        return w > 4 * u ? 3 : 1;
    }
    if (A <= 2 * u || n <= 2 * u || B > 4 * u || A > 4 * u || n > 4 * u) return 6;
    return w > 4 * u ? 3 : 2;
}

namespace {

// How a gap stroke is carried to the system's first stave: along the stave's own slope when the
// staves' ends do not line up, else by the offsets of its ends interpolated across the stave.
constexpr int kProjectBySlope = 1;
constexpr int kProjectByOffsets = 2;

// Staves whose ends step by 2 unitSmall or more from the stave above are not aligned; nor are
// staves whose steps go both ways more than a quarter of the time (at least twice) by more than
// 2 unitSmall.
constexpr int kAlignedStepUnits = 2;

// Merged bar lines nearer than 8 unitSmall apart are one double bar: its halves are moved a
// unitSmall apart on the side their shifts point to.
constexpr int kDoubleBarUnits = 8;

// The last stave of the system that starts at stave g.
int systemLast(const StaveSystemList& list, int g, int count) {
    int last = g;
    while (last + 1 < count && (list[last + 1].systemLinks & kSystemJoinedAbove)) ++last;
    return last;
}

// Sets the offsets of the system's staves from its first stave, their inverse slopes and the
// system's projection mode; marks every stave below the first for the merge and rewinds its row.
void measureStaveOffsets(StaveSystemList& list, int g, int last, BarlineTable& space, std::vector<bool>& marked,
                         int unitSmall) {
    const int u = unitSmall;
    const int step = kAlignedStepUnits * u;
    StaveGeometry& F = list[g];
    F.leftOffset = F.rightOffset = 0;
    F.invSlope = invSlopeOf(F, true);
    F.projectionMode = kProjectByOffsets;
    int maxEL = 0, maxER = 0, posEL = 0, negEL = 0, posER = 0, negER = 0;
    for (int s = g + 1; s <= last; ++s) {
        StaveGeometry& st = list[s];
        marked[std::size_t(s)] = true;
        space.row(s).header.cursor = 1;
        st.leftOffset = st.leftX - F.leftX;
        st.rightOffset = st.rightX - F.rightX;
        const StaveGeometry& prev = list[s - 1];
        const int eL = (s - 1 == g ? 0 : prev.leftOffset) - st.leftOffset;
        const int eR = (s - 1 == g ? 0 : prev.rightOffset) - st.rightOffset;
        maxEL = std::max(maxEL, std::abs(eL));
        maxER = std::max(maxER, std::abs(eR));
        posEL += eL > 0;
        negEL += eL < 0;
        posER += eR > 0;
        negER += eR < 0;
        if (std::abs(eL) >= step || std::abs(eR) >= step) F.projectionMode = kProjectBySlope;
        st.invSlope = invSlopeOf(st, false);
    }
    const int n = last - g + 1;
    const int k = n < 4 ? 1 : n / 4;
    if ((posEL > k && negEL > k && maxEL > step) || (posER > k && negER > k && maxER > step))
        F.projectionMode = kProjectBySlope;
}

// Carries gap strokes of one system to its first stave, whose top line is at yTop.
struct SystemProjection {
    int mode = kProjectByOffsets;
    int yTop = 0;

    // The x of entry e of stave st, carried to the first stave.
    int project(const StaveGeometry& st, const BarlineEntry& e) const {
        if (mode == kProjectBySlope)
            return st.invSlope == 0 ? e.x0 : e.x0 + (std::abs(st.invSlope / 2) + (e.y0 - yTop)) / st.invSlope;
        const int span = st.rightX - st.leftX;
        if (span == 0) return e.x0;
        return e.x0 - (st.leftOffset * std::max(0, st.rightX - e.x0) + st.rightOffset * std::max(0, e.x0 - st.leftX)) /
                          span;
    }

    // How far e moves on the way; the merged entry is widened by it.
    int shift(const StaveGeometry& st, const BarlineEntry& e) const {
        if (mode == kProjectBySlope) return st.invSlope == 0 ? 0 : -((std::abs(st.invSlope / 2) + (e.y0 - yTop)) / st.invSlope);
        return e.x0 - project(st, e);
    }
};

// The leftmost entry not yet merged of the marked staves' rows, skipping entries left of their
// stave, without a kind, or within `tol` of the last merged x or of the best so far; a row that
// runs out is unmarked. Returns whether any row offered an entry; chosen is -1 when none beat best.
bool offerNextEntry(const StaveSystemList& list, BarlineTable& space, int g, int last, std::vector<bool>& marked,
                    const SystemProjection& projection, int tol, int prevX, int& best, int& chosen,
                    int& chosenSlot) {
    bool offered = false;
    chosen = -1;
    for (int s = g + 1; s <= last; ++s) {
        if (!marked[std::size_t(s)]) continue;
        BarlineRow& row = space.row(s);
        int& cursor = row.header.cursor;
        bool candidate = false;
        while (cursor < row.header.end) {
            const BarlineEntry& e = row.entry(cursor);
            const int xp = projection.project(list[s], e);
            if (e.x1 < list[s].leftX || e.kind == 0 || std::abs(xp - prevX) <= tol || std::abs(xp - best) <= tol) {
                ++cursor;
                continue;
            }
            candidate = true;
            offered = true;
            if (xp < best) {
                best = xp;
                chosen = s;
                chosenSlot = cursor;
            }
            break;
        }
        if (!candidate && cursor >= row.header.end) marked[std::size_t(s)] = false;
    }
    return offered;
}

// Appends entry e of stave st to the merged row, moved onto the first stave's top line.
void appendMergedEntry(BarlineRow& merged, int& mergedCount, BarlineEntry e, const StaveGeometry& st,
                       const SystemProjection& projection, int unitSmall) {
    const int u = unitSmall;
    const int shift = projection.shift(st, e);
    const int dy = e.y0 - projection.yTop;
    e.y1 -= dy;
    e.y0 = projection.yTop;
    e.x0 -= std::abs(shift);
    e.x1 += std::abs(shift);
    e.kind = kGapMerged;
    if (mergedCount > 0 && e.x0 - merged.entry(mergedCount).x0 < kDoubleBarUnits * u) {
        if (shift < 0) {
            merged.entry(mergedCount).x0 -= u;
            merged.entry(mergedCount).x1 -= u;
        } else if (shift > 0) {
            e.x0 += u;
            e.x1 += u;
        }
    }
    if (mergedCount < kMaxBarlineEntries) merged.entry(++mergedCount) = e;
}

// Merges the rows of the staves g + 1 .. last into row g, left to right, one entry per pass; a
// stroke that several staves saw (within tol after projection) is merged once.
void mergeSystemRows(StaveSystemList& list, BarlineTable& space, int g, int last, std::vector<bool>& marked,
                     int unitSmall) {
    const int u = unitSmall;
    const StaveGeometry& F = list[g];
    const int n = last - g + 1;
    // Taller systems carry a stroke further, so their copies of it may differ more.
    const int tol = n > 2 ? u + u / 2 : u;
    const SystemProjection projection{F.projectionMode, F.firstPoint().y[0] - u};
    BarlineRow& merged = space.row(g);
    int mergedCount = 0;
    int best = kLevel, prevX = kLevel;
    // Every entry is merged or skipped within two passes (a pass that chooses nothing is
    // followed by one that does); the limit only guards against projections at the sentinel.
    int passes = 0;
    int passLimit = 2;
    for (int s = g + 1; s <= last; ++s) passLimit += 2 * (space.row(s).entryCount() + 1);
    for (;;) {
        int chosen = -1, chosenSlot = 0;
        const bool offered =
            offerNextEntry(list, space, g, last, marked, projection, tol, prevX, best, chosen, chosenSlot);
        if (chosen >= 0) {
            prevX = best;
            appendMergedEntry(merged, mergedCount, space.row(chosen).entry(chosenSlot), list[chosen], projection, u);
        } else {
            best = kLevel;
        }
        if (!offered || ++passes > passLimit) break;
    }
    merged.header.cursor = mergedCount;
    if (mergedCount > 0) merged.header.end = mergedCount + 1;
}

}  // namespace

void mergeSystemGapBarlines(StaveSystemList& list, BarlineTable& space, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int count = std::min(list.count(), kBarlineRows);
    int g = 0;
    while (g < count - 1) {
        const int last = systemLast(list, g, count);
        std::vector<bool> marked(std::size_t(count), false);
        measureStaveOffsets(list, g, last, space, marked, u);
        mergeSystemRows(list, space, g, last, marked, u);
        g = last + 1;
    }
}

}  // namespace recognition::page
