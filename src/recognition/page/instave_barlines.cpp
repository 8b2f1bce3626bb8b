/*
 * Decides whether one run of dark columns in a stave band is a bar line, as a chain of tests in
 * which a failed test ends the work with 0. A run first gets a width class, either from the
 * tall-stroke classifier or, when that does not apply, from column counts in a window bounded by
 * the neighbouring runs. The box found there feeds the later tests of ends, sides, rows and
 * halves, so classification must come first. Later steps may refuse the run or weaken its kind to
 * kBarAccepted. Tolerances scale with unitSmall, the stave spacing and the column peak.
 */
#include "recognition/page/instave_barlines.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/page/run_primitives.h"
#include "recognition/page/stroke_in_box.h"

namespace recognition::page {

namespace {

// The column nearest the window's middle whose count reaches `level`, walking outward (the right
// candidate first); -1 when none.
int nearestColumnAtLeast(std::span<const int> counts, int level, bool rightFirst, int giveUpLeft = -1) {
    const int n = int(counts.size());
    const int c = n / 2;
    for (int k = 0; c + k < n || c - k >= 0; ++k) {
        // Ends the whole search, right side included, once the left candidate passes the limit.
        // With 40 counts and a limit of 10, columns 10 to 30 are looked at and no others. A
        // negative limit turns this off.
        if (giveUpLeft >= 0 && c - k < giveUpLeft) return -1;
        const int first = rightFirst ? c + k : c - k;
        const int second = rightFirst ? c - k : c + k;
        if (first >= 0 && first < n && counts[std::size_t(first)] >= level) return first;
        if (second >= 0 && second < n && counts[std::size_t(second)] >= level) return second;
    }
    return -1;
}

// The run [from, to) of columns around `at` whose counts reach `level`.
void runAround(std::span<const int> counts, int at, int level, int& from, int& to) {
    // The left walk starts at the neighbour and does not test `at` itself. If counts[at] is below
    // `level`, the run therefore ends at `at` and is empty unless columns to its left qualify.
    // `at` must be a valid index.
    from = at;
    while (from > 0 && counts[std::size_t(from - 1)] >= level) --from;
    to = at;
    while (to < int(counts.size()) && counts[std::size_t(to)] >= level) ++to;
}

int maxCols(const Rect& r, const PageRuns& runs) { return columnStatsOf(r, runs).max; }
int minCols(const Rect& r, const PageRuns& runs) { return columnStatsOf(r, runs).min; }
bool hasEmptyRow(const Rect& r, const PageRuns& runs) {
    const Rect c = clipToPage(r, runs);
    // A rectangle wholly off the page answers false, so callers that look for a gap treat it as
    // having none.
    return !c.isEmpty() && rowStatsOf(c, runs).min == 0;
}

}  // namespace

int classifyStaveRun(const Rect& window, int threshold, int maxCount, int meanCount, std::span<const int> counts,
                     int& x, int& width, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int height = window.height();
    const int at = nearestColumnAtLeast(counts, threshold, true);
    // Only this exit gives -1, which the caller takes to mean that there is no run to put in the
    // entry; 0 still comes with a position and a width.
    if (at < 0) {
        x = width = 0;
        return -1;
    }
    int from = 0, to = 0;
    runAround(counts, at, threshold, from, to);
    if (maxCount < height / 2 + 4 * u) {
        // A short stroke among other ink: many columns a little above the mean, few near the top.
        int c1 = 0, c2 = 0;
        for (const int c : counts) {
            if (c >= meanCount + u) ++c1;
            if (c >= maxCount - u / 2) ++c2;
        }
        // Many columns of middling height mean clutter rather than one stroke. With unitSmall 4,
        // three such columns are enough. The width handed back here counts the raised columns of
        // the whole window, not of the run.
        if (c1 - c2 > u / 2) {
            x = window.left + from;
            width = c1;
            return 0;
        }
    }
    // The run is found at the full threshold and then measured a little lower, so that ragged edge
    // columns join it. A threshold of 64 becomes 60, and 57 on pages up to 192 dpi.
    int level = threshold - threshold / 16;
    if (runs.units.pageDpi <= 192) level -= level / 16;
    runAround(counts, at, level, from, to);
    x = window.left + from;
    width = to - from;
    // With unitSmall 4, widths up to 7 are thin, 8 to 15 may be thick, and 16 or more is too wide.
    if (width < 2 * u) return kBarThin;
    if (width >= 4 * u) return 0;
    int solid = 0;
    for (int i = from; i < to; ++i)
        if (counts[std::size_t(i)] >= height - 3 * u) ++solid;
    // A thick bar must be solid nearly all through, not a thin stroke with something beside it.
    // With unitSmall 4 and a window 80 high, solid columns count at least 68; a run 12 wide needs
    // 8 of them.
    return std::abs(solid - width) <= u && solid > 2 * u - u / 2 ? kBarThick : 0;
}

int classifyTallRun(const Rect& window, int level, int maxCount, std::span<const int> counts, int& x, int& width,
                    const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int at = nearestColumnAtLeast(counts, maxCount - 2 * u, false, int(counts.size()) / 4);
    if (at < 0) return 0;
    int coreFrom = 0, coreTo = 0;
    runAround(counts, at, maxCount - 2 * u, coreFrom, coreTo);
    int from = 0, to = 0;
    runAround(counts, at, level, from, to);
    x = window.left + coreFrom;
    const int core = coreTo - coreFrom;
    const int shoulder = to - from;
    // A shoulder much wider than the core means a blob or a slope beside the stroke. With
    // unitSmall 4, core 5 and shoulder 10 pass and give width 7, thin; shoulder 11 fails. This
    // exit has set x but not width, so both count only with a non-zero result.
    if (shoulder - core >= u + u / 2) return 0;
    width = (shoulder + core) / 2;
    return width < 2 * u ? kBarThin : width < 4 * u ? kBarThick : 0;
}

int testInStaveBarline(const CandidateRunTable& candidates, int index, const BarlineRow& row, int slot, int a,
                       BarlineEntry& entry, const StaveGeometry& S, StaveKind stave, const PageRuns& runs) {
    const bool single = stave == StaveKind::Single;
    const int u = runs.units.unitSmall;
    const int pageWidth = runs.width, pageHeight = runs.height;
    const int dpi = runs.units.pageDpi;
    const int sp = S.spacing;
    const int pk = S.columnPeak;
    const int left = S.leftX, right = S.rightX;
    const CandidateRun& run = candidates[std::size_t(index)];
    const int x = run.x, w = run.width;
    const LinesAtX lines = getStaveLinesAtX(S, x);
    const int top = lines.y[0], bottom = lines.y[4];

    // 1. The window between the neighbouring runs.
    int xL = std::max(0, x - a / 2);
    // Stopping at the neighbouring runs keeps their ink out of the counts, which would otherwise
    // let the search settle on the wrong stroke.
    if (index > 0) xL = std::max(xL, candidates[std::size_t(index - 1)].x + candidates[std::size_t(index - 1)].width);
    int xR = std::min(x + w + a / 2, pageWidth);
    if (index + 1 < int(candidates.size())) xR = std::min(xR, candidates[std::size_t(index + 1)].x);
    // Close neighbours can leave no room between the limits. The crossed limits are then swapped
    // and widened: xL 102 and xR 100 with unitSmall 4 give the window 98 to 104.
    if (xR <= xL) {
        const int h = std::max(1, u / 2);
        const int l = std::max(0, xR - h), r = std::min(pageWidth, xL + h);
        xL = l, xR = r;
    }
    const Rect window{xL, std::max(0, top - u), xR, std::min(pageHeight, bottom + u)};

    // 2. A tall stroke that fills the stave but does not run on beyond it. It goes through the
    // checks from step 7 on like any other run: a stem whose head lies inside the stave is tall too.
    int kind = 0;
    bool tall = false;
    if (x > left + 4 * a) {
        const Rect inner{std::max(0, x - a / 2), std::max(0, top), std::min(pageWidth, x + w + a / 2),
                         std::min(pageHeight, bottom)};
        const Rect outer{inner.left, std::max(0, top - a), inner.right, std::min(pageHeight, bottom + a)};
        const int m1 = columnStatsOf(inner, runs).max;
        ProjectionStats s2;
        const std::vector<int> counts = columnCounts(clipToPage(outer, runs), runs, &s2);
        const int h0 = bottom - top;
        // Compares the tallest column with the stave height twice, with and without the margin
        // `a`. For a height of 80 and unitSmall 4 the outer maximum must be 74 to 86 and the inner
        // one 68 to 76; other runs take the window path below.
        if (!counts.empty() && std::abs(s2.max - h0) <= u + u / 2 && std::abs(m1 - (h0 - 2 * u)) <= u) {
            int rx = 0, rw = 0;
            const int level = single ? pk + pk / 4 : std::max(pk + pk / 4, s2.mean);
            kind = classifyTallRun(outer, level, s2.max, counts, rx, rw, runs);
            if (kind != 0) {
                entry = {rx, std::max(0, top - u), rx + rw, std::min(pageHeight, bottom + u), kind};
                // Windows of neighbouring runs can reach the same stroke, so one that starts less
                // than unitSmall from the previous entry is dropped. Slots 0 and 1 are not
                // compared.
                if (slot > 1 && std::abs(entry.x0 - row.entry(slot - 1).x0) < u) return 0;
                tall = true;
            }
        }
    }

    if (!tall) {
        // 3, 4. The run of the window and its width class.
        if (window.width() > 1999 || window.isEmpty()) return 0;
        ProjectionStats st;
        const std::vector<int> counts = columnCounts(window, runs, &st);
        if (counts.empty()) return 0;
        const int M = st.max;
        // The threshold lies near twice the column peak, so that columns holding little beyond the
        // stave lines stay under it. With peak 8 and spacing 20 it is 14, raised to 40 above 192
        // dpi.
        int T = 2 * pk - pk / 4 + (pk > sp ? u / 2 : 0);
        if (dpi > 192) T = std::max(T, 2 * sp);
        int rx = 0, rw = 0;
        kind = classifyStaveRun(window, T, M, st.mean, counts, rx, rw, runs);
        if (kind < 0) return 0;
        // The lower edge here comes from the tallest count, whereas the tall path takes it from
        // the stave's bottom line.
        entry = {rx, std::max(0, top - u), rx + rw, window.top + M, kind};
        const int x0 = entry.x0, x1 = entry.x1;
        if (single && kind != 0) {
            const StrokeEnds stroke = findVerticalStrokeInBox(Rect{x0 - u, top - u, x1 + u, bottom + u}, sp / 2, runs);
            // A stave by itself asks for a stroke of at least three and a half spaces, 70 rows at
            // spacing 20. Step 5 does not revive a run refused here.
            if (stroke.last.y - stroke.first.y < 4 * sp - sp / 2) kind = 0;
        }

        // 5. At the stave start the width decides; right at the start the height.
        if (x0 - 4 * u < left) {
            if (single && kind == 0) return entry.kind = 0;
            // In a system this replaces the class found above, even a 0, because only the width is
            // trusted this near the start. With unitSmall 4 and peak 24, a run 12 wide is thick
            // and one 11 wide thin.
            kind = (single ? rw >= 4 * u : rw >= std::max(2 * u, pk / 2)) ? kBarThick : kBarThin;
            entry.kind = kind;
            // Closer than two unitSmall to the start the answer is final and the later steps are
            // skipped. Runs between two and four units go on to the height test.
            if (x0 - 2 * u < left) return entry.kind = (M >= pk + 2 * sp ? kind : kBarAccepted);
        } else if (kind == 0) {
            return entry.kind = 0;
        }

        // 6. Height.
        if (M < sp + sp / 2 + pk) {
            // A low thin run may go on, but without its width class. With spacing 20, peak 8 and a
            // window 88 high, maxima from 33 to 37 take this way and anything lower is refused
            // just below.
            if (kind != kBarThin) return entry.kind = 0;
            kind = kBarAccepted;
        }
        if (M < window.height() / 2 - window.height() / 8) return entry.kind = 0;
    }

    const int x0 = entry.x0, x1 = entry.x1;

    // A bar line runs from the top line to the bottom line; a stem stops about half a space short
    // of the outer line on its free end, however long its head makes it look.
    {
        const StrokeEnds stroke = findVerticalStrokeInBox(Rect{x0 - u, top - u, x1 + u, bottom + u}, sp / 2, runs);
        // A quarter space allows for worn ends yet stays under the half space a stem leaves open:
        // 5 rows at spacing 20.
        if (stroke.first.y > top + sp / 4 || stroke.last.y < bottom - sp / 4) return entry.kind = 0;
    }

    // 7. Just after the stave start stand clefs and bracket ends.
    if (x0 - left > sp / 2 && x0 - left < 2 * sp) return entry.kind = 0;

    // 8. The stroke stops at the outer lines. Where a sign beside it fills the rows beyond a line (a
    // dynamic, a slur's end touching it), the stroke's own middle column tells: a stem running on to a
    // head outside the stave keeps it black for more than half a space, a bar line ends at the line.
    const Rect cols{std::max(0, x0 - u), 0, std::min(pageWidth, x1 + std::max(2, u / 2)), 0};
    auto runsOnBeyond = [&](int lineY, bool up) {
        const RunSpan run = columnRunAt((x0 + x1) / 2, lineY, runs);
        return run.black && (up ? lineY - run.start : run.end - lineY) > sp / 2;
    };
    // Both signs are needed at the same end: no empty row around the outer line, and a middle
    // column that stays black beyond it. Either alone can come from a neighbouring sign.
    if ((!hasEmptyRow(Rect{cols.left, std::max(0, top - 8 * u), cols.right, top + u}, runs) &&
         runsOnBeyond(top, true)) ||
        (!hasEmptyRow(Rect{cols.left, bottom - u, cols.right, std::min(pageHeight, bottom + 8 * u)}, runs) &&
         runsOnBeyond(bottom, false)))
        return entry.kind = 0;

    // Up to 192 dpi the verdict is reached here, so changes to the steps below affect finer pages
    // only.
    if (dpi <= 192) return entry.kind = kind;
    const int mid = (top + bottom) / 2;

    // 9.1 Free rows at both ends of the stroke's own columns.
    const Rect above{std::max(0, x0), std::max(0, top - u - sp), std::min(pageWidth, x1), std::max(0, top)};
    const Rect below{std::max(0, x0), std::min(pageHeight, bottom), std::min(pageWidth, x1),
                     std::min(pageHeight, bottom + sp + u)};
    // Rows left over by the tallest column beyond each outer line. A strip cut short by the page
    // edge has fewer rows to leave, so a stave within unitSmall of the edge is refused.
    const int freeAbove = above.height() - maxCols(above, runs);
    const int freeBelow = below.height() - maxCols(below, runs);
    if (std::min(freeAbove, freeBelow) <= u) return entry.kind = 0;

    // 9.2 Sides.
    const int sideTop = single ? std::max(0, top + u) : std::max(0, top - (u + 1) / 2);
    const int sideBottom = single ? std::min(pageHeight, bottom - u) : std::min(pageHeight, bottom + (u + 1) / 2);
    const Rect leftStrip{std::max(0, x0 - 2 * u), sideTop, std::max(0, x0), sideBottom};
    const Rect rightStrip{std::min(pageWidth, x1), sideTop, std::min(pageWidth, x1 + 2 * u), sideBottom};
    // The emptiest column stands for each side, so a sign counts only if it darkens the full width
    // of the strip.
    const int mL = minCols(leftStrip, runs);
    const int mR = minCols(rightStrip, runs);
    const int near = u + (u + 1) / 2;
    const bool prevClose = index > 0 && x - (candidates[std::size_t(index - 1)].x +
                                             candidates[std::size_t(index - 1)].width) < near;
    const bool nextClose = index + 1 < int(candidates.size()) && candidates[std::size_t(index + 1)].x - (x + w) < near;
    if (single) {
        if (std::max(mL, mR) > pk + pk / 2) return entry.kind = 0;
    } else {
        // With spacing 20 and peak 8 a side may hold 16, or 20 where a neighbouring run lies close
        // and adds its own ink.
        const int L = std::max((4 * sp + 3) / 5, (6 * pk + 3) / 5);
        if (mL > (prevClose ? std::max(pk, sp) : L) || mR > (nextClose ? std::max(pk, sp) : L)) return entry.kind = 0;
    }

    // 9.3 Asymmetry: a stem has its head on one side.
    bool toRows = false;
    const int d = std::abs(mL - mR);
    if (!single && prevClose) {
        // Ink on the side away from the close neighbour cannot be blamed on it and points to a
        // head. Otherwise the general side test is skipped, since the neighbour itself makes the
        // sides differ.
        if (mR > mL && mR - mL < sp && d >= u) return entry.kind = 0;
        toRows = true;
    } else if (!single && nextClose) {
        if (mL > mR && mL - mR < sp && d >= u) return entry.kind = 0;
        toRows = true;
    }
    if (!toRows) {
        const int L2 = (pk < 1 || pk > (sp + 1) / 2) ? 2 * u : (pk + 3) / 5;
        if (!single && d >= std::max(u + u / 2, L2) && x - right < -u && x + w - right < -u) return entry.kind = 0;
        if (d >= u) {
            if (right - x1 < 2 * u) {
                const int m = maxCols(Rect{std::max(0, x0 - u / 2), std::max(0, top), std::min(pageWidth, x1 + u / 2),
                                           std::min(pageHeight, bottom)},
                                      runs);
                // At the right end of the stave the lines stop and the sides differ by nature, so
                // height decides at once: with peak 8 and spacing 20 the maximum must exceed 32.
                return entry.kind = (m > pk + pk / 2 + sp ? kind : 0);
            }
            if (d > u + u / 2) {
                if (std::max(mL, mR) > pk - d / 4 - u) return entry.kind = 0;
            } else if (maxCols(leftStrip, runs) < (bottom - top) / 2 && maxCols(rightStrip, runs) < (bottom - top) / 2) {
                // A slight difference with no tall column on either side does not refuse the run,
                // but costs it its width class.
                kind = kBarAccepted;
            }
        }
    }

    // 9.4 Rows: where the sides differ, the stroke must end at the outer line there.
    {
        const Rect upper{0, std::max(0, top - sp), 0, mid + sp / 2};
        const int L1 = minCols(Rect{std::max(0, x0 - u), upper.top, x0, upper.bottom}, runs);
        const int R1 = minCols(Rect{x1, upper.top, std::min(pageWidth, x1 + u), upper.bottom}, runs);
        // Unequal sides alone are not enough; an empty row around the top line shows that the
        // stroke ends there and clears it.
        if (std::abs(L1 - R1) > pk / 2 &&
            !hasEmptyRow(Rect{std::max(0, x0 - u), std::max(0, top - sp / 2), std::min(pageWidth, x1 + u), top + u},
                         runs))
            return entry.kind = 0;
        const int lowTop = single ? mid + sp / 2 : mid - sp / 2;
        const int lowBottom = std::min(pageHeight, bottom + sp);
        const int L2 = minCols(Rect{std::max(0, x0 - u), lowTop, x0, lowBottom}, runs);
        const int R2 = minCols(Rect{x1, lowTop, std::min(pageWidth, x1 + u), lowBottom}, runs);
        if (single && std::abs(L2 - R2) > u && runsOnBeyond(bottom, false)) return entry.kind = 0;
        if (!single && std::abs(L2 - R2) > pk / 2 &&
            !hasEmptyRow(Rect{std::max(0, x0 - u), std::max(0, bottom - u), std::min(pageWidth, x1 + u),
                              std::min(pageHeight, bottom + sp / 2)},
                         runs))
            return entry.kind = 0;
    }

    // 9.5 Halves: the stroke stands out of both halves of the stave alike.
    const bool lastAtEnd = !single && index + 1 == int(candidates.size()) && std::abs(x + w - right) <= u;
    // Stays -1 when the halves are skipped for a last run at the stave's end, which makes step 9.6
    // use freeBelow instead.
    int Ml = -1;
    if (!lastAtEnd) {
        const int ulm = minCols(Rect{x0 - u, top, x0, mid}, runs);
        const int Mu = maxCols(Rect{x0, top, x1, mid}, runs);
        const int urm = minCols(Rect{x1, top, x1 + u, mid}, runs);
        if (std::abs(ulm - urm) > u || Mu - std::max(ulm, urm) < 2 * u) return entry.kind = 0;
        const int llm = minCols(Rect{x0 - u, mid, x0, bottom}, runs);
        Ml = maxCols(Rect{x0, mid, x1, bottom}, runs);
        const int lrm = minCols(Rect{x1, mid, x1 + u, bottom}, runs);
        const bool lowerFine = std::abs(llm - lrm) <= pk / 2 && Ml - std::max(llm, lrm) > pk / 2;
        if (!lowerFine) {
            if (single) return entry.kind = 0;
            // In a system a disturbed lower half gets a second look at its lowest quarter, where
            // alike sides still let the run pass.
            const int q0 = (mid + bottom) / 2;
            const int a1 = minCols(Rect{x0 - u, q0, x0, bottom}, runs);
            const int a2 = minCols(Rect{x1, q0, x1 + u, bottom}, runs);
            if (std::abs(a1 - a2) > pk / 2) return entry.kind = 0;
        }
    }

    // 9.6 Contrast in the lowest and the top quarter.
    const int q = (bottom - top) / 4;
    const int G = Ml >= 0 ? Ml : freeBelow;
    auto contrast = [&](int from, int to) {
        // Returns the full quarter height unmeasured when G is small against it: with a quarter of
        // 20 and unitSmall 4, any G below 12.
        if (q - G > 2 * u) return q;
        const ProjectionStats s = columnStatsOf(Rect{x0 - u / 2, from, x1 + u / 2, to}, runs);
        return s.max - s.min;
    };
    const int c1 = contrast(bottom - q, bottom);
    if (q - G <= 2 * u && c1 < u) return entry.kind = 0;
    const int c2 = contrast(top, top + q);
    if (c1 + c2 < u) return entry.kind = 0;
    return entry.kind = kind;
}

}  // namespace recognition::page
