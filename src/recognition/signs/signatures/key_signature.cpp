#include "recognition/signs/signatures/key_signature.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/page/run_primitives.h"
#include "recognition/signs/signatures/sign_features.h"

namespace recognition::signs {

std::optional<StepTable> accidentalSteps(int clefCode, bool flats) {
    static const StepTable kSharps[] = {
        {136, 133, 137, 134, 131, 135, 132},  // treble
        {134, 131, 135, 132, 129, 133, 130},  // bass
        {133, 130, 134, 131, 135, 132, 136},  // C, second line
        {135, 132, 136, 133, 137, 134, 131},  // C, middle line
        {130, 134, 131, 135, 132, 136, 133},  // C, fourth line
    };
    static const StepTable kFlats[] = {
        {132, 135, 131, 134, 130, 133, 136},
        {130, 133, 129, 132, 128, 131, 134},
        {129, 132, 128, 131, 134, 137, 133},
        {131, 134, 130, 133, 129, 132, 128},
        {133, 136, 132, 135, 131, 134, 130},
    };
    int i = -1;
    switch (clefCode & 0x7F) {
    case 1: case 7: i = 0; break;
    case 2: case 8: i = 1; break;
    case 3: i = 2; break;
    case 4: i = 3; break;
    case 5: i = 4; break;
    default: return std::nullopt;
    }
    return flats ? kFlats[i] : kSharps[i];
}

int stepY(const std::array<int, 5>& L, int s) {
    const int staveHeight = L[4] - L[0];
    if (s > 136) return stepY(L, s - 8) - staveHeight;
    if (s < 128) return stepY(L, s + 8) + staveHeight;
    const int a = (137 - s) / 2, b = (136 - s) / 2;  // zero-based lines
    return (L[std::size_t(a)] + L[std::size_t(b)]) / 2;
}

namespace {

int rightLimit(const KeyContext& k) { return k.page.width() - k.page.unit; }

// Columns from `from` (inclusive, counting `from`) in direction dir while keep(v[i]) holds, at most
// `limit`; never leaves the profile.
template <class Keep>
int extent(const Profile& v, int from, int dir, int limit, Keep keep) {
    int n = 0;
    for (int i = from; i >= 0 && i < v.size() && n < limit && keep(v[i]); i += dir) ++n;
    return n;
}

}  // namespace

int locateSharp(Rect& window, int s, const KeyContext& k) {
    const page::PageRuns& runs = k.page.runs;
    const std::array<int, 5> L = linesAt(k.stave, (window.left + window.right) / 2);
    const int staveHeight = L[4] - L[0];
    const int yc = stepY(L, s);
    const int m = 2 * staveHeight / 5;
    if (staveHeight <= 0 || window.right <= window.left) return 0;
    int x0 = window.left, x1 = window.right;
    // 1. A gap in the stave band, or a tall stroke, ends the window.
    int cut = 0;
    const Profile band = columnProfile({x0, L[0], x1, L[4]}, runs);
    for (int i = 0; i < band.size(); ++i)
        if (band[i] == 0) {
            if (x0 + i - 2 > 0) cut = x0 + i - 2;
            break;
        }
    if (!cut && band.max > staveHeight - 3) {
        const int i = firstPeakIndex(band.v, band.max, 4);
        if (i > 2) cut = x0 + i - 2;
    }
    if (cut) x1 = std::min(x1, cut);
    if (x1 - x0 < 2) return 0;
    // 2. The sharp's left stroke.
    const Profile zone = columnProfile({x0, yc - m, x1, yc + m}, runs);
    if (!(zone.min < zone.mean - 2 && zone.mean + 2 < zone.max)) return 0;
    const int xs = x0 + std::max(0, firstPeakIndex(zone.v, zone.max, 7));
    const int right = cut ? cut : xs + m;
    // 3.-4. Extents of the upper and lower parts.
    int lefts[2], rights[2];
    for (int part = 0; part < 2; ++part) {
        const Rect r =
            part == 0 ? Rect{xs - m, yc - staveHeight / 4, right, yc} : Rect{xs - m, yc, right, yc + staveHeight / 4};
        const Profile p = columnProfile(r, runs);
        if (!(p.min < p.mean - 1 || p.mean + 1 < p.max)) return 0;
        const int mn1 = profileMinimum(p.v, 0, m);
        const int leftT = (mn1 + p.mean) / 2;
        const int le = extent(p, m, -1, m, [&](int v) { return v > leftT; });
        const int mn2 = profileMinimum(p.v, m, 2 * m);
        int t = (s % 2 == 0) ? (mn2 + p.mean) / 2 : (p.mean + 3 * mn2) / 4;
        t = std::max(t, 1);
        const int re = part == 0 ? extent(p, m, 1, p.size(), [&](int v) { return v > t; })
                                 : extent(p, m, 1, p.size(), [&](int v) { return v >= t; });
        lefts[part] = xs - le + 1;
        rights[part] = xs + re;
    }
    const int left = std::max(lefts[0], lefts[1]);
    int rightEdge = std::min(rights[0], rights[1]);
    if (std::abs(rights[0] - rights[1]) < 3) rightEdge = std::max(rights[0], rights[1]);
    const int width = rightEdge - left;
    // 5. Width and place.
    if (!(7 * m / 16 <= width && width <= 2 * m && (left + rightEdge) / 2 >= window.left)) return 0;
    // 6. A stroke reaching far above or below is a stem or a bar line.
    if (L[4] - (yc + m) >= staveHeight / 8) {
        const Profile below = columnProfile({left, yc + m, rightEdge, L[4]}, runs);
        if (4 * below.max >= 3 * (L[4] - yc - m)) return 0;
    }
    if ((yc - m) - L[0] >= staveHeight / 8) {
        const Profile above = columnProfile({left, L[0], rightEdge, yc - m}, runs);
        if (4 * above.max >= 3 * (yc - m - L[0])) return 0;
    }
    // 7. More than one falling stretch across the box.
    const Profile across = columnProfile({left, yc - m, rightEdge, yc + m}, runs);
    if (hasAtMostOneDescent(across.v, width) || 2 * m > 4 * width) return 0;
    // 8. The sharp's points.
    Rect out;
    const Rect box{left, yc - m, rightEdge, yc + m};
    const int score = scoreSharp(box, out, yc, width / 2, m, staveHeight, k.page);
    if (score > 0) window = out;
    return score;
}

int locateFlat(Rect& window, int s, const KeyContext& k) {
    const page::PageRuns& runs = k.page.runs;
    const std::array<int, 5> L = linesAt(k.stave, (window.left + window.right) / 2);
    const int staveHeight = L[4] - L[0];
    const int yc = stepY(L, s);
    if (staveHeight <= 0) return 0;
    window.left -= k.page.unit;
    int x0 = window.left;
    const int x1 = window.right;
    if (x1 - x0 < 2) return 0;
    Profile band = columnProfile({x0, L[0], x1, L[4]}, runs);
    // Columns the stave's height at the window's left edge are the bar line the search after it
    // starts from (the unit of widening can reach its last column): the flat lies right of them.
    int lead = 0;
    while (lead < band.size() && band[lead] > staveHeight - 3) ++lead;
    if (lead > 0) {
        x0 += lead;
        if (x1 - x0 < 2) return 0;
        band = columnProfile({x0, L[0], x1, L[4]}, runs);
    }
    // A stroke the stave's height further right (a bar line or a stem) ends the flat's reach.
    int cut = 0;
    if (band.max > staveHeight - 3) cut = x0 + firstPeakIndex(band.v, band.max, 4) - 2;
    // 2. The stem's left side.
    const Profile zone = columnProfile({x0, yc - staveHeight / 4, x1, yc + staveHeight / 4}, runs);
    int i = std::max(0, firstPeakIndex(zone.v, zone.max, staveHeight / 8));
    while (i > 0 && zone[i] >= zone.mean) --i;
    const int left = x0 + i + 1;
    int right = left + staveHeight / 2 + staveHeight / 8;
    if (cut > 0 && cut < right) right = cut;
    if (right - left < 2) return 0;
    // 3. The bowl's width.
    const Profile mid = columnProfile({left, yc - staveHeight / 8, right, yc + staveHeight / 8}, runs);
    if (!(mid.min + 1 < mid.mean && mid.mean < mid.max - 1)) return 0;
    const int t = (mid.min + 2 * mid.mean) / 3;
    int kw = mid.size();
    for (int c = staveHeight / 8; c < mid.size(); ++c)
        if (mid[c] <= t) {
            kw = c;
            break;
        }
    if (kw == staveHeight / 8 || kw < staveHeight / 16 || kw > staveHeight / 8 + staveHeight / 4) return 0;
    // 4. The stem.
    if (columnProfile({left, yc - staveHeight / 4, left + kw, yc + staveHeight / 4}, runs).max <= staveHeight / 4)
        return 0;
    // 5. No long stroke below or above.
    if (L[4] - (yc + staveHeight / 4) >= staveHeight / 4) {
        const Profile below = columnProfile({left, yc + staveHeight / 4, left + kw / 2, L[4]}, runs);
        if (4 * below.max >= 3 * (L[4] - yc - staveHeight / 4)) return 0;
    }
    if ((yc - staveHeight / 2) - L[0] >= staveHeight / 4) {
        const Profile above = columnProfile({left, L[0], left + kw / 2, yc - staveHeight / 2}, runs);
        if (4 * above.max >= 3 * (yc - staveHeight / 2 - L[0])) return 0;
    }
    Rect out;
    const int score =
        scoreFlat({left, yc - staveHeight / 4, left + kw, yc + staveHeight / 4}, out, yc, staveHeight, k.page);
    if (score > 0) window = out;
    return score;
}

namespace {

// The staff step nearest to y among the stave's lines, spaces and the two steps beyond each outer
// line, a later one winning only when strictly nearer; -1 when none lies within an eighth of the
// stave height.
int nearestNaturalStep(int y, const std::array<int, 5>& L) {
    const int staveHeight = L[4] - L[0];
    const std::pair<int, int> places[] = {
        {138, 2 * L[0] - L[1]}, {137, L[0] - (L[1] - L[0]) / 2},
        {136, L[0]}, {135, (L[0] + L[1]) / 2}, {134, L[1]}, {133, (L[1] + L[2]) / 2},
        {132, L[2]}, {131, (L[2] + L[3]) / 2}, {130, L[3]}, {129, (L[3] + L[4]) / 2},
        {128, L[4]}, {127, L[4] + (L[4] - L[3]) / 2}, {126, 2 * L[4] - L[3]}};
    int step = -1, best = 0;
    for (const auto& [code, at] : places)
        if (step < 0 || std::abs(y - at) < best) step = code, best = std::abs(y - at);
    return best < staveHeight / 8 ? step : -1;
}

// One vertical stroke of a natural in a column profile, from column `from` on: it starts at the
// first column above `t` and runs while columns stay above t, which rises to three quarters of any
// taller column met (a stroke is a plateau; the crossbars and stave lines beside it are lower).
struct NaturalStroke {
    int left = 0, right = 0, threshold = 0;
};

std::optional<NaturalStroke> strokeInProfile(const Profile& p, int from, int t) {
    int i = std::max(0, from);
    while (i < p.size() && p[i] <= t) ++i;
    if (i >= p.size()) return std::nullopt;
    NaturalStroke s{i, i, t};
    for (; i < p.size() && p[i] > s.threshold; ++i) s.threshold = std::max(s.threshold, p[i] - p[i] / 4);
    s.right = i;
    return s;
}

// The natural after `prev` whose centre lies at height y: its two strokes are cut from the column
// profile of a band about y just right of `prev`, and their ends measured above and below y.
std::optional<Rect> nextNatural(const Rect& prev, int y, const std::array<int, 5>& L, const KeyContext& k) {
    const page::PageRuns& runs = k.page.runs;
    const int staveHeight = L[4] - L[0], unit = k.page.unit;
    const int half = staveHeight / 4 - (staveHeight + 8) / 16;
    const int x0 = std::max(0, prev.right + 1), x1 = std::min(k.page.width(), prev.right + 1 + staveHeight / 2);
    const int y0 = std::max(0, y - half), y1 = std::min(k.page.height(), y + half);
    if (x1 - x0 < 2 || y1 <= y0) return std::nullopt;
    const Profile p = columnProfile({x0, y0, x1, y1}, runs);
    const std::optional<NaturalStroke> a = strokeInProfile(p, 0, staveHeight / 4);
    if (!a) return std::nullopt;
    const std::optional<NaturalStroke> b =
        strokeInProfile(p, a->right + unit / 2, std::max(staveHeight / 4, a->threshold - (a->threshold + 4) / 8));
    if (!b) return std::nullopt;
    // A stroke's ends: the tallest of its columns above y and below y.
    auto ends = [&](const NaturalStroke& s) {
        const Profile up = columnProfile({x0 + s.left, y - staveHeight / 2, x0 + s.right, y}, runs);
        const Profile down = columnProfile({x0 + s.left, y, x0 + s.right, y + staveHeight / 2}, runs);
        return std::pair{y - up.max, y + down.max};
    };
    const auto [aTop, aBottom] = ends(*a);
    const auto [bTop, bBottom] = ends(*b);
    const int inner = std::abs(aBottom - bTop);
    const int dTop = std::abs(aTop - bTop), dBottom = std::abs(aBottom - bBottom);
    if (x0 + a->left - prev.right >= staveHeight / 2 || b->left - a->right >= staveHeight / 4 ||
        a->right - a->left >= a->threshold || b->right - b->left >= b->threshold || inner <= staveHeight / 4 ||
        inner >= (L[4] - L[3]) / 2 + staveHeight / 2 || dTop < unit || dBottom < unit || dTop + dBottom <= 2 * unit)
        return std::nullopt;
    return Rect{x0 + a->left, std::min(aTop, bTop), x0 + b->right, std::max(aBottom, bBottom)};
}

}  // namespace

CancellingNaturals findCancellationNaturals(int clefCode, int oldKey, int x, std::span<const Rect> signBoxes,
                                            const KeyContext& k) {
    CancellingNaturals out;
    const int n = oldKey & 0xFF;
    const std::optional<StepTable> steps = accidentalSteps(clefCode, (oldKey & kKeyFlats) != 0);
    if (n <= 0 || n > 7 || !steps) return out;
    const std::array<int, 5> L = linesAt(k.stave, x);
    const int staveHeight = L[4] - L[0];
    const int unit = k.page.unit, wide = unit + (unit + 1) / 2;
    // The first natural is the first two strokes right of x: a natural's left stroke rises above
    // its right one and ends above the right one's foot, both thin and side by side.
    std::size_t a = 0;
    while (a < signBoxes.size() && signBoxes[a].left <= x) ++a;
    if (a + 1 >= signBoxes.size()) return out;
    const Rect& A = signBoxes[a];
    const Rect& B = signBoxes[a + 1];
    if (A.left - x > 2 * (L[4] - L[3])) return out;
    const bool overlapping = (A.top >= B.top && A.top <= B.bottom) || (A.bottom >= B.top && A.bottom <= B.bottom);
    const int inner = std::abs(A.bottom - B.top);
    if (!overlapping || A.right - A.left >= staveHeight / 2 || std::abs(B.left - A.right) >= staveHeight / 4 ||
        A.right - A.left > 2 * wide || B.right - B.left > 2 * wide || inner <= staveHeight / 4 ||
        inner >= staveHeight / 2 + staveHeight / 16 || std::abs(B.top - A.top) < unit ||
        std::abs(B.bottom - A.bottom) < unit)
        return out;
    const int c = (A.bottom + B.top) / 2;
    if (L[0] - c > staveHeight + (staveHeight + 4) / 8) return out;
    const int step = nearestNaturalStep(c, L);
    // Its height tells which of the old accidentals it cancels first.
    int d = -1;
    for (int j = 0; j < n && d < 0; ++j)
        if ((*steps)[std::size_t(j)] == step) d = j;
    if (d < 0) return out;
    out.rects[0] = {A.left, A.top, B.right, B.bottom};
    out.count = 1;
    out.lastStep = step;
    for (int j = d + 1; j < n; ++j) {
        const Rect& prev = out.rects[std::size_t(out.count - 1)];
        const std::optional<Rect> next = nextNatural(prev, stepY(L, (*steps)[std::size_t(j)]), L, k);
        if (!next) break;
        out.rects[std::size_t(out.count++)] = *next;
        out.lastStep = (*steps)[std::size_t(j)];
    }
    if (2 * out.count > n - d) {
        out.cancelled = n - d;
    } else {
        out = {};
    }
    return out;
}

int keyAfterBarline(int oldKey, int key, int cancelled) {
    const int oldCount = oldKey & 0xFF;
    if (cancelled > 0) {
        const bool sameKind = (oldKey & 0xFF00) == (key & 0xFF00);
        if (sameKind ? cancelled <= oldCount : cancelled == oldCount) return key;
        return -1;
    }
    if (key == 0) return -1;
    if (oldKey != 0 && (oldKey & 0xFF00) != (key & 0xFF00)) return -1;
    return (key & 0xFF) > oldCount ? key : -1;
}

namespace {

// One lookup with the C clefs' octave retry.
int lookUp(Rect& window, int step, bool sharp, bool cClef, const KeyContext& k) {
    Rect w = window;
    int score = sharp ? locateSharp(w, step, k) : locateFlat(w, step, k);
    if (!score && cClef && step != 131 && step != 132 && step != 133) {
        w = window;
        const int other = step <= 130 ? step + 7 : step - 7;
        score = sharp ? locateSharp(w, other, k) : locateFlat(w, other, k);
    }
    if (score) window = w;
    return score;
}

}  // namespace

int findAccidentalRun(KeyRects& rects, const StepTable& steps, bool cClef, bool afterBarline, const KeyContext& k) {
    const bool sharp = rects[0].top == kAccidentalSharp;
    const int staveHeight = k.stave.firstPoint().y[4] - k.stave.firstPoint().y[0];
    const int unit = k.page.unit;
    const int b = rects[0].left;
    const int limit = rightLimit(k);
    // The stave's rows around the lines at the start.
    const std::array<int, 5> L = linesAt(k.stave, b);
    Rect window{b, L[0],
                std::min(limit, afterBarline ? b + (staveHeight + 1) / 2 + (staveHeight + 2) / 4 : b + staveHeight),
                L[4]};
    if (!lookUp(window, steps[0], sharp, cClef, k)) return 0;
    if (!afterBarline && k.readsTimeSignature && k.readsTimeSignature(window)) return 0;
    int previousLeft = b;
    Rect next{window.left - unit, L[0], window.left - unit, L[4]};
    int found = 0;
    for (int i = 0; i < 7; ++i) {
        Rect w = next;
        w.right = std::min(limit, w.right + (staveHeight + 2) / 4 + (staveHeight + 4) / 8);
        if (!lookUp(w, steps[std::size_t(i)], sharp, cClef, k)) break;
        if (!afterBarline && w.left > previousLeft + staveHeight / 4 && k.readsTimeSignature && k.readsTimeSignature(w))
            return 0;
        previousLeft = w.left;
        rects[std::size_t(i)] = w;
        found = i + 1;
        next = Rect{w.right, L[0], w.right, L[4]};
        if (found < 8) rects[std::size_t(found)] = next;
    }
    return found;
}

namespace {

// What scoreSharp and scoreFlat give the best-fitting sign.
constexpr double kLargestSharpScore = 629, kLargestFlatScore = 1000;

// The longest black column run of the box's columns [x0, x1) that meets its rows.
page::RunSpan longestStroke(const Rect& box, int x0, int x1, const page::PageRuns& runs) {
    page::RunSpan best;
    for (int x = std::max(0, x0); x < x1 && x < runs.width; ++x)
        for (int y = std::max(0, box.top); y < box.bottom && y < runs.height;) {
            const page::RunSpan r = page::columnRunAt(x, y, runs);
            if (r.black && r.end - r.start > best.end - best.start) best = r;
            y = std::max(r.end, y + 1);
        }
    return best;
}

// The step of an accidental found at `tried` read from its ink, as neighbouring steps may fit
// its box as well: a sharp's two strokes are centred on its step, a flat's stem ends about half
// a spacing below its step.
int inkStep(const Rect& box, int tried, bool sharp, const KeyContext& k) {
    const std::array<int, 5> L = linesAt(k.stave, (box.left + box.right) / 2);
    const double half = (L[4] - L[0]) / 8.0;
    if (half <= 0) return tried;
    const int mid = (box.left + box.right) / 2;
    double centre = 0;
    if (sharp) {
        const page::RunSpan a = longestStroke(box, box.left, mid, k.page.runs);
        const page::RunSpan b = longestStroke(box, mid, box.right, k.page.runs);
        if (!a.black || !b.black) return tried;
        centre = (a.start + a.end + b.start + b.end) / 4.0;
    } else {
        const page::RunSpan stem = longestStroke(box, box.left, mid, k.page.runs);
        if (!stem.black) return tried;
        centre = stem.end - half;
    }
    return 128 + int(std::lround((L[4] - centre) / half));
}

}  // namespace

std::vector<KeyAlteration> findKeyAlterations(const Rect& last, const KeyContext& k,
                                              const std::function<bool(const Rect&, int)>& ownsHead) {
    std::vector<KeyAlteration> out;
    const int staveHeight = k.stave.firstPoint().y[4] - k.stave.firstPoint().y[0];
    const int limit = rightLimit(k);
    int from = last.right;
    while (int(out.size()) < kMaxKeyAlterations && from < limit) {
        const std::array<int, 5> L = linesAt(k.stave, from);
        const Rect window{from, L[0], std::min(limit, from + (staveHeight + 2) / 4 + (staveHeight + 4) / 8), L[4]};
        // Both kinds at every step of the stave; a neighbouring step may fit too, so the best
        // fit of each kind, against its kind's largest score, decides.
        KeyAlteration best;
        double bestFit = 0;
        for (int step = 127; step <= 137; ++step)
            for (const bool sharp : {true, false}) {
                Rect w = window;
                const int score = sharp ? locateSharp(w, step, k) : locateFlat(w, step, k);
                const double fit = score / (sharp ? kLargestSharpScore : kLargestFlatScore);
                if (score > 0 && fit > bestFit) bestFit = fit, best = {step, sharp ? 0x80 : 0x20, w};
            }
        if (bestFit <= 0 || best.box.right <= from) break;
        const bool sharp = best.accidental == 0x80;
        const int step = inkStep(best.box, best.step, sharp, k);
        if (step != best.step) {
            Rect w = window;
            if (sharp ? locateSharp(w, step, k) : locateFlat(w, step, k)) best.step = step, best.box = w;
        }
        if (k.readsTimeSignature && k.readsTimeSignature(best.box)) break;
        if (ownsHead && ownsHead(best.box, best.step)) break;
        out.push_back(best);
        from = best.box.right;
    }
    return out;
}

int decideKeyRuns(int sharps, int sharpLeft, int flats, int flatLeft, int unit) {
    if (sharps > 0 && flats > 0) {
        if (flatLeft + unit > sharpLeft)
            flats = 0;
        else
            sharps = 0;
    }
    if (sharps > flats) return kKeySharps + sharps;
    if (flats > sharps) return kKeyFlats + flats;
    return 0;
}

int recognizeKeySignature(bool atStart, int clefCode, const Rect& start, KeyRects& rects, const KeyContext& k) {
    const std::optional<StepTable> sharpSteps = accidentalSteps(clefCode, false);
    const std::optional<StepTable> flatSteps = accidentalSteps(clefCode, true);
    if (!sharpSteps || !flatSteps) return 0;
    const int code = clefCode & 0x7F;
    const bool cClef = code >= 3 && code <= 5;
    const int unit = k.page.unit;
    const int x1 = start.right, y1 = start.bottom;
    KeyRects sharpRun{}, flatRun{};
    sharpRun[0] = {atStart && code == 1 ? x1 - unit : x1, kAccidentalSharp, atStart && code == 1 ? x1 - unit : x1, y1};
    const bool flatsShifted = atStart && (code == 1 || code == 4 || code == 5 || code == 7);
    flatRun[0] = {flatsShifted ? x1 + unit : x1, kAccidentalFlat, flatsShifted ? x1 + unit : x1, y1};
    const int sharps = findAccidentalRun(sharpRun, *sharpSteps, cClef, !atStart, k);
    const int flats = findAccidentalRun(flatRun, *flatSteps, cClef, !atStart, k);
    const int word = decideKeyRuns(sharps, sharpRun[0].left, flats, flatRun[0].left, unit);
    if (word & kKeySharps) rects = sharpRun;
    if (word & kKeyFlats) rects = flatRun;
    return word;
}

int withoutNotesAccidentals(int key, int clefCode, KeyRects& rects, const std::function<bool(const Rect&, int)>& ownsHead) {
    int count = key & 0xFF;
    const std::optional<StepTable> steps = accidentalSteps(clefCode, (key & kKeyFlats) != 0);
    if (count <= 0 || count > 7 || !steps) return key;
    const bool cClef = (clefCode & 0x7F) >= 3 && (clefCode & 0x7F) <= 5;
    auto owned = [&](int i) {
        const int step = (*steps)[std::size_t(i)];
        // A C clef's accidental may have been found an octave from its table's step.
        return ownsHead(rects[std::size_t(i)], step) ||
               (cClef && (step <= 130 || step >= 134) && ownsHead(rects[std::size_t(i)], step <= 130 ? step + 7 : step - 7));
    };
    while (count > 0 && owned(count - 1)) --count;
    if (count == (key & 0xFF)) return key;
    if (count == 0) return 0;
    const Rect& last = rects[std::size_t(count - 1)];
    rects[std::size_t(count)] = {last.right, last.top, last.right, last.bottom};
    return (key & ~0xFF) | count;
}

std::string keyName(int w) {
    if (w == 0) return "none";
    const int n = w & 0xFF;
    return std::to_string(n) + ((w & kKeyFlats) ? " flats" : " sharps");
}

}  // namespace recognition::signs
