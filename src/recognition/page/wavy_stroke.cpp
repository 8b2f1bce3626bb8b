/*
 * Judges a tall narrow stroke by tracing its left and right edges row by row and comparing the two
 * traces. The column profile gives a span of columns, findStrokeRunInSpan reads one run per row
 * inside it, cleanProfile bridges the rows that have none, and findWaves reduces each edge to mean
 * periods and counts. Each test may refuse the stroke, and rect is written only after the last one
 * has passed.
 */
#include "recognition/page/wavy_stroke.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace recognition::page {

namespace {

// A count is the number of whole periods between the first and last extremum, one less than the
// extrema found: maxima at 10, 30 and 50 give maxCount 2 and maxPeriod 40 / 2 = 20.
struct Waves {
    int maxPeriod = 0, maxCount = 0;
    int minPeriod = 0, minCount = 0;
};

// Maxima and minima of one edge, each extremum at least `tolerance` from the next turn.
bool findWaves(std::span<const int> v, int tolerance, Waves& out) {
    const int n = int(v.size());
    std::vector<int> maxima, minima;
    // The scan starts at index 1. With tolerance 2, the values 0, 3, 5, 3, 1, 3 give a maximum at
    // index 2, confirmed at index 3, and a minimum at index 4, confirmed at index 5.
    int i = 1;
    while (i < n) {
        int top = v[std::size_t(i)], topAt = i, j = i + 1;
        bool turned = false;
        for (; j < n; ++j) {
            if (v[std::size_t(j)] > top) {
                top = v[std::size_t(j)];
                topAt = j;
            } else if (v[std::size_t(j)] <= top - tolerance) {
                turned = true;
                break;
            }
        }
        // An extremum counts only once the edge has turned back by the tolerance, so one still
        // open at the end of the profile is dropped.
        if (!turned) break;
        maxima.push_back(topAt);
        int low = v[std::size_t(j)], lowAt = j;
        turned = false;
        for (int k = j + 1; k < n; ++k) {
            if (v[std::size_t(k)] < low) {
                low = v[std::size_t(k)];
                lowAt = k;
            } else if (v[std::size_t(k)] >= low + tolerance) {
                turned = true;
                break;
            }
        }
        if (!turned) break;
        minima.push_back(lowAt);
        // Resumes right after the minimum, not where it was confirmed, so the whole rise is
        // searched for the next maximum.
        i = lowAt + 1;
    }
    out.maxCount = int(maxima.size()) - 1;
    out.minCount = int(minima.size()) - 1;
    // Three maxima and three minima are the least accepted, which also keeps the divisors below
    // from being zero.
    if (out.maxCount < 2 || out.minCount < 2) return false;
    out.maxPeriod = (maxima.back() - maxima.front()) / out.maxCount;
    out.minPeriod = (minima.back() - minima.front()) / out.minCount;
    return true;
}

bool withinFactorTwo(int a, int b) { return a <= 2 * b && b <= 2 * a; }

}  // namespace

void findStrokeRunInSpan(int& left, int& right, int row, const PageRuns& runs) {
    // For the span [10, 30) the probe is column 15. If that is white, a next black run [20, 26) is
    // accepted, while [25, 31) crosses the right end and gives -1.
    int x = left + (right - left) / 4;
    int end = 0;
    if (nextRowRun(x, end, row, runs) != kBlackRun) {
        x = end;
        if (nextRowRun(x, end, row, runs) != kBlackRun) x = end = -1;
    }
    if (x >= 0 && x >= left && end <= right && end > x && end - x <= right - left) {
        left = x;
        right = end;
    } else {
        left = right = -1;
    }
}

void cleanProfile(std::span<int> v, int maximum, bool clean) {
    const int n = int(v.size());
    auto at = [&](int i) -> int& { return v[std::size_t(i)]; };
    if (clean) {
        for (int i = 0; i < n; ++i) {
            if (at(i) > maximum) at(i) = -1;
            // The jumping neighbour is skipped as well as invalidated, so the entry after it is
            // not measured against it: 10, 20, 11 becomes 10, -1, 11.
            if (i + 1 < n && at(i) != -1 && std::abs(at(i + 1) - at(i)) > 5) {
                at(i + 1) = -1;
                ++i;
            }
        }
        // An entry beside a hole is dropped when its other neighbour is invalid too, or when it
        // exceeds one and a half times that neighbour (9 beside 5). Changes are made in place, so
        // a hole can grow along the pass; the second loop does the same backwards.
        for (int i = 1; i <= n - 2; ++i)
            if (at(i - 1) == -1 && at(i) != -1 && (at(i + 1) == -1 || 2 * at(i) > 3 * at(i + 1))) at(i) = -1;
        for (int i = n - 2; i >= 1; --i)
            if (at(i + 1) == -1 && at(i) != -1 && (at(i - 1) == -1 || 2 * at(i) > 3 * at(i - 1))) at(i) = -1;
    }
    int g = 0, c = 0;  // the last valid entry before
    for (int i = 0; i < n;) {
        if (at(i) != -1) {
            g = i;
            c = at(i);
            ++i;
            continue;
        }
        int e = i;
        while (e < n && at(e) == -1) ++e;
        int d = 0;
        int to = e;
        if (e < n) {
            d = at(e);
        } else {
            e = i + 1;
        }
        // Integer interpolation from entry g to entry e: 4, -1, -1, 10 becomes 4, 6, 8, 10.
        for (int k = i; k < to; ++k) at(k) = e == g ? d : (d - c) * (k - g) / (e - g) + c;
        i = to;
    }
}

