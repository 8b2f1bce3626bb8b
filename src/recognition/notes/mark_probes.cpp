// The articulation probes: a window per side of the chord and a tracer per mark kind.
//
// The tracers follow strokes run by run: a wedge from its tip back along both strokes, an angle or
// arc from its apex down both legs, a bracket from its bar to its legs, a dash by its row band.
// Each candidate must pass tests of length, symmetry, monotony and straightness that ordinary
// music (stems, beams, staff lines, heads) fails. Traced runs are kept as (first, end) pairs in
// the stave's work buffers 4 and 5.
#include "recognition/notes/mark_probes.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "recognition/common/loc_exc.h"
#include "recognition/common/skipped_items.h"
#include "recognition/page/run_primitives.h"

namespace recognition::notes {

using page::columnRunAt;
using page::PageRuns;
using page::rowRunAt;
using page::RunSpan;

namespace {

// A list of (first, end) pairs kept in a work buffer.
class PairList {
public:
    // Holds a view of the work buffer and owns nothing, so two lists on the same buffer would
    // overwrite each other. The tracers give buffer 5 to one stroke and buffer 4 to the other.
    explicit PairList(std::span<int> buffer) : m_buffer(buffer) {}
    int size() const { return m_size; }
    // Refuses the pair when its second slot would fall outside the buffer. A buffer of 10 ints
    // takes five pairs: the sixth push tests 11 >= 10 and returns false, which the tracers treat
    // as a failed stroke.
    bool push(int first, int end) {
        if (std::size_t(2 * m_size + 1) >= m_buffer.size()) return false;
        m_buffer[std::size_t(2 * m_size)] = first;
        m_buffer[std::size_t(2 * m_size + 1)] = end;
        ++m_size;
        return true;
    }
    int first(int i) const { return m_buffer[std::size_t(2 * i)]; }
    int end(int i) const { return m_buffer[std::size_t(2 * i + 1)]; }
    // Ends are exclusive, so the run (10, 15) has its middle at 12.
    int middle(int i) const { return (first(i) + end(i)) / 2; }
    // Drops the count and leaves the old values in the buffer, which is enough because readers
    // stay below size().
    void clear() { m_size = 0; }

private:
    std::span<int> m_buffer;
    int m_size = 0;
};

// The probes need the page and work buffers 4 and 5; without them they find nothing.
bool usable(const StaveMetrics& m) { return m.page && m.trBuf && m.trBuf->has(4) && m.trBuf->has(5); }

// Clipped to the page; a window empty before clipping stays as it is (and finds nothing).
Rect window(int l, int t, int r, int b, const PageRuns& runs) {
    const Rect w{l, t, r, b};
    if (w.isEmpty()) return w;
    return page::clipToPage(w, runs);
}

// Calls f(first, end) for the black runs of column x from row y down, until f returns true, the
// column ends, or a run has reached `stopAt`.
template <class F>
void walkColumn(int x, int y, int stopAt, const PageRuns& runs, F f) {
    // Callers start one row above their window, which is -1 for a window at the top of the page.
    y = std::max(0, y);
    while (y < runs.height) {
        int s = y, e = y;
        const int kind = page::nextColumnRun(x, s, e, runs);
        // An empty run means there is nothing left in the column. Without this exit y would stop
        // advancing and the loop would not end.
        if (e <= s) return;
        if (kind == page::kBlackRun) {
            if (f(s, e)) return;
            // The limit is tested after f and for black runs alone, so the first black run lying
            // wholly beyond stopAt is still handed to f. Callers must do their own position tests.
            if (e >= stopAt) return;
        }
        y = e;
    }
}

// Ink of row y to one side of column x. Column x itself counts rightwards but not leftwards: for
// the run (10, 20) and x = 14 the reach is 4 to the left and 6 to the right. White pixels and runs
// of `limit` or longer give 0, so a staff line cannot win as the farthest row.
int rowReach(int x, int y, bool leftwards, int limit, const PageRuns& runs) {
    const RunSpan r = rowRunAt(x, y, runs);
    if (!r.black || r.length() >= limit) return 0;
    return leftwards ? std::min(r.end, x) - r.start : r.end - std::max(r.start, x);
}

int rowOfFarthestReach(int x, int from, int to, bool takeLast, int limit, bool leftwards, const PageRuns& runs) {
    // Starting from -1 lets the first row win even with reach 0, so the result lies in from..to
    // whenever that range has rows. An empty range gives back `from`.
    int best = from, bestReach = -1;
    for (int y = from; y <= to; ++y) {
        const int reach = rowReach(x, y, leftwards, limit, runs);
        if (reach > bestReach || (takeLast && reach == bestReach)) best = y, bestReach = reach;
    }
    return best;
}

// The vertical twin of rowReach: row y counts downwards but not upwards, and columns as long as
// `limit`, such as stems, count as 0.
int columnReach(int x, int y, bool downwards, int limit, const PageRuns& runs) {
    const RunSpan c = columnRunAt(x, y, runs);
    if (!c.black || c.length() >= limit) return 0;
    return downwards ? c.end - std::max(c.start, y) : std::min(c.end, y) - c.start;
}

// The mode settles ties between equally far columns: negative keeps the leftmost, positive the
// rightmost, zero the one nearest the middle, the left one first at equal distance.
int columnOfFarthestReach(int from, int to, int y, int mode, int limit, bool downwards, const PageRuns& runs) {
    if (to < from) return from;
    int best = from, bestReach = -1;
    auto visit = [&](int x, bool strict) {
        const int reach = columnReach(x, y, downwards, limit, runs);
        if (reach > bestReach || (!strict && reach == bestReach)) best = x, bestReach = reach;
    };
    if (mode < 0) {
        for (int x = from; x <= to; ++x) visit(x, true);
    } else if (mode > 0) {
        for (int x = from; x <= to; ++x) visit(x, false);
    } else {
        const int middle = (from + to) / 2;
        visit(middle, true);
        // The extra step covers ranges with an even number of columns. For 4..7 the middle is 5,
        // and the visits go 5, 4, 6 and, at k = 2, 7.
        for (int k = 1; k <= (to - from) / 2 + 1; ++k) {
            if (middle - k >= from) visit(middle - k, true);
            if (middle + k <= to) visit(middle + k, true);
        }
    }
    return best;
}

// Values of two pair lists that differ over their first n entries (two values per entry).
int differingValues(const PairList& a, const PairList& b, int n) {
    // The count runs from 0 to 2n. A low count means both lists followed the same stroke, which is
    // how the tracers recognise a single line posing as two legs.
    int count = 0;
    for (int i = 0; i < n; ++i) count += (a.first(i) != b.first(i)) + (a.end(i) != b.end(i));
    return count;
}

// Mean run length of entries from..to-1, rounded to nearest.
int meanRunLength(const PairList& l, int from, int to) {
    int sum = 0;
    for (int i = from; i < to; ++i) sum += l.end(i) - l.first(i);
    const int n = to - from;
    return n > 0 ? (2 * sum + 1) / (2 * n) : 0;
}

// The apex and both legs of an angle or arc from one black run of the window's centre column.
struct Legs {
    int apexX = 0;
    int apexRow = 0;
    // Rows traced for each leg, the apex row included as entry 0.
    int length1 = 0;
    int length2 = 0;
};

// Traces one candidate at a time. Entry k of both lists describes row apexRow + dir * k, leg1
// holding the left leg and leg2 the right one, so the tests can compare the legs row by row.
// traceLegs has to succeed before the tests are called, and legTests must set m before the others
// use it.
class AngleTracer {
public:
    // Both work buffers are fetched here, so callers check usable(m) before they build a tracer.
    AngleTracer(const Rect& v, int unit, int width, Apex apex, const StaveMetrics& m)
        : V(v), u(unit), w(width), dir(apex == Apex::Up ? 1 : -1), runs(m.runs()), leg1(m.getTrBuf(5)),
          leg2(m.getTrBuf(4)) {}

