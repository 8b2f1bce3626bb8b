/*
 * Turns a traced line candidate into a stave with five line heights at each sample point, then
 * corrects it on black-pixel counts of small boxes. addStaveGeometry appends staves to the
 * StaveSystemList; refineStaveGeometry then reworks them in place, and pruneStavePoints restores
 * increasing x after ends have moved. The refinement reads and writes the same sample points
 * throughout, so each step builds on the positions left by the step before. getStaveLinesAtX and
 * estimatePageSkew read the result, the latter storing a drift per stave and one slope for the
 * page.
 */
#include "recognition/page/stave_geometry.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace recognition::page {

namespace {

// Re-centres the five lines of sample point `pi` on the row profile of `box`.
void recentreLines(StaveGeometry& st, int pi, const Rect& boxIn, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int s = st.spacing;
    const Rect box = clipToPage(boxIn, runs);
    ProjectionStats stats;
    const std::vector<int> profile = rowCounts(box, runs, &stats);
    if (profile.empty()) return;
    // Rows within 4 unitSmall of the fullest row count as line rows: with u = 4 and a maximum of
    // 120 the level is 104.
    const int level = stats.max - 4 * u;
    const int rows = int(profile.size());
    auto count = [&](int y) { return y >= box.top && y < box.bottom ? profile[std::size_t(y - box.top)] : -1; };
    auto& ys = st.points[std::size_t(pi)].y;
    for (int k = 0; k < kStaveLines; ++k) {
        // Each line is expected one spacing below the one above it, whose y may just have been
        // corrected, so a shift of the top line carries down to the others.
        const int expected = k == 0 ? ys[0] : ys[std::size_t(k - 1)] + s;
        int hit = -1;
        if (s < 4) {
            if (count(expected) >= level) hit = expected;
        } else {
            // Searches outward from the expected row, up before down, so the nearest dark row
            // wins. The reach stays below half a spacing to keep off the neighbouring lines: s =
            // 12 tries 0 to 4 rows each way.
            for (int d = 0; d < s / 2 - 1 && hit < 0; ++d) {
                if (count(expected - d) > level)
                    hit = expected - d;
                else if (d > 0 && count(expected + d) > level)
                    hit = expected + d;
            }
        }
        // Without a dark row the line keeps its old y, and the next line is expected from that.
        if (hit < 0) continue;
        int b0 = hit, b1 = hit + 1;
        while (b0 - 1 >= box.top && count(b0 - 1) >= level) --b0;
        while (b1 < box.top + rows && count(b1) >= level) ++b1;
        // A band of 2 unitSmall or more is too thick for a line and changes nothing. b1 is
        // exclusive, so rows 10 to 12 give (10 + 13) / 2 = 11, their middle.
        if (b1 - b0 < 2 * u) ys[std::size_t(k)] = (b0 + b1) / 2;
    }
}

// The rows of a stave at a sample point, `extra` rows beyond its outer lines.
Rect pointBox(const SamplePoint& p, int left, int right, int extra) {
    return Rect{left, p.y[0] - extra, right, p.y[kStaveLines - 1] + extra + 1};
}

// A vertical mark standing apart left of the stave's lines is left out of the stave.
void findLeftEnd(StaveGeometry& st, const PageRuns& runs) {
    // Scans the column profile from left to right: the mark's first full column f, its end d, the
    // first blank column e and the first inked column g after the blank. With a mark on columns 5
    // to 7 and lines from column 12 on, f = 5, d = 8, e = 8 and g = 12, and the stave starts at
    // box.left + 12. If one of these is not found inside the box, the left end stays as it was.
    const int u = runs.units.unitSmall;
    const int large = runs.units.unitLarge;
    SamplePoint& p = st.firstPoint();
    const Rect box = clipToPage(pointBox(p, p.x - 8 * u, p.x + 2 * large, 4 * u), runs);
    ProjectionStats stats;
    const std::vector<int> c = columnCounts(box, runs, &stats);
    if (c.empty()) return;
    const int n = int(c.size());
    const int level = stats.max - (u + 1) / 2;
    auto at = [&](int i) { return c[std::size_t(i)]; };
    int f = 0;
    while (f < n && at(f) < level) ++f;
    if (f >= n) return;
    int d = f + 1;
    // The mark goes on while one of the next three columns reaches the level, so a break of one or
    // two weaker columns does not end it.
    for (; d < n; ++d) {
        bool reaches = false;
        for (int k = d; k < std::min(n, d + 3); ++k) reaches |= at(k) >= level;
        if (!reaches) break;
    }
    if (d >= n) return;
    // A truly blank column is required: where the lines run on from the mark without a gap, the
    // mark belongs to the stave and the end is kept.
    int e = d;
    while (e < n && at(e) != 0) ++e;
    if (e >= n) return;
    int g = e + 1;
    while (g < n && at(g) == 0) ++g;
    if (g >= n) return;
    if (f < d && d <= e && e < g && box.left + g < box.right - 1) st.leftX = p.x = box.left + g;
}

// Settles the right end on the column profile around the last point: a mark standing apart right
// of the lines is left out, a bar line closing the lines is taken in.
void findRightEnd(StaveGeometry& st, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int large = runs.units.unitLarge;
    const int s = st.spacing;
    SamplePoint& p = st.lastPoint();
    const int extra = u <= 2 ? 2 : (u + 1) / 2;
    const Rect box = clipToPage(pointBox(p, p.x - 2 * large, p.x + 8 * u, extra), runs);
    ProjectionStats stats;
    const std::vector<int> c = columnCounts(box, runs, &stats);
    if (c.empty()) return;
    const int n = int(c.size());
    // The level lies a little below the fullest column; u = 4 gives max + 1 - 4 = max - 3.
    const int level = stats.max + (u + 2) / 4 - u;
    auto at = [&](int i) { return i >= 0 && i < n ? c[std::size_t(i)] : 0; };
    int r = n - 1;
    while (r >= 0 && at(r) < level) --r;
    if (r < 0) return;
    int m = r - 1;
    // Walks left through the mark, bridging breaks of up to three weaker columns; m ends just left
    // of it.
    for (; m >= 0; --m) {
        bool reaches = false;
        for (int k = m; k >= std::max(0, m - 3); --k) reaches |= at(k) >= level;
        if (!reaches) break;
    }
    if (m < 0) return;  // the mark runs to the box's left edge: no end here
    // g is the blank column nearest the mark on its left, or -1 when the lines touch the mark.
    // This decides between leaving the mark out and taking it in.
    int g = m;
    while (g >= 0 && at(g) != 0) --g;
    int e = -1;
    if (g >= 0) {
        // Left of the blank the lines must prove themselves: only columns with more than `thick`
        // black rows add up, and e is where the sum passes 2 unitSmall. A few specks in the gap
        // therefore do not become the stave's end.
        const int thick = std::max(1, (u + 1) / 2);
        int sum = 0;
        for (int x = g; x >= 0; --x) {
            if (at(x) > thick) sum += at(x);
            if (sum > 2 * u) {
                e = x;
                break;
            }
        }
    }
    if (e > 0 && e < g && g <= m && m < r) {
        // The mark stands apart, so the stave ends at the lines left of the gap.
        st.rightX = p.x = box.left + e;
    } else if (e < 0 && g < 0 && m > 0 && m < r) {
        // No gap was found, so the mark closes the lines. The end goes to the mark's right edge r,
        // or further right to the first two neighbouring columns that are nearly empty; the
        // maximum keeps an earlier thin spot from cutting the bar line off.
        const int low = std::max((s + 2) / 4, u);
        int first = -1;
        for (int x = 0; x + 1 < n; ++x)
            if (at(x) <= low && at(x + 1) <= low) {
                first = x;
                break;
            }
        st.rightX = p.x = box.left + (first < 0 ? r : std::max(r, first));
    }
}

}  // namespace

