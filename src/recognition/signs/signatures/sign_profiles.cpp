#include "recognition/signs/signatures/sign_profiles.h"

#include <algorithm>

#include "recognition/page/run_primitives.h"

namespace recognition::signs {

void updateStats(Profile& p) {
    if (p.v.empty()) {
        p.min = p.max = p.mean = 0;
        return;
    }
    // Gathered in locals: the entries could alias the profile's own fields, which would be written
    // back at every entry.
    long sum = 0;
    int lo = p.v[0], hi = p.v[0];
    for (int x : p.v) {
        sum += x;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    const long n = long(p.v.size());
    p.min = lo;
    p.max = hi;
    p.mean = int((sum + n / 2) / n);
}

namespace {

// The statistics a projection over the whole profile gave.
void setStats(Profile& p, const page::ProjectionStats& s) {
    p.min = s.min;
    p.max = s.max;
    p.mean = s.mean;
}

}  // namespace

Profile columnProfile(const Rect& r, const page::PageRuns& runs) {
    Profile p;
    if (r.right <= r.left) return p;
    p.v.assign(std::size_t(r.right - r.left), 0);
    const int y0 = std::max(0, r.top), y1 = std::min(runs.height, r.bottom);
    const int x0 = std::max(0, r.left), x1 = std::min(runs.width, r.right);
    // The part on the page in one projection: its lines are counted in one pass over their bits,
    // which gives the statistics too when every column of the profile is on the page.
    if (y0 < y1 && x0 < x1) {
        const page::ProjectionStats s =
            page::verticalProjection(Rect{x0, y0, x1, y1}, std::span(p.v).subspan(std::size_t(x0 - r.left)), runs);
        if (x0 == r.left && x1 == r.right) {
            setStats(p, s);
            return p;
        }
    }
    updateStats(p);
    return p;
}

Profile rowProfile(const Rect& r, const page::PageRuns& runs) {
    Profile p;
    if (r.bottom <= r.top) return p;
    p.v.assign(std::size_t(r.bottom - r.top), 0);
    const int x0 = std::max(0, r.left), x1 = std::min(runs.width, r.right);
    const int y0 = std::max(0, r.top), y1 = std::min(runs.height, r.bottom);
    if (x0 < x1 && y0 < y1) {
        const page::ProjectionStats s =
            page::horizontalProjection(Rect{x0, y0, x1, y1}, std::span(p.v).subspan(std::size_t(y0 - r.top)), runs);
        if (y0 == r.top && y1 == r.bottom) {
            setStats(p, s);
            return p;
        }
    }
    updateStats(p);
    return p;
}

bool isBlack(int x, int y, const page::PageRuns& runs) {
    if (x < 0 || y < 0 || x >= runs.width || y >= runs.height) return false;
    if (const std::uint64_t* bits = runs.rows.lineBits(y)) return (bits[x >> 6] >> (x & 63)) & 1;
    return page::blackCountInSpan(x, x + 1, page::rowRecordAt(y, runs)) > 0;
}

std::array<int, 5> linesAt(const page::StaveGeometry& stave, int x) {
    const page::LinesAtX l = page::getStaveLinesAtX(stave, x);
    std::array<int, 5> y{};
    for (int k = 0; k < 5; ++k) y[std::size_t(k)] = l.y[std::size_t(k)];
    return y;
}

}  // namespace recognition::signs
