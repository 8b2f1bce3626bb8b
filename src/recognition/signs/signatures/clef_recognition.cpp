#include "recognition/signs/signatures/clef_recognition.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>

#include "recognition/common/fuzzy_membership.h"
#include "recognition/page/run_primitives.h"
#include "recognition/signs/signatures/bass_clef_strokes.h"
#include "recognition/signs/signatures/time_signature.h"
#include "recognition/signs/signatures/treble_clef_loops.h"

namespace recognition::signs {

ClefMatch decideClef(const ClefCandidate& t, const ClefCandidate& b, const ClefCandidate& c) {
    ClefMatch m;
    m.treble = t, m.bass = b, m.c = c;
    if (t.score <= kTrebleLevel && b.score <= kBassLevel && c.score <= kCClefLevel) return m;
    if (t.score > kTrebleLevel && t.score >= b.score && t.score >= c.score) {
        m.code = kClefTreble;
        m.box = t.box;
    } else if (b.score > kBassLevel && b.score >= c.score) {
        m.code = kClefBass;
        m.box = b.box;
    } else if (c.score > kCClefLevel) {
        m.code = c.code;
        m.box = c.box;
    }
    return m;
}

Segment profileSegment(const Profile& p, int start, int b) {
    Segment s;
    s.first = start;
    while (s.first > 0 && p[s.first - 1] > b) --s.first;
    s.peak = p[start];
    s.peakAt = start;
    int weak = 0;
    int last = start;
    for (int i = start; i < p.size(); ++i) {
        const int v = p[i];
        if (v > b) {
            weak /= 4;
            last = i;
            if (v > s.peak) s.peak = v, s.peakAt = i;
        } else if (6 * v > 5 * b) {
            if (++weak > b / 4) break;
        } else {
            break;
        }
    }
    s.last = last;
    return s;
}

namespace {

// A feature's trapezoid (0 outside [a, d], 1 on [b, c]) in the feature's unit, and its weight.
struct Feature {
    double a, b, c, d, w;
};

// The treble clef's features, in the order the mean takes them.
struct TrebleFeatures {
    // Ratio of the box height: the glyph's top below the box's top; at the start of a stave,
    // where the box was cut from the clef, above it.
    Feature top{-0.5, -0.25, 0.05, 0.25, 1.0};
    Feature topAtStart{-0.4, -0.4, -0.2, 0.05, 1.0};
    // Ratio of the box height: the glyph's height; the glyph's height over its width.
    Feature height{0.85, 1.0, 1.5, 1.75, 1.0};
    Feature aspect{1.7, 2.1, 3.0, 3.66, 1.0};
    // Ratio of the glyph width: the left half's mean row count less the right half's, over the
    // stave's four spaces (the spiral's weight lies left).
    Feature lean{-0.25, -0.125, 0.1, 0.24, 1.0};
    // Ratio of the glyph width: the mean row count in the top space and in the third.
    Feature topSpace{0.01, 0.165, 0.27, 0.52, 1.0};
    Feature thirdSpace{0.22, 0.5, 0.8, 0.95, 1.0};
    // The loops (treble_clef_loops.h): the spiral's hole in glyph heights, the upper loop's and
    // the lower ring's moves.
    Feature spiralHole{0, 0.1, 0.33, 0.5, 1.25};
    Feature upperLoop{0.05, 0.25, 0.8, 1.1, 1.5};
    Feature lowerRing{0.1, 0.75, 8.0, 8.0, 1.5};
};
constexpr TrebleFeatures kTrebleFeatures;

// The bass clef's features, in the order the mean takes them.
struct BassFeatures {
    // Ratio of the box height: the glyph's top below the box's top, and its height; the glyph's
    // height over the box's width.
    Feature top{0, 0, 0.125, 0.25, 1.0};
    Feature height{0.33, 0.55, 0.8, 1.0, 1.0};
    Feature aspect{0.8, 1.2, 2.0, 3.0, 1.0};
    // Ratio: the upper half's mean row count over the lower half's (the head is heavier than the
    // tail); halvesWithoutLower when the lower half is empty.
    Feature halves{1.0, 1.45, 6.0, 10.0, 1.0};
    double halvesWithoutLower = 6.0;
    // Ratio of the box width: the mean row count of the glyph's top and bottom quarters.
    Feature topQuarter{0.175, 0.38, 0.8, 1.0, 1.0};
    Feature bottomQuarter{0, 0.1, 0.3, 0.5, 1.0};
    // Ratio: the mean row count of the quarter above the middle over the quarter below;
    // middleWithoutBelow when that is empty.
    Feature middle{0.8, 1.05, 3.0, 4.0, 1.0};
    double middleWithoutBelow = 0.8;
    // The strokes (bass_clef_strokes.h): the tail's, the dots', the body curve's and the head
    // gap's moves.
    Feature tail{0.15, 0.4, 1.0, 1.0, 1.5};
    Feature dots{0, 1.75, 2.25, 4.0, 1.5};
    Feature bodyCurve{0.05, 0.2, 1.0, 1.0, 1.5};
    Feature headGap{0, 0.11, 2.0, 2.0, 1.5};
};
constexpr BassFeatures kBassFeatures;

// A C clef bow's moves from its outermost point (traceBow), in half glyph heights.
struct BowFeatures {
    Feature start, end;
};

// The C clef's features, in the order the mean takes them.
struct CClefFeatures {
    // Ratio of the box height: below this the glyph is too short to rate.
    double minHeight = 0.575;
    // A glyph this many times higher than wide and at most half the box high is a bar line or a
    // stem.
    double barAspect = 2.75;
    // Ratio of the box height: the glyph's top below the box's top, and its height; the glyph's
    // height over its width.
    Feature top{-0.625, -0.375, 0.375, 0.625, 1.0};
    Feature height{0.6, 0.75, 1.2, 1.4, 1.0};
    Feature aspect{1.0, 1.5, 2.0, 2.5, 1.0};
    // Ratio of the glyph height: the longest column in the first sixth (the thick bar); in
    // quarters of it: the run of tall columns after that (the bars).
    Feature thickBar{0.8, 0.93, 1.0, 1.0, 1.5};
    Feature bars{0.2, 0.4, 0.8, 1.0, 1.5};
    BowFeatures upperBow{{0, 0.2, 1.0, 1.0, 1.25}, {0, 0.3, 1.0, 1.0, 1.25}};
    BowFeatures lowerBow{{0, 0.2, 1.0, 1.0, 1.25}, {0, 0.3, 1.0, 1.0, 1.25}};
    // Ratio of the middle third's width: its mean row count (the bows' ends, thin).
    Feature middleThird{0.25, 0.45, 0.7, 0.9, 1.0};
};
constexpr CClefFeatures kCClefFeatures;

double evaluate(const std::vector<std::pair<double, Feature>>& values) {
    std::vector<common::FuzzyFeature> f;
    for (const auto& [v, t] : values) {
        common::FuzzyFeature x;
        x.value = v, x.a = t.a, x.b = t.b, x.c = t.c, x.d = t.d, x.weight = t.w;
        f.push_back(x);
    }
    f.emplace_back();
    return common::averageTrapezoidMembership(f);
}

// Whether the score can no longer exceed `cutoff` (never when it is negative): the features
// measured (`values`, then `more`) with every feature still to come, of weight `rest` in all, at
// full membership. The bound stays a hair under the cutoff, so the average's own rounding cannot
// carry a score there over it.
bool cannotExceed(const std::vector<std::pair<double, Feature>>& values, double rest, double cutoff,
                  std::initializer_list<std::pair<double, Feature>> more = {}) {
    if (cutoff < 0) return false;
    double sum = rest, weights = rest;
    auto add = [&](double v, const Feature& t) {
        sum += t.w * common::trapezoidMembership(v, t.a, t.b, t.c, t.d);
        weights += t.w;
    };
    for (const auto& [v, t] : values) add(v, t);
    for (const auto& [v, t] : more) add(v, t);
    return sum <= (cutoff - 1e-9) * weights;
}

// A feature that cannot be measured sits below its support.
double unmeasurable(const Feature& f) { return f.a - 1; }

double ratio(double a, double b, const Feature& f) { return b == 0 ? unmeasurable(f) : a / b; }

// Rows of a row profile lying on stave lines: rows whose count reaches `full`, with the row after
// each run of them and the row before it when that holds ink.
std::vector<bool> staveLineRows(const std::vector<int>& counts, int full) {
    const int n = int(counts.size());
    std::vector<bool> marked(std::size_t(n), false);
    for (int i = 0; i < n; ++i) marked[std::size_t(i)] = counts[std::size_t(i)] >= full;
    std::vector<bool> out = marked;
    for (int i = 0; i < n; ++i) {
        if (!marked[std::size_t(i)]) continue;
        if (i + 1 < n && !marked[std::size_t(i + 1)]) out[std::size_t(i + 1)] = true;
        if (i > 0 && !marked[std::size_t(i - 1)] && counts[std::size_t(i - 1)] > 0) out[std::size_t(i - 1)] = true;
    }
    return out;
}

// Glyph rows of a widened box, from its middle row up and down: two empty rows in a row end the
// glyph, and so does a stave-line row outside the box far enough from the last unmarked row.
void glyphRows(const std::vector<int>& counts, const std::vector<bool>& marked, int inner0, int inner1, int far,
               int& top, int& bottom) {
    const int n = int(counts.size());
    const int mid = n / 2;
    auto walk = [&](int dir) {
        int lastInk = mid, lastUnmarked = mid;
        bool previousEmpty = false;
        for (int r = mid + dir; r >= 0 && r < n; r += dir) {
            const bool isMarked = marked[std::size_t(r)];
            const bool empty = counts[std::size_t(r)] == 0;
            if (empty && !isMarked) {
                if (previousEmpty) break;
                previousEmpty = true;
                continue;
            }
            previousEmpty = false;
            if (isMarked) {
                if ((r < inner0 || r >= inner1) && std::abs(r - lastUnmarked) >= far) return lastUnmarked;
                continue;
            }
            lastUnmarked = r;
            lastInk = r;
        }
        return lastInk;
    };
    top = walk(-1);
    bottom = walk(1) + 1;
}

int roundedMean(const std::vector<int>& v, int a, int b) {  // [a, b)
    long sum = 0;
    int n = 0;
    for (int i = std::max(0, a); i < b && i < int(v.size()); ++i) sum += v[std::size_t(i)], ++n;
    return n ? int((sum + n / 2) / n) : 0;
}

}  // namespace

double trebleClefFeatures(Rect& box, bool atStart, const SignPage& page, double cutoff) {
    const TrebleFeatures& kF = kTrebleFeatures;
    const Feature& f0 = atStart ? kF.topAtStart : kF.top;
    const page::PageRuns& runs = page.runs;
    const int b = box.bottom - box.top, w = box.right - box.left;
    if (b <= 0 || w <= 0) return 0;
    const int xm = (box.left + box.right) / 2;
    const Rect wide{box.left, box.top - b / 4, box.right, box.bottom + b / 4};
    const Profile left = rowProfile({wide.left, wide.top, xm, wide.bottom}, runs);
    const Profile right = rowProfile({xm, wide.top, wide.right, wide.bottom}, runs);
    std::vector<int> both(left.v.size());
    for (std::size_t i = 0; i < both.size(); ++i) both[i] = left.v[i] + right.v[i];
    const std::vector<bool> marked = staveLineRows(both, (5 * w + 3) / 6);
    int top, bottom;
    glyphRows(both, marked, b / 4, b / 4 + b, (b + 3) / 6, top, bottom);
    int gh = bottom - top;
    if (gh < b / 4 || w < b / 4 || w > 2 * b) return 0;
    // Edge strokes narrow the glyph to its own columns.
    const int midRow = (top + bottom) / 2;
    const Profile up = columnProfile({box.left, wide.top + top, box.right, wide.top + midRow}, runs);
    const Profile lo = columnProfile({box.left, wide.top + midRow + 1, box.right, wide.top + bottom}, runs);
    const int M = 7 * gh / 8 + 1, half = (M + 1) / 2;
    int gx0 = box.left, gx1 = box.right;
    for (int i = 0; i <= (w + 3) / 6 && i < w; ++i) {
        if (up[i] + lo[i] >= M || lo[i] > half || up[i] > half) gx0 = box.left + i + 2;
        const int j = w - 1 - i;
        if (up[j] + lo[j] >= M || 16 * up[j] >= 15 * half + 8 || lo[j] > half) gx1 = box.left + j - 2;
    }
    int gw = gx1 - gx0;
    if (gw <= 0) return 0;
    // Trim empty rows between the limits.
    const Profile inner = rowProfile({gx0, wide.top + top, gx1, wide.top + bottom}, runs);
    int lead = 0;
    while (lead < gh / 2 && inner[lead] == 0) ++lead;
    int trail = 0;
    while (trail < gh - lead && inner[gh - 1 - trail] == 0) ++trail;
    top += lead;
    bottom -= trail;
    gh = bottom - top;
    if (gh <= 0) return 0;
    const int glyphTop = wide.top + top;
    std::vector<std::pair<double, Feature>> v;
    v.push_back({double(glyphTop - box.top) / b, f0});
    v.push_back({double(gh) / b, kF.height});
    v.push_back({ratio(gh, gw, kF.aspect), kF.aspect});
    // Four bands of b/4 rows from the box top.
    int sumL = 0, sumR = 0;
    std::array<int, 4> bandL{}, bandR{};
    for (int band = 0; band < 4; ++band) {
        long sl = 0, sr = 0;
        int n = 0;
        for (int r = 0; r < b / 4; ++r) {
            const int row = b / 4 + band * (b / 4) + r;  // in the widened box
            const int firstBandRow = b / 4 + r;
            if (firstBandRow < top || firstBandRow >= bottom || row >= int(marked.size()) || marked[std::size_t(row)])
                continue;
            sl += left[row], sr += right[row], ++n;
        }
        bandL[std::size_t(band)] = n ? int((sl + n / 2) / n) : 0;
        bandR[std::size_t(band)] = n ? int((sr + n / 2) / n) : 0;
        sumL += bandL[std::size_t(band)], sumR += bandR[std::size_t(band)];
    }
    v.push_back({double((sumL + 2) / 4 - (sumR + 2) / 4) / gw, kF.lean});
    v.push_back({double(bandL[0] + bandR[0]) / gw, kF.topSpace});
    v.push_back({double(bandL[2] + bandR[2]) / gw, kF.thirdSpace});
    if (cannotExceed(v, kF.spiralHole.w + kF.upperLoop.w + kF.lowerRing.w, cutoff)) return 0;
    // The loops: what a stem, head, rest or bar line of the same outline does not have. The
    // cheaper two are measured first, so that a score stopping short of the cutoff does not trace
    // the spiral; the average takes them in their own order.
    TrebleGlyph glyph;
    glyph.gx0 = gx0, glyph.gx1 = gx1, glyph.top = glyphTop, glyph.bottom = wide.top + bottom;
    glyph.boxLeft = box.left, glyph.boxTop = box.top, glyph.boxBottom = box.bottom;
    glyph.lineRow = [&](int y) {
        const int r = y - wide.top;
        return r >= 0 && r < int(marked.size()) && marked[std::size_t(r)];
    };
    const double upperLoop = trebleUpperLoopStroke(glyph, runs);
    if (cannotExceed(v, kF.spiralHole.w + kF.lowerRing.w, cutoff, {{upperLoop, kF.upperLoop}})) return 0;
    const double lowerRing = trebleLowerRing(glyph, runs).value_or(unmeasurable(kF.lowerRing));
    if (cannotExceed(v, kF.spiralHole.w, cutoff, {{upperLoop, kF.upperLoop}, {lowerRing, kF.lowerRing}})) return 0;
    v.push_back({trebleSpiralHole(glyph, runs), kF.spiralHole});
    v.push_back({upperLoop, kF.upperLoop});
    v.push_back({lowerRing, kF.lowerRing});
    box = {gx0, glyphTop, gx1, wide.top + bottom};
    return evaluate(v);
}

std::array<std::pair<int, int>, 4> staveSpaceRows(const Rect& box, const page::StaveGeometry& stave, int unit) {
    const std::array<int, 5> La = linesAt(stave, box.left), Lb = linesAt(stave, box.right - 1);
    const int h = box.bottom - box.top;
    std::array<std::pair<int, int>, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const int upper = (La[i] + Lb[i]) / 2, lower = (La[i + 1] + Lb[i + 1]) / 2;
        out[i] = {std::clamp(upper + unit - box.top, 0, std::max(0, h - 1)), std::clamp(lower - unit - box.top, 0, std::max(0, h - 1))};
    }
    return out;
}

