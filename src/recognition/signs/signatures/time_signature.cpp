#include "recognition/signs/signatures/time_signature.h"

#include <algorithm>
#include <array>
#include <cstdlib>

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

bool acceptedNumerator(int n) {
    static const int kList[] = {1, 2, 3, 4, 5, 6, 8, 9, 12};
    return std::find(std::begin(kList), std::end(kList), n) != std::end(kList);
}
bool acceptedDenominator(int n) { return n == 2 || n == 4 || n == 8 || n == 16; }

namespace {

using Ink = std::vector<std::vector<bool>>;

// Length of the black column run through (x, y), looked for at most `limit` rows each way.
int columnRunThrough(int x, int y, int limit, const page::PageRuns& runs, int& top) {
    if (!isBlack(x, y, runs)) return 0;
    int a = y, b = y;
    while (a > y - limit && isBlack(x, a - 1, runs)) --a;
    while (b < y + limit && isBlack(x, b + 1, runs)) ++b;
    top = a;
    return b - a + 1;
}

// The stave's line thickness left of x: the middle of the line runs of a few columns.
int lineThicknessBefore(int x, const page::StaveGeometry& stave, const SignPage& page) {
    std::vector<int> lengths;
    for (int c = x - 6; c < x - 1; ++c) {
        const std::array<int, 5> L = linesAt(stave, c);
        const int H = L[4] - L[0];
        for (int ly : L) {
            int top = 0;
            const int n = columnRunThrough(c, ly, H / 8 + 1, page.runs, top);
            if (n > 0 && n <= H / 8) lengths.push_back(n);
        }
    }
    if (lengths.empty()) return std::max(1, page.unit / 2);
    std::nth_element(lengths.begin(), lengths.begin() + long(lengths.size() / 2), lengths.end());
    return lengths[lengths.size() / 2];
}

// The box's pixels with the stave lines taken out: a line's run of a column is erased where it
// is no thicker than the line, so a stroke lying on the line (the bar of a two) stays.
Ink inkOf(const Rect& box, const page::StaveGeometry& stave, const SignPage& page) {
    const int w = box.right - box.left, h = box.bottom - box.top;
    Ink ink(std::size_t(std::max(0, h)), std::vector<bool>(std::size_t(std::max(0, w))));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ink[std::size_t(y)][std::size_t(x)] = isBlack(box.left + x, box.top + y, page.runs);
    const int thick = lineThicknessBefore(box.left, stave, page);
    for (int x = 0; x < w; ++x) {
        const std::array<int, 5> L = linesAt(stave, box.left + x);
        for (int ly : L)
            for (int y = ly - 1; y <= ly + 1; ++y) {
                int top = 0;
                const int n = columnRunThrough(box.left + x, y, 3 * thick + 2, page.runs, top);
                if (n == 0 || n > thick + 1) continue;
                for (int r = top; r < top + n; ++r)
                    if (r >= box.top && r < box.bottom) ink[std::size_t(r - box.top)][std::size_t(x)] = false;
                break;
            }
    }
    return ink;
}

struct Hole {
    double centreY = 0;  // fraction of the digit's height
    int area = 0;
};

// White regions of `img` that touch no edge. Regions that only a run of line pixels
// (`linePixels`) parts are one region. `top` is the row of `img` where the digit starts,
// `height` the digit's height.
std::vector<Hole> holesOf(const Ink& img, const Ink* linePixels, int top, int height) {
    const int h = int(img.size()), w = h ? int(img[0].size()) : 0;
    if (h == 0 || w == 0 || height <= 0) return {};
    std::vector<int> label(std::size_t(w * h), -1);
    struct Region {
        bool edge = false;
        long sumY = 0;
        int area = 0;
        int parent = 0;
    };
    std::vector<Region> regions;
    std::vector<int> stack;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (img[std::size_t(y0)][std::size_t(x0)] || label[std::size_t(y0 * w + x0)] >= 0) continue;
            const int id = int(regions.size());
            Region r;
            r.parent = id;
            stack.assign(1, y0 * w + x0);
            label[std::size_t(y0 * w + x0)] = id;
            while (!stack.empty()) {
                const int p = stack.back();
                stack.pop_back();
                const int x = p % w, y = p / w;
                ++r.area, r.sumY += y;
                if (x == 0 || y == 0 || x == w - 1 || y == h - 1) r.edge = true;
                const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                for (const auto& q : nb) {
                    if (q[0] < 0 || q[1] < 0 || q[0] >= w || q[1] >= h) continue;
                    const int idx = q[1] * w + q[0];
                    if (label[std::size_t(idx)] >= 0 || img[std::size_t(q[1])][std::size_t(q[0])]) continue;
                    label[std::size_t(idx)] = id;
                    stack.push_back(idx);
                }
            }
            regions.push_back(r);
        }
    auto root = [&](int a) {
        while (regions[std::size_t(a)].parent != a) a = regions[std::size_t(a)].parent;
        return a;
    };
    // A line crossing a loop parts it in two; both parts are enclosed. A line that closes a loop
    // from outside joins nothing: the region beyond it touches an edge.
    if (linePixels)
        for (int x = 0; x < w; ++x)
            for (int y = 1; y < h - 1; ++y) {
                if (!(*linePixels)[std::size_t(y)][std::size_t(x)] || (*linePixels)[std::size_t(y - 1)][std::size_t(x)]) continue;
                int end = y;
                while (end < h && (*linePixels)[std::size_t(end)][std::size_t(x)]) ++end;
                if (end >= h) break;
                const int a = label[std::size_t((y - 1) * w + x)], b = label[std::size_t(end * w + x)];
                if (a < 0 || b < 0) continue;
                const int ra = root(a), rb = root(b);
                if (ra == rb || regions[std::size_t(ra)].edge || regions[std::size_t(rb)].edge) continue;
                regions[std::size_t(rb)].parent = ra;
                regions[std::size_t(ra)].area += regions[std::size_t(rb)].area;
                regions[std::size_t(ra)].sumY += regions[std::size_t(rb)].sumY;
            }
    std::vector<int> first(regions.size(), h), last(regions.size(), -1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (const int a = label[std::size_t(y * w + x)]; a >= 0) {
                const std::size_t ra = std::size_t(root(a));
                first[ra] = std::min(first[ra], y), last[ra] = std::max(last[ra], y);
            }
    std::vector<Hole> holes;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const Region& r = regions[i];
        // A digit's loop fills a tenth of its box or more and spans a sixth of its height: specks
        // of white inside a stroke, the middle of a sharp and the flat gap that a line closes
        // beside a stroke (under a five's bar) are no loops.
        if (r.parent != int(i) || r.edge || r.area * 10 < w * height || 6 * (last[i] - first[i] + 1) < height) continue;
        const double centre = (double(r.sumY) / r.area - top) / height;
        // Beyond the digit's own rows lies the other number's ink, closed by the middle line.
        if (centre <= 0 || centre >= 1) continue;
        holes.push_back({centre, r.area});
    }
    return holes;
}