bool isWavyStroke(Rect& rect, int capacity, int periodLimit, const PageRuns& runs) {
    const int width = rect.width();
    const int height = rect.height();
    if (width <= 0 || height <= 0 || 2 * width > height) return false;
    // Half a width is cut from both ends, so blank rows there do not refuse the stroke, but one
    // blank row in between does.
    const Rect inner{rect.left, rect.top + width / 2, rect.right, rect.bottom - width / 2};
    if (capacity < inner.height()) return false;
    ProjectionStats rows;
    rowCounts(inner, runs, &rows);
    if (inner.isEmpty() || rows.min == 0) return false;
    if (capacity < width) return false;
    const std::vector<int> cols = columnCounts(rect, runs);
    if (cols.empty()) return false;
    const int peakAt = int(std::max_element(cols.begin(), cols.end()) - cols.begin());
    int lo = peakAt, hi = peakAt;
    while (lo > 0 && cols[std::size_t(lo - 1)] > height / 3) --lo;
    while (hi + 1 < width && cols[std::size_t(hi + 1)] > height / 3) ++hi;
    // The dense columns are widened by half their number on both sides, 4 columns becoming 8, so
    // that edges swinging out of them stay inside the span.
    const int half = (hi - lo + 1) / 2;
    const int spanLeft = std::max(0, rect.left + lo - half);
    const int spanRight = std::min(runs.width, rect.left + hi + 1 + half);
    if (3 * (spanRight - spanLeft) > height) return false;

    auto hasRun = [&](int y) {
        int l = spanLeft, r = spanRight;
        findStrokeRunInSpan(l, r, y, runs);
        return l >= 0;
    };
    // Trimming the rows without a run makes the first and last traced rows valid, so cleanProfile
    // later fills gaps only between measured edges.
    int top = rect.top;
    while (top < rect.bottom && !hasRun(top)) ++top;
    int bottom = rect.bottom;
    while (bottom > top && !hasRun(bottom - 1)) --bottom;
    const int n = bottom - top;
    // Two edges of n values each have to fit the capacity.
    if (n < spanRight - spanLeft || capacity < 2 * n) return false;

    std::vector<int> leftEdge(static_cast<std::size_t>(n)), rightEdge(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        int l = spanLeft, r = spanRight;
        findStrokeRunInSpan(l, r, top + i, runs);
        leftEdge[std::size_t(i)] = l;
        rightEdge[std::size_t(i)] = r;
    }
    cleanProfile(leftEdge, INT_MAX, false);
    cleanProfile(rightEdge, INT_MAX, false);

    // A tenth of the rows at either end is left out, so a flared or ragged tip does not set the
    // amplitude.
    auto amplitude = [&](const std::vector<int>& v) {
        const auto from = v.begin() + n / 10;
        const auto to = v.begin() + (n - n / 10);
        if (from >= to) return 0;
        const auto [mn, mx] = std::minmax_element(from, to);
        return *mx - *mn;
    };
    const int ampLeft = amplitude(leftEdge);
    const int ampRight = amplitude(rightEdge);
    if (ampLeft > 2 * ampRight || ampRight > 2 * ampLeft) return false;
    // An edge that swings by less than 4 columns is refused as straight.
    if (ampLeft / 4 == 0 || ampRight / 4 == 0) return false;
    Waves wl, wr;
    // The tolerance is a quarter of the swing but at least 2: an amplitude of 12 gives 3, one of 4
    // gives 2.
    if (!findWaves(leftEdge, std::max(2, ampLeft / 4), wl)) return false;
    if (!findWaves(rightEdge, std::max(2, ampRight / 4), wr)) return false;
    if (!withinFactorTwo(wl.maxPeriod, wr.minPeriod) || !withinFactorTwo(wl.minPeriod, wr.maxPeriod)) return false;
    const int limit = 3 * periodLimit / 2;
    // For 100 rows the waves must cover 80. Two periods are added to the count for the incomplete
    // waves at the ends, so period 20 with count 2 just passes: 20 * 4 = 80.
    const int cover = 4 * n / 5;
    const std::pair<int, int> periods[4] = {
        {wl.maxPeriod, wl.maxCount}, {wl.minPeriod, wl.minCount}, {wr.maxPeriod, wr.maxCount}, {wr.minPeriod, wr.minCount}};
    for (const auto& [period, count] : periods)
        if (period > limit || period * (count + 2) < cover) return false;
    rect = Rect{spanLeft, top, spanRight, bottom};
    return true;
}

// A rectangle 100 rows high passes a period limit of 20, which isWavyStroke relaxes by half to 30
// rows.
bool isWavyGapStroke(Rect& rect, const PageRuns& runs) {
    // The work space is sized to the stroke, so a gap of any height fits.
    return isWavyStroke(rect, INT_MAX / 2, rect.height() / 5, runs);
}

}  // namespace recognition::page
