/*
 * Tests the strokes found in a system's gaps against its staves and adds the confirmed ones to the
 * staves' rows. For each stroke, verifyOne projects its x into every stave and writes a tentative
 * entry in slot P, just past the common end of the rows; the staves must then agree on the place,
 * and supported takes a vote. Acceptance moves the end of all rows together, while a refused entry
 * stays beyond the end and is overwritten by the next stroke. Accepted strokes also add to two
 * header tallies, which voteOnBrackets reads once the strokes are done.
 */
#include "recognition/page/verify_system_barlines.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "recognition/page/run_primitives.h"
#include "recognition/page/system_barline_checks.h"
#include "recognition/page/system_barlines.h"

namespace recognition::page {

// Searches outward from the middle column, so the nearest column reaching threshold wins, the left
// one on a tie, and then grows the run both ways from there. Without such a column it returns 0
// with width 0 and x at the middle. counts must hold at least one column.
int findCentralRun(const Rect& window, int threshold, std::span<const int> counts, int& x, int& width,
                   const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int n = int(counts.size());
    const int c = n / 2;
    int at = -1;
    for (int k = 0; c - k >= 0 || c + k < n; ++k) {
        if (c - k >= 0 && counts[std::size_t(c - k)] >= threshold) {
            at = c - k;
            break;
        }
        if (c + k < n && counts[std::size_t(c + k)] >= threshold) {
            at = c + k;
            break;
        }
    }
    if (at < 0) {
        x = window.left + c;
        width = 0;
        return 0;
    }
    int level = threshold;
    // On coarse pages the run may grow over slightly weaker columns, 60 instead of 64, though its
    // starting column still had to reach the full threshold.
    if (runs.units.pageDpi <= 192) level -= threshold / 16;
    int from = at, to = at;
    while (from > 0 && counts[std::size_t(from - 1)] >= level) --from;
    while (to < n && counts[std::size_t(to)] >= level) ++to;
    x = window.left + from;
    width = to - from;
    // With u = 3, a run up to 6 wide is thin, up to 15 thick, and anything wider is too wide.
    const int lim = u > 1 ? 2 * u : 4;
    if (width <= lim) return kBarThin;
    if (width > std::max(u, 3) + 2 * lim) return kBarTooWide;
    return kBarThick;
}

namespace {

// Where the bar line found in stave `st` at x (y its top) would lie in the first stave's frame.
int projectToFirst(const StaveGeometry& st, int mode, int x, int y, int yFirst) {
    if (mode == 1 && st.invSlope != 0) return x + (std::abs(st.invSlope / 2) + (y - yFirst)) / st.invSlope;
    if (mode == 2) {
        const int span = std::max(1, st.rightX - st.leftX);
        return x - (st.leftOffset * std::max(0, st.rightX - x) + st.rightOffset * std::max(0, x - st.leftX)) / span;
    }
    return x;
}

// The column maximum of a box and whether a stroke fills it: the maximum reaches its height less
// `slack` and the stroke there is a line, not a blot.
struct RunOn {
    bool tall = false;
    bool line = false;
};
RunOn runsOn(const Rect& box, int slack, int level, const PageRuns& runs) {
    RunOn r;
    r.tall = columnStatsOf(box, runs).max > box.height() - slack;
    r.line = classifyBarWidthAtCore(box, level, runs) != 0;
    return r;
}

// The support of the bar line at slot P of the system's rows: each stave's ends are tested, staves
// without the bar line or with a wrong end cost votes. Sets the rows' endsAbove and endsBelow words.
bool supported(int first, int end, int P, StaveSystemList& list, BarlineTable& onPage, const PageRuns& runs,
               int sp0, std::ostream* log) {
    const int u = runs.units.unitSmall;
    const int n = end - first;
    // One failure is allowed per four staves: with n = 4 the second one brings votes to -1, and
    // with fewer than four staves the first one does.
    int votes = n / 4, heightVotes = n / 4;
    bool allFine = true;
    for (int t = first; t < end; ++t) {
        StaveGeometry& st = list[t];
        BarlineRow& row = onPage.row(t);
        row.header.endsAbove = row.header.endsBelow = 0;
        const BarlineEntry& E = row.entry(P);
        const int pk = st.columnPeak;
        // This replaces the starting votes, so it must happen at the first stave, before any vote
        // is lost. Four bracketed staves start with 3 votes, or 2 after a blot.
        if (t == first && (st.bracketLinks & kBracketRunMember)) {
            // Staves bracketed together may lack a bar line more often (a bar line drawn only
            // through the bracket's gaps); a blotted stroke does not earn that.
            const Rect box{E.x0 - sp0 / 2, E.y0, E.x1 + sp0 / 2, E.y1};
            const bool blot = columnStatsOf(box, runs).max > box.height() - 2 * u &&
                              classifyBarWidthAtCore(box, pk + pk / 4, runs) == 0;
            votes = n / 2 + n / 4 - (blot ? 1 : 0);
        }
        if (E.kind == 0) {
            // No bar line in this stave: a vote lost.
            --votes;
            allFine = false;
            continue;
        }
        // Strokes within two spaces of the left end are not tested and cost nothing.
        if (E.x0 - st.leftX < 2 * sp0) continue;
        // In barlineLinks, 8 stands for a join to the stave above and 4 for one to the stave
        // below.
        const bool joinedUp = st.barlineLinks & 8, joinedDown = st.barlineLinks & 4;
        // The large negative value means no neighbour on the left, so the distance tests below
        // pass.
        const int prevX1 = P > 1 ? row.entry(P - 1).x1 : -1000000;
        // Beside a close neighbour or near the right end, the width check cannot be relied on, so
        // height alone may decide in test.
        const bool crowded = (P > 2 && E.x0 - prevX1 <= u) || st.rightX - E.x0 < 4 * sp0;
        // Ends: nothing of the stroke beside the stave's outer line.
        const int level = pk + pk / 4;
        // Gives 1 when the stroke stops at the stave. A column that reaches on still gives 1 if it
        // has no line core and stands clear of the right end and of its left neighbour.
        auto endsBeyond = [&](const Rect& box) {
            if (columnStatsOf(box, runs).max <= box.height() - u - u / 2) return 1;
            const bool p2 = P <= 2 || E.x0 - prevX1 > u;
            return classifyBarWidthAtCore(box, level, runs) == 0 && st.rightX - E.x0 >= 4 * sp0 && p2 ? 1 : 0;
        };
        // Each box reaches one space past the stave on the tested side only. The two words are set
        // even if the stroke turns out to run on, since they feed the bracket vote.
        row.header.endsAbove = endsBeyond(Rect{E.x0 - sp0 / 2, E.y0 - sp0, E.x1 + sp0 / 2, E.y1});
        row.header.endsBelow = endsBeyond(Rect{E.x0 - sp0 / 2, E.y0, E.x1 + sp0 / 2, E.y1 + sp0});

        // Running on into a gap as a bar line: the end tests are not needed.
        auto emptyBand = [&](int y0, int y1) {
            return columnStatsOf(Rect{E.x0 - sp0 / 2, y0, E.x1 + sp0 / 2, y1}, runs).max < u;
        };
        bool runningOn = false;
        auto test = [&](const Rect& box, int slack) {
            const RunOn r = runsOn(box, slack, level, runs);
            runningOn = r.tall && (r.line || crowded);
        };
        const int l = E.x0 - sp0 / 2, r = E.x1 + sp0 / 2;
        // A stave joined on both sides needs the stroke to pass through both edges. Otherwise an
        // unjoined side must first be blank, so that only the joined side may carry the stroke on.
        if (joinedUp && joinedDown) {
            test(Rect{l, E.y0 - sp0 - u, r, E.y1 + sp0 + u}, u);
        } else if (!joinedUp && emptyBand(E.y0 - u - sp0, E.y0 - u)) {
            if (joinedDown) test(Rect{l, E.y0, r, E.y1 + sp0}, u + u / 2);
            else if (emptyBand(E.y1 + u, E.y1 + u + sp0)) test(Rect{l, E.y0 - u, r, E.y1 + u}, u + u / 2);
        } else if (!joinedDown && emptyBand(E.y1 + u, E.y1 + u + sp0)) {
            if (joinedUp) test(Rect{l, E.y0 - sp0, r, E.y1}, u + u / 2);
        }
        if (!runningOn) {
            // A joined side needs no end test. Whatever fails here, a stave loses at most one vote
            // in this block.
            const bool topOk = joinedUp || checkBarlineTopEnd(E, st, runs);
            bool fine = topOk;
            if (joinedDown) {
                if (!topOk) --votes;
            } else if (topOk) {
                fine = checkBarlineBottomEnd(E, st, runs);
                if (!fine) --votes;
            } else {
                --votes;
            }
            allFine = allFine && fine;
        }
        // A stroke no taller than an ordinary column of the stave plus two spaces is no bar line.
        if (runs.units.pageDpi > 192 &&
            columnStatsOf(Rect{E.x0 - u, E.y0, E.x1 + u, E.y1}, runs).max <= st.columnPeak + 2 * st.spacing)
            --heightVotes;
    }
    // Lost votes refuse the stroke only together with a failed test: a single bracketed stave with
    // a blot starts at -1 and can still pass. Too many short strokes refuse it in any case.
    const bool ok = !((!allFine && votes < 0) || heightVotes < 0);
    if (log) *log << (ok ? " kept" : " refused") << " (votes " << votes << " height " << heightVotes
                  << (allFine ? "" : ", an end test failed") << ')';
    return ok;
}

void verifyOne(int r, int first, int end, int yTop, bool keepSearch, StaveSystemList& list, BarlineTable& onPage,
               const BarlineRow& merged, const PageRuns& runs, std::ostream* log) {
    const int u = runs.units.unitSmall;
    const int pageWidth = runs.width, pageHeight = runs.height;
    const BarlineEntry& R = merged.entry(r);
    const int w = R.x1 - R.x0;
    const int mode = list[first].projectionMode;
    const int n = end - first;
    std::vector<int> dx(std::size_t(n), 0);
    int off = 0;
    // Bar lines are stored from slot 1, so an empty row's end is raised to 1.
    for (int t = first; t < end; ++t) onPage.row(t).header.end = std::max(onPage.row(t).header.end, 1);
    // Every row must take the stroke in the same slot, or slots would no longer match across the
    // staves.
    const int P = onPage.row(first).header.end;
    for (int t = first; t < end; ++t)
        if (onPage.row(t).header.end != P || P >= kBarlineRowSlots) {  // rows out of step or full
            if (log) *log << " rows full\n";
            return;
        }
    // The slots beside r are read only where they exist; a missing neighbour counts as far enough
    // away.
    const bool apartFromNeighbours = (r <= 1 || R.x0 - merged.entry(r - 1).x1 >= 2 * u) &&
                                     (r + 1 >= merged.header.end || merged.entry(r + 1).x0 - R.x1 >= 2 * u);
    for (int t = first; t < end; ++t) {
        StaveGeometry& st = list[t];
        if (!keepSearch) st.barlineLinks |= 2;
        BarlineRow& row = onPage.row(t);
        // A stroke refused earlier may have left its entry in this slot. From here on, every
        // continue that leaves kind at 0 means that this stave lacks the bar line.
        row.entry(P) = {};
        const int sp = st.spacing;
        const LinesAtX lines = getStaveLinesAtX(st, R.x0);
        const int x = lines.x;
        const int top = lines.y[0], bottom = lines.y[4];
        int K;
        if (x - st.leftX < sp) {
            // Close to the left end the stroke is expected exactly at the stave's start, without
            // projection.
            K = st.leftX;
        } else if (mode == 1) {
            K = st.invSlope == 0 ? R.x0 : R.x0 - (std::abs(st.invSlope / 2) + (top - yTop)) / st.invSlope;
        } else {
            const int span = std::max(1, st.rightX - st.leftX);
            K = R.x0 + (st.leftOffset * std::max(0, st.rightX - x) + st.rightOffset * std::max(0, x - st.leftX)) / span;
        }
        // The window covers both the stroke's own x and its projected place K. off is the drift
        // measured in the last stave where the stroke was found, so the search follows a gradual
        // shift down the system.
        int x0 = std::max(0, std::min(R.x0, K + off - sp / 2));
        int x1 = std::min(pageWidth, std::max(R.x1, K + w + off + sp / 2));
        if (r + 1 < merged.header.end && x1 > merged.entry(r + 1).x0) {
            // Moves the window back by half of its overlap with the next stroke: x1 = 110 against
            // a neighbour at 100 gives a shift of 5.
            const int shift = (x1 - merged.entry(r + 1).x0 + 1) / 2;
            x0 = std::max(0, x0 - shift);
            x1 = std::max(0, x1 - shift);
        } else if (r > 1 && x0 < merged.entry(r - 1).x1) {
            x0 = std::min(pageWidth, x0 + (merged.entry(r - 1).x1 - x0 + 1) / 2);
            x1 = std::min(pageWidth, x1 + (merged.entry(r - 1).x1 - x0 + 1) / 2);
        }
        const Rect window = clipToPage(Rect{x0, top - u, x1, bottom + u}, runs);
        if (window.isEmpty()) continue;
        ProjectionStats stats;
        const std::vector<int> counts = columnCounts(window, runs, &stats);
        const int M = stats.max;
        const bool tall = runs.units.pageDpi > 192 ? M > 2 * sp + sp / 2 : M > 2 * sp - sp / 2;
        // A tall column sets a strict level from its own height: M = 90 with u = 2 gives 90 - 5 -
        // 2 = 83. Otherwise one and a half spaces are enough.
        const int threshold = tall ? M - M / 16 - u : sp / 2 + sp;
        int rx = 0, rw = 0;
        int k = findCentralRun(window, threshold, counts, rx, rw, runs);
        // A thick run must also be at least three and a half spaces high; shorter ones are taken
        // as no bar line.
        if (k == 0 || (k == kBarThick && M < 4 * sp - sp / 2)) continue;
        // The search has landed on the stroke already stored in the previous slot; taking it again
        // would count it twice.
        if (P > 1 && std::abs(rx - row.entry(P - 1).x0) < u / 2) continue;
        // A run beginning more than u before the stave is replaced by a thin line at the stave's
        // left end.
        if (rx + u < st.leftX) k = kBarThin, rx = st.leftX, rw = std::max(3, u);
        BarlineEntry& e = row.entry(P);
        e = {rx, std::max(0, top - u), rx + rw, std::min(pageHeight, bottom + u), k};
        // A stroke well inside a stave no bracket joins must stand as a bar line on its own.
        if (rx - st.leftX >= sp && st.rightX - rw - rx >= sp && !(st.bracketLinks & (kBracketJoinedAbove | kBracketJoinedBelow)) &&
            apartFromNeighbours) {
            const int c = checkIsolatedStroke(st, Rect{rx, top, rx + rw, bottom}, runs);
            if (log) *log << " stave " << t << (c == kStrokeBarline ? " isolated bar line" : c == kStrokeUnsure ? " isolated, unsure" : c == kStrokeRunsOn ? " isolated, runs on" : " isolated, refused");
            if (c == kStrokeRefused || c == kStrokeRunsOn) {
                // Only kind is cleared; supported and the filling step below read that as a
                // missing bar line. This stave's drift is not passed on either.
                e.kind = 0;
                continue;
            }
            if (c == kStrokeBarline) e.kind |= kBarAccepted;
        }
        // Replaces the whole kind, including an accepted mark set just above.
        if (rx - 2 * u < st.leftX) e.kind = kBarStaveStart;
        dx[std::size_t(t - first)] = rx - K;
        off = rx - K;
    }

    // The staves agree: their offsets from the projection differ little.
    int sum = 0;
    for (int i = 1; i < n; ++i) sum += dx[std::size_t(i)];
    const int mean = sum / n;
    for (int i = 1; i < n; ++i) dx[std::size_t(i)] -= mean;
    const BarlineEntry& F = onPage.row(first).entry(P);
    int worst = 0, sp0 = list[first].spacing;
    for (int i = 1; i < n; ++i) {
        const BarlineEntry& E = onPage.row(first + i).entry(P);
        sp0 = list[first + i].spacing;
        // An x0 of 0 is taken as no entry, so such a stave has no say in the comparison.
        if (E.x0 == 0 || F.x0 == 0) continue;
        const int px = projectToFirst(list[first + i], mode, E.x0, E.y0, F.y0);
        worst = std::max(worst, std::abs(px - F.x0 - dx[std::size_t(i)]));
    }
    // Three quarters of a space is the limit: 15 pixels for a spacing of 20. After the loop, sp0
    // holds the last stave's spacing, and supported is given that value too.
    if (worst >= sp0 / 2 + sp0 / 4) {
        if (log) *log << " refused: staves disagree by " << worst << '\n';
        return;
    }
    int have = 0;
    for (int t = first; t < end; ++t) have += onPage.row(t).entry(P).kind != 0;
    if (log) *log << " found in " << have << " of " << n;
    if (have == 0 || !supported(first, end, P, list, onPage, runs, sp0, log)) {
        // The end words must not outlast a refused stroke.
        for (int t = first; t < end; ++t) onPage.row(t).header.endsAbove = onPage.row(t).header.endsBelow = 0;
        if (log) *log << '\n';
        return;
    }
    if (log) *log << '\n';
    // Accepted: a stave that lacks the bar line gets it at the x of the first stave that has it,
    // so every row of the system keeps the same slots.
    int firstX = 0;
    // have is above 0 here, so a stave with the bar line is certain to be found.
    for (int t = first; t < end; ++t)
        if (onPage.row(t).entry(P).kind != 0) {
            firstX = onPage.row(t).entry(P).x0;
            break;
        }
    for (int t = first; t < end; ++t) {
        BarlineRow& row = onPage.row(t);
        if (row.entry(P).kind == 0) {
            const LinesAtX lines = getStaveLinesAtX(list[t], firstX);
            // The filled entry is u wide and carries no width class of its own; the thickness pass
            // at the end works on it with the rest of its slot.
            row.entry(P) = {firstX, lines.y[0] - u, firstX + u, lines.y[4] + u, kBarAccepted};
        }
        // The one place where a stroke becomes part of the rows. cursor and belowOrFirstIndex
        // count the accepted strokes that stop above and below this stave; a stave filled in just
        // now adds nothing, because supported left its end words at 0.
        row.header.end = P + 1;
        row.header.cursor += row.header.endsAbove;
        row.header.belowOrFirstIndex += row.header.endsBelow;
        row.header.endsAbove = row.header.endsBelow = 0;
    }
}

// Staves grouped by the system pass whose bar lines mostly stop at a gap are no group there: the
// joins across that gap are dropped.
void voteOnBrackets(int first, int end, StaveSystemList& list, const BarlineTable& onPage, std::ostream* log) {
    // The first stave's mark speaks for the whole group.
    if (!(list[first].bracketLinks & kBracketRunMember)) return;
    constexpr int kJoins = kBracketRunMember | kBracketJoinedAbove | kBracketJoinedBelow;
    for (int t = first; t < end; ++t) {
        const BarlineRow& row = onPage.row(t);
        // The count is reduced for the lines at the stave's left end. An end of 6 with both link
        // words set gives n = 4, so three strokes stopping on one side are needed to break a join.
        int n = row.header.end;
        if (list[t].systemLinks != 0) --n;
        if (list[t].bracketLinks != 0) --n;
        if (n < 1) {
            if (log) *log << "  no bar line supports the group: joins dropped\n";
            // One stave without enough bar lines dissolves the whole group, and the vote ends
            // there.
            for (int s = first; s < end; ++s) {
                list[s].bracketLinks &= ~kJoins;
                list[s].barlineLinks &= ~(2 | 4 | 8);
            }
            return;
        }
        // A join is cleared in both staves it connects, so their flags keep agreeing.
        if (row.header.cursor > n / 2) {
            if (log && t > first) *log << "  bar lines stop above stave " << t << ": joined no more\n";
            list[t].barlineLinks &= ~8;
            list[t].bracketLinks &= ~kBracketJoinedAbove;
            if (t > first) {
                list[t - 1].barlineLinks &= ~4;
                list[t - 1].bracketLinks &= ~kBracketJoinedBelow;
            }
        }
        if (row.header.belowOrFirstIndex > n / 2) {
            if (log && t + 1 < end) *log << "  bar lines stop below stave " << t << ": joined no more\n";
            list[t].barlineLinks &= ~4;
            list[t].bracketLinks &= ~kBracketJoinedBelow;
            if (t + 1 < end) {
                list[t + 1].barlineLinks &= ~8;
                list[t + 1].bracketLinks &= ~kBracketJoinedAbove;
            }
        }
    }
}

}  // namespace

void verifySystemBarlines(int first, int end, bool keepSearch, StaveSystemList& list, BarlineTable& onPage,
                          const BarlineTable& space, const PageRuns& runs, std::ostream* log) {
    const BarlineRow& merged = space.row(first);
    // Slot 0 is not used, so an end of 1 means that no gap stroke was merged; the vote and the
    // thickness pass are then skipped as well.
    if (merged.header.end <= 1) return;
    // Slanted projections of every stroke measure their height from this one line, the first
    // stave's top at the first stroke.
    const int yTop = getStaveLinesAtX(list[first], merged.entry(1).x0).y[0];
    // The tallies add up over all strokes, so they are cleared once here and not in verifyOne.
    for (int t = first; t < end; ++t) onPage.row(t).header.cursor = onPage.row(t).header.belowOrFirstIndex = 0;
    // Strokes are taken in slot order because verifyOne appends to the rows and compares each find
    // with the slot before it.
    for (int r = 1; r < merged.header.end; ++r)
        if (merged.entry(r).kind != 0) {
            if (log) *log << "  gap stroke at " << merged.entry(r).x0 << ':';
            verifyOne(r, first, end, yTop, keepSearch, list, onPage, merged, runs, log);
        }
    // The vote needs the complete tallies, so it waits until the last stroke is done.
    voteOnBrackets(first, end, list, onPage, log);
    classifySystemBarlineThickness(first, end, onPage, runs);
}

}  // namespace recognition::page
