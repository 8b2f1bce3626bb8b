// Ties and slurs: a seed that is the flattest stretch of a curve is followed from both of its ends
// to the curve's ends (upwards for a cup found bottom-up, downwards for a cap found top-down),
// tested and kept as a candidate. Curves between the stave's outer lines and curves outside them
// are followed by slightly different rules: outside, a follower may cross a small gap and must
// stay in the free band between the staves.
#include <algorithm>
#include <cmath>

#include "recognition/signs/spanners/spanner_localizer.h"

namespace recognition::signs::spanners {

using page::RunSpan;

namespace {

// What a tie or slur may be, against the current stave's lengths (head width, beam thickness,
// stroke width, staff space; all pixels).
struct CurveLimits {
    // Pixels: off the stave, a follower crosses a white gap of up to this many pixels inwards
    // (thin print breaks).
    int gapCrossing = 3;
    // Head widths: off the stave, a run that doubles ends the walk only after a stroke shorter
    // than a head width (a cup) or than this (a cap); a run longer than longBlob near the band's
    // limit always does.
    double capShortStroke = 1.5;
    int longBlob = 3;
    // Stroke widths (whole pixels): how near the band's limit a long run counts as reaching it.
    int limitReachDivisor = 5;
    // Beam thicknesses: a column across the seed's row longer than this is thick; more than
    // thickTenths tenths of the seed's columns thick make no curve (a beam or heads).
    double thickColumn = 0.8;
    int thickTenths = 4;
    // Staff spaces: the margin kept from the staves of the band an off-stave curve lies in.
    double bandMargin = 0.1;
    // Beam thicknesses: one end of a curve rises at least this far from the seed.
    double minRise = 0.6;
    // A stroke longer than this many head widths and at most this many beam thicknesses high is
    // a straight line.
    int flatLength = 10;
    double flatHeight = 1.2;
    // Ratio of black pixels between the seed and the ends: above it the ends are filled (heads
    // or beams), no curve.
    double filledEnds = 0.9;
    // Ratios of rise to length: an off-stave end rising less is too flat, and one shorter than a
    // head width rising less than steepShort.
    double flatRise = 0.4;
    double steepShort = 0.75;
    // Head widths: a seed longer than this whose ends add less than a head width is a line.
    int longSeed = 3;
    // A column over twice a beam thickness counts this many times among the thick ones.
    int veryThickWeight = 5;
    // Head widths: a curve's end within this of another's joins the two.
    double joinReach = 1.5;
    // Ratios: curves of two shapes sharing more than this of a box are one, the larger kept;
    // seeds whose middles lie within centreShare of the first's height and whose ends lie within
    // seedGapShare of it are one curve.
    double sharedBox = 0.5;
    double centreShare = 0.2;
    double seedGapShare = 0.3;
};
constexpr CurveLimits kCurve;

}  // namespace

// One end follower: walks from a seed end one row at a time, keeping x on the stroke's outer edge.
struct CurveTracer {
    const SpannerLocalizer& l;
    bool leftSide = true;
    bool cup = true;
    bool inStave = true;
    int limit = 0;  // off the stave: the band's limit ahead

    int resumes = 1;  // off the stave: how often the walk may go on beyond a blob
    // The seed's end this follower starts from (x0 or x1 - 1); -1 for a walk resumed beyond a
    // blob, which has no seed end of its own.
    int seedEndX = -1;

    int outer(const RunSpan& r) const { return leftSide ? r.start : r.end - 1; }

    // From the last clean run [s, e) of row r: the stroke's direction from the row where its inner
    // edge begins (against the walk) to r, followed outwards while the pixels stay black. When the
    // seed's end is black in that row and lies further out than its run's middle, the direction
    // is taken from the seed's end: a short leg that runs back into a long flat seed, seen from
    // the seed's middle, points nearly level and misses the leg's own slope. True with `end`
    // the last black pixel when it lies more than a pixel away in both x and y.
    bool preciseEnd(const RunSpan& last, int r, Point& end) const {
        const page::PageRuns& runs = l.runs();
        const int dir = cup ? -1 : 1;
        const int mid = (last.start + last.end) / 2;
        const int step = leftSide ? -1 : 1;
        int far = r, farX = leftSide ? last.end - 1 : last.start;
        for (int x = farX;; x += step) {
            const RunSpan c = page::columnRunAt(x, r, runs);
            if (c.black) far = dir > 0 ? c.start : c.end - 1;
            if (far != r) {
                farX = x;
                break;
            }
            if (x == mid) return false;
        }
        const RunSpan farRun = page::rowRunAt(farX, far, runs);
        if (!farRun.black) return false;
        int farMid = (farRun.start + farRun.end) / 2;
        if (seedEndX >= 0 && (leftSide ? seedEndX < farMid : seedEndX > farMid) &&
            page::rowRunAt(seedEndX, far, runs).black)
            farMid = seedEndX;
        if (farMid == mid) return false;
        const double slope = double(r - far) / double(mid - farMid);
        const int outward = leftSide ? -1 : 1;
        bool found = false;
        for (int k = 1; k < runs.width; ++k) {
            const int x = mid + outward * k;
            const int y = r + int((x - mid) * slope);
            if (x < 0 || x >= runs.width || y < 0 || y >= runs.height) break;
            if (!page::rowRunAt(x, y, runs).black) break;
            end = {x, y};
            found = true;
        }
        return found && std::abs(end.x - mid) > 1 && std::abs(end.y - r) > 1;
    }

