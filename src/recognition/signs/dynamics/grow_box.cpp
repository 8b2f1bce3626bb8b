/*
 * Fits a candidate box to its ink by moving one edge at a time. growMarkBox drops empty columns on
 * the left, pushes the four edges outwards through Grower, cuts the top at a gap, trims empty
 * rows, and then settles the right and top edges again because the rows have changed. Grower works
 * on the caller's box by reference, so after a failure the box keeps whatever changes were made.
 * Its limit is checked after each single step, which also bounds the loops.
 */
#include "recognition/signs/dynamics/grow_box.h"

#include <algorithm>

#include "recognition/page/run_primitives.h"

namespace recognition::signs {

namespace {

bool inPage(int x, int y, const page::PageRuns& runs) { return x >= 0 && y >= 0 && x < runs.width && y < runs.height; }

bool columnHasInk(int x, int y0, int y1, const page::PageRuns& runs) {
    for (int y = y0; y < y1;) {
        if (!inPage(x, y, runs)) return false;
        const page::RunSpan r = page::columnRunAt(x, y, runs);
        if (r.black) return true;
        // A run that does not reach past y would leave the loop standing still.
        if (r.end <= y) return false;
        y = r.end;
    }
    return false;
}

bool rowHasInk(int y, int x0, int x1, const page::PageRuns& runs) {
    if (y < 0 || y >= runs.height) return false;
    return page::blackCountInSpan(std::max(0, x0), std::min(runs.width, x1), page::rowRecordAt(y, runs)) > 0;
}

struct Grower {
    Rect& g;
    const page::PageRuns& runs;
    int limit;  // four line spacings
    double s;

    bool right() {
        // g.right is the first column outside the box, so it is the one tested. With s = 10 the
        // limit is 40, and the step that makes the box 41 wide fails with that width left in
        // place.
        while (columnHasInk(g.right, g.top, g.bottom, runs))
            if (++g.right - g.left > limit) return false;
        return true;
    }
    bool left() {
        while (columnHasInk(g.left - 1, g.top, g.bottom, runs))
            if (g.right - --g.left > limit) return false;
        return true;
    }
    bool down() {
        while (rowHasInk(g.bottom, g.left, g.right, runs))
            if (++g.bottom - g.top > limit) return false;
        return true;
    }
    // Upwards while the row above holds a stroke of the mark: a run of a fifth of a spacing, or a
    // shorter one with more ink after it inside the box.
    bool up() {
        for (;;) {
            const int y = g.top - 1;
            if (!rowHasInk(y, g.left, g.right, runs)) return true;
            page::RunSpan r = page::rowRunAt(g.left, y, runs);
            // When the row starts white at the left edge, the next run is its first ink.
            if (!r.black) r = page::rowRunAt(r.end, y, runs);
            if (!r.black || r.start >= g.right) return true;
            // With s = 20, a run of 3 pixels with no further ink to its right inside the box stops
            // the growth; a run of 4 carries on.
            if (r.length() < 0.2 * s && !rowHasInk(y, r.end, g.right, runs)) return true;
            if (g.bottom - --g.top > limit) return false;
        }
    }
};

int topLineAt(const page::StaveGeometry& g, int x) { return page::getStaveLinesAtX(g, x).y[0]; }
int bottomLineAt(const page::StaveGeometry& g, int x) { return page::getStaveLinesAtX(g, x).y[4]; }

}  // namespace

bool growMarkBox(Rect& g, int stave, const page::StaveSystemList& staves, const page::PageRuns& runs) {
    if (stave < 0 || stave >= staves.count() || g.right <= g.left || g.bottom <= g.top) return false;
    const int s = staves[stave].spacing;
    if (s <= 0) return false;
    const int xc = (g.left + g.right) / 2;
    const page::StaveGeometry& first = staves[0];
    const page::StaveGeometry& last = staves[staves.count() - 1];
    if (g.bottom < topLineAt(first, xc) - 4 * first.spacing || g.top > bottomLineAt(last, xc) + 4 * last.spacing)
        return false;
    while (!columnHasInk(g.left, g.top, g.bottom, runs))
        if (++g.left >= g.right) return false;
    Grower grow{g, runs, 4 * s, double(s)};
    if (!grow.right() || !grow.left() || !grow.down() || !grow.up()) return false;
    // The line's height is taken at xc, the middle of the box before it grew. A box whose top or
    // bottom lies exactly on the line does not straddle it.
    const int bottomLine = bottomLineAt(staves[stave], xc);
    if (g.top < bottomLine && g.bottom > bottomLine) return false;
    // A gap of empty rows in the upper half parts the mark from ink above it.
    const int h = g.bottom - g.top;
    // Searches from the middle upwards, so the gap nearest the middle wins: with h = 30, rows 14
    // down to 0. The top lands on the empty row itself and the trimming below steps past it.
    for (int i = h / 2 - 1; i >= 0; --i)
        if (!rowHasInk(g.top + i, g.left, g.right, runs)) {
            g.top += i;
            break;
        }
    while (g.top < g.bottom && !rowHasInk(g.top, g.left, g.right, runs)) ++g.top;
    while (g.bottom > g.top && !rowHasInk(g.bottom - 1, g.left, g.right, runs)) --g.bottom;
    // Rows were added after the right edge was first settled, so ink in them may reach further
    // right.
    if (!grow.right()) return false;
    // Drops right-hand columns whose ink lay in the rows just cut away.
    while (!columnHasInk(g.right - 1, g.top, g.bottom, runs))
        if (--g.right <= g.left) return false;
    if (!grow.up()) return false;
    return g.bottom - g.top >= s;
}

}  // namespace recognition::signs