    const Rect V;
    // dir is +1 for an apex at the top and -1 for one at the bottom; adding it to a row always
    // moves from the apex towards the open end.
    const int u, w, dir;
    const PageRuns& runs;
    PairList leg1, leg2;
    // The widest top row: an angle meets in a point, an arc's crown may run flat for a while.
    int apexWidth = w / 2;

    // Mode 0 settles ties towards the middle of the run, which keeps the climb centred where the
    // stroke is flat.
    int columnTowardsApex(int from, int to, int y) const {
        return dir > 0 ? columnOfFarthestUpReach(from, to, y, 0, 3 * w, runs)
                       : columnOfFarthestDownReach(from, to, y, 0, 3 * w, runs);
    }

    // Steps 1-4 of the trace for the run (first, end) of the centre column.
    bool traceLegs(int first, int end, Legs& out) {
        // Entry: step through rows too long to be the mark (a staff line it touches).
        int r = dir > 0 ? first : end - 1;
        // The trace enters at the end of the column run that lies nearer to the apex.
        RunSpan row = rowRunAt((V.left + V.right) / 2, r, runs);
        for (int guard = 0; row.black && row.length() >= 3 * w; ++guard) {
            // Gives up after about as many steps as the run has rows, so a thick block of long
            // rows is not taken for a touching line.
            if (guard > end - first) return false;
            r += dir;
            row = rowRunAt((V.left + V.right) / 2, r, runs);
        }
        // The run held nothing but long rows and ended in white.
        if (!row.black) return false;
        // Picks the column whose ink goes on farthest towards the apex, so that the climb starts
        // on a stroke that continues.
        int x = columnTowardsApex(row.start, row.end - 1, r);
        // Apex: climb while the rows beyond stay short.
        for (;;) {
            // Looks one row ahead before moving, so r stays on the last black row that is short
            // enough.
            const RunSpan next = rowRunAt(x, r - dir, runs);
            if (!next.black || next.length() > 3 * w) break;
            r -= dir;
            // A slanted stroke leaves its column after a few rows, so the column is chosen anew
            // within each row's run.
            x = columnTowardsApex(next.start, next.end - 1, r);
        }
        const RunSpan apex = rowRunAt(x, r, runs);
        out.apexX = (apex.start + apex.end) / 2;
        out.apexRow = r;
        // A top wider than apexWidth is a bar or a head rather than a point, and an apex outside
        // the window's columns belongs to a neighbour.
        if (!apex.black || apex.length() > apexWidth || out.apexX < V.left || out.apexX > V.right) return false;
        const int boxHeight = V.bottom - V.top;
        // The left leg goes to leg1 and the right leg to leg2. Both start at the same apex point
        // and may share their runs until the strokes part.
        if (!traceLeg(leg1, r, out.apexX, false, boxHeight) || !traceLeg(leg2, r, out.apexX, true, boxHeight))
            return false;
        out.length1 = leg1.size();
        out.length2 = leg2.size();
        return true;
    }

    // One leg down from the apex row (up for an apex down); false when it is longer than maxLength + 1.
    bool traceLeg(PairList& leg, int r, int x, bool second, int maxLength) {
        // The lists are reused for each candidate run of the centre column.
        leg.clear();
        for (int i = 0;; ++i) {
            const int y = r + dir * i;
            const RunSpan run = rowRunAt(x, y, runs);
            if (!run.black) break;
            if (run.length() > 2 * w) {
                // Nothing precedes the apex row that could be repeated, so the leg stays empty and
                // legTests rejects it.
                if (i == 0) break;
                // A long row here is a line crossing the leg. Repeating the previous entry keeps
                // one entry per row, and x stays where it was so that the trace resumes beyond the
                // line.
                if (!leg.push(leg.first(i - 1), leg.end(i - 1))) return false;
            } else {
                if (!leg.push(run.start, run.end)) return false;
                const int len = run.end - run.start;
                // The left leg looks in the first third of the run and the right leg in the last
                // third, which drives them apart where the strokes fork. For the run (30, 39) the
                // left leg tries columns 30..33 and the right one 36..38. Ties go to the outer
                // column.
                const int from = second ? run.start + 2 * len / 3 : run.start;
                const int to = second ? run.end - 1 : run.start + len / 3;
                x = dir > 0 ? columnOfFarthestDownReach(from, to, y, second ? 1 : -1, 3 * w, runs)
                            : columnOfFarthestUpReach(from, to, y, second ? 1 : -1, 3 * w, runs);
            }
            // A stroke running on past the window's height is a stem or bar line rather than a
            // leg. With a height of 40 the 42nd entry ends the trace.
            if (leg.size() > maxLength + 1) return false;
        }
        return true;
    }

    // Symmetry about x = c over the first m entries.
    bool symmetric(int c, int m) const {
        int count = 0;
        for (int k = 0; k < m; ++k) {
            // A row counts when neither distance is twice the other or more: 5 and 8 pass, 4 and 8
            // do not. Zero or negative distances fail as well, since the two conditions together
            // need both to be positive.
            const int dL = c - leg1.first(k), dR = leg2.end(k) - c;
            if (dL < 2 * dR && dR < 2 * dL) ++count;
        }
        // More than half of the rows must agree, so a few rows disturbed by a touching sign are
        // tolerated.
        return count > m / 2;
    }

