#include "recognition/page/group_marks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "recognition/page/profile_fits.h"
#include "recognition/page/run_primitives.h"

namespace recognition::page {

namespace {

constexpr int kMaxSegments = 5;

struct Segment {
    int left = 0;  // x, inclusive
    int right = 0; // x, exclusive
};

// Segments of columns at or above `level`, walking leftward from `fromX`; a segment reaching the
// band's left edge is closed there. Each edge is moved outward down the profile's flank while the
// profile still curves there (a column whose doubled count is below the sum of its neighbours),
// so a segment holds the sloping foot of its stroke and not only the part above the level; the
// flank never reaches into the neighbouring segment or past a white column.
std::vector<Segment> segmentProfile(const Rect& band, std::span<const int> counts, int fromX, int level) {
    std::vector<Segment> out;
    auto at = [&](int x) { return counts[std::size_t(x - band.left)]; };
    auto onFlank = [&](int x) {
        return x > band.left && x + 1 < band.right && at(x) > 0 && at(x) < level && 2 * at(x) < at(x - 1) + at(x + 1);
    };
    int x = std::min(fromX, band.right) - 1;
    int limit = std::min(fromX, band.right);  // the previous segment's left edge
    while (x >= band.left && int(out.size()) < kMaxSegments) {
        while (x >= band.left && at(x) < level) --x;
        if (x < band.left) break;
        int right = x + 1;
        while (x >= band.left && at(x) >= level) --x;
        int left = x + 1;
        while (right < limit && onFlank(right)) ++right;
        while (left - 1 > band.left && onFlank(left - 1)) --left;
        out.push_back({left, right});
        limit = left;
        x = left - 1;
    }
    return out;
}

// A brace's width per level falls by its whole width over the rows it spans, so the slope of a
// band's profile shrinks as the band grows: between the staves of a grand staff set far apart the
// brace loses less than a tenth of a column a row. Where no column spans the whole band (the
// profile ends inside it, as a curve's does and a straight stroke's never does), the flattest
// slope accepted is the smaller of a tenth and the slope that loses half the profile's first
// width over the band.
constexpr float kBraceFlattestSlope = 0.1f;      // columns per row
constexpr float kBraceLeastFallOverBand = 0.5f;  // of the profile's width at level 1

bool matchProfile(std::span<const int> p, int length, int u, bool curly) {
    if (length < 3 || int(p.size()) < length) return false;
    LineFit line;
    const int n = fitLine(p, length, u, line);
    const float flattest = n > 0 && n < length
                               ? std::min(kBraceFlattestSlope, kBraceLeastFallOverBand * float(p[1]) / float(length))
                               : kBraceFlattestSlope;
    if (n > length / 4 && line.slope > (curly ? -0.5f : -0.55f) && line.slope < -flattest) {
        const float off = std::fabs(line.intercept - float(p[1]));
        if ((off < 4 && line.residual < 4) || off + line.residual < 8) return true;
    }
    ParabolaFit parabola;
    const int m = fitParabola(p, length, u, parabola);
    if (m <= length / 4 || (n > 0 && parabola.residual >= line.residual)) return false;
    return parabola.a > 0 && parabola.a < 0.05f && parabola.b > -1.2f && parabola.b < (curly ? -0.12f : -0.2f) &&
           parabola.c > 10 && parabola.c < (curly ? 40 : 30);
}

// The first segment of the band (from the right) whose profile passes the test.
bool testBand(const Rect& band, int level, int secondLevel, bool curly, std::vector<Segment>& segments,
              const PageRuns& runs) {
    segments.clear();
    const Rect b = clipToPage(band, runs);
    if (b.isEmpty() || b.height() < 3) return false;
    const std::vector<int> counts = columnCounts(b, runs);
    const int u = runs.units.unitSmall;
    std::vector<int> levels(std::size_t(b.height()), 0);
    auto test = [&](const Segment& s) {
        countColumnsPerLevel(b, s.left, s.right, counts, levels);
        return matchProfile(levels, b.height(), u, curly);
    };
    segments = segmentProfile(b, counts, b.right, level);
    std::erase_if(segments, [&](const Segment& s) { return s.left <= b.left; });
    for (const Segment& s : segments)
        if (test(s)) return true;
    if (segments.size() < 4 && (segments.empty() || segments.back().left > b.left + 3)) {
        const int from = segments.empty() ? b.right : segments.back().left;
        const std::vector<Segment> low = segmentProfile(b, counts, from, secondLevel);
        if (!low.empty() && low.front().left > b.left && test(low.front())) return true;
    }
    return false;
}

}  // namespace

bool matchBraceProfile(std::span<const int> levels, int length, int unitSmall) {
    return matchProfile(levels, length, unitSmall, false);
}

bool matchCurlyProfile(std::span<const int> levels, int length, int unitSmall) {
    return matchProfile(levels, length, unitSmall, true);
}

void detectStaveGroupMarks(StaveSystemList& list, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int n = list.count();
    std::vector<char> leftMatch(static_cast<std::size_t>(n), 0), gapMatch(static_cast<std::size_t>(n), 0);
    std::vector<std::vector<Segment>> gapSegments(static_cast<std::size_t>(n));
    for (int t = 0; t < n; ++t) {
        StaveGeometry& st = list[t];
        st.braceLinks = st.leftLineLinks = st.grandStaffLinks = st.groupMarkScratch = 0;
        const SamplePoint& p = st.firstPoint();
        const int h = p.y[4] - p.y[0];
        std::vector<Segment> segments;
        leftMatch[std::size_t(t)] = testBand(Rect{std::max(0, p.x - h), p.y[0], std::min(runs.width, p.x + u), p.y[4]},
                                             h - (h + 4) / 8, (h + 2) / 4, false, segments, runs);
        if (t == 0 || !(st.systemLinks & kSystemJoinedAbove)) continue;
        const StaveGeometry& above = list[t - 1];
        const SamplePoint& q = above.firstPoint();
        const int x = std::max(p.x, q.x);
        const int reach = std::max(h, q.y[4] - q.y[0]);
        const Rect gap{std::max(0, x - reach), q.y[4] + u, std::min(runs.width, x + u), p.y[0] - u};
        gapMatch[std::size_t(t)] = testBand(gap, gap.height() - (gap.height() + 4) / 8, (gap.height() + 2) / 4,
                                            true, gapSegments[std::size_t(t)], runs);
    }
    for (int t = 1; t < n; ++t) {
        StaveGeometry& st = list[t];
        if (!(st.systemLinks & kSystemJoinedAbove)) continue;
        StaveGeometry& above = list[t - 1];
        const int spMax = std::max((st.firstPoint().y[4] - st.firstPoint().y[0] + 2) / 4,
                                   (above.firstPoint().y[4] - above.firstPoint().y[0] + 2) / 4);
        const std::vector<Segment>& segs = gapSegments[std::size_t(t)];
        bool brace = false;
        if (!segs.empty()) {
            const Segment& f = segs.front();
            auto nearEnd = [&](int x) { return std::abs(x - st.leftX) <= u || std::abs(x - above.leftX) <= u; };
            if (nearEnd(f.left) || nearEnd(f.right)) {
                brace = segs.size() == 2 && segs[1].right - segs[1].left <= spMax && f.left - segs[1].right <= spMax;
            } else {
                const int w = f.right - f.left;
                brace = segs.size() == 1 && f.right <= std::min(st.leftX, above.leftX) && w > 0 && w <= spMax;
            }
        }
        if (brace) {
            above.braceLinks |= 4;
            st.braceLinks |= 8;
        }
        if (leftMatch[std::size_t(t)] && leftMatch[std::size_t(t - 1)] && gapMatch[std::size_t(t)]) {
            above.grandStaffLinks |= 4;
            st.grandStaffLinks |= 8;
        }
    }
}

}  // namespace recognition::page
