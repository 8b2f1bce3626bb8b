/*
 * Looks for an accidental to the left of each head of a chord and reports its box and kind in
 * place of the head's box and step. refineChordHeads runs three tests per head, for round, wide
 * and narrow signs, and keeps one reading. It then settles readings that overlap, moves the search
 * start of nearby heads and repeats until a pass changes nothing or the pass limit is reached. The
 * tests narrow a box by column counts, then check stroke lengths or symmetry. They all write to
 * one caller-owned buffer, so the counts of one step are gone after the next.
 */
#include "recognition/notes/head_refinement.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "recognition/notes/column_profiles.h"
#include "recognition/page/run_primitives.h"

namespace recognition::notes {

using page::kBlackRun;

namespace {

// The counts are a view into the caller's buffer and are overwritten by the next projection into
// it; min, max and mean are copies and stay usable.
struct Projection {
    std::span<int> counts;
    int min = 0, max = 0, mean = 0;
    bool ok = false;
};

// Column counts of the box (clipped to the page) into the buffer.
Projection project(Rect box, std::span<int> buffer, const page::PageRuns& runs) {
    Projection p;
    box = page::clipToPage(box, runs);
    // An empty box or one wider than the buffer leaves ok false, which the tests treat as no sign.
    if (box.isEmpty() || box.width() > int(buffer.size())) return p;
    p.counts = buffer.first(std::size_t(box.width()));
    const page::ProjectionStats s = page::verticalProjection(box, p.counts, runs);
    p.min = s.min, p.max = s.max, p.mean = s.mean;
    p.ok = true;
    return p;
}

// The peak of the first stretch of values above m - t met from the start (from the end with
// `fromEnd`); -1 when none.
int outerStrokePeak(std::span<const int> p, int m, int t, bool fromEnd) {
    // For p = {1, 8, 9, 2, 10}, m = 10 and t = 3, values above 7 count: from the start the 2 ends
    // the stretch and index 2 is returned, from the end index 4. On a tie the index nearer the
    // starting side stays.
    const int n = int(p.size());
    int best = -1;
    for (int k = 0; k < n; ++k) {
        const int i = fromEnd ? n - 1 - k : k;
        const int v = p[std::size_t(i)];
        if (v > m - t) {
            if (best < 0 || v > p[std::size_t(best)]) best = i;
        } else if (best >= 0) {
            break;
        }
    }
    return best;
}

}  // namespace

const char* accidentalName(int headKind) {
    switch (headKind) {
    case kHeadKindPlain: return "sharp";
    case kHeadKindPlainSecond: return "natural";
    case kHeadKindNarrow: return "flat";
    case kHeadKindNarrowPair: return "double-flat";
    case kHeadKindRound: return "double-sharp";
    default: return "?";
    }
}

// Searches for a sharp or natural ending left of xr at the height of row yr. It first cuts off
// strokes of earlier signs or stems, then takes the tallest column c as one of the sign's strokes,
// finds the outline's sides separately above and below yr, and demands two strokes with a thinner
// part between them before asking the scorers. A score of 0 means no sign, whatever the code says.
HeadReading testHeadLeftOf(int xr, int step, int yr, int staveHeight, int yT, int yB, std::span<int> buffer,
                           const page::PageRuns& runs, HeadShapeScores& scores, int lineThickness) {
    HeadReading none;
    const int B = 2 * staveHeight / 5;
    Rect box{xr - staveHeight / 2 - staveHeight / 4, yT, xr - 3, yB};
    // Index i of the counts stands for column box.left + i only while clipping to the page does
    // not move the left edge, hence the clamp here and again below.
    box.left = std::max(0, box.left);
    int stemLimit = -1;
    Projection p = project(box, buffer, runs);
    if (!p.ok) return none;
    // A stroke over the stave's full height where the head is (yT..yB may be a row shorter or
    // longer than the stave height on a skewed page).
    if (p.max > yB - yT - 1) {
        const int i = findPeakBackwards(p.counts, int(p.counts.size()) - 1, p.max, 1);
        // Over the stave a stroke parts a head from the signs before it only where it passes
        // beside the head: the stem of a chord in the stave below the head does not.
        const bool besideHead = yr >= yT || page::columnRunAt(box.left + i, yr, runs).black;
        if (besideHead) {
            if (box.left + i + 2 > 0) stemLimit = box.left + i + 2;
            // Skips the stroke and one more column; stemLimit keeps this edge, because the box is
            // later laid out afresh around c and could reach back over the stroke.
            box.left = box.left + i + 2;
        }
    }
    box.top = yr - B, box.bottom = yr + B;
    p = project(box, buffer, runs);
    // A stem black through the whole band is the note before's, passing beside the sign: the sign
    // stands right of it (its strokes are shorter than the band and would lose the peak to it).
    for (int i = int(p.counts.size()) - 2; p.ok && i >= 0; --i)
        if (p.counts[std::size_t(i)] >= box.height()) {
            box.left += i + 2;
            if (stemLimit < box.left) stemLimit = box.left;
            p = project(box, buffer, runs);
            break;
        }
    // Some column must stand clearly above the mean and another clearly below it; an even band has
    // no stroke to centre on.
    if (!p.ok || !(p.min < p.mean - 2 && p.mean + 2 < p.max)) return none;
    const int c = box.left + findPeakBackwards(p.counts, int(p.counts.size()) - 1, p.max, staveHeight / 8);
    box.left = c - B, box.right = c + B;
    if (stemLimit >= 0) box.left = std::max(box.left, stemLimit);
    box.right = std::min(box.right, xr);
    box.left = std::max(0, box.left);
    // Upper half.
    Rect upper{box.left, yr - staveHeight / 4, box.right, yr};
    p = project(upper, buffer, runs);
    if (!p.ok || !(p.min < p.mean - 1 || p.mean + 1 < p.max)) return none;
    const int k = c - box.left;
    if (k < 0 || k >= int(p.counts.size())) return none;
    auto edges = [&](const Projection& q, int searchLimit, int& left, int& right) {
        // m0 and m1 are the lowest counts left of c and from c on. Each side of the outline ends
        // at the first column, walking away from c, whose count falls to a threshold between that
        // low and the mean. If none does, the box edge stands, which on the left rejects the sign
        // later.
        int m0 = 4095, m1 = 4095;
        for (int i = 0; i < k; ++i) m0 = std::min(m0, q.counts[std::size_t(i)]);
        for (int i = k; i < int(q.counts.size()); ++i) m1 = std::min(m1, q.counts[std::size_t(i)]);
        left = box.left;
        for (int j = searchLimit < 0 ? 1 : 0; k - j >= 0 && (searchLimit < 0 || j <= searchLimit); ++j)
            if (q.counts[std::size_t(k - j)] <= (m0 + q.mean) / 2) {
                left = c - j + 1;
                break;
            }
        // Odd steps use a threshold nearer the low: with m1 = 2 and mean = 6 an even step stops at
        // 4, an odd one at 3. The floor of 1 lets an empty column always end the walk.
        const int thr = std::max(1, step % 2 == 0 ? (m1 + q.mean) / 2 : (3 * m1 + q.mean) / 4);
        right = box.right;
        for (int j = 0; k + j < int(q.counts.size()); ++j)
            if (q.counts[std::size_t(k + j)] <= thr) {
                right = c + j;
                break;
            }
    };
    int leftA = 0, rightA = 0;
    // Must run before the lower half is projected, since both halves share the buffer. Here the
    // walk to the left has no limit; below yr it stops after B columns.
    edges(p, -1, leftA, rightA);
    Rect lower{box.left, yr, box.right, yr + staveHeight / 4};
    p = project(lower, buffer, runs);
    if (!p.ok || !(p.min < p.mean - 1 || p.mean + 1 < p.max)) return none;
    int left = 0, right = 0;
    edges(p, B, left, right);
    // Only the columns inside both halves' outlines are kept.
    left = std::max(left, leftA);
    right = std::min(right, rightA);
    if (left == box.left) return none;  // the head reaches the box's left edge
    const int w = right - left;
    // A natural is about two thirds of a sharp's width: an outline narrower than a sharp's is
    // read only as a natural.
    const bool naturalOnly = w < B / 16 + B / 8 + B / 4;
    // For a stave height of 40, B is 16: widths from 5 to 32 pass, and 5 or 6 can only be a
    // natural.
    if (w < B / 16 + B / 4 || w > 2 * B) return none;
    for (Rect half : {Rect{left, yr - B, right, yr}, Rect{left, yr, right, yr + B}}) {
        p = project(half, buffer, runs);
        if (!p.ok || p.max < half.height() / 2) return none;
    }
    // A hollow or thinner middle between two strokes of the head's outline.
    std::span<int> stroke = buffer.first(std::size_t(w));
    const ProfileRange sr = columnStrokeProfile(left, right, yr, stroke, staveHeight / 8, staveHeight / 8, runs);
    const int m = sr.max;
    // For a stave height of 40 the longest stroke must measure 10 to 37 rows.
    if (m < staveHeight / 4 || m > staveHeight / 16 + staveHeight / 8 + staveHeight / 4 + staveHeight / 2) return none;
    // The outermost strokes within m/4 of the longest, one from each side: the longest alone may
    // be either side's, as the lines crossing the outline lengthen one stroke or the other.
    const int a = outerStrokePeak(stroke, m, m / 4, false);
    const int b = outerStrokePeak(stroke, m, m / 4, true);
    // The strokes must be two different columns, one on each side of the middle, so a single thick
    // stroke does not pass.
    if (a < 0 || b < 0 || !(a <= w / 2 && w / 2 <= b && a < b)) return none;
    bool thinner = false;
    for (int i = a + 1; i < b; ++i) thinner = thinner || stroke[std::size_t(i)] < m / 2 + m / 4;
    if (!thinner) return none;
    const Rect head{left, yr - B, right, yr + B};
    HeadReading r1, r2;
    int s1 = naturalOnly ? 0 : scores.first(head, r1.box, yr, staveHeight, lineThickness, runs);
    const int s2 = scores.second(head, r2.box, yr, staveHeight, lineThickness, runs);
    // A weak first score counts as none, so the second kind wins with any positive score: 140
    // against 60 gives a natural with 60. Equal scores go to the sharp.
    if (s1 < 150) s1 = 0;
    if (s2 <= s1) return {r1.box, kHeadKindPlain, s1};
    return {r2.box, kHeadKindPlainSecond, s2};
}

// Searches for a flat: a stem at the left with a bowl to its right. The stem is the rightmost peak
// in the rows around yr, the right side is where the counts thin out, and the strokes through yr
// must then be long at the left and short at the right. The step only selects the threshold for
// the right side.
HeadReading testNarrowHeadLeftOf(int xr, int step, int yr, int staveHeight, int yT, int yB, std::span<int> buffer,
                                 const page::PageRuns& runs, HeadShapeScores& scores, int lineThickness) {
    HeadReading none;
    Rect box{std::max(0, xr - staveHeight / 2), yT, xr - 2, yB};
    Projection p = project(box, buffer, runs);
    if (!p.ok) return none;
    if (p.max >= yB - yT - 2) {
        int i = findPeakBackwards(p.counts, int(p.counts.size()) - 1, p.max, 2);
        while (i >= 0 && i + 1 < int(p.counts.size()) && p.counts[std::size_t(i + 1)] > p.mean) ++i;
        // The search starts right of the stroke (a bar line or the stem of the note before):
        // left on it, the stroke would be the tallest column of the rows below and pass for the
        // accidental's stem.
        if (i >= 0) box.left += i + 1;
    }
    // The rows reach twice as far above yr as below it, as a flat's stem rises over its bowl.
    Rect rows{box.left, yr - staveHeight / 2, box.right - 1, yr + staveHeight / 4};
    p = project(rows, buffer, runs);
    if (!p.ok) return none;
    int i = findPeakBackwards(p.counts, int(p.counts.size()) - 1, p.max, staveHeight / 8);
    while (i > 0 && p.counts[std::size_t(i - 1)] >= p.mean) --i;
    // The walk above stopped at the stem's left side; the box starts one column further in, so
    // most of a thick stem stays inside.
    box.left = rows.left + i + 1;
    box.right = std::min(box.left + staveHeight / 2 + staveHeight / 8, xr);
    Rect mid{box.left, yr - staveHeight / 4, box.right, yr + staveHeight / 4};
    p = project(mid, buffer, runs);
    if (!p.ok || !(p.min + 1 < p.mean && p.mean < p.max - 1)) return none;
    // With min = 2 and mean = 10 the sign ends at a count of 4 for steps below 128 and at 6 from
    // 128 on.
    const int thr = step < 128 ? (p.mean + 3 * p.min) / 4 : (p.min + p.mean) / 2;
    const int from = staveHeight / 32 + staveHeight / 8;
    int j = -1;
    for (int q = from; q < int(p.counts.size()); ++q)
        if (p.counts[std::size_t(q)] <= thr) {
            j = q;
            break;
        }
    // A hit on the very first column tried means the sign is too narrow. For a stave height of 40
    // the search starts at 6, so widths 7 to 15 pass.
    if (j < 0 || j == from || j < staveHeight / 16 || j > staveHeight / 4 + staveHeight / 8) return none;
    box.right = box.left + j;
    if (p.max <= staveHeight / 4) return none;
    const int w = box.right - box.left;
    std::span<int> stroke = buffer.first(std::size_t(w));
    const ProfileRange sr = columnStrokeProfile(box.left, box.right, yr, stroke, 3, staveHeight / 8, runs);
    const int m = sr.max;
    if (m < staveHeight / 4 || m > staveHeight / 2 + staveHeight / 4) return none;
    // The second w entries of the buffer are used so that the stroke lengths in the first w
    // survive; the buffer must hold 2 * w values.
    std::span<int> run = buffer.subspan(std::size_t(w), std::size_t(w));
    const ProfileRange rr = columnRunProfile(box.left, box.right, yr, run, runs);
    // A run of three quarters of the longest stroke in the right half would be a second stem,
    // which a flat does not have.
    for (int q = w / 2; q < w; ++q)
        if (run[std::size_t(q)] >= m / 2 + m / 4) return none;
    bool lastQuarter = false;
    // The bowl must still be there near the right side: at least one column of the last quarter
    // needs a run above the midpoint of the lowest run and the mean count.
    for (int q = w / 2 + w / 4; q < w; ++q) lastQuarter = lastQuarter || run[std::size_t(q)] > (rr.min + p.mean) / 2;
    if (!lastQuarter) return none;
    HeadReading r;
    r.score = scores.third({box.left, yr - staveHeight / 4, box.right, yr + staveHeight / 4}, r.box, yr, staveHeight,
                           lineThickness, runs);
    r.code = r.score > 0 ? kHeadKindNarrow : 0;
    return r.score > 0 ? r : none;
}

// Searches for a double sharp, a small compact sign centred on yr. It grows a box from one column,
// requires a filled middle, and then collects points for symmetry and for the white notches
// between the arms.
HeadReading testRoundHead(int xr, int /*step*/, int yr, int staveHeight, std::span<int> buffer,
                          const page::PageRuns& runs) {
    HeadReading none;
    Rect box{std::max(0, xr - staveHeight / 2 - 1), yr - staveHeight / 8, xr, yr + staveHeight / 8};
    Projection p = project(box, buffer, runs);
    if (!p.ok) return none;
    // The seed column lies a quarter stave height left of xr: for a height of 40 and xr = 100 the
    // box starts at 79 and the seed has index 11. If it is nearly white there is no sign.
    const int start = xr - staveHeight / 4 - box.left;
    if (start < 0 || start >= int(p.counts.size()) || p.counts[std::size_t(start)] <= staveHeight / 16) return none;
    int l = start, r = start;
    while (l > 0 && p.counts[std::size_t(l - 1)] > staveHeight / 16) --l;
    while (r + 1 < int(p.counts.size()) && p.counts[std::size_t(r + 1)] > staveHeight / 16) ++r;
    const int A = r - l + 1;
    if (A < staveHeight / 8 || A > staveHeight / 4 + staveHeight / 8) return none;
    box = {box.left + l, box.top, box.left + r + 1, box.bottom};
    const int width = box.width(), height = box.height();
    {
        const int third = height / 3;
        // The middle, without a quarter of the width at each side and a third of the height above
        // and below, must be at least half black on average, as the arms cross there.
        Projection in = project({box.left + A / 4, box.top + third, box.right - A / 4, box.bottom - third}, buffer, runs);
        if (!in.ok || in.mean < (height - 2 * third) / 2) return none;
    }
    // The middle's counts replaced those of the box in the buffer, so the box is projected again.
    p = project(box, buffer, runs);
    if (!p.ok || p.mean == p.min || p.mean == p.max) return none;
    std::vector<int> cols(p.counts.begin(), p.counts.end());
    std::vector<int> rowCounts = page::rowCounts(box, runs);
    int points = 0;
    auto mirrored = [](const std::vector<int>& v) {
        int close = 0, pairs = 0;
        for (std::size_t i = 0; i < v.size() / 2; ++i, ++pairs) close += std::abs(v[i] - v[v.size() - 1 - i]) <= 1;
        // A third of the mirrored pairs must agree to within 1: ten columns make five pairs, of
        // which two are needed.
        return pairs > 0 && 3 * close >= pairs;
    };
    if (mirrored(cols)) points += 2;
    if (mirrored(rowCounts)) points += 2;
    std::vector<int> d1(static_cast<std::size_t>(width)), d2(static_cast<std::size_t>(width));
    const ProfileRange a1 = slopedColumnProfile(box.left, box.top, box.right, box.bottom, d1, 1, runs);
    const ProfileRange a2 = slopedColumnProfile(box.left, box.top, box.right, box.bottom, d2, -1, runs);
    // A long run on either diagonal belongs to a stem or bar line rather than to the sign's arms.
    if (a1.max > staveHeight / 4 + staveHeight / 8 || a2.max > staveHeight / 4 + staveHeight / 8) return none;
    // Small allowance for misfits: of 12 columns, 12 - 1 - 1 = 10 must agree.
    const int needCols = width - width / 8 - 1, needRows = height - height / 8 - 1;
    int agree = 0;
    for (int i = 0; i < width; ++i) agree += std::abs(d1[std::size_t(i)] - d2[std::size_t(i)]) <= 5;
    if (agree >= needCols) points += 2;
    {
        std::vector<int> up = page::columnCounts({box.left, box.top, box.right, yr}, runs);
        std::vector<int> down = page::columnCounts({box.left, yr, box.right, box.bottom}, runs);
        int same = 0;
        for (std::size_t i = 0; i < up.size() && i < down.size(); ++i) same += std::abs(up[i] - down[i]) <= 3;
        if (same >= needCols) points += 2;
        const int xm = (box.left + box.right) / 2;
        std::vector<int> leftRows = page::rowCounts({box.left, box.top, xm, box.bottom}, runs);
        std::vector<int> rightRows = page::rowCounts({xm, box.top, box.right, box.bottom}, runs);
        same = 0;
        for (std::size_t i = 0; i < leftRows.size() && i < rightRows.size(); ++i) same += std::abs(leftRows[i] - rightRows[i]) <= 3;
        if (same >= needRows) points += 2;
    }
    // Hole points: a short white gap at the centre of a row in the top and bottom thirds, and near
    // the middle of a column in the left and right thirds.
    const int xc = (box.left + box.right) / 2;
    // The white run at the centre must be shorter than three quarters of the width; a longer one
    // is open background, not a notch between two arms.
    auto rowHole = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            int s = xc, e = 0;
            if (page::nextRowRun(s, e, y, runs) != kBlackRun && e - s < 3 * width / 4) return true;
        }
        return false;
    };
    auto columnHole = [&](int x0, int x1) {
        for (int x = x0; x < x1; ++x)
            for (int y = yr - 3; y <= yr + 3; ++y) {
                int s = y, e = 0;
                if (page::nextColumnRun(x, s, e, runs) != kBlackRun && e - s < 3 * height / 4) return true;
            }
        return false;
    };
    if (rowHole(box.top, box.top + height / 3)) points += 3;
    if (rowHole(box.bottom - height / 3, box.bottom)) points += 3;
    if (columnHole(box.left, box.left + width / 3)) points += 3;
    if (columnHole(box.right - width / 3, box.right)) points += 3;
    // Five symmetry checks at 2 points and four notches at 3 make 22. With 18 needed, a sign may
    // lack one notch or two symmetries, but not one of each; 18 points give a score of 818.
    if (points < 18) return none;
    return {box, kHeadKindRound, points * 1000 / 22};
}