    // The legs widen steadily: the first leg's firsts move left, the second leg's ends right.
    bool monotone(int m) const {
        // Each pixel of widening scores 8, a row without change 1, and each pixel of narrowing
        // costs 10. With m = 10 the legs need 20: two one-pixel steps and seven still rows give 23
        // and pass, while a vertical stroke gets 9 and fails.
        int s1 = 0, s2 = 0;
        for (int k = 1; k < m; ++k) {
            const int d1 = leg1.first(k) - leg1.first(k - 1);
            s1 += d1 < 0 ? 8 * -d1 : d1 == 0 ? 1 : -10 * d1;
            const int d2 = leg2.end(k) - leg2.end(k - 1);
            s2 += d2 > 0 ? 8 * d2 : d2 == 0 ? 1 : -10 * -d2;
        }
        return s1 >= 2 * m && s2 >= 2 * m;
    }

    // Common tests of the leg lengths, spread and middle row. `m` is set.
    bool legTests(const Legs& legs, int minLength, int spreadMin, int spreadMax, int& m) const {
        const int l1 = legs.length1, l2 = legs.length2;
        // The shorter leg must have at least two thirds of the longer one's rows: 12 and 8 pass,
        // 12 and 7 fail.
        if (3 * l2 < 2 * l1 || 3 * l1 < 2 * l2) return false;
        // Compares the legs over their common length, rounded down to an even number: lengths 11
        // and 9 give 8.
        m = std::min(l1, l2) & ~1;
        // At least two rows are needed because the straightness test reads entries m - 2 and m -
        // 1.
        if (m < 2 || m < minLength) return false;
        const int left = leg1.first(m - 1), right = leg2.end(m - 1);
        const int spread = right - left;
        if (spread < spreadMin || spread > spreadMax) return false;
        // The apex must lie strictly between the far ends, which rules out two legs leaning the
        // same way.
        if (!(left < legs.apexX && legs.apexX < right)) return false;
        // The climb and the legs may leave the window, so the position is judged by the mark's
        // middle row.
        const int middleRow = legs.apexRow + dir * (m / 2);
        return middleRow >= V.top && middleRow <= V.bottom;
    }

    Rect box(const Legs& legs, int m) const {
        // The columns come from the last compared row alone; both callers have already checked
        // with monotone that the legs widen towards it.
        const int left = leg1.first(m - 1), right = leg2.end(m - 1);
        return dir > 0 ? Rect{left, legs.apexRow, right, legs.apexRow + m}
                       : Rect{left, legs.apexRow - m, right, legs.apexRow};
    }

