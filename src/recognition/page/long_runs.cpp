#include "recognition/page/long_runs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "recognition/page/spacing_fraction.h"

namespace recognition::page {

namespace {

int rowBlack(const PageRuns& runs, int y) { return runs.rows.record(y).blackCount(); }

int countInRow(const PageRuns& runs, int y, int from, int to) {
    return blackCountInSpan(from, to, runs.rows.record(y));
}

// One band of line rows starting at y0 (collection step): creates an entry and probes its ends.
// Returns the rows consumed, or -1 when the table is full.
int bandTest(const PageRuns& runs, int y0, LongRunTable& table) {
    const int u = runs.units.unitSmall;
    const int large = runs.units.unitLarge;
    const int c = table.windowCentre - 2 * large;
    const int e = 2 * large;
    const int maxRows = std::max(1, large / 8);
    LongRun* entry = nullptr;
    bool wide = false;
    int consumed = 0;
    for (int y = y0; y < y0 + maxRows && y < runs.height; ++y) {
        consumed = y - y0 + 1;
        int h = countInRow(runs, y, c, c + 2 * e);
        const int m = countInRow(runs, y, c - e, c + 3 * e);
        if (2 * h < m) wide = true;
        if (h <= e) {
            if (m > e && wide)
                h = m / 2;
            else
                break;
        }
        const int left = c + (2 * e - h) / 2;
        const int right = c + 2 * e - (2 * e - h) / 2;
        if (!entry) {
            if (int(table.entries.size()) >= kMaxLongRuns) return -1;
            table.entries.push_back({left, y, right, y, left, right, y, y, 0});
            entry = &table.entries.back();
        } else if (h > entry->blackEnd - entry->blackStart) {
            entry->leftX = entry->blackStart = left;
            entry->rightX = entry->blackEnd = right;
            entry->leftRow = entry->rightRow = entry->blackRow = y;
        }
    }
    if (!entry) return consumed;

    // Probe the line just outside the window at both ends.
    for (int y = y0; y <= entry->blackRow + u && y < runs.height; ++y) {
        const RunRecord row = runs.rows.record(y);
        for (const int side : {0, 1}) {
            const int xs[3] = {side == 0 ? c - u : c + 2 * e + u, side == 0 ? c - e / 4 : c + 2 * e + e / 4,
                               side == 0 ? c - e / 2 : c + 2 * e + e / 2};
            int bestLength = 0, bestEnd = 0;
            for (int k = 0; k < 3; ++k) {
                if (k > 0 && bestLength >= e) break;
                int end = 0;
                const int length = linePieceLengthAt(row, xs[k], end, runs);
                if (length > bestLength) {
                    bestLength = length;
                    bestEnd = end;
                }
            }
            if (bestLength > e) {
                const int start = bestEnd - bestLength;
                if (start < entry->leftX) {
                    entry->leftX = start;
                    entry->leftRow = y;
                }
                if (bestEnd > entry->rightX) {
                    entry->rightX = bestEnd;
                    entry->rightRow = y;
                }
            }
        }
    }
    if ((entry->leftRow - entry->blackRow) * (entry->rightRow - entry->firstRow) >= u)
        entry->blackRow = entry->firstRow = (entry->leftRow + entry->rightRow) / 2;
    return consumed;
}

// A thin scanned line, in unitSmall: breaks noise leaves in it are bridged up to half a unit (a
// note head or bar line leaves a wider gap, which the callers bridge themselves), and it is
// followed up to one unit above or below the row it was met in (the skew levelling leaves over a
// line's length).
constexpr SpacingFraction kScannedLineBreak{1, 2};
constexpr SpacingFraction kScannedLineDrift{1, 1};

// Whether the pixel is black; false off the page.
bool blackAt(const PageRuns& runs, int row, int x) {
    if (row < 0 || row >= runs.height || x < 0 || x >= runs.width) return false;
    const RunRecord rec = runs.rows.record(row);
    if (!rec) return false;
    if (const std::uint64_t* bits = rec.bits()) return (bits[x >> 6] >> (x & 63)) & 1;
    int end = 0;
    return blackRunLengthAt(rec, x, end, runs.width) > 0;
}

// Where a scanned stave-line piece through column x of `row` ends. A thin or blurred line of a
// pixel or two is broken by noise every few columns and steps between neighbouring rows where the
// page is not quite level, so the walk follows it into the row above or below when its own row
// turns white, drifting at most `drift` rows from `row`, and bridges breaks of up to `bridge`
// columns. Goes `step` (+1 or -1) at most `limit` columns; returns the last black column and sets
// `endRow` to the row it was found in.
int followScannedLine(const PageRuns& runs, int row, int x, int step, int limit, int bridge, int drift,
                      int& endRow) {
    int last = x, r = row, gap = 0;
    endRow = row;
    for (int at = x + step; at >= 0 && at < runs.width && std::abs(at - x) <= limit; at += step) {
        int found = blackAt(runs, r, at) ? r : -1;
        for (const int d : {-1, 1})
            if (found < 0 && std::abs(r + d - row) <= drift && blackAt(runs, r + d, at)) found = r + d;
        if (found >= 0) {
            last = at;
            r = endRow = found;
            gap = 0;
        } else if (++gap > bridge) {
            break;
        }
    }
    return last;
}

// The stave-line piece through column x of `row` as a thin scanned line is printed
// (followScannedLine): walks outward (`out` +1 or -1) to the piece's end and inward at most `reach` columns;
// returns the piece's length, 0 when x is white in `row`, and sets `end` to its outward end
// (exclusive on the right, the first column on the left) and `endRow` to the row of that end.
int scannedLinePieceAt(const PageRuns& runs, int row, int x, int out, int reach, int& end, int& endRow) {
    if (!blackAt(runs, row, x)) return 0;
    const int bridge = std::max(1, kScannedLineBreak.of(runs.units.unitSmall));
    const int drift = std::max(1, kScannedLineDrift.of(runs.units.unitSmall));
    int innerRow = row;
    const int outer = followScannedLine(runs, row, x, out, runs.width, bridge, drift, endRow);
    const int inner = followScannedLine(runs, row, x, -out, reach, bridge, drift, innerRow);
    end = out > 0 ? outer + 1 : outer;
    return std::abs(outer - inner) + 1;
}

// Moves one end of an entry outward row by row.
void extendEnd(const PageRuns& runs, LongRun& entry, bool right) {
    const int u = runs.units.unitSmall;
    const int large = runs.units.unitLarge;
    const int out = right ? 1 : -1;
    const int startX = right ? entry.rightX : entry.leftX;
    const int startRow = right ? entry.rightRow : entry.leftRow;
    int bestX = startX, bestRow = startRow;
    for (const int dir : {-1, 1}) {
        int x = startX, xRow = startRow;
        int row = startRow;
        int idle = 0;
        while (row >= 0 && row < runs.height) {
            const RunRecord rec = runs.rows.record(row);
            auto tryAt = [&](int px, int minLength) {
                int end = 0;
                int length = blackRunLengthAt(rec, px, end, runs.width);
                int newX = right ? end : end - length;
                int endRow = row;
                if (length <= minLength) {
                    length = scannedLinePieceAt(runs, row, px, out, minLength + 1, end, endRow);
                    newX = end;
                }
                if (length <= minLength) return false;
                if (right ? newX > x : newX < x) {
                    x = newX;
                    xRow = endRow;
                    return true;
                }
                return false;
            };
            if (tryAt(x, large / 2) || tryAt(x + out * (large / 2), large / 2) || tryAt(x + out * large, large))
                continue;
            if (++idle >= u) break;
            row += dir;
        }
        // The pass that got further wins; the downward pass (second) on a tie.
        if (right ? x >= bestX : x <= bestX) {
            if (x != bestX || dir == 1) {
                bestX = x;
                bestRow = xRow;
            }
        }
    }
    if (bestX == startX) return;
    if (right) {
        entry.rightX = bestX;
        entry.rightRow = bestRow;
    } else {
        entry.leftX = bestX;
        entry.leftRow = bestRow;
    }
}

// Distance classes of a vote.
struct VoteClass {
    int value = 0;
    int count = 0;
    long sum = 0;
};

}  // namespace

CollectStatus collectLongRuns(const PageRuns& runs, LongRunTable& table) {
    return collectLongRunsAt(runs, table, runs.width / 2);
}

CollectStatus collectLongRunsAt(const PageRuns& runs, LongRunTable& table, int windowCentre,
                                const std::function<bool(int row)>& skipRow) {
    table = {};
    table.windowCentre = windowCentre;
    const int u = runs.units.unitSmall;
    const int large = runs.units.unitLarge;
    const int h = runs.height;
    const int dark = runs.width / 4 + runs.width / 2;
    int y = 4 * u;
    while (y < large + 2 * u && y < h && rowBlack(runs, y) > dark) ++y;
    const int middleEnd = h - 2 * u - large;
    while (y < h - u) {
        const int black = rowBlack(runs, y);
        if (black < large || (y >= middleEnd && black > dark)) {
            ++y;
            continue;
        }
        if (skipRow && skipRow(y)) {
            ++y;
            continue;
        }
        const int consumed = bandTest(runs, y, table);
        if (consumed < 0) {
            table = {};
            table.windowCentre = windowCentre;
            return CollectStatus::TooManyRuns;
        }
        y += std::max(1, consumed);
    }
    table.collectedCount = int(table.entries.size());
    return table.entries.empty() ? CollectStatus::NoRuns : CollectStatus::Ok;
}

void extendLongRunEnds(const PageRuns& runs, LongRunTable& table) {
    for (LongRun& entry : table.entries) {
        extendEnd(runs, entry, true);
        extendEnd(runs, entry, false);
    }
    // Measured after every pass, also when the collection had already found the whole lines and
    // nothing moved: the length filters depend on it.
    if (!table.entries.empty()) {
        long sum = 0;
        for (const LongRun& entry : table.entries) sum += entry.length();
        table.meanLength = int(sum / long(table.entries.size()));
    }
}

void filterLongRuns(LongRunTable& table, int limit) {
    std::erase_if(table.entries, [limit](const LongRun& e) { return e.length() <= limit; });
}

int estimateLineDistance(const PageRuns& runs, const LongRunTable& table) {
    const int u = runs.units.unitSmall;
    const int dpi = runs.units.pageDpi;
    const int quarter = runs.width / 4;
    std::vector<VoteClass> classes;
    for (std::size_t i = 0; i + 1 < table.entries.size() && classes.size() < 20; ++i) {
        const LongRun& a = table.entries[i];
        const LongRun& b = table.entries[i + 1];
        if (a.length() <= quarter || b.length() <= quarter) continue;
        const int d = ((b.rightRow - a.rightRow) + (b.leftRow - a.leftRow)) / 2;
        if (d <= u || d >= dpi / 8) continue;
        auto it = std::find_if(classes.begin(), classes.end(),
                               [&](const VoteClass& c) { return std::abs(c.value - d) < (u + 1) / 2; });
        if (it != classes.end()) {
            it->value = (it->value + d + 1) / 2;
            ++it->count;
        } else {
            classes.push_back({d, 1, d});
        }
    }
    std::stable_sort(classes.begin(), classes.end(),
                     [](const VoteClass& a, const VoteClass& b) { return a.value < b.value; });
    const VoteClass* best = nullptr;
    for (const VoteClass& c : classes)
        if (u < c.value + (c.value + 1) / 2 && (!best || c.count > best->count)) best = &c;
    return best ? best->value - (best->value + 2) / 4 : 0;
}

void mergeLongRuns(const PageRuns& runs, LongRunTable& table) {
    const int u = runs.units.unitSmall;
    const int dpi = runs.units.pageDpi;
    const int s = estimateLineDistance(runs, table);
    int a;
    if (s > 0) {
        table.mergeDistance = s;
        a = s - u;
    } else {
        int k = -2;
        if (dpi > 512)
            k = (dpi / 64) & ~7;
        else if (dpi > 305)
            k = (dpi / 64) & ~3;
        else if (dpi > 205)
            k = 0;
        a = table.mergeDistance = dpi / 128 + dpi / 32 - k;
    }
    const int near = std::max(a - a / 4, 5);
    auto score = [&](int d) { return d >= a ? 2 : d >= near ? 1 : 0; };
    std::vector<LongRun> kept;
    for (const LongRun& next : table.entries) {
        if (kept.empty()) {
            kept.push_back(next);
            continue;
        }
        LongRun& last = kept.back();
        const int total = score(next.leftRow - last.leftRow) + score(next.rightRow - last.rightRow) +
                          score(next.blackRow - last.blackRow);
        if (total < 5) {
            if (next.length() > last.length()) last = next;
        } else {
            kept.push_back(next);
        }
    }
    table.entries = std::move(kept);
}

void groupStaffLines(const PageRuns& runs, LongRunTable& table) {
    const int u = runs.units.unitSmall;
    const int large = runs.units.unitLarge;
    const int dpi = runs.units.pageDpi;
    const int tolerance = std::max(u, 3);
    std::vector<VoteClass> classes;
    const auto& e = table.entries;
    for (std::size_t i = 0; i + 1 < e.size(); ++i) {
        const int d1 = e[i + 1].leftRow - e[i].leftRow;
        const int d2 = e[i + 1].rightRow - e[i].rightRow;
        const int d3 = e[i + 1].blackRow - e[i].blackRow;
        const int mean = (d1 + d2 + d3 + 1) / 3;
        auto it = std::find_if(classes.begin(), classes.end(), [&](const VoteClass& c) {
            return std::abs(d1 - c.value) <= tolerance && std::abs(d2 - c.value) <= tolerance &&
                   std::abs(d3 - c.value) <= tolerance;
        });
        if (it != classes.end()) {
            it->sum += mean;
            ++it->count;
            it->value = int((it->sum + it->count / 2) / it->count);
            continue;
        }
        if (classes.size() == 10) {
            auto fewest = std::min_element(classes.begin(), classes.end(),
                                           [](const VoteClass& a, const VoteClass& b) { return a.count < b.count; });
            classes.erase(fewest);
        }
        classes.push_back({mean, 1, mean});
    }
    auto counts = [&](const VoteClass& c) { return c.count > 4 && c.value > u && c.value < large; };
    int first = -1;
    for (int i = 0; i < int(classes.size()); ++i)
        if (first < 0 || classes[std::size_t(i)].count >= classes[std::size_t(first)].count) first = i;
    int second = -1;
    for (int i = 0; i < int(classes.size()); ++i)
        if (i != first && (second < 0 || classes[std::size_t(i)].count > classes[std::size_t(second)].count))
            second = i;
    table.dominantDistance = 0;
    table.smallerDistance = 0;
    if (first >= 0 && counts(classes[std::size_t(first)])) {
        table.dominantDistance = classes[std::size_t(first)].value;
        if (second >= 0 && counts(classes[std::size_t(second)]))
            table.smallerDistance = std::min(table.dominantDistance, classes[std::size_t(second)].value);
    }

    const int t = dpi / 16 + std::max(table.dominantDistance, dpi / 8);
    const int n = int(e.size());
    std::vector<LongRun> kept;
    for (int i = 0; i < n; ++i) {
        const bool nearAbove = i > 0 && e[std::size_t(i)].blackRow - e[std::size_t(i - 1)].blackRow <= t;
        const bool nearBelow = i + 1 < n && e[std::size_t(i + 1)].blackRow - e[std::size_t(i)].blackRow <= t;
        if (nearAbove || nearBelow) kept.push_back(e[std::size_t(i)]);
    }
    table.entries = std::move(kept);
}

int linePieceLengthAt(RunRecord row, int x, int& end, const PageRuns& runs) {
    const int width = runs.width;
    const int o = runs.units.pageDpi / 8;
    const int n = row.pairCount();
    if (x < row.start(0)) {
        end = row.start(0);
        return 0;
    }
    if (x >= width) {
        end = width;
        return 0;
    }
    // Runs are numbered 1 .. n as in the record; run k is pair k - 1.
    auto rs = [&](int k) { return row.start(k - 1); };
    auto re = [&](int k) { return row.end(k - 1); };
    auto len = [&](int k) { return re(k) - rs(k); };
    auto limited = [&](int v) { return std::min(v, width); };
    // The run containing x, or the run after the gap holding x.
    int k = 1;
    while (k <= n && re(k) <= x) ++k;
    if (k > n) {  // cannot happen: the last pair ends at the page width
        end = width;
        return 0;
    }
    const bool inGap = x < rs(k);
    if (inGap) {
        // The gap between runs k - 1 and k.
        const int before = k - 1;
        if (before == 1 || before == n - 1 || before == n - 2) {
            end = rs(k);
            return 0;
        }
        const int gap = rs(k) - re(before);
        if (gap < o / 4 && len(before) >= 2 * gap && len(k) >= 2 * gap) {
            end = limited(re(k));
            return end - rs(before);
        }
        end = rs(k);
        return 0;
    }
    if (k <= 2 || k >= n - 1) {
        end = limited(re(k));
        return end - rs(k);
    }
    if (len(k) > o) {
        end = limited(re(k));
        return end - rs(k);
    }
    const int g1m = rs(k) - re(k - 1);      // gap before r0
    const int g2m = rs(k - 1) - re(k - 2);  // gap before r-1
    const int g1 = rs(k + 1) - re(k);       // gap after r0
    const int g2 = rs(k + 2) - re(k + 1);   // gap after r1
    int first = k, last = k;
    int gaps = g1m;
    int black = len(k);
    if (g1m < o / 2 && g1m < 2 * len(k) && g1m < 2 * len(k - 1)) {
        first = k - 1;
        black += len(k - 1);
        if (len(k - 1) >= o / 2 && g2m < o / 2 && g2m < 2 * len(k - 1)) {
            first = k - 2;
            black += len(k - 2);
            gaps += g2m;
        }
    }
    if (g1 < o / 4 && g1 < 2 * len(k) && g1 < 2 * len(k + 1)) {
        last = k + 1;
        black += len(k + 1);
        gaps += g1;
        if (len(k + 2) >= o / 2 && g2 < 2 * len(k + 1) && g2 < o / 2 && g2 < 2 * len(k + 2)) {
            last = k + 2;
            black += len(k + 2);
            gaps += g2;
        }
    }
    if (gaps < black) {
        end = limited(re(last));
        return end - rs(first);
    }
    end = limited(re(k));
    return end - rs(k);
}

LineBand searchLineBand(const PageRuns& runs, int fromRow, int rows, int windowLeft, int windowWidth,
                        int threshold) {
    LineBand band;
    const int maxRows = std::max(1, runs.units.unitLarge / 8);
    int best = -1;
    for (int y = std::max(0, fromRow); y < fromRow + rows && y < runs.height; ++y) {
        if (countInRow(runs, y, windowLeft, windowLeft + windowWidth) <= threshold) continue;
        for (int r = y; r < y + maxRows && r < runs.height; ++r) {
            const int h = countInRow(runs, r, windowLeft, windowLeft + windowWidth);
            if (h <= threshold) break;
            if (h > best) {
                best = h;
                band.row = r;
            }
        }
        band.found = true;
        band.left = windowLeft + (windowWidth - best) / 2;
        band.right = windowLeft + windowWidth - (windowWidth - best) / 2;
        break;
    }
    return band;
}

std::string dump(const LongRunTable& table) {
    std::ostringstream out;
    out << "long runs: " << table.entries.size() << " collected " << table.collectedCount << " mean length "
        << table.meanLength << " distance " << table.dominantDistance << " smaller " << table.smallerDistance
        << " merge " << table.mergeDistance << '\n';
    for (const LongRun& e : table.entries)
        out << "  " << e.leftX << ',' << e.leftRow << " - " << e.rightX << ',' << e.rightRow << " black "
            << e.blackStart << '-' << e.blackEnd << " row " << e.blackRow << " first " << e.firstRow << '\n';
    return out.str();
}

}  // namespace recognition::page