// On entry steps holds each head's step; on return it holds the sign's kind, or 0 where none was
// found. At most 15 heads are handled, and entries beyond them are left untouched. The result
// tells whether any sign was found, and passes, if given, receives the number of passes run.
bool refineChordHeads(std::span<Rect> boxes, std::span<int> steps, std::span<int> buffer, const page::StaveGeometry& g,
                      const page::PageRuns& runs, HeadShapeScores& scores, int* passes, int fromX,
                      int lineThickness) {
    const int count = std::min<int>({int(boxes.size()), int(steps.size()), 15});
    if (passes) *passes = 0;
    if (count <= 0 || g.pointCount < 1) return false;
    const int staveHeight = g.firstPoint().y[4] - g.firstPoint().y[0];
    // a is the reading that counts; c, b and d hold the latest round test, narrow test and second
    // sign further left. xr is where the search starts, and examine asks for a new search, needed
    // after xr has moved.
    struct State {
        bool examine = true;
        int xr = 0, yr = 0;
        HeadReading a, b, c, d;
    };
    std::array<State, 16> st{};
    for (int i = 0; i < count; ++i) {
        // steps is overwritten at the end, so the step is put into the box's right edge, where it
        // remains for a head without a sign.
        boxes[std::size_t(i)].right = steps[std::size_t(i)];
        st[std::size_t(i)].xr = boxes[std::size_t(i)].left;
        st[std::size_t(i)].yr = (boxes[std::size_t(i)].top + boxes[std::size_t(i)].bottom) / 2;
    }
    int pass = 0;
    for (bool changed = true; changed && pass < kMaxRefinePasses; ++pass) {
        changed = false;
        for (int i = 0; i < count; ++i) {
            State& s = st[std::size_t(i)];
            // A head with a reading is not searched again unless it loses that reading to an
            // overlap.
            if (s.a.score != 0 || !s.examine) continue;
            s.examine = false;
            const int step = steps[std::size_t(i)];
            // The stave's lines where the head is: on a skewed page those at the stave's start
            // miss a stem or bar line beside the head by the drift.
            const page::LinesAtX lines = page::getStaveLinesAtX(g, s.xr);
            const int yT = lines.y[0], yB = lines.y[4];
            s.c = testRoundHead(s.xr, step, s.yr, staveHeight, buffer, runs);
            s.a = testHeadLeftOf(s.xr, step, s.yr, staveHeight, yT, yB, buffer, runs, scores, lineThickness);
            s.b = testNarrowHeadLeftOf(s.xr, step, s.yr, staveHeight, yT, yB, buffer, runs, scores, lineThickness);
            if (s.b.score > 0) {
                s.b.code = kHeadKindNarrow;
                const int savedX = s.xr;
                const int second = s.b.box.left - 1;
                s.d =
                    testNarrowHeadLeftOf(second, step, s.yr, staveHeight, yT, yB, buffer, runs, scores, lineThickness);
                // The second flat must almost touch the first: with a first box 12 wide, the gap
                // may be 3 columns at most.
                bool narrowPair = s.d.score > 0 && s.b.box.left - s.d.box.right <= s.b.box.width() / 4;
                if (!narrowPair) {
                    s.d = testHeadLeftOf(second, step, s.yr, staveHeight, yT, yB, buffer, runs, scores, lineThickness);
                    if (s.d.score <= 0 || s.b.box.left - s.d.box.right > s.b.box.width() / 4) s.d = {};
                }
                if (narrowPair) {
                    s.b = {unionShortRects(s.b.box, s.d.box), kHeadKindNarrowPair, std::max(s.b.score, s.d.score)};
                } else if (s.d.score > 0) {
                    // A wide sign just left of a flat is joined to it: the kind stays flat, the
                    // box covers both and the score is their average.
                    s.b = {unionShortRects(s.b.box, s.d.box), kHeadKindNarrow, (s.b.score + s.d.score) / 2};
                } else {
                    s.xr = savedX;
                }
            }
            // The reading that counts.
            if (s.a.score > 0 && (s.a.code == kHeadKindPlain || s.a.code == kHeadKindPlainSecond) && s.b.score > 0) {
                // A flat has no stroke running on below its bowl. With the narrow box 24 high and
                // ending at 60, and the wide one ending at 66, the band covers rows 54 to 65; a
                // column with 9 black rows there drops the narrow reading.
                const Rect band{std::min(s.a.box.left, s.b.box.left), s.b.box.bottom - s.b.box.height() / 4,
                                std::max(s.a.box.right, s.b.box.right), s.a.box.bottom};
                const std::vector<int> cols = band.isEmpty() ? std::vector<int>{} : page::columnCounts(band, runs);
                for (int v : cols)
                    if (4 * v >= 3 * band.height()) s.b.score = 0;
            }
            // A round sign wins whatever the other scores are; a narrow one must beat the wide one
            // outright.
            if (s.c.score > 0) s.a = s.c;
            else if (s.b.score > s.a.score) s.a = s.b;
            if (s.a.score > 0 && (s.a.box.left + s.a.box.right) / 2 < fromX) s.a = {};  // a sign of the key
            if (s.a.score > 0) changed = true;
        }
        // Overlapping readings: the lower score loses and searches again beside the winner.
        for (int i = 0; i < count; ++i)
            for (int j = i + 1; j < count; ++j) {
                State& p = st[std::size_t(i)];
                State& q = st[std::size_t(j)];
                // The share is measured against the area of the first head's box, and exactly half
                // is still accepted.
                if (p.a.score <= 0 || q.a.score <= 0 || rectOverlapPerMille(p.a.box, q.a.box) <= 500) continue;
                bool iLoses;
                if (p.a.score != q.a.score) iLoses = p.a.score < q.a.score;
                else {
                    const std::vector<int> cp = page::columnCounts(page::clipToPage(p.a.box, runs), runs);
                    const std::vector<int> cq = page::columnCounts(page::clipToPage(q.a.box, runs), runs);
                    const int mp = cp.empty() ? 0 : *std::max_element(cp.begin(), cp.end());
                    const int mq = cq.empty() ? 0 : *std::max_element(cq.begin(), cq.end());
                    // With equal scores the box with the taller column wins; if these are equal
                    // too, the later head keeps its reading.
                    iLoses = !(mq < mp);
                }
                State& loser = iLoses ? p : q;
                const State& winner = iLoses ? q : p;
                loser.a = {};
                loser.examine = true;
                // The next search for the loser starts at the left edge of the winning sign, so it
                // cannot find the same one again.
                loser.xr = winner.a.box.left;
                changed = true;
            }
        for (int i = 0; i < count; ++i) {
            const State& s = st[std::size_t(i)];
            for (int k = std::max(0, i - 2); k <= std::min(count - 1, i + 2); ++k) {
                if (k == i) continue;
                State& n = st[std::size_t(k)];
                // Only heads without a sign, at most two places away and fewer than six steps
                // apart, are moved. They take over a start further left from a head without a
                // sign, or step out of the way of a sign already found.
                if (n.a.score > 0 || std::abs(steps[std::size_t(k)] - steps[std::size_t(i)]) >= 6) continue;
                if (s.a.score <= 0 && n.xr > s.xr) {
                    n.xr = s.xr;
                    n.examine = true;
                } else if (s.a.score > 0 && n.xr >= s.a.box.left) {
                    n.xr = s.a.box.left - 1;
                    n.examine = true;
                }
            }
        }
    }
    if (passes) *passes = pass;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        const State& s = st[std::size_t(i)];
        if (s.a.score > 0) {
            boxes[std::size_t(i)] = s.a.box;
            // The steps may be replaced only now, since the passes above compare them between
            // heads.
            steps[std::size_t(i)] = s.a.code;
            any = true;
        } else {
            steps[std::size_t(i)] = 0;
        }
    }
    return any;
}

}  // namespace recognition::notes
