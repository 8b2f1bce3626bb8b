// Hairpins: two thin straight lines meeting at an apex, between two staves. The seed is a row run
// of the upper line at its open end; the upper line is followed down to the apex, the lower line
// is followed from the apex, and the pair is tested for equal length, a clean gap between the
// lines, a sufficient opening and a place in the band between the staves.
#include <algorithm>
#include <cmath>

#include "recognition/page/run_window.h"
#include "recognition/signs/spanners/edge_walks.h"
#include "recognition/signs/spanners/spanner_localizer.h"

namespace recognition::signs::spanners {

using page::RunSpan;

namespace {

// What makes two lines a hairpin, against the current stave's lengths (head width, beam
// thickness, stroke width, staff space; all pixels).
struct HairpinLimits {
    // Head widths: a step of the edge up to a fifth of a head still follows the line (print
    // breaks a thin line for a pixel or two).
    double edgeTolerance = 0.2;
    // Beam thicknesses: a thin line's run moves sideways from row to row; a run that keeps an end
    // for more rows than this is a thick stroke, no hairpin line. The walk down the left edge
    // allows 0.6 of a beam, the walk down the right edge half of one in whole pixels: the two were
    // tuned apart and each keeps its own.
    double leftEdgeStillRows = 0.6;
    int rightEdgeStillDivisor = 2;
    // Head widths: each line is at least this long from the apex (shorter strokes are a note's).
    int minLength = 2;
    // Beam thicknesses: the lower line starts within this many rows of the upper line's apex.
    double apexRows = 0.8;
    // Head widths: a line longer than this may have its lower line start two rows below the
    // apex, apart from the upper one (thin or broken print).
    int detachedApexLength = 3;
    // Stroke widths: the lines stand at least this far apart at the open end; lines that have not
    // parted there are one stroke.
    double minOpening = 0.6;
    // The lines' lengths differ by at most a head width or this share of the shorter line.
    double lengthDifference = 0.4;
    // The gap between the lines, walked from the open end: past this length (head widths) and
    // narrower than this share of a beam thickness (2/3) the lines have met; a white run within
    // half a beam thickness (whole pixels) of both lines is clean; filled or unclean columns for
    // more than a head width end the hairpin.
    int gapLengthForMeeting = 3;
    double meetingGap = 2.0 / 3.0;
    int gapMarginDivisor = 2;
    // Ratio of the columns walked: at most this many are filled or unclean (a crescendo's walk
    // ends at the apex, a decrescendo's runs on into the open end).
    double crescendoUnclean = 0.45;
    double decrescendoUnclean = 0.25;
    // Ratio of the length: the lines meet within this share of it from the apex.
    double crescendoApexReach = 0.25;
    double decrescendoApexReach = 0.35;
    // Staff spaces: the margin of the band between two staves a hairpin must lie in.
    double bandMargin = 0.1;
};
constexpr HairpinLimits kHairpin;

double distanceBetween(Point a, Point b) { return std::hypot(double(a.x - b.x), double(a.y - b.y)); }

}  // namespace

bool followEdgeDown(Edge edge, Point& p, const Point& q, int head, int beam, const page::PageRuns& runs) {
    const bool left = edge == Edge::Left;
    const int tp = std::max(1, int(kHairpin.edgeTolerance * head));
    const double stillRows =
        left ? kHairpin.leftEdgeStillRows * beam : double(beam / kHairpin.rightEdgeStillDivisor);
    // The line's run at the start; off the ink, the span between the two ends stands for it.
    RunSpan cur = page::rowRunAt(left ? p.x : p.x - 1, p.y, runs);
    int L = cur.black ? cur.start : (left ? p.x : q.x), R = cur.black ? cur.end : (left ? q.x : p.x);
    int count = 0;
    int remL = 0, remR = 0;
    for (int y = p.y + 1; y < runs.height; ++y) {
        RunSpan r = page::rowRunAt(left ? L : R - 1, y, runs);
        int s = 0, e = 0;
        if (r.black) {
            s = r.start, e = r.end;
            // A white gap shorter than tp beyond the edge is a break in the print: the run goes on
            // past it. The gap matters only while it is shorter than tp, so it is asked for within
            // that window, which gives the same answer.
            if (left ? s > 0 : e < runs.width) {
                const RunSpan gap = left ? page::rowRunWithin(s - 1, y, s - tp, s, runs)
                                         : page::rowRunWithin(e, y, e, e + tp, runs);
                const int beyond = left ? gap.start - 1 : gap.end;
                if (!gap.black && gap.length() < tp && beyond >= 0 && beyond < runs.width) {
                    const RunSpan further = page::rowRunAt(beyond, y, runs);
                    if (further.black && left) s = further.start;
                    if (further.black && !left) e = further.end;
                }
            }
        } else {
            // The edge stepped in from the line: less than tp, and the run it stepped onto goes on.
            const int step = left ? r.end - L : R - r.start;
            if (step >= tp || (left ? r.end >= runs.width : r.start <= 0)) return p.y > q.y;
            const RunSpan next = page::rowRunAt(left ? r.end : r.start - 1, y, runs);
            if (!next.black) return p.y > q.y;
            s = next.start, e = next.end;
        }
        const bool nearPrev = std::abs(R - e) < tp || std::abs(L - s) < tp;
        if (nearPrev) {
            if (count == 0) {
                remL = L, remR = R;
                count = 1;
            } else if (std::abs(remR - e) < tp || std::abs(remL - s) < tp) {
                ++count;
                if (e - s < 2 * tp && std::abs(remR - e) < tp && std::abs(remL - s) < tp) return false;
                if (count > stillRows) return false;
            } else {
                count = 0;
            }
        } else {
            count = 0;
        }
        p = {left ? s : e, y};
        L = s, R = e;
    }
    return p.y > q.y;
}

bool SpannerLocalizer::followLeftEdgeDown(Point& p, const Point& q) const {
    return spanners::followLeftEdgeDown(p, q, m_headWidth, m_beamThickness, m_runs);
}

bool SpannerLocalizer::followRightEdgeDown(const Point& q, Point& p) const {
    return spanners::followRightEdgeDown(q, p, m_headWidth, m_beamThickness, m_runs);
}

bool SpannerLocalizer::crescendoGapTest(const SpannerCandidate& c, bool crescendo) const {
    const int x0 = c.seed.left, x1 = c.seed.right;
    if (x1 <= x0) return false;
    auto upper = [&](int x) { return crescendo ? c.lineAY(x) : c.lineBY(x); };
    auto lower = [&](int x) { return crescendo ? c.lineBY(x) : c.lineAY(x); };
    const int step = crescendo ? -1 : 1;
    const int from = crescendo ? x1 : x0, to = crescendo ? x0 : x1;
    int filled = 0, unclean = 0, total = 0;
    bool cleanSeen = false;
    int i = from;
    for (; crescendo ? i >= to : i <= to; i += step) {
        const int a = upper(i), b = lower(i);
        const RunSpan r = page::columnRunAt(i, (a + b) / 2, m_runs);
        if (r.black && cleanSeen && x1 - x0 > kHairpin.gapLengthForMeeting * m_headWidth &&
            b - a <= kHairpin.meetingGap * m_beamThickness)
            break;
        if (r.black) {
            ++filled;
            unclean = 0;
            ++total;
        } else {
            filled = 0;
            const int margin = m_beamThickness / kHairpin.gapMarginDivisor;
            if (r.start >= a - margin && r.end <= b + margin) {
                cleanSeen = true;
            } else {
                ++unclean;
                ++total;
            }
        }
        if (filled > m_headWidth || unclean > m_headWidth) return false;
    }
    const int walked = std::abs(i - from);
    if (total > (crescendo ? kHairpin.crescendoUnclean : kHairpin.decrescendoUnclean) * std::max(1, walked))
        return false;
    for (; crescendo ? i > to : i < to; i += step)
        if (lower(i) - upper(i) < 1) break;
    const double fromApex = crescendo ? double(i - x0) / (x1 - x0) : double(x1 - i) / (x1 - x0);
    return fromApex <= (crescendo ? kHairpin.crescendoApexReach : kHairpin.decrescendoApexReach);
}

bool SpannerLocalizer::placeBetweenStaves(SpannerCandidate& c) const {
    const Rect& b = c.seed;
    const int xm = (b.left + b.right) / 2;
    const int m = int(kHairpin.bandMargin * m_staffSpace);
    const int centre = (b.top + b.bottom) / 2;
    const int last = m_staves.count() - 1;
    if (b.bottom > bottom(xm)) {
        if (b.top <= bottom(xm) + m) return true;
        if (m_current >= last) {
            c.stave = m_current;
            return false;
        }
        const int nextTop = topOf(m_current + 1, xm);
        if (b.bottom >= nextTop - m) return true;
        c.stave = std::abs(bottom(xm) + m - centre) >= std::abs(nextTop - m - centre) ? m_current + 1 : m_current;
        return false;
    }
    if (b.bottom >= top(xm) - m) return true;
    if (m_current == 0) {
        c.stave = 0;
        return false;
    }
    const int previousBottom = bottomOf(m_current - 1, xm);
    if (b.top <= previousBottom + m) return true;
    c.stave = std::abs(previousBottom + m - centre) < std::abs(top(xm) - m - centre) ? m_current - 1 : m_current;
    return false;
}

bool SpannerLocalizer::findCrescendo(Rect& seed) {
    const int x0 = seed.left, x1 = seed.right, row = seed.top;
    const int xm = (x0 + x1) / 2;
    if (top(xm) < row && row < bottom(xm)) return false;
    Point p{x0, row};
    const Point q{x1, row};
    if (!followLeftEdgeDown(p, q)) return false;
    if (p.y <= row || x1 - p.x < kHairpin.minLength * m_headWidth) return false;
    SpannerCandidate c;
    c.lineA[0] = p;
    c.lineA[1] = q;
    const double d1 = distanceBetween(p, q);
    // The lower line from the apex: the walk that reaches farthest right.
    const RunSpan column = page::columnRunAt(p.x, p.y, m_runs);
    bool found = false;
    Point bestEnd, bestStart;
    int lastMovingX = x1;
    for (int i = column.start; column.black && i < column.end; ++i) {
        if (std::abs(p.y - i) > kHairpin.apexRows * m_beamThickness) {
            if (i > p.y) break;
            continue;
        }
        const RunSpan r = page::rowRunAt(p.x, i, m_runs);
        if (!r.black) continue;
        Point moving{r.end, i};
        const bool walked = followRightEdgeDown({p.x, i}, moving);
        lastMovingX = moving.x;
        if (!walked) continue;
        if (!found || moving.x > bestEnd.x) {
            found = true;
            bestEnd = moving;
            bestStart = {p.x, i};
        }
    }
    if (!found) {
        // The lower line may start a little below the apex, apart from the upper one (a thin or
        // broken print): a single row of black under the apex and a long upper line let the walk
        // start two rows down.
        if (column.end - p.y > 1 || x1 - p.x <= kHairpin.detachedApexLength * m_headWidth) return false;
        const int y2 = p.y + 2;
        if (y2 >= m_runs.height) return false;
        RunSpan below = page::rowRunAt(p.x, y2, m_runs);
        if (below.end - p.x > m_headWidth) return false;
        if (!below.black) {
            if (below.end >= m_runs.width) return false;
            below = page::rowRunAt(below.end, y2, m_runs);
            if (!below.black) return false;
        }
        Point moving{lastMovingX, y2};
        if (!followRightEdgeDown({below.start, y2}, moving)) return false;
        bestStart = {below.start, y2};
        bestEnd = moving;
    }
    c.lineB[0] = bestStart;
    c.lineB[1] = bestEnd;
    const double d2 = distanceBetween(bestStart, bestEnd);
    const int K = std::min(x1, bestEnd.x);
    const int M = c.lineAY(K), L = c.lineBY(K);
    if (K - p.x < kHairpin.minLength * m_headWidth || L - M < kHairpin.minOpening * m_strokeWidth) return false;
    c.seed = {p.x, M, K, L};
    c.code = kCrescendoCode;
    if (placeBetweenStaves(c)) return false;
    if (std::abs(d1 - d2) > std::max(double(m_headWidth), kHairpin.lengthDifference * std::min(d1, d2))) return false;
    if (!crescendoGapTest(c, true)) return false;
    c.box = {};
    candidates.curves.push_back(c);
    seed = c.seed;
    return true;
}

bool SpannerLocalizer::findDecrescendo(Rect& seed) {
    const int x0 = seed.left, x1 = seed.right, row = seed.top;
    const int xm = (x0 + x1) / 2;
    if (top(xm) < row && row < bottom(xm)) return false;
    Point p{x1, row};
    const Point q{x0, row};
    if (!followRightEdgeDown(q, p)) return false;
    p.x -= 1;  // the apex column: the run's last pixel
    if (p.y <= row || p.x - x0 < kHairpin.minLength * m_headWidth) return false;
    SpannerCandidate c;
    c.lineB[0] = q;
    c.lineB[1] = p;
    const double d2 = distanceBetween(q, p);
    const RunSpan column = page::columnRunAt(p.x, p.y, m_runs);
    bool found = false;
    Point bestEnd, bestStart;
    for (int i = column.start; column.black && i < column.end; ++i) {
        if (std::abs(p.y - i) > kHairpin.apexRows * m_beamThickness) {
            if (i > p.y) break;
            continue;
        }
        const RunSpan r = page::rowRunAt(p.x, i, m_runs);
        if (!r.black) continue;
        Point moving{r.start, i};
        if (!followLeftEdgeDown(moving, {p.x, i})) continue;
        if (!found || moving.x < bestEnd.x) {
            found = true;
            bestEnd = moving;
            bestStart = {p.x, i};
        }
    }
    if (!found) {
        // Mirrored: the lower line starting two rows below the apex.
        if (column.end - p.y > 1) return false;
        const int y2 = p.y + 2;
        if (y2 >= m_runs.height) return false;
        RunSpan below = page::rowRunAt(p.x, y2, m_runs);
        if (p.x - below.start > m_headWidth) return false;
        if (!below.black) {
            if (below.start <= 0) return false;
            below = page::rowRunAt(below.start - 1, y2, m_runs);
            if (!below.black) return false;
        }
        Point moving{below.start, y2};
        if (!followLeftEdgeDown(moving, {below.end - 1, y2})) return false;
        bestStart = {below.end - 1, y2};
        bestEnd = moving;
    }
    c.lineA[0] = bestEnd;
    c.lineA[1] = bestStart;
    const double d1 = distanceBetween(bestEnd, bestStart);
    const int K = std::max(x0, bestEnd.x);
    const int Q = c.lineBY(K), R = c.lineAY(K);
    if (p.x - K < kHairpin.minLength * m_headWidth || R - Q < kHairpin.minOpening * m_strokeWidth) return false;
    c.seed = {K, Q, p.x, R};
    c.code = kDecrescendoCode;
    if (placeBetweenStaves(c)) return false;
    if (std::abs(d1 - d2) > std::max(double(m_headWidth), kHairpin.lengthDifference * std::min(d1, d2))) return false;
    if (!crescendoGapTest(c, false)) return false;
    for (const SpannerCandidate& o : candidates.curves)
        if (o.sameHairpin(c)) return false;
    c.box = {};
    candidates.curves.push_back(c);
    seed = c.seed;
    return true;
}

}  // namespace recognition::signs::spanners