int rowInk(const Ink& ink, int y, int x0, int x1) {
    int n = 0;
    for (int x = std::max(0, x0); x < x1 && x < int(ink[std::size_t(y)].size()); ++x) n += ink[std::size_t(y)][std::size_t(x)];
    return n;
}

}  // namespace

int classifyDigit(const Ink& ink, const DigitLines* lines) {
    const int h = int(ink.size()), w = h ? int(ink[0].size()) : 0;
    if (h < 4 || w < 2) return 0;
    // A narrow upright stroke is a one.
    if (w * 100 < h * 45) return 1;
    const bool withLines = lines && !lines->pixels.empty() && int(lines->pixels[0].size()) == w;
    const std::vector<Hole> holes =
        withLines ? holesOf(lines->pixels, &lines->linePixels, lines->top, h) : holesOf(ink, nullptr, 0, h);
    auto rowsMean = [&](double from, double to, int x0, int x1) {
        const int a = int(from * h), b = std::max(a + 1, int(to * h));
        long s = 0;
        for (int y = a; y < b && y < h; ++y) s += rowInk(ink, y, x0, x1);
        return double(s) / (b - a);
    };
    if (holes.size() >= 2) return 8;
    // The four's crossbar is its widest row, low in the glyph, with only the stem below it.
    int bar = h / 2;
    for (int y = h / 2; y <= h * 80 / 100; ++y)
        if (rowInk(ink, y, 0, w) > rowInk(ink, bar, 0, w)) bar = y;
    if (holes.size() <= 1 && rowInk(ink, bar, 0, w) * 100 >= w * 70 && rowsMean(double(bar) / h + 0.1, 0.95, 0, w) < 0.45 * w)
        return 4;
    if (holes.size() == 1) {
        const double c = holes[0].centreY;
        // The four's triangle stands above a crossbar and only the stem reaches the bottom.
        const double bottomLeft = rowsMean(0.88, 1.0, 0, w / 2);
        if (bottomLeft < 0.1 * w && c < 0.7) return 4;
        if (c > 0.55) return 6;
        if (c < 0.45) return 9;
        return 0;  // a zero
    }
    // Without holes: 2, 3, 5 (or 7, which no time signature has). A two stands on a solid bar
    // across its width; the others are told by which sides of their halves are open.
    // Its bar is the two's last stroke; a four's crossbar has the stem and foot below it.
    for (int y = h - 1; y >= h * 65 / 100; --y)
        if (rowInk(ink, y, 0, w) * 100 >= w * 85) return (h - 1 - y) * 100 > h * 20 ? 4 : 2;
    auto openSide = [&](double from, double to, bool left) {
        int open = 0, rows = 0;
        for (int y = int(from * h); y < int(to * h) && y < h; ++y, ++rows) {
            int first = w, last = -1;
            for (int x = 0; x < w; ++x)
                if (ink[std::size_t(y)][std::size_t(x)]) first = std::min(first, x), last = x;
            if (last < 0) continue;
            open += left ? first * 100 > w * 45 : last * 100 < w * 55;
        }
        return rows > 0 && 3 * open >= rows;  // a stave line across the digit may close a few rows
    };
    // A five has only its upright stroke in the upper right; a three's middle stands right.
    if (openSide(0.15, 0.35, false)) return 5;
    if (openSide(0.42, 0.58, true)) return 3;
    return 0;
}

