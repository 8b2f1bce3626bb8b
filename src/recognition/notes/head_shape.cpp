// Note-head shape tests: is there a head in a trial box beside a stem, hollow or filled?
//
// The head's width is estimated from the column profile beside the stem (where the profile drops
// or dips); then a hollow test (width, fill, balance, stray white rows; then the hole traced column
// by column, whose upper edge must fall and lower edge rise towards the middle) and a filled test
// (solidity, width, column and row shape, fill of the core, no stem-like strokes) score the box as
// fuzzy memberships.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "recognition/common/fuzzy_membership.h"
#include "recognition/notes/stem_record.h"
#include "recognition/page/run_primitives.h"

namespace recognition::notes {

using page::kBlackRun;
using page::nextColumnRun;
using page::nextRowRun;
using common::FuzzyFeature;

namespace {

// Entry k counted from the stem side. The side is a template argument so that the loops below
// read the profile without choosing the side at every entry.
template <bool FromEnd>
int fromStem(std::span<const int> p, int k) {
    return p[std::size_t(FromEnd ? int(p.size()) - 1 - k : k)];
}

// A feature's weight and trapezoid (0 outside [a, d], 1 on [b, c]), in the feature's unit.
struct Trapezoid {
    double weight, a, b, c, d;
};

FuzzyFeature fuzzy(double value, const Trapezoid& t) { return {value, t.weight, t.a, t.b, t.c, t.d}; }

// The hollow head's features. The first stage scores the first four on the box's columns, the
// second adds the hole's three.
struct HollowHeadLimits {
    // Head widths: the box's width.
    Trapezoid width{1, 0.66, 0.75, 1.25, 1.5};
    // Ratio of the box height: the inner columns' mean black count (less a line's on a line): a
    // ring, neither empty nor solid.
    Trapezoid ink{1, 0.2, 0.25, 0.75, 0.9};
    // Ratio: the lesser half's mean column count over the greater's (a head is balanced).
    Trapezoid sides{1, 0.44, 0.66, 1.0, 1.0};
    // Ratio of the rows: rows whose white runs stray out of the box or split it.
    Trapezoid strayRows{1, 0, 0, 0.25, 0.33};
    // Ratio of the best score, 1: the first stage passes at this.
    double firstStage = 0.75;
    // Ratio of the columns: columns whose hole is closed above and below; on a line, at most
    // closedOnLine (the line fills the hole's middle).
    Trapezoid closure{1, 0.33, 0.5, 0.95, 1.0};
    double closedOnLine = 0.95;
    // Ratio of the box height: columns whose upper (lower) hole edge moves towards the middle,
    // less those against it and leakWeight times those that leak out of the box.
    Trapezoid upperEdge{1, 0.1, 0.25, 1.0, 1.0};
    Trapezoid lowerEdge{1, 0.1, 0.25, 1.0, 1.0};
    double leakWeight = 1.5;
    // Ratio of the best score, 1: accepted above this.
    double accept = 0.9;
};
constexpr HollowHeadLimits kHollow;

// The filled head's features, each with its weight.
struct FilledHeadLimits {
    // Ratio of black pixels in the columns inside the box's edges: this solid is a head at once.
    double solid = 0.975;
    // Side-head widths (or the width a head narrower than a quarter stave height should have).
    Trapezoid width{1.15, 0.6, 0.75, 1.3, 1.55};
    // Ratio of the width: columns rising towards the middle, less those falling (a round shape).
    Trapezoid columns{1.0, -0.2, -0.15, 1.0, 1.0};
    // Ratio of black pixels in the middle half of the columns.
    Trapezoid inner{0.5, 0.6, 0.8, 1.0, 1.0};
    // Ratio of the box height: rows widening towards the widest row, less twice those narrowing.
    Trapezoid rows{1.0, -0.15, 0, 1.0, 1.0};
    // Ratio of black pixels in the box's core.
    Trapezoid core{1.75, 0.91, 0.96, 1.0, 1.0};
    // Count: stem-like strokes (full columns stepping up, rows of three white runs).
    Trapezoid strokes{1.0, 0, 0, 1.5, 1.5};
    // Ratio of the box height: white gaps on the stem side.
    Trapezoid gaps{1.15, 0, 0, 0.425, 0.525};
    // Ratio of the best score, 1: accepted above this.
    double accept = 0.85;
};
constexpr FilledHeadLimits kFilled;

// Whether the weighted mean of the features measured (`known`) and of features of weight `rest`
// still to come, these at full membership, comes within a hair of `level`. A shape refused where
// this fails scores below `level` however the rest turn out; the hair keeps the mean's own
// rounding from letting one through that would pass.
bool canReach(std::initializer_list<FuzzyFeature> known, double rest, double level) {
    double sum = rest, weights = rest;
    for (const FuzzyFeature& f : known) {
        sum += f.weight * common::trapezoidMembership(f.value, f.a, f.b, f.c, f.d);
        weights += f.weight;
    }
    return sum >= (level - 1e-9) * weights;
}

// `mean`: the rounded mean of p, which both estimates start from.
template <bool FromEnd>
int widthFromProfileOn(std::span<const int> p, int mean, int W, int ht) {
    const int n = int(p.size());
    if (n < 1) return 0;
    const int level = std::min(mean, (ht + 1) / 2 + 1);
    int k = std::min((ht + 2) / 4, n - 1);
    while (k < n && fromStem<FromEnd>(p, k) >= level) ++k;
    int width = std::min(k, n - 1) + 1;
    if (width < 4 * W / 3) return width;
    const int from = (3 * W + 2) / 4, to = std::min((5 * W + 2) / 4, n - 4);
    for (int i = std::max(from, 3); i < to; ++i) {
        int u = 0, v = 0;
        for (int d = 1; d <= 3; ++d)
            for (int j : {i - d, i + d}) {
                if (j < 0 || j >= n) continue;
                const int a = fromStem<FromEnd>(p, j), c = fromStem<FromEnd>(p, i);
                if (a > c) ++u;
                else if (a < c) ++v;
            }
        if (u - v > 3) return i + 1;
    }
    return width;
}

template <bool FromEnd>
int widthFromGapsOn(std::span<const int> p, int mean, int W) {
    const int n = int(p.size());
    if (n <= 0) return 0;
    int d = 0, result = n - 2;
    for (int k = 0; k < n; ++k) {
        const bool low = fromStem<FromEnd>(p, k) < mean - 1;
        const bool startsDip = low && (k == 0 || fromStem<FromEnd>(p, k - 1) >= mean - 1);
        if (!startsDip) continue;
        if (d > 0 && k >= (3 * W + 3) / 5) {
            result = k;
            break;
        }
        d = k;
    }
    if (d > 0 && std::abs(result - W) >= std::abs(d - W) - 1) result = d;
    const int inner = (3 * W + 2) / 4;
    if (result >= (3 * W - 1) / 2 && inner < n) {
        for (int k = inner + 1; k < n; ++k)
            if (fromStem<FromEnd>(p, k) > fromStem<FromEnd>(p, k - 1)) return k;
    }
    return result;
}

}  // namespace

bool NoteHeadRecord::testShape(bool left, int aStep, Rect& b, const Rect& stem, StaveMetrics& m) {
    accepted = false;
    const page::PageRuns& runs = m.runs();
    const int wd = b.right - b.left, ht = b.bottom - b.top;
    if (wd <= 1 || ht <= 1) return false;
    Rect wide = b;
    if (left) wide.left = std::max(0, b.left - 3 * wd / 4);
    else wide.right = std::min(runs.width - 1, b.right + 3 * wd / 4);
    wide = page::clipToPage(wide, runs);
    const int n = wide.width();
    if (n <= 1 || wide.height() <= 0) return false;
    std::span<int> buf = m.getTrBuf(4);
    if (int(buf.size()) < n) return false;
    std::span<int> P = buf.first(std::size_t(n));
    page::verticalProjection(wide, P, runs);
    // The hollow test starts from the counts of its box's columns, which are among these (the box
    // keeps the rows of `wide` and lies within its columns): kept before they are smoothed.
    std::span<const int> raw;
    if (int(buf.size()) >= 2 * n) {
        std::copy(P.begin(), P.end(), buf.begin() + n);
        raw = buf.subspan(std::size_t(n), std::size_t(n));
    }
    // Each column is smoothed with the one before it as smoothed, and summed on the way: both width
    // estimates start from the smoothed profile's mean (n > 1 here). Counts are not negative, so
    // halving is a shift.
    long sum = P[0];
    for (int i = 1, previous = P[0]; i < n; ++i) {
        previous = (previous + P[std::size_t(i)]) >> 1;
        P[std::size_t(i)] = previous;
        sum += previous;
    }
    leftOfStem = left;
    step = aStep;
    const int mean = int((sum + n / 2) / n);
    int h = left ? widthFromProfileOn<true>(P, mean, m.sideHead.mean, ht)
                 : widthFromProfileOn<false>(P, mean, m.sideHead.mean, ht);
    const bool implausible = h <= wd / 2 || h > (3 * wd - 1) / 2 + 1;
    const int mw = left ? widthFromGapsOn<true>(P, mean, m.head.mean) : widthFromGapsOn<false>(P, mean, m.head.mean);
    if (implausible) h = mw;
    auto plausible = [&](int x) { return x > wd / 2 && x <= (3 * wd - 1) / 2 + 1; };
    auto setWidth = [&](int x) {
        if (left) b.left = b.right - x;
        else b.right = b.left + x;
        b.left = std::max(b.left, wide.left);
        b.right = std::min(b.right, wide.right);
        box = b;
        return P.subspan(std::size_t(b.left - wide.left), std::size_t(std::max(0, b.right - b.left)));
    };
    // The raw counts of the box setWidth made.
    auto rawOfBox = [&] {
        if (raw.empty()) return raw;
        return raw.subspan(std::size_t(b.left - wide.left), std::size_t(std::max(0, b.right - b.left)));
    };
    (void)stem;
    if (plausible(mw) && (setWidth(mw), hollowHeadTest(rawOfBox(), m))) return true;
    if (plausible(h) && filledHeadTest(setWidth(h), m)) return true;
    if (ht / 6 < mw - h && h > 0) return (setWidth(h), hollowHeadTest(rawOfBox(), m));
    return false;
}

HeadTrialMemo::HeadTrialMemo(const page::PageRuns& runs) : m_runs(&runs) {
    // A busy page makes some tens of thousands of tries: room for them at once, not moved as they
    // come (untouched room costs no memory).
    constexpr std::size_t kTries = std::size_t(1) << 15;
    m_trials.reserve(kTries);
    m_hashes.reserve(kTries);
}

std::uint32_t HeadTrialMemo::hashOf(const Key& k) {
    const auto mix = [](std::uint64_t h, int v) { return (h ^ std::uint32_t(v)) * 0x9E3779B97F4A7C15u; };
    std::uint64_t h = mix(mix(mix(mix(0, k.box.left), k.box.top), k.box.right), k.box.bottom);
    h = mix(mix(mix(mix(h, k.stemBox.left), k.stemBox.top), k.stemBox.right), k.stemBox.bottom);
    h = mix(mix(mix(h, k.step), k.sideHeadWidth), k.headWidth);
    h = mix(mix(mix(h, k.columnPeak), k.staveHeight), k.leftOfStem);
    return std::uint32_t(h >> 32);
}

bool HeadTrialMemo::testShape(const StemRecord& stem, NoteHeadRecord& h, bool leftOfStem, int step, Rect& box,
                              StaveMetrics& m) {
    const auto small = [](int v) { return v >= INT16_MIN && v <= INT16_MAX; };
    if (!m_buffers) m_buffers = m.trBuf;
    if (&m.runs() != m_runs || m.trBuf != m_buffers || !small(step) || !small(m.sideHead.mean) ||
        !small(m.head.mean) || !small(m.columnPeak) || !small(m.staveHeight))
        return h.testShape(leftOfStem, step, box, stem.stemBox, m);
    const Key key{box,
                  stem.stemBox,
                  std::int16_t(step),
                  std::int16_t(m.sideHead.mean),
                  std::int16_t(m.head.mean),
                  std::int16_t(m.columnPeak),
                  std::int16_t(m.staveHeight),
                  leftOfStem};
    const std::uint32_t hash = hashOf(key);
    Range& r = m_stems.try_emplace(&stem, Range{m_trials.size(), m_trials.size(), m_trials.size()}).first->second;
    // A stem read again makes its tries in the same order: the search starts after the last found
    // and wraps round. The tries of a first reading are all new, and pass over the stem's others on
    // their hashes.
    const auto hashes = m_hashes.begin();
    auto at = std::find(hashes + std::ptrdiff_t(r.next), hashes + std::ptrdiff_t(r.end), hash);
    for (int pass = 0; pass < 2; ++pass) {
        const auto end = hashes + std::ptrdiff_t(pass == 0 ? r.end : r.next);
        if (pass == 1) at = std::find(hashes + std::ptrdiff_t(r.begin), end, hash);
        for (; at != end; at = std::find(at + 1, end, hash)) {
            const std::size_t i = std::size_t(at - hashes);
            const Trial& t = m_trials[i];
            if (!(t.key == key)) continue;
            r.next = i + 1 < r.end ? i + 1 : r.begin;
            if (t.head < 0) {
                h.clear();
                return false;
            }
            h = m_heads[std::size_t(t.head)].record;
            box = m_heads[std::size_t(t.head)].box;
            return true;
        }
    }
    const bool found = h.testShape(leftOfStem, step, box, stem.stemBox, m);
    // Kept while the stem's trials are the last ones.
    if (r.end == m_trials.size()) {
        m_trials.push_back({key, found ? std::int32_t(m_heads.size()) : -1});
        m_hashes.push_back(hash);
        if (found) m_heads.push_back({h, box});
        ++r.end;
    }
    return found;
}

bool NoteHeadRecord::hollowHeadTest(std::span<const int> columns, const StaveMetrics& m) {
    const page::PageRuns& runs = m.runs();
    const int L = box.left, T = box.top, R = box.right, B = box.bottom;
    const int wd = R - L, ht = B - T;
    const int headWidth = m.head.mean, c = m.columnPeak;
    if (wd <= 1 || ht <= 1 || headWidth <= 1) return false;
    const bool onLine = step % 2 == 0;
    // First stage on the raw column counts of the box.
    std::vector<int> counted;
    std::span<const int> cols = columns;
    if (cols.empty()) {
        counted = page::columnCounts(page::clipToPage(box, runs), runs);
        cols = counted;
    }
    if (int(cols.size()) != wd) return false;
    const int g = wd / 8, inner = wd - 2 * g;
    if (inner <= 0) return false;
    long s0 = 0, sl = 0, sr = 0;
    int nl = 0, nr = 0;
    for (int i = g; i < wd - g; ++i) {
        s0 += cols[std::size_t(i)];
        if (i < wd / 2) sl += cols[std::size_t(i)], ++nl;
        else sr += cols[std::size_t(i)], ++nr;
    }
    if (onLine) s0 = std::max(0L, s0 - long((c + 3) / 10) * inner);
    const double k = double((s0 + inner / 2) / inner);
    const double kl = nl ? double(sl) / nl : 0, kr = nr ? double(sr) / nr : 0;
    const double balance = (kl == 0 || kr == 0) ? 0 : std::min(kl, kr) / std::max(kl, kr);
    const FuzzyFeature width = fuzzy(double(wd) / headWidth, kHollow.width), ink = fuzzy(k / ht, kHollow.ink),
                       sides = fuzzy(balance, kHollow.sides);
    // The stray rows cost a probe a row: a box the first stage refuses even with them at full
    // membership is refused here (a refused box's score is not read).
    if (!canReach({width, ink, sides}, 1, kHollow.firstStage)) return false;
    // Stray white rows.
    const int v = (wd + 3) / 5;
    const int probe = leftOfStem ? R - v : L + v;
    const int farProbe = leftOfStem ? L + v : R - v;
    int stray = 0;
    for (int y = T; y < B; ++y) {
        int s = probe, e = 0;
        if (nextRowRun(s, e, y, runs) == kBlackRun) {
            if (!leftOfStem && y > (T + B) / 2 && s > L + 2) ++stray;
            continue;
        }
        if (leftOfStem ? s < L - 2 : e > R + 2) ++stray;
        if ((leftOfStem ? e > R + 2 : s < L - 2) && (leftOfStem ? s < (L + R) / 2 : e > (L + R) / 2)) ++stray;
        // A further white run between this one and the far probe.
        if (leftOfStem) {
            int bs = s - 1, be = 0;
            if (bs > farProbe && nextRowRun(bs, be, y, runs) == kBlackRun && bs > farProbe) ++stray;
        } else {
            int bs = e, be = 0;
            if (bs < farProbe && nextRowRun(bs, be, y, runs) == kBlackRun && be < farProbe) ++stray;
        }
    }
    FuzzyFeature f1[5] = {width, ink, sides, fuzzy(double(stray) / ht, kHollow.strayRows), {}};
    score = common::averageTrapezoidMembership(f1);
    if (score < kHollow.firstStage) return false;
    if (wd <= 3) return false;
    // The second stage adds three features to these four and must pass its acceptance line.
    if (!canReach({f1[0], f1[1], f1[2], f1[3]}, 3, kHollow.accept)) return false;

    // Second stage: the hole, traced column by column.
    const int ym = (T + B) / 2;
    struct Entry { int upper, lower; };
    std::vector<Entry> hole;
    int retriesOk = 0, anomalies = 0, b0 = -1;
    int probeY = B - ht / 4;
    bool retry = false;
    int savedY = probeY;
    for (int i = 3; i < wd;) {
        const int x = L + i;
        int s = probeY, e = 0;
        if (nextColumnRun(x, s, e, runs) != kBlackRun) {
            if (hole.empty()) {
                if (i >= wd / 2) return false;
                b0 = i;
            }
            hole.push_back({s, e});
            if (retry) ++retriesOk;
            if (!retry || (s > T && e < B)) probeY = (std::max(T, s) + std::min(e, B)) / 2;
            else probeY = savedY;
            retry = false;
            ++i;
            continue;
        }
        if (!retry && s > ym + 2) {
            retry = true;
            savedY = probeY;
            probeY = s - 1;
            continue;
        }
        if (!hole.empty()) break;
        probeY = retry ? savedY : probeY;
        retry = false;
        ++i;
    }
    if (hole.empty()) return false;
    int N = int(hole.size());
    if (onLine) {
        for (Entry& en : hole) en.upper = ym;
        int j = -1, c1 = -1;
        probeY = T + ht / 4 - 1;
        retry = false;
        for (int col = wd - 4; col >= 0;) {
            const int x = L + col;
            int s = probeY, e = 0;
            if (nextColumnRun(x, s, e, runs) != kBlackRun) {
                if (j < 0) {
                    if (col <= (wd + 1) / 2) break;
                    c1 = col;
                    j = col - b0;
                }
                if (--j < 0) break;
                if (j < N) {
                    hole[std::size_t(j)].upper = s;
                } else {
                    if (int(hole.size()) <= j) hole.resize(std::size_t(j) + 1, {-1, -1});
                    hole[std::size_t(j)] = {s, e < ym ? ym : e};
                    if (e < ym) ++anomalies;
                }
                if (retry) ++anomalies;
                if (!retry || (s > T && e < B)) probeY = (std::max(T, s) + std::min(e, B) + 1) / 2;
                else probeY = savedY;
                retry = false;
                --col;
                continue;
            }
            if (!retry && e < ym - 2) {
                retry = true;
                savedY = probeY;
                probeY = e;
                continue;
            }
            if (j >= 0) break;
            probeY = retry ? savedY : probeY;
            retry = false;
            --col;
        }
        if (c1 >= 0) {
            const int J0 = c1 - b0;
            if (J0 > N) {
                retriesOk += J0 - N;
                if (int(hole.size()) < J0) hole.resize(std::size_t(J0), {-1, -1});
                for (int q = N + 1; q < J0; ++q)
                    if (hole[std::size_t(q)].lower == -1) hole[std::size_t(q)].lower = ym;
            }
            if (J0 > 0) hole.resize(std::size_t(J0), {-1, ym});
            N = int(hole.size());
        }
    }
    int closed = 0;
    for (const Entry& en : hole) {
        if (en.upper >= T - 2) ++closed;
        if (en.lower >= 0 && en.lower <= B + 2) ++closed;
    }
    double closure = closed / 2.0;
    if (onLine) closure += (wd + 4) / 8;
    closure /= wd;
    if (onLine) closure = std::min(closure, kHollow.closedOnLine);
    const int K = std::min(2, std::max(1, wd / 20));
    const int leak = (3 * ht + 4) / 8;
    int agree = (anomalies + 1) / 2, opposite = 0, leaking = 0;
    for (int q = N - 2; q >= 0; --q) {
        const int a = hole[std::size_t(q)].upper, b2 = hole[std::size_t(q + 1)].upper;
        if (a == -1 || b2 == -1) continue;
        if (a < T - leak) { ++leaking; continue; }
        const bool last = q >= N - K - 1;
        if (a > b2) (last ? opposite : agree) += 1;
        else if (a < b2) (last ? agree : opposite) += 1;
    }
    if (onLine && opposite < 3) agree = std::min(N, agree + 3 - opposite);
    const double upper = (agree - opposite - kHollow.leakWeight * leaking) / ht;
    agree = (retriesOk + 1) / 2, opposite = 0, leaking = 0;
    for (int q = 1; q < N; ++q) {
        const int a = hole[std::size_t(q)].lower, b2 = hole[std::size_t(q - 1)].lower;
        if (a == -1 || b2 == -1) continue;
        if (a > B + leak) { ++leaking; continue; }
        const bool first = q <= K;
        if (a < b2) (first ? opposite : agree) += 1;
        else if (a > b2) (first ? agree : opposite) += 1;
    }
    const double lower = (agree - opposite - kHollow.leakWeight * leaking) / ht;
    FuzzyFeature f[8] = {f1[0],
                         f1[1],
                         f1[2],
                         f1[3],
                         fuzzy(closure, kHollow.closure),
                         fuzzy(upper, kHollow.upperEdge),
                         fuzzy(lower, kHollow.lowerEdge),
                         {}};
    score = common::averageTrapezoidMembership(f);
    if (score <= kHollow.accept) return false;
    filled = false;
    accepted = true;
    return true;
}

bool NoteHeadRecord::filledHeadTest(std::span<const int> p, const StaveMetrics& m) {
    const page::PageRuns& runs = m.runs();
    const int L = box.left, T = box.top, R = box.right, B = box.bottom;
    const int wd = R - L, ht = B - T;
    const int sideHeadWidth = m.sideHead.mean, staveHeight = m.staveHeight;
    if (wd <= 1 || ht <= 1 || sideHeadWidth <= 1 || int(p.size()) < wd) return false;
    // The width rules come before the solidity shortcut: a solid box narrower than a head (a
    // stem or bar-line piece) is no head however black it is.
    if (wd < 3 * ht / 4 || wd < staveHeight / 6) return false;
    long s1 = 0;
    for (int i = 1; i <= wd - 3; ++i) s1 += p[std::size_t(i)];
    const double f = double(wd - 3) * ht;
    if (wd > 3 && s1 > kFilled.solid * f) {
        score = 1;
        filled = true;
        accepted = true;
        return true;
    }
    if (s1 < f / 2) return false;
    const double ref = wd < staveHeight / 4 ? staveHeight / 4 + sideHeadWidth - wd - 1 : sideHeadWidth;
    // Column shape.
    const int xm = (L + R) / 2;
    int rising = 0, falling = 0;
    for (int k = 1; k <= xm - L - 1; ++k) {
        if (p[std::size_t(k)] > p[std::size_t(k - 1)]) ++rising;
        else if (p[std::size_t(k)] < p[std::size_t(k - 1)]) ++falling;
    }
    for (int k = xm - L; k <= wd - 2; ++k) {
        if (p[std::size_t(k)] > p[std::size_t(k + 1)]) ++rising;
        else if (p[std::size_t(k)] < p[std::size_t(k + 1)]) ++falling;
    }
    // Inner fill.
    long innerSum = 0;
    int innerCols = 0;
    for (int x = L + wd / 4; x <= R - wd / 4 && x - L < wd; ++x) innerSum += p[std::size_t(x - L)], ++innerCols;
    const double innerFill = innerCols ? double(innerSum) / (double(innerCols) * ht) : 0;
    const FuzzyFeature width = fuzzy(wd / ref, kFilled.width),
                       columns = fuzzy(double(rising - falling) / wd, kFilled.columns),
                       inner = fuzzy(innerFill, kFilled.inner);
    // The features below read the page, the last two a probe a row: a box refused even with
    // them at full membership is refused as soon as that shows (a refused box's score is not read).
    if (!canReach({width, columns, inner},
                  kFilled.rows.weight + kFilled.core.weight + kFilled.strokes.weight + kFilled.gaps.weight, kFilled.accept))
        return false;
    // Row shape.
    const int gg = (ht + 5) / 8;
    const int t2 = T + gg, b2 = B - gg;
    int nn = 3, mm = 0;
    if (b2 - t2 >= 2) {
        std::vector<int> rows = page::rowCounts(page::clipToPage({L, t2, R, b2}, runs), runs);
        if (int(rows.size()) == b2 - t2) {
            nn = 0;
            const int ymid = (t2 + 1 + b2) / 2;
            const int yw = leftOfStem ? b2 - ((b2 - t2 + 2) * 3) / 8 : t2 + ((b2 - t2 + 2) * 3) / 8;
            for (int i = t2 + 1; i < b2; ++i) {
                const int a = rows[std::size_t(i - t2)], b = rows[std::size_t(i - t2 - 1)];
                if (i < yw) {
                    if (a > b) ++nn;
                    else if (a < b && i < ymid) ++mm;
                } else {
                    if (a < b) ++nn;
                    else if (a > b && i > yw && i > ymid) ++mm;
                }
            }
            if (mm < 3) nn += 3 - mm;
        }
    }
    // Core fill.
    const Rect core = page::clipToPage({L + wd / 4, T + 2 * (ht / 8), R - wd / 4, B - 2 * (ht / 8) - 1}, runs);
    double coreFill = 0;
    if (!core.isEmpty()) {
        long black = 0;
        for (int v : page::columnCounts(core, runs)) black += v;
        coreFill = double(black) / (double(core.width()) * core.height());
    }
    const FuzzyFeature rowShape = fuzzy(double(nn - 2 * mm) / ht, kFilled.rows), coreShape = fuzzy(coreFill, kFilled.core);
    if (!canReach({width, columns, inner, rowShape, coreShape}, kFilled.strokes.weight + kFilled.gaps.weight,
                  kFilled.accept))
        return false;
    // Stem-like strokes.
    int strokes = 0;
    {
        Rect w2 = {std::max(0, L - wd / 8), std::max(0, T - ht / 2), std::min(runs.width - 1, R + wd / 8),
                   std::min(runs.height - 1, B + ht / 2)};
        std::vector<int> q = page::columnCounts(w2, runs);
        const int u = (wd + 2) / 4, full = (7 * w2.height() + 4) / 8;
        for (int cidx = u + 1; cidx + 1 < int(q.size()) - u + 1 && cidx < int(q.size()) - u; ++cidx) {
            const bool startsFull = q[std::size_t(cidx)] >= full && (cidx == u + 1 || q[std::size_t(cidx - 1)] < full);
            if (startsFull && cidx >= 2 && cidx + 1 < int(q.size()) &&
                (q[std::size_t(cidx)] + q[std::size_t(cidx + 1)]) / 2 >
                    (q[std::size_t(cidx - 2)] + q[std::size_t(cidx - 1)]) / 2 + ht / 2)
                strokes += 2;
        }
        for (int y = T; y < B; ++y) {
            int whites = 0;
            for (int x = L; x < R;) {
                int s = x, e = 0;
                if (nextRowRun(s, e, y, runs) != kBlackRun) ++whites;
                x = std::max(e, x + 1);
            }
            if (whites >= 3) ++strokes;
        }
    }
    // Gaps on the stem side.
    int gaps = 0;
    {
        const int px = leftOfStem ? R - wd / 4 : L + wd / 4;
        for (int y = T; y < B; ++y) {
            int s = px, e = 0;
            if (nextRowRun(s, e, y, runs) != kBlackRun) ++gaps;
            else if (leftOfStem ? e < R - 1 : s > L + 2) ++gaps;
        }
        const int ymid = (std::max(0, T - ht / 2) + std::min(runs.height - 1, B + ht / 2) + 1) / 2;
        const int x0 = leftOfStem ? R - wd / 4 : L, x1 = leftOfStem ? R : L + wd / 4;
        for (int x = x0; x <= x1; ++x) {
            int s = ymid, e = 0;
            nextColumnRun(x, s, e, runs);
            if (s > T + (ht + 4) / 8 && e < B - (ht + 4) / 8) gaps += 2;
        }
    }
    FuzzyFeature fs[8] = {width,
                          columns,
                          rowShape,
                          inner,
                          coreShape,
                          fuzzy(double(strokes), kFilled.strokes),
                          fuzzy(double(gaps) / ht, kFilled.gaps),
                          {}};
    score = common::averageTrapezoidMembership(fs);
    if (score <= kFilled.accept) return false;
    filled = true;
    accepted = true;
    return true;
}

}  // namespace recognition::notes