LinesAtX getCurrentStaveLinesAtX(const StaveSystemList& list, int x) {
    if (list.current < 0 || list.current >= list.count()) return LinesAtX{false, x, {}};
    return getStaveLinesAtX(list[list.current], x);
}

LinesAtX getStaveLinesAtX(const StaveGeometry& st, int x) {
    LinesAtX out;
    out.x = x;
    if (st.pointCount <= 0) return out;
    // Outside the stave nothing is extrapolated: the end point's own x and heights are returned,
    // with inside left false.
    if (x <= st.leftX || x >= st.rightX) {
        const SamplePoint& p = x <= st.leftX ? st.firstPoint() : st.lastPoint();
        out.x = p.x;
        out.y = p.y;
        return out;
    }
    const int n = st.pointCount;
    // Finds the first inner point at or beyond x, or else the last point, so that points i - 1 and
    // i enclose x. This relies on the points increasing in x.
    int i = 1;
    while (i <= n - 2 && st.points[std::size_t(i)].x < x) ++i;
    if (i > n - 2) i = n - 1;
    if (i < 1) i = 1;
    const SamplePoint& a = st.points[std::size_t(i - 1)];
    const SamplePoint& b = st.points[std::size_t(i)];
    out.inside = true;
    for (int k = 0; k < kStaveLines; ++k) {
        const int ya = a.y[std::size_t(k)];
        const int yb = b.y[std::size_t(k)];
        // Linear between both points: y 50 at x 100 and y 56 at x 200 give 50 + 6 * 50 / 100 = 53
        // at x 150. Equal x would divide by zero, so the right point's y is taken then.
        out.y[std::size_t(k)] = b.x == a.x ? yb : ya + (yb - ya) * (x - a.x) / (b.x - a.x);
    }
    return out;
}

