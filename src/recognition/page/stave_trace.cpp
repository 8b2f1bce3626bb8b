// Building a stave candidate from consecutive long runs.
//
// Algorithm:
// 1. Vote the distances of the entries from the candidate on to tighten the expected line distance.
// 2. The first two entries must be level enough, agree in slope and lie one line distance apart
//    (measured on their blackest rows, corrected for the slope); they become the first two lines.
// 3. Later entries follow while they keep the distance; a gap of two distances is searched for the
//    missing line in the middle of the page.
// 4. Up to three lines are searched above and some below, one distance apart, so that a stave whose
//    outer lines were missed still gets five.
#include "recognition/page/stave_trace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace recognition::page {

namespace {

int entrySlope(const LongRun& e) {
    const int dx = e.rightX - e.leftX;
    if (dx <= 0) return 64;
    return int((long(e.rightRow - e.leftRow) * 65536 / dx) >> 6);
}

// Row difference of two entries' blackest rows explained by the slope v (x 1024), rounded with
// halves away from zero.
int slopeCorrection(int v, const LongRun& later, const LongRun& earlier) {
    const long product = long(v) * long(later.blackStart + later.blackEnd - earlier.blackStart - earlier.blackEnd);
    if (product == 0) return 0;
    return int(std::lround(double(product) / 2048.0));
}

TraceLine lineFromEntry(const PageRuns& runs, const LongRun& e, int entryIndex, int slope) {
    const int large = runs.units.unitLarge;
    TraceLine line;
    line.entry = entryIndex;
    line.slope = slope;
    Point left{e.leftX, e.leftRow};
    Point right{e.rightX, e.rightRow};
    if (std::abs(left.x - e.blackStart) <= large / 2) left.x = std::max(0, left.x - large);
    if (std::abs(right.x - e.blackEnd) <= large / 2) right.x = std::min(runs.width, right.x + large);
    line.points[kFirstPointSlot] = left;
    line.points[kFirstPointSlot + 1] = {e.blackStart, e.blackRow};
    line.points[kFirstPointSlot + 2] = {e.blackEnd, e.blackRow};
    line.points[kFirstPointSlot + 3] = right;
    line.first = kFirstPointSlot;
    line.end = kFirstPointSlot + 4;
    return line;
}

TraceLine lineFromBand(const LineBand& band, int slope) {
    TraceLine line;
    line.slope = slope;
    const int third = (band.right - band.left) / 3;
    line.points[kFirstPointSlot] = {band.left, band.row};
    line.points[kFirstPointSlot + 1] = {band.left + third, band.row};
    line.points[kFirstPointSlot + 2] = {band.right - third, band.row};
    line.points[kFirstPointSlot + 3] = {band.right, band.row};
    line.first = kFirstPointSlot;
    line.end = kFirstPointSlot + 4;
    return line;
}

// The row a line was found on: its blackest run's row.
int lineRow(const TraceLine& line) { return line.points[std::size_t(line.first + 1)].y; }

}  // namespace

int interpolateLineY(const TraceLine& line, int x) {
    const Point& p0 = line.firstPoint();
    if (x <= p0.x) return p0.y;
    for (int k = line.first + 1; k < line.end; ++k) {
        const Point& a = line.points[std::size_t(k - 1)];
        const Point& b = line.points[std::size_t(k)];
        if (x <= b.x) {
            if (b.x == a.x) return b.y;
            return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        }
    }
    return line.lastPoint().y;
}

