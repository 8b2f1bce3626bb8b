#include "recognition/page/stave_ends.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace recognition::page {

namespace {

constexpr int kNoLine = 32767;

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

// The line-end probe: follows the line's end outward through the rows around it. Returns the new
// end point, or nothing when no acceptable continuation was found.
std::optional<Point> probeLineEnd(const TraceLine& line, Side side, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int large = runs.units.unitLarge;
    const int dpi = runs.units.pageDpi;
    const int out = isLeft(side) ? -1 : 1;
    const int maxRows = dpi / 32 - dpi / 128;
    const Point old = isLeft(side) ? line.firstPoint() : line.lastPoint();
    auto beyond = [&](int newX, int x) { return isLeft(side) ? newX < x - u : newX > x + u; };

    struct Pass {
        Point end;
        bool moved = false;
    } passes[2];
    const int dirs[2] = {-1, 1};
    for (int p = 0; p < 2; ++p) {
        Point end = old;
        int row = old.y;
        int idle = 0;
        while (row >= 0 && row < runs.height && idle < maxRows) {
            const RunRecord rec = runs.rows.record(row);
            bool moved = false;
            int runEnd = 0;
            const int length = blackRunLengthAt(rec, end.x, runEnd, runs.width);
            if (length > u) {
                const int newX = isLeft(side) ? runEnd - length : runEnd;
                if (beyond(newX, end.x)) {
                    end = {newX, row};
                    moved = true;
                }
            }
            if (!moved) {
                const int offsets[3] = {large / 8, large / 2, large};
                const int needs[3] = {large / 2, large / 2, large};
                for (int k = 0; k < 3 && !moved; ++k) {
                    int pieceEnd = 0;
                    const int piece = linePieceLengthAt(rec, end.x + out * offsets[k], pieceEnd, runs);
                    if (piece <= needs[k]) continue;
                    const int newX = isLeft(side) ? pieceEnd - piece : pieceEnd;
                    if (beyond(newX, end.x)) {
                        end = {newX, row};
                        moved = true;
                    }
                }
            }
            if (moved) {
                passes[p].moved = true;
                continue;
            }
            ++idle;
            row += dirs[p];
        }
        passes[p].end = end;
    }
    if (!passes[0].moved && !passes[1].moved) return std::nullopt;

    const int v = slope1024(innerPoint(line, side), old);
    auto acceptable = [&](const Pass& pass) {
        if (!pass.moved) return false;
        const int dx = std::abs(pass.end.x - old.x);
        const int slope = dx <= u ? 4095 : slope1024(old, pass.end);
        const int diff = std::abs(slope - v);
        return diff < 15 || (diff < 63 && dx > 2 * large);
    };
    const bool upOk = acceptable(passes[0]);
    const bool downOk = acceptable(passes[1]);
    if (upOk && downOk) {
        const bool upFurther = isLeft(side) ? passes[0].end.x < passes[1].end.x : passes[0].end.x > passes[1].end.x;
        return upFurther ? passes[0].end : passes[1].end;
    }
    if (upOk) return passes[0].end;
    if (downOk) return passes[1].end;
    return std::nullopt;
}

// Puts a probe result into a line's polyline.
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

// A guide line one spacing above (dir -1) or below (dir 1) a line.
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
    box.top = refY - (ref - trace.first) * s - s / 4;
    box.bottom = refY + (trace.end - 1 - ref) * s + s / 4 + 1;
    box = clipToPage(box, runs);
    ProjectionStats stats;
    const std::vector<int> counts = columnCounts(box, runs, &stats);
    const Rect measured = box;
    box.top -= s / 2;
    box.bottom += s / 2;
    box = clipToPage(box, runs);
    if (counts.empty() || stats.min >= u) {
        newEnd = box.right;
        return 0;
    }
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
        box.left = x - 2 * s;
        box.right = std::max(oldRight - 2 * s, box.left + 8 * s);
    } else {
        const int oldLeft = box.left;
        box.right = x + 2 * s;
        box.left = std::min(oldLeft + 2 * s, box.right - 8 * s);
    }
    box = clipToPage(box, runs);
    newEnd = x;
    return 1;
}

}  // namespace