bool addStaveGeometry(StaveSystemList& list, const StaveTrace& trace, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    if (list.count() >= kMaxStaves || trace.lineCount() < kStaveLines) return false;
    StaveGeometry g;
    g.spacing = trace.spacing;
    // The most frequent end is used only when its count is strictly larger; a tie goes to the
    // second one.
    const int left = trace.bestLeft.count > trace.secondLeft.count ? trace.bestLeft.x : trace.secondLeft.x;
    const int right = trace.bestRight.count > trace.secondRight.count ? trace.bestRight.x : trace.secondRight.x;
    int words = 0;
    for (int k = 0; k < kStaveLines; ++k) words = std::max(words, 2 * trace.line(trace.first + k).pointCount());
    // The longest of the five lines decides how many points are sampled: 4 trace points give words
    // = 8, f = 2 and n = 5. f stays within 1 to 4, so n never exceeds the nine slots.
    const int f = words > 15 ? 4 : words >= 4 ? words / 4 : 1;
    const int n = 2 * f + 1;
    const int w = right - left;
    if (w < runs.width / 8) return false;
    // Steps double from both ends towards the middle, which samples the ends more densely. For f =
    // 3, left 100 and right 900, l is 100 and the points lie at 100, 200, 300, 500, 700, 800 and
    // 900.
    const int l = w >> f;
    std::vector<int> xs;
    xs.push_back(left);
    for (int j = 0; j <= f - 2; ++j) xs.push_back(left + (l << j));
    xs.push_back((left + right) / 2);
    for (int j = f - 2; j >= 0; --j) xs.push_back(right - (l << j));
    xs.push_back(right);
    g.pointCount = n;
    g.leftX = left;
    g.rightX = right;
    for (int i = 0; i < n; ++i) {
        SamplePoint& p = g.points[std::size_t(i)];
        p.x = xs[std::size_t(i)];
        for (int k = 0; k < kStaveLines; ++k) {
            const TraceLine& line = trace.line(trace.first + k);
            // The two end points take the line's own outermost heights, even where that line ends
            // at another x than the stave.
            p.y[std::size_t(k)] = i == 0       ? line.firstPoint().y
                                  : i == n - 1 ? line.lastPoint().y
                                               : interpolateLineY(line, p.x);
        }
    }
    // Refuses lines that run together or cross, tested from the left end through the middle point.
    // Spacing 20 with u = 4 asks for min(10, 8) = 8 rows between neighbours.
    const int minGap = std::min((g.spacing + 1) / 2, 2 * u);
    for (int i = 0; i <= f; ++i)
        for (int k = 0; k + 1 < kStaveLines; ++k)
            if (g.points[std::size_t(i)].y[std::size_t(k + 1)] - g.points[std::size_t(i)].y[std::size_t(k)] < minGap)
                return false;
    // Counts inner points whose surroundings are over nine tenths black, as in a solid area rather
    // than a stave. With 9 points five dark boxes refuse the stave, with 7 three, and with 5 or 3
    // a single one.
    int dark = 0;
    for (int i = 1; i < n - 1; ++i) {
        const SamplePoint& p = g.points[std::size_t(i)];
        const int h = p.y[4] - p.y[0];
        Rect box{std::max(p.x - h, g.points[std::size_t(i - 1)].x), p.y[0],
                 std::min(p.x + h, g.points[std::size_t(i + 1)].x), p.y[4] + 1};
        if (box.height() >= 2000) return false;
        box = clipToPage(box, runs);
        if (box.isEmpty()) continue;
        long black = 0;
        for (int c : rowCounts(box, runs)) black += c;
        if (black > long(box.width()) * box.height() * 9 / 10) ++dark;
    }
    if (dark > 0 && dark >= n - 4) return false;
    list.staves.push_back(g);
    // Leaves current one past the last stave, so getCurrentStaveLinesAtX gives no lines until
    // current is set to a valid index.
    list.current = list.count();
    return true;
}