namespace {

// The range of line distances a stave may have: at least `least`, at most `limit` rows.
struct DistanceRange {
    int least = 0;
    int limit = 0;
};

// Up to 20 distances between the entries from the candidate on are voted (a distance within
// unitSmall of a vote joins it); the first vote to reach 5 ends the count. A vote of 4 or more
// narrows the range to unitSmall around its mean, so that a stave is not built from lines of two
// staves of different sizes. The range starts from the grouping's distances with a slack of a
// 64th inch (3 rows below 192 dpi, where a 64th rounds away).
constexpr int kMaxVotes = 20;
constexpr int kSettledVote = 4;   // a vote above this is certain
constexpr int kTrustedVote = 3;   // a vote above this narrows the range
constexpr int kLowDpi = 192;
constexpr int kLowDpiSlack = 3;

DistanceRange voteLineDistance(const PageRuns& runs, const LongRunTable& table, int index) {
    const int u = runs.units.unitSmall;
    const int dpi = runs.units.pageDpi;
    const auto& entries = table.entries;
    const int count = int(entries.size());
    DistanceRange range;
    range.least = table.smallerDistance ? table.smallerDistance : table.mergeDistance;
    range.limit = std::max(dpi / 64 + 2 * range.least,
                           table.dominantDistance + (dpi >= kLowDpi ? dpi / 64 : kLowDpiSlack));
    struct Vote {
        int value, count;
        long sum;
    };
    std::vector<Vote> votes;
    for (int j = index; j + 1 < count && int(votes.size()) < kMaxVotes; ++j) {
        const int d = entries[std::size_t(j + 1)].leftRow - entries[std::size_t(j)].leftRow;
        if (d >= 2 * range.limit) break;
        auto it = std::find_if(votes.begin(), votes.end(), [&](const Vote& v) { return std::abs(d - v.value) <= u; });
        if (it != votes.end()) {
            it->sum += d;
            ++it->count;
            it->value = int((it->sum + it->count / 2) / it->count);
            if (it->count > kSettledVote) break;
        } else {
            votes.push_back({d, 1, d});
        }
    }
    const Vote* strongest = nullptr;
    for (const Vote& v : votes)
        if (!strongest || v.count > strongest->count) strongest = &v;
    if (strongest && strongest->count > kTrustedVote) {
        range.least = std::max(range.least, strongest->value - u);
        range.limit = std::min(range.limit, strongest->value + u);
    }
    return range;
}

// Slopes are x 1024. A stave line is level within 3.6 degrees (64); the first two lines agree
// within 4 when their ends lie within 4 unitLarge of each other and within 8 otherwise (lines of
// different length measure their slope over different spans). Later lines agree with the first
// two within 15.
constexpr int kMaxLineSlope = 64;
constexpr int kPairSlopeAgreement = 4;
constexpr int kPairSlopeAgreementApart = 8;
constexpr int kPairEndsCloseUnits = 4;
constexpr int kLineSlopeAgreement = 15;

// The first two lines of a candidate: their slopes, the mean slope and their distance.
struct FirstPair {
    int slope0 = 0, slope1 = 0;
    int slope = 0;
    int distance = 0;
};

std::optional<FirstPair> matchFirstTwoLines(const PageRuns& runs, const LongRun& e0, const LongRun& e1,
                                            const DistanceRange& range) {
    const int u = runs.units.unitSmall;
    const int large = runs.units.unitLarge;
    FirstPair pair;
    pair.slope0 = entrySlope(e0);
    pair.slope1 = entrySlope(e1);
    if (std::abs(pair.slope0) >= kMaxLineSlope || std::abs(pair.slope1) >= kMaxLineSlope) return std::nullopt;
    const int closeBy = kPairEndsCloseUnits * large;
    const bool endsClose = std::abs(e0.leftX - e1.leftX) <= closeBy && std::abs(e0.rightX - e1.rightX) <= closeBy;
    if (std::abs(pair.slope0 - pair.slope1) > (endsClose ? kPairSlopeAgreement : kPairSlopeAgreementApart))
        return std::nullopt;
    pair.slope = (pair.slope0 + pair.slope1) / 2;
    pair.distance = e1.blackRow - e0.blackRow - slopeCorrection(pair.slope, e1, e0);
    // The distance may pass the limit by a quarter unitSmall: rounding of the blackest rows.
    if (pair.distance < range.least || pair.distance > range.limit + (u + 2) / 4) return std::nullopt;
    return pair;
}

// The trace while entries are added: the next free record, the running line distance m, the
// entries taken and the last of them.
struct TraceGrowth {
    int next = kFirstStaveRecord;
    int distance = 0;
    int taken = 0;
    int last = 0;
};

// Later entries join while they keep the distance (within a quarter of the least distance); an
// entry two distances on has its missing middle line searched in the long-run window. The walk
// ends at the first entry more than two distances below the last line or too steep.
void followLaterEntries(const PageRuns& runs, LongRunTable& table, int index, const DistanceRange& range, int v,
                        int window, StaveTrace& trace, TraceGrowth& g) {
    const int large = runs.units.unitLarge;
    const int a = range.least;
    const auto& entries = table.entries;
    const int count = int(entries.size());
    for (int j = index + 2; j < count && g.next < kLastLineRecord; ++j) {
        const LongRun& e = entries[std::size_t(j)];
        const LongRun& lastEntry = entries[std::size_t(g.last)];
        const int slope = entrySlope(e);
        if (e.blackRow > lastEntry.blackRow + 2 * g.distance + a / 4 || std::abs(slope) >= kMaxLineSlope) break;
        const int rowDiff = e.blackRow - lastEntry.blackRow;
        const int correction = slopeCorrection(v, e, lastEntry);
        const int d = rowDiff - correction;
        bool take = false;
        if (std::abs(slope - v) <= kLineSlopeAgreement && std::abs(d - g.distance) <= a / 4 + 1) {
            g.distance = (d + g.distance) / 2;
            take = true;
        } else if (std::abs(d - 2 * g.distance) <= a / 4 + 2) {
            const int from = lineRow(trace.line(g.next - 1)) + g.distance - a / 4;
            const LineBand band = searchLineBand(runs, from, a / 2 + 1, window, 2 * large, large);
            if (band.found && g.next + 1 < kLastLineRecord) {
                trace.line(g.next++) = lineFromBand(band, v);
                g.distance = (d + g.distance) / 3;
                take = true;
            } else if (d <= g.distance + a / 2 + 1) {
                g.distance = (d + g.distance) / 2;
                take = true;
            }
        } else if (std::abs(rowDiff - g.distance) <= a / 2 + 1) {
            g.distance = (rowDiff + g.distance - correction) / 2;
            take = true;
        }
        if (!take) continue;
        table.entries[std::size_t(j)].slope = slope;
        trace.line(g.next++) = lineFromEntry(runs, e, j, slope);
        g.last = j;
        ++g.taken;
    }
}

// Lines the long runs missed, one distance above the first line (into records 3 .. 1) and below
// the last one (while records up to 10 are in use), each searched in a band of half the least
// distance; the search stops at the first band not found or at the page's edge.
constexpr int kLastSearchedBelow = 10;

void searchOuterLines(const PageRuns& runs, const DistanceRange& range, int v, int window, int m, StaveTrace& trace,
                      int& first, int& end) {
    const int u = runs.units.unitSmall;
    const int large = runs.units.unitLarge;
    const int a = range.least;
    while (first > 1) {
        const int start = lineRow(trace.line(first)) - m - a / 4;
        if (start <= u) break;
        const LineBand band = searchLineBand(runs, start, a / 2 + 2, window, 2 * large, large);
        if (!band.found) break;
        trace.line(--first) = lineFromBand(band, v);
    }
    while (end <= kLastSearchedBelow) {
        const int start = lineRow(trace.line(end - 1)) + m - a / 4;
        if (start + a / 2 + 2 > runs.height - (a + 4)) break;
        const LineBand band = searchLineBand(runs, start, a / 2 + 2, window, 2 * large, large);
        if (!band.found) break;
        trace.line(end++) = lineFromBand(band, v);
    }
}

}  // namespace