namespace {

// The box trimmed to its ink.
Rect trimToInk(const Rect& box, const Ink& ink) {
    const int h = int(ink.size()), w = h ? int(ink[0].size()) : 0;
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink[std::size_t(y)][std::size_t(x)]) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    if (x1 < 0) return {box.left, box.top, box.left, box.top};
    return {box.left + x0, box.top + y0, box.left + x1 + 1, box.top + y1 + 1};
}

Ink crop(const Ink& ink, const Rect& from, const Rect& r) {
    Ink out;
    for (int y = r.top; y < r.bottom; ++y) {
        std::vector<bool> row;
        for (int x = r.left; x < r.right; ++x) row.push_back(ink[std::size_t(y - from.top)][std::size_t(x - from.left)]);
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace

namespace {

// The pixels of a digit box with the lines left in, reaching past the box by the width of a
// line and the gap the halves leave around the middle line.
DigitLines linesAround(const Rect& box, const page::StaveGeometry& stave, const SignPage& page) {
    const int reach = (page.unit + 1) / 2 + lineThicknessBefore(box.left, stave, page) + 1;
    const Rect r{box.left, box.top - reach, box.right, box.bottom + reach};
    const Ink erased = inkOf(r, stave, page);
    DigitLines out;
    out.top = reach;
    for (int y = r.top; y < r.bottom; ++y) {
        std::vector<bool> row, line;
        for (int x = r.left; x < r.right; ++x) {
            const bool black = isBlack(x, y, page.runs);
            row.push_back(black);
            line.push_back(black && !erased[std::size_t(y - r.top)][std::size_t(x - r.left)]);
        }
        out.pixels.push_back(std::move(row));
        out.linePixels.push_back(std::move(line));
    }
    return out;
}

}  // namespace

int digitValue(const Rect& half, const page::StaveGeometry& stave, const SignPage& page) {
    const Ink all = inkOf(half, stave, page);
    const Rect box = trimToInk(half, all);
    const int W = box.right - box.left, D = box.bottom - box.top;
    if (W <= 0 || D <= 0 || 2 * D < half.bottom - half.top) return 0;
    const Ink ink = crop(all, half, box);
    if (D * 115 >= W * 100) {
        const DigitLines lines = linesAround(box, stave, page);
        return classifyDigit(ink, &lines);
    }
    // A one and a digit: the one's stroke, then a white gap.
    int gapAt = -1;
    for (int x = 0; x < W; ++x) {
        int n = 0;
        for (int y = 0; y < D; ++y) n += ink[std::size_t(y)][std::size_t(x)];
        if (n == 0) {
            gapAt = x;
            break;
        }
    }
    if (gapAt <= 0 || gapAt > W / 2) return 0;
    // The one is its tall stroke: its flag may make it as wide as a digit.
    int stroke = 0;
    for (int x = 0; x < gapAt; ++x) {
        int n = 0;
        for (int y = 0; y < D; ++y) n += ink[std::size_t(y)][std::size_t(x)];
        stroke = std::max(stroke, n);
    }
    if (5 * stroke < 4 * D) return 0;
    const Rect restBox{box.left + gapAt, box.top, box.right, box.bottom};
    const Rect rest = trimToInk(restBox, crop(ink, box, restBox));
    if (rest.right <= rest.left || (rest.bottom - rest.top) * 115 <= (rest.right - rest.left) * 100) return 0;
    const DigitLines lines = linesAround(rest, stave, page);
    const int d = classifyDigit(crop(ink, box, rest), &lines);
    return d < 1 ? 0 : 10 + d;
}

int readTimeSignatureDigits(const Rect& box, const page::StaveGeometry& stave, const SignPage& page) {
    const std::array<int, 5> a = linesAt(stave, box.left), b = linesAt(stave, box.right - 1);
    // The halves meet on the middle line, where the two numbers may touch: its rows go to neither.
    const int L3 = (a[2] + b[2]) / 2;
    const int half = (page.unit + 1) / 2;
    // The bottom line adds nothing to the lower number's shape: the foot of a four resting on
    // it would read as the bar of a two.
    const int L5 = (a[4] + b[4]) / 2;
    int upper = digitValue({box.left, box.top, box.right, L3 - half}, stave, page);
    int lower = digitValue({box.left, L3 + half + 1, box.right, std::min(box.bottom, L5 - half)}, stave, page);
    if (!acceptedNumerator(upper)) upper = 0;
    if (lower == 3 || lower == 6) lower = 8;
    if (!acceptedDenominator(lower)) return 0;
    return upper && lower ? upper * 256 + lower : 0;
}

int notBarlineZone(const Rect& zone, const page::StaveGeometry& stave, const SignPage& page) {
    const std::array<int, 5> L = linesAt(stave, zone.left);
    const int H = L[4] - L[0], u = page.unit;
    const Profile p = columnProfile({zone.left - u, zone.top, zone.right + u, zone.bottom}, page.runs);
    if (p.max <= H - H / 8) return 0x404;
    int runs = 0, w1 = 0, w2 = 0, a1 = 0, a2 = 0;
    for (int i = 0; i < p.size();) {
        if (p[i] <= p.mean) {
            ++i;
            continue;
        }
        int j = i, peak = 0;
        while (j < p.size() && p[j] > p.mean) peak = std::max(peak, p[j]), ++j;
        ++runs;
        if (runs == 1) w1 = j - i, a1 = peak;
        if (runs == 2) w2 = j - i, a2 = peak;
        i = j;
    }
    const int tall = p.max - p.max / 4;
    if (runs == 1 && w1 < u && a1 > tall) return 0;
    if (runs == 2 && w2 < u + u / 2 && a1 > tall && a2 > tall) return 0;
    return 0x404;
}

bool verifyCommonTime(const Rect& box, const page::StaveGeometry& stave, const SignPage& page) {
    const std::array<int, 5> L = linesAt(stave, (box.left + box.right) / 2);
    const int H = L[4] - L[0], e = (H + 8) / 16, u = page.unit;
    const page::PageRuns& runs = page.runs;
    Profile top = rowProfile({box.left, L[0] + e, box.right, L[1] - e}, runs);
    if (top.mean != 0) {
        const int s = (u + 2) / 4;
        top = rowProfile({box.left + s, L[0] + e, box.right - s, L[1] - e}, runs);
        if (top.mean != 0) return false;
    }
    const Profile c1 = columnProfile({box.left, L[0] + (H + 4) / 8, box.right, L[1]}, runs);
    if (c1.max > c1.mean + 4) return false;
    if (rowProfile({box.left, L[3] + e, box.right, L[4] - e}, runs).mean != 0) return false;
    const Profile c2 = columnProfile({box.left, L[3], box.right, L[4] - (H + 4) / 8}, runs);
    if (c2.max > c2.mean + 4) return false;
    if (rowProfile({box.left, L[1] + e, box.right, L[3] - e}, runs).mean < e) return false;
    const int xm = (box.left + box.right) / 2;
    const Profile rh = columnProfile({xm, L[2] + e, box.right, L[3]}, runs);
    // The lower arm thickens towards its end by two pixels at the usual spacings; under a spacing
    // of about 18 pixels the band is too short to show that much, and one pixel is asked.
    const int rise = std::clamp((H + 24) / 48, 1, 2);
    if (rh.max < rh.mean + rise) return false;
    if (rowProfile({box.left, L[1], xm, L[2]}, runs).min <= 0) return false;
    if (rowProfile({box.left, L[2], xm, L[3]}, runs).min <= 0) return false;
    return true;
}

bool verifyCutTime(const Rect& box, const page::StaveGeometry& stave, const SignPage& page) {
    const std::array<int, 5> L = linesAt(stave, (box.left + box.right) / 2);
    const int H = L[4] - L[0], s = (page.unit + 1) / 2;
    const page::PageRuns& runs = page.runs;
    auto stroke = [](const Profile& p, int& x, int& w) {
        x = 0;
        while (x < p.size() && p[x] != p.max) ++x;
        w = 0;
        while (x + w < p.size() && p[x + w] == p.max) ++w;
    };
    const Profile whole = columnProfile(box, runs);
    // The stroke reaches from the top space to the bottom space; its ends may be rounded or thin
    // out by a quarter spacing.
    if (whole.max < L[3] - L[0] - (H + 8) / 16) return false;
    int xm, wm;
    stroke(whole, xm, wm);
    int leftMax = 0;
    for (int i = 0; i < xm; ++i) leftMax = std::max(leftMax, whole[i]);
    if (leftMax < (H + 4) / 4) return false;
    for (const Rect& r : {Rect{box.left, L[0] - (H + 4) / 8, box.right, L[2]}, Rect{box.left, L[2], box.right, L[4] + (H + 4) / 8}}) {
        const Profile p = columnProfile(r, runs);
        const int lo = (H + 8) / 16;
        if (p.max < lo || p.max > lo + (H + 1) / 2) return false;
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

int timeSignatureAfter(Rect& after, const page::StaveGeometry& stave, const SignPage& page) {
    const int u = page.unit;
    const std::array<int, 5> L = linesAt(stave, after.right);
    const int H = L[4] - L[0];
    if (H <= 0) return 0;
    const int limit = page.width() - u;
    const int zx0 = after.right + 2 * u, zx1 = std::min(after.right + 2 * H, limit);
    if (zx1 - zx0 < H / 4) return 0;
    // The first column of the glyph between lines 2 and 4.
    const Profile p = columnProfile({zx0, L[1], zx1, L[3]}, page.runs);
    int c1 = -1;
    for (int i = 0; i < p.size(); ++i)
        if (p[i] > p.max - p.max / 4 && p.max > (L[3] - L[1]) / 3) {
            c1 = i;
            break;
        }
    if (c1 < 0) return 0;
    // Back to where the glyph's ink starts.
    while (c1 > 0 && p[c1 - 1] > (L[3] - L[1]) / 8 + u) --c1;
    const int gx0 = zx0 + c1;
    // The glyph's extent: columns with ink off the stave lines, through gaps of at most H/5 (the
    // inside of a common-time sign, whose thin arcs lie on lines 2 and 4).
    const int lineHalf = (u + 1) / 2;
    int end = 0, gap = 0;
    for (int x = gx0; x < std::min(gx0 + H + H / 2, limit); ++x) {
        const std::array<int, 5> Lx = linesAt(stave, x);
        int ink = 0;
        for (int y = Lx[0] - H / 4; y <= Lx[4] + H / 4; ++y) {
            bool onLine = false;
            for (int ly : Lx) onLine |= std::abs(y - ly) <= lineHalf;
            if (!onLine && isBlack(x, y, page.runs)) ++ink;
        }
        if (ink > 0) {
            end = x - gx0 + 1, gap = 0;
        } else if (++gap > H / 5) {
            break;
        }
    }
    const Rect glyph{gx0, L[0], gx0 + end, L[4] + 1};
    if (end < H / 8) return 0;
    if (!notBarlineZone(glyph, stave, page)) return 0;
    // Signs first: a glyph that leaves the top and bottom spaces empty.
    const Rect wide{glyph.left - u, L[0] - (H + 4) / 8, glyph.right + u, L[4] + (H + 4) / 8};
    int value = 0;
    // In the top and bottom spaces the cut-time sign has only its upright stroke, where digits
    // have their wide tops and bottoms; a sign is at most half the stave height wide, so a note
    // that the glyph's extent ran into stays out.
    const int signRight = std::min(glyph.right, glyph.left + (H + 1) / 2);
    const Profile topSpace = rowProfile({glyph.left, L[0] + lineHalf + 1, signRight, L[1] - lineHalf - 1}, page.runs);
    const Profile bottomSpace = rowProfile({glyph.left, L[3] + lineHalf + 1, signRight, L[4] - lineHalf - 1}, page.runs);
    // The stroke is at most two units wide on a clean page and thickens on scans; digit tops and
    // bottoms are wider than a sixth of the stave height.
    const int strokeWidth = std::max(2 * u, H / 6);
    const bool leavesStave = topSpace.max <= strokeWidth && bottomSpace.max <= strokeWidth;
    if (leavesStave && verifyCutTime(wide, stave, page))
        value = kCutTime;
    else if (verifyCommonTime(glyph, stave, page))
        value = kCommonTime;
    else
        value = readTimeSignatureDigits(glyph, stave, page);
    if (value) after = glyph;
    return value;
}

bool readsTimeSignatureAt(const Rect& box, const page::StaveGeometry& stave, const SignPage& page) {
    const std::array<int, 5> L = linesAt(stave, box.left);
    const int H = L[4] - L[0];
    // Digits fill the stave from its top line to its bottom line and stay inside it; an
    // accidental is shorter or reaches beyond it.
    const Rect around{box.left, L[0] - H / 4, box.right, L[4] + H / 4 + 1};
    const Rect ink = trimToInk(around, inkOf(around, stave, page));
    if (ink.top < L[0] - H / 16 || ink.top > L[0] + H / 8 || ink.bottom > L[4] + H / 16 + 1 || ink.bottom < L[4] - H / 8)
        return false;
    const Rect r{box.left, L[0], box.right, L[4] + 1};
    if (verifyCommonTime(r, stave, page)) return true;
    return readTimeSignatureDigits(r, stave, page) != 0;
}

std::string timeName(int v) {
    if (v == 0) return "none";
    if (v == kCommonTime) return "C";
    if (v == kCutTime) return "C|";
    return std::to_string(v >> 8) + "/" + std::to_string(v & 0xFF);
}

}  // namespace recognition::signs
