#include "recognition/signs/signatures/time_signature.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "recognition/signs/signatures/sign_features.h"

namespace recognition::signs {

TimeVote voteTimeSignatures(std::span<const int> values) {
    std::array<int, 20> signs{}, uppers{}, lowers{};
    const int n = int(values.size());
    for (int v : values) {
        if (v == 0) continue;
        const int hi = (v >> 8) & 0xFF, lo = v & 0xFF;
        if (hi == 0) {
            if (lo < 20) ++signs[std::size_t(lo)];
        } else {
            if (hi < 20) ++uppers[std::size_t(hi)];
            if (lo < 20) ++lowers[std::size_t(lo)];
        }
    }
    auto winner = [](const std::array<int, 20>& t, bool threeRule, int& count) {
        int best = 19;
        for (int v = 19; v >= 1; --v)
            if (t[std::size_t(v)] > t[std::size_t(best)]) best = v;
        count = t[std::size_t(best)];
        if (threeRule && (best == 8 || best == 9) && t[3] == count) best = 3;
        return best;
    };
    int cS, cU, cL;
    const int sign = winner(signs, false, cS);
    const int upper = winner(uppers, true, cU);
    const int lower = winner(lowers, true, cL);
    TimeVote vote;
    if (cS > cU || cS > cL) {
        if (cS > 0 && cS >= (n + 1) / 2) vote = {true, 0, sign};
        return vote;
    }
    if (cU == 0 || cL == 0) return vote;
    const int k2 = std::clamp(n, 1, 2);
    if (upper == 8 ? cU + cL > k2 : cU + cL >= k2) vote = {true, upper, lower};
    return vote;
}

namespace {

// A stretch of columns above a threshold: [start, end), its largest count.
struct ColumnRun {
    int start = 0, end = 0, peak = 0;
    bool found() const { return end > start; }
    int width() const { return end - start; }
};

// The first run of entries above `above` from `from` on.
ColumnRun runAbove(const Profile& p, int from, int above) {
    ColumnRun r;
    int i = std::max(0, from);
    while (i < p.size() && p[i] <= above) ++i;
    r.start = r.end = i;
    while (r.end < p.size() && p[r.end] > above) r.peak = std::max(r.peak, p[r.end]), ++r.end;
    return r;
}

// From column `at` the run of entries at or above a threshold that starts at `t` and rises to
// count - count/4 of every larger count met, walking `step` (+1 or -1); the last column kept.
int strokeEnd(const Profile& p, int at, int step, int t) {
    int last = at;
    for (int i = at; i >= 0 && i < p.size() && p[i] >= t; i += step) {
        t = std::max(t, p[i] - p[i] / 4);
        last = i;
    }
    return last;
}

// The band of rows around the middle of the stave space between two lines: e rows up and down.
Rect spaceBand(int upperLine, int lowerLine, int left, int right, int e) {
    const int c = (upperLine + lowerLine) / 2;
    return {left, c - e, right, c + e + 1};
}

bool holdsEmptyRow(const Rect& r, const page::PageRuns& runs) { return rowProfile(r, runs).min == 0; }

// The digits' box of step 4, narrowed to the stretch of its columns above t around `x`, and
// extended over a close second stretch when that leaves it too narrow.
Rect narrowDigitBox(const Rect& box, int x, int staveHeight, const SignPage& page) {
    const Profile p = columnProfile(box, page.runs);
    const int m = p.min, a = p.mean;
    const int t = std::max((m + a) / 2, m + m / 2);
    int i = std::clamp(x - box.left, 0, std::max(0, p.size() - 1));
    while (i < p.size() && p[i] <= t) ++i;
    if (i >= p.size()) return {box.left, box.top, box.left, box.bottom};
    int s = i, e = i;
    while (s > 0 && p[s - 1] > t) --s;
    while (e < p.size() && p[e] > t) ++e;
    if (e - s < staveHeight / 4) {
        int j = e;
        while (j < p.size() && j - e < 3 * page.unit && p[j] <= t) ++j;
        if (j < p.size() && p[j] > t) {
            int k = j;
            while (k < p.size() && p[k] > t) ++k;
            if (k - j >= staveHeight / 8 && k < e + 5 * page.unit) e = k;
        }
    }
    // The columns through a digit's bows, and a digit over the gap between the two digits of a
    // number below it (a three over a sixteen), hold little more than the stave lines: the box
    // takes in the columns on either side that hold ink beside the lines.
    const int ink = m + std::max(2, m / 4);
    while (s > 0 && p[s - 1] > ink) --s;
    while (e < p.size() && p[e] > ink) ++e;
    return {box.left + s, box.top, box.left + e, box.bottom};
}

// The four space bands of a digit box hold digit ink, the bands over and under the stave none.
bool digitBands(const Rect& box, const std::array<int, 5>& L, int staveHeight, const SignPage& page) {
    const int u = page.unit, e = (staveHeight + 8) / 16, out = (staveHeight + 4) / 8;
    const page::PageRuns& runs = page.runs;
    const Rect above{box.left - u, L[0] - out - e, box.right + u, L[0] - out + e + 1};
    const Rect below{box.left - u, L[4] + out - e, box.right + u, L[4] + out + e + 1};
    if (!holdsEmptyRow(above, runs) || !holdsEmptyRow(below, runs)) return false;
    const int v = u / 2 - (u + 4) / 8;
    for (int k = 0; k < 4; ++k) {
        Rect band = spaceBand(L[std::size_t(k)], L[std::size_t(k + 1)], box.left, box.right, e);
        const int minimumLimit = k % 2 == 0 ? v - 1 : v;
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Profile p = rowProfile(band, runs);
            const bool thin = p.min <= minimumLimit && p.mean <= 2 * u;
            const bool faint = p.mean <= u - (u + 4) / 8 || p.max <= v + u;
            if (!thin && !faint) break;
            if (faint || attempt == 1) return false;
            // Only the thinnest row failed: the band one row nearer the middle line.
            const int shift = k % 2 == 0 ? 1 : -1;
            band.top += shift, band.bottom += shift;
        }
    }
    return true;
}

}  // namespace