double bassClefFeatures(Rect& box, bool atStart, const SignPage& page, const page::StaveGeometry& stave, double cutoff) {
    const BassFeatures& kF = kBassFeatures;
    const page::PageRuns& runs = page.runs;
    const int h = box.bottom - box.top, w = box.right - box.left;
    if (h <= 0 || w <= 0) return 0;
    Profile r = rowProfile(box, runs);
    auto inner = [&](int i) { return r[i] > 1 && r[i] < w - 2; };
    // Glyph top: the first of three rows that are neither white nor a stave line.
    int t = 0;
    for (int i = 0; i < h / 2; ++i)
        if ((i == 0 || inner(i - 1)) && inner(i) && inner(i + 1)) {
            t = i;
            break;
        }
    {
        int s = t + 2;
        while (s < h && r[s] <= 1) ++s;
        if (s > t + 2 && s > (3 * h + 4) / 8) t = 0;
    }
    // Glyph bottom: the lowest such row, above the first white row under the middle.
    int u = h;
    for (int i = atStart ? h - h / 8 - 2 : h - h / 4 - 2; i >= h / 2; --i)
        if (inner(i - 1) && inner(i) && inner(i + 1)) {
            u = i;
            break;
        }
    for (int i = h / 2; i <= u - 2; ++i)
        if (r[i] < 2) {
            u = i - 2;
            break;
        }
    if (u - t < h / 4 || w < h / 4 || w > 2 * h) return 0;
    // Stave lines out of the profile: the rows outside the spaces take the count of the space's
    // row beside them.
    const auto spaces = staveSpaceRows(box, stave, page.unit);
    std::vector<int> lineRows;
    {
        const std::vector<int> raw = r.v;
        auto cap = [&](int from, int to, int level) {
            for (int i = std::max(0, from); i < to && i < h; ++i) {
                r.v[std::size_t(i)] = std::min(raw[std::size_t(i)], level);
                lineRows.push_back(i);
            }
        };
        cap(0, spaces[0].first, raw[std::size_t(spaces[0].first)]);
        for (std::size_t i = 0; i + 1 < 4; ++i)
            cap(spaces[i].second + 1, spaces[i + 1].first,
                std::min(raw[std::size_t(spaces[i].second)], raw[std::size_t(spaces[i + 1].first)]));
        cap(spaces[3].second + 1, h, raw[std::size_t(spaces[3].second)]);
    }
    const int M = (t + u) / 2, q = (u - t + 2) / 4;
    std::vector<std::pair<double, Feature>> v;
    v.push_back({double(t) / h, kF.top});
    v.push_back({double(u - t) / h, kF.height});
    v.push_back({ratio(u - t, w, kF.aspect), kF.aspect});
    const int upperMean = roundedMean(r.v, t, M), lowerMean = roundedMean(r.v, M, u);
    v.push_back({lowerMean == 0 ? kF.halvesWithoutLower : double(upperMean) / lowerMean, kF.halves});
    v.push_back({double(roundedMean(r.v, t, t + q + 1)) / w, kF.topQuarter});
    v.push_back({double(roundedMean(r.v, u - q, u)) / w, kF.bottomQuarter});
    const int aboveMid = roundedMean(r.v, M - q, M + 1), belowMid = roundedMean(r.v, M, M + q + 1);
    v.push_back({belowMid == 0 ? kF.middleWithoutBelow : double(aboveMid) / belowMid, kF.middle});
    if (cannotExceed(v, kF.tail.w + kF.dots.w + kF.bodyCurve.w + kF.headGap.w, cutoff)) return 0;
    const BassGlyph glyph{box, t, u};
    v.push_back({bassTail(glyph, runs), kF.tail});
    if (cannotExceed(v, kF.dots.w + kF.bodyCurve.w + kF.headGap.w, cutoff)) return 0;
    // The head gap is measured before the dots, which cost several times as much; the mean
    // takes it last all the same.
    const double headGap = bassHeadGap(glyph, runs).value_or(unmeasurable(kF.headGap));
    if (cannotExceed(v, kF.dots.w + kF.bodyCurve.w, cutoff, {{headGap, kF.headGap}})) return 0;
    const BassDots dots = bassDots(glyph, runs, lineRows);
    v.push_back({dots.value, kF.dots});
    if (cannotExceed(v, kF.bodyCurve.w, cutoff, {{headGap, kF.headGap}})) return 0;
    const int xr = !dots.dots && dots.stripBands ? box.right - (w + 2) / 4 : box.right;
    v.push_back({bassBodyCurve(glyph, runs, xr), kF.bodyCurve});
    v.push_back({headGap, kF.headGap});
    box = {box.left, box.top + t, dots.right, box.top + u};
    return evaluate(v);
}