void refineStaveGeometry(StaveSystemList& list, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int large = runs.units.unitLarge;
    for (StaveGeometry& st : list.staves) {
        if (st.pointCount < 2) continue;
        SamplePoint& first = st.firstPoint();
        // The lines are re-centred before the end is searched, because findLeftEnd places its box
        // by this point's heights; the right end below follows the same order.
        recentreLines(st, 0, pointBox(first, first.x, first.x + 2 * large, 4 * u), runs);
        findLeftEnd(st, runs);
        for (int i = 1; i < st.pointCount - 1; ++i) {
            const SamplePoint& p = st.points[std::size_t(i)];
            recentreLines(st, i, pointBox(p, p.x - large, p.x + large, 4 * u), runs);
        }
        const SamplePoint& last = st.lastPoint();
        recentreLines(st, st.pointCount - 1, pointBox(last, last.x - 2 * large, last.x, 4 * u), runs);
        findRightEnd(st, runs);
    }
    // Every stave is first tried without extension. Only if one of them was trimmed are the others
    // looked at again, 2 unitLarge further right, since a dark border found at one stave may lie
    // just beyond the rest.
    bool any = false;
    for (StaveGeometry& st : list.staves)
        if (st.pointCount >= 2) any |= trimRightEnd(st, 0, runs);
    if (any)
        for (StaveGeometry& st : list.staves)
            if (st.pointCount >= 2 && st.trimX1 == 0) trimRightEnd(st, 2 * large, runs);
}

bool trimRightEnd(StaveGeometry& st, int extension, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int large = runs.units.unitLarge;
    const int s = st.spacing;
    SamplePoint& last = st.lastPoint();
    Rect box = clipToPage(Rect{last.x - 4 * large, last.y[0] - 2 * s, last.x, last.y[4] + 2 * s + 1}, runs);
    st.trimX1 = st.trimX2 = 0;
    if (box.isEmpty()) return false;
    // Where the rows are almost fully black the box shows too little of the ordinary stave, so it
    // is widened to the left, at most twice.
    for (int step = 0; step < 2; ++step) {
        ProjectionStats rows;
        rowCounts(box, runs, &rows);
        if (box.width() - rows.mean >= (s + 1) / 2) break;
        box.left = std::max(0, box.left - 4 * large);
    }

    Rect wide = box;
    wide.right = std::min(runs.width, wide.right + extension);
    const std::vector<int> cols = columnCounts(wide, runs);
    if (cols.empty()) return false;
    // A column is open when at least two of its rows are white. The scan from the right stops at
    // the open column number `need`, counted in total and not in a row, so a lone open column need
    // not end the dark strip: u = 4 asks for 2.
    const int need = std::min((u + 1) / 2, 3);
    int d = wide.left - 1;
    int open = 0;
    for (int x = wide.right - 1; x >= wide.left; --x) {
        if (cols[std::size_t(x - wide.left)] < wide.height() - 1 && ++open >= need) {
            d = x - 1;
            break;
        }
    }
    // The strip must be about two spacings wide to count as a border. From there the end moves
    // further left while a column is no blacker than the blackest of the three to its right, which
    // passes over the border's fading edge.
    if (wide.right > d + 2 * s) {
        st.trimX1 = d;
        auto col = [&](int x) { return x >= wide.left && x < wide.right ? cols[std::size_t(x - wide.left)] : 0; };
        while (d > wide.left && col(d) <= std::max({col(d + 1), col(d + 2), col(d + 3)})) --d;
        last.x = st.rightX = st.trimX2 = d + 1;
        return true;
    }
    // In the extended pass the end itself stays; the trim values are only filled in.
    if (extension != 0) {
        st.trimX1 = wide.right;
        st.trimX2 = st.rightX;
        return true;
    }
    ProjectionStats p;
    rowCounts(box, runs, &p);
    // Handles a border with a ragged edge, which has no run of full columns but much black in each
    // row. The box is narrowed to the mean black width and shifted left by one spacing before it
    // is measured again.
    if (p.min > 2 * s || p.mean > 4 * s) {
        box.left = box.right - p.mean;
        rowCounts(box, runs, &p);
        const int narrowed = box.width();
        box.right -= s;
        box.left -= std::max(0, narrowed - p.mean - s);
        box = clipToPage(box, runs);
        if (box.isEmpty()) return false;
        rowCounts(box, runs, &p);
        // About seven eighths must be black: a width of 80 needs a mean above 70.
        if (p.mean > box.width() - (box.width() + 4) / 8) {
            st.trimX1 = box.right - (p.min + p.mean + 1) / 2;
            st.trimX2 = box.right - (p.max + p.mean + 1) / 2;
            // The end is set two spacings clear of the border and never moves right or past the
            // left end. With box.right 1000, max 80, mean 74 and s = 10, trimX2 is 1000 - 77 = 923
            // and the end 903.
            last.x = st.rightX = std::max(st.leftX, std::min(st.trimX2 - 2 * s, st.rightX));
            return true;
        }
    }
    return false;
}