    // The end reached from (x, y); false when the follower does not start on black.
    bool follow(Point start, Point& end) const {
        const page::PageRuns& runs = l.runs();
        RunSpan prev = page::rowRunAt(start.x, start.y, runs);
        if (!prev.black) return false;
        const int dir = cup ? -1 : 1;
        int x = start.x;
        end = start;
        bool stretch = false;
        RunSpan remembered;
        int stretchRow = 0, counter = 0;
        const int beamThickness = l.beamThickness(), headWidth = l.headWidth();
        for (int y = start.y + dir; y >= 0 && y < runs.height; y += dir) {
            if (!inStave && (dir < 0 ? y < limit : y > limit)) break;
            RunSpan r = page::rowRunAt(x, y, runs);
            if (!r.black) {
                if (inStave) break;
                // A gap of a few pixels inwards is crossed.
                if (leftSide) {
                    if (r.end - prev.start > kCurve.gapCrossing || r.end >= runs.width) break;
                    r = page::rowRunAt(r.end, y, runs);
                } else {
                    if ((prev.end - 1) - (r.start - 1) > kCurve.gapCrossing || r.start < 1) break;
                    r = page::rowRunAt(r.start - 1, y, runs);
                }
                if (!r.black) break;
            }
            // A staff line under the stroke merges with it for a few rows: the walk steps over the
            // line to the stroke beyond it (a flat tie crosses a line near its ends).
            if (r.length() > 2 * prev.length() && l.onStaffLine(x, y)) {
                RunSpan beyond;
                int y2 = y;
                for (int k = 1; k <= l.lineReach(); ++k) {
                    const int yy = y + dir * k;
                    if (yy < 0 || yy >= runs.height || l.onStaffLine(x, yy)) continue;
                    beyond = page::rowRunAt(x, yy, runs);
                    // The stroke goes on outwards beyond the line, within a line spacing.
                    if (!beyond.black && leftSide && beyond.start > 0 && x - beyond.start <= l.staffSpace())
                        beyond = page::rowRunAt(beyond.start - 1, yy, runs);
                    else if (!beyond.black && !leftSide && beyond.end < runs.width && beyond.end - x <= l.staffSpace())
                        beyond = page::rowRunAt(beyond.end, yy, runs);
                    y2 = yy;
                    break;
                }
                if (y2 != y && beyond.black && beyond.length() <= 2 * prev.length()) {
                    y = y2;
                    r = beyond;
                    stretch = false;
                }
            }
            const int len = r.length(), plen = prev.length();
            bool blob = (!leftSide && cup) ? len >= 2 * plen : len > 2 * plen;
            if (!inStave) {
                const bool nearLimit = std::abs(y - limit) <= 2;
                const double short_ = cup ? headWidth : kCurve.capShortStroke * headWidth;
                blob = blob && (plen < short_ || nearLimit);
                const int reach = l.strokeWidth() / kCurve.limitReachDivisor;
                if (len > kCurve.longBlob * headWidth && (dir < 0 ? y <= limit + reach : y >= limit - reach)) blob = true;
            }
            // The stroke ran into a head, stem, staff line or other blob: its end is found along
            // the stroke's own direction from the last clean row.
            if (blob) {
                Point precise;
                if (preciseEnd(prev, y - dir, precise)) {
                    const RunSpan there = page::rowRunAt(precise.x, precise.y, runs);
                    if (there.length() < headWidth) {
                        end = precise;
                        if (!inStave && resumes > 0) {
                            CurveTracer again = *this;
                            again.resumes = resumes - 1;
                            again.seedEndX = -1;
                            Point beyond;
                            if (again.follow(precise, beyond)) end = beyond;
                        }
                    }
                }
                break;
            }
            if (std::abs(prev.end - r.end) < 2 || std::abs(prev.start - r.start) < 2) {
                if (stretch && (std::abs(remembered.end - r.end) < 2 || std::abs(remembered.start - r.start) < 2)) {
                    if (++counter > beamThickness / 2) {
                        end = {outer(remembered), stretchRow};
                        return true;
                    }
                } else {
                    stretch = true;
                    remembered = prev;
                    stretchRow = y - dir;
                    counter = 1;
                }
            } else {
                stretch = false;
            }
            end = {outer(r), y};
            prev = r;
            x = outer(r);
        }
        return true;
    }
};

bool SpannerLocalizer::crossingColumnsTest(int x0, int row, int x1) const {
    if (x1 <= x0) return false;
    const int thick = int(kCurve.thickColumn * m_beamThickness);
    // Counted in whole columns: a sum of fractions drifts past 40 % at exactly 40 %.
    int crossed = 0;
    for (int x = x0; x < x1; ++x) {
        const RunSpan c = page::columnRunAt(x, row, m_runs);
        if (c.black && c.length() > thick && 10 * ++crossed > kCurve.thickTenths * (x1 - x0)) return false;
    }
    return true;
}

FreeBand SpannerLocalizer::freeBand(int x, int y) const {
    const int margin = int(kCurve.bandMargin * m_staffSpace);
    FreeBand b;
    if (y > bottom(x)) {
        b.upper = bottom(x) + margin;
        b.lower = m_current + 1 < m_staves.count() ? topOf(m_current + 1, x) - margin : m_runs.height;
    } else {
        b.upper = m_current > 0 ? bottomOf(m_current - 1, x) + margin : 0;
        b.lower = top(x) - margin;
    }
    return b;
}

bool SpannerLocalizer::findCurve(const Rect& seed, bool topDown) {
    if (candidates.insideTupletBracket(seed)) return false;
    const int x0 = seed.left, x1 = seed.right, row = seed.top;
    const int xm = (x0 + x1) / 2;
    const bool inStave = top(xm) <= row && row <= bottom(xm);
    if (inStave) {
        Rect box{x0, row, x1, row + 1};
        if (m_localizer.matchClefBox(box)) return false;
    }
    if (!crossingColumnsTest(x0, row, x1)) return false;

    const bool cup = !topDown;
    CurveTracer left{*this, true, cup, inStave, 0, 1, x0}, right{*this, false, cup, inStave, 0, 1, x1 - 1};
    if (!inStave) {
        const FreeBand band = freeBand(x0, row);
        left.limit = cup ? band.upper : band.lower;
        const FreeBand bandRight = freeBand(x1 - 1, row);
        right.limit = cup ? bandRight.upper : bandRight.lower;
    }
    SpannerCandidate c;
    if (!left.follow({x0, row}, c.left) || !right.follow({x1 - 1, row}, c.right)) return false;
    if (cup) {
        c.left.x = std::min(c.left.x, x0);
        c.right.x = std::max(c.right.x, x1 - 1);
    } else {
        if (c.left.x >= x0) c.left = {x0, row};
        if (c.right.x <= x1 - 1) c.right = {x1 - 1, row};
    }
    const int riseLeft = cup ? row - c.left.y : c.left.y - row;
    const int riseRight = cup ? row - c.right.y : c.right.y - row;
    if (std::max(riseLeft, riseRight) < kCurve.minRise * m_beamThickness) return false;
    if (c.right.x - c.left.x > m_pageWidth / 2 && std::min(riseLeft, riseRight) < m_beamThickness) return false;
    if ((x0 - c.left.x) + (c.right.x - (x1 - 1)) < m_halfHead) return false;

    // The stroke's other edge over the seed.
    c.seed = {x0, row, x1, row};
    auto edgeAt = [&](int x, bool first) {
        const RunSpan r = page::columnRunAt(x, row, m_runs);
        if (!r.black || r.length() >= m_beamThickness) return false;
        if (cup) c.seed.top = first ? r.start : std::min(c.seed.top, r.start);
        else c.seed.bottom = first ? r.end : std::max(c.seed.bottom, r.end);
        return true;
    };
    for (int x = x0; x < x1; ++x)
        if (edgeAt(x, true)) break;
    for (int x = x1 - 1; x >= x0; --x)
        if (edgeAt(x, false)) break;

    c.code = std::abs(c.left.y - c.right.y) < m_beamThickness ? kTieCode : kSlurCode;
    c.shape = cup ? kCup : kCap;
    c.updateBox();
    c.stave = m_current;
    if (!inStave) {
        if (cup && c.seed.top < top(x0)) c.stave = std::max(0, m_current - 1);
        else if (!cup && c.seed.bottom > bottom(x0)) c.stave = std::min(m_staves.count() - 1, m_current + 1);
    }
    return appendCurve(c, inStave);
}

bool SpannerLocalizer::appendCurve(SpannerCandidate& c, bool inStave) {
    if (inStave) {
        if (mergeCurve(c) || filledEndsTest(c)) return false;
    } else {
        if (overlapsCurve(c) || offStaveShapeTest(c) || thickColumnsTest(c)) return false;
        if (m_options.triplets && tupletFromSlur(c)) return false;
    }
    candidates.curves.push_back(c);
    return true;
}

double SpannerLocalizer::endDensity(const SpannerCandidate& c) const {
    auto density = [&](Rect r) {
        r = page::clipToPage(r, m_runs);
        if (r.isEmpty()) return 1.0;
        const std::vector<int> counts = page::columnCounts(r, m_runs);
        long black = 0;
        for (int v : counts) black += v;
        return double(black) / (double(r.right - r.left) * double(r.bottom - r.top));
    };
    const Rect leftBox{c.left.x, std::min(c.left.y, c.seed.top), c.seed.left, std::max(c.left.y, c.seed.bottom)};
    const Rect rightBox{c.seed.right, std::min(c.right.y, c.seed.top), c.right.x, std::max(c.right.y, c.seed.bottom)};
    return (density(leftBox) + density(rightBox)) / 2;
}

bool SpannerLocalizer::filledEndsTest(const SpannerCandidate& c) const {
    const int w = c.box.right - c.box.left, h = c.box.bottom - c.box.top;
    if (w > kCurve.flatLength * m_headWidth && h <= kCurve.flatHeight * m_beamThickness) return true;
    if (w > kCurve.flatLength * m_headWidth) {
        const int row = c.shape == kCup ? c.seed.bottom : c.seed.top;
        const bool flat = c.shape == kCup
                              ? std::max(row - c.left.y, row - c.right.y) < 2 * (row - c.seed.top)
                              : std::max(c.left.y, c.right.y) - c.seed.top < 2 * (c.seed.bottom - c.seed.top);
        if (flat) return true;
    }
    if ((c.seed.left - c.left.x) + (c.right.x - c.seed.right) >= c.seed.right - c.seed.left) return false;
    return endDensity(c) > kCurve.filledEnds;
}

bool SpannerLocalizer::offStaveShapeTest(const SpannerCandidate& c) const {
    const int w = c.box.right - c.box.left, h = c.box.bottom - c.box.top;
    if (w > kCurve.flatLength * m_headWidth && h <= kCurve.flatHeight * m_beamThickness) return true;
    const int a = c.seed.left - c.left.x, cr = c.right.x - c.seed.right;
    auto tooFlat = [&](int rise, int length) {
        const double r = double(rise) / length;
        return r < kCurve.flatRise || (r < kCurve.steepShort && length < m_headWidth);
    };
    if (a >= 1 && cr < 1) {
        if (tooFlat(std::min(std::abs(c.left.y - c.seed.top), std::abs(c.left.y - c.seed.bottom)), a)) return true;
    } else if (a < 1) {
        if (cr == -1) return true;
        if (cr > 0 && tooFlat(std::min(std::abs(c.right.y - c.seed.top), std::abs(c.right.y - c.seed.bottom)), cr))
            return true;
    }
    if (cr > 2 * m_headWidth &&
        std::max(std::abs(c.right.y - c.seed.top), std::abs(c.right.y - c.seed.bottom)) < m_beamThickness)
        return true;
    if (a > 2 * m_headWidth &&
        std::max(std::abs(c.left.y - c.seed.top), std::abs(c.left.y - c.seed.bottom)) < m_beamThickness)
        return true;
    if (c.seed.right - c.seed.left > kCurve.longSeed * m_headWidth && a + cr < m_headWidth) return true;
    Rect seedBox{c.seed.left, c.seed.top, c.seed.right, c.seed.bottom + 1};
    if (m_localizer.matchGapStroke(seedBox)) return true;
    if ((a + cr) < (c.seed.right - c.seed.left) && endDensity(c) > kCurve.filledEnds) return true;
    return false;
}

bool SpannerLocalizer::thickColumnsTest(const SpannerCandidate& c) const {
    const int x0 = c.seed.left, x1 = c.seed.right;
    if (c.right.x >= x0 + 2 * m_headWidth && c.left.x <= x1 - 2 * m_headWidth) return false;
    if (x0 - c.left.x > 2 && c.right.x - (x1 - 1) > 2) return false;
    const int row = c.shape == kCup ? c.seed.bottom : c.seed.top;
    const int thick = int(kCurve.thickColumn * m_beamThickness);
    int weight = 0;  // columns, a very thick one counting five
    for (int x = x0; x < x1; ++x) {
        const RunSpan r = page::columnRunAt(x, row, m_runs);
        if (!r.black || r.length() <= thick) continue;
        weight += r.length() > 2 * m_beamThickness ? kCurve.veryThickWeight : 1;
        if (10 * weight > kCurve.thickTenths * (x1 - x0)) return true;
    }
    return false;
}

bool SpannerLocalizer::mergeCurve(SpannerCandidate& q) {
    if (overlapsCurve(q)) return true;
    const bool leftBeyond = q.left.x < q.seed.left - 1, rightBeyond = q.right.x > q.seed.right;
    if (leftBeyond && rightBeyond) return false;
    const int ym = (q.seed.top + q.seed.bottom) / 2;
    Point probe{-1, ym};
    if (!rightBeyond) {
        const RunSpan r = page::rowRunAt(q.right.x, ym, m_runs);
        probe.x = r.end;
    } else {
        const RunSpan r = page::rowRunAt(q.left.x - 1, ym, m_runs);
        probe.x = r.start - 1;
    }
    for (SpannerCandidate& p : candidates.curves) {
        if (!p.isCurve()) continue;
        if (std::abs(p.left.y - q.right.y) < m_beamThickness && std::abs(p.left.x - q.right.x) < kCurve.joinReach * m_headWidth) {
            p.left = q.left;
            p.updateBox();
            return true;
        }
        if (std::abs(p.right.y - q.left.y) < m_beamThickness && std::abs(p.right.x - q.left.x) < kCurve.joinReach * m_headWidth) {
            p.right = q.right;
            p.updateBox();
            return true;
        }
        if (p.seed.left <= probe.x && probe.x <= p.seed.right && p.seed.top <= ym && ym <= p.seed.bottom) {
            p.seed.left = std::min(p.seed.left, q.seed.left);
            p.seed.right = std::max(p.seed.right, q.seed.right);
            if (q.left.x < p.left.x) p.left = q.left;
            else p.right = q.right;
            p.updateBox();
            return true;
        }
    }
    return false;
}

namespace {

long area(const Rect& r) { return r.isEmpty() ? 0 : long(r.right - r.left) * long(r.bottom - r.top); }

// Boxes of curves may be one row high; their areas count from one row.
Rect solid(const Rect& r) { return {r.left, r.top, std::max(r.right, r.left + 1), std::max(r.bottom, r.top + 1)}; }

// q against an existing p: true when q must not be appended (p may have taken q's place or ends).
bool absorbCurve(SpannerCandidate& p, const SpannerCandidate& q) {
    const Rect pb = solid(p.box), qb = solid(q.box);
    const Rect common = pb.intersected(qb);
    if (common.isEmpty()) return false;
    if (p.left == q.left || p.right == q.right || std::abs(q.left.x - q.seed.left) <= 1 ||
        std::abs(q.right.x - q.seed.right) <= 1)
        return true;
    if (std::abs(p.left.x - p.seed.left) <= 1 || std::abs(p.right.x - p.seed.right) <= 1) {
        p = q;
        return true;
    }
    const double shareP = double(area(common)) / double(std::max(1L, area(pb)));
    const double shareQ = double(area(common)) / double(std::max(1L, area(qb)));
    if (p.shape == q.shape || std::max(shareP, shareQ) <= kCurve.sharedBox) {
        const int pHeight = p.seed.bottom - p.seed.top;
        const double pMid = (p.seed.top + p.seed.bottom) / 2.0, qMid = (q.seed.top + q.seed.bottom) / 2.0;
        if (std::abs(pMid - qMid) < kCurve.centreShare * pHeight) {
            if (q.seed.left > p.seed.left && q.seed.left - p.seed.right <= kCurve.seedGapShare * pHeight) {
                p.seed.right = q.seed.right;
                p.right = q.right;
                p.updateBox();
                return true;
            }
            if (q.seed.right < p.seed.right && p.seed.left - q.seed.right <= kCurve.seedGapShare * pHeight) {
                p.seed.left = q.seed.left;
                p.left = q.left;
                p.updateBox();
                return true;
            }
        }
        return false;
    }
    if (shareP <= shareQ) return true;
    p = q;
    return true;
}

}  // namespace

bool SpannerLocalizer::overlapsCurve(SpannerCandidate& q) {
    for (SpannerCandidate& p : candidates.curves)
        if (p.isCurve() && absorbCurve(p, q)) return true;
    return false;
}

}  // namespace recognition::signs::spanners
