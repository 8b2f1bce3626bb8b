/*
 * Measures lists of integer counts. projectionHistogram tallies how often each count occurs, and
 * findFirstHistogramPeak searches that tally using its largest frequency and a spacing that must
 * already be in the histogram. countColumnsPerLevel builds cumulative totals from the same kind of
 * counts. The line and parabola fits work on a separate profile by least squares and return 0 when
 * it is too short or the equations are singular.
 */
#include "recognition/page/profile_fits.h"

#include <algorithm>
#include <cmath>

namespace recognition::page {

int projectionHistogram(const platform::Rect& rect, std::span<const int> counts, ProjectionHistogram& h) {
    h.rect = rect;
    h.largest = 0;
    h.frequency.clear();
    const int height = rect.height();
    if (height < 3 || height > 32759) return 0;
    // One slot more than the height, so a completely full column still has an index.
    h.frequency.assign(std::size_t(height) + 1, 0);
    const int columns = std::min<int>(rect.width(), int(counts.size()));
    for (int i = 0; i < columns; ++i) {
        const int v = counts[std::size_t(i)];
        if (v >= 0 && v <= height) ++h.frequency[std::size_t(v)];
    }
    // Counts of 0, 1 and the full height stay in the tally but cannot set the largest frequency.
    for (int v = 2; v < height; ++v) h.largest = std::max(h.largest, h.frequency[std::size_t(v)]);
    return h.largest;
}

// Lowers a threshold step by step and looks, from value 2 upwards, for the first stretch above it.
// With a largest frequency of 40 the levels tried are 25, 20 and 15: the loop tests the old level,
// then reduces it by 5 before searching.
int findFirstHistogramPeak(const ProjectionHistogram& h) {
    constexpr int kTop = 4095 - 8;
    const int s = h.spacing;
    const int f = h.largest;
    const int limit = s + s / 4;
    if (limit + 8 >= 4095) return kTop;
    const int last = int(h.frequency.size()) - 2;  // the last value counted: height - 1
    auto freq = [&](int v) { return h.frequency[std::size_t(v)]; };
    int candidate = kTop;
    int level = f - f / 4;
    // Below 8 columns f / 8 is 0 and the level would never fall: step by 1 at least.
    const int step = std::max(1, f / 8);
    while (level >= f / 2) {
        level -= step;
        int v = 2;
        while (v <= last && freq(v) <= level) ++v;
        // A rise at the last value is treated as none, because the peak search starts one past v
        // and would leave the counted range.
        bool lower = v > last || v == last;
        if (!lower) {
            int peak = v + 1;
            for (int w = v + 2; w <= last && freq(w) > level; ++w)
                if (freq(w) > freq(peak)) peak = w;
            if (peak == candidate)
                lower = true;
            else
                candidate = peak;
        }
        if (lower) --candidate;
        if (candidate <= limit) break;
    }
    return candidate;
}

// Cumulative: levels[k] becomes the number of columns counting at least k, so in a rect of height
// 10 a count of 3 raises levels 0 to 3. levels needs room for height entries; counts is indexed
// from rect.left, whatever fromX is.
void countColumnsPerLevel(const platform::Rect& rect, int fromX, int toX, std::span<const int> counts,
                          std::span<int> levels) {
    const int height = rect.height();
    std::fill(levels.begin(), levels.begin() + std::max(0, height), 0);
    const int to = std::min(toX, rect.right);
    for (int x = std::max(fromX, rect.left); x < to; ++x) {
        const int c = counts[std::size_t(x - rect.left)];
        for (int k = 0; k < height && k <= c; ++k) ++levels[std::size_t(k)];
    }
}

namespace {

// The points (i, profile[i]) for i = 1 .. n - 1; returns n.
int pointEnd(std::span<const int> profile, int length) {
    // {9, 4, 5, 0, 6} gives 3: entry 0 is not examined and the first zero ends the points.
    int n = 1;
    while (n < length && n < int(profile.size()) && profile[std::size_t(n)] != 0) ++n;
    return n;
}

}  // namespace

int fitLine(std::span<const int> profile, int length, int unitSmall, LineFit& fit) {
    const int n = pointEnd(profile, length);
    fit.residual = 0;
    // On a 0 return slope and intercept keep their old values while residual is already 0, so test
    // the return value. Length 100 with unitSmall 4 needs n of at least 25.
    if (n < std::max(length / 4, 2 * unitSmall)) return 0;
    long double sx = 0, sxx = 0, sy = 0, sxy = 0;
    for (int i = 1; i < n; ++i) {
        const long double y = profile[std::size_t(i)];
        sx += i;
        // The cast comes first because i * i as a 32-bit int overflows from 46341.
        sxx += (long double)i * i;
        sy += y;
        sxy += i * y;
    }
    // n is one more than the points summed, which equals including a point at (0, 0).
    const long double det = n * sxx - sx * sx;
    if (std::fabs(double(det)) < 1e-10) return 0;
    const long double slope = (n * sxy - sx * sy) / det;
    const long double intercept = (sxx * sy - sx * sxy) / det;
    long double squares = 0;
    for (int i = 1; i < n; ++i) {
        const long double d = profile[std::size_t(i)] - (slope * i + intercept);
        squares += d * d;
    }
    fit.slope = float(slope);
    fit.intercept = float(intercept);
    fit.residual = float(squares / n);
    return n;
}

int fitParabola(std::span<const int> profile, int length, int unitSmall, ParabolaFit& fit) {
    const int n = pointEnd(profile, length);
    fit.residual = 0;
    if (n < std::max(length / 4, 2 * unitSmall)) return 0;
    long double s1 = 0, s2 = 0, s3 = 0, s4 = 0, sy = 0, sxy = 0, sx2y = 0;
    for (int i = 1; i < n; ++i) {
        const long double x = i;
        const long double y = profile[std::size_t(i)];
        s1 += x;
        s2 += x * x;
        s3 += x * x * x;
        s4 += x * x * x * x;
        sy += y;
        sxy += x * y;
        sx2y += x * x * y;
    }
    const long double n0 = n;
    auto det3 = [](long double a, long double b, long double c, long double d, long double e, long double f,
                   long double g, long double h, long double i) {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };
    // | s4 s3 s2 | |a|   |sx2y|
    // | s3 s2 s1 | |b| = |sxy |
    // | s2 s1 n  | |c|   |sy  |
    const long double det = det3(s4, s3, s2, s3, s2, s1, s2, s1, n0);
    // Three distinct positions are needed: n = 2 makes the first two rows equal and the
    // determinant 0.
    if (std::fabs(double(det)) < 1e-10) return 0;
    // Cramer's rule: the right-hand side replaces the column of the coefficient being solved.
    const long double a = det3(sx2y, s3, s2, sxy, s2, s1, sy, s1, n0) / det;
    const long double b = det3(s4, sx2y, s2, s3, sxy, s1, s2, sy, n0) / det;
    const long double c = det3(s4, s3, sx2y, s3, s2, sxy, s2, s1, sy) / det;
    long double squares = 0;
    for (int i = 1; i < n; ++i) {
        const long double d = profile[std::size_t(i)] - (a * i * i + b * i + c);
        squares += d * d;
    }
    fit.a = float(a);
    fit.b = float(b);
    fit.c = float(c);
    fit.residual = float(squares / n);
    return n;
}

}  // namespace recognition::page
