#include "recognition/signs/dynamics/pedal_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "recognition/common/region_moments.h"
#include "recognition/page/run_primitives.h"

namespace recognition::signs {

namespace {

bool black(int x, int y, const page::PageRuns& runs) {
    if (x < 0 || y < 0 || x >= runs.width || y >= runs.height) return false;
    return page::rowRunAt(x, y, runs).black;
}

// How much shorter than the tallest column the P's tallest column may be: the ascender of a
// script d often reaches a little above the P (line spacings).
constexpr double kPedalLetterHeightSlack = 0.25;

int topLine(const page::StaveGeometry& g, int x) { return page::getStaveLinesAtX(g, x).y[0]; }

// The "Ped." sign: a wide letter group whose P stands tallest at the left and whose bottom row is
// full (the baseline of the letters).
bool pedalDownShape(const Rect& b, int stave, double s, const page::StaveSystemList& staves,
                    const page::PageRuns& runs) {
    const int w = b.right - b.left, h = b.bottom - b.top;
    const int xc = (b.left + b.right) / 2;
    if (b.bottom < topLine(staves[0], xc) || b.bottom < topLine(staves[stave], xc)) return false;
    const std::vector<int> rows = page::rowCounts(b, runs);
    if (rows.empty()) return false;
    const int most = *std::max_element(rows.begin(), rows.end());
    if (most < 1.6 * s - 3) return false;
    bool lowFull = false;
    for (int i = int(0.75 * h); i < h; ++i) lowFull = lowFull || rows[std::size_t(i)] >= most - 3;
    if (!lowFull) return false;
    const std::vector<int> cols = page::columnCounts(b, runs);
    if (cols.empty()) return false;
    const int tallest = *std::max_element(cols.begin(), cols.end());
    // The P stands as tall as the d's ascender: in a script face either may be a few pixels the
    // taller, so the P's columns need only come near the tallest.
    const int nearTallest = tallest - int(kPedalLetterHeightSlack * s);
    const int firstTallest =
        int(std::find_if(cols.begin(), cols.end(), [&](int c) { return c >= nearTallest; }) - cols.begin());
    if (firstTallest >= w / 3) return false;
    if (std::find(cols.begin(), cols.end(), 0) != cols.end()) {
        // Empty columns only between the letters: one gap run after each full-height column, and
        // right of the last one nothing taller than half a spacing (the full stop).
        int limit = int(0.9 * h);
        int emptyRuns = 0, lastTallest = -1;
        for (int i = 0; i < w; ++i) {
            const int c = cols[std::size_t(i)];
            if (c >= nearTallest) {
                emptyRuns = 0;
                lastTallest = i;
            } else if (c == 0) {
                if (i == 0 || cols[std::size_t(i - 1)] != 0) {
                    if (++emptyRuns >= 2) return false;
                }
                if (i > lastTallest) limit = int(0.5 * s);
            }
            if (c > limit) return false;
        }
    }
    // The lower bowl of the P closes on the right of the middle near the bottom.
    for (int y = b.top + h / 3; y < b.bottom; ++y) {
        if (black(b.left, y, runs)) continue;
        int first = b.left;
        while (first < b.right && !black(first, y, runs)) ++first;
        if (first < b.right && first > xc) return b.bottom - y <= 0.2 * s;
    }
    return true;
}

// The release star: dense, no empty row, a full-width bar only through its middle, and strokes no
// longer than two spacings through the middle row.
bool pedalUpShape(const Rect& b, double s, const MarkFeatures& m, const page::StaveSystemList& staves,
                  const page::PageRuns& runs) {
    const int w = b.right - b.left, h = b.bottom - b.top;
    if (double(m.blackCount) / (double(w) * h) < 0.4) return false;
    const int xc = (b.left + b.right) / 2;
    if (b.bottom < topLine(staves[0], xc)) return false;
    const std::vector<int> rows = page::rowCounts(b, runs);
    if (rows.empty()) return false;
    if (std::find(rows.begin(), rows.end(), 0) != rows.end()) return false;
    if (*std::max_element(rows.begin(), rows.end()) == w)
        for (int i = 0; i < h; ++i)
            if (rows[std::size_t(i)] == w && std::abs(h - 2 * i) > 0.4 * s) return false;
    const int middle = b.top + h / 2;
    int x = b.left;
    while (x < b.right && !black(x, middle, runs)) ++x;
    for (; x < b.right && black(x, middle, runs); ++x)
        if (page::columnRunAt(x, middle, runs).length() > 2 * s) return false;
    return true;
}

}  // namespace

MarkFeatures measureMark(const Rect& box, const page::PageRuns& runs) {
    common::RegionMoments r;
    r.compute(box.left, box.top, box.right, box.bottom, runs);
    MarkFeatures m;
    const double inv[6] = {r.invariant1(), r.invariant2(), r.invariant3(),
                           r.invariant4(), r.invariant5(), r.invariant6()};
    for (std::size_t k = 0; k < 6; ++k) m.f[k] = int(inv[k] * 1000);
    m.blackCount = r.blackCount;
    return m;
}

int prototypeDistance(const std::array<int, 6>& f, const std::array<int, 6>& prototype) {
    double sum = 0;
    for (std::size_t k = 0; k < 6; ++k) {
        const double d = double(f[k] - prototype[k]);
        sum += d * d;
    }
    return int(std::sqrt(sum));
}

bool pedalGates(const PedalKind& kind, int w, int h, int s) {
    if (kind.paletteId == kPedalDown.paletteId) return 2.9 * s <= w && w <= 3.8 * s && 1.62 * s <= h && h <= 2.3 * s;
    return w >= 0.7 * s && h >= 0.7 * s;
}

int pedalDistance(const PedalKind& kind, const Rect& box, int stave, const MarkFeatures& m,
                  const page::StaveSystemList& staves, const page::PageRuns& runs) {
    if (stave < 0 || stave >= staves.count() || box.right <= box.left || box.bottom <= box.top) return -1;
    const int s = staves[stave].spacing;
    if (s <= 0 || !pedalGates(kind, box.right - box.left, box.bottom - box.top, s)) return -1;
    const int d = prototypeDistance(m.f, kind.prototype);
    if (d > kind.limit) return -1;
    const bool shape = kind.paletteId == kPedalDown.paletteId ? pedalDownShape(box, stave, s, staves, runs)
                                                              : pedalUpShape(box, s, m, staves, runs);
    return shape ? d : -1;
}

}  // namespace recognition::signs