int notBarlineZone(const Rect& zone, const page::StaveGeometry& stave, const SignPage& page) {
    const std::array<int, 5> L = linesAt(stave, zone.left);
    const int staveHeight = L[4] - L[0], u = page.unit;
    const Profile p = columnProfile({zone.left - u, zone.top, zone.right + u, zone.bottom}, page.runs);
    if (p.max <= staveHeight - staveHeight / 8) return 0x404;
    const ColumnRun first = runAbove(p, 0, p.mean);
    const ColumnRun second = runAbove(p, first.end, p.mean);
    const int tall = p.max - p.max / 4;
    if (first.found() && first.width() < u && !second.found() && first.peak > tall) return 0;
    if (first.found() && second.found() && second.width() < u + u / 2 && first.peak > tall && second.peak > tall) return 0;
    return 0x404;
}

bool verifyCommonTime(const Rect& box, const page::StaveGeometry& stave, const SignPage& page) {
    const std::array<int, 5> L = linesAt(stave, (box.left + box.right) / 2);
    const int staveHeight = L[4] - L[0], e = (staveHeight + 8) / 16, u = page.unit;
    const page::PageRuns& runs = page.runs;
    Profile top = rowProfile({box.left, L[0] + e, box.right, L[1] - e}, runs);
    if (top.mean != 0) {
        const int s = (u + 2) / 4;
        top = rowProfile({box.left, L[0] + e + s, box.right, L[1] - e - s}, runs);
        if (top.mean != 0) return false;
    }
    const Profile c1 = columnProfile({box.left, L[0] + (staveHeight + 4) / 8, box.right, L[1]}, runs);
    if (c1.max > c1.mean + 4) return false;
    if (rowProfile({box.left, L[3] + e, box.right, L[4] - e}, runs).mean != 0) return false;
    const Profile c2 = columnProfile({box.left, L[3], box.right, L[4] - (staveHeight + 4) / 8}, runs);
    if (c2.max > c2.mean + 4) return false;
    if (rowProfile({box.left, L[1] + e, box.right, L[3] - e}, runs).mean < e) return false;
    const int xm = (box.left + box.right) / 2;
    const Profile rh = columnProfile({xm, L[2] + e, box.right, L[3]}, runs);
    // The lower arm ends in a thicker stroke: two pixels more than the arm at the engraved
    // weight, one in thin print, where the arm and its end both lose a pixel to the edges.
    if (rh.max < rh.mean + 1) return false;
    if (rowProfile({box.left, L[1], xm, L[2]}, runs).min <= 0) return false;
    if (rowProfile({box.left, L[2], xm, L[3]}, runs).min <= 0) return false;
    return true;
}

