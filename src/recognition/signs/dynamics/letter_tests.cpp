/*
 * Recognises the letters p, m and f, and the groups fp and sfz, from black counts per row and
 * column and from the runs through chosen pixels. hasLetterP and hasLetterF are the base tests:
 * the half-box tests and fortepianoTest cut out a part and pass it to hasLetterP, while
 * sforzatoTest isolates the s itself and then asks hasLetterF about the whole box. Many limits are
 * fractions of the line spacing s, with some fixed pixel counts beside them. hasLetterP may move
 * the right edge of its box, so the callers here give it boxes of their own.
 */
#include "recognition/signs/dynamics/letter_tests.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "recognition/page/run_primitives.h"

namespace recognition::signs {

namespace {

using page::PageRuns;
using page::RunSpan;

bool inPage(int x, int y, const PageRuns& runs) { return x >= 0 && y >= 0 && x < runs.width && y < runs.height; }

bool black(int x, int y, const PageRuns& runs) { return inPage(x, y, runs) && page::rowRunAt(x, y, runs).black; }

// Runs with inclusive ends; outside the page a white run of the single pixel.
struct Run {
    bool black = false;
    int a = 0, b = 0;  // first and last pixel
};
Run rowRun(int x, int y, const PageRuns& runs) {
    if (!inPage(x, y, runs)) return {false, x, x};
    const RunSpan r = page::rowRunAt(x, y, runs);
    return {r.black, r.start, r.end - 1};
}
Run columnRun(int x, int y, const PageRuns& runs) {
    if (!inPage(x, y, runs)) return {false, y, y};
    const RunSpan r = page::columnRunAt(x, y, runs);
    return {r.black, r.start, r.end - 1};
}

// Black counts of the columns xa..xb over the rows ya..yb (inclusive), zeros off the page.
std::vector<int> columnProfile(int xa, int xb, int ya, int yb, const PageRuns& runs) {
    // Entry i stands for column xa + i even when xa lies off the page; a reversed range gives an
    // empty profile, which callers test for.
    std::vector<int> p(std::size_t(std::max(0, xb - xa + 1)), 0);
    for (int x = std::max(xa, 0); x <= std::min(xb, runs.width - 1); ++x)
        p[std::size_t(x - xa)] = page::blackCountInSpan(std::max(ya, 0), std::min(yb + 1, runs.height),
                                                        page::columnRecordAt(x, runs));
    return p;
}
std::vector<int> rowProfile(int xa, int xb, int ya, int yb, const PageRuns& runs) {
    std::vector<int> p(std::size_t(std::max(0, yb - ya + 1)), 0);
    for (int y = std::max(ya, 0); y <= std::min(yb, runs.height - 1); ++y)
        p[std::size_t(y - ya)] = page::blackCountInSpan(std::max(xa, 0), std::min(xb + 1, runs.width),
                                                        page::rowRecordAt(y, runs));
    return p;
}

// Positions outside the profile read as blank, so peaks near an end can be compared with
// neighbours that do not exist.
int at(const std::vector<int>& p, int i) { return i >= 0 && i < int(p.size()) ? p[std::size_t(i)] : 0; }

// The first black pixel of row y in [from, to], or to + 1.
int firstBlack(int y, int from, int to, const PageRuns& runs) {
    for (int x = from; x <= to;) {
        const Run r = rowRun(x, y, runs);
        if (r.black) return x;
        // Jumps over the whole white run, and by at least one pixel, so the loop moves on in any
        // case.
        x = std::max(r.b, x) + 1;
    }
    return to + 1;
}

bool columnHasInk(int x, int ya, int yb, const PageRuns& runs) {
    if (x < 0 || x >= runs.width) return false;
    return page::blackCountInSpan(std::max(ya, 0), std::min(yb + 1, runs.height), page::columnRecordAt(x, runs)) > 0;
}

}  // namespace

bool hasLetterP(LetterBox& b, double s, const PageRuns& runs) {
    if (b.x1 - b.x0 < 5 || b.y1 <= b.y0) return false;
    // The stem must fill 0.8 of a spacing. Once it is found the bar drops for the bowl: with s =
    // 20, from 16 to 12.
    int T = int(0.8 * s);
    // q[i] counts column x0 + i; columns x0 + 2 .. x1 - 1 are looked at.
    std::vector<int> q = columnProfile(b.x0, b.x1, b.y0, b.y1, runs);
    // Keeps the two leftmost columns from counting as a stroke; the search for an empty column
    // starts after them.
    q[0] = q[1] = 0;
    const auto first = q.begin() + 2, last = q.end() - 1;
    if (first >= last) return false;
    const auto empty = std::find(first, last, 0);
    if (empty != last) {
        // An empty column ends the letter, and what follows it is ignored: with x0 = 100 and the
        // gap at index 18, x1 becomes 118. The caller's box changes too.
        b.x1 = b.x0 + int(empty - q.begin());
        q.resize(std::size_t(b.x1 - b.x0 + 1));
    }
    const int n = b.x1 - b.x0;
    if (n < 5) return false;
    const int most = *std::max_element(q.begin() + 2, q.begin() + n);
    int F = -1, O = -1, lastPeak = -1, peaks = 0;
    auto tryPeak = [&](int i, bool right) {
        const int v = q[std::size_t(i)];
        if (F < 0) {
            // The stem is the first column to reach the highest count; until it is found, lower
            // peaks to its left are passed over.
            if (v == most && v >= T) {
                F = lastPeak = i;
                peaks = 1;
                T = int(0.8 * T);
            }
            return true;
        }
        // A bowl peak is no lower than its two left neighbours, reaches T, and lies more than half
        // a spacing from the last peak. Other columns are skipped without failing the letter.
        if (v < at(q, i - 1) || v < at(q, i - 2) || v < T || i - lastPeak <= 0.5 * s) return true;
        if (right && (v < at(q, i + 1) || v < at(q, i + 2))) return true;
        // The count includes the stem, so a second peak after it rejects the box.
        if (v > q[std::size_t(F)] || ++peaks > 2) return false;
        O = lastPeak = i;
        return true;
    };
    for (int i = 2; i <= n - 3; ++i)
        if (!tryPeak(i, true)) return false;
    // For the last two columns the right-hand neighbours would reach column x1, which is outside
    // the range examined, so just the left side is compared.
    for (int i = std::max(2, n - 2); i <= n - 1; ++i)
        if (!tryPeak(i, false)) return false;
    if (peaks < 2) return false;

    // The bowl's right side ends above the lower quarter, and white runs from there to the bottom.
    const int xo = b.x0 + O, ym = (b.y0 + b.y1) / 2;
    Run side = columnRun(xo, ym, runs);
    // The middle row may fall on white in this column; the ink directly above it is then taken as
    // the bowl's side.
    if (!side.black) {
        if (side.a <= b.y0) return false;
        side = columnRun(xo, side.a - 1, runs);
        if (!side.black) return false;
    }
    const int u = side.b + 1;
    // With y0 = 100 and y1 = 140 the middle row is 120, so the first white row under the bowl may
    // be 130 at most.
    if (u > ym + (b.y1 - b.y0) / 4) return false;
    const Run below = columnRun(xo, u, runs);
    // The white has to reach within 0.3 of a spacing of the bottom: with s = 20 and y1 = 140, at
    // least row 134.
    if (below.black || below.b < b.y1 - 0.3 * s) return false;

    // The counter between stem and bowl.
    const int r0 = (b.y0 + u) / 2;
    const int x = b.x0 + (F + O) / 2;
    Run counter = rowRun(x, r0, runs);
    if (counter.black) {
        const double centre = (counter.a + counter.b) / 2.0 - b.x0;
        // The pixel midway between the peaks is ink. If that run is centred nearer the stem, the
        // counter is the white to its right, otherwise the white to its left.
        counter = std::abs(centre - F) < std::abs(centre - O) ? rowRun(counter.b + 1, r0, runs)
                                                               : rowRun(counter.a - 1, r0, runs);
    }
    if (counter.black || counter.a <= b.x0 + F || counter.b > b.x1) return false;
    const int E = (counter.a + counter.b) / 2;

    if (u <= b.y0) return false;
    Run prev = counter;
    int widening = 0, count = 0;
    double mean = 0;
    // Climbs through the counter's middle column and measures the white run in each row. Ink met
    // before three white rows in succession starts the count afresh; ink after that ends the
    // climb.
    for (int r = u; r > b.y0; --r) {
        const Run run = rowRun(E, r, runs);
        if (!run.black) {
            if (run.a < b.x0) return false;
            // Counts the rows whose white covers the run of the row before, equal ends included.
            // The count survives the restarts at ink; with s = 20 the thirteenth such row fails.
            if (run.a <= prev.a && run.b >= prev.b && ++widening > 0.6 * s) return false;
            const int width = run.b - run.a;
            // Once four rows are averaged, a sudden jump in width means that the white has opened
            // out beyond the counter.
            if (count > 3 && width - mean > 3.3) return false;
            // Running mean: four rows averaging 10 followed by a width of 12 give (40 + 12) / 5 =
            // 10.4.
            mean = (mean * count + width) / (count + 1);
            if (++count > 0.8 * s) break;
        } else {
            if (count > 2) break;
            count = 0;
            mean = 0;
        }
        prev = run;
    }
    if (mean == 0 || count < 4) return false;

    // The stem's left edge never steps right on the way down.
    int previous = b.x0, steps = 0;
    for (int y = ym; y <= b.y1 - 1; ++y) {
        const int fx = firstBlack(y, b.x0, b.x1, runs);
        // Some steps are tolerated: with s = 20, four pass and the fifth fails. A row without ink
        // yields x1 + 1 and so counts as a step as well.
        if (fx > previous && ++steps > 0.2 * s) return false;
        previous = fx;
    }
    return true;
}

bool hasLetterPInRightHalf(const LetterBox& b, double s, const PageRuns& runs) {
    LetterBox h{(b.x0 + b.x1) / 2, b.y0, b.x1, b.y1};
    return hasLetterP(h, s, runs);
}

bool hasLetterPInLeftPart(const LetterBox& b, double s, const PageRuns& runs) {
    const int c = (b.x0 + b.x1) / 2;
    // The border between the two letters is sought from the middle to three quarters of the width,
    // over the upper three quarters of the height. The first of the thinnest columns becomes the
    // left letter's right edge.
    const std::vector<int> p = columnProfile(c, (c + b.x1) / 2, b.y0, (b.y1 + (b.y0 + b.y1) / 2) / 2, runs);
    if (p.empty()) return false;
    LetterBox l{b.x0, b.y0, c + int(std::min_element(p.begin(), p.end()) - p.begin()), b.y1};
    return hasLetterP(l, s, runs);
}

bool hasLetterM(const LetterBox& b, double s, const PageRuns& runs) {
    const std::vector<int> p = columnProfile(b.x0, b.x1, b.y0, b.y1, runs);
    const int T = int(0.8 * s);
    int peaks = 0, lastPeak = -1, top = b.y0;
    // The m is expected in the left half, so the strokes of a following letter are not counted.
    for (int i = 2; i <= (b.x1 - b.x0) / 2 - 1; ++i) {
        const int v = at(p, i);
        // Between the first and third strokes an empty column means that they are not joined.
        if ((peaks == 1 || peaks == 2) && v == 0) return false;
        if (v < at(p, i - 1) || v < at(p, i - 2) || v < at(p, i + 1) || v < at(p, i + 2) || v < T) continue;
        // A wide stroke can hold several equal columns; those within 0.3 of a spacing of the last
        // peak belong to the same stroke.
        if (peaks > 0 && i - lastPeak <= 0.3 * s) continue;
        if (++peaks > 3) return false;
        if (peaks == 1) {
            Run r = columnRun(b.x0 + i, b.y0, runs);
            if (!r.black) r = columnRun(b.x0 + i, r.b + 1, runs);
            if (!r.black) return false;
            // The top of the first stroke is the reference height for the joins between the later
            // ones.
            top = r.a;
        } else {
            const int x = b.x0 + (i + lastPeak) / 2;
            Run r = columnRun(x, top, runs);
            if (!r.black) r = columnRun(x, r.b + 1, runs);
            // Midway between two strokes the ink must begin no more than 0.3 of a spacing below
            // that top, 6 pixels with s = 20, as the arches of an m do.
            if (!r.black || r.a - top > 0.3 * s) return false;
        }
        lastPeak = i;
    }
    return peaks == 3;
}

bool hasLetterF(const LetterBox& b, double s, const PageRuns& runs) {
    const int c = (b.x0 + b.x1) / 2, q = (b.x0 + c) / 2;
    // Counts ink from the first quarter of the width rightwards; a single row without any there
    // rules out the f.
    const std::vector<int> rows = rowProfile(q, b.x1, b.y0, b.y1, runs);
    if (rows.empty() || std::find(rows.begin(), rows.end(), 0) != rows.end()) return false;

    // The top of an f hooks to the right: little ink on the left of its first rows.
    int leftRows = 0;
    for (int y = b.y0; y < b.y0 + 0.5 * s && y <= b.y1; ++y) {
        const int fx = firstBlack(y, b.x0, b.x1, runs);
        if (fx > c) continue;
        const Run ink = rowRun(fx, y, runs);
        const Run gap = rowRun(ink.b + 1, y, runs);
        // A row counts against the hook if its first ink is at least 0.3 of a spacing wide, if
        // more ink follows by the middle, or if it starts off the left edge with white nearly to
        // the right end.
        const bool counts = ink.b - ink.a + 1 >= 0.3 * s || gap.b <= c || (fx != b.x0 && gap.b >= b.x1 - 0.5 * s);
        if (counts && ++leftRows > 0.3 * s) return false;
    }
    if (std::all_of(rows.begin(), rows.end(), [&](int v) { return v >= 0.3 * s; })) return true;

    // Otherwise a stroke must run down from the hook.
    Run run{};
    bool found = false;
    for (int x = b.x0; x <= b.x1;) {
        const Run r = rowRun(x, b.y0, runs);
        if (r.black) {
            // Overwritten by each black run in turn, so the rightmost run of the top row is the
            // one followed down.
            run = r;
            found = true;
        }
        x = std::max(r.b, x) + 1;
    }
    if (!found) return false;
    long total = 0;
    int followed = 0, widest = 0;
    for (int y = b.y0; y <= b.y1; ++y) {
        if (y > b.y0) {
            Run next = rowRun(run.a, y, runs);
            // The stroke may slant: the pixel below the run's left end is tried first, then the
            // one below its middle. White at both ends the stroke.
            if (!next.black) next = rowRun((run.a + run.b) / 2, y, runs);
            if (!next.black) break;
            run = next;
        }
        const int w = run.b - run.a + 1;
        total += w;
        widest = std::max(widest, w);
        ++followed;
    }
    // The mean is a whole-number division, and the bounds are rounded down to match: with s = 25,
    // a mean of 7 and a widest row of 10 are enough.
    return followed > 0 && total / followed >= std::floor(0.3 * s) && widest >= std::floor(0.4 * s);
}

bool fortepianoTest(const LetterBox& b, double s, const PageRuns& runs) {
    const int c = (b.x0 + b.x1) / 2;
    int M = c;
    if (!black(c, b.y1 - 1, runs)) {
        // The p is taken to begin at the first ink right of the middle on the row just above y1;
        // without any, the middle stays the border.
        const int fx = firstBlack(b.y1 - 1, c, b.x1 - 1, runs);
        if (fx < b.x1) M = fx;
    }
    LetterBox h{M, b.y0, b.x1, b.y1};
    for (int y = b.y0; y <= b.y1; ++y) {
        const Run r = rowRun(b.x1, y, runs);
        // Lowers the p's top to the first row with ink at the right edge, or with ink ending
        // within a tenth of a spacing of it.
        if (r.black || b.x1 - r.a < 0.1 * s) {
            h.y0 = y;
            break;
        }
    }
    while (h.y1 > h.y0 && firstBlack(h.y1, M, b.x1, runs) > b.x1) --h.y1;
    if (!hasLetterP(h, s, runs)) return false;
    const std::vector<int> p = columnProfile(b.x0, M, b.y0, b.y1, runs);
    for (std::size_t i = 1; i < p.size(); ++i)
        if (p[i] - p[i - 1] > s) return false;
    return true;
}

bool sforzatoTest(const LetterBox& g, double s, const PageRuns& runs) {
    const int c = (g.x0 + g.x1) / 2, quarter = (g.x0 + c) / 2;
    LetterBox h{g.x0, g.y0, c, g.y1};
    const std::vector<int> rows = rowProfile(h.x0, h.x1, g.y0, g.y1, runs);
    // Top: the first row of the s that holds ink at its left.
    int j0 = 0;
    while (g.y0 + j0 <= g.y1 &&
           (rows[std::size_t(j0)] <= 0.2 * s || firstBlack(g.y0 + j0, g.x0, h.x1, runs) > quarter))
        ++j0;
    if (g.y0 + j0 > g.y1) return false;
    h.y0 = g.y0 + j0;
    // Bottom: where the left edge leaves the left quarter again (the s's lower curve ends).
    int farthest = -1, farthestRow = g.y1;
    // Starts half a spacing below the top, so the upper curve cannot be taken for the end of the
    // lower one.
    for (int y = h.y0 + int(0.5 * s); y <= g.y1; ++y) {
        const int fx = black(g.x0, y, runs) ? g.x0 : firstBlack(y, g.x0, h.x1, runs);
        if (fx > quarter) {
            h.y1 = y;
            break;
        }
        if (fx > farthest) {
            farthest = fx;
            // Remembers the row whose left edge lies furthest in; it serves as the bottom if the
            // scan gets close to the box's end without the edge leaving the quarter.
            farthestRow = y;
        }
        if (g.y1 - y < 0.2 * s) {
            h.y1 = farthestRow;
            break;
        }
    }
    if (h.y1 <= h.y0) return false;
    // Right: the thinnest columns between the s and the f.
    h.x0 = int(c - 0.3 * s);
    std::vector<int> cols = columnProfile(h.x0, h.x1, h.y0, h.y1, runs);
    if (cols.empty()) return false;
    const int least = *std::min_element(cols.begin(), cols.end());
    int right = -1;
    for (int i = int(cols.size()) - 1; i >= 0; --i)
        if (cols[std::size_t(i)] == least) {
            // Takes the rightmost group of thinnest columns and then its left end: counts 5 2 2 4
            // 2 2 give index 4.
            right = i;
            while (right > 0 && cols[std::size_t(right - 1)] == least) --right;
            break;
        }
    h.x1 = h.x0 + right;
    h.x0 = (g.x0 + h.x1) / 2;
    cols = columnProfile(h.x0, h.x1, h.y0, h.y1, runs);
    if (std::find(cols.begin(), cols.end(), 0) != cols.end()) {
        for (int x = h.x0; x <= h.x1; ++x) {
            const int n = at(cols, x - h.x0);
            // A column black over the full height before the gap is an upright stroke, which an s
            // does not have.
            if (n == h.y1 - h.y0 + 1) return false;
            if (n == 0) {
                h.x1 = x;
                break;
            }
        }
    }
    // The left edge was borrowed for the column search; it goes back to the box's own and then
    // outwards while ink continues, up to about two spacings of width.
    h.x0 = g.x0;
    while (columnHasInk(h.x0 - 1, h.y0, h.y1, runs) && h.x1 - h.x0 <= 2 * s) --h.x0;
    const LetterBox R = h;

    // The s narrows in its middle: its middle rows are thinner than its top and bottom curves.
    int A = 0, B = 0, C = 0, start = R.x0;
    for (int y = R.y0; y <= R.y1 - 1; ++y) {
        Run r = rowRun(start, y, runs);
        if (!r.black) r = rowRun(r.b + 1, y, runs);
        // A run reaching well past the right edge has merged with the next letter, so the walk
        // down the s ends there.
        if (!r.black || r.b > R.x1 + 0.2 * s) break;
        start = r.a;
        const int w = r.b - r.a + 1;
        if (y - R.y0 < 0.3 * s)
            A = std::max(A, w);
        else if (R.y1 - y < 0.3 * s)
            C = std::max(C, w);
        else {
            B = std::max(B, w);
            // The top band, the first 0.3 of a spacing, is complete by now, so A is final and a
            // middle row as wide as it fails at once.
            if (B >= A) return false;
        }
    }
    // C stays zero when the walk stopped before the bottom band, so a broken or merged s is
    // rejected here.
    if (C == 0 || B >= C) return false;
    if (!hasLetterF(g, s, runs)) return false;
    const int w = R.x1 - R.x0, h2 = R.y1 - R.y0;
    // With s = 20 the s must be 16 to 28 wide and 16 to 30 high, measured between its edge pixels.
    return w <= 1.4 * s && h2 <= 1.5 * s && w >= 0.8 * s && h2 >= 0.8 * s;
}

}  // namespace recognition::signs