namespace {

using page::rowRunAt;
using page::RunSpan;

// The moves of one bow of a C clef, traced up and down from its outermost point on the right.
struct BowMoves {
    bool measured = false;
    double first = 0, second = 0;  // start moves, end moves
};

BowMoves traceBow(int lo, int hi, int x0, int x1, int gh, const std::function<bool(int)>& lineRow,
                  const page::PageRuns& runs) {
    BowMoves out;
    const int w = x1 - x0, v = (w + 8) / 16;
    // The outer point: from the half's middle row outwards, the first row whose black run at the
    // right end lies in the box's right half and is a stroke, not a hairline.
    auto probe = [&](int y, RunSpan& run) {
        RunSpan r = rowRunAt(x1 + 2, y, runs);
        if (r.black && r.length() < v && r.start > 0) {
            const RunSpan gap = rowRunAt(r.start - 1, y, runs);
            r = gap.start > 0 ? rowRunAt(gap.start - 1, y, runs) : RunSpan{};
        } else if (!r.black) {
            r = r.start > 0 ? rowRunAt(r.start - 1, y, runs) : RunSpan{};
        }
        if (!r.black || r.start <= (x0 + 1 + x1) / 2 || r.end >= x1 + w / 4 || r.length() < v) return false;
        run = r;
        return true;
    };
    int outer = -1;
    RunSpan start;
    const int c = (lo + hi) / 2;
    for (int d = 0; outer < 0 && c + d < hi && c - d >= lo; ++d) {
        if (lineRow(c - d)) continue;
        if (probe(c - d, start)) outer = c - d;
        else if (d > 0 && !lineRow(c + d) && probe(c + d, start)) outer = c + d;
    }
    if (outer < 0 || gh < 2) return out;
    int a = 0, m = 0, sl = 0, sr = 0, el = 0, er = 0;
    const int leftLimit = x1 - w / 3;
    int stops[2] = {outer, outer};
    for (int dir : {-1, 1}) {
        RunSpan previous = start;
        int y = outer + dir;
        for (; y >= lo && y < hi; y += dir) {
            if (lineRow(y)) continue;
            RunSpan r = rowRunAt((previous.start + previous.end + 1) / 2, y, runs);
            if (!r.black) {
                ++a, ++m;
                if (r.start <= 0) break;
                r = rowRunAt(r.start - 1, y, runs);
                if (!r.black || r.start < leftLimit) break;
            }
            if (r.start > 0) {
                const RunSpan gap = rowRunAt(r.start - 1, y, runs);
                if (!gap.black) {
                    if (gap.length() < (w + 4) / 8) {
                        if (gap.start > 0 && rowRunAt(gap.start - 1, y, runs).length() > 2) ++a;
                    } else if (gap.start < x0 + w / 4) {
                        ++a;
                    }
                }
            }
            const int s0 = std::max(previous.start, leftLimit), e0 = std::min(previous.end, x1 + 2);
            const int s1 = std::max(r.start, leftLimit), e1 = std::min(r.end, x1 + 2);
            sl += s1 < s0, sr += s1 > s0, el += e1 < e0, er += e1 > e0;
            previous = r;
        }
        stops[dir > 0] = y;
    }
    if (sr < sl && er < el) {
        const int bonus = (stops[1] - stops[0] + 3) / 6;
        sl += bonus, el += bonus;
    }
    out.measured = true;
    out.first = (sl - (a - 1) - sr) / (gh * 0.5);
    out.second = (el - (m - 1) - er) / (gh * 0.5);
    return out;
}

}  // namespace