bool verifyCutTime(const Rect& box, const page::StaveGeometry& stave, const SignPage& page) {
    const std::array<int, 5> L = linesAt(stave, (box.left + box.right) / 2);
    const int staveHeight = L[4] - L[0], s = (page.unit + 1) / 2;
    const page::PageRuns& runs = page.runs;
    // The stroke of a range: the first column holding its largest count and the columns after it
    // with that count.
    auto stroke = [](const Profile& p, int& x, int& w) {
        x = 0;
        while (x < p.size() && p[x] != p.max) ++x;
        w = 0;
        while (x + w < p.size() && p[x + w] == p.max) ++w;
    };
    const Profile whole = columnProfile(box, runs);
    // The stroke reaches from the top space to the bottom space, three spacings: asking exactly
    // that refuses every sign whose stroke ends are rounded or thinned by the print, so a quarter
    // spacing is given at its ends.
    if (whole.max < L[3] - L[0] - (staveHeight + 8) / 16) return false;
    int xm, wm;
    stroke(whole, xm, wm);
    int leftMax = 0;
    for (int i = 0; i < xm; ++i) leftMax = std::max(leftMax, whole[i]);
    if (leftMax < (staveHeight + 4) / 4) return false;
    for (const Rect& r : {Rect{box.left, L[0] - (staveHeight + 4) / 8, box.right, L[2]},
                          Rect{box.left, L[2], box.right, L[4] + (staveHeight + 4) / 8}}) {
        const Profile p = columnProfile(r, runs);
        const int lo = (staveHeight + 8) / 16;
        if (p.max < lo || p.max > lo + (staveHeight + 1) / 2) return false;
        int xu, wu;
        stroke(p, xu, wu);
        if (xu >= xm) {
            if (xu > xm + std::max(wm, s)) return false;
        } else if (!(xu + std::max(wu, s) >= xm && xu + wu <= xm + std::max(wm, s))) {
            return false;
        }
    }
    return true;
}