void countLineEnds(StaveTrace& trace, Side side, const PageRuns& runs) {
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
    while (trace.end - trace.first > 5) {
        const int wFirst = trace.line(trace.first).width();
        const int wLast = trace.line(trace.end - 1).width();
        if (wFirst == wLast && trace.end - trace.first > 7) {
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
    while (inUse < 7) {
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
        if (trace.end < 12) {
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
    const int dpi = runs.units.pageDpi;
    for (int r = trace.first; r < trace.end; ++r) {
        TraceLine& line = trace.line(r);
        for (int attempt = 0; attempt < 9; ++attempt) {
            if (isLeft(side) && line.firstPoint().x <= dpi / 64 + dpi / 128) break;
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
    const int reach = std::max(1, s / 2);
    const int drop = std::max(1, s / 2);
    auto inWindow = [&](int r) { return r >= std::max(start, 0) && r < windowEnd; };
    for (int level = largest - std::max(2 * unitSmall, 4); level <= 8 * s && level > meanLess + s / 2;
         level -= drop) {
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
    const LineEndClass& bestAtStart = left ? trace.bestLeft : trace.bestRight;
    int ref = bestAtStart.line;
    if (ref < trace.first || ref >= trace.end) ref = trace.first;
    const Point refEnd = endPoint(trace.line(ref), side);
    Rect box{refEnd.x - 4 * s, endPoint(trace.line(trace.first), side).y - 2 * s, refEnd.x + 4 * s,
             endPoint(trace.line(trace.end - 1), side).y + 2 * s + 1};
    int newX = refEnd.x;
    int base = 0;
    if (!improve) {
        box.offset(left ? 2 * s : -2 * s, 0);
        box = clipToPage(box, runs);
    } else {
        box = clipToPage(box, runs);
        base = improveEnds(trace, newX, box, side, runs);
        ref = (left ? trace.bestLeft : trace.bestRight).line;
        if (ref < trace.first || ref >= trace.end) ref = trace.first;
    }
    if (box.isEmpty()) return 0;

    ProjectionStats stats;
    const std::vector<int> profile = rowCounts(box, runs, &stats);
    if (profile.empty()) return 0;
    const int meanLess = stats.mean - stats.min / 4;
    const int rows = int(profile.size());

    // The band of each line, the reference line first, then up, then down.
    std::array<bool, kTraceRecords> searched{}, found{};
    std::array<int, kTraceRecords> rowOf{}, peakOf{};
    auto search = [&](int record, int windowStart) {
        searched[std::size_t(record)] = true;
        int r = windowStart, peak = 0;
        if (findBandInProfile(r, peak, s, stats.max, meanLess, profile, u) == 0) return false;
        found[std::size_t(record)] = true;
        rowOf[std::size_t(record)] = r;
        peakOf[std::size_t(record)] = peak;
        return true;
    };
    const int refY = endPoint(trace.line(ref), side).y - box.top;
    if (search(ref, refY - s / 2)) {
        for (int r = ref - 1; r >= 1; --r) {
            const int start = std::max(0, rowOf[std::size_t(r + 1)] - s - s / 2);
            // A line found less than a spacing below the box's top has no room above it.
            if (!search(r, start) || rowOf[std::size_t(r)] < s) break;
        }
    }
    int previous = refY;
    for (int r = ref + 1; r < trace.end; ++r) {
        const int start = std::min(previous + s - s / 2, rows - s);
        if (search(r, std::max(0, start)))
            previous = rowOf[std::size_t(r)];
        else
            previous += s;
    }

    // The box's own estimate of the end, from the shortest line found.
    int smallestPeak = -1;
    for (int r = 1; r < kTraceRecords; ++r)
        if (found[std::size_t(r)] && (smallestPeak < 0 || peakOf[std::size_t(r)] < smallestPeak))
            smallestPeak = peakOf[std::size_t(r)];
    if (smallestPeak >= 0) {
        int estimate = left ? box.right - smallestPeak : box.left + smallestPeak;
        if (improve) {
            ProjectionStats columns;
            columnCounts(box, runs, &columns);
            if (columns.min > u + u / 2) estimate = left ? box.left : box.right;
        }
        if (std::abs(newX - estimate) > u) {
            newX = left ? std::min(newX, estimate) : std::max(newX, estimate);
            base = -1;
        }
    }

    if (!improve) {
        int foundCount = 0;
        for (int r = 1; r < kTraceRecords; ++r) foundCount += found[std::size_t(r)];
        if (foundCount > 5) {
            int a = 1;
            while (a < kTraceRecords && !found[std::size_t(a)]) ++a;
            int b = a;
            while (b + 1 < kTraceRecords && found[std::size_t(b + 1)]) ++b;
            while (b - a + 1 > 5) {
                const int pa = peakOf[std::size_t(a)];
                const int pb = peakOf[std::size_t(b)];
                if (std::abs(pa - pb) < u) break;
                if (pb <= pa - u)
                    found[std::size_t(b--)] = false;
                else
                    found[std::size_t(a++)] = false;
            }
        }
    } else if (left) {
        int foundInUse = 0;
        for (int r = trace.first; r < trace.end; ++r) foundInUse += found[std::size_t(r)];
        TraceLine& refLine = trace.line(ref);
        const int refSegment = refLine.pointCount() >= 2 ? refLine.points[std::size_t(refLine.first + 1)].x -
                                                                refLine.firstPoint().x
                                                          : 0;
        if (foundInUse < 5 && refSegment > 16 * s) {
            for (int r = trace.first; r < trace.end; ++r) {
                if (!searched[std::size_t(r)]) continue;
                TraceLine& line = trace.line(r);
                if (line.pointCount() < 2) continue;
                Point& p0 = line.firstPoint();
                const Point p1 = line.points[std::size_t(line.first + 1)];
                if (refSegment > 17 * s && p1.x - p0.x > 16 * s) {
                    p0.y += int(long(16 * s) * (p1.y - p0.y) / (p1.x - p0.x));
                    p0.x += 16 * s;
                } else if (line.pointCount() > 2) {
                    ++line.first;
                }
            }
            return 0;
        }
    }

    // Do the lines run solid through the box?
    const int inUse = trace.lineCount();
    int peakSum = 0, missingInUse = 0;
    for (int r = trace.first; r < trace.end; ++r) {
        if (found[std::size_t(r)])
            peakSum += peakOf[std::size_t(r)];
        else
            ++missingInUse;
    }
    for (int r = 1; r < kTraceRecords; ++r)
        if ((r < trace.first || r >= trace.end) && found[std::size_t(r)]) peakSum += peakOf[std::size_t(r)];
    const int half = (std::min(box.width(), 8 * s) + 1) / 2;
    const bool solid = inUse > 0 && peakSum / inUse >= half;
    if (solid) {
        const bool apply = left ? ((box.left > u || improve) && missingInUse <= 2)
                                : ((box.right + u > runs.width || improve) && missingInUse == 0);
        if (apply) {
            for (int r = trace.first; r < trace.end; ++r) {
                if (!found[std::size_t(r)]) continue;
                TraceLine& line = trace.line(r);
                const Point end{newX, box.top + rowOf[std::size_t(r)]};
                if (left) {
                    if (std::abs(end.y - line.firstPoint().y) > (s - 1) / 2) line.first = kFirstPointSlot;
                    line.firstPoint() = end;
                } else {
                    if (std::abs(end.y - line.lastPoint().y) > (s - 1) / 2 && line.first <= kFirstPointSlot + 2)
                        line.end = kFirstPointSlot + 4;
                    line.lastPoint() = end;
                }
            }
        }
        return std::max(0, base);
    }
    return std::max(0, base + 1);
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
        for (int round = 0; round < 5; ++round) {
            const int before = trace.bestLeft.x;
            extendTraceLines(trace, Side::Left, runs);
            leftReached = reachStaveEnds(trace, false, Side::Left, runs);
            count(Side::Left);
            if (leftReached || trace.bestLeft.x == before) break;
        }
        for (int round = 0; round < 5; ++round) {
            const int before = trace.bestLeft.x;
            leftReached = reachStaveEnds(trace, true, Side::Left, runs);
            count(Side::Left);
            if (leftReached || trace.bestLeft.x == before) break;
        }
    }
    if (rightReached == 0) {
        for (int round = 0; round < 5; ++round) {
            extendTraceLines(trace, Side::Right, runs);
            rightReached = reachStaveEnds(trace, false, Side::Right, runs);
            count(Side::Right);
            if (rightReached) break;
        }
        for (int round = 0; round < 5; ++round) {
            rightReached = reachStaveEnds(trace, true, Side::Right, runs);
            count(Side::Right);
            if (rightReached) break;
        }
    }
}

}  // namespace recognition::page
