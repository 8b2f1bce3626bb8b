/*
 * Joins neighbouring staves into systems by counting dark pixels per column in boxes around their
 * left and right ends. detectSystems first marks each stave by itself, then tests each
 * neighbouring pair through the gap, and the pair's result overrules the joined flags of the first
 * step. The right-end pass comes after that because it reads those flags. Last, the runs given by
 * systemsOf get their bracket marks. The passes hand results on through the StaveGeometry fields,
 * which they change in place, so their order matters.
 */
#include "recognition/page/systems.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "recognition/page/gap_barlines.h"

namespace recognition::page {

namespace {

// counts[i] belongs to column rect.left + i, where rect is the box after clipping to the page, not
// the box asked for. at() gives 0 outside it, so a walk may step past an edge.
struct Profile {
    Rect rect;
    std::vector<int> counts;
    ProjectionStats stats;
    bool empty() const { return counts.empty(); }
    int at(int x) const { return x >= rect.left && x < rect.right ? counts[std::size_t(x - rect.left)] : 0; }
    int lastAtLeast(int level) const { return lastColumnAtLeast(level, rect, counts); }
};

Profile columnProfile(const Rect& r, const PageRuns& runs) {
    Profile p;
    p.rect = clipToPage(r, runs);
    p.counts = columnCounts(p.rect, runs, &p.stats);
    return p;
}

// Both copies of the left end move together, because some boxes here are built from leftX and
// others from the first sample point.
void setLeft(StaveGeometry& st, int x) { st.leftX = st.firstPoint().x = x; }

// Pass 1: a vertical line at the stave's left end.
void markLeftLine(StaveGeometry& st, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int s = st.spacing;
    st.systemLinks = st.bracketLinks = st.barlineLinks = 0;
    const SamplePoint& p = st.firstPoint();
    // The box runs from two spaces above the stave to its fourth line, about five spaces. With s =
    // 10, a column of 25 pixels counts as a vertical line. The part inside the stave is about 30
    // high, so more than 40 means the line rises at least about a space above the top line.
    const Profile up = columnProfile(Rect{p.x - s, p.y[0] - 2 * s, p.x + s, p.y[3]}, runs);
    if (up.empty()) return;
    if (up.stats.max < 5 * s / 2) {
        const int level = std::max(u, 2);
        // Without a vertical line, walk left over the columns that the stave lines darken to the
        // first one below level. If the whole box is dark, leftX stays as it was.
        int x = up.rect.right - 1;
        while (x >= up.rect.left && up.at(x) >= level) --x;
        if (x >= up.rect.left) st.leftX = x;
    } else {
        st.systemLinks = up.stats.max > 4 * s ? kSystemLeftLine | kSystemJoinedAbove : kSystemLeftLine;
        setLeft(st, up.lastAtLeast(5 * s / 2) - u);
    }
    // The mirrored test below the stave, centred on leftX as the first test left it.
    const Profile down = columnProfile(Rect{st.leftX - s, p.y[1], st.leftX + s, p.y[4] + 2 * s}, runs);
    if (!down.empty() && down.stats.max > 4 * s) {
        // A left end already set from the upper box is kept; the lower box moves it only when the
        // upper one showed no line.
        if (st.systemLinks == 0) setLeft(st, down.lastAtLeast(4 * s) - u);
        st.systemLinks |= kSystemJoinedBelow;
    }
}

// Pass 2: a line joining two staves through the gap at their left ends. Returns its x, or nothing.
std::optional<int> findConnectingLine(StaveGeometry& upper, StaveGeometry& lower, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int spacing = std::max(upper.spacing, lower.spacing);
    const int upperBottom = upper.firstPoint().y[4];
    const int lowerTop = lower.firstPoint().y[0];
    // The box leaves out a quarter of m at each end, so marks close to either stave weigh less.
    // With a gap of 100 and a spacing of 10, m is 80, 20 rows go at each end and h is 60: the
    // darkest column must exceed 37, and x comes from the last column with at least 45.
    const int m = std::max(0, lowerTop - upperBottom - 2 * spacing);
    const Rect r{std::max(u, std::min(upper.leftX, lower.leftX) - 2 * spacing), upperBottom + m / 4,
                 std::min(runs.width, std::max(upper.leftX, lower.leftX) + 2 * spacing), lowerTop - m / 4};
    const Profile gap = columnProfile(r, runs);
    if (gap.empty()) return std::nullopt;
    const int h = gap.rect.height();
    int x = gap.lastAtLeast(3 * h / 4) - u;
    if (!(gap.stats.max > 5 * h / 8 && x > gap.rect.left + u)) return std::nullopt;
    // A line left of both staves is looked for again at a lower level, which can only reach a
    // column at or right of the first, nearer the staves. Below, a line right of both gets a
    // stricter level, which pulls it left.
    if (x < upper.leftX - 2 * u && x < lower.leftX - 2 * u) {
        const int x2 = gap.lastAtLeast(h / 2) - u;
        if (x2 < gap.rect.right - 2 * u) x = x2;
    } else if (x > upper.leftX + 2 * u && x > lower.leftX + 2 * u) {
        const int x2 = gap.lastAtLeast(7 * h / 8) - u;
        if (x2 > gap.rect.left + 2 * u) x = x2;
    }
    // The line stands clearly left of a stave: with h = 60, by more than 8 pixels.
    if (x < upper.leftX - (h + 4) / 8 || x < lower.leftX - (h + 4) / 8) {
        upper.leftLineLinks |= kLeftLineUpper;
        lower.leftLineLinks |= kLeftLineLower;
    }
    return x;
}

// Refines the left ends of two joined staves on the connecting line's columns.
void refineJoinedLeftEnds(StaveGeometry& upper, StaveGeometry& lower, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int su = upper.spacing;
    const SamplePoint& pu = upper.firstPoint();
    // About four spaces, from the middle line to two spaces below the stave, of which a column
    // must fill three. The lower stave gets the mirrored box, centred on the upper candidate even
    // if that candidate is rejected further down.
    const Profile a = columnProfile(Rect{upper.leftX - su / 2, pu.y[2], upper.leftX + su / 2 + 1, pu.y[4] + 2 * su}, runs);
    const int upperCandidate = a.empty() ? upper.leftX - su : a.lastAtLeast(3 * su) - u;
    const int sl = lower.spacing;
    const SamplePoint& pl = lower.firstPoint();
    const Profile b =
        columnProfile(Rect{upperCandidate - sl / 2, pl.y[0] - 2 * sl, upperCandidate + sl / 2 + 1, pl.y[2]}, runs);
    const int lowerCandidate = b.empty() ? lower.leftX - sl : b.lastAtLeast(3 * sl) - u;
    // A candidate is taken only within 2 u of the present end, so this step corrects the position
    // slightly and cannot jump to another stroke.
    if (std::abs(upperCandidate - upper.leftX) <= 2 * u) setLeft(upper, upperCandidate);
    if (std::abs(lowerCandidate - lower.leftX) <= 2 * u) setLeft(lower, lowerCandidate);
}

// The gap's profile travels with x so that the caller can walk outward from x on the same columns.
struct GapLine {
    int x = 0;
    Profile box3;
};

// Pass 3: a line through the gap at the right ends of two staves.
std::optional<GapLine> findRightGapLine(const StaveGeometry& upper, const StaveGeometry& lower, int extraLeft,
                                        bool second, const PageRuns& runs) {
    const int spacing = std::max(upper.spacing, lower.spacing);
    const int dpi = runs.units.pageDpi;
    int left = std::max(0, std::min(upper.rightX, lower.rightX) - 4 * spacing - extraLeft);
    int right = std::min(runs.width, std::max(upper.rightX, lower.rightX) + spacing / 2);
    // A stave with a trim range limits the box to the middle of that range.
    for (const StaveGeometry* st : {&upper, &lower})
        if (st->trimX1 != 0) right = std::min(right, (st->trimX1 + st->trimX2 + 1) / 2);
    const SamplePoint& pu = upper.lastPoint();
    const SamplePoint& pl = lower.lastPoint();
    const Profile b1 = columnProfile(Rect{left, pu.y[3], right, pu.y[3] + 3 * upper.spacing}, runs);
    const Profile b2 = columnProfile(Rect{left, pl.y[1] - 3 * lower.spacing, right, pl.y[1]}, runs);
    GapLine line;
    line.box3 = columnProfile(Rect{left, pu.y[4], right, pl.y[0]}, runs);
    if (b1.empty() || b2.empty() || line.box3.empty()) return std::nullopt;
    const int h = line.box3.rect.height();
    // Pixels a gap column must exceed. For h = 64 the first search asks for 32, or 36 above 192
    // dpi; the second, wider search asks for 32 or 48.
    const int d = second ? (dpi <= 192 ? h - h / 2 : h - h / 4) : (dpi <= 192 ? h / 2 : h / 2 + h / 16);
    // The three maxima are taken separately; nothing here requires them to lie in the same column.
    if (b1.stats.max <= b1.rect.height() / 2 || b2.stats.max <= b2.rect.height() / 2 || line.box3.stats.max <= d)
        return std::nullopt;
    // Three quarters of d is enough for the position, so x may lie right of the darkest column.
    line.x = line.box3.lastAtLeast(d / 2 + d / 4);
    if (line.x < line.box3.rect.left) return std::nullopt;
    return line;
}

void checkRightEndStrokes(StaveGeometry& upper, StaveGeometry& lower, int x, int leftEdge, int rightEdge,
                          const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    bool ok[2] = {false, false};
    StaveGeometry* staves[2] = {&upper, &lower};
    for (int i = 0; i < 2; ++i) {
        StaveGeometry& st = *staves[i];
        // The stroke is checked between the outer lines of each stave at x. A stave can earn its
        // own mark alone, but the join marks need both.
        const LinesAtX lines = getStaveLinesAtX(st, x);
        const Rect window{std::max(0, std::min(leftEdge - u / 2, x - 2 * u)), lines.y[0],
                          std::min(runs.width, std::max(x + 2 * u, rightEdge + u / 2)), lines.y[4]};
        ok[i] = checkBarlineStroke(st, window, st.columnPeak / 8 + st.spacing, runs) >= 1;
        if (ok[i]) st.bracketLinks |= kBracketRightBar;
    }
    if (ok[0] && ok[1]) {
        upper.bracketLinks |= kBracketJoinedBelow;
        lower.bracketLinks |= kBracketJoinedAbove;
    }
}

// Pass 3 for one pair of staves.
void checkRightEnds(StaveGeometry& upper, StaveGeometry& lower, bool firstPair, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int spacing = std::max(upper.spacing, lower.spacing);
    const int s = lower.spacing;
    const bool joined = (upper.systemLinks & kSystemJoinedBelow) && (lower.systemLinks & kSystemJoinedAbove);
    std::optional<GapLine> line = findRightGapLine(upper, lower, 0, false, runs);
    const bool firstSearch = line.has_value();
    // The second search begins 8 spaces further left.
    if (!line) line = findRightGapLine(upper, lower, 8 * spacing, true, runs);
    if (!line) return;
    const Profile& box = line->box3;
    const int x = line->x;
    if (joined) {
        int rightEdge = x;
        while (rightEdge < box.rect.right && box.at(rightEdge) >= s) ++rightEdge;
        int leftEdge = x;
        if (firstSearch) {
            // The left edge may drop by a third of the range between darkest and lightest column:
            // max 60, min 0 and s = 10 give 40. Looking one column ahead lets the walk cross a
            // single weak column.
            const int level = std::max(2 * s, box.stats.max - (box.stats.max - box.stats.min) / 3);
            while (leftEdge > box.rect.left && (box.at(leftEdge) >= level || box.at(leftEdge - 1) >= level)) --leftEdge;
        } else {
            while (leftEdge > box.rect.left && box.at(leftEdge) >= 2 * s) --leftEdge;
        }
        // A dark run as wide as a space plus u is too wide for a bar line and is not checked.
        if (rightEdge - leftEdge < s + u) {
            if (firstSearch) {
                const int beyond = lower.rightX - rightEdge;
                // Stave lines that overshoot the line a little are cut back to it; a longer
                // overshoot is left alone.
                if (beyond > u && beyond < s + u) lower.rightX = lower.lastPoint().x = rightEdge;
            }
            checkRightEndStrokes(upper, lower, x, leftEdge, rightEdge, runs);
        }
    }
    for (StaveGeometry* st : {&upper, &lower}) {
        // Except in the first pair, the upper stave was already handled as the lower one of the
        // pair before.
        if (st == &upper && !firstPair) continue;
        if (st->rightX >= x) continue;
        const SamplePoint& p = st->lastPoint();
        const Profile end = columnProfile(Rect{st->rightX - u, p.y[0], st->rightX + 2 * spacing, p.y[4] + 1}, runs);
        if (end.empty()) continue;
        const int height = end.rect.height();
        // Extends a stave that stops short of the line to the last column filled over about 7/8 of
        // its height. The end moves only to the right.
        const int found = end.lastAtLeast(height - height / 8);
        if (found > st->rightX) st->rightX = found;
    }
}

}  // namespace

bool detectSystems(StaveSystemList& list, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int n = list.count();
    for (StaveGeometry& st : list.staves)
        if (st.pointCount > 0) markLeftLine(st, runs);
    // The outermost staves have no neighbour on that side.
    if (n > 0) {
        list[0].systemLinks &= ~kSystemJoinedAbove;
        list[n - 1].systemLinks &= ~kSystemJoinedBelow;
    }

    const int limit = std::max(4, 2 * u);
    std::vector<int> runXs;  // connecting-line x of the pairs of the current run
    for (int i = 0; i + 1 < n; ++i) {
        StaveGeometry& upper = list[i];
        StaveGeometry& lower = list[i + 1];
        const std::optional<int> x = findConnectingLine(upper, lower, runs);
        if (!x) {
            upper.systemLinks &= ~kSystemJoinedBelow;
            lower.systemLinks &= ~kSystemJoinedAbove;
            runXs.clear();
            continue;
        }
        setLeft(upper, *x);
        setLeft(lower, *x);
        // The previous pair's x is the odd one out when this x differs from it but agrees with the
        // one before. With limit 4 and lines at 100, 110, 100, the stave above is moved back to
        // 100. runXs is filled only if the previous pair joined, so list[i - 1] exists.
        if (!runXs.empty() && std::abs(*x - runXs.back()) > limit &&
            (runXs.size() == 1 || std::abs(*x - runXs[runXs.size() - 2]) <= limit)) {
            StaveGeometry& above = list[i - 1];
            if (above.leftX >= *x - 2 * u) {
                setLeft(above, *x);
                above.leftLineLinks = kLeftLineLower;
            }
        }
        runXs.push_back(*x);
        upper.systemLinks |= kSystemJoinedBelow;
        lower.systemLinks |= kSystemJoinedAbove;
        refineJoinedLeftEnds(upper, lower, runs);
    }

    for (int i = 0; i + 1 < n; ++i) checkRightEnds(list[i], list[i + 1], i == 0, runs);

    for (const SystemSpan& sys : systemsOf(list)) {
        const int first = sys.first;
        const int last = sys.first + sys.count - 1;
        bool someUnconfirmed = false;
        bool allJoinedBelow = true;
        // The last stave is left out because it joins nothing below; a system of one stave
        // therefore gets no marks here.
        for (int s = first; s < last; ++s) {
            someUnconfirmed |= !(list[s].bracketLinks & kBracketRightBar);
            allJoinedBelow &= (list[s].bracketLinks & kBracketJoinedBelow) != 0;
        }
        if (someUnconfirmed) {
            for (int s = first; s < last; ++s) list[s].bracketLinks |= kBracketRunMember | kBracketJoinedBelow;
            for (int s = first + 1; s <= last; ++s) list[s].bracketLinks |= kBracketRunMember | kBracketJoinedAbove;
        }
        // allJoinedBelow was measured before the marks were filled in above.
        if (sys.count > 2 && allJoinedBelow)
            for (int s = first; s <= last; ++s) list[s].bracketLinks |= kBracketRunMember;
    }
    if (n % 2 == 0) markPairedStaves(list);
    return true;
}

int markPairedStaves(StaveSystemList& list) {
    const int n = list.count();
    auto upperFits = [](int links) { return (links & kSystemJoinedBelow) && !(links & kSystemJoinedAbove); };
    auto lowerFits = [](int links) { return (links & kSystemJoinedAbove) && !(links & kSystemJoinedBelow); };
    int pairs = 0;
    // The whole page must fit before any mark is written. A return of 0 can mean that the first
    // pair failed or that there was no pair.
    for (int i = 0; i + 1 < n; i += 2) {
        if (!upperFits(list[i].systemLinks) || !lowerFits(list[i + 1].systemLinks)) return i;
        ++pairs;
    }
    int marked = 0;
    for (int i = 0; i + 1 < n; i += 2) {
        marked += upperFits(list[i].bracketLinks);
        marked += lowerFits(list[i + 1].bracketLinks);
    }
    // More than half of the staves must carry their mark: with n = 4, three do and two do not.
    if (2 * marked > n) {
        for (int i = 0; i + 1 < n; i += 2) {
            list[i].bracketLinks |= kBracketJoinedBelow;
            list[i + 1].bracketLinks |= kBracketJoinedAbove;
        }
    }
    return pairs;
}

// Places each stave in exactly one span. With four staves and the flag on the first two, the
// result is {0, 3} and {3, 1}. The flag of the page's last stave is not followed.
std::vector<SystemSpan> systemsOf(const StaveSystemList& list) {
    std::vector<SystemSpan> systems;
    const int n = list.count();
    for (int i = 0; i < n;) {
        int last = i;
        while (last + 1 < n && (list[last].systemLinks & kSystemJoinedBelow)) ++last;
        systems.push_back({i, last - i + 1});
        i = last + 1;
    }
    return systems;
}

}  // namespace recognition::page
