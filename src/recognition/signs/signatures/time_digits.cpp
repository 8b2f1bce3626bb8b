#include "recognition/signs/signatures/time_digits.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <vector>

#include "recognition/page/page_view.h"
#include "recognition/page/run_primitives.h"

namespace recognition::signs {

using page::rowRunAt;
using page::RunSpan;

int rangeMean(const Profile& p, int a, int b) {
    if (a >= b) return 0;
    long sum = 0;
    for (int i = a; i <= b; ++i) sum += p[i];
    const long n = b - a + 1;
    return int((sum + n / 2) / n);
}

RangeExtreme rangeMinimum(const Profile& p, int a, int b) {
    RangeExtreme r{p[a], a};
    for (int i = a + 1; i <= b; ++i)
        if (p[i] < r.value) r = {p[i], i};
    return r;
}

RangeExtreme rangeMaximum(const Profile& p, int a, int b) {
    RangeExtreme r{p[a], a};
    for (int i = a + 1; i <= b; ++i)
        if (p[i] > r.value) r = {p[i], i};
    return r;
}

namespace {

// Both lists end with -1, as the numbers a time signature may print.
constexpr short kNumerators[] = {1, 2, 3, 4, 5, 6, 8, 9, 12, -1};
constexpr short kDenominators[] = {2, 4, 8, 16, -1};

bool isInShortList(int v, const short* list) {
    for (; *list != -1; ++list)
        if (*list == v) return true;
    return false;
}

bool black(int x, int y, const SignPage& page) { return isBlack(x, y, page.runs); }

}  // namespace

bool acceptedNumerator(int n) { return isInShortList(n, kNumerators); }
bool acceptedDenominator(int n) { return isInShortList(n, kDenominators); }

namespace {

// One row of a hole: the white run and the walls beside it (start, end exclusive; start = end
// where the side has no wall in the box).
struct HoleRow {
    int leftStart = 0, leftEnd = 0, rightStart = 0, rightEnd = 0;
    bool hasLeft() const { return leftEnd > leftStart; }
    bool hasRight() const { return rightEnd > rightStart; }
};

// The middle of a white run, taken inside the box's columns.
int middleIn(const RunSpan& r, int x0, int x1) { return (std::max(r.start, x0) + std::min(r.end, x1)) / 2; }

}  // namespace

int loopAnalysis(const Rect& half, int startRow, bool upper, const SignPage& page) {
    const int x0 = half.left, x1 = half.right, h = half.bottom - half.top;
    if (x1 - x0 < 3 || h < 4) return kLoopNone;
    const page::PageRuns& runs = page.runs;
    // 1. The hole's column halfway up the half.
    const int xc = (x0 + x1) / 2, yq = startRow - h / 2;
    int col = xc;
    const RunSpan at = rowRunAt(xc, yq, runs);
    if (at.black) {
        if (at.start <= x0 + 1 && at.end >= x1) return kLoopNone;
        const RunSpan left = rowRunAt(at.start - 1, yq, runs);
        const RunSpan right = rowRunAt(at.end, yq, runs);
        if (at.start > 0 && !left.black && left.start > x0)
            col = (left.start + left.end) / 2;
        else if (!right.black && right.end < x1)
            col = (right.start + right.end) / 2;
        else
            return kLoopNone;
    }
    // 2. Up from the start row through white (at most h/4 rows), then through the stroke under
    // the hole; then up the hole to its top, following the middle of its white run.
    int y = startRow, whites = 0;
    while (whites < h / 4 && !black(col, y, page)) --y, ++whites;
    if (!black(col, y, page)) y = startRow;
    const int lowest = half.top - 2 * h;
    std::vector<HoleRow> rows;
    int clipped = 0, open = 0;
    const int minRows = std::max(3, h / 5);
    for (;;) {
        while (y > lowest && black(col, y, page)) --y;
        if (y <= lowest) return kLoopNone;
        open = 0;
        while (y > lowest) {
            const RunSpan w = rowRunAt(col, y, runs);
            if (w.black) break;
            if (w.start < x0) open |= kLoopOpenLeft;
            if (w.end > x1) open |= kLoopOpenRight;
            // Where the white runs out of the box above the middle line (the mouth of a six's
            // hook), its middle lies under the hook's ball: the walk keeps its column there, or it
            // takes the ball's bottom for the hole's top and loses the hole of a bold six.
            if (!upper || (w.start >= x0 && w.end <= x1)) col = middleIn(w, x0, x1);
            --y;
        }
        if (y <= lowest) return kLoopNone;
        // 3. Down from the row under the top to the half's bottom, recording the walls of each row.
        rows.clear();
        clipped = 0;
        int c = col;
        for (int r = y + 1; r < half.bottom && rows.size() < 128; ++r) {
            const RunSpan w = rowRunAt(c, r, runs);
            if (w.black) break;
            if (w.start <= x0) open |= kLoopOpenLeft;
            if (w.end >= x1) open |= kLoopOpenRight;
            HoleRow row;
            // The wall left of the hole: its black run, and the one beyond it when the white
            // between them stays inside the box (a wall drawn as two strokes).
            if (w.start > x0) {
                const RunSpan b = rowRunAt(w.start - 1, r, runs);
                int s = b.start;
                if (s > 0) {
                    const RunSpan gap = rowRunAt(s - 1, r, runs);
                    if (!gap.black && gap.start > x0 && gap.start > 0) s = rowRunAt(gap.start - 1, r, runs).start;
                }
                if (s < x0) s = x0, ++clipped;
                row.leftStart = s, row.leftEnd = w.start;
            }
            if (w.end < x1) {
                const RunSpan b = rowRunAt(w.end, r, runs);
                int e = b.end;
                const RunSpan gap = rowRunAt(e, r, runs);
                if (!gap.black && gap.end < x1) e = rowRunAt(gap.end, r, runs).end;
                if (e > x1) e = x1, ++clipped;
                row.rightStart = w.end, row.rightEnd = e;
            }
            rows.push_back(row);
            c = middleIn(w, x0, x1);
        }
        // A sliver of white where a stroke meets a stave line or crosses another stroke is no
        // hole: a digit's holes fill a fifth of its half or more. The search goes on above it
        // while inside the half.
        if (int(rows.size()) > minRows || y <= half.top) break;
    }
    const int n = int(rows.size());
    if (n <= minRows || n <= clipped) return kLoopNone;
    // 4. The walls' widths over the half of the rows nearer the digit's middle line: the thinner
    // side gets code 2.
    const int from = upper ? std::max(0, n / 2 - 1) : 0, to = upper ? n - 1 : std::min(n - 1, n / 2 + 1);
    long sumL = 0, sumR = 0;
    int cntL = 0, cntR = 0, minL = 1 << 20, minR = 1 << 20;
    for (int i = from; i <= to; ++i) {
        const HoleRow& row = rows[std::size_t(i)];
        if (row.hasLeft()) {
            const int wl = row.leftEnd - row.leftStart;
            sumL += wl, ++cntL, minL = std::min(minL, wl);
        }
        if (row.hasRight()) {
            const int wr = row.rightEnd - row.rightStart;
            sumR += wr, ++cntR, minR = std::min(minR, wr);
        }
    }
    const int aL = cntL ? int((sumL + cntL / 2) / cntL) : 0, aR = cntR ? int((sumR + cntR / 2) / cntR) : 0;
    if (!cntL) minL = 0;
    if (!cntR) minR = 0;
    const int d = std::max(2, ((aL + aR) / 2 + 1) / 3);
    int thin = 0;
    if (minL < minR - d || aL <= aR - d)
        thin = kLoopThinLeft;
    else if (minR < minL - d || aR <= aL - d)
        thin = kLoopThinRight;
    // The walls bulge around the hole: going towards its middle row, their edges move away from it.
    int good = 0, bad = 0;
    const int mid = n / 2;
    auto compare = [&](int from, int to, bool leftWall) {
        if (from == to) return;
        (to > from) == !leftWall ? ++good : ++bad;
    };
    for (int i = 0; i < n; ++i) {
        if (i == mid) continue;
        const HoleRow& a = rows[std::size_t(i)];
        const HoleRow& b = rows[std::size_t(i < mid ? i + 1 : i - 1)];
        if (a.hasLeft() && b.hasLeft()) compare(a.leftStart, b.leftStart, true), compare(a.leftEnd, b.leftEnd, true);
        if (a.hasRight() && b.hasRight())
            compare(a.rightStart, b.rightStart, false), compare(a.rightEnd, b.rightEnd, false);
    }
    if (bad > good) return kLoopNone;
    return open | thin;
}

int loopDigit(const Rect& box, bool& flag, const SignPage& page) {
    flag = false;
    const int mid = (box.top + box.bottom) / 2;
    const int c = loopAnalysis({box.left, box.top, box.right, mid}, mid - 1, true, page);
    if (c == kLoopNone) return 0;
    const int d = loopAnalysis({box.left, mid + 1, box.right, box.bottom}, box.bottom - 1, false, page);
    if (d == kLoopNone) return 0;
    const int cl = (c >> 8) & 3, cr = c & 3, dl = (d >> 8) & 3, dr = d & 3;
    if (cl != 0 && dl != 0 && cr == 0 && dr == 0) {
        flag = cl == 3 && dl == 3;
        return 3;
    }
    if (cl == 3 && dl == 0 && cr == 0 && dr == 0) return 3;
    if (c == 0 && d == 0) {
        flag = true;
        return 8;
    }
    if (cr == 2 && dl == 2 && cl == 0 && dr == 0) return 8;
    if (cr != 0 && cl != 3 && dr != 3 && dl != 3) {
        flag = cr == 3;
        return 6;
    }
    if (dl == 0 || dr != 0 || c != 0) return 0;
    flag = dl == 3;
    return 9;
}

bool descendingLeftEdge(const Rect& box, int ym, const SignPage& page) {
    int falls = 0, rises = 0, previous = 0, recorded = 0;
    for (int y = ym + 2; y < box.bottom && recorded < 128; ++y) {
        int offset;
        if (black(box.left, y, page)) {
            if (!recorded) continue;  // a first value comes from the edge's own ink
            offset = 0;
        } else {
            const RunSpan w = rowRunAt(box.left, y, page.runs);
            if (w.end >= box.right) continue;
            offset = w.end - box.left;
        }
        if (recorded) {
            if (offset < previous) ++falls;
            if (offset > previous) ++rises;
        }
        previous = offset;
        ++recorded;
    }
    return falls >= rises + 2;
}

int fiveShape(const Rect& box, const SignPage& page) {
    const int D = box.bottom - box.top;
    const int col = (box.left + box.right + 1) / 2 - 1, at = box.top + (D + 2) / 4;
    bool openRight = false;
    for (int y = at - 2; y <= at + 2 && !openRight; ++y) {
        const RunSpan w = rowRunAt(col, y, page.runs);
        openRight = !w.black && w.start > box.left && w.end > box.right;
    }
    if (!openRight) return 0;
    const int d = loopAnalysis({box.left, (box.top + box.bottom) / 2 + 1, box.right, box.bottom}, box.bottom - 1, false, page);
    if (d == kLoopNone || ((d >> 8) & 3) == 0 || (d & 3) != 0) return 0;
    return 5;
}

int fourShape(const Rect& box, int ym, const SignPage& page) {
    const int x0 = box.left, x1 = box.right, W = x1 - x0, D = box.bottom - box.top;
    const page::PageRuns& runs = page.runs;
    // 1. The start: the top row whose white at the right edge reaches furthest left (the apex).
    int s = -1, reach = x1;
    for (int y = box.top; y <= box.top + (D + 5) / 10 && y < box.bottom; ++y) {
        const RunSpan w = rowRunAt(x1 - 1, y, runs);
        const int from = w.black ? x1 : std::max(w.start, x0);
        if (from < reach) reach = from, s = y;
    }
    if (s < 0) return 0;
    // 2. Down to the middle line the two outlines of the diagonal: its left edge (the first ink
    // from the left) and its inner edge (the right end of the first ink run), followed while the
    // inner edge moves less than a quarter of the width from one row to the next.
    std::vector<int> outer, inner;
    int previousInner = -1;
    for (int y = s; y < ym && int(outer.size()) < 128; ++y) {
        const RunSpan first = rowRunAt(x0, y, runs);
        const RunSpan ink = first.black ? first : rowRunAt(first.end, y, runs);
        if (!ink.black || ink.start >= x1) continue;
        const int left = std::max(ink.start, x0), right = std::min(ink.end, x1);
        if (previousInner >= 0 && std::abs(right - previousInner) >= (W + 2) / 4) break;
        outer.push_back(left);
        inner.push_back(right);
        previousInner = right;
    }
    const int n = int(outer.size());
    int good = 0, bad = 0;
    for (int i = 1; i < n; ++i)
        for (const std::vector<int>* e : {&outer, &inner}) {
            const int now = (*e)[std::size_t(i)], before = (*e)[std::size_t(i - 1)];
            if (now > before) ++good;
            if (now < before) ++bad;
        }
    if (bad > (n + 4) / 8 && good < (n + 2) / 4 && bad >= good + std::max(2, (n + 8) / 16)) return 4;
    return 0;
}

namespace {

bool inTwoRange(int v, int W) { return (W + 4) / 8 < v && v <= (3 * W + 2) / 4; }

// A rise after a fall among entries a..b.
bool riseAfterFall(const Profile& p, int a, int b) {
    bool fell = false;
    for (int i = a + 1; i <= b; ++i) {
        if (p[i] < p[i - 1]) fell = true;
        else if (p[i] > p[i - 1] && fell) return true;
    }
    return false;
}

}  // namespace

int classifyDigit(const Rect& box, int ym, const SignPage& page) {
    const int x0 = box.left, y0 = box.top, x1 = box.right, y1 = box.bottom;
    const int W = x1 - x0, D = y1 - y0, W2 = W / 2, xm = (x0 + x1) / 2, b = ym - y0;
    if (W <= 0 || D <= 0) return 0;
    const page::PageRuns& runs = page.runs;
    const Rect LH{x0, y0, xm, y1}, RH{xm, y0, x1, y1}, LQ{x0, y0, (x0 + xm) / 2, y1};
    const Rect RQ{(xm + x1) / 2, y0, x1, y1}, LoH{x0, (y0 + y1) / 2, x1, y1};
    const Profile rh = rowProfile(RH, runs), lh = rowProfile(LH, runs), all = rowProfile(box, runs);
    const Profile lq = rowProfile(LQ, runs), cols = columnProfile(box, runs);

    // 1. A two: closed at the top right and along the bottom, open at the right below the middle
    // line, its diagonal running down to the left.
    bool two = rangeMean(rh, 0, (D + 2) / 4) > (W2 + 4) / 8 && rangeMean(rh, (7 * D + 4) / 8, D - 1) > (W2 + 2) / 4 &&
               rangeMinimum(rh, b + D / 64, (7 * D + 4) / 8).value <= (3 * W2 + 4) / 8;
    two = two && rangeMean(all, (3 * D + 2) / 4, D - 1) >= (3 * W + 4) / 8;
    two = two && rangeMean(lh, 1, (D + 2) / 4) >= (W2 + 2) / 4 && rangeMean(lh, (3 * D + 2) / 4, D - 2) >= (W2 + 2) / 4 - 1;
    if (two) {
        const Profile lo = columnProfile(LoH, runs);
        two = lo.max - rangeMean(lo, W / 4, 3 * W / 4) <= 2 * (D / 2) / 5;
    }
    if (two && descendingLeftEdge(box, ym, page)) return 2;

    // 2. The loops: two tall strokes at the sides with lower columns between them.
    bool loops = false;
    {
        int full = 0;
        for (int i = 0; i < W; ++i) full += cols[i] == D;
        const RangeExtreme g1 = rangeMaximum(cols, 0, W / 2), g2 = rangeMaximum(cols, W / 2 + 1, W - 1);
        const int g = std::min(g1.value, g2.value), l = rangeMinimum(cols, g1.index, g2.index).value;
        loops = full <= (2 * W + 2) / 5 + 1 && cols.max >= (4 * D + 2) / 5 && cols.max - g <= (2 * D + 2) / 5 &&
                g - l >= (3 * D + 5) / 10;
    }
    loops = loops && rangeMean(rh, 2, b - 2) >= (W2 + 2) / 4 && rangeMean(rh, b + 2, D - 2) >= (W2 + 2) / 4 &&
            rangeMean(rh, (3 * D + 2) / 4, D - 2) > (W2 + 4) / 8;
    if (loops) {
        const int q1 = (D + 2) / 4, q3 = (3 * D + 2) / 4;
        const bool m = rangeMinimum(rh, D / 4, b).value <= (W2 + 2) / 5;
        const Profile rq = rowProfile(RQ, runs);
        // A nine: its right quarter solid down the middle. (A single bump in the third quarter,
        // which would tell a three's middle stroke, is no test: a nine's bowl meets its stem
        // there in one bump as well.)
        const bool r = W / 4 - rangeMinimum(rq, q1, q3).value <= (rh.mean + 1) / 2;
        const bool c = rangeMinimum(lh, q1, q3).value > (W2 + 4) / 8;
        const bool w = riseAfterFall(lq, q1, q3);
        if (rangeMean(lh, 2, q1) >= (W2 + 2) / 4 && rangeMean(lh, q3, D - 2) >= (W2 + 2) / 4) {
            bool flag = false;
            int t = loopDigit(box, flag, page);
            if (t == 6) {
                if (m) return 6;
                t = flag ? 0 : 8;
            }
            if (t == 8) return c ? (w ? 8 : 6) : 3;
            if (t == 9) return r ? 9 : 3;
            if (t == 3) return 3;
        }
    }

    // 3. A five: a stroke at the left above the middle line and one below it, low in the box.
    {
        const bool thinLeft = std::min(rangeMinimum(lh, D / 4, b).value, rangeMinimum(lh, b, (3 * D + 2) / 4).value) <=
                              (3 * W2 + 4) / 8;
        const bool five = thinLeft && rangeMaximum(lh, D / 8, b - D / 8).index <= (3 * D + 4) / 8 &&
                          rangeMaximum(lh, b + D / 8, (7 * D + 4) / 8).index >= (5 * D + 4) / 8 &&
                          rangeMinimum(rh, D / 4, b - D / 64).value <= (W2 + 2) / 4;
        if (five && fiveShape(box, page) == 5) return 5;
    }

    // 4. A four or a one: nothing at the top left, a tall stroke.
    if (rangeMean(lq, (D + 4) / 8, b / 2) > (W / 4 + 1) / 2) return 0;
    if (cols.max < (3 * D + 2) / 4) return 0;
    {
        const int e = (D + 4) / 8, f = b + e, g = D - e - 1;
        const bool barRows = rangeMean(all, f, g) >= (D + 2) / 4 || rangeMean(all, b, f - 1) >= (D + 1) / 2;
        const bool foot = inTwoRange(rangeMean(all, 7 * D / 8, 11 * D / 12), W) ||
                          inTwoRange(rangeMean(all, 5 * D / 6, 7 * D / 8), W) ||
                          inTwoRange(rangeMinimum(all, D - 5, D - 1).value, W);
        if (barRows && foot && rangeMaximum(all, f, g).value >= (5 * W + 4) / 9) return fourShape(box, ym, page);
    }
    const int e = (D + 5) / 10;
    const int f1 = rangeMean(all, e, b - e), f2 = rangeMean(all, b + e, D - e - 1);
    const int spread = rangeMaximum(all, b + e, D - e - 1).value - rangeMinimum(all, b + e, D - e - 1).value;
    if (f1 >= (D + 4) / 8 && f2 >= (D + 4) / 8 && f2 + page.unit / 2 < f1 && spread <= W / 8) return 1;
    return 0;
}

Rect trimDigitRows(const Rect& box, const SignPage& page) {
    const int D = box.bottom - box.top, xm = (box.left + box.right) / 2;
    if (D <= 0 || box.right <= box.left) return box;
    auto fullLine = [&](int y) {
        const RunSpan r = rowRunAt(xm, y, page.runs);
        return r.black && r.start <= box.left && r.end >= box.right;
    };
    auto white = [&](int y) { return page::blackCountInSpan(box.left, box.right, page::rowRecordAt(y, page.runs)) == 0; };
    // From one end inwards: stave-line rows, one more when the line ended in a partial row, then
    // white rows.
    auto skipped = [&](int from, int step) {
        int y = from, lines = 0;
        while (lines < (D + 5) / 10 && fullLine(y)) y += step, ++lines;
        if (lines > 0 && !fullLine(y)) y += step;
        while (std::abs(y - from) < D && white(y)) y += step;
        return std::abs(y - from);
    };
    const int top = skipped(box.top, 1), bottom = skipped(box.bottom - 1, -1);
    if (std::max(top, bottom) >= (D + 3) / 6 || top + bottom >= D) return box;
    return {box.left, box.top + top, box.right, box.bottom - bottom};
}

Rect trimDigitColumns(const Rect& box, const SignPage& page) {
    const int W = box.right - box.left, D = box.bottom - box.top;
    if (W <= 0 || D <= 0) return box;
    const int g = (D + 4) / 8, middle = (box.top + box.bottom) / 2;
    const int yA = box.top + D / 4, yB = box.bottom - D / 4;
    auto empty = [&](int x) {
        const page::RunSpan a = page::columnRunAt(x, yA, page.runs);
        const page::RunSpan b = page::columnRunAt(x, yB, page.runs);
        const bool upper = !a.black && a.start < box.top + g && a.end > middle - g;
        const bool lower = !b.black && b.start < middle + g && b.end > box.bottom - g;
        return upper && lower;
    };
    // Each edge moves in over empty columns, or else out over columns holding ink.
    int left = box.left, right = box.right;
    while (left < right && empty(left)) ++left;
    if (left == box.left)
        while (left > 0 && box.left - left < D && !empty(left - 1)) --left;
    while (right > left && empty(right - 1)) --right;
    if (right == box.right)
        while (right < page.width() && right - box.right < D && !empty(right)) ++right;
    const int grown = (box.left - left) + (right - box.right);
    if (right - left <= 0) return box;
    if (std::abs(grown) <= (W + 2) / 5 || (grown > 0 && right - left < D)) return {left, box.top, right, box.bottom};
    return box;
}

Rect trimToInkColumns(const Rect& box, int ym, const SignPage& page) {
    const int D = box.bottom - box.top, margin = (D + 5) / 10;
    int first = box.right, last = box.left - 1;
    for (int y = box.top + margin + 1; y < box.bottom - margin - 1; ++y) {
        if (std::abs(y - ym) <= margin) continue;
        const RunSpan l = rowRunAt(box.left, y, page.runs);
        if (!l.black && l.end < box.right) first = std::min(first, l.end);
        const RunSpan r = rowRunAt(box.right - 1, y, page.runs);
        if (!r.black && r.start > box.left) last = std::max(last, r.start - 1);
    }
    if (first > last) return box;
    return {first, box.top, last + 1, box.bottom};
}

int digitValue(const Rect& in, int middleLine, const SignPage& page) {
    Rect box = in;
    int W = box.right - box.left, D = box.bottom - box.top;
    if (W <= 0 || D <= 0) return 0;
    // A wide box: its ink only (the whole box when it has none beside the edges).
    if (D * 115 <= W * 100) {
        box = trimToInkColumns(box, middleLine, page);
        W = box.right - box.left, D = box.bottom - box.top;
    }
    if (D * 115 >= W * 100) return classifyDigit(box, middleLine, page);
    // A one and a digit: a tall stroke in the first third, then a gap, then the digit.
    const Profile p = columnProfile(box, page.runs);
    const int f = (W + 1) / 3;
    const RangeExtreme g = rangeMaximum(p, 0, f);
    if (g.value < (4 * D + 2) / 5) return 0;
    const RangeExtreme k = rangeMinimum(p, g.index, g.index + f);
    if (k.value > D / 2) return 0;
    const Rect rest{box.left + k.index, box.top, box.right, box.bottom};
    if (D * 115 <= (rest.right - rest.left) * 100) return 0;
    const int d = classifyDigit(rest, middleLine, page);
    return d < 1 ? 0 : 10 + d;
}

namespace {

// The halves of a box whose averaged line heights are `lines`, each trimmed.
DigitHalves splitAt(const Rect& box, const std::array<int, 5>& lines, const SignPage& page) {
    DigitHalves h;
    h.lines = lines;
    const int L3 = lines[2];
    h.upper = trimDigitRows(trimDigitColumns({box.left, box.top, box.right, L3 + 1}, page), page);
    h.lower = trimDigitRows(trimDigitColumns({box.left, L3, box.right, box.bottom}, page), page);
    return h;
}

struct DigitPair {
    int upper = 0, lower = 0;  // 0: not read as a usual number
};

DigitPair readPair(const Rect& box, const std::array<int, 5>& lines, const SignPage& page) {
    const DigitHalves h = splitAt(box, lines, page);
    const std::array<int, 5>& L = h.lines;
    DigitPair p{digitValue(h.upper, L[1], page), digitValue(h.lower, L[3], page)};
    if (!acceptedNumerator(p.upper)) p.upper = 0;
    if (p.lower == 3 || p.lower == 6) p.lower = 8;
    if (!acceptedDenominator(p.lower)) p.lower = 0;
    return p;
}

// The page's ink around `region`, every black run of a row widened (`by` 1) or narrowed (`by` -1)
// by one pixel at each end, as a page of its own whose origin is the region's top left corner. A
// run of two pixels or fewer is not narrowed: a hairline stays.
std::optional<page::PageRuns> reweightedInk(const Rect& region, int by, const page::PageRuns& runs) {
    const int w = region.right - region.left, h = region.bottom - region.top;
    if (w <= 0 || h <= 0) return std::nullopt;
    const int stride = (w + 7) / 8;
    std::vector<std::uint8_t> bits(std::size_t(stride) * std::size_t(h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = region.left; x < region.right;) {
            const RunSpan r = rowRunAt(x, region.top + y, runs);
            if (r.black) {
                const int grow = r.end - r.start > 2 || by > 0 ? by : 0;
                for (int b = std::max(region.left, r.start - grow); b < std::min(region.right, r.end + grow); ++b)
                    bits[std::size_t(y * stride + (b - region.left) / 8)] |= std::uint8_t(0x80 >> ((b - region.left) % 8));
            }
            x = std::max(x + 1, r.end);
        }
    page::PageView view;
    view.bits = bits.data(), view.width = w, view.height = h, view.strideBytes = stride;
    view.dpi = runs.units.pageDpi;
    page::PageRunsResult built = page::buildPageRuns(view);
    if (!built.runs) return std::nullopt;
    built.runs->units = runs.units;
    return std::move(built.runs);
}

}  // namespace

DigitHalves splitTimeSignatureBox(const Rect& box, const page::StaveGeometry& stave, const SignPage& page) {
    const std::array<int, 5> a = linesAt(stave, box.left), b = linesAt(stave, box.right - 1);
    std::array<int, 5> lines{};
    for (std::size_t k = 0; k < 5; ++k) lines[k] = (a[k] + b[k]) / 2;
    return splitAt(box, lines, page);
}

int readTimeSignatureDigits(const Rect& box, const page::StaveGeometry& stave, const SignPage& page) {
    const DigitHalves h = splitTimeSignatureBox(box, stave, page);
    DigitPair read = readPair(box, h.lines, page);
    if (read.upper && read.lower) return read.upper * 256 + read.lower;
    // The digit tests measure strokes of the engraved weight: a stroke of thin print fills too
    // little of a half or quarter of the box (a thin eight's lower bow misses a quarter of the
    // half width by a pixel), and the bowls of bold print (a heavy face, a thickened copy) close
    // their holes to slits the loop following loses. Such print is read again with every stroke
    // a pixel wider each side, then a pixel narrower; each number is taken from the first weight
    // that reads it.
    const int staveHeight = h.lines[4] - h.lines[0];
    const Rect region = page::clipToPage({box.left - staveHeight / 2, box.top - staveHeight / 4,
                                          box.right + staveHeight / 2, box.bottom + staveHeight / 4},
                                         page.runs);
    std::array<int, 5> lines = h.lines;
    for (int& y : lines) y -= region.top;
    Rect moved = box;
    moved.offset(-region.left, -region.top);
    for (const int by : {1, -1}) {
        const std::optional<page::PageRuns> ink = reweightedInk(region, by, page.runs);
        if (!ink) continue;
        const DigitPair again = readPair(moved, lines, SignPage{*ink, page.unit});
        if (!read.upper) read.upper = again.upper;
        if (!read.lower) read.lower = again.lower;
        if (read.upper && read.lower) return read.upper * 256 + read.lower;
    }
    return 0;
}

}  // namespace recognition::signs
