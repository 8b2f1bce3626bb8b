/*
 * Decides how much a candidate box looks like a sharp, natural or flat by adding up points for the
 * shape of its ink. Each measurement starts from column or row profiles of parts of the box, split
 * at the centre row c; peaks in them are taken as strokes, whose place, length and width then earn
 * points. Sharps and naturals share the stroke helpers and differ mainly in which stroke must be
 * longer and how near the box's edges it stands. A failed basic test returns 0 at once and drops
 * the points gathered so far. The score functions subtract an acceptance level and scale the rest,
 * while the flat does its measuring and scoring in one function.
 */
#include "recognition/signs/signatures/sign_features.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/notes/column_profiles.h"

namespace recognition::signs {

// The shorter of the box height and the profile bounds the scan, so a profile shorter than the box
// is not read past its end, and a box with bottom above top counts 0.
int countEmptyEntries(const Rect& r, std::span<const int> profile) {
    const int n = std::min<int>(r.bottom - r.top, int(profile.size()));
    int empty = 0;
    for (int i = 0; i < n; ++i) empty += profile[std::size_t(i)] == 0;
    return empty;
}

// Stopping at the first clear drop makes an early near-peak win over a later exact one. With key
// 10 and tol 4, the entries 1, 7, 9, 8, 3, 10 give index 2: 9 is the best above 6, and 3 ends the
// scan before the 10 is seen. The leading 1 does not stop it, because nothing has been taken yet.
int firstPeakIndex(std::span<const int> p, int key, int tol) {
    int best = -1, bestIndex = -1;
    for (int i = 0; i < int(p.size()); ++i) {
        const int v = p[std::size_t(i)];
        if (v == key) return i;
        if (v > key - tol && v > best) {
            best = v;
            bestIndex = i;
        } else if (v < best && v < key - tol) {
            return bestIndex;
        }
    }
    return bestIndex;
}

// A `last` past the end is pulled back to the final entry, and an empty profile is answered here
// because it has no entry to start from.
int lastPeakIndex(std::span<const int> p, int last, int key, int tol) {
    if (p.empty()) return -1;
    return notes::findPeakBackwards(p, std::min(last, int(p.size()) - 1), key, tol);
}

// A start outside the profile gives 0, which a caller cannot tell from a real minimum of 0. An end
// past the profile is cut to its size.
int profileMinimum(std::span<const int> p, int a, int b) {
    if (a < 0 || a >= int(p.size())) return 0;
    int m = p[std::size_t(a)];
    for (int i = a + 1; i < b && i < int(p.size()); ++i) m = std::min(m, p[std::size_t(i)]);
    return m;
}

// Equal neighbours leave the state as it is, so a level step does not split a fall: 5, 3, 3, 1 is
// one stretch, while 5, 3, 4, 1 is two.
bool hasAtMostOneDescent(std::span<const int> p, int n) {
    n = std::min(n, int(p.size()));
    if (n <= 1) return true;
    int stretches = 0;
    bool falling = false;
    for (int i = 1; i < n; ++i) {
        const int a = p[std::size_t(i - 1)], b = p[std::size_t(i)];
        if (b < a) {
            if (!falling) ++stretches;
            falling = true;
        } else if (b > a) {
            falling = false;
        }
    }
    return stretches <= 1;
}

namespace {

// The two strokes of a sharp or natural in a column profile of 2n entries.
struct Strokes {
    int leftPeak = 0, rightPeak = 0;
};

// Searches columns 0 to n - 1 for the left stroke and n to 2n - 1 for the right one; wider boxes
// have their remaining columns ignored. Among equal columns the left search keeps the leftmost.
// The right search runs inwards and keeps the rightmost, except that column n, its starting value,
// wins a tie.
Strokes strokePeaks(const Profile& v, int n) {
    Strokes s;
    for (int i = 1; i < n; ++i)
        if (v[i] > v[s.leftPeak]) s.leftPeak = i;
    s.rightPeak = n;
    for (int j = 2 * n - 1; j >= n; --j)
        if (v[j] > v[s.rightPeak]) s.rightPeak = j;
    return s;
}

// Ends of the stroke around `peak` within [first, end): the left end is the first index below the
// peak failing `keeps` (the half's first index taken without test), the right end the first above.
template <class Keeps>
void strokeEnds(const Profile& v, int peak, int first, int end, Keeps keeps, int& left, int& right) {
    // Both ends are normally the failing columns themselves: a stroke on columns 5 to 7 gives left
    // 4 and right 8, a width of 4. A stroke touching the left limit has no failing column there,
    // so columns 0 to 2 give 0 and 3, a width of 3.
    left = first;
    for (int j = peak - 1; j > first; --j)
        if (!keeps(v[j])) {
            left = j;
            break;
        }
    right = end;
    for (int j = peak + 1; j < end; ++j)
        if (!keeps(v[j])) {
            right = j;
            break;
        }
}

// A stroke's width allowance grows with the stave (0.2 spaces, a stroke's own thickness) and is
// never less than the 4 pixels of a 300-dpi page: at 400 dpi the strokes of a sharp or natural
// are wider by as much, and lost the points a 300-dpi print earns. A sign is drawn no lighter than
// the stave's lines, so a copy whose lines a scan thickened allows its strokes that thickness (w
// counts the column past the stroke: one more); a clean print's lines stay under the 4 pixels.
int widthPoints(int w, int n, bool needPositive, int e, int lineThickness) {
    const int slack = std::max({4, e / 20, lineThickness + 1});
    int p = 0;
    if ((!needPositive || w > 0) && w <= n / 4 + slack) ++p;
    if ((!needPositive || w > 0) && w <= n / 8 + slack) ++p;
    return p;
}

}  // namespace

int sharpPoints(const Rect& box, int c, int n, int d, int e, const SignPage& page, int lineThickness) {
    const page::PageRuns& runs = page.runs;
    const int x0 = box.left, y0 = box.top, x1 = box.right, y1 = box.bottom;
    const int h = y1 - y0;
    // Two halves of n columns must fit in the box, since the stroke columns found below are used
    // as offsets from its left edge.
    if (n <= 0 || x1 - x0 < 2 * n || h <= 0) return 0;
    if (!columnProfile({x0, y0, x1, y0 + h / 3}, runs).varied()) return 0;
    if (!columnProfile({x0, y1 - h / 3, x1, y1}, runs).varied()) return 0;
    // The strokes of a sharp run unbroken through the middle half of the box, so a row entry of 0
    // there rejects it before any points are counted.
    const Profile middle = rowProfile({x0, y0 + h / 4, x1, y1 - h / 4}, runs);
    if (middle.v.empty() || middle.min == 0) return 0;

    int P = 0;
    // Upper part.
    const Profile up = columnProfile({x0, y0, x1, c}, runs);
    if (!up.varied()) return 0;
    const Strokes su = strokePeaks(up, n);
    const int i1 = su.leftPeak, i2 = su.rightPeak;
    // The upper strokes are measured at a level halfway between mean and peak, stricter than the
    // plain mean used for the lower part.
    const int t = (up.max + up.mean) / 2;
    // The right stroke of a sharp stands higher, so above the centre it should be the longer one,
    // with 2 pixels of tolerance and at most twice the left. Lengths 20 and 26 pass; 30 and 20
    // fail. The lower part asks for the reverse, and a natural has the opposite order in both
    // parts.
    if (up[i1] <= up[i2] + 2 && up[i2] <= 2 * up[i1]) P = 5;
    // Strokes of a sharp stand inside the box because its bars stick out on both sides. With n 16
    // the left peak must lie in columns 4 to 13 and the right one in 20 to 28.
    if (n / 4 <= i1 && i1 <= n - n / 4 + 1) P += 2;
    if (n + n / 4 <= i2 && i2 <= 2 * n - n / 4) P += 2;
    int l, r;
    strokeEnds(up, i1, 0, n, [&](int x) { return x > t; }, l, r);
    P += widthPoints(r - l, n, true, e, lineThickness) + (l >= n / 8 ? 2 : 0);
    strokeEnds(up, i2, n, 2 * n, [&](int x) { return x >= t; }, l, r);
    P += widthPoints(r - l, n, true, e, lineThickness) + (r <= 2 * n - n / 8 ? 2 : 0);

    // Lower part.
    const Profile lo = columnProfile({x0, c, x1, y1}, runs);
    if (!lo.varied()) return 0;
    const Strokes sl = strokePeaks(lo, n);
    const int j1 = sl.leftPeak, j2 = sl.rightPeak;
    if (lo[j2] <= lo[j1] && lo[j1] <= 2 * lo[j2]) P += 5;
    if (n / 4 <= j1 && j1 <= n - n / 4) P += 2;
    if (n + n / 4 <= j2 && j2 <= 2 * n - n / 4) P += 2;
    strokeEnds(lo, j1, 0, n, [&](int x) { return x >= lo.mean; }, l, r);
    P += widthPoints(r - l, n, false, e, lineThickness) + (l >= n / 8 ? 2 : 0);
    strokeEnds(lo, j2, n, 2 * n, [&](int x) { return x >= lo.mean; }, l, r);
    P += widthPoints(r - l, n, true, e, lineThickness) + (r <= 2 * n - n / 8 ? 2 : 0);

    // Bars between the strokes.
    const int bx0 = x0 + std::max(i1, j1), bx1 = x0 + std::min(i2, j2);
    const Profile bars = columnProfile({bx0, c - d / 4, bx1, c + d / 4}, runs);
    if (!bars.v.empty()) {
        int below = 0;
        for (int x : bars.v) below += x < bars.mean;
        if (bars.min + bars.max / 8 < bars.max) P += 2;
        if (below >= bars.size() / 2) P += 2;
    }
    // Probes of the bar profile around d -+ e/8; indices outside it read 0.
    for (int centre : {d - e / 8, d + e / 8})
        if (bars[centre - 1] > bars.mean || bars[centre] > bars.mean || bars[centre + 1] > bars.mean) P += 2;

    // Stroke profile through the centre row: the step's points rise from 1 to 8 as the strokes
    // bridge the bars from both sides (each stage replaces the one before).
    std::vector<int> sp(std::size_t(x1 - x0), 0);
    const notes::ProfileRange range = notes::columnStrokeProfile(x0, x1, c, sp, 4, e / 8, runs);
    const int L = range.max;
    int step = 0;
    // The tallest stroke must lie between a quarter and seven eighths of e: 20 to 70 for e 80.
    // Shorter gives no points here, taller stops at 1.
    if (L >= e / 4) {
        step = 1;
        if (L <= e / 2 + e / 4 + e / 8) {
            step = 2;
            const int p = firstPeakIndex(sp, L, L / 4);
            const int q = lastPeakIndex(sp, x1 - x0 - 1, L, L / 4);
            if (p != q) {
                step = 3;
                if (p <= (x1 - x0) / 2) {
                    step = 4;
                    if ((x1 - x0) / 2 <= q) {
                        step = 5;
                        if (p >= 0 && p < q)
                            for (int k = p; k < q; ++k)
                                if (sp[std::size_t(k)] < L / 2 + L / 4) {
                                    step = 8;
                                    break;
                                }
                    }
                }
            }
        }
    }
    P += step;
    return P;
}

int scoreSharp(const Rect& box, Rect& out, int c, int n, int d, int e, const SignPage& page, int lineThickness) {
    const int P = sharpPoints(box, c, n, d, e, page, lineThickness);
    // 33 points is still a rejection; 34 gives 37, and each further point adds about as much.
    if (P <= 33) return 0;
    out = box;
    return (P - 33) * 1000 / 27;
}

// Follows the steps of sharpPoints with the stroke order reversed, but has no test of the middle
// rows and no centre-row stroke profile, so its total is lower and its acceptance level differs.
int naturalPoints(const Rect& box, int c, int n, int d, int e, const SignPage& page, int lineThickness) {
    const page::PageRuns& runs = page.runs;
    const int x0 = box.left, y0 = box.top, x1 = box.right, y1 = box.bottom;
    const int h = y1 - y0;
    if (n <= 0 || x1 - x0 < 2 * n || h <= 0) return 0;
    if (!columnProfile({x0, y0, x1, y0 + h / 3}, runs).varied()) return 0;
    if (!columnProfile({x0, y1 - h / 3, x1, y1}, runs).varied()) return 0;
    int P = 0;
    // Upper part: the left stroke is the taller one (it rises above the box's middle).
    const Profile up = columnProfile({x0, y0, x1, c}, runs);
    if (!up.varied()) return 0;
    const Strokes su = strokePeaks(up, n);
    const int i1 = su.leftPeak, i2 = su.rightPeak;
    const int t = (up.max + up.mean) / 2;
    if (up[i2] < up[i1]) P = 5;
    // No outer margin is asked for, unlike the sharp: the strokes of a natural form the sides of
    // its box. For the same reason the width steps below reward a stroke reaching column 0 or the
    // last column of the 2n.
    if (i1 <= n - n / 4) P += 2;
    if (i2 >= n + n / 4) P += 2;
    int l, r;
    strokeEnds(up, i1, 0, n, [&](int x) { return x > t; }, l, r);
    P += widthPoints(r - l, n, true, e, lineThickness) + (l == 0 ? 2 : 0);
    strokeEnds(up, i2, n, 2 * n, [&](int x) { return x >= t; }, l, r);
    P += widthPoints(r - l, n, true, e, lineThickness) + (r >= 2 * n - 1 ? 2 : 0);
    // Lower part: the right stroke is the longer one.
    const Profile lo = columnProfile({x0, c, x1, y1}, runs);
    if (!lo.varied()) return 0;
    const Strokes sl = strokePeaks(lo, n);
    const int j1 = sl.leftPeak, j2 = sl.rightPeak;
    if (lo[j1] < lo[j2]) P += 5;
    if (j1 <= n - n / 4) P += 2;
    if (j2 >= n + n / 4) P += 2;
    strokeEnds(lo, j1, 0, n, [&](int x) { return x >= lo.mean; }, l, r);
    P += widthPoints(r - l, n, false, e, lineThickness) + (l == 0 ? 2 : 0);
    strokeEnds(lo, j2, n, 2 * n, [&](int x) { return x >= lo.mean; }, l, r);
    P += widthPoints(r - l, n, true, e, lineThickness) + (r >= 2 * n - 1 ? 2 : 0);
    // Bars between the strokes.
    const Profile bars = columnProfile({x0 + std::max(i1, j1), c - d / 4, x0 + std::min(i2, j2), c + d / 4}, runs);
    if (!bars.v.empty()) {
        int below = 0;
        for (int x : bars.v) below += x < bars.mean;
        if (bars.min + bars.max / 8 < bars.max) P += 2;
        if (below >= bars.size() / 2) P += 2;
    }
    // Probes on a row profile of the whole box.
    const Profile rows = rowProfile(box, runs);
    for (int centre : {d - e / 8, d + e / 8})
        if (rows[centre - 1] > rows.mean || rows[centre] > rows.mean || rows[centre + 1] > rows.mean) P += 2;
    return P;
}

int scoreNatural(Rect& box, int c, int n, int d, int e, const SignPage& page, int lineThickness) {
    const int P = naturalPoints(box, c, n, d, e, page, lineThickness);
    // The level is 28 of 42 points, so 29 gives 41. The box is left as it was passed in.
    if (P <= 28) return 0;
    return (P - 28) * 1000 / 24;
}

int scoreFlat(const Rect& box, Rect& out, int c, int staveHeight, const SignPage& page) {
    const page::PageRuns& runs = page.runs;
    const int x0 = box.left, y0 = box.top, x1 = box.right, y1 = box.bottom;
    const int W = x1 - x0;
    if (W <= 0 || y1 <= y0 || staveHeight <= 0) return 0;
    const Profile upper = columnProfile({x0, y0, x1, c}, runs);
    const Profile lower = columnProfile({x0, c, x1, y1}, runs);
    // A half whose mean equals its minimum or maximum has no column standing out, so neither stem
    // nor bowl could be found in it.
    if (upper.mean == upper.min || upper.mean == upper.max || lower.mean == lower.min || lower.mean == lower.max)
        return 0;
    int P = 0;
    // Stem top.
    const Rect zt{x0, y0 - staveHeight / 4, x1 - W / 4, y0 + staveHeight / 8};
    const Profile top = columnProfile(zt, runs);
    const int Wz = top.size();
    bool topFound = false;
    int c1 = 0;
    if (Wz > 0) {
        // A tolerance of 3 accepts a near-peak: with a maximum of 20, an 18 followed by 12 is
        // taken even if the 20 comes later. The max turns a result of -1 into a usable index.
        const int i = std::max(0, firstPeakIndex(top.v, top.max, 3));
        const int t = Wz - staveHeight / 16 - staveHeight / 8;
        if (i < t || (t < 5 && i < 5) || i < Wz / 4) {
            P = 2;
            if (top[i] > top.mean + 1 && top[i] > (staveHeight / 8 + staveHeight / 4) / 3) {
                topFound = true;
                if (top[i] >= staveHeight / 16) P = 4;
                const int half = (top.max + top.mean) / 2;
                // Both loops start at the peak, which therefore counts twice: a stem on columns 5
                // to 7 with its peak at 6 gives 4. The stem of the whole box is counted the same
                // way, which keeps c1 and c2 comparable.
                for (int k = i; k > 0 && top[k] >= half; --k) ++c1;
                for (int k = i; k < Wz && top[k] > half; ++k) ++c1;
                if (Wz / 8 <= c1 && c1 <= Wz / 2) P += 2;
            }
        }
    }
    // Stem.
    const Profile whole = columnProfile(box, runs);
    // With a tolerance of 1 only the maximum itself qualifies, so this is the first column holding
    // it.
    const int i = std::max(0, firstPeakIndex(whole.v, whole.max, 1));
    if (i <= W / 4) P += 3;
    int c2 = 0;
    for (int k = i; k > 0 && whole[k] > whole.mean; --k) ++c2;
    for (int k = i; k < W && whole[k] > whole.mean; ++k) ++c2;
    if (W / 8 <= c2 && c2 <= W / 8 + W / 4) P += 2;
    // The stem must keep its thickness from the top window to the whole box, within a factor of
    // two either way.
    if (topFound && c2 <= 2 * c1 && c1 < 2 * c2) P += 2;
    // Bowl taper.
    bool rises = false;
    // Over the last three eighths of the width the ink may only stay level or shrink, as a bowl
    // closes to the right; a single rising column loses the points.
    for (int k = W / 2 + W / 8 + 1; k < W; ++k)
        if (whole[k] > whole[k - 1]) rises = true;
    if (!rises) P += 2;
    // Right half.
    const Profile right = columnProfile({(x0 + x1) / 2, y0, x1, y1}, runs);
    if (((y1 - y0) & ~1) <= (((right.max + right.mean) / 2) & ~1)) P += 1;
    // Row profiles.
    auto narrowRows = [&](const Profile& p) {
        int k = 0;
        for (int x : p.v) k += x < W / 2;
        return k;
    };
    const Profile ru = rowProfile({x0, y0, x1, c}, runs);
    const Profile rl = rowProfile({x0, c, x1, y1}, runs);
    const Profile ra = rowProfile({x0, y0 - staveHeight / 4, x1, y0}, runs);
    const int ku = narrowRows(ru), kl = narrowRows(rl), ka = narrowRows(ra);
    // Between a quarter and three quarters of the rows should be narrow in each half: all narrow
    // would be a bare stem, none a solid block.
    if (ru.size() / 4 <= ku && ku <= ru.size() - ru.size() / 4) P += 1;
    if (rl.size() / 4 <= kl && kl <= rl.size() - rl.size() / 4) P += 1;
    // Above the box only the stem may continue, so at least half of those rows must be narrow, and
    // their mean ink should be below that of the box's own two halves.
    if (ka >= ra.size() / 2) {
        P += 1;
        if (ra.mean < (ru.mean + rl.mean) / 2) P += 2;
    }
    // Bowl stroke: 1, 2, 3 or 6 points as the bowl proves narrower and rounder.
    std::vector<int> sp(std::size_t(W), 0);
    const notes::ProfileRange range = notes::columnStrokeProfile(x0, x1, c, sp, 3, staveHeight / 8, runs);
    const int L = range.max;
    if (L >= staveHeight / 4) {
        int step = 1;
        if (L <= staveHeight / 4 + staveHeight / 2) {
            step = 2;
            std::vector<int> rl2(std::size_t(W), 0);
            const notes::ProfileRange r2 = notes::columnRunProfile(x0, x1, c, rl2, runs);
            // A minimum of 4095 is replaced by 0, which lowers the test on the right quarter to
            // runs longer than 1.
            const int L2 = r2.max, m = r2.min == 4095 ? 0 : r2.min;
            bool reaches = false, exceeds = false;
            // One run in the right half reaching three quarters of the longest (30 of 40) keeps
            // the step at 2, since a bowl is lower than its stem. Otherwise the right quarter
            // decides between 3 and 6.
            for (int k = W / 2; k < W; ++k) reaches |= rl2[std::size_t(k)] >= L2 / 2 + L2 / 4;
            for (int k = W / 2 + W / 4; k < W; ++k) exceeds |= rl2[std::size_t(k)] > 2 * m + 1;
            if (!reaches) step = exceeds ? 6 : 3;
        }
        P += step;
    }
    // The parts add up to 27 at most, so the nine points above the level span the whole scale: 19
    // gives 111 and 27 gives 1000.
    if (P <= 18) return 0;
    out = box;
    return (P - 18) * 1000 / 9;
}

}  // namespace recognition::signs
