/*
 * Measures, column by column, how long the black runs are on the page's run image, writing the
 * lengths to a buffer the caller owns and tracking their range. The three profiles share
 * runThrough, which yields 0 off the page, so rows and columns beyond its edges may be passed.
 * Columns that do not fit the buffer are skipped and leave the range untouched. The peak search
 * works on such lists of column values, and the rectangle helpers compare and join boxes.
 */
#include "recognition/notes/column_profiles.h"

#include <algorithm>

#include "recognition/page/run_primitives.h"

namespace recognition::notes {

using page::kBlackRun;
using page::nextColumnRun;

namespace {

int runThrough(int x, int y, const page::PageRuns& runs) {
    if (y < 0 || y >= runs.height || x < 0 || x >= runs.width) return 0;
    int s = y, e = 0;
    return nextColumnRun(x, s, e, runs) == kBlackRun ? e - s : 0;
}

void track(ProfileRange& r, int v) {
    r.max = std::max(r.max, v);
    r.min = std::min(r.min, v);
}

}  // namespace

ProfileRange columnRunProfile(int x0, int x1, int y, std::span<int> out, const page::PageRuns& runs) {
    ProfileRange r;
    for (int x = x0; x < x1 && x - x0 < int(out.size()); ++x) track(r, out[std::size_t(x - x0)] = runThrough(x, y, runs));
    return r;
}

ProfileRange columnStrokeProfile(int x0, int x1, int y, std::span<int> out, int g, int limit,
                                 const page::PageRuns& runs) {
    ProfileRange r;
    for (int x = x0; x < x1 && x - x0 < int(out.size()); ++x) {
        int s = y, e = 0;
        const bool black = y >= 0 && y < runs.height && x >= 0 && x < runs.width && nextColumnRun(x, s, e, runs) == kBlackRun;
        // Off the page the run counts as empty at y, so with a positive limit the rows y - g and y
        // + g are still tried.
        if (y < 0 || y >= runs.height || x < 0 || x >= runs.width) s = e = y;
        int v = black ? e - s : 0;
        // With y = 100, g = 2, limit = 2 and a run over rows 99 to 103, the start is 1 away, so
        // the run through row 97 is added; the end, 104, is 4 away and adds nothing.
        if (y - s < limit) v += runThrough(x, s - g, runs);
        if (e - y < limit) v += runThrough(x, e + g, runs);
        track(r, out[std::size_t(x - x0)] = v);
    }
    return r;
}

ProfileRange slopedColumnProfile(int x0, int y0, int x1, int y1, std::span<int> out, int direction,
                                 const page::PageRuns& runs) {
    ProfileRange r;
    const int w = x1 - x0;
    for (int i = 0; i < w && i < int(out.size()); ++i) {
        const int offset = (i * (y1 - y0)) / w;
        const int y = direction >= 0 ? y0 + offset : y0 + (y1 - y0) - offset;
        track(r, out[std::size_t(i)] = runThrough(x0 + i, y, runs));
    }
    return r;
}

int findPeakBackwards(std::span<const int> p, int start, int v, int t) {
    if (p.empty()) return -1;
    start = std::min(start, int(p.size()) - 1);
    for (int i = start; i >= 0; --i)
        if (p[std::size_t(i)] == v) return i;
    // No exact match: for p = {2, 9, 3, 7, 1}, v = 10, t = 4 and start = 4, the 7 qualifies and
    // the 3 ends the search, giving index 3 although 9 lies further on.
    int best = -1, bestValue = 0;
    for (int i = start; i >= 0; --i) {
        const int value = p[std::size_t(i)];
        if (value > v - t && (best < 0 || value > bestValue)) best = i, bestValue = value;
        if (best >= 0 && value < v - t && value < bestValue) break;
    }
    return best;
}

int rectOverlapPerMille(const Rect& a, const Rect& b) {
    auto inside = [](int x, int y, const Rect& r) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; };
    auto cornerIn = [&](const Rect& p, const Rect& q) {
        return inside(p.left, p.top, q) || inside(p.right, p.top, q) || inside(p.left, p.bottom, q) ||
               inside(p.right, p.bottom, q);
    };
    if (!cornerIn(a, b) && !cornerIn(b, a)) return 0;
    const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    const long area = long(a.width()) * a.height();
    if (w <= 0 || h <= 0 || area <= 0) return 0;
    return int(long(h) * w * 1000 / area);
}

Rect unionShortRects(const Rect& a, const Rect& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace recognition::notes
