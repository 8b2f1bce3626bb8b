/*
 * Rates how far a candidate's ink follows the strokes of a bass clef, by walking black and white
 * runs row by row and counting moves that fit the shape against moves that do not. The four
 * measures share no state: each reads the glyph box, its rows and the page runs. Glyph rows count
 * from the box's top, so each page row is the box top plus that index. The dots are measured
 * before the body curve, because what they find decides how far right the curve may count ink.
 */
#include "recognition/signs/signatures/bass_clef_strokes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "recognition/notes/stem_record.h"
#include "recognition/page/run_primitives.h"
#include "recognition/page/run_window.h"
#include "recognition/signs/signatures/sign_profiles.h"

namespace recognition::signs {

using page::rowRunAt;
using page::RunSpan;

double bassBodyCurve(const BassGlyph& g, const page::PageRuns& runs) { return bassBodyCurve(g, runs, g.box.right); }

double bassBodyCurve(const BassGlyph& g, const page::PageRuns& runs, int xr) {
    const int x0 = g.box.left, x1 = g.box.right, gh = g.height();
    if (gh <= 0 || x1 <= x0 || xr <= x0) return 0;
    // The curve is expected to turn at row q, a quarter down the glyph: with gh = 40, q = (20 + 1)
    // / 2 = 10, so rows 0 to 10 should move right and the later ones left.
    const int cm = (x0 + 1 + xr) / 2, q = (gh / 2 + 1) / 2;
    // Every run below is compared with, or cut to, positions in [lo, hi), and a walk reaching hi
    // ends: the runs are looked for only there.
    const int lo = std::min(x0, cm - 3), hi = std::max({x1, xr, cm + 4});
    int good = 0, bad = 0, empty = 0, previous = 0;
    bool seenInk = false;
    for (int i = 0; i < gh; ++i) {
        const int y = g.box.top + g.top + i;
        // Below the turn the walk starts left of the middle and meets all ink from cm on; above
        // it, ink that ends before cm + 3 is passed over.
        int x = i <= q ? cm + 3 : cm - 3;
        const RunSpan first = page::rowRunWithin(x, y, lo, hi, runs);
        if (!first.black && first.start <= x0 && first.end >= x1) {
            ++empty;
            continue;
        }
        long length = 0, moment = 0;
        for (int guard = 0; guard < 64 && x < xr; ++guard) {
            const RunSpan r = page::rowRunWithin(x, y, lo, hi, runs);
            if (r.end <= x) break;
            if (r.black) {
                const int s = std::max(r.start, cm), e = std::min(r.end, xr);
                if (e > s) {
                    length += e - s;
                    // Weighting each piece by its length makes moment / length the centre of the
                    // row's ink, measured from the middle column.
                    moment += long(e - s) * ((s + e) / 2 - cm);
                }
            }
            if (r.start <= cm && r.end >= x1) break;
            x = r.end;
        }
        // A row with ink only left of the middle counts neither way and leaves `previous` alone,
        // so the next inked row is compared across it.
        if (length == 0) continue;
        const int offset = int(std::lround(double(moment) / double(length)));
        if (seenInk && offset != previous) {
            const bool right = offset > previous;
            ((i <= q) == right ? good : bad) += 1;
        }
        previous = offset;
        seenInk = true;
    }
    // With 40 rows, 20 good moves, 4 bad and 2 empty rows this gives (20 - 4 - 3) / 40 = 0.325.
    return (good - bad - 1.5 * empty) / gh;
}

namespace {

// The head's gap on row y: the white run right of the first black run (its start P) whose middle
// lies well inside the glyph, and the end o of the black run after it.
struct HeadGap {
    int start = 0, end = 0, middle = 0, o = 0;
};

std::optional<HeadGap> headGapOnRow(const BassGlyph& g, int y, int relativeRow, const page::PageRuns& runs) {
    const int x0 = g.box.left, x1 = g.box.right, w = x1 - x0;
    int x = x0 + 1, p = -1;
    for (int k = 0; k < 5 && x < x1; ++k) {
        const RunSpan r = rowRunAt(x, y, runs);
        if (r.end <= x) break;
        x = r.end;
        if (r.black) {
            if (p < 0) p = r.start;
            continue;
        }
        if (p < 0 || r.end >= x1) continue;
        const int gm = (r.start + r.end) / 2;
        // For w = 40 the gap's middle must lie more than 10 columns right of the first ink and at
        // least 13 left of the box's edge, and the gap must be wider than 3.
        bool ok = gm > p + (w + 2) / 4 && gm <= x1 - w / 3 && r.length() > (w + 8) / 16;
        // From the fifth glyph row on, the gap must have only just opened: ink has to lie one or
        // two rows above its middle.
        if (ok && relativeRow >= g.top + 4) {
            ok = page::rowRunAt(gm, y - 1, runs).black || page::rowRunAt(gm, y - 2, runs).black;
        }
        if (!ok) continue;
        const RunSpan after = rowRunAt(r.end, y, runs);
        // The stroke after the gap must reach past about 0.6 of the width, column 22 of 40;
        // otherwise the search goes on to the next white run.
        if (!after.black || after.end <= x0 + int(std::floor(0.6 * w - 1.5))) continue;
        return HeadGap{r.start, r.end, gm, std::min(after.end, x1)};
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> bassHeadGap(const BassGlyph& g, const page::PageRuns& runs) {
    const int x0 = g.box.left, x1 = g.box.right, gh = g.height();
    if (gh <= 3 || x1 <= x0) return std::nullopt;
    const int last = g.top - 1 + gh / 2;  // rows below `last` (relative) only
    std::optional<HeadGap> gap;
    int startRow = -1;
    for (int i = g.top + 1; i < last; ++i) {
        const int y = g.box.top + i;
        gap = headGapOnRow(g, y, i, runs);
        if (!gap) continue;
        // The gap has to continue in the next row, closed on both sides within the box, so a hole
        // one row high cannot start the trace.
        const RunSpan next = rowRunAt(gap->middle, y + 1, runs);
        if (!next.black && next.start > x0 && next.end < x1) {
            startRow = i;
            break;
        }
    }
    // This also guards the dereferences below: `gap` is certain to hold a value only once a start
    // row was found.
    if (startRow < 0 || startRow - g.top > (gh + 2) / 4) return std::nullopt;
    int good = 0, bad = 0;
    // The divisor stays at this row count even when ink ends the trace early, so a gap that closes
    // soon scores less. A row can earn two good moves, one for each edge, which allows values up
    // to about 2.
    const int rows = (gh + 3) / 5;
    for (int i = startRow + 1; i <= startRow + rows && i < last; ++i) {
        const int y = g.box.top + i;
        const RunSpan r = rowRunAt(gap->middle, y, runs);
        if (r.black) break;
        if (r.end > gap->end) ++good;
        else if (r.end < gap->end) ++bad;
        const RunSpan after = rowRunAt(r.end, y, runs);
        if (after.black) {
            const int o = std::min(after.end, x1);
            if (after.end < x1 && o > gap->o) ++good;
            gap->o = o;
        }
        // Re-centring on each row lets the probe column follow a gap that drifts sideways.
        gap->start = r.start, gap->end = r.end, gap->middle = (r.start + r.end) / 2;
    }
    if (good < gh / 20) return std::nullopt;
    return double(good - bad) / double(rows);
}

double bassTail(const BassGlyph& g, const page::PageRuns& runs) {
    const int x0 = g.box.left, x1 = g.box.right, w = x1 - x0;
    const int t = g.top, u = g.bottom, M = (t + u) / 2;
    // Leaving here keeps the divisor u - M - 5 at 1 or more; it equals the number of rows from u -
    // 4 up to M + 2.
    if (u - M < 6) return -0.85;
    const Profile r = rowProfile(g.box, runs);
    const int k = x1 - (w + 4) / 8 - 1;
    int previousL = x0, previousR = x0, good = 0, bad = 0, twoSided = 0;
    for (int i = u - 4; i >= M + 2; --i) {
        if (r[i] >= (5 * w + 3) / 6) continue;  // a stave line or the body's full width
        const int y = g.box.top + i;
        const RunSpan first = rowRunAt(x0, y, runs);
        const int L = first.black ? x0 : first.end;
        int R = k;
        const RunSpan atK = rowRunAt(k, y, runs);
        if (!atK.black) {
            R = atK.start;
            // A one-pixel speck at the stroke's end is not where the stroke ends.
            if (atK.start > x0) {
                const RunSpan before = rowRunAt(atK.start - 1, y, runs);
                if (before.black && before.length() == 1 && before.start > 0) R = rowRunAt(before.start - 1, y, runs).start;
            }
        }
        if (i != u - 4) {
            good += (L > previousL) + (R > previousR);
            bad += (L < previousL) + (R < previousR);
        }
        previousL = L, previousR = R;
        const int m = std::max(L + 1, (L + R) / 2 - 2);
        const RunSpan mid = rowRunAt(m, y, runs);
        // The row is crossed by separate strokes when the run near the middle is white or does not
        // reach from L to R.
        const bool apart = !mid.black || mid.start > L || mid.end < R;
        if (apart ? (L > x0 && R < k && L < k) : (L > x0 && R >= L + w / 2)) ++twoSided;
    }
    return std::min(1.0, double(good - 2 * twoSided - bad) / double(u - M - 5));
}

BassDots bassDots(const BassGlyph& g, const page::PageRuns& runs, std::span<const int> lineRows) {
    BassDots out;
    const int h = g.box.bottom - g.box.top, w = g.box.right - g.box.left;
    const int x1 = g.box.right, q4 = (h + 2) / 4;
    out.right = x1;
    if (h <= 0 || w <= 0 || q4 < 1) return out;
    // A clef's dot is a filled round about half a line spacing across (q4 is one spacing).
    const int smallest = std::max(2, q4 / 5), largest = (2 * q4) / 3 + 1;
    std::vector<int> rows(std::size_t(4 * q4 + 8)), edges(std::size_t(4 * q4 + 8));
    int misses = 0, firstDotTop = -1;
    bool previousHadDot = false;
    for (int p = 0; p < 4; ++p) {
        // Three rows are left out at either end of each quarter, which keeps the probe off the
        // stave lines' rows: with q4 = 10 it covers 4 rows.
        const int y0 = std::max(g.box.top + p * q4 + 3, g.box.top + g.top);
        const int y1 = std::min(g.box.top + p * q4 + q4 - 3, g.box.top + g.bottom);
        bool found = false;
        if (y1 > y0) {
            // The first try starts just inside the glyph's edge for a dot close to the body, the
            // next just outside, and the last is twice as wide; the first hit settles the quarter.
            const Rect tries[] = {{x1 - 2, y0, x1 - 2 + q4 / 2, y1}, {x1 + 1, y0, x1 + 1 + q4 / 2, y1}, {x1 + 1, y0, x1 + 1 + q4, y1}};
            for (const Rect& box : tries) {
                Rect block;
                if (!notes::findSolidBlock(box, rows, edges, smallest, largest, 0, block, runs)) continue;
                if (block.right > x1 + 1 + q4 + q4 / 16) continue;
                found = true;
                ++out.dots;
                out.right = std::max(out.right, block.right);
                if (out.dots == 1) firstDotTop = block.top;
                // Placement is judged once, at the second dot: it should follow directly on a
                // quarter with a dot, and the first dot should start in the glyph's top third.
                if (out.dots == 2) {
                    if (!previousHadDot) ++misses;
                    if (3 * (firstDotTop - (g.box.top + g.top)) >= g.height()) ++misses;
                }
                break;
            }
        }
        previousHadDot = found;
    }
    if (out.dots) {
        // Two well placed dots give 2, two with one miss 1.45, a single dot 1.
        out.value = std::min(2.0, out.dots - 0.55 * misses);
        return out;
    }
    // Without dots, short runs of ink at the glyph's right end, in the rows of the spaces, stand
    // for dots that touch the body.
    const Rect strip{x1 - (w + 2) / 4, g.box.top, x1 - 2, g.box.bottom};
    if (strip.right <= strip.left) return out;
    Profile r = rowProfile(strip, runs);
    for (int row : lineRows)
        if (row >= 0 && row < r.size()) r.v[std::size_t(row)] = 0;
    // The mean is the threshold below, so it has to be taken again after the line rows were
    // cleared.
    updateStats(r);
    std::array<bool, 4> bands{};
    for (int i = 0; i < r.size();) {
        if (r[i] <= r.mean) {
            ++i;
            continue;
        }
        int e = i;
        while (e < r.size() && r[e] > r.mean) ++e;
        if (e - i >= 3 && e - i <= h / 6) bands[std::size_t(std::min(3, i / std::max(1, q4)))] = true;
        i = e;
    }
    const int count = int(std::count(bands.begin(), bands.end(), true));
    // The caller then ends the body curve's ink at this strip's left edge, so the same ink is not
    // read as part of the curve.
    out.stripBands = count > 0;
    // Two bands score best: 1, 2, 3 and 4 bands give 0.5, 1, 0.5 and 0, so ink in every space
    // counts for nothing.
    out.value = 0.5 * (count > 2 ? 4 - count : count);
    return out;
}

}  // namespace recognition::signs