void pruneStavePoints(StaveSystemList& list) {
    for (StaveGeometry& st : list.staves) {
        int kept = 0;
        for (int i = 0; i < st.pointCount; ++i) {
            // Compares with the last point kept, not the previous one, so x 100, 90, 95, 150
            // leaves 100 and 150. Interpolation needs this strict order.
            if (kept > 0 && st.points[std::size_t(i)].x <= st.points[std::size_t(kept - 1)].x) continue;
            st.points[std::size_t(kept++)] = st.points[std::size_t(i)];
        }
        st.pointCount = kept;
        if (kept > 0) st.rightX = st.lastPoint().x;
    }
}

int estimatePageSkew(StaveSystemList& list, const PageRuns& runs) {
    const int large = runs.units.unitLarge;
    int level = 0, down = 0, up = 0;
    for (StaveGeometry& st : list.staves) {
        st.drift = 0;
        // Short staves keep drift 0 and so count as level, since a small height error weighs too
        // much over a short length.
        if (st.pointCount >= 1 && st.rightX - st.leftX > 16 * large) st.drift = st.lastPoint().y[0] - st.firstPoint().y[0];
        if (st.drift > 15)
            ++down;
        else if (st.drift < -15)
            ++up;
        else
            ++level;
    }
    int direction = 0;  // 1 down, -1 up
    // Level staves are counted with the rising ones, so five level staves give direction -1; none
    // of them passes the drift test below, n stays 0 and the skew is 0.
    const int upLike = up + level;
    if (level == 0 && down == 0 && up > 0)
        direction = -1;
    else if (upLike == 0 && down > 0)
        direction = 1;
    else if ((down <= 1 && upLike > 3) || (down <= 2 && upLike > 6))
        direction = -1;
    else if ((upLike <= 1 && down > 3) || (upLike <= 2 && down > 6))
        direction = 1;
    list.skewSlope = 0;
    if (direction == 0) return 0;
    long sum = 0;
    int n = 0;
    for (const StaveGeometry& st : list.staves) {
        const int d = st.drift;
        if (direction > 0 ? d <= 15 : d >= -15) continue;
        const int width = st.rightX - st.leftX;
        // Half the drift is added to round the quotient: width 1600 with drift 20 gives 1610 / 20
        // = 80, with drift -20 it gives -80. d is never 0 here, as smaller drifts were skipped.
        const int half = d > 0 ? d / 2 : (-d + 1) / 2;
        sum += (width + half) / d;
        ++n;
    }
    if (n == 0) return 0;
    // Rounds the mean with halves away from zero: sum 161 over 2 staves gives 81, and -161 gives
    // -81.
    const long q = sum >= 0 ? (2 * sum + n) / (2 * n) : -((-2 * sum + n) / (2 * n));
    list.skewSlope = int(q);
    return list.skewSlope;
}

int lastColumnAtLeast(int level, const Rect& rect, std::span<const int> counts) {
    // `counts` must hold one entry per column of the rectangle, as its size is not checked.
    for (int x = rect.right - 1; x >= rect.left; --x)
        if (counts[std::size_t(x - rect.left)] >= level) return x;
    return rect.left - 1;
}

std::string dump(const StaveGeometry& st) {
    std::ostringstream out;
    out << "x " << st.leftX << ".." << st.rightX << " spacing " << st.spacing << " links system " << st.systemLinks
        << " bracket " << st.bracketLinks << " leftline " << st.leftLineLinks << " drift " << st.drift << '\n';
    for (int i = 0; i < st.pointCount; ++i) {
        const SamplePoint& p = st.points[std::size_t(i)];
        out << "    " << p.x << ':';
        for (int y : p.y) out << ' ' << y;
        out << '\n';
    }
    return out.str();
}

std::string dump(const StaveSystemList& list) {
    std::ostringstream out;
    out << "staves " << list.count() << " skew " << list.skewSlope << '\n';
    // Each stave's text ends with its own line break, so none is added here.
    for (int i = 0; i < list.count(); ++i) out << "  stave " << i << ": " << dump(list[i]);
    return out.str();
}

}  // namespace recognition::page
