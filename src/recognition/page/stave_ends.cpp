#include "recognition/page/stave_ends.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "recognition/page/spacing_fraction.h"
#include "recognition/page/stave_geometry.h"

namespace recognition::page {

namespace {

// Distances follow the stave's line spacing s where they measure the music, and the page units
// (unitSmall = dpi / 64, unitLarge = dpi / 6) or fractions of an inch where they measure the scan.

constexpr int kNoLine = 32767;  // x of an empty left-end class: right of any page

// Rows the line-end probe walks without a continuation before it gives up: about 3/128 inch, the
// most a slightly skewed line climbs while it runs through a note head or bar line.
constexpr int probeIdleRows(int dpi) { return dpi / 32 - dpi / 128; }
// A left end this near the page's edge has reached it (3/128 inch): the probe stops there.
constexpr int leftEdgeMargin(int dpi) { return dpi / 64 + dpi / 128; }

// Gaps the probe bridges, in unitLarge: a short break (1/8), a note head (1/2), a bar line with its
// space (1); the piece beyond must be at least half a unit long (a whole one after the widest gap)
// to count as the same line and not as a note's ledger line.
constexpr SpacingFraction kBridgeOffsets[3] = {{1, 8}, {1, 2}, {1, 1}};
constexpr SpacingFraction kBridgeNeeds[3] = {{1, 2}, {1, 2}, {1, 1}};

// Slopes are x 1024. A continuation keeps the line's slope within 0.8 degrees, within 3.5 degrees
// once it runs more than two unitLarge on (a long piece measures its slope better than the last
// segment does); a step of less than unitSmall sideways counts as vertical.
constexpr int kSlopeAgreement = 15;
constexpr int kSlopeAgreementLong = 63;
constexpr int kLongContinuationUnits = 2;
constexpr int kVerticalSlope = 4095;

constexpr int kProbeSteps = 9;  // per line and pass: a line that keeps moving is following a beam

// The box at a stave's end, in spacings. It spans the end by 4 each way and 2 above and below the
// outer lines: room for a clef, a brace or a bar line beside the end.
constexpr SpacingFraction kEndBoxHalfWidth{4, 1};
constexpr SpacingFraction kEndBoxRowMargin{2, 1};
// A first look shifts the box 2 spacings into the stave, so that it holds lines, not the margin.
constexpr SpacingFraction kInwardShift{2, 1};
// Improving measures columns only over the lines' own rows (a quarter spacing around the outer
// lines), then grows the box by half a spacing for the row profile.
constexpr SpacingFraction kLineBandMargin{1, 4};
constexpr SpacingFraction kBoxGrowth{1, 2};
// The improved box reaches 2 spacings past the new end and keeps 8 spacings of width, so that its
// row profile still sees lines.
constexpr SpacingFraction kBoxOutside{2, 1};
constexpr SpacingFraction kBoxMinWidth{8, 1};

// The band search: levels fall by half a spacing from just under the profile's largest count (2
// unitSmall, at least 4 rows, under it: a line's own noise), never above 8 spacings (a count that
// high is a beam or text, not a line) and stay half a spacing above the mean less a quarter of the
// least count (the background of the box).
constexpr int kBandBelowLargestUnits = 2;
constexpr int kBandBelowLargestMin = 4;
constexpr SpacingFraction kBandTopLevel{8, 1};
constexpr SpacingFraction kBandLevelStep{1, 2};
constexpr SpacingFraction kBandReach{1, 2};
constexpr SpacingFraction kBandFloorAboveMean{1, 2};
constexpr SpacingFraction kBandWindowLead{1, 2};  // a line's window starts half a spacing above it

// Lines run solid through the box when their mean run covers half of it (of at most 8 spacings:
// a longer box may hold a bar line's gap).
constexpr SpacingFraction kSolidWidthMax{8, 1};
// A left end whose first segment is longer than 16 spacings and whose lines the box does not find
// lies in front of a clef or brace that carried the lines too far: the end moves 16 spacings in
// (when the segment is longer than 17 and so keeps a piece) or drops its first point.
constexpr SpacingFraction kLongFirstSegment{16, 1};
constexpr SpacingFraction kRetreatSegment{17, 1};
constexpr SpacingFraction kRetreat{16, 1};

constexpr int kTrimBothAbove = 7;      // more lines than this with equal outer widths: drop both
constexpr int kGuidedRecords = 7;      // guide lines are added while fewer records are in use
constexpr int kLastGuideRecord = 12;   // a guide below takes no record past this one
constexpr int kMissingLeftLines = 2;   // lines a solid left box may miss (a clef covers them)
constexpr int kSettleRounds = 5;       // rounds of extending and checking an end not yet reached

// Slope x 1024 from a to b; 0 for a vertical pair.
int slope1024(Point a, Point b) {
    const int dx = b.x - a.x;
    if (dx == 0) return 0;
    return (b.y - a.y) * 1024 / dx;
}

bool isLeft(Side side) { return side == Side::Left; }

Point& endPoint(TraceLine& line, Side side) { return isLeft(side) ? line.firstPoint() : line.lastPoint(); }

// The inner neighbour of a line's end point.
Point innerPoint(const TraceLine& line, Side side) {
    if (line.pointCount() < 2) return isLeft(side) ? line.firstPoint() : line.lastPoint();
    return isLeft(side) ? line.points[std::size_t(line.first + 1)] : line.points[std::size_t(line.end - 2)];
}

// One pass of the probe: from `old`, rows are walked in direction `dir` while the run or the piece
// after a bridged gap carries the end further out.
struct ProbePass {
    Point end;
    bool moved = false;
};

ProbePass probePass(Point old, int dir, Side side, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int large = runs.units.unitLarge;
    const int out = isLeft(side) ? -1 : 1;
    const int maxRows = probeIdleRows(runs.units.pageDpi);
    auto beyond = [&](int newX, int x) { return isLeft(side) ? newX < x - u : newX > x + u; };
    ProbePass pass{old, false};
    int row = old.y;
    int idle = 0;
    while (row >= 0 && row < runs.height && idle < maxRows) {
        const RunRecord rec = runs.rows.record(row);
        bool moved = false;
        int runEnd = 0;
        const int length = blackRunLengthAt(rec, pass.end.x, runEnd, runs.width);
        if (length > u) {
            const int newX = isLeft(side) ? runEnd - length : runEnd;
            if (beyond(newX, pass.end.x)) {
                pass.end = {newX, row};
                moved = true;
            }
        }
        for (int k = 0; k < 3 && !moved; ++k) {
            int pieceEnd = 0;
            const int piece = linePieceLengthAt(rec, pass.end.x + out * kBridgeOffsets[k].of(large), pieceEnd, runs);
            if (piece <= kBridgeNeeds[k].of(large)) continue;
            const int newX = isLeft(side) ? pieceEnd - piece : pieceEnd;
            if (beyond(newX, pass.end.x)) {
                pass.end = {newX, row};
                moved = true;
            }
        }
        if (moved) {
            pass.moved = true;
            continue;
        }
        ++idle;
        row += dir;
    }
    return pass;
}

// The line-end probe: follows the line's end outward through the rows above and below it. Returns
// the new end point, or nothing when no acceptable continuation was found.
std::optional<Point> probeLineEnd(const TraceLine& line, Side side, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int large = runs.units.unitLarge;
    const Point old = isLeft(side) ? line.firstPoint() : line.lastPoint();
    const ProbePass up = probePass(old, -1, side, runs);
    const ProbePass down = probePass(old, 1, side, runs);
    if (!up.moved && !down.moved) return std::nullopt;

    const int v = slope1024(innerPoint(line, side), old);
    auto acceptable = [&](const ProbePass& pass) {
        if (!pass.moved) return false;
        const int dx = std::abs(pass.end.x - old.x);
        const int slope = dx <= u ? kVerticalSlope : slope1024(old, pass.end);
        const int diff = std::abs(slope - v);
        return diff < kSlopeAgreement || (diff < kSlopeAgreementLong && dx > kLongContinuationUnits * large);
    };
    const bool upOk = acceptable(up);
    const bool downOk = acceptable(down);
    if (upOk && downOk) {
        const bool upFurther = isLeft(side) ? up.end.x < down.end.x : up.end.x > down.end.x;
        return upFurther ? up.end : down.end;
    }
    if (upOk) return up.end;
    if (downOk) return down.end;
    return std::nullopt;
}

// Puts a probe result into a line's polyline. A right end that moved by unitSmall or more gets a
// new point; a left end does when the new segment bends the line less than the old first one.
void applyLineEnd(TraceLine& line, Side side, Point result, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int large = runs.units.unitLarge;
    if (!isLeft(side)) {
        if (result.x - line.lastPoint().x >= u && line.end < kPointSlots)
            line.points[std::size_t(line.end++)] = result;
        else
            line.lastPoint() = result;
        return;
    }
    const Point p0 = line.firstPoint();
    const int dx = p0.x - result.x;
    const int dy = result.y - p0.y;
    bool insert = false;
    if ((dx > large || std::abs(dy) >= u) && line.pointCount() >= 2 && line.first > 0) {
        const Point p1 = line.points[std::size_t(line.first + 1)];
        const int s1 = slope1024(p0, p1);
        const int s2 = slope1024(result, p1);
        insert = std::abs(s1) > std::abs(s1 - s2);
    }
    if (insert)
        line.points[std::size_t(--line.first)] = result;
    else
        line.firstPoint() = result;
}

// A guide line one spacing above (dir -1) or below (dir 1) a line. A bent neighbour lends its
// middle points; a straight one gives four points one and two spacings either side of the centre.
TraceLine guideLine(const TraceLine& neighbour, int dir, int s, int windowCentre, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    TraceLine guide;
    guide.slope = neighbour.slope;
    guide.first = kFirstPointSlot;
    guide.end = kFirstPointSlot + 4;
    int minY = 1 << 30, maxY = -(1 << 30);
    for (int k = 0; k < 4; ++k) {
        const int from = std::min(neighbour.first + k, neighbour.end - 1);
        Point p = neighbour.points[std::size_t(from)];
        p.y += dir * s;
        guide.points[std::size_t(kFirstPointSlot + k)] = p;
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    auto& pts = guide.points;
    const std::size_t f = kFirstPointSlot;
    if (maxY - minY > u) {
        pts[f] = {pts[f + 1].x - u, pts[f + 1].y};
        pts[f + 3] = {pts[f + 2].x + u, pts[f + 2].y};
    } else {
        const int centre = windowCentre > 0 ? windowCentre : runs.width / 2;
        pts[f].x = centre - 2 * s;
        pts[f + 1].x = centre - s;
        pts[f + 2].x = centre + s;
        pts[f + 3].x = centre + 2 * s;
    }
    return guide;
}

// The first column, walking from `x` in direction `dir` inside [from, to), whose count is below
// `level`; `outside` when every column passed reaches it.
int findWhiteColumn(int x, int dir, int level, int from, int to, std::span<const int> counts, int outside) {
    for (; x >= from && x < to; x += dir)
        if (counts[std::size_t(x - from)] < level) return x;
    return outside;
}

// Moves the end x where the lines break inside the box; 1 when it did. newEnd receives the end x
// (the box's right edge when nothing moved).
int improveEnds(StaveTrace& trace, int& newEnd, Rect& box, Side side, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int s = trace.spacing;
    LineEndClass& best = isLeft(side) ? trace.bestLeft : trace.bestRight;
    LineEndClass& second = isLeft(side) ? trace.secondLeft : trace.secondRight;
    const int ref = best.line;
    const int refY = endPoint(trace.line(ref), side).y;
    box.top = refY - (ref - trace.first) * s - kLineBandMargin.of(s);
    box.bottom = refY + (trace.end - 1 - ref) * s + kLineBandMargin.of(s) + 1;
    box = clipToPage(box, runs);
    ProjectionStats stats;
    const std::vector<int> counts = columnCounts(box, runs, &stats);
    const Rect measured = box;
    box.top -= kBoxGrowth.of(s);
    box.bottom += kBoxGrowth.of(s);
    box = clipToPage(box, runs);
    if (counts.empty() || stats.min >= u) {
        newEnd = box.right;
        return 0;
    }
    // A column with less ink than a line's thickness is a break in the lines.
    const int level = std::max(u, 2);
    int x;
    if (isLeft(side)) {
        const int start = std::clamp(best.x + s - 1, measured.left, measured.right - 1);
        x = findWhiteColumn(start, -1, level, measured.left, measured.right, counts, measured.left - 1);
        if (x > best.x && second.count > 0) {
            best.x = second.x;
            best.line = second.line;
        }
    } else {
        const int start = std::clamp(best.x - s, measured.left, measured.right - 1);
        x = findWhiteColumn(start, 1, level, measured.left, measured.right, counts, measured.right);
        if (x < best.x && second.count > 0) {
            best.x = second.x;
            best.line = second.line;
        }
    }
    best.x = x;
    endPoint(trace.line(best.line), side).x = x;
    if (isLeft(side)) {
        const int oldRight = box.right;
        box.left = x - kBoxOutside.of(s);
        box.right = std::max(oldRight - kBoxOutside.of(s), box.left + kBoxMinWidth.of(s));
    } else {
        const int oldLeft = box.left;
        box.right = x + kBoxOutside.of(s);
        box.left = std::min(oldLeft + kBoxOutside.of(s), box.right - kBoxMinWidth.of(s));
    }
    box = clipToPage(box, runs);
    newEnd = x;
    return 1;
}

// The record of the side's best end class, or the first record in use when it lies outside.
int referenceRecord(const StaveTrace& trace, Side side) {
    const int ref = (isLeft(side) ? trace.bestLeft : trace.bestRight).line;
    return ref < trace.first || ref >= trace.end ? trace.first : ref;
}

// The first box at the reference line's end, from the top line's end to the bottom line's.
Rect endBox(StaveTrace& trace, int ref, Side side) {
    const int s = trace.spacing;
    const Point refEnd = endPoint(trace.line(ref), side);
    return Rect{refEnd.x - kEndBoxHalfWidth.of(s), endPoint(trace.line(trace.first), side).y - kEndBoxRowMargin.of(s),
                refEnd.x + kEndBoxHalfWidth.of(s),
                endPoint(trace.line(trace.end - 1), side).y + kEndBoxRowMargin.of(s) + 1};
}

// The band each record's line makes in a box's row profile: rows relative to the box's top.
struct LineBands {
    std::array<bool, kTraceRecords> searched{}, found{};
    std::array<int, kTraceRecords> rowOf{}, peakOf{};
};

// Searches the reference line's band first, then the lines above it while each is found, then the
// lines below it, each in a window one spacing further on.
LineBands findLineBands(const StaveTrace& trace, int ref, int refY, std::span<const int> profile,
                        const ProjectionStats& stats, int unitSmall) {
    const int s = trace.spacing;
    const int meanLess = stats.mean - stats.min / 4;
    const int rows = int(profile.size());
    LineBands bands;
    auto search = [&](int record, int windowStart) {
        bands.searched[std::size_t(record)] = true;
        int r = windowStart, peak = 0;
        if (findBandInProfile(r, peak, s, stats.max, meanLess, profile, unitSmall) == 0) return false;
        bands.found[std::size_t(record)] = true;
        bands.rowOf[std::size_t(record)] = r;
        bands.peakOf[std::size_t(record)] = peak;
        return true;
    };
    if (search(ref, refY - kBandWindowLead.of(s))) {
        for (int r = ref - 1; r >= 1; --r) {
            const int start = std::max(0, bands.rowOf[std::size_t(r + 1)] - s - kBandWindowLead.of(s));
            // A line found less than a spacing below the box's top has no room above it.
            if (!search(r, start) || bands.rowOf[std::size_t(r)] < s) break;
        }
    }
    int previous = refY;
    for (int r = ref + 1; r < trace.end; ++r) {
        const int start = std::min(previous + s - kBandWindowLead.of(s), rows - s);
        if (search(r, std::max(0, start)))
            previous = bands.rowOf[std::size_t(r)];
        else
            previous += s;
    }
    return bands;
}

// The box's own estimate of the end, from the shortest line found: it replaces newX (and marks
// the end as moved, base -1) when the two differ by more than unitSmall.
void estimateEndFromBands(const LineBands& bands, const Rect& box, bool improve, Side side, int& newX, int& base,
                          const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const bool left = isLeft(side);
    int smallestPeak = -1;
    for (int r = 1; r < kTraceRecords; ++r)
        if (bands.found[std::size_t(r)] && (smallestPeak < 0 || bands.peakOf[std::size_t(r)] < smallestPeak))
            smallestPeak = bands.peakOf[std::size_t(r)];
    if (smallestPeak < 0) return;
    int estimate = left ? box.right - smallestPeak : box.left + smallestPeak;
    if (improve) {
        // Every column inked by more than a line and a half: the lines run through the whole box.
        ProjectionStats columns;
        columnCounts(box, runs, &columns);
        if (columns.min > u + u / 2) estimate = left ? box.left : box.right;
    }
    if (std::abs(newX - estimate) > u) {
        newX = left ? std::min(newX, estimate) : std::max(newX, estimate);
        base = -1;
    }
}

// More than five bands in a row: the outer band with the clearly smaller peak (by unitSmall) is a
// neighbour's line or a ledger, not one of the stave's.
void dropUnevenOuterBands(LineBands& bands, int unitSmall) {
    int foundCount = 0;
    for (int r = 1; r < kTraceRecords; ++r) foundCount += bands.found[std::size_t(r)];
    if (foundCount <= kStaveLines) return;
    int a = 1;
    while (a < kTraceRecords && !bands.found[std::size_t(a)]) ++a;
    int b = a;
    while (b + 1 < kTraceRecords && bands.found[std::size_t(b + 1)]) ++b;
    while (b - a + 1 > kStaveLines) {
        const int pa = bands.peakOf[std::size_t(a)];
        const int pb = bands.peakOf[std::size_t(b)];
        if (std::abs(pa - pb) < unitSmall) break;
        if (pb <= pa - unitSmall)
            bands.found[std::size_t(b--)] = false;
        else
            bands.found[std::size_t(a++)] = false;
    }
}

// An improved left box that finds fewer than five lines while the reference line's first segment
// is very long: the lines' left ends retreat (see kLongFirstSegment). Returns true when they did.
bool retreatFromLongFirstSegment(StaveTrace& trace, int ref, const LineBands& bands) {
    const int s = trace.spacing;
    int foundInUse = 0;
    for (int r = trace.first; r < trace.end; ++r) foundInUse += bands.found[std::size_t(r)];
    TraceLine& refLine = trace.line(ref);
    const int refSegment =
        refLine.pointCount() >= 2 ? refLine.points[std::size_t(refLine.first + 1)].x - refLine.firstPoint().x : 0;
    if (foundInUse >= kStaveLines || refSegment <= kLongFirstSegment.of(s)) return false;
    for (int r = trace.first; r < trace.end; ++r) {
        if (!bands.searched[std::size_t(r)]) continue;
        TraceLine& line = trace.line(r);
        if (line.pointCount() < 2) continue;
        Point& p0 = line.firstPoint();
        const Point p1 = line.points[std::size_t(line.first + 1)];
        if (refSegment > kRetreatSegment.of(s) && p1.x - p0.x > kRetreat.of(s)) {
            p0.y += int(long(kRetreat.of(s)) * (p1.y - p0.y) / (p1.x - p0.x));
            p0.x += kRetreat.of(s);
        } else if (line.pointCount() > 2) {
            ++line.first;
        }
    }
    return true;
}

// Do the lines run solid through the box? Their bands' mean peak must cover half its width.
bool linesRunSolid(const StaveTrace& trace, const LineBands& bands, const Rect& box, int& missingInUse) {
    const int s = trace.spacing;
    const int inUse = trace.lineCount();
    int peakSum = 0;
    missingInUse = 0;
    for (int r = trace.first; r < trace.end; ++r) {
        if (bands.found[std::size_t(r)])
            peakSum += bands.peakOf[std::size_t(r)];
        else
            ++missingInUse;
    }
    for (int r = 1; r < kTraceRecords; ++r)
        if ((r < trace.first || r >= trace.end) && bands.found[std::size_t(r)])
            peakSum += bands.peakOf[std::size_t(r)];
    const int half = (std::min(box.width(), kSolidWidthMax.of(s)) + 1) / 2;
    return inUse > 0 && peakSum / inUse >= half;
}

// Sets the end of every found line to newX on its band's row. An end that moves off its line's
// row by half a spacing drops the points between (the line bent toward a neighbour).
void moveEndsToBands(StaveTrace& trace, const LineBands& bands, const Rect& box, int newX, Side side) {
    const int s = trace.spacing;
    const int sameRow = (s - 1) / 2;
    for (int r = trace.first; r < trace.end; ++r) {
        if (!bands.found[std::size_t(r)]) continue;
        TraceLine& line = trace.line(r);
        const Point end{newX, box.top + bands.rowOf[std::size_t(r)]};
        if (isLeft(side)) {
            if (std::abs(end.y - line.firstPoint().y) > sameRow) line.first = kFirstPointSlot;
            line.firstPoint() = end;
        } else {
            if (std::abs(end.y - line.lastPoint().y) > sameRow && line.first <= kFirstPointSlot + 2)
                line.end = kFirstPointSlot + 4;
            line.lastPoint() = end;
        }
    }
}

}  // namespace

void countLineEnds(StaveTrace& trace, Side side, const PageRuns& runs) {
    // Ends within half a unitSmall and a row of each other are one class.
    const int b = (runs.units.unitSmall + 1) / 2 + 1;
    const bool left = isLeft(side);
    LineEndClass best{left ? kNoLine : 0, 0, 0};
    LineEndClass second = best;
    auto further = [&](int x, int than) { return left ? x < than - b : x > than + b; };
    for (int r = trace.first; r < trace.end; ++r) {
        const int x = left ? trace.line(r).firstPoint().x : trace.line(r).lastPoint().x;
        if (std::abs(x - best.x) <= b) {
            ++best.count;
            if (left) best.line = r;
        } else if (std::abs(x - second.x) <= b) {
            ++second.count;
            if (left) second.line = r;
        } else if (further(x, best.x)) {
            second = best;
            best = {x, 1, r};
        } else if (further(x, second.x)) {
            second = {x, 1, r};
        }
    }
    if (left) {
        trace.bestLeft = best;
        trace.secondLeft = second;
    } else {
        trace.bestRight = best;
        trace.secondRight = second;
    }
}

int trimStaveTrace(StaveTrace& trace, bool addGuides, const PageRuns& runs) {
    while (trace.end - trace.first > kStaveLines) {
        const int wFirst = trace.line(trace.first).width();
        const int wLast = trace.line(trace.end - 1).width();
        if (wFirst == wLast && trace.end - trace.first > kTrimBothAbove) {
            ++trace.first;
            --trace.end;
        } else if (wFirst < wLast) {
            ++trace.first;
        } else {
            --trace.end;
        }
    }
    int inUse = trace.end - trace.first;
    if (!addGuides || inUse <= 0) return inUse;
    const int u = runs.units.unitSmall;
    const int s = trace.spacing;
    while (inUse < kGuidedRecords) {
        bool added = false;
        if (trace.first == 1) {
            ++inUse;
        } else {
            const TraceLine& top = trace.line(trace.first);
            if (top.points[std::size_t(top.first + 1)].y > u + s) {
                trace.line(trace.first - 1) = guideLine(top, -1, s, trace.windowCentre, runs);
                --trace.first;
                ++inUse;
                added = true;
            }
        }
        if (trace.end < kLastGuideRecord) {
            const TraceLine& bottom = trace.line(trace.end - 1);
            if (bottom.points[std::size_t(bottom.first + 1)].y + s < runs.height - u) {
                trace.line(trace.end) = guideLine(bottom, 1, s, trace.windowCentre, runs);
                ++trace.end;
                ++inUse;
                added = true;
            }
        }
        if (!added) break;
    }
    return inUse;
}

void extendTraceLines(StaveTrace& trace, Side side, const PageRuns& runs) {
    const int margin = leftEdgeMargin(runs.units.pageDpi);
    for (int r = trace.first; r < trace.end; ++r) {
        TraceLine& line = trace.line(r);
        for (int attempt = 0; attempt < kProbeSteps; ++attempt) {
            if (isLeft(side) && line.firstPoint().x <= margin) break;
            const std::optional<Point> result = probeLineEnd(line, side, runs);
            if (!result) break;
            applyLineEnd(line, side, *result, runs);
        }
    }
}

int findBandInProfile(int& row, int& peak, int s, int largest, int meanLess, std::span<const int> profile,
                      int unitSmall) {
    const int start = row;
    const int size = int(profile.size());
    const int windowEnd = std::min(start + s, size);
    const int c = start + (s + 1) / 2;
    const int reach = std::max(1, kBandReach.of(s));
    const int drop = std::max(1, kBandLevelStep.of(s));
    auto inWindow = [&](int r) { return r >= std::max(start, 0) && r < windowEnd; };
    for (int level = largest - std::max(kBandBelowLargestUnits * unitSmall, kBandBelowLargestMin);
         level <= kBandTopLevel.of(s) && level > meanLess + kBandFloorAboveMean.of(s); level -= drop) {
        for (int d = 0; d < reach; ++d) {
            const int tries[2] = {c + d, c - d};
            for (int t = 0; t < (d == 0 ? 1 : 2); ++t) {
                const int r = tries[t];
                if (!inWindow(r) || profile[std::size_t(r)] <= level) continue;
                const int dir = t == 0 ? 1 : -1;
                int rows = 0, top = 0;
                for (int k = r; inWindow(k) && profile[std::size_t(k)] > level; k += dir) {
                    ++rows;
                    top = std::max(top, profile[std::size_t(k)]);
                }
                row = r;
                peak = top;
                return rows;
            }
        }
    }
    row = 0;
    peak = 0;
    return 0;
}

int reachStaveEnds(StaveTrace& trace, bool improve, Side side, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int s = trace.spacing;
    const bool left = isLeft(side);
    if (s <= 0 || trace.lineCount() <= 0) return 0;

    // 1. The box at the end: shifted inward for a first look, or moved where the lines break.
    int ref = referenceRecord(trace, side);
    Rect box = endBox(trace, ref, side);
    int newX = endPoint(trace.line(ref), side).x;
    int base = 0;
    if (!improve) {
        box.offset(left ? kInwardShift.of(s) : -kInwardShift.of(s), 0);
        box = clipToPage(box, runs);
    } else {
        box = clipToPage(box, runs);
        base = improveEnds(trace, newX, box, side, runs);
        ref = referenceRecord(trace, side);
    }
    if (box.isEmpty()) return 0;

    // 2. The band of each line in the box's row profile.
    ProjectionStats stats;
    const std::vector<int> profile = rowCounts(box, runs, &stats);
    if (profile.empty()) return 0;
    const int refY = endPoint(trace.line(ref), side).y - box.top;
    LineBands bands = findLineBands(trace, ref, refY, profile, stats, u);

    // 3. The end the bands show, and the bands that belong to the stave.
    estimateEndFromBands(bands, box, improve, side, newX, base, runs);
    if (!improve)
        dropUnevenOuterBands(bands, u);
    else if (left && retreatFromLongFirstSegment(trace, ref, bands))
        return 0;

    // 4. Lines solid through the box end there.
    int missingInUse = 0;
    if (!linesRunSolid(trace, bands, box, missingInUse)) return std::max(0, base + 1);
    const bool apply = left ? ((box.left > u || improve) && missingInUse <= kMissingLeftLines)
                            : ((box.right + u > runs.width || improve) && missingInUse == 0);
    if (apply) moveEndsToBands(trace, bands, box, newX, side);
    return std::max(0, base);
}

void settleStaveEnds(StaveTrace& trace, const PageRuns& runs) {
    auto count = [&](Side side) { countLineEnds(trace, side, runs); };
    count(Side::Left);
    count(Side::Right);
    trimStaveTrace(trace, true, runs);
    extendTraceLines(trace, Side::Left, runs);
    count(Side::Left);
    extendTraceLines(trace, Side::Right, runs);
    count(Side::Right);
    trimStaveTrace(trace, false, runs);
    int leftReached = reachStaveEnds(trace, false, Side::Left, runs);
    extendTraceLines(trace, Side::Left, runs);
    count(Side::Left);
    int rightReached = reachStaveEnds(trace, false, Side::Right, runs);
    extendTraceLines(trace, Side::Right, runs);
    count(Side::Right);
    trimStaveTrace(trace, false, runs);
    count(Side::Left);
    count(Side::Right);
    if (leftReached == 0) {
        for (int round = 0; round < kSettleRounds; ++round) {
            const int before = trace.bestLeft.x;
            extendTraceLines(trace, Side::Left, runs);
            leftReached = reachStaveEnds(trace, false, Side::Left, runs);
            count(Side::Left);
            if (leftReached || trace.bestLeft.x == before) break;
        }
        for (int round = 0; round < kSettleRounds; ++round) {
            const int before = trace.bestLeft.x;
            leftReached = reachStaveEnds(trace, true, Side::Left, runs);
            count(Side::Left);
            if (leftReached || trace.bestLeft.x == before) break;
        }
    }
    if (rightReached == 0) {
        for (int round = 0; round < kSettleRounds; ++round) {
            extendTraceLines(trace, Side::Right, runs);
            rightReached = reachStaveEnds(trace, false, Side::Right, runs);
            count(Side::Right);
            if (rightReached) break;
        }
        for (int round = 0; round < kSettleRounds; ++round) {
            rightReached = reachStaveEnds(trace, true, Side::Right, runs);
            count(Side::Right);
            if (rightReached) break;
        }
    }
}

}  // namespace recognition::page
