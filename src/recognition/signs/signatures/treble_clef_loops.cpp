/*
 * Measures how far a glyph has the curved parts of a treble clef, by following strokes and the
 * white between them down the page's horizontal runs. One function follows a hole that opens near
 * the top, one a stroke through the upper part that should drift left on its way down, and one
 * compares the two sides of the lower bowl with a pair of circles. They share no state and can be
 * called in any order; each gathers evidence for and against and divides it by the glyph's height
 * or width, so that sizes compare. Rows that belong to stave lines are passed over, because their
 * ink would join separate strokes into one run.
 */
#include "recognition/signs/signatures/treble_clef_loops.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/page/run_primitives.h"

namespace recognition::signs {

using page::rowRunAt;
using page::RunSpan;

// First looks for the row where a hole opens between two strokes, then follows that hole down,
// counting rows that keep it against rows that lose it. An empty glyph gives 0; a glyph with no
// usable hole gives 1/gh, small but not zero.
double trebleSpiralHole(const TrebleGlyph& g, const page::PageRuns& runs) {
    const int gw = g.width(), gh = g.height();
    if (gw <= 0 || gh <= 0) return 0;
    int hole = -1, start = -1;
    bool previousEmpty = false;
    for (int y = g.top; y < g.bottom && start < 0; ++y) {
        if (g.lineRow(y)) continue;
        int x = g.boxLeft + 1;
        const RunSpan first = rowRunAt(x, y, runs);
        if (!first.black && first.end >= g.gx1) {
            previousEmpty = true;
            continue;
        }
        // Runs ending left of gx1: margin, left stroke, hole, right stroke, ...
        int counted = 0, candidateAt = 0;
        // Run ends are exclusive, so r.end is the first column of the next run. If the walk starts
        // on white, the hole is run 3 and its right stroke run 4; if it starts on ink, they are
        // runs 4 and 5, hence the two totals asked for below.
        for (int k = 0; k < 6; ++k) {
            const RunSpan r = rowRunAt(x, y, runs);
            if (r.end >= g.gx1 || r.end <= x) break;
            ++counted;
            if (!r.black && (counted == 3 || counted == 4)) {
                if (r.length() <= (gw + 2) / 3) {
                    hole = (r.start + r.end) / 2;
                    candidateAt = counted;
                } else {
                    // A gap wider than a third of the glyph is no hole. Stepping back by two makes
                    // it count as the white before the next stroke, so the search goes on to the
                    // right with the same parity.
                    counted -= 2;
                }
            }
            x = r.end;
        }
        // The row straight after an empty one cannot be the start, even if its runs fit.
        if (counted >= (candidateAt == 4 ? 5 : 4) && !previousEmpty) start = y;
        previousEmpty = false;
    }
    // The hole has to lie right of the glyph's middle and open within about the top quarter of its
    // height.
    if (start < 0 || hole <= (g.gx0 + g.gx1) / 2 || start - g.top > (gh + 2) / 4) return 1.0 / gh;
    int holeRows = 0, misses = 0, missesInARow = 0;
    bool afterLine = false;
    for (int y = start + 1; y < g.bottom; ++y) {
        if (g.lineRow(y)) {
            afterLine = true;
            continue;
        }
        const RunSpan r = rowRunAt(hole, y, runs);
        if (!r.black && r.start > g.gx0 && r.end < g.gx1) {
            ++holeRows;
            // Re-centring on each row lets the column follow a hole that slants or curves.
            hole = (r.start + r.end) / 2;
            missesInARow = 0;
        } else {
            ++misses;
            // A stave line can close the hole for a row and shift the stroke beside it.
            if (r.black && afterLine && hole - r.start < 3 && r.start > 0) {
                const RunSpan gap = rowRunAt(r.start - 1, y, runs);
                if (!gap.black && gap.start > g.gx0) hole = (gap.start + gap.end) / 2;
            }
            if (++missesInARow == 3) break;
        }
        afterLine = false;
    }
    // The 1 stands for the start row, and the 3 offsets the three misses that end a normal run.
    // With gh 80, 20 hole rows and just those 3 misses, the result is 21/80.
    return double(1 + holeRows - misses + 3) / gh;
}

// Finds a stroke near the right side, then checks row by row that its middle moves left. The
// result is negative when more rows speak against it than for it.
double trebleUpperLoopStroke(const TrebleGlyph& g, const page::PageRuns& runs) {
    const int gw = g.width(), gh = g.height();
    if (gw <= 0 || gh <= 0) return 0;
    const int from = std::max(g.boxTop + (g.boxBottom - g.boxTop) / 8 - 1, g.top + (gh + 3) / 6 + 1);
    const int to = g.top + (2 * gh) / 3;
    const int middle = (g.gx0 + g.gx1) / 2;
    int good = 0, bad = 0, t = -1, lastPlain = from - 1;
    bool ranToEnd = true;
    for (int y = from; y < to; ++y) {
        if (g.lineRow(y)) {
            // The stroke can't be seen inside a stave line, so its expected column moves left by
            // one on every even row, about half a column per row.
            if (t >= 0 && y % 2 == 0) --t;
            continue;
        }
        // Is 1 for neighbouring rows and grows by the number of stave line rows skipped, which
        // widens the jump allowed when the stroke has to be found again.
        const int sinceLast = y - lastPlain;
        lastPlain = y;
        if (t < 0) {
            RunSpan gap = rowRunAt(g.gx1 - 1, y, runs);
            if (gap.black) gap = rowRunAt(g.gx1 + 1, y, runs);
            bool found = false;
            // The stroke wanted is the ink directly left of the white at the glyph's right limit,
            // and it must reach at least the middle.
            if (!gap.black && gap.start > g.gx0) {
                const RunSpan stroke = rowRunAt(gap.start - 1, y, runs);
                if (stroke.black && stroke.start > g.gx0 && stroke.end >= middle) {
                    found = true;
                    t = (stroke.start + stroke.end) / 2;
                    if (stroke.start > g.gx1 - gw / 6) {
                        // The outer stroke at the right: the loop's own stroke is the next to the left.
                        RunSpan r = stroke, steps[4];
                        int n = 0;
                        while (n < 4) {
                            // Steps alternate white, black, white, black going left, so steps[1]
                            // is the next stroke. It is taken only if a further stroke exists
                            // beyond it that starts outside the glyph's left quarter.
                            r = rowRunAt(std::max(0, r.start - 1), y, runs);
                            steps[n++] = r;
                            if (r.start <= 0) break;
                        }
                        if (n == 4 && steps[3].start >= g.gx0 + gw / 4 && steps[1].black)
                            t = (steps[1].start + steps[1].end) / 2;
                    }
                    if (t < g.gx0 + (gw + 2) / 4) {
                        // A stroke this far left ends the search with a fixed score of 1/gw,
                        // whatever was counted before.
                        good = 0, bad = -1;
                        ranToEnd = false;
                        break;
                    }
                }
            }
            if (!found) ++bad;
            continue;
        }
        const RunSpan r = rowRunAt(t, y, runs);
        if (r.black) {
            if (r.start >= g.gx0 && r.end <= g.gx1) {
                const int mid = (r.start + r.end) / 2;
                // A run wider than about half the glyph is a merged blob, not a stroke; it counts
                // against, yet its middle is still followed.
                if (r.length() > (gw + 1) / 2 + 2) ++bad;
                else if (mid < t) ++good;
                else if (mid > t) ++bad;
                t = mid;
            }
        } else {
            const RunSpan left = r.start > 0 ? rowRunAt(r.start - 1, y, runs) : RunSpan{};
            if (left.black && t - left.end <= sinceLast + 1) t = (left.start + left.end) / 2;
            ++bad;
        }
    }
    // A long clean stroke earns a bonus. With gw 60, at least 8 good rows and fewer than 2 bad
    // ones add 3 to good.
    if (!(ranToEnd && bad >= 2) && good >= std::max(gw / 7, 7)) good += (gw + 10) / 20;
    return double(good - bad) / gw;
}

namespace {

// One row of a followed stroke: left is its first ink column, right the column after its last.
struct Edges {
    int row, left, right;  // -1 for a missing edge
};

// First and last ink column of row y between the glyph's limits.
bool inkSpan(const TrebleGlyph& g, int y, const page::PageRuns& runs, int& lft, int& rgt) {
    const RunSpan a = rowRunAt(g.gx0, y, runs);
    lft = a.black ? g.gx0 : a.end;
    const RunSpan b = rowRunAt(g.gx1 - 1, y, runs);
    rgt = b.black ? g.gx1 - 1 : b.start - 1;
    return lft < g.gx1 && rgt >= g.gx0 && lft <= rgt;
}

// The black run holding x, clipped to the glyph's limits.
bool clippedRun(const TrebleGlyph& g, int x, int y, const page::PageRuns& runs, int& s, int& e) {
    const RunSpan r = rowRunAt(x, y, runs);
    if (!r.black) return false;
    s = std::max(r.start, g.gx0);
    e = std::min(r.end, g.gx1);
    return s < e;
}

}  // namespace

// Takes the widest row of the lower half as the ring's diameter, follows both side strokes down
// from it until they join, and scores their edges against an outer and an inner circle. Returns
// nullopt when the shape can't be judged as a ring, which differs from a low or negative score.
std::optional<double> trebleLowerRing(const TrebleGlyph& g, const page::PageRuns& runs) {
    const int gw = g.width(), gh = g.height();
    if (gw <= 4 || gh <= 0) return std::nullopt;
    const int middle = (g.gx0 + g.gx1) / 2;
    // The widest row of the lower half.
    int best = -1, bestSpan = -1, tie = -1, previousRgt = 0;
    bool havePrevious = false;
    const int first = (g.top + g.bottom) / 2;
    for (int y = first; y < g.bottom; ++y) {
        if (g.lineRow(y)) continue;
        int lft = 0, rgt = 0;
        if (!inkSpan(g, y, runs, lft, rgt)) continue;
        const int span = rgt - lft;
        if (best < 0) {
            best = y, bestSpan = span;
        } else if (span > bestSpan) {
            // A wider row replaces the best only if its right edge has not jumped by gw/8 or more
            // since the last measured row, so ink that suddenly sticks out does not set the
            // diameter. The last row is exempt.
            if (y == g.bottom - 1 || (havePrevious && rgt - previousRgt < gw / 8)) best = y, bestSpan = span, tie = -1;
        } else if (span == bestSpan) {
            if (tie < 0) tie = best;
            best = y;
        }
        previousRgt = rgt;
        havePrevious = true;
    }
    if (best < 0) return std::nullopt;
    // With equally wide rows the middle one is used: ties from row 100 to row 105 give 103.
    int yw = tie >= 0 ? (tie + 1 + best) / 2 : best;
    if (g.lineRow(yw)) {
        const int base = yw;
        // Moves to the nearest row off the stave line, trying below before above at each distance.
        for (int d = 1; d < gh; ++d) {
            if (!g.lineRow(base + d)) {
                yw = base + d;
                break;
            }
            if (!g.lineRow(base - d)) {
                yw = base - d;
                break;
            }
        }
    }
    int lft = 0, rgt = 0;
    if (!inkSpan(g, yw, runs, lft, rgt)) return std::nullopt;
    int s = 0, e = 0, mL = 0, mR = 0;
    if (!clippedRun(g, lft, yw, runs, s, e)) return std::nullopt;
    mL = (s + e) / 2;
    if (!clippedRun(g, rgt, yw, runs, s, e)) return std::nullopt;
    mR = (s + e) / 2;
    const int q = (gw + 2) / 4;
    // Distances from each outer edge to the middle of its stroke, roughly half the stroke's
    // thickness. Very unequal sides are rejected here and on the next check.
    const int inL = mL - lft, inR = rgt - mR;
    if (rgt - lft < (3 * gw + 2) / 4 || std::abs(inL - inR) >= q) return std::nullopt;
    if (inL > 0 && inR > 0 && std::max(inL, inR) > 6 * std::min(inL, inR)) return std::nullopt;
    if (yw >= g.bottom - gh / 4) return std::nullopt;

    // The inner radius is the outer one less both half thicknesses. Edges at 10 and 70 with stroke
    // middles at 14 and 66 give r 30 and ri 52 - 60 + 30 = 22.
    const int cx = (lft + rgt) / 2, r = (rgt - lft + 1) / 2, ri = (mR - mL) - (rgt - lft) + r;
    std::vector<Edges> leftList, rightList;
    int good = 0, bad = 0, last = yw;
    bool met = false;
    int whites = 0;
    const int end = std::min({yw + (gw + 1) / 2 + 1, g.boxBottom, g.bottom});
    for (int y = yw; y < end; ++y) {
        if (g.lineRow(y)) continue;
        last = y;
        if (!met) {
            bool leftFound = false;
            int wl = 0;
            RunSpan a = rowRunAt(mL, y, runs);
            // As the ring closes, its sides curve inwards, so when the old column is white the
            // next run towards the middle is tried.
            if (!a.black && a.end < middle) a = rowRunAt(a.end, y, runs);
            if (a.black && clippedRun(g, a.start, y, runs, s, e)) {
                leftList.push_back({y, s, e});
                mL = (s + e) / 2;
                leftFound = true;
                wl = e - s;
            } else {
                ++bad;
            }
            RunSpan b = rowRunAt(mR, y, runs);
            if (!b.black && b.start > middle && b.start > 0) b = rowRunAt(b.start - 1, y, runs);
            if (b.black && clippedRun(g, b.start, y, runs, s, e)) {
                rightList.push_back({y, s, e});
                mR = (s + e) / 2;
                if (leftFound && std::abs((e - s) - wl) > q) ++bad;
            } else if (!leftFound) {
                // Both sides are lost: the miss just counted for the left is taken back and the
                // trace ends, so this row costs nothing.
                --bad;
                break;
            } else {
                ++bad;
            }
            // Equal middles mean both sides are now one run, the bottom of the ring. From here
            // that run gives only outer edges, its left to one list and its right to the other.
            if (mL == mR) met = true;
        } else {
            if (clippedRun(g, mL, y, runs, s, e)) {
                mL = (s + e) / 2;
                leftList.push_back({y, s, -1});
                rightList.push_back({y, -1, e});
            } else if (++whites == 1) {
                ++bad;
            } else {
                // The second white row ends the trace and cancels the charge for the first, since
                // the ring has simply ended.
                --bad;
                break;
            }
        }
    }
    const int longer = int(std::max(leftList.size(), rightList.size()));
    // The longer side must have been found on more than a quarter of the rows covered.
    if (4 * longer <= last - yw) return std::nullopt;

    const long tol = long(q) * q;
    auto sq = [](long v) { return v * v; };
    // Compares squared distances, so no root is needed. With gw 60, q is 15 and tol 225; for r 30,
    // an edge 10 rows down and 25 columns out gives 725 against 900, which is good, while 20
    // columns out gives 500, which is bad. Differences between tol and 1.5 tol count for neither.
    auto outer = [&](int row, int edge) {
        const long d = std::labs(sq(row - yw) + sq(edge - cx) - sq(r));
        if (d <= tol) ++good;
        else if (2 * d >= 3 * tol) ++bad;
    };
    // Is more lenient outside the inner circle, where the stroke is merely thin, than inside it,
    // where ink fills the hole.
    auto inner = [&](int row, int edge) {
        const long en = sq(row - yw) + sq(edge - cx), d = std::labs(en - sq(ri));
        if (d <= tol) ++good;
        else if (en > sq(ri)) {
            if (2 * d <= 3 * tol) ++good;
            else if (2 * d >= 5 * tol) ++bad;
        } else {
            ++bad;
        }
    };
    // Going down, left edges should move right and right edges left. On the row after the sides
    // join, the -1 edges add one bad from the left list and one good from the right, which cancel
    // out.
    auto moves = [&](int now, int before, bool growIsGood) {
        if (now == before) return;
        ((now > before) == growIsGood ? good : bad) += 1;
    };
    for (std::size_t i = 0; i < leftList.size(); ++i) {
        const Edges& x = leftList[i];
        outer(x.row, x.left);
        if (x.right >= 0) inner(x.row, x.right);
        if (i > 0) {
            moves(x.left, leftList[i - 1].left, true);
            moves(x.right, leftList[i - 1].right, true);
        }
    }
    for (std::size_t i = 0; i < rightList.size(); ++i) {
        const Edges& x = rightList[i];
        outer(x.row, x.right);
        if (x.left >= 0) inner(x.row, x.left);
        if (i > 0) {
            moves(x.left, rightList[i - 1].left, false);
            moves(x.right, rightList[i - 1].right, false);
        }
    }
    // Scaled by half the glyph's width, about the number of rows a ring of that width has below
    // its widest row.
    return double(good - bad) / double(std::max(1, gw / 2));
}

}  // namespace recognition::signs