    // Thicknesses of the legs below where they still share their runs.
    void thicknesses(int m, AngleTrace& out) const {
        // Counts equal values from the apex on, two per row, and stops at the first difference.
        // Three shared rows followed by one sharing only its start give 7, so the mean begins at
        // entry 3. Shared rows would count both strokes as one thick run.
        int leading = 0;
        for (int k = 0; k < m; ++k) {
            if (leg1.first(k) != leg2.first(k)) break;
            ++leading;
            if (leg1.end(k) != leg2.end(k)) break;
            ++leading;
        }
        const int k0 = leading / 2;
        out.thickness1 = meanRunLength(leg1, k0, m);
        out.thickness2 = meanRunLength(leg2, k0, m);
    }
};

}  // namespace

int rowOfFarthestLeftReach(int x, int from, int to, bool takeLast, int limit, const PageRuns& runs) {
    return rowOfFarthestReach(x, from, to, takeLast, limit, true, runs);
}
int rowOfFarthestRightReach(int x, int from, int to, bool takeLast, int limit, const PageRuns& runs) {
    return rowOfFarthestReach(x, from, to, takeLast, limit, false, runs);
}
int columnOfFarthestDownReach(int from, int to, int y, int mode, int limit, const PageRuns& runs) {
    return columnOfFarthestReach(from, to, y, mode, limit, true, runs);
}
int columnOfFarthestUpReach(int from, int to, int y, int mode, int limit, const PageRuns& runs) {
    return columnOfFarthestReach(from, to, y, mode, limit, false, runs);
}

// Tries the black runs of the window's centre column from the top, and the first that passes the
// tests ends the walk. `found` alone does not mean an angle: a single stroke traced twice is
// reported with thickness -1, so callers also test thickness1 > 0.
AngleTrace traceAngleMark(const Rect& V, int u, int w, Apex apex, const StaveMetrics& m) {
    AngleTrace result;
    if (V.isEmpty() || w <= 0 || !usable(m)) return result;
    AngleTracer t(V, u, w, apex, m);
    const int cx = (V.left + V.right) / 2;
    const int boxWidth = V.right - V.left;
    walkColumn(cx, V.top - 1, V.bottom, t.runs, [&](int first, int end) {
        Legs legs;
        int n = 0;
        // The legs must be at least u rows long and spread between half of w and three times w.
        if (!t.traceLegs(first, end, legs) || !t.legTests(legs, u, w / 2, 3 * w, n)) return false;
        if (!t.symmetric(legs.apexX, n) || !t.monotone(n)) return false;
        // Straightness: the line from the apex to each leg's far end runs inside the leg.
        for (int which = 0; which < 2; ++which) {
            const PairList& leg = which == 0 ? t.leg1 : t.leg2;
            // Averages the last two rows so that one ragged pixel does not tilt the line.
            const int farEnd = (leg.middle(n - 2) + leg.middle(n - 1)) / 2;
            int inside = 0;
            for (int k = 0; k < n; ++k) {
                // Point of the straight line at row k: with the apex at 50, the far end at 40 and
                // n = 10, row 5 gives 45.
                const int x = legs.apexX + (k * (farEnd - legs.apexX)) / n;
                if (x >= leg.first(k) && x < leg.end(k)) ++inside;
            }
            // Two thirds of the rows must hold the line, 8 of 12 for instance. A leg that bows
            // away from it fails.
            if (3 * inside < 2 * n) return false;
        }
        const Rect box = t.box(legs, n);
        // Wider than one and a half windows is too large to belong to this chord.
        if (box.width() > boxWidth + boxWidth / 2) return false;
        result.found = true;
        result.box = box;
        // Fewer than three tenths of the 2n values differ, for n = 10 fewer than 6 of 20.
        if (5 * differingValues(t.leg1, t.leg2, n) < 3 * n) {
            // One stroke traced twice: not an angle.
            result.thickness1 = result.thickness2 = -1;
        } else {
            t.thicknesses(n, result);
        }
        return true;
    });
    return result;
}

// Uses the same tracer as traceAngleMark but leaves out the straightness test and demands legs of
// similar thickness and a dot between them. A candidate that fails lets the walk go on to the next
// run.
AngleTrace traceFermataArc(const Rect& V, int u, int w, Apex apex, const StaveMetrics& m) {
    AngleTrace result;
    if (V.isEmpty() || w <= 0 || !usable(m)) return result;
    AngleTracer t(V, u, w, apex, m);
    // Must be set before traceLegs runs; the default of w / 2 would reject a flat crown.
    t.apexWidth = w;
    const int cx = (V.left + V.right) / 2;
    walkColumn(cx, V.top - 1, V.bottom, t.runs, [&](int first, int end) {
        Legs legs;
        int n = 0;
        // An arc is flatter than an angle, so half the leg length is enough while the spread may
        // reach 4 * w.
        if (!t.traceLegs(first, end, legs) || !t.legTests(legs, u / 2, w, 4 * w, n)) return false;
        // Symmetry is taken about the middle between the far ends, because the apex picked on a
        // flat crown can lie off centre.
        const int c = (t.leg1.first(n - 1) + t.leg2.end(n - 1)) / 2;
        if (!t.symmetric(c, n) || !t.monotone(n)) return false;
        // Here a stroke traced twice is rejected outright, unlike in traceAngleMark, so `found` is
        // reliable on its own.
        if (5 * differingValues(t.leg1, t.leg2, n) < 3 * n) return false;
        // Measured into a local so that a candidate failing the dot test below leaves `result`
        // untouched.
        AngleTrace trace;
        t.thicknesses(n, trace);
        if (trace.thickness2 > 2 * trace.thickness1 || trace.thickness1 > 2 * trace.thickness2) return false;
        Rect box = t.box(legs, n);
        // The dot inside the arc, about three quarters down the legs.
        const int q = std::min(n - 1, std::max(0, (n + n / 2 + (n / 2) % 2) / 2 - 1));
        const int mid = (box.top + box.bottom) / 2;
        // Spans the gap between the inner edges of the legs and n rows from the box's middle
        // towards the open end and past it. An apex-up arc with rows 100..112 is searched in rows
        // 106..118.
        const Rect dotBox{t.leg1.end(q), t.dir > 0 ? mid : mid - n, t.leg2.first(q), t.dir > 0 ? mid + n : mid};
        Rect dot;
        // The dot search takes the buffers the legs are kept in; the legs are no longer needed.
        if (dotBox.isEmpty() || findSolidBlock(dotBox, m.getTrBuf(5), m.getTrBuf(4), 2, box.width(), 0, dot, t.runs) == 0)
            return false;
        box.bottom = std::max(box.bottom, dot.bottom);
        result.found = true;
        result.box = box;
        result.thickness1 = trace.thickness1;
        result.thickness2 = trace.thickness2;
        return true;
    });
    return result;
}

// Looks for a wedge with its tip at the right. From the centre column it follows the ink right to
// the tip, then traces the upper and lower strokes back to the left, one pair per column, so entry
// i of both lists stands for column tipX - i. `out` is written on success alone.
bool traceAccentWedge(const Rect& V, int u, int w, const StaveMetrics& m, Rect& out) {
    if (V.isEmpty() || w <= 0 || !usable(m)) return false;
    const PageRuns& runs = m.runs();
    PairList upper(m.getTrBuf(5)), lower(m.getTrBuf(4));
    const int cx = (V.left + V.right) / 2;
    const int boxHeight = V.bottom - V.top, boxWidth = V.right - V.left;
    bool found = false;
    // One stroke from the tip leftwards; false when it runs through every column (too long).
    auto traceStroke = [&](PairList& list, int tipX, int tipY, bool isUpper) {
        list.clear();
        int top = tipY, bottom = tipY;
        for (int i = 0; i <= 2 * boxWidth; ++i) {
            const int x = tipX - i;
            // Each stroke keeps to its own half of the previous column's run: the upper one
            // searches top..mid and prefers the highest row, the lower one mid..bottom and the
            // lowest. That separates them where they fork.
            const int mid = (top + bottom) / 2;
            const int row = isUpper ? rowOfFarthestLeftReach(x, top, mid, false, 2 * boxHeight, runs)
                                    : rowOfFarthestLeftReach(x, mid, bottom, true, 2 * boxHeight, runs);
            const RunSpan c = columnRunAt(x, row, runs);
            // White or a tall column, such as a stem, ends the stroke normally; the entries so far
            // are kept and judged by the caller.
            if (!c.black || c.length() >= boxHeight / 2) return true;
            if (!list.push(c.start, c.end)) return false;
            // The list stores exclusive ends, while the row search takes an inclusive last row.
            top = c.start, bottom = c.end - 1;
        }
        return false;
    };
    walkColumn(cx, V.top - 1, V.bottom, runs, [&](int y0, int y1) {
        // Filters the runs walkColumn delivers beyond the window. The end may overhang the bottom
        // by u.
        if (y0 < V.top || y1 > V.bottom + u) return false;
        // A row this long is a staff line or beam, not a stroke of the wedge.
        if (rowRunAt(cx, y0, runs).length() > 2 * boxWidth) return false;
        // The tip: follow the stroke rightwards, always to the row reaching farthest right.
        const int startRow = (y0 + y1) / 2;
        int row = startRow, k = 0, tipY = startRow;
        for (; cx + k < runs.width; ++k) {
            const int x = cx + k;
            const RunSpan r = rowRunAt(x, row, runs);
            if (!r.black || r.length() > 2 * boxWidth) break;
            const RunSpan span = columnRunAt(x, row, runs);
            const int mid = (span.start + span.end) / 2;
            // Several rows may reach equally far right: a is the highest of them and b the lowest.
            // The one nearer to the middle of the column's run is followed, which keeps the walk
            // from sliding along an edge.
            const int a = rowOfFarthestRightReach(x, span.start, span.end - 1, false, 2 * boxHeight, runs);
            const int b = rowOfFarthestRightReach(x, span.start, span.end - 1, true, 2 * boxHeight, runs);
            row = std::abs(a - mid) <= std::abs(b - mid) ? a : b;
            tipY = mid;
        }
        // The loop stopped one column past the last usable one.
        const int tipX = cx + k - 1;
        // The walk made no step, so the tip row falls back to the middle of the starting run.
        if (k == 0) tipY = startRow;
        if (!traceStroke(upper, tipX, tipY, true)) return false;
        const bool lowerFits = traceStroke(lower, tipX, tipY, false);
        const int nu = upper.size(), nl = lower.size();
        // Equal lengths and fewer than a third of the 2n values different, for 12 columns fewer
        // than 8 of 24: a single line such as a slur or dash, traced twice.
        if (nu == nl && 3 * differingValues(upper, lower, nu) < 2 * nu) return false;
        if (!lowerFits) return false;
        if (nl > 2 * nu || nu > 2 * nl) return false;
        const int n = std::min(nu, nl) & ~1;
        // The usable length must lie between three quarters of w and 3 * w; being at least 2 it
        // also covers the reads of entry n - 2 below.
        if (n < 2 || n < w - w / 4 || n > 3 * w) return false;
        // The wedge must reach back to the window's right edge, and its middle column must lie
        // inside the window.
        if (tipX - n > V.right || tipX - n / 2 < V.left || tipX - n / 2 > V.right) return false;
        // Rows grow downwards, so the upper stroke's top edge must fall in value from tip to
        // middle to far end, and the lower stroke's bottom edge must rise.
        if (!(upper.first(0) > upper.first(n / 2) && upper.first(n / 2) > upper.first(n - 1))) return false;
        if (!(lower.end(0) < lower.end(n / 2) && lower.end(n / 2) < lower.end(n - 1))) return false;
        // Rewards steps that open the wedge and punishes steps back. For n = 12 a score above 36
        // is needed: flat strokes get 22, while two one-pixel steps and nine still columns give 42
        // above and 40 below.
        int su = 0, sl = 0;
        for (int i = 1; i < n; ++i) {
            const int du = upper.first(i) - upper.first(i - 1);
            su += du < 0 ? 12 * -du : du == 0 ? 2 : -14 * du;
            const int dl = lower.end(i) - lower.end(i - 1);
            sl += dl > 0 ? 11 * dl : dl == 0 ? 2 : -12 * -dl;
        }
        if (su <= 3 * n || sl <= 3 * n) return false;
        for (const PairList* list : {&upper, &lower}) {
            // The straightness test of traceAngleMark turned sideways and made stricter: three
            // quarters of the columns must hold the line from the tip to the far end.
            const int farEnd = (list->middle(n - 2) + list->middle(n - 1)) / 2;
            int inside = 0;
            for (int i = 0; i < n; ++i) {
                const int y = tipY - (i * (tipY - farEnd)) / n;
                if (y >= list->first(i) && y < list->end(i)) ++inside;
            }
            if (4 * inside < 3 * n) return false;
        }
        out = {tipX - n, upper.first(n - 1), tipX + 1, lower.end(n - 1)};
        found = true;
        return true;
    });
    return found;
}

// Finds rows with enough ink to be the bar, from the window's bottom upwards, then looks for a leg
// hanging near each end and nothing tall between them. A band that fails sends the scan on to the
// rows above it.
bool traceDownBowBracket(const Rect& V, int w, const StaveMetrics& m, Rect& out) {
    if (V.isEmpty() || !usable(m)) return false;
    const PageRuns& runs = m.runs();
    const int boxWidth = V.right - V.left, boxHeight = V.bottom - V.top;
    std::span<int> rows = m.getTrBuf(5);
    std::span<int> cols = m.getTrBuf(4);
    // The projection writes one count per window row.
    if (int(rows.size()) < boxHeight) return false;
    page::horizontalProjection(V, rows, runs);
    int i = boxHeight - 1;
    while (i >= 0) {
        // A bar row has ink over at least half of the window's width.
        if (rows[std::size_t(i)] < boxWidth / 2) {
            --i;
            continue;
        }
        int n = i;
        while (n > 0 && rows[std::size_t(n)] >= boxWidth / 2) --n;
        const int barBottom = i;
        i = n - 1;  // the scan goes on above the bar
        // The bar may stick out of the window, so its columns are measured in a box a third wider
        // on each side.
        const Rect R =
            page::clipToPage({V.left - boxWidth / 3, V.top + n, V.right + boxWidth / 3, V.top + barBottom + 1}, runs);
        const int hR = R.bottom - R.top, RW = R.right - R.left;
        if (R.isEmpty() || int(cols.size()) < RW) continue;
        page::verticalProjection(R, cols, runs);
        // Grows from the middle to both sides over columns at least half filled. The extra test
        // for ink matters for a band one row high, where hR / 2 is 0. Afterwards a and b are the
        // first columns that no longer belong to the bar.
        int a = RW / 2, b = RW / 2;
        while (a >= 0 && cols[std::size_t(a)] >= hR / 2 && cols[std::size_t(a)] > 0) --a;
        while (b < RW && cols[std::size_t(b)] >= hR / 2 && cols[std::size_t(b)] > 0) ++b;
        // With a at 0 or below, the bar comes up to the left border of the measured box and its
        // end is unknown; shorter than w it is too small.
        if (a <= 0 || b - a < w) continue;
        const int ym = (R.top + R.bottom - 1) / 2;
        // A column hangs when its run through the bar's middle row ends more than two bar heights
        // below the bar's top.
        auto hangs = [&](int x, int& bottom) {
            const RunSpan c = columnRunAt(x, ym, runs);
            bottom = c.end;
            return c.black && c.end > R.top + 2 * hR;
        };
        const int L = b - a;
        int leftLeg = -1, rightLeg = -1, leftBottom = 0, rightBottom = 0;
        // Legs are sought in the outer quarters, from the inside outwards. With L = 24 the left
        // search tries offsets 6 down to 0 and the right one 18 up to 23, so each leg is given by
        // its innermost hanging column.
        for (int k = L / 4; k >= 0 && leftLeg < 0; --k)
            if (hangs(R.left + a + k, leftBottom)) leftLeg = R.left + a + k;
        for (int j = L - L / 4; j < L && rightLeg < 0; ++j)
            if (hangs(R.left + a + j, rightBottom)) rightLeg = R.left + a + j;
        if (leftLeg < 0 || rightLeg < 0) continue;
        bool clean = true;
        // Since both legs are known by their inner columns, the columns between them must not hang
        // down, nor rise more than a bar height above the bar. A beam with a stem through it fails
        // here.
        for (int x = leftLeg + 1; x < rightLeg && clean; ++x) {
            int bottom = 0;
            const RunSpan c = columnRunAt(x, ym, runs);
            if (hangs(x, bottom) || (c.black && c.start < R.top - hR)) clean = false;
        }
        if (!clean) continue;
        // The legs may differ in length, and the box takes the longer one.
        out = {R.left + a, R.top, R.left + b, std::max(leftBottom, rightBottom)};
        return true;
    }
    return false;
}

// Projects the window onto its rows, takes bands of well filled rows in order of distance from the
// chord, and lets `examine` measure and test each one. The first band that passes wins.
bool traceTenutoDash(const Rect& V, int u, int w, bool downwards, const StaveMetrics& m, Rect& out) {
    if (V.isEmpty() || w <= 0 || !usable(m)) return false;
    const PageRuns& runs = m.runs();
    // Tolerance in pixels for ink sticking out of the dash, 5 for w = 12.
    const int t = w / 3 + 1;
    const Rect R = page::clipToPage({V.left - w / 2, V.top, V.right + w / 2, V.bottom}, runs);
    if (R.isEmpty()) return false;
    const int RH = R.height(), RW = R.width();
    std::span<int> buffer = m.getTrBuf(5);
    // Row and column counts share buffer 5, rows first, so it must hold both.
    if (int(buffer.size()) < RH + RW) return false;
    std::span<int> rows = buffer.first(std::size_t(RH));
    std::span<int> cols = buffer.subspan(std::size_t(RH), std::size_t(RW));
    page::horizontalProjection(R, rows, runs);
    // Staff lines and other strokes across the whole window are no dash.
    for (int& c : rows)
        if (c >= RW - 2) c = 0;

    // The band is given as offsets from R.top with an exclusive bottom. D starts as the whole band
    // and is narrowed to the dash's columns.
    auto examine = [&](int bandTop, int bandBottom) {
        const int h = bandBottom - bandTop;
        if (h < 2 || h > 2 * u / 3) return false;
        Rect D{R.left, R.top + bandTop, R.right, R.top + bandBottom};
        page::verticalProjection(D, cols, runs);
        const int mc = RW / 2;
        const int maxCount = *std::max_element(cols.begin(), cols.end());
        const int minCount = *std::min_element(cols.begin(), cols.end());
        // Takes the fullest column nearest to the middle, the left one first at equal distance, so
        // that ink near the window's border is not preferred.
        int peak = mc;
        for (int k = 0; k <= RW; ++k) {
            if (mc - k >= 0 && cols[std::size_t(mc - k)] == maxCount) {
                peak = mc - k;
                break;
            }
            if (mc + k < RW && cols[std::size_t(mc + k)] == maxCount) {
                peak = mc + k;
                break;
            }
        }
        // A quarter of the way from the emptiest column to the fullest: counts between 1 and 5
        // give 2. Taking the minimum into account allows for ink present along the whole band.
        const int threshold = (maxCount + 3 * minCount) / 4;
        // The dash extends from the peak to the first thin column on each side; where there is
        // none, the edge of R stays and the width tests decide.
        for (int j = peak - 1; j >= 0; --j)
            if (cols[std::size_t(j)] <= threshold) {
                D.left = R.left + j + 1;
                break;
            }
        for (int j = peak + 1; j < RW; ++j)
            if (cols[std::size_t(j)] <= threshold) {
                D.right = R.left + j;
                break;
            }
        const int dw = D.width();
        if (dw < w - w / 4 || dw > 2 * w) return false;
        const int centre = (D.left + D.right) / 2;
        if (centre < V.left || centre > V.right) return false;
        // The window's columns are the chord's, so the dash may overhang them by no more than t on
        // either side.
        if (D.left < V.left - t || D.right > V.right + t || dw - V.width() > 2 * t) return false;
        // Reads the rows through the dash's centre in the page itself, since the ink may go on
        // beyond R: a staff line or beam shows up here as a long run.
        for (int y = D.top; y < D.bottom; ++y) {
            const RunSpan r = rowRunAt(centre, y, runs);
            if (r.black && (r.length() > 2 * w || r.start < D.left - t || r.end > D.right + t)) return false;
        }
        const int middle = (D.top + D.bottom) / 2;
        int sum = 0;
        for (int x = D.left; x < D.right; ++x) {
            const RunSpan c = columnRunAt(x, middle, runs);
            // A column running well past the band is a stem, a head or a letter rather than part
            // of a dash.
            if (c.black && (c.length() > 2 * u / 3 || c.start < D.top - t || c.end > D.bottom + t)) return false;
            sum += cols[std::size_t(x - R.left)];
        }
        // At the corners, no stroke leaving the dash vertically turns away along a row.
        for (const bool right : {false, true})
            for (const bool lower : {false, true}) {
                // Follows the corner's column to the end of its run and looks along the row there,
                // which catches curves and hooks that merely pass through the band.
                const int x = right ? D.right - 1 : D.left;
                const RunSpan c = columnRunAt(x, lower ? D.bottom - 1 : D.top, runs);
                if (!c.black) continue;
                const RunSpan r = rowRunAt(x, lower ? c.end - 1 : c.start, runs);
                if (r.black && (right ? r.end > D.right + t : r.start < D.left - t)) return false;
            }
        // More than two thirds of the box must be ink: for 4 rows by 12 columns the sum has to
        // exceed 32.
        if (2 * h * dw >= 3 * sum) return false;
        out = D;
        return true;
    };
    // A band opens on a row above w / 2 and closes on one below it. The opening row is therefore
    // never low, so the inner loops move at least one row and the scan advances.
    auto low = [&](int i) { return rows[std::size_t(i)] < w / 2; };
    if (downwards) {
        // Below the chord the window's first row is the nearest one; above the chord it is the
        // last, hence the two directions.
        for (int i = 0; i < RH;) {
            if (rows[std::size_t(i)] <= w / 2) {
                ++i;
                continue;
            }
            const int start = i;
            while (i < RH && !low(i)) ++i;
            if (examine(start, i)) return true;
        }
    } else {
        for (int i = RH - 1; i >= 0;) {
            if (rows[std::size_t(i)] <= w / 2) {
                --i;
                continue;
            }
            const int start = i;
            while (i >= 0 && !low(i)) --i;
            // i has stopped on the row above the band, so the half-open band is i + 1 to start +
            // 1.
            if (examine(i + 1, start + 1)) return true;
        }
    }
    return false;
}

unsigned findAccentMark(const Rect& c, int u, int w, int yTop, int yBottom, const StaveMetrics& m, Rect& above,
                        Rect& below) {
    if (!usable(m)) return 0;
    const PageRuns& runs = m.runs();
    unsigned flags = 0;
    // The window begins 6 * u above the chord or the stave, whichever is higher, and comes down to
    // the chord itself, so accents within the stave are found too. The lower window mirrors it.
    if (traceAccentWedge(window(c.left, std::min(c.top, yTop) - 6 * u, c.right, c.top, runs), u, w, m, above))
        flags |= kMarkAccentAbove;
    if (traceAccentWedge(window(c.left, c.bottom, c.right, std::max(c.bottom, yBottom) + 6 * u, runs), u, w, m, below))
        flags |= kMarkAccentBelow;
    return flags;
}

unsigned findSoftAccentMark(const Rect& c, int u, int w, int yTop, int yBottom, const StaveMetrics& m, Rect& above,
                            Rect& below) {
    if (!usable(m)) return 0;
    const PageRuns& runs = m.runs();
    unsigned flags = 0;
    const AngleTrace a = traceAngleMark(window(c.left, std::min(c.top, yTop) - 6 * u, c.right, c.top, runs), u, w, Apex::Up, m);
    // The thickness test drops single strokes traced twice, which traceAngleMark reports as found.
    // The box is handed out together with the flag alone.
    if (a.found && a.thickness1 > 0) flags |= kMarkSoftAccentAbove, above = a.box;
    const AngleTrace b =
        traceAngleMark(window(c.left, c.bottom, c.right, std::max(c.bottom, yBottom) + 6 * u, runs), u, w, Apex::Down, m);
    if (b.found && b.thickness1 > 0) flags |= kMarkSoftAccentBelow, below = b.box;
    return flags;
}

unsigned findBowMark(const Rect& c, int u, int w, int yTop, int /*yBottom*/, const StaveMetrics& m, Rect& downBow,
                     Rect& upBow) {
    if (!usable(m)) return 0;
    const PageRuns& runs = m.runs();
    unsigned flags = 0;
    // The down-bow window ends at the higher of chord and stave, which keeps staff lines from
    // being read as the bar. The up-bow window below comes down to the chord's top.
    const int top = std::min(c.top, yTop);
    if (traceDownBowBracket(window(c.left, top - 6 * u, c.right, top, runs), w, m, downBow)) flags |= kMarkDownBow;
    // An up-bow is an angle with its apex at the bottom, searched above the chord.
    const AngleTrace a = traceAngleMark(window(c.left, top - 6 * u, c.right, c.top, runs), u, w, Apex::Down, m);
    if (a.found && a.thickness1 > 0) flags |= kMarkUpBow, upBow = a.box;
    return flags;
}

unsigned findFermataMark(const Rect& c, int u, int w, int yTop, int yBottom, const StaveMetrics& m, Rect& above,
                         Rect& below) {
    if (!usable(m)) return 0;
    const PageRuns& runs = m.runs();
    unsigned flags = 0;
    // Both windows lie wholly outside the stave as well as the chord.
    const int top = std::min(c.top, yTop), bottom = std::max(c.bottom, yBottom);
    const AngleTrace a = traceFermataArc(window(c.left, top - 6 * u, c.right, top, runs), u, w, Apex::Up, m);
    if (a.found && a.thickness1 > 0) flags |= kMarkFermataAbove, above = a.box;
    const AngleTrace b = traceFermataArc(window(c.left, bottom, c.right, bottom + 6 * u, runs), u, w, Apex::Down, m);
    if (b.found && b.thickness1 > 0) flags |= kMarkFermataBelow, below = b.box;
    return flags;
}

unsigned findTenutoMark(const Rect& c, int u, int w, const StaveMetrics& m, Rect& above, Rect& below) {
    if (!usable(m)) return 0;
    const PageRuns& runs = m.runs();
    unsigned flags = 0;
    // A dash is sought within 3 * u of the chord whatever the stave's position, scanning away from
    // the chord on both sides.
    if (traceTenutoDash(window(c.left, c.top - 3 * u, c.right, c.top, runs), u, w, false, m, above))
        flags |= kMarkTenutoAbove;
    if (traceTenutoDash(window(c.left, c.bottom, c.right, c.bottom + 3 * u, runs), u, w, true, m, below))
        flags |= kMarkTenutoBelow;
    return flags;
}

unsigned findStaccatoMark(const Rect& c, int u, const StaveMetrics& m, Rect& above, Rect& below) {
    if (!usable(m)) return 0;
    const PageRuns& runs = m.runs();
    // For u = 20 the values are n = 4, h = 30 and maxSize = 15; n first exceeds 4 at u = 36.
    const int n = u > 27 ? (u + 4) / 8 : 4;
    const int h = u + (u + 1) / 2;
    const int maxSize = u - (u + 2) / 4;
    std::span<int> rowCounts = m.getTrBuf(4), edges = m.getTrBuf(5);
    const Rect lower = window(c.left, c.bottom, c.right, c.bottom + h, runs);
    // Below is tried first and a hit returns at once, so at most one of the two flags is reported
    // and the other rectangle is left alone.
    if (!lower.isEmpty() && findSolidBlock(lower, rowCounts, edges, n, maxSize, n, below, runs) != 0)
        return kMarkStaccatoBelow;
    const Rect upper = window(c.left, c.top - h, c.right, c.top, runs);
    if (!upper.isEmpty() && findSolidBlock(upper, rowCounts, edges, n, maxSize, n, above, runs) != 0)
        return kMarkStaccatoAbove;
    return 0;
}

// A flag's bit position is its index into markRects. Zero, combined flags and bits from kMaxMarks
// on give -1, which callers cast to an index unchecked, so they must pass a single valid flag.
int markRectIndex(unsigned flag) {
    for (int k = 0; k < kMaxMarks; ++k)
        if (flag == 1u << k) return k;
    return -1;
}

// Expects a single flag; zero or a combination gives the empty string.
const char* markName(unsigned flag) {
    switch (flag) {
        case kMarkUpBow: return "up-bow";
        case kMarkDownBow: return "down-bow";
        case kMarkFermataAbove: return "fermata above";
        case kMarkFermataBelow: return "fermata below";
        case kMarkAccentAbove: return "accent above";
        case kMarkAccentBelow: return "accent below";
        case kMarkSoftAccentAbove: return "soft accent above";
        case kMarkSoftAccentBelow: return "soft accent below";
        case kMarkTenutoAbove: return "tenuto above";
        case kMarkTenutoBelow: return "tenuto below";
        case kMarkStaccatoAbove: return "staccato above";
        case kMarkStaccatoBelow: return "staccato below";
        default: return "";
    }
}

namespace {

// Letters of a word stand closer to each other than a mark stands to anything: a mark beyond the
// stave with ink this near beside its middle rows is a letter of a lyric or a word. Ink beside it
// that reaches a line spacing above or below its middle belongs to a taller sign (a note's
// accidental, a stem; the chord's own heads and stem are left out): a lyric's letters, capitals
// and ascenders included, stay lower than that.
constexpr double kWordGap = 0.5;     // line spacings
constexpr double kLetterReach = 1.0;  // line spacings from the mark's middle

// Looks at a strip beside each end of the mark. Ink level with the mark's middle third and none
// higher or lower marks a neighbouring letter, and one such side is enough.
bool letterOfAWord(const Rect& r, const Rect& chord, int spacing, const PageRuns& runs) {
    const int gap = std::max(2, int(kWordGap * spacing));
    const int h = r.bottom - r.top;
    // The middle third of the mark, at least one row: a mark of height 9 from row 30 is compared
    // with rows 33 to 35.
    const int top = r.top + h / 3, bottom = std::max(top + 1, r.bottom - h / 3);
    // For a spacing of 20 and a mark 8 high the reach is 20 rows; a mark taller than two spacings
    // is measured from just outside its own rows.
    const int middle = (r.top + r.bottom) / 2, reach = std::max(h / 2 + 1, int(kLetterReach * spacing));
    auto inked = [&](int left, int right, int t, int b) {
        const Rect clipped = page::clipToPage(Rect{left, t, right, b}, runs);
        // Empty strips count as blank, which happens at the page's border and where the chord
        // covers the whole strip.
        if (left >= right || clipped.isEmpty()) return false;
        const std::vector<int> counts = page::columnCounts(clipped, runs);
        return std::any_of(counts.begin(), counts.end(), [](int c) { return c > 0; });
    };
    // A pixel off the box each side: a traced box may end on its mark's last column.
    for (const std::pair<int, int>& side : {std::pair{r.left - 1 - gap, r.left - 1}, std::pair{r.right + 1, r.right + 1 + gap}}) {
        const int left = side.first, right = side.second;
        if (!inked(left, right, top, bottom)) continue;
        auto inkedBeside = [&](int t, int b) {
            // Strips clear of the chord's rows are read whole. Otherwise they are split into the
            // parts left and right of the chord, so that its own heads and stem do not pass for a
            // taller sign.
            if (b <= chord.top || t >= chord.bottom) return inked(left, right, t, b);
            // Two pixels of slack: a head's traced box may leave its outermost pixels out.
            return inked(left, std::min(right, chord.left - 2), t, b) || inked(std::max(left, chord.right + 2), right, t, b);
        };
        if (inkedBeside(middle - reach - gap, middle - reach) || inkedBeside(middle + reach, middle + reach + gap)) continue;
        return true;
    }
    return false;
}

}  // namespace

// Runs the probes around the chord's box, then drops finds that look like text, and returns 1 when
// a mark remains. Flags and rectangles are reset first, so an early return leaves no marks from a
// previous call.
int StemRecord::findMarks(const StaveMetrics& m, bool bowingMarks) {
    markFlags = 0;
    markRects = {};
    if (!usable(m) || !m.geometry) return 0;
    const Rect box = headsBox.united(stemBox);
    if (box.isEmpty()) return 0;
    const int u = m.columnPeak, w = m.sideHead.mean;
    // The stave's top line is taken at the chord's centre column, as its row may change along the
    // stave.
    const int yTop = m.topLineAt((box.left + box.right) / 2);
    const int yBottom = yTop + m.staveHeight;
    // Each probe's two outputs belong to its two flags (first listed, second listed).
    auto take = [this](unsigned found, unsigned first, const Rect& a, unsigned second, const Rect& b) {
        markFlags |= found;
        // A rectangle is copied only with its flag. The probes share a and b without resetting
        // them, so for an unset flag they may still hold an earlier probe's box.
        if (found & first) markRects[std::size_t(markRectIndex(first))] = a;
        if (found & second) markRects[std::size_t(markRectIndex(second))] = b;
    };
    try {
        Rect a, b;
        // The fermata comes first because its result decides whether the staccato probe runs.
        take(findFermataMark(box, u, w, yTop, yBottom, m, a, b), kMarkFermataAbove, a, kMarkFermataBelow, b);
        if (bowingMarks) take(findBowMark(box, u, w, yTop, yBottom, m, a, b), kMarkDownBow, a, kMarkUpBow, b);
        take(findAccentMark(box, u, w, yTop, yBottom, m, a, b), kMarkAccentAbove, a, kMarkAccentBelow, b);
        take(findSoftAccentMark(box, u, w, yTop, yBottom, m, a, b), kMarkSoftAccentAbove, a, kMarkSoftAccentBelow, b);
        take(findTenutoMark(box, u, w, m, a, b), kMarkTenutoAbove, a, kMarkTenutoBelow, b);
        // A fermata's own dot would otherwise be reported as a staccato dot.
        if (!(markFlags & (kMarkFermataAbove | kMarkFermataBelow)))
            take(findStaccatoMark(box, u, m, a, b), kMarkStaccatoAbove, a, kMarkStaccatoBelow, b);
    } catch (const common::CLocExc& e) {
        // The exception skips the remaining probes, but the text check below still runs on what
        // was found.
        common::countSkipped("mark_probes:findMarks", e);
        // Measures without work buffers: the marks found so far stay.
    }
    // Inside the stave the lines stand beside every mark; beyond it a lyric's letters do not.
    for (int k = 0; k < kMaxMarks; ++k) {
        const unsigned bit = 1u << k;
        Rect& r = markRects[std::size_t(k)];
        // Marks sharing rows with the stave are exempt from the text check, since the staff lines
        // beside them would count as neighbouring ink.
        if (!(markFlags & bit) || r.isEmpty() || (r.top < yBottom && r.bottom > yTop)) continue;
        if (letterOfAWord(r, box, m.spacing(), m.runs())) {
            // Flag and rectangle are cleared together, so that an unset flag goes with an empty
            // rectangle.
            markFlags &= ~bit;
            r = Rect{};
        }
    }
    return markFlags != 0 ? 1 : 0;
}

// Removes tenuto marks that touch r, for ink that turns out to belong to something else; the other
// marks are not affected. Returns whether a mark was removed.
bool StemRecord::clearCoveredMarks(const Rect& r, const StaveMetrics& m) {
    if (!(markFlags & (kMarkTenutoAbove | kMarkTenutoBelow))) return false;
    Rect grown = r;
    // A tenth of the stave height, rounded: 8 rows for a height of 84. The rectangle grows up and
    // down but not sideways, so a dash just above or below r is covered too.
    const int d = (m.staveHeight + 5) / 10;
    grown.top -= d, grown.bottom += d;
    bool cleared = false;
    for (const unsigned bit : {unsigned(kMarkTenutoBelow), unsigned(kMarkTenutoAbove)}) {
        Rect& mark = markRects[std::size_t(markRectIndex(bit))];
        if ((markFlags & bit) && !mark.intersected(grown).isEmpty()) {
            markFlags &= ~bit;
            mark = Rect{};
            cleared = true;
        }
    }
    return cleared;
}

}  // namespace recognition::notes