int timeSignatureAfterBarline(Rect& zone, const page::StaveGeometry& stave, const SignPage& page) {
    const int u = page.unit;
    const std::array<int, 5> L = linesAt(stave, zone.right);
    const int staveHeight = L[4] - L[0];
    if (staveHeight <= 0) return 0;
    const page::PageRuns& runs = page.runs;
    const int limit = page.width() - u;
    const int zx0 = zone.right + 2 * u, zx1 = std::min(zone.right + 2 * staveHeight, limit);
    if (zx1 <= zx0) return 0;

    // 1. The glyph's first tall column between lines 2 and 4, and the end of its first stroke.
    const Profile p = columnProfile({zx0, L[1], zx1, L[3]}, runs);
    int c1 = 0;
    while (c1 < p.size() && p[c1] <= p.max - p.max / 4) ++c1;
    int c2 = c1, reached = 0;
    bool signsTried = p.max > 0 && c1 < p.size();
    if (signsTried) {
        int t = std::min(p.max - p.max / 4, 1 + p[c1]);
        while (c2 < p.size() && p[c2] > t) t = std::max(t, p[c2] - p[c2] / 4), ++c2;
        reached = t;
    }
    const int g1 = zx0 + c1, g2 = zx0 + c2;  // page x of the glyph start and its first stroke's end

    // 2. Cut time: a stroke through the stave and beyond it, right of the bow's thick stroke,
    // with the bow's ends after it and the top and bottom spaces nearly empty.
    bool skipCommon = false;
    if (signsTried) {
        const std::array<int, 5> Lg = linesAt(stave, g1);
        const int left = std::max(zx0, g1 - staveHeight / 4);
        const Rect wide{left, Lg[1] - (staveHeight + 4) / 8, g1 + staveHeight / 2, Lg[3] + (staveHeight + 4) / 8 + 1};
        const Profile q = columnProfile(wide, runs);
        const int height = wide.bottom - wide.top, mx = q.max;
        if (mx >= height - staveHeight / 8) {
            int f = 0;
            while (q[f] != mx) ++f;
            const int s1 = strokeEnd(q, f, -1, mx / 2), e1 = strokeEnd(q, f, 1, mx / 2);
            if (wide.left + s1 - 1 > g2 && (e1 - s1 + 1) + 1 < 2 * u) {
                int j = e1 + 1 + u / 2;
                while (j < q.size() && q[j] < staveHeight / 4) ++j;
                if (j < q.size()) {
                    const int e2 = strokeEnd(q, j, 1, staveHeight / 4);
                    const int bandEnd = wide.left + e2 + 1, ee = (staveHeight + 8) / 16, limitBand = u + (u + 1) / 2;
                    const Profile topBand = rowProfile(spaceBand(Lg[0], Lg[1], g1, bandEnd, ee), runs);
                    const Profile bottomBand = rowProfile(spaceBand(Lg[3], Lg[4], g1, bandEnd, ee), runs);
                    const std::array<int, 5> Ls = linesAt(stave, stave.leftX);
                    const Rect opening{wide.left + j, Ls[1], bandEnd, Ls[3]};
                    if (topBand.min < limitBand && topBand.mean < limitBand && bottomBand.min < limitBand &&
                        bottomBand.mean < limitBand && holdsEmptyRow(opening, runs)) {
                        zone = {g1, L[0], bandEnd, L[4] + 1};
                        return kCutTime;
                    }
                }
            }
        }
        skipCommon = mx >= height - staveHeight / 16;
    }

    // 3. Common time: the bow's thick stroke, a gap, and the bow's ends.
    if (signsTried && !skipCommon) {
        int t = reached, j = c2 + u / 2;
        for (; j < p.size() && p[j] <= t; ++j)
            if (p[j] > 0 && 2 * p[j] < t) t = 2 * p[j];
        const int g = j;
        while (j < p.size() && p[j] > t) ++j;
        const int e = j;
        if (c1 < c2 && c2 < g && g < e && g - c2 <= (staveHeight + 2) / 4 && e - c1 <= (staveHeight + 1) / 2) {
            const int bx0 = g1, bx1 = zx0 + e, ee = (staveHeight + 8) / 16;
            const std::array<int, 5> Lb = linesAt(stave, (bx0 + bx1) / 2);
            const Rect top = spaceBand(Lb[0], Lb[1], bx0 - u, bx1 + u, ee), bottom = spaceBand(Lb[3], Lb[4], bx0 - u, bx1 + u, ee);
            const Rect up = spaceBand(Lb[1], Lb[2], bx0 - u, bx1 + u, ee), low = spaceBand(Lb[2], Lb[3], bx0 - u, bx1 + u, ee);
            const Profile pt = rowProfile(top, runs), pb = rowProfile(bottom, runs);
            const Profile pu = rowProfile(up, runs), pl = rowProfile(low, runs);
            const int bandHeight = 2 * ee + 1;
            bool common = pt.min == 0 && pt.mean < u && pb.min == 0 && pb.mean < u && pu.min > u && pu.mean > u &&
                          pl.min > u && pl.mean > u;
            common = common && columnProfile({bx0 - u, up.top, bx0 + 2 * u, up.bottom}, runs).max > bandHeight / 2 &&
                     rowProfile({bx0 - 2 * u, low.top, bx0 + 3 * u, low.bottom}, runs).max > bandHeight / 2;
            if (common) {
                const bool opening = holdsEmptyRow({bx1 - 2 * u, Lb[1], bx1 + u, Lb[3]}, runs);
                const Profile ou = rowProfile({bx0, up.top, bx1, up.bottom}, runs), ol = rowProfile({bx0, low.top, bx1, low.bottom}, runs);
                if (opening || (ol.max < ou.max && ol.mean < ou.mean)) {
                    zone = {bx0, L[0], bx1, L[4] + 1};
                    return kCommonTime;
                }
            }
        }
    }

    // 4. Digits: a run of tall columns above the middle line and one below it, starting together.
    const Profile upper = columnProfile({zx0, L[0], zx1, L[2]}, runs);
    const Profile lower = columnProfile({zx0, L[2], zx1, L[4]}, runs);
    ColumnRun ru = runAbove(upper, 0, staveHeight / 4), rl = runAbove(lower, 0, staveHeight / 4);
    const int width = zx1 - zx0;
    while (ru.start < width && rl.start < width) {
        if (std::abs(ru.start - rl.start) < staveHeight / 4) {
            const int x = zx0 + (ru.start + rl.start) / 2;
            const std::array<int, 5> Lx = linesAt(stave, x);
            // Half a stave height holds one digit; a number of two digits (12, 16) is nearly a
            // stave height wide and cut through its second digit by that edge, so the box reaches
            // that far and is narrowed to the digits' columns.
            const Rect wideBox{std::max(x - staveHeight / 4, zx0), Lx[0], std::min(x + staveHeight, zx1), Lx[4] + 1};
            const Rect box = narrowDigitBox(wideBox, x, staveHeight, page);
            if (box.right - box.left >= staveHeight / 8 && digitBands(box, Lx, staveHeight, page)) {
                const int bw = box.right - box.left, in = (bw + 4) / 8;
                const Profile core = columnProfile({box.left + in, box.top, box.right - in, box.bottom}, runs);
                const int bh = box.bottom - box.top;
                if (core.mean >= bh - bh / 16 || !notBarlineZone(box, stave, page)) return 0;
                const int value = readTimeSignatureDigits(box, stave, page);
                if (value) zone = box;
                return value;
            }
        }
        if (ru.start <= rl.start)
            ru = runAbove(upper, ru.end + u, staveHeight / 4);
        else
            rl = runAbove(lower, rl.end + u, staveHeight / 4);
    }
    return 0;
}

