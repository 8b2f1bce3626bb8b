/*
 * Finds the longest black run met in a box and grows it into a stroke, returned as its two end
 * points. One template serves both directions: a line is a row or a column and a position runs
 * along it, so the search is written once and the two free functions just choose the direction.
 * The order of the steps matters: the longest run fixes a line and two positions, bridging may
 * widen them on that same line, and then each end moves over neighbouring lines independently of
 * the other.
 */
#include "recognition/page/stroke_in_box.h"

#include <algorithm>

namespace recognition::page {

namespace {

struct Run {
    int start = 0;
    int end = 0;
    int step = 0;  // lines away from the end's line; 0 = no run
    int length() const { return end - start; }
};

// Lines are rows for horizontal strokes and columns for vertical ones; positions run along them.
template <bool Vertical>
class StrokeFinder {
public:
    explicit StrokeFinder(const PageRuns& runs) : m_runs(runs) {}

    int runAt(int line, int pos, int& start, int& end) const {
        start = pos;
        return Vertical ? nextColumnRun(line, start, end, m_runs) : nextRowRun(start, end, line, m_runs);
    }
    // On failure start and end may already be overwritten, but step keeps its value, 0 in a fresh
    // Run, and pick goes by step to tell whether a candidate exists.
    bool blackRunAt(int line, int pos, Run& run, int step) const {
        if (runAt(line, pos, run.start, run.end) != kBlackRun || run.end <= run.start) return false;
        run.step = step;
        return true;
    }

    StrokeEnds find(const Rect& box, int maxGap) const {
        const int u = m_runs.units.unitSmall;
        const int large = m_runs.units.unitLarge;
        const int t = large - large / 4;
        const int lineFrom = Vertical ? box.left : box.top;
        const int lineTo = Vertical ? box.right : box.bottom;
        const int posFrom = Vertical ? box.top : box.left;
        const int posTo = Vertical ? box.bottom : box.right;

        // 1. The longest run starting in the box.
        int bestStart = posFrom, bestEnd = posFrom, bestLine = lineFrom;
        for (int line = lineFrom; line < lineTo; ++line) {
            int p = posFrom;
            for (;;) {
                int s, e;
                const int colour = runAt(line, p, s, e);
                // An empty run would leave p where it is, so the scan of this line must stop here.
                if (e <= s) break;
                if (colour == kBlackRun) {
                    int cs = s, ce = e;
                    bool counts = true;
                    if (Vertical) {
                        // A vertical run that starts inside the box and leaves it at the bottom is
                        // credited with half its overhang: with posTo 100, a run 40 to 160 becomes
                        // 40 to 130. The shortened end is also the one kept as bestEnd.
                        if (cs > posFrom && ce > posTo) ce = posTo + (ce - posTo) / 2;
                        // A vertical run counts when it spans the box, or when the part sticking
                        // out past one edge is shorter than the part inside.
                        counts = (cs <= posFrom && ce >= posTo) ||
                                 (cs >= posFrom && cs < posTo && ce - posTo < posTo - cs) ||
                                 (ce > posFrom && ce <= posTo && posFrom - cs < ce - posFrom);
                    }
                    // The strict comparison keeps the earliest line on a tie. If no run counts,
                    // the later steps start from an empty stroke at posFrom on lineFrom.
                    if (counts && ce - cs > bestEnd - bestStart) {
                        bestStart = cs;
                        bestEnd = ce;
                        bestLine = line;
                    }
                }
                if (e >= posTo) break;
                p = e;
            }
        }

        // 2. Bridge one short gap on each side.
        if (maxGap > 0) {
            int gs, ge;
            // gs is the start of the white gap; at 0 the gap reaches the edge and no run can lie
            // before it.
            if (bestStart > 0 && runAt(bestLine, bestStart - 1, gs, ge) == kWhiteRun &&
                bestStart - gs < maxGap && gs > 0) {
                Run before;
                if (blackRunAt(bestLine, gs - 1, before, 0) &&
                    before.length() > std::max(bestEnd - bestStart, 2 * u) / 4)
                    bestStart = before.start;
            }
            if (runAt(bestLine, bestEnd, gs, ge) == kWhiteRun && ge - bestEnd < maxGap && ge > gs) {
                Run after;
                // The length tested here already includes a run bridged on the first side, so the
                // demand on this side may be higher. For a length of 40 and unitSmall 4, the run
                // must be longer than 10.
                if (blackRunAt(bestLine, ge, after, 0) &&
                    after.length() > std::max(bestEnd - bestStart, 2 * u) / 4)
                    bestEnd = after.end;
            }
        }

        // 3. Follow the first end outward.
        int first = bestStart, firstLine = bestLine;
        // Each round must move first strictly outward, which guarantees that the loop ends.
        for (;;) {
            Run up, down;
            if (blackRunAt(firstLine - 1, first, up, 1)) {
                Run far;
                if (blackRunAt(firstLine - 2, first, far, 2) && far.start < up.start - t) up = far;
            }
            if (blackRunAt(firstLine + 1, first, down, 1)) {
                Run far;
                if (blackRunAt(firstLine + 2, first, far, 2) && far.start < down.start - t) down = far;
            }
            const Run* c = pick(up, down);
            if (!c) break;
            // With unitLarge 20, t is 15: a one-line step needs a run longer than 15 that overlaps
            // the stroke by more than 3, a two-line step one longer than 30 with an overlap of
            // more than 7.
            const int need = t << (c->step - 1);
            if (c->start < first && c->length() > need && c->end > first + need / 4) {
                first = c->start;
                firstLine += c == &up ? -c->step : c->step;
            } else {
                break;
            }
        }

        // 4. Follow the last end outward.
        int last = bestEnd, lastLine = bestLine;
        for (;;) {
            Run up, down;
            // last is exclusive, so the stroke's final black position is last - 1, and that is
            // where the neighbours are probed.
            if (blackRunAt(lastLine - 1, last - 1, up, 1)) {
                Run far;
                if (blackRunAt(lastLine - 2, last - 1, far, 2) && far.end > up.end + t) up = far;
            }
            if (blackRunAt(lastLine + 1, last - 1, down, 1)) {
                Run far;
                if (blackRunAt(lastLine + 2, last - 1, far, 2) && far.end > down.end + t) down = far;
            }
            const Run* c = pick(up, down);
            if (!c) break;
            const int need = t << (c->step - 1);
            if (c->end > last && c->length() > need && c->start < last - need / 4) {
                last = c->end;
                lastLine += c == &up ? -c->step : c->step;
            } else {
                break;
            }
        }

        // Points are (x, y), and for a vertical stroke the line is the x.
        if (Vertical) return {{firstLine, first}, {lastLine, last}};
        return {{first, firstLine}, {last, lastLine}};
    }

private:
    // Of the candidates above and below, the longer; the upper one on a tie.
    static const Run* pick(const Run& up, const Run& down) {
        if (up.step && down.step) return down.length() > up.length() ? &down : &up;
        if (up.step) return &up;
        if (down.step) return &down;
        return nullptr;
    }

    const PageRuns& m_runs;
};

}  // namespace

StrokeEnds findHorizontalStrokeInBox(const Rect& box, int maxGap, const PageRuns& runs) {
    return StrokeFinder<false>(runs).find(box, maxGap);
}

StrokeEnds findVerticalStrokeInBox(const Rect& box, int maxGap, const PageRuns& runs) {
    return StrokeFinder<true>(runs).find(box, maxGap);
}

}  // namespace recognition::page