double cClefFeatures(Rect& box, const SignPage& page) {
    const CClefFeatures& kF = kCClefFeatures;
    const page::PageRuns& runs = page.runs;
    const int b = box.bottom - box.top, w = box.right - box.left;
    if (b <= 0 || w <= 0) return 0;
    const Rect wide{box.left, box.top - b / 3, box.right, box.bottom + b / 3};
    const Profile rows = rowProfile(wide, runs);
    const std::vector<bool> marked = staveLineRows(rows.v, (7 * w + 4) / 8 + 1);
    int top, bottom;
    glyphRows(rows.v, marked, b / 3, b / 3 + b, (b + 4) / 8, top, bottom);
    const int gh = bottom - top;
    const double f1 = double(gh) / b;
    if (f1 < kF.minHeight) return 0;
    if (double(gh) / w >= kF.barAspect && w <= b / 2) return 0;  // a bar line or a stem
    const int glyphTop = wide.top + top, glyphBottom = wide.top + bottom;
    std::vector<std::pair<double, Feature>> v;
    v.push_back({double(glyphTop - box.top) / b, kF.top});
    v.push_back({f1, kF.height});
    v.push_back({double(gh) / w, kF.aspect});
    // The thick bar: column runs through the middle row over the first third of the box.
    const int midY = (glyphTop + glyphBottom + 1) / 2;
    const int O = (3 * gh + 2) / 4, sixth = (w + 3) / 6;
    int longest = -1, stretch = -1, best = 0;
    for (int j = 0; j <= w / 3; ++j) {
        const int x = box.left + j;
        int d = 0;
        const RunSpan col = page::columnRunAt(x, midY, runs);
        if (col.black) d = std::min(col.end, glyphBottom) - std::max(col.start, glyphTop);
        if (j < sixth && d > 0) longest = std::max(longest, d);
        if (d > O) {
            if (stretch < 0) {
                if (j >= sixth) break;
                stretch = 0;
            }
            ++stretch;
        } else if (stretch >= 0) {
            best = std::max(best, stretch - 1);
            stretch = -1;
        }
    }
    v.push_back({double(longest) / gh, kF.thickBar});
    const int smaller = std::min(b, gh);
    v.push_back({smaller < 4 ? unmeasurable(kF.bars) : best / (smaller * 0.25), kF.bars});
    // The two bows, each in its half of the glyph.
    auto lineRow = [&](int y) {
        const int r = y - wide.top;
        return r >= 0 && r < int(marked.size()) && marked[std::size_t(r)];
    };
    const int split = glyphTop + gh / 2;
    for (const auto& [lo, hi] : {std::pair{glyphTop, split}, std::pair{split, glyphBottom}}) {
        const BowMoves bow = traceBow(lo, hi, box.left, box.right, gh, lineRow, runs);
        const BowFeatures& bf = lo == glyphTop ? kF.upperBow : kF.lowerBow;
        v.push_back({bow.measured ? bow.first : unmeasurable(kF.upperBow.start), bf.start});
        v.push_back({bow.measured ? bow.second : unmeasurable(kF.upperBow.end), bf.end});
    }
    const Profile third = rowProfile({box.left + w / 3, glyphTop, box.right - w / 3, glyphBottom}, runs);
    const int tw = std::max(1, w - 2 * (w / 3));
    v.push_back({double(third.mean) / tw, kF.middleThird});
    box = {box.left, glyphTop, box.right, glyphBottom};
    return evaluate(v);
}

std::uint32_t ClefRatings::hashOf(const Key& k) {
    const auto mix = [](std::uint64_t h, std::uint64_t v) { return (h ^ v) * 0x9E3779B97F4A7C15u; };
    std::uint64_t h = mix(reinterpret_cast<std::uintptr_t>(k.stave), std::uint64_t(k.kind) << 1 | std::uint64_t(k.atStart));
    h = mix(mix(h, std::uint32_t(k.box.left)), std::uint32_t(k.box.top));
    h = mix(mix(h, std::uint32_t(k.box.right)), std::uint32_t(k.box.bottom));
    return std::uint32_t(h >> 32);
}

const ClefRatings::Rating* ClefRatings::find(const Key& key, std::uint32_t hash) const {
    if (m_table.empty()) return nullptr;
    const std::size_t mask = m_table.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const auto& [h, place] = m_table[i];
        if (place == 0) return nullptr;
        if (h == hash && m_ratings[place - 1].first == key) return &m_ratings[place - 1].second;
    }
}

void ClefRatings::keep(const Key& key, std::uint32_t hash, const Rating& rating) {
    m_ratings.push_back({key, rating});
    if (2 * m_ratings.size() > m_table.size()) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> table(std::max<std::size_t>(1024, 2 * m_table.size()));
        const std::size_t mask = table.size() - 1;
        for (const auto& [h, place] : m_table) {
            if (place == 0) continue;
            std::size_t i = h & mask;
            while (table[i].second != 0) i = (i + 1) & mask;
            table[i] = {h, place};
        }
        m_table = std::move(table);
    }
    const std::size_t mask = m_table.size() - 1;
    std::size_t i = hash & mask;
    while (m_table[i].second != 0) i = (i + 1) & mask;
    m_table[i] = {hash, std::uint32_t(m_ratings.size())};
}

namespace {

// A candidate's rating, through the page's ratings when there are any.
template <class Rate>
double rateCandidate(ClefRatings* ratings, int kind, bool atStart, const page::StaveGeometry* stave, Rect& box,
                     Rate&& rate) {
    return ratings ? ratings->rated(kind, atStart, stave, box, rate) : rate(box);
}

int staveHeightAt(const page::StaveGeometry& stave, int x) {
    const std::array<int, 5> L = linesAt(stave, x);
    return L[4] - L[0];
}

bool overlapInX(const Rect& a, const Rect& b) { return a.left < b.right && b.left < a.right; }

// Whether the stave slopes across the zone by more than an eighth of its height.
bool slopesAcross(const Rect& zone, int staveHeight, const page::StaveGeometry& stave) {
    return std::abs(linesAt(stave, zone.left)[0] - linesAt(stave, zone.right)[0]) > staveHeight / 8;
}

// Where a candidate's box is rated: the zone's rows, or the stave's own rows at the candidate when
// the stave slopes across the zone (`sloped`, the same for every candidate of a zone).
Rect candidateBox(const Rect& zone, int first, int last, bool sloped, const page::StaveGeometry& stave) {
    Rect box{zone.left + first, zone.top, zone.left + last + 1, zone.bottom};
    if (sloped) {
        const std::array<int, 5> L = linesAt(stave, box.left);
        box.top = L[0], box.bottom = L[4];
    }
    return box;
}

// Mode 1 keeps the strictly best candidate; mode 0 holds one clear candidate at a time: one
// overlapping it replaces it when at least as good, one beside it makes the held one emitted.
// `clearOnly` (mode 0): candidates that are not clear are not offered at all.
struct ClefScan {
    bool atStart = true;
    bool clearOnly = false;
    ClefCandidate best;
    std::vector<ClefCandidate> emitted;
    std::optional<ClefCandidate> held;

    // The score a candidate's rating may stop below (negative: none).
    double cutoff() const { return clearOnly ? kClefChangeLevel : -1; }