int readTimeSignatureAt(const Rect& box, const page::StaveGeometry& stave, const SignPage& page) {
    const std::array<int, 5> L = linesAt(stave, box.left);
    const int staveHeight = L[4] - L[0], u = page.unit, mid = L[2];
    if (staveHeight <= 0) return 0;
    const page::PageRuns& runs = page.runs;
    const Rect r{box.left, L[0] + 1, box.right, L[4]};
    const int x0 = r.left, x1 = std::min(r.right, x0 + staveHeight / 4 - (staveHeight + 8) / 16);
    if (x1 <= x0) return 0;
    const int half = (staveHeight + 2) / 4, shift = (staveHeight + 1) / 2;
    struct Zone {
        Rect rect;
        int filled = 0;
        Profile cols;
    };
    auto measure = [&](int centre) {
        Zone z;
        z.rect = {x0, centre - half, x1, centre + half};
        const Profile rows = rowProfile(z.rect, runs);
        z.filled = (z.rect.bottom - z.rect.top) - countEmptyEntries(z.rect, rows.v);
        z.cols = columnProfile(z.rect, runs);
        return z;
    };
    const Zone M = measure(mid), A = measure(mid - shift), B = measure(mid + shift);
    const int z = 2 * half;
    const int fM = M.filled, fA = A.filled, fB = B.filled;
    // 1. Common time: the middle zone filled, little above and below it.
    if (z - fM <= u && fA < std::min(staveHeight / 4 - staveHeight / 16, A.cols.min + A.cols.mean) &&
        fB < std::min(staveHeight / 4 - staveHeight / 16, B.cols.min + B.cols.mean)) {
        const int cap = std::clamp((A.cols.min + B.cols.min) / 2, u + u / 2, 2 * u);
        int t = fM / 2 + fM / 16;
        int i = 0;
        while (i < M.cols.size() && M.cols[i] <= t) ++i;
        if (i >= M.cols.size()) return kCommonTime;
        const int s = i;
        while (i < M.cols.size() && M.cols[i] > t) t = std::max(t, M.cols[i] - M.cols[i] / 4), ++i;
        if (i >= M.cols.size() || i - s > cap) return kCommonTime;
        const ColumnRun second = runAbove(M.cols, i, t);
        if (second.found() && second.width() > u + u / 2) return kCommonTime;
    }
    // 2. Digits: every zone about half filled.
    const int low = (z - u + 1) / 2, high = (z + 1 + 2 * u) / 2;
    if (z - fM < u && fA >= low && fA <= high && fB >= low && fB <= high) return readTimeSignatureDigits(r, stave, page);
    // 4. Cut time: one narrow stroke through the middle, or a narrow stroke beside a wider one.
    const int grow = (staveHeight + 4) / 8;
    const Rect zr = page::clipToPage({x0 - grow, mid - (half + grow), x1 + grow, mid + half + grow}, runs);
    const Profile Z = columnProfile(zr, runs);
    const int zh = zr.bottom - zr.top;
    const ColumnRun r1 = runAbove(Z, 0, staveHeight / 2 - 1);
    const ColumnRun r2 = r1.found() ? runAbove(Z, r1.end + u, staveHeight / 2 - 1) : ColumnRun{};
    if (r1.found() && r1.width() < 2 * u && zh - Z.max < (staveHeight + 16) / 32) {
        const int tol = (staveHeight + 8) / 16;
        if (!r2.found() || r2.width() >= 2 * u || std::abs(r1.peak - r2.peak) >= tol || zh - r1.peak >= tol || zh - r2.peak >= tol)
            return kCutTime;
    }
    int xc;
    if (r2.found() && r2.end - r1.start > staveHeight / 4 + staveHeight / 16) {
        xc = zr.left + Z.size() / 2;
    } else {
        const ColumnRun top = runAbove(Z, 0, Z.max - 1);
        xc = zr.left + (top.start + top.end) / 2;
    }
    const int yw = (staveHeight + 16) / 32 + (staveHeight + 2) / 4, yh = (staveHeight + 4) / 8 + (staveHeight + 8) / 16;
    const Rect yr = page::clipToPage({xc - yw, mid - yh, xc + yw, mid + yh}, runs);
    const Profile Y = columnProfile(yr, runs);
    const int height = yr.bottom - yr.top;
    auto runOfY = [&](int from) {
        int t = std::max({Y.max - Y.max / 2, height - height / 2, (Y.mean + Y.max) / 2});
        ColumnRun run;
        int i = from;
        while (i < Y.size() && Y[i] <= t) ++i;
        run.start = i;
        while (i < Y.size() && Y[i] > t) {
            t = std::max(t, Y[i] - Y[i + 4] / 8);
            ++i;
        }
        run.end = i;
        return run;
    };
    const ColumnRun y1 = runOfY(0);
    if (!y1.found()) return 0;
    const ColumnRun y2 = runOfY(y1.end + u);
    const int narrow = u + (u + 1) / 2;
    if (y2.found() && std::abs(y1.width() - y2.width()) >= u && y1.width() > narrow && y2.width() <= narrow &&
        y2.start - y1.end >= u)
        return kCutTime;
    return 0;
}

std::string timeName(int v) {
    if (v == 0) return "none";
    if (v == kCommonTime) return "C";
    if (v == kCutTime) return "C|";
    return std::to_string(v >> 8) + "/" + std::to_string(v & 0xFF);
}

}  // namespace recognition::signs
