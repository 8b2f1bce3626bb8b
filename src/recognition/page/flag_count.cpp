#include "recognition/page/flag_count.h"

#include <algorithm>
#include <vector>

#include "recognition/page/wavy_stroke.h"

namespace recognition::page {

namespace {

constexpr int kMaxFlags = 6;

// Length of the black run of column x through row y, counted from y towards the flag's side.
int columnRunFrom(int x, int y, bool down, const PageRuns& runs) {
    int start = y, end = 0;
    if (nextColumnRun(x, start, end, runs) != kBlackRun || end <= start) return 0;
    return down ? end - y : y - start + 1;
}

// The black run of row y at x, moving a probe that lands in a white gap onto the ink beside it
// when that lies strictly inside (f, f + b). Returns false when there is none.
bool probeRow(int x, int y, int f, int b, int& m, int& o, const PageRuns& runs) {
    int s = x, e = 0;
    if (nextRowRun(s, e, y, runs) != kBlackRun) {
        const int g0 = s, g1 = e;
        int moved;
        if (f < g1 + 1 && g1 + 1 < f + b)
            moved = g1 + 1;
        else if (f < g0 - 1 && g0 - 1 < f + b)
            moved = g0 - 1;
        else
            return false;
        s = moved;
        if (nextRowRun(s, e, y, runs) != kBlackRun) return false;
    }
    m = s;
    o = e;
    return o > m;
}

// Follows a flag from the profile's peak row `a` of the stem (right side x, top y0, `height` rows).
bool traceFlag(Rect& flag, int x, int y0, int height, int a, int peakValue, int w, bool down, const FlagMeasures& ms,
               const PageRuns& runs) {
    const int h = ms.staveHeight;
    const int step = down ? 1 : -1;
    int f = x, b = peakValue, reach = b, middle = x + b / 2, drift = 0;
    int traced = 1, misses = 0, totalMisses = 0;
    int hidden = 0, hiddenRun = 0;  // missed rows under a line crossing the flag
    bool first = true;
    for (int y = y0 + a;;) {
        int probes[3];
        int probeCount = 2;
        if (first) {
            const bool rightLonger = columnRunFrom(f + b, y, down, runs) > columnRunFrom(f + b / 2, y, down, runs);
            probes[0] = rightLonger ? f + b : f + b / 2;
            probes[1] = rightLonger ? f + b / 2 : f + b;
        } else {
            probes[0] = f + b;
            probes[1] = f + b / 2;
            probes[2] = f;
            probeCount = 3;
        }
        const int next = y + step;
        if (next < 0 || next >= runs.height) break;
        bool found = false, clamped = false;
        int m = 0, o = 0;
        for (int k = 0; k < probeCount && !found; ++k) {
            if (!probeRow(probes[k], next, f, b, m, o, runs)) continue;
            // A run starting right of the stem's box has left the stem. Half the box's width would
            // reach onto a flag's root where the stem leans on a turned page (box wider than stroke).
            clamped = m < x + std::min(w / 2, 1);
            if (clamped) m = x + w / 2;
            found = o > m;
        }
        if (!found) break;
        const int length = o - m;
        if (!clamped && length <= peakValue + 1 && length <= b + b / 2) {
            f = (f + 3 * m) / 4;
            const int t = (3 * length + b) / 8 + f;
            drift = drift / 2 + t - middle;
            middle = t;
            traced += misses + 1;
            totalMisses += misses - hidden;
            misses = hidden = hiddenRun = 0;
            first = false;
            b = (3 * length + b) / 4;
            reach = std::max(reach, o - x);
        } else {
            ++misses;
            // A stave or ledger line crossing the flag hides a line's rows of it: no gap in it. A
            // run far wider than the flag is such a line even where it stops short, at the bar
            // line closing the stave.
            hiddenRun = length > std::min(h / 2, 2 * b) ? hiddenRun + 1 : 0;
            if (hiddenRun > 0 && hiddenRun <= ms.strokeWidth) ++hidden;
            if (totalMisses + misses - hidden > ms.strokeWidth) break;
            if (misses % 3 == 0)
                ++b;
            else
                f += drift > 0 ? 1 : drift < 0 ? -1 : 0;
        }
        y = next;
    }
    const int top = down ? y0 + a : y0 + a - traced;
    const int bottom = down ? y0 + a + traced : y0 + a;
    if (traced <= h / 5 || top < y0 - h / 4 || bottom > y0 + height + h / 4 || totalMisses > traced / 2 || reach < h / 8)
        return false;
    flag = Rect{x, top, x + reach, bottom};
    return true;
}

void joinInto(Rect& box, const Rect& part, bool firstPart) { box = firstPart ? part : box.united(part); }

}  // namespace

void rowReachProfile(int x, int firstRow, int lastRow, int clampX, std::span<int> values, const PageRuns& runs) {
    for (int y = firstRow; y < lastRow; ++y) {
        int s = x, e = 0;
        const bool black = nextRowRun(s, e, y, runs) == kBlackRun && e > s;
        values[std::size_t(y - firstRow)] = black ? e - std::max(clampX, s) : 0;
    }
}

int findProfilePeak(std::span<const int> v, int start, int& end) {
    if (start >= end) return -1;
    auto at = [&](int i) { return v[std::size_t(i)]; };
    int i = start;
    while (i + 1 < end && at(i + 1) >= at(i)) ++i;
    int peak = i;
    int j = i + 1;
    while (j < end - 1) {
        if (at(j) > at(peak)) peak = j;
        if (at(j) >= at(j + 1) || (at(j) > at(peak) / 3 + 1 && at(j) > 1)) {
            ++j;
            continue;
        }
        break;
    }
    end = std::max(j, start);
    return peak;
}

bool hasGradualFlank(int peak, std::span<const int> v, bool towardsStart) {
    const int n = int(v.size());
    const int floor = std::max(v[std::size_t(peak)] / 2, 1);
    for (int i = peak;;) {
        const int next = i + (towardsStart ? -1 : 1);
        if (next < 1 || next > n - 2) return true;
        const int current = v[std::size_t(i)];
        const int value = v[std::size_t(next)];
        if (current - value > std::max(current / 2, 1)) return false;
        if (value > current || value <= floor) return true;
        i = next;
    }
}

int countFlagsByProfile(const Rect& stem, bool up, Rect& flagBox, const FlagMeasures& ms, const PageRuns& runs) {
    const int n = stem.height();
    if (n <= 1) return 0;
    std::vector<int> profile(static_cast<std::size_t>(n));
    rowReachProfile(stem.right - 1, stem.top, stem.bottom, stem.right - 1, profile, runs);
    // A row whose run comes from beyond the stem's left side is a stave or ledger line crossing
    // it. Where a one-pixel white speck breaks such a line right of the stem, the line goes on
    // past it: it must still reach far enough to be taken for a line, not for a flag's root.
    for (int i = 0; i < n; ++i) {
        const int y = stem.top + i;
        int s = stem.right - 1, e = 0;
        if (nextRowRun(s, e, y, runs) != kBlackRun || s >= stem.left - ms.strokeWidth) continue;
        const int reached = e;
        for (int g = e + 1, ge = 0; nextRowRun(g, ge, y, runs) == kBlackRun && g == e + 1 && ge > g; g = ge + 1) e = ge;
        profile[std::size_t(i)] += e - reached;
    }
    cleanProfile(profile, ms.staveHeight / 5, true);
    const int w = std::max(1, stem.width());
    int flags = 0;
    for (int p = 0; p < n - 1 && flags < kMaxFlags;) {
        int end = n;
        const int start = p + 1;
        const int peak = findProfilePeak(profile, start, end);
        if (peak < 0) break;
        p = end;
        Rect flag;
        if (end > start && peak > 0 && hasGradualFlank(peak, profile, up) &&
            traceFlag(flag, stem.right, stem.top, n, peak, profile[std::size_t(peak)], w, up, ms, runs)) {
            joinInto(flagBox, flag, flags == 0);
            ++flags;
        }
    }
    return flags;
}

int countFlagsByBands(const Rect& stem, bool up, Rect& flagBox, const FlagMeasures& ms, const PageRuns& runs) {
    const int h = ms.staveHeight;
    const int wf = ms.filledHeadWidth;
    const Rect strip = up ? Rect{stem.right, stem.top, stem.right + wf, stem.bottom - h / 4}
                          : Rect{stem.right, stem.top + h / 4, stem.right + wf, stem.bottom};
    ProjectionStats stats;
    const std::vector<int> counts = rowCounts(strip, runs, &stats);
    int flags = 0;
    const int rows = int(counts.size());
    for (int i = 0; i < rows;) {
        if (counts[std::size_t(i)] <= wf / 3) {
            ++i;
            continue;
        }
        int j = i;
        long black = 0;
        while (j < rows && counts[std::size_t(j)] >= wf / 3) black += counts[std::size_t(j++)];
        const int bandHeight = j - i;
        if (bandHeight > h / 8 && black <= long(3) * wf * bandHeight / 4 && h / 4 > 0) {
            const Rect band{stem.right, strip.top + i, stem.right + wf, strip.top + j};
            joinInto(flagBox, band, flags == 0);
            flags += (bandHeight + h / 8) / (h / 4);
        }
        i = j;
    }
    return flags;
}

}  // namespace recognition::page