    void offer(const ClefCandidate& c) {
        if (atStart) {
            if (c.score > best.score) best = c;
            return;
        }
        if (clearOnly && c.score <= kClefChangeLevel) return;
        if (c.score > best.score) best = c;
        if (c.score <= kClefChangeLevel) return;
        if (!held) {
            held = c;
        } else if (overlapInX(c.box, held->box)) {
            if (c.score >= held->score) held = c;
        } else {
            emitted.push_back(*held);
            held = c;
        }
    }
    void finish() {
        if (held) emitted.push_back(*held);
        held.reset();
    }
};

// Candidates of a zone's column profile: each segment above b that is a quarter of the stave height
// to a stave height wide, and unions with up to `back` segments before it that stay at most a stave
// height wide with gaps of at most half of one.
template <class Rate>
void forEachSegment(const Profile& p, int b, int staveHeight, int back, Rate rate) {
    std::vector<Segment> previous;
    int i = 0;
    while (i < p.size()) {
        if (p[i] <= b) {
            ++i;
            continue;
        }
        const Segment s = profileSegment(p, i, b);
        const int w = s.last - s.first + 1;
        if (staveHeight / 4 <= w && w <= staveHeight) rate(s.first, s.last);
        for (int k = int(previous.size()) - 1, used = 0; k >= 0 && used < back; --k, ++used) {
            const Segment& q = previous[std::size_t(k)];
            if (s.last - q.first + 1 <= staveHeight && s.first - q.last <= staveHeight / 2) rate(q.first, s.last);
        }
        previous.push_back(s);
        i = std::max(s.last + 1, i + 1);
    }
}

// `whole`: the zone's column profile when the caller has it already.
ClefScan scoreTrebleClef(const Rect& zone, const SignPage& page, const page::StaveGeometry& stave, bool atStart,
                         ClefRatings* ratings = nullptr, const Profile* whole = nullptr) {
    ClefScan scan;
    scan.atStart = atStart;
    scan.clearOnly = !atStart && ratings && ratings->clearOnly();
    const int staveHeight = staveHeightAt(stave, zone.left);
    const bool sloped = slopesAcross(zone, staveHeight, stave);
    const Profile p = whole ? *whole : columnProfile(zone, page.runs);
    int b = (5 * staveHeight + 8) / 16 + (staveHeight < 30 ? 1 : 0);
    const int m = p.min;
    if (m > 2) {
        b = std::max(b, m + (staveHeight + 4) / 7);
        b = std::min(b, (5 * m + 1) / 2 - 1);
        const int g = (staveHeight - m) / 6;
        b = std::min(b, g + g / 2 + m);
    }
    // Boxes emitted in this call; the second pass drops clear candidates over them.
    std::vector<Rect> emitted;
    bool secondPass = false;
    auto rate = [&](int first, int last) {
        Rect box = candidateBox(zone, first, last, sloped, stave);
        const double s = rateCandidate(ratings, kClefTreble, atStart, nullptr, box,
                                       [&](Rect& b) { return trebleClefFeatures(b, atStart, page, scan.cutoff()); });
        if (!atStart && secondPass && s > kClefChangeLevel &&
            std::any_of(emitted.begin(), emitted.end(), [&](const Rect& e) { return overlapInX(e, box); }))
            return;
        const std::size_t before = scan.emitted.size();
        scan.offer({s, box, kClefTreble});
        for (std::size_t k = before; k < scan.emitted.size() && emitted.size() < 40; ++k) emitted.push_back(scan.emitted[k].box);
    };
    forEachSegment(p, b, staveHeight, 2, rate);
    // The lower part alone: the spiral and the lower loop stand out where a beam or a slur over
    // the stave joined the upper part to its neighbours.
    const Rect lower{zone.left, zone.top + (5 * staveHeight + 4) / 8, zone.right, zone.bottom};
    if (lower.bottom > lower.top) {
        const Profile q = columnProfile(lower, page.runs);
        const int b2 = std::max({(b - 1) / 2 - 2, (staveHeight + 5) / 10 + 1, q.min + 1});
        secondPass = true;
        forEachSegment(q, b2, staveHeight, 2, rate);
    }
    scan.finish();
    return scan;
}

ClefScan scoreCClef(const Rect& zone, const SignPage& page, const page::StaveGeometry& stave, bool atStart,
                    ClefRatings* ratings = nullptr, const Profile* whole = nullptr) {
    ClefScan scan;
    scan.atStart = atStart;
    scan.clearOnly = !atStart && ratings && ratings->clearOnly();
    const int staveHeight = staveHeightAt(stave, zone.left);
    const bool sloped = slopesAcross(zone, staveHeight, stave);
    const Profile p = columnProfile(
        {zone.left, zone.top + (staveHeight + 2) / 4, zone.right, zone.bottom - (staveHeight + 2) / 4}, page.runs);
    const int b = (5 * staveHeight + 8) / 16;
    auto rate = [&](int first, int last) {
        Rect box = candidateBox(zone, first, last, sloped, stave);
        const Rect stave0 = box;
        const double s =
            rateCandidate(ratings, kClefCMiddleLine, atStart, nullptr, box, [&](Rect& b) { return cClefFeatures(b, page); });
        const int d1 = box.top - stave0.top, d2 = stave0.bottom - box.bottom;
        const int code = std::abs(d1 - d2) < (staveHeight + 2) / 4 ? kClefCMiddleLine
                         : d1 < d2                                 ? kClefCFourthLine
                                                                   : kClefCSecondLine;
        scan.offer({s, box, code});
    };
    forEachSegment(p, b, staveHeight, 3, rate);
    // Some fonts draw the C clef's bows thin where they meet the thin bar, so the middle half's
    // profile falls below the threshold between the bars and the bows and no segment reaches
    // the bows. The bars (columns filling at least three quarters of the middle half, no more
    // than an eighth of the stave height apart) with the ink that follows them up to the first
    // column holding only the stave's lines are a candidate as well.
    const Profile f = whole ? *whole : columnProfile(zone, page.runs);
    const int tall = 3 * ((zone.bottom - zone.top) - 2 * ((staveHeight + 2) / 4)) / 4;
    for (int j = 0; tall > 0 && j < p.size(); ++j) {
        if (p[j] < tall) continue;
        int lastBar = j;
        for (int k = j + 1; k < p.size() && k - lastBar <= staveHeight / 8; ++k)
            if (p[k] >= tall) lastBar = k;
        int end = lastBar;
        while (end + 1 < f.size() && end + 1 - j < staveHeight && f[end + 1] > f.min + 1) ++end;
        if (end > lastBar && end - j + 1 >= staveHeight / 4) rate(j, end);
        j = std::max(j, end);
    }
    scan.finish();
    return scan;
}

// The smoothed column profile of a bass clef zone falls from the head's column to the dots; each
// stretch from a flat start through a rise and a fall is a candidate.
ClefScan scoreBassClef(const Rect& zone, const SignPage& page, const page::StaveGeometry& stave, bool atStart,
                       ClefRatings* ratings = nullptr, const Profile* whole = nullptr) {
    ClefScan scan;
    scan.atStart = atStart;
    scan.clearOnly = !atStart && ratings && ratings->clearOnly();
    const int staveHeight = staveHeightAt(stave, zone.left);
    const bool sloped = slopesAcross(zone, staveHeight, stave);
    const Profile q = whole ? *whole : columnProfile(zone, page.runs);
    Profile p = q;
    const int W = p.size();
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 1; i + 1 < W; ++i) p.v[std::size_t(i)] = (p[i - 1] + 2 * p[i] + p[i + 1] + 2) / 4;
    int i0 = 0;
    if (atStart) {
        const int limit = std::min(W, (zone.bottom - zone.top) / 3);
        while (i0 < limit && p[i0] <= (staveHeight + 2) / 4) ++i0;
    }
    auto rises = [&](int j) { return p[j] >= p[j - 2] + 3 || (j >= 3 && p[j] >= p[j - 3] + 3); };
    auto falls = [&](int j) { return p[j] <= p[j - 2] - 3 || (j >= 3 && p[j] <= p[j - 3] - 3); };
    auto rate = [&](int first, int last) {
        Rect box = candidateBox(zone, first, last, sloped, stave);
        const double s = rateCandidate(ratings, kClefBass, atStart, &stave, box,
                                       [&](Rect& b) { return bassClefFeatures(b, atStart, page, stave, scan.cutoff()); });
        scan.offer({s, box, kClefBass});
    };
    // The column segments of the treble and C scorers as well: the rise-and-fall scan alone cuts
    // a bass clef after a bar line, where notes crowd it, into pieces narrower than its body.
    forEachSegment(q, std::max(q.min + (staveHeight + 4) / 8, (staveHeight + 2) / 4), staveHeight, 2, rate);
    std::vector<std::pair<int, int>> lastThree;
    int s = i0 + 2, previousStart = i0;
    enum Trend { None, Rising, Falling };
    while (s < W) {
        int a = s, f = -1, j = s, end = W;
        Trend trend = None;
        bool over = false;
        for (int guard = 0; guard <= 4 * W; ++guard) {
            end = W;
            for (; j < W; ++j) {
                if (j >= 2 && rises(j)) {
                    if (trend == Falling) {
                        end = j;
                        break;
                    }
                    trend = Rising, f = -1;
                } else if (j >= 2 && falls(j)) {
                    trend = Falling, f = -1;
                } else if (a > s + 2 || p[j] < p[previousStart] + 3) {
                    if (trend == None) {
                        a = f = j;
                    } else if (trend == Falling && f >= 0 && j - f > 2) {
                        end = j - 2;
                        break;
                    } else {
                        if (f < 0) f = j;
                        if (j - f > 2 && 3 * std::abs(p[j] - p[a]) < j - f) trend = None, a = f = j;
                    }
                } else if (f < 0) {
                    f = j;
                }
            }
            if (end == a || (end == a + 1 && end >= W)) {
                over = true;
                break;
            }
            if (end < a + staveHeight / 8 - 1 && end < W) {
                // Too narrow for a clef: the same stretch goes on.
                trend = None;
                j = end;
                continue;
            }
            break;
        }
        if (over) break;
        const int e = end - 1;
        if (e < a) break;
        rate(a, e);
        lastThree.push_back({a, e});
        if (lastThree.size() > 3) lastThree.erase(lastThree.begin());
        if (lastThree.size() == 3 && lastThree[1].first - lastThree[0].second <= (staveHeight + 8) / 16 &&
            lastThree[2].first - lastThree[1].second <= (staveHeight + 8) / 16)
            rate(lastThree[0].first, e);
        if (previousStart < a && a - s <= staveHeight / 8 + 1) rate(previousStart, e);
        previousStart = a;
        s = std::max(e, s + 1);
    }
    scan.finish();
    return scan;
}

}  // namespace