int buildStaveTrace(const PageRuns& runs, LongRunTable& table, int index, StaveTrace& trace) {
    trace = StaveTrace{};
    const auto& entries = table.entries;
    const int count = int(entries.size());
    if (index + 1 >= count) return 0;

    // 1. Expected distance and its vote.
    const DistanceRange range = voteLineDistance(runs, table, index);

    // 2. The first two lines.
    const LongRun& e0 = entries[std::size_t(index)];
    const LongRun& e1 = entries[std::size_t(index + 1)];
    const std::optional<FirstPair> pair = matchFirstTwoLines(runs, e0, e1, range);
    if (!pair) return 0;
    table.entries[std::size_t(index)].slope = pair->slope0;
    table.entries[std::size_t(index + 1)].slope = pair->slope1;
    trace.line(kFirstStaveRecord) = lineFromEntry(runs, e0, index, pair->slope0);
    trace.line(kFirstStaveRecord + 1) = lineFromEntry(runs, e1, index + 1, pair->slope1);

    // 3. Later entries.
    TraceGrowth g{kFirstStaveRecord + 2, pair->distance, 2, index + 1};
    const int window = table.windowCentre > 0 ? table.windowCentre : runs.width / 2;
    followLaterEntries(runs, table, index, range, pair->slope, window, trace, g);

    // 4. Lines searched above the first and below the last.
    int first = kFirstStaveRecord;
    int end = g.next;
    if (end - first < 3) {
        trace = StaveTrace{};
        return 0;
    }
    searchOuterLines(runs, range, pair->slope, window, g.distance, trace, first, end);
    trace.first = first;
    trace.end = end;
    trace.spacing = g.distance;
    trace.windowCentre = window;
    return g.taken;
}

std::string dump(const StaveTrace& trace) {
    std::ostringstream out;
    out << "trace lines " << trace.first << ".." << trace.end - 1 << " spacing " << trace.spacing << " left "
        << trace.bestLeft.x << 'x' << trace.bestLeft.count << '@' << trace.bestLeft.line << " / "
        << trace.secondLeft.x << 'x' << trace.secondLeft.count << " right " << trace.bestRight.x << 'x'
        << trace.bestRight.count << '@' << trace.bestRight.line << " / " << trace.secondRight.x << 'x'
        << trace.secondRight.count << '\n';
    for (int r = trace.first; r < trace.end; ++r) {
        const TraceLine& line = trace.line(r);
        out << "  " << r << ':';
        for (int k = line.first; k < line.end; ++k)
            out << ' ' << line.points[std::size_t(k)].x << ',' << line.points[std::size_t(k)].y;
        out << '\n';
    }
    return out.str();
}

}  // namespace recognition::page