ClefCandidate bestTrebleClef(const Rect& zone, const SignPage& page, const page::StaveGeometry& stave, bool atStart) {
    return scoreTrebleClef(zone, page, stave, atStart).best;
}

ClefCandidate bestCClef(const Rect& zone, const SignPage& page, const page::StaveGeometry& stave, bool atStart) {
    return scoreCClef(zone, page, stave, atStart).best;
}

ClefCandidate bestBassClef(const Rect& zone, const SignPage& page, const page::StaveGeometry& stave, bool atStart) {
    return scoreBassClef(zone, page, stave, atStart).best;
}

namespace {

// The octave 8 of a clef is a small digit: about three quarters of a line spacing high in
// common fonts. 0.45 to 1.6 spacings takes every font's 8 and leaves out a time signature's
// digit (two spacings) and dots or slur ends (under half a spacing).
constexpr double kOctaveMarkMinHeight = 0.45;  // line spacings
constexpr double kOctaveMarkMaxHeight = 1.6;   // line spacings
// It stands within four spacings of the stave's outer line (under a treble clef's tail, about
// two spacings out; over a bass clef a third of a spacing out); the window starts a quarter of a
// spacing off the line so that the line (a tenth of a spacing thick) stays out.
constexpr double kOctaveWindowNear = 0.25;  // line spacings from the outer line
constexpr double kOctaveWindowFar = 4.5;   // line spacings from the outer line

// A part's pixels, row-major, nonzero black.
struct DigitInk {
    int w = 0, h = 0;
    std::vector<std::uint8_t> black;
    bool operator()(int x, int y) const { return black[std::size_t(y * w + x)] != 0; }
};

// The window's ink as rows outward from the stave: row 0 nearest to it.
struct OctaveWindow {
    int w = 0, h = 0;
    std::vector<std::uint8_t> black;
    bool at(int x, int y) const { return black[std::size_t(y * w + x)] != 0; }
};

// An 8: a white loop in its lower half and one in its upper half. The upper loop of a small 8
// often opens where its stroke thins to a hairline at the top, so a cap over the middle and rows
// through the upper half crossing two strokes stand for it when it is not closed (a six or a
// nine crosses one stroke there or has no closed loop below, a d or a b has no cap). The time-signature digit reader wants loops of
// a tenth of the box, which the small 8's loops miss at 300 dpi (about 25 pixels in a box of 14
// by 18); a loop here needs a fortieth of a square spacing (8 pixels at 18).
bool hasStackedLoops(const DigitInk& ink, int S) {
    const int h = ink.h, w = ink.w;
    std::vector<int> region(std::size_t(w * h), -1);
    std::vector<int> stack;
    bool upper = false, lower = false, lowerOpen = false;
    for (int start = 0; start < w * h; ++start) {
        if (ink.black[std::size_t(start)] || region[std::size_t(start)] >= 0) continue;
        int area = 0, onBottom = 0;
        long sumY = 0, bottomX = 0;
        bool open = false, openAside = false;
        stack.assign(1, start);
        region[std::size_t(start)] = start;
        while (!stack.empty()) {
            const int p = stack.back();
            stack.pop_back();
            const int x = p % w, y = p / w;
            ++area, sumY += y;
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) open = true;
            if (x == 0 || y == 0 || x == w - 1) openAside = true;
            if (y == h - 1) ++onBottom, bottomX += x;
            const int nb[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& q : nb) {
                if (q[0] < 0 || q[1] < 0 || q[0] >= w || q[1] >= h) continue;
                const int i = q[1] * w + q[0];
                if (region[std::size_t(i)] >= 0 || ink.black[std::size_t(i)]) continue;
                region[std::size_t(i)] = start;
                stack.push_back(i);
            }
        }
        if (40 * area < S * S) continue;
        // Thin print breaks the hairline at the bottom of the lower loop: a lower region open
        // only through a gap under the middle of the bottom row is that loop.
        if (open) {
            if (!openAside && onBottom > 0 && 2 * onBottom <= w && 4 * bottomX >= long(onBottom) * w &&
                4 * bottomX <= 3L * onBottom * w && 2 * sumY >= long(area) * h)
                lowerOpen = true;
            continue;
        }
        (2 * sumY < long(area) * h ? upper : lower) = true;
    }
    if (!lower) return upper && lowerOpen;
    if (upper) return true;
    // The strokes meet in a cap over the middle (a d or a b has its stem at one side there) ...
    long capX = 0;
    int capInk = 0;
    for (int y = 0; y < std::max(1, h * 15 / 100); ++y)
        for (int x = 0; x < w; ++x)
            if (ink(x, y)) capX += x, ++capInk;
    if (capInk == 0 || 4 * capX < long(capInk) * w || 4 * capX > 3L * capInk * w) return false;
    // ... and rows from 15 to 40 percent of the height mostly cross two strokes.
    int rows = 0, twoRuns = 0;
    for (int y = h * 15 / 100; y <= h * 40 / 100; ++y, ++rows) {
        int runs = 0;
        for (int x = 0; x < w; ++x) runs += ink(x, y) && (x == 0 || !ink(x - 1, y));
        twoRuns += runs == 2;
    }
    return rows > 0 && 10 * twoRuns >= 6 * rows;
}

// The small 8 of a window whose rows run outward from the stave: the shape read as an 8 by
// cutting the window at a row and taking a connected part beyond the cut that touches neither
// the window's sides nor its outer edge. The 8 often touches the end of a treble clef's tail, so
// the cut moves inward from the outer edge and the first 8 found, the smallest, is the mark.
// Its middle must lie over the clef (`clefLeft` .. `clefRight` in window columns) and its size be
// a small digit's (a little wider than high where the cut keeps the end of the tail with it).
// `upward`: the window's rows run up the page; the shape is read upright all the same.
// Window rows and columns of the mark (bottom, right exclusive); empty when none.
Rect octaveMarkInWindow(const OctaveWindow& win, int S, int clefLeft, int clefRight, bool upward) {
    const int w = win.w, h = win.h;
    // The parts beyond a cut are the parts of the rows from the outer edge down to it, so the rows
    // are added one at a time from that edge, each pixel joined to its ink neighbours in its row
    // and the row added before: every cut's parts come without labelling the window per cut.
    std::vector<int> parent(std::size_t(w * h), -1);
    struct Extent {
        int x0, x1, y1;
    };
    std::vector<Extent> extent(std::size_t(w * h));
    std::vector<int> seenAt(std::size_t(w * h), -1);
    DigitInk ink;  // of the part judged, kept for the next
    auto find = [&](int p) {
        while (parent[std::size_t(p)] != p) p = parent[std::size_t(p)] = parent[std::size_t(parent[std::size_t(p)])];
        return p;
    };
    auto join = [&](int a, int b) {
        a = find(a), b = find(b);
        if (a == b) return;
        Extent& e = extent[std::size_t(a)];
        const Extent& f = extent[std::size_t(b)];
        e = {std::min(e.x0, f.x0), std::max(e.x1, f.x1), std::max(e.y1, f.y1)};
        parent[std::size_t(b)] = a;
    };
    for (int cut = h - 1; cut >= 0; --cut) {
        for (int x = 0; x < w; ++x) {
            if (!win.at(x, cut)) continue;
            const int p = cut * w + x;
            parent[std::size_t(p)] = p;
            extent[std::size_t(p)] = {x, x, cut};
            if (x > 0 && win.at(x - 1, cut)) join(p, p - 1);
            if (cut + 1 < h)
                for (int nx = std::max(0, x - 1); nx <= std::min(w - 1, x + 1); ++nx)
                    if (win.at(nx, cut + 1)) join(p, (cut + 1) * w + nx);
        }
        // Only parts that reach the cut row are new; each is judged once, at its first pixel there.
        for (int x = 0; x < w; ++x) {
            if (!win.at(x, cut)) continue;
            const int root = find(cut * w + x);
            if (seenAt[std::size_t(root)] == cut) continue;
            seenAt[std::size_t(root)] = cut;
            const Extent e = extent[std::size_t(root)];
            const int x0 = e.x0, x1 = e.x1, y0 = cut, y1 = e.y1;
            if (x0 == 0 || x1 == w - 1 || y1 == h - 1) continue;
            const int cw = x1 - x0 + 1, ch = y1 - y0 + 1;
            if (ch < kOctaveMarkMinHeight * S || ch > kOctaveMarkMaxHeight * S || 4 * cw > 5 * ch || 3 * cw < ch) continue;
            const int mid = (x0 + x1) / 2;
            if (mid < clefLeft || mid >= clefRight) continue;
            ink.w = cw, ink.h = ch;
            ink.black.assign(std::size_t(cw * ch), 0);
            for (int y = y0; y <= y1; ++y) {
                std::uint8_t* row = &ink.black[std::size_t((upward ? y1 - y : y - y0) * cw)];
                for (int xx = x0; xx <= x1; ++xx) row[xx - x0] = win.at(xx, y) && find(y * w + xx) == root;
            }
            if (hasStackedLoops(ink, S)) return {x0, y0, x1 + 1, y1 + 1};
        }
    }
    return {};
}

// The window closed with a 3 by 3 square (grown, then shrunk): white gaps up to two pixels wide
// fill, while the loops of the 8, wider than that, keep their size. A square's any (all) is the
// any (all) along the row of the any (all) down the columns; the window's edges repeat.
OctaveWindow closedWindow(const OctaveWindow& win) {
    auto apply = [](const OctaveWindow& in, bool grow) {
        const int w = in.w, h = in.h;
        auto combine = [grow](std::uint8_t a, std::uint8_t b) { return std::uint8_t(grow ? (a | b) : (a & b)); };
        OctaveWindow down = in;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                down.black[std::size_t(y * w + x)] = combine(combine(in.black[std::size_t(std::max(0, y - 1) * w + x)],
                                                                     in.black[std::size_t(y * w + x)]),
                                                             in.black[std::size_t(std::min(h - 1, y + 1) * w + x)]);
        OctaveWindow out = down;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = &down.black[std::size_t(y * w)];
            for (int x = 0; x < w; ++x)
                out.black[std::size_t(y * w + x)] = combine(combine(row[std::max(0, x - 1)], row[x]), row[std::min(w - 1, x + 1)]);
        }
        return out;
    };
    return apply(apply(win, true), false);
}

// Ink of thin print: its most frequent row run is at most a sixth of a line spacing (print of
// ordinary weight draws the small digits' strokes about a fifth of a spacing wide).
bool thinInk(const OctaveWindow& win, int S) {
    std::vector<int> widths(std::size_t(S) + 1, 0);
    for (int y = 0; y < win.h; ++y)
        for (int x = 0; x < win.w;) {
            if (!win.at(x, y)) { ++x; continue; }
            int e = x;
            while (e < win.w && win.at(e, y)) ++e;
            if (e - x <= S) ++widths[std::size_t(e - x)];
            x = e;
        }
    const int mode = int(std::max_element(widths.begin() + 1, widths.end()) - widths.begin());
    return widths[std::size_t(mode)] > 0 && 6 * mode <= S;
}

// An octave mark stands alone; a letter of a word over the stave (a title, an instrument's name,
// a tempo text) has its neighbours closer than half a spacing on its own rows.
constexpr double kOctaveMarkClearance = 0.5;  // line spacings beside the mark

bool hasNeighbourInk(const Rect& mark, int S, const SignPage& page) {
    const int gap = std::max(1, int(kOctaveMarkClearance * S + 0.5));
    const int h = mark.bottom - mark.top;
    const int top = mark.top + h / 4, bottom = mark.bottom - h / 4;
    for (const int x0 : {mark.left - gap, mark.right}) {
        for (int x = std::max(0, x0); x < std::min(page.width(), x0 + gap); ++x)
            for (int y = top; y < bottom; ++y)
                if (isBlack(x, y, page.runs)) return true;
    }
    return false;
}

// The page box of the small 8 under (below) or over a clef box; empty when there is none.
Rect findOctaveMark(const Rect& clef, const page::StaveGeometry& stave, const SignPage& page, bool below) {
    const std::array<int, 5> L = linesAt(stave, (clef.left + clef.right) / 2);
    const int S = std::max(2, (L[4] - L[0]) / 4);
    const int near = int(kOctaveWindowNear * S + 0.5), far = int(kOctaveWindowFar * S + 0.5);
    const int left = std::max(0, clef.left - S), right = std::min(page.width(), clef.right + S);
    // Page rows of the window, nearest to the stave first.
    const int first = below ? L[4] + near : L[0] - near;
    const int step = below ? 1 : -1;
    int rows = far - near;
    if (below) rows = std::min(rows, page.height() - first);
    else rows = std::min(rows, first + 1);
    OctaveWindow win;
    win.w = right - left, win.h = rows;
    if (win.w < 3 || win.h < 3) return {};
    win.black.assign(std::size_t(win.w * win.h), 0);
    // Each row a run at a time; rows off the page stay white.
    for (int y = 0; y < win.h; ++y) {
        const int py = first + step * y;
        if (py < 0 || py >= page.height()) continue;
        std::uint8_t* row = &win.black[std::size_t(y * win.w)];
        for (int x = left; x < right;) {
            int start = x, end = x;
            const int kind = page::nextRowRun(start, end, py, page.runs);
            if (end <= x) break;
            if (kind == page::kBlackRun) std::fill(row + (std::max(start, left) - left), row + (std::min(end, right) - left), 1);
            x = end;
        }
    }
    Rect m = octaveMarkInWindow(win, S, clef.left - left, clef.right - left, !below);
    // Thin print breaks the 8's hairlines, opening its loops or parting it at the waist: read
    // again with gaps of up to two pixels closed.
    if (m.right <= m.left && thinInk(win, S))
        m = octaveMarkInWindow(closedWindow(win), S, clef.left - left, clef.right - left, !below);
    if (m.right <= m.left) return {};
    const int y0 = first + step * m.top, y1 = first + step * (m.bottom - 1);
    const Rect mark{left + m.left, std::min(y0, y1), left + m.right, std::max(y0, y1) + 1};
    if (hasNeighbourInk(mark, S, page)) return {};
    return mark;
}

}  // namespace

int keyReadingClef(int code) {
    switch (code & 0x7F) {
    case kClefTrebleOctaveUp: case kClefTrebleOctaveDown: return kClefTreble;
    case kClefBassOctaveUp: case kClefBassOctaveDown: return kClefBass;
    default: return code & 0x7F;
    }
}

int withOctaveMark(int code, Rect& box, const page::StaveGeometry& stave, const SignPage& page, Rect* markOut) {
    const int base = code & 0x7F;
    if (base != kClefTreble && base != kClefBass) return code;
    for (const bool below : {true, false}) {
        const Rect mark = findOctaveMark(box, stave, page, below);
        if (mark.right <= mark.left) continue;
        box = box.united(mark);
        if (markOut) *markOut = mark;
        const int octave = base == kClefTreble ? (below ? kClefTrebleOctaveDown : kClefTrebleOctaveUp)
                                               : (below ? kClefBassOctaveDown : kClefBassOctaveUp);
        return (code & kClefChange) | octave;
    }
    return code;
}

ClefMatch matchClef(const page::StaveGeometry& stave, const SignPage& page) {
    const int left = stave.leftX;
    const std::array<int, 5> L = linesAt(stave, left);
    const int staveHeight = L[4] - L[0];
    Rect zone{std::max(0, left - (staveHeight + 2) / 4), L[0], std::min(left + 9 * staveHeight / 8, page.width() - 1),
              L[4]};
    zone.left += clefZoneStart(columnProfile(zone, page.runs), staveHeight);
    ClefMatch m = decideClef(bestTrebleClef(zone, page, stave, true), bestBassClef(zone, page, stave, true), bestCClef(zone, page, stave, true));
    if (m.code && m.box.left < left) m.box.left = left;
    if (m.code) m.code = withOctaveMark(m.code, m.box, stave, page, &m.octaveMark);
    return m;
}

namespace {

// The like 8 may hold from 0.4 to 1.6 times the ink of the 8 read (blur fills, thin print
// thins and breaks it) and must cover 0.6 of its rows; it is looked for a quarter spacing beyond
// where the 8 stood (the clefs of a page differ by a pixel or two in place and size).
constexpr double kLikeMarkInkLow = 0.4, kLikeMarkInkHigh = 1.6;
constexpr double kLikeMarkRows = 0.6;
constexpr double kLikeMarkMargin = 0.25;  // line spacings

struct MarkInk {
    int ink = 0, rows = 0;
};

// Ink of the 8's lower three quarters (the clef's tail may reach into its top) in `box`.
MarkInk markInk(const Rect& box, const SignPage& page) {
    MarkInk m;
    const int top = box.top + (box.bottom - box.top) / 4;
    for (int y = std::max(0, top); y < std::min(page.height(), box.bottom); ++y) {
        int n = 0;
        for (int x = std::max(0, box.left); x < std::min(page.width(), box.right); ++x) n += isBlack(x, y, page.runs);
        m.ink += n;
        m.rows += n > 0;
    }
    return m;
}

}  // namespace

bool showsOctaveMarkLike(const Rect& clef, const page::StaveGeometry& stave, const Rect& refClef, const Rect& refMark,
                         const page::StaveGeometry& refStave, const SignPage& page, Rect& mark) {
    const std::array<int, 5> R = linesAt(refStave, (refMark.left + refMark.right) / 2);
    const bool below = refMark.top >= R[4];
    const int refLine = below ? R[4] : R[0];
    const int x = clef.left + (refMark.left - refClef.left);
    const std::array<int, 5> L = linesAt(stave, x + (refMark.right - refMark.left) / 2);
    const int S = std::max(2, (L[4] - L[0]) / 4);
    const int y = (below ? L[4] : L[0]) + (refMark.top - refLine);
    const Rect at{x, y, x + refMark.right - refMark.left, y + refMark.bottom - refMark.top};
    const int m = int(kLikeMarkMargin * S + 0.5);
    const MarkInk ref = markInk(refMark, page);
    const MarkInk seen = markInk({at.left - m, at.top, at.right + m, at.bottom + m}, page);
    const int rows = (refMark.bottom - refMark.top) - (refMark.bottom - refMark.top) / 4;
    if (ref.ink == 0 || seen.ink < kLikeMarkInkLow * ref.ink || seen.ink > kLikeMarkInkHigh * ref.ink) return false;
    if (seen.rows < kLikeMarkRows * rows) return false;
    if (hasNeighbourInk({at.left - m, at.top, at.right + m, at.bottom}, S, page)) return false;
    mark = at;
    return true;
}

int clefZoneStart(const Profile& p, int staveHeight) {
    if (p.size() < 2) return 0;
    // A bracket, a brace's tip or the system's bar line stands left of the clef, apart from it by
    // a white gap; the clef starts at the first ink after such a gap.
    int start = -1, gap = 0;
    for (int i = 0; i < p.size(); ++i) {
        if (start < 0) {
            if (p[i] > (staveHeight + 4) / 8) start = i, gap = 0;
            continue;
        }
        if (p[i] > 1) {
            gap = 0;
            // A stroke wider than a third of the stave is the clef itself.
            if (i - start >= (staveHeight + 2) / 3) break;
            continue;
        }
        if (gap > 0 && (gap + 1 >= (staveHeight + 8) / 16 || i < (staveHeight + 2) / 3)) {
            start = -1, gap = 0;
            continue;
        }
        ++gap;
    }
    return std::max(0, start);
}

std::vector<ClefMatch> matchClefAfterBarline(const Rect& bar, const page::StaveGeometry& stave, const SignPage& page) {
    const std::array<int, 5> La = linesAt(stave, bar.left), Lb = linesAt(stave, bar.right);
    const int staveHeight = (page.unit + (La[4] - La[0]) + (Lb[4] - Lb[0]) + 1) / 2;
    const int x1 = std::min(bar.right + 3 * staveHeight / 8, page.width() - 1);
    // A clef change stands before the bar line with up to half a stave height between them; a
    // full-size one is about two thirds of the stave height wide: the zone reaches a stave
    // height before the bar line's right edge, not only five eighths.
    int x0 = std::min(x1, bar.right) - staveHeight;
    if (x0 < bar.left) x0 = bar.left;
    return matchClefsInZone({x0, (La[0] + Lb[0]) / 2, x1, (La[4] + Lb[4]) / 2}, stave, page);
}

std::vector<ClefMatch> matchClefsInZone(Rect zone, const page::StaveGeometry& stave, const SignPage& page,
                                        ClefRatings* ratings) {
    std::vector<ClefMatch> out;
    if (zone.right <= zone.left) return out;
    const int staveHeight = (page.unit + 2 * (zone.bottom - zone.top) + 1) / 2;
    Profile p = columnProfile(zone, page.runs);
    int last = p.size() - 1;
    while (last > 0 && p[last] <= (staveHeight + 10) / 20) --last;
    zone.right = zone.left + last + 1;
    // The trimmed zone's profile is the first columns of the whole one; the three scores share it.
    p.v.resize(std::size_t(std::max(0, zone.right - zone.left)));
    updateStats(p);
    const ClefScan t = scoreTrebleClef(zone, page, stave, false, ratings, &p);
    const ClefScan b = scoreBassClef(zone, page, stave, false, ratings, &p);
    const ClefScan c = scoreCClef(zone, page, stave, false, ratings, &p);
    // Each score emits its own clear candidates; where two kinds claim the same columns only the
    // better is a clef, since two clefs never stand one over the other.
    std::vector<ClefCandidate> all;
    for (const ClefScan* scan : {&t, &b, &c}) all.insert(all.end(), scan->emitted.begin(), scan->emitted.end());
    for (std::size_t i = 0; i < all.size(); ++i) {
        const bool beaten = std::any_of(all.begin(), all.end(), [&](const ClefCandidate& o) {
            return &o != &all[i] && overlapInX(o.box, all[i].box) &&
                   (o.score > all[i].score || (o.score == all[i].score && &o < &all[i]));
        });
        if (beaten) continue;
        ClefMatch m;
        m.code = all[i].code | kClefChange;
        m.box = all[i].box;
        m.score = all[i].score;
        m.code = withOctaveMark(m.code, m.box, stave, page);
        m.treble = t.best, m.bass = b.best, m.c = c.best;
        out.push_back(m);
    }
    std::sort(out.begin(), out.end(), [](const ClefMatch& x, const ClefMatch& y) { return x.box.left < y.box.left; });
    return out;
}

std::string clefName(int code) {
    switch (code & 0x7F) {
    case 0: return "none";
    case kClefTreble: return "treble";
    case kClefBass: return "bass";
    case kClefCSecondLine: return "C2";
    case kClefCMiddleLine: return "C3";
    case kClefCFourthLine: return "C4";
    case kClefTrebleOctaveUp: return "treble^8";
    case kClefTrebleOctaveDown: return "treble_8";
    case kClefBassOctaveUp: return "bass^8";
    case kClefBassOctaveDown: return "bass_8";
    default: return "clef" + std::to_string(code & 0x7F);
    }
}

std::string dump(const ClefMatch& m) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s (%d,%d,%d,%d) treble %.2f bass %.2f C %.2f", clefName(m.code).c_str(),
                  m.box.left, m.box.top, m.box.right, m.box.bottom, m.treble.score, m.bass.score, m.c.score);
    return buf;
}

}  // namespace recognition::signs
