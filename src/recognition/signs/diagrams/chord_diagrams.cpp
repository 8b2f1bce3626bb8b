#include "recognition/signs/diagrams/chord_diagrams.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "model/record_cursor.h"
#include "model/score_model.h"
#include "recognition/common/select_page_staff.h"
#include "recognition/common/zone_bands.h"
#include "recognition/page/run_primitives.h"
#include "recognition/page/stroke_in_box.h"
#include "recognition/page/systems.h"
#include "recognition/signs/localizer/page_localizer.h"
#include "store/sign_records.h"

namespace recognition::signs {

namespace {

using page::PageRuns;

bool black(int x, int y, const PageRuns& runs) {
    return x >= 0 && y >= 0 && x < runs.width && y < runs.height && page::rowRunAt(x, y, runs).black;
}

std::vector<int> columnProfile(const Rect& r, const PageRuns& runs) {
    return page::columnCounts(page::clipToPage(r, runs), runs);
}
std::vector<int> rowProfile(const Rect& r, const PageRuns& runs) { return page::rowCounts(page::clipToPage(r, runs), runs); }

int topLine(const page::StaveGeometry& g, int x) { return page::getStaveLinesAtX(g, x).y[0]; }

// Distances clustered: a distance joins the first cluster within `tolerance` (its value the
// rounded running mean), else opens a new one.
struct Cluster {
    int value = 0, count = 0;
};
void addToClusters(std::vector<Cluster>& clusters, int distance, int tolerance, std::size_t most = 20) {
    for (Cluster& c : clusters)
        if (std::abs(distance - c.value) <= tolerance) {
            c.value = (distance + c.value * c.count + (c.count + 1) / 2) / (c.count + 1);
            ++c.count;
            return;
        }
    if (clusters.size() < most) clusters.push_back({distance, 1});
}

// The longest black row run of the band that meets the columns [x0, x1): (left, right) exclusive.
struct RowRun {
    int left = 0, right = 0, row = -1;
    int width() const { return right - left; }
};
RowRun widestRun(const Rect& band, int x0, int x1, const PageRuns& runs) {
    RowRun best;
    for (int y = std::max(0, band.top); y < std::min(band.bottom, runs.height); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, runs.width);) {
            const page::RunSpan r = page::rowRunAt(x, y, runs);
            if (r.black) {
                const int left = std::max(r.start, band.left), right = std::min(r.end, band.right);
                if (right - left > best.width()) best = {left, right, y};
            }
            x = std::max(r.end, x + 1);
        }
    return best;
}

// The lowest row the ink of column x reaches from row y on (y - 1 when x, y is white).
int reachDown(int x, int y, const PageRuns& runs) {
    const page::RunSpan r = page::columnRunAt(x, y, runs);
    return r.black ? r.end - 1 : y - 1;
}

// A small mark: its outer box and the box of the white it encloses (empty when filled).
struct RingMark {
    Rect outer, hole;
};
RingMark measureRingMark(int row, int x0, int x1, int d, const PageRuns& runs) {
    RingMark m;
    RowRun seed = widestRun(Rect{x0, row, x1, row + 1}, x0, x1, runs);
    if (seed.row < 0 || seed.width() >= d) return m;
    // The mark's ink, followed through its pixels inside a window of a spacing and a half around.
    const int reach = d + d / 2;
    const Rect window = page::clipToPage(Rect{seed.left - reach, row - 2 * reach, seed.right + reach, row + 1}, runs);
    const int w = window.width(), h = window.height();
    if (w <= 0 || h <= 0) return m;
    std::vector<char> seen(std::size_t(w) * std::size_t(h), 0);
    auto at = [&](int x, int y) -> char& { return seen[std::size_t(y - window.top) * std::size_t(w) + std::size_t(x - window.left)]; };
    std::deque<std::pair<int, int>> todo{{seed.left, row}};
    at(seed.left, row) = 1;
    Rect box{seed.left, row, seed.left + 1, row + 1};
    while (!todo.empty()) {
        const auto [x, y] = todo.front();
        todo.pop_front();
        box = box.united(Rect{x, y, x + 1, y + 1});
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int nx = x + dx, ny = y + dy;
            if (nx < window.left || ny < window.top || nx >= window.right || ny >= window.bottom) continue;
            if (at(nx, ny) || !black(nx, ny, runs)) continue;
            at(nx, ny) = 1;
            todo.push_back({nx, ny});
        }
    }
    m.outer = box;
    // The white inside: the white pixels of the box not reachable from its border.
    const int bw = box.width(), bh = box.height();
    std::vector<char> outside(std::size_t(bw) * std::size_t(bh), 0);
    auto out = [&](int x, int y) -> char& { return outside[std::size_t(y - box.top) * std::size_t(bw) + std::size_t(x - box.left)]; };
    auto ink = [&](int x, int y) { return at(x, y) != 0; };
    for (int x = box.left; x < box.right; ++x)
        for (int y : {box.top, box.bottom - 1})
            if (!ink(x, y) && !out(x, y)) out(x, y) = 1, todo.push_back({x, y});
    for (int y = box.top; y < box.bottom; ++y)
        for (int x : {box.left, box.right - 1})
            if (!ink(x, y) && !out(x, y)) out(x, y) = 1, todo.push_back({x, y});
    while (!todo.empty()) {
        const auto [x, y] = todo.front();
        todo.pop_front();
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int nx = x + dx, ny = y + dy;
            if (nx < box.left || ny < box.top || nx >= box.right || ny >= box.bottom) continue;
            if (out(nx, ny) || ink(nx, ny)) continue;
            out(nx, ny) = 1;
            todo.push_back({nx, ny});
        }
    }
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            if (!ink(x, y) && !out(x, y)) m.hole = m.hole.isEmpty() ? Rect{x, y, x + 1, y + 1} : m.hole.united(Rect{x, y, x + 1, y + 1});
    return m;
}

// A barre above the grid: a bar no thicker than 2u with a hook down at each end. The box of
// the barre, or an empty one.
Rect findChordBarre(const Rect& band, int d, int u, const PageRuns& runs) {
    const RowRun bar = widestRun(band, band.left, band.right, runs);
    if (bar.row < 0 || bar.width() < d - d / 8) return {};
    const int mid = (bar.left + bar.right) / 2;
    const page::RunSpan column = page::columnRunAt(mid, bar.row, runs);
    if (!column.black || column.length() >= 2 * u) return {};
    const int below = column.end;
    // Each hook: ink in the first row below the bar at the bar's end, followed down.
    auto hook = [&](int from, int to) -> int {
        int x = -1;
        for (int c = from; c < to; ++c)
            if (black(c, below, runs)) {
                x = c;
                break;
            }
        if (x < 0) return -1;
        int y = below;
        while (black(x, y + 1, runs) && y + 1 < band.bottom + 4 * u) ++y;
        return y;
    };
    const int leftEnd = hook(bar.left - 1, bar.left + u + 1);
    const int rightEnd = hook(bar.right - u - 1, bar.right + 1);
    const int enough = (u + 1) / 2;
    if (leftEnd < below + enough - 1 || rightEnd < below + enough - 1) return {};
    return Rect{bar.left, column.start, bar.right, leftEnd + 1};
}

}  // namespace

// The fret lines of a grid: rows whose ink nearly spans the grid. A full row with nearly full rows
// on both sides (a barre bar, or dots of several strings in one fret space, with its rounded
// flanks) is no fret line: a printed fret line drops to the strings' ink at once. Flank rows are
// those of at least three quarters of the line threshold beside a line: below it, only where the
// count fell by more than a quarter of the staff height within two rows; above it, any on the
// way from the line before.
std::vector<GridLine> findFretLines(const Rect& grid, int j, int u, const PageRuns& runs) {
    const std::vector<int> rows = rowProfile(grid, runs);
    std::vector<GridLine> lines;
    if (rows.empty()) return lines;
    const int w = grid.width();
    const int most = *std::max_element(rows.begin(), rows.end());
    long sum = 0;
    for (int c : rows) sum += c;
    const int mean = int((sum + long(rows.size()) / 2) / long(rows.size()));
    const int T = std::max(w - w / 8 - w / 4, mean + (most - mean) / 4);
    const int flank = T - T / 4;
    const int n = int(rows.size());
    auto count = [&](int k) { return rows[std::size_t(k)]; };
    int i = 0;
    while (i < n && count(i) < T) ++i;
    int flanksBefore = 0;
    while (i < n) {
        const int start = i;
        const bool first = lines.empty();
        while (i < n && (count(i) >= T || (first && i - start <= 2 * u))) ++i;
        GridLine line{grid.top + start, grid.top + i};
        // A thick line (a nut, or a line merged with dots) is narrowed to its fullest rows.
        if (line.end - line.start > std::max(j / 2, 2 * u)) {
            int peakRow = start, peak = -1, near = 0;
            for (int k = start; k < i; ++k) {
                const int c = count(k);
                if (c > peak) peak = c, peakRow = k, near = 1;
                else if (c > peak - (peak + 4) / 8) ++near;
            }
            line = {grid.top + peakRow, grid.top + peakRow + near};
        }
        if (line.end - line.start < std::min(j / 2 + j / 8, 3 * u) && int(lines.size()) < 18) lines.push_back(line);
        int flanksAfter = 0;
        for (; i < n; ++i) {
            const bool steep = count(i) >= flank && i >= 2 && count(i - 2) > count(i) + j;
            if (steep && count(i) > T) ++flanksAfter;
            if (!steep || count(i) > T) break;
            ++flanksAfter;
        }
        if (!lines.empty() && flanksBefore > u / 2 && flanksAfter > u / 2 &&
            flanksBefore + flanksAfter - (lines.back().end - lines.back().start) >= u)
            lines.pop_back();
        flanksBefore = 0;
        for (; i < n && count(i) <= T; ++i)
            if (count(i) >= flank) ++flanksBefore;
    }
    return lines;
}

// Candidate runs of columns split where the column profile steps sharply, and each piece trimmed
// to its string: dots, a chord name or a fret line's end beside a string raise the columns next to
// it, but a printed string rises and falls by more than two thirds of a spacing within two columns.
void findChordStrings(int v, int u, int boxLeft, const std::vector<int>& profile, std::vector<GapStroke>& strokes) {
    const int o = 2 * v / 3;
    const int boxRight = boxLeft + int(profile.size());
    auto at = [&](int x) { return profile[std::size_t(x - boxLeft)]; };
    std::vector<GapStroke> pieces;
    for (const GapStroke& candidate : strokes) {
        const int end = std::min(candidate.right(), boxRight);
        int from = candidate.left;
        while (from < end) {
            // The rise: the first column more than o above the one two before.
            int x = std::max(boxLeft, from - 2) + 2;
            while (x < end && at(x) - at(x - 2) <= o) ++x;
            if (x >= end) break;
            int start = x, count = 0;
            if (at(x) - at(x - 1) < at(x - 1) - at(x - 2)) start = x - 1, count = 1;
            // The fall, and the columns still dropping steeply after it.
            int y = x + 1;
            while (y < boxRight && at(y) >= at(y - 2) - o) ++count, ++y;
            if (y < boxRight) {
                if (at(y - 1) - at(y) >= at(y - 2) - at(y - 1)) ++count;
                for (++y; y < boxRight && at(y) < at(y - 1) - o; ++y) ++count;
            }
            int p = start, width = std::max(count, 1);
            if (count > std::max(u, o / 2)) {
                // A wide piece (a string with a dot or a letter against it) keeps its fullest columns.
                const int pieceEnd = std::min(start + count, boxRight);
                int peak = start;
                for (int k = start; k < pieceEnd; ++k)
                    if (at(k) > at(peak)) peak = k;
                const int P = at(peak), near = (P + 4) / 8;
                int equal = 0;
                for (int k = start; k < pieceEnd; ++k)
                    if (at(k) == P) ++equal;
                int left = 0, right = 0;
                for (int k = peak - 1; k >= start && P - at(k) < near; --k) ++left;
                for (int k = peak + 1; k < pieceEnd && P - at(k) < near; ++k)
                    if (at(k) != P) ++right;
                p = std::max(boxLeft, peak - left - 1);
                width = std::min(equal + left + right + 2, boxRight - p);
                while (width < std::max(2, (u + 1) / 2)) {
                    if (p > start) --p, width += 2;
                    else ++width;
                }
            }
            pieces.push_back({p, width, 0, 0});
            // What is left of the run may hold another string only when a piece still fits in it.
            if (y + width >= end) break;
            from = y;
        }
    }
    strokes = std::move(pieces);
}

std::vector<GapStroke> collectGapStrokes(const DiagramContext& c) {
    std::vector<GapStroke> strokes;
    if (c.stave < 0 || c.stave >= c.staves.count()) return strokes;
    const page::StaveGeometry& g = c.staves[c.stave];
    const int v = g.spacing, u = std::max(1, c.u);
    if (v <= 0 || g.pointCount <= 0) return strokes;
    const int left = g.leftX, right = std::min(c.runs.width, g.rightX + v);
    int bottom = (topLine(g, left) + topLine(g, right)) / 2 - u;
    // The band above the stave, or two stave heights above the box's bottom when that reaches
    // higher; never above the previous stave.
    common::ZoneBands bands;
    const page::StaveGeometry* previous = c.stave > 0 ? &c.staves[c.stave - 1] : nullptr;
    common::computeStaveBand({previous, &g, c.stave + 1 < c.staves.count() ? &c.staves[c.stave + 1] : nullptr}, c.runs.height,
                     bands);
    const page::LinesAtX atLeft = page::getStaveLinesAtX(g, left);
    int top = std::min(bands.above.top, bottom - 2 * (atLeft.y[4] - atLeft.y[0]));
    if (previous) top = std::max(top, std::max(previous->firstPoint().y[4], previous->lastPoint().y[4]));
    top = std::max(top, 0);
    if (bottom - top < 2 * v) return strokes;
    const Rect box{left, top, right, bottom};
    const std::vector<int> cols = columnProfile(box, c.runs);
    if (cols.empty()) return strokes;
    // Strings run through the whole grid: columns inked over two spacings and a quarter.
    const int threshold = 2 * v + v / 4;
    for (int i = 0; i < int(cols.size());) {
        if (cols[std::size_t(i)] < threshold) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < int(cols.size()) && cols[std::size_t(i)] >= threshold) ++i;
        strokes.push_back({left + start, i - start, 0, 0});
        if (strokes.size() >= 996) break;  // the stroke list is full
    }
    findChordStrings(v, u, left, cols, strokes);
    if (strokes.size() > 996) strokes.resize(996);
    bottom = std::min(bottom, std::min(topLine(g, left), topLine(g, right)) - u);
    std::vector<GapStroke> found;
    for (GapStroke s : strokes) {
        // Its rows: the longest upright stroke of its columns inside the box.
        const page::StrokeEnds ends = page::findVerticalStrokeInBox(Rect{s.left, top, s.right(), bottom}, 0, c.runs);
        const int t = std::max(ends.first.y, top), b = std::min(ends.last.y, bottom);
        if (b <= t) continue;
        s.top = t, s.length = b - t;
        // Its width: the neighbouring columns that are nearly as full over its rows, as a string
        // printed two or three pixels wide is.
        const Rect near = page::clipToPage(Rect{s.left - 4 * u, s.top - u / 2, s.right() + 4 * u, s.bottom() + u / 2}, c.runs);
        const std::vector<int> local = columnProfile(near, c.runs);
        if (!local.empty()) {
            const int m = *std::max_element(local.begin(), local.end());
            const int full = m - (m + 8) / 16;
            auto count = [&](int x) { return x >= near.left && x < near.right ? local[std::size_t(x - near.left)] : -1; };
            while (count(s.left - 1) > full) --s.left, ++s.width;
            while (count(s.right()) > full) ++s.width;
        }
        found.push_back(s);
    }
    return found;
}

int estimateStringSpacing(const std::vector<GapStroke>& strokes, int v, int u, std::size_t start) {
    auto live = [&](std::size_t k) {
        while (k < strokes.size() && strokes[k].erased) ++k;
        return k;
    };
    auto centre = [&](std::size_t i) { return strokes[i].left + (strokes[i].width + 1) / 2; };
    std::vector<Cluster> clusters;
    int overTwo = 0;  // distances over two strokes taken: strings with a stem or a dot between them
    std::size_t before = strokes.size();
    for (std::size_t i = live(start); i < strokes.size();) {
        const std::size_t next = live(i + 1);
        if (next >= strokes.size()) break;
        if (before < strokes.size()) {
            const int over = centre(next) - centre(before);
            if (over > 0 && over < v + v / 2) addToClusters(clusters, over, (u + 1) / 2), ++overTwo;
        }
        const int dist = centre(next) - centre(i);
        if (dist > 2 * v) break;
        if (dist > 0) addToClusters(clusters, dist, (u + 1) / 2);
        before = i, i = next;
    }
    if (clusters.empty()) return 0;
    Cluster best = clusters[0];
    for (std::size_t k = 1; k < clusters.size(); ++k) {
        const Cluster& c = clusters[k];
        if ((c.count > best.count && c.value > 2 * u) || (c.count == best.count && c.value > best.value && overTwo < best.count) ||
            (best.count <= c.count + 1 && best.value < 2 * u && c.value > 2 * u))
            best = c;
    }
    return best.count >= 2 && best.value >= 2 * u ? best.value : 0;
}

void regularizeGridLines(std::vector<GridLine>& lines, int j, int u) {
    if (lines.size() < 2) return;
    std::vector<Cluster> clusters;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        addToClusters(clusters, lines[k].centre() - lines[k - 1].centre(), u, 64);
        if (k >= 2) {
            const int over = lines[k].centre() - lines[k - 2].centre();
            if (over < j + j / 2) addToClusters(clusters, over, u, 64);
        }
    }
    Cluster best;
    for (const Cluster& c : clusters)
        if (c.count > best.count || (c.count == best.count && c.value > best.value)) best = c;
    const int f = best.value;
    if (f <= 0) return;
    if (lines.size() >= 3 && lines[1].start - lines[0].start <= f / 2 && lines[2].start - lines[1].start <= f / 2 &&
        lines[2].start - lines[0].start <= 3 * f / 4)
        lines.erase(lines.begin() + 1, lines.begin() + 3);
    for (std::size_t k = 2; k < lines.size();) {
        const int a = lines[k].start - lines[k - 1].start, b = lines[k - 1].start - lines[k - 2].start;
        const int e = std::abs(a + b - f);
        if ((a < f - u && b < f - u && e < u) || (a < f && b < f && f - a >= e && f - b >= e)) {
            lines.erase(lines.begin() + std::ptrdiff_t(k - 1));
            continue;
        }
        ++k;
    }
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const int gap = lines[k].start - lines[k - 1].start;
        if (std::abs(gap - 2 * f) < std::min((f + 1) / 2, 2 * u)) {
            const GridLine between{(lines[k].start + lines[k - 1].start) / 2, (lines[k].end + lines[k - 1].end) / 2};
            lines.insert(lines.begin() + std::ptrdiff_t(k), between);
            ++k;
        }
    }
}

bool readChordDiagram(const DiagramContext& c, const Rect& grid, int d, ChordDiagram& out) {
    const PageRuns& runs = c.runs;
    if (c.stave < 0 || c.stave >= c.staves.count() || grid.width() <= 0 || grid.height() <= 0 || d <= 0) return false;
    const page::StaveGeometry& stave = c.staves[c.stave];
    const int u = std::max(1, c.u);
    const int staffHeight = c.staffHeight > 0 ? c.staffHeight : 4 * stave.spacing;
    const int J = (staffHeight + 2) / 4;
    std::vector<GridLine> frets = findFretLines(grid, J, u, runs);

    // Strings: columns inked over most of the grid's height.
    std::vector<GridLine> strings;
    {
        const std::vector<int> cols = columnProfile(grid, runs);
        const int h = grid.height(), M = h - h / 8 - h / 4;
        for (int i = 0; i < int(cols.size()) && strings.size() < 18;) {
            if (cols[std::size_t(i)] <= M) {
                ++i;
                continue;
            }
            const int start = i;
            while (i < int(cols.size()) && cols[std::size_t(i)] > M) ++i;
            strings.push_back({grid.left + start, grid.left + i});
        }
    }
    if (frets.size() < 4 || strings.size() < 4) return false;
    if (frets.back().end > stave.firstPoint().y[1]) return false;
    if (c.stave > 0 && frets.front().start < c.staves[c.stave - 1].firstPoint().y[3]) return false;
    if (strings.size() == 4 && (strings[2].start - strings[1].start) - (strings[1].start - strings[0].start) >= d / 2)
        return false;
    if (strings.size() >= 7 && strings.back().end - strings.front().start >= 2 * staffHeight) return false;

    // A last fret line the strings run past was missed.
    {
        const GridLine& last = frets.back();
        const int centre = (last.start + last.end) / 2;
        const int lines = int(frets.size());
        const int f = (lines / 2 + (last.end - 1) - (frets.front().end - 1)) / (lines - 1);
        int count = 0, excess = 0;
        for (const GridLine& s : strings) {
            const int reach = reachDown(s.centre(), last.start, runs);
            if (reach - centre >= f / 2) ++count, excess += reach - centre;
        }
        const int S = int(strings.size());
        if (count > 0 && count >= (S + 1) - (S + 2) / 4) {
            const int move = ((count + 1) / 2 + excess) / count;
            frets.push_back({last.start + move, last.end + move});
        }
    }
    regularizeGridLines(strings, J, u);
    regularizeGridLines(frets, J, u);
    const int S = int(strings.size());
    if (S < 4 || frets.size() < 4) return false;

    int W = 0;
    for (const GridLine& s : strings) W += s.end - s.start;
    W = (W + (S + 2) / 2) / S;
    const int sp = (strings.back().end - strings.front().start + (S + 2) / 2) / (S - 1);

    // The dots' size from the runs found in the fret spaces.
    auto spaceBand = [&](std::size_t g, int x0, int x1) -> Rect {
        const GridLine& a = frets[g];
        const GridLine& b = frets[g + 1];
        const int gap = b.start - a.end;
        if (gap > 2 * u) {
            const int q = std::max((gap + 2) / 4, (u + 1) / 2);
            return {x0, a.end + q, x1, b.start - q};
        }
        if (gap <= u && b.start - a.start <= 2 * u) return {};
        const int q = std::max((b.end - a.start + 2) / 4, u);
        return {x0, a.start + q, x1, b.end - q};
    };
    {
        int total = 0, count = 0;
        for (const GridLine& s : strings)
            for (std::size_t g = 0; g + 1 < frets.size(); ++g) {
                if (frets[g + 1].start - frets[g].end <= 2 * u) continue;
                const Rect band = spaceBand(g, grid.left - sp, grid.right + sp);
                const RowRun r = widestRun(band, s.start, s.end, runs);
                if (r.row >= 0 && r.width() < sp && r.width() >= W + (W + 1) / 2) total += r.width(), ++count;
            }
        if (count > 1) {
            const int m = ((2 * total + 3 * count + 1) / 2) / (3 * count);
            if (m >= W) W = m;
        }
    }
    out = ChordDiagram{};
    out.stave = c.stave;
    out.strings = S;
    out.frets = int(frets.size());
    out.entries.assign(std::size_t(S), 0);
    const int a = 3 * sp / 4;
    for (int i = 0; i < S; ++i) {
        const GridLine& s = strings[std::size_t(i)];
        int widest = 0;
        for (std::size_t g = 0; g + 1 < frets.size(); ++g) {
            const Rect band = spaceBand(g, s.start - sp, s.end + sp);
            if (band.isEmpty()) continue;
            const RowRun r = widestRun(band, s.start, s.end, runs);
            if (r.row < 0) continue;
            if (r.width() - 1 > W + (W + 1) / 2 + 1 && s.start - r.left < a && r.right - s.end < a && r.width() > widest) {
                widest = r.width();
                out.entries[std::size_t(i)] = std::int16_t(0x10 | int(g + 1));
            }
        }
    }
    out.box = Rect{strings.front().start, frets.front().start, strings.back().end, frets.back().end};

    // Above the grid: a string line that goes on, or a ring over an open string.
    const int first = frets.front().start;
    for (int i = 0; i < S; ++i) {
        if (out.entries[std::size_t(i)]) continue;
        const GridLine& s = strings[std::size_t(i)];
        const Rect above = page::clipToPage(Rect{s.start - u, std::max(0, first - d - u), s.end + u, first}, runs);
        const std::vector<int> rows = rowProfile(above, runs);
        if (rows.empty()) continue;
        int r = int(rows.size()) - 1, inked = 0;
        while (r >= 0 && rows[std::size_t(r)] > 0) ++inked, --r;
        if (inked > u) {
            out.entries[std::size_t(i)] = 0x10;
            continue;
        }
        while (r >= 0 && rows[std::size_t(r)] == 0) --r;
        if (r < 0 || r < (int(rows.size()) + 2) / 4) continue;
        const int y = above.top + r;
        const RingMark ring = measureRingMark(y, above.left, above.right, d, runs);
        const Rect& o = ring.outer;
        const Rect& h = ring.hole;
        if (o.isEmpty() || h.isEmpty() || o.width() >= d + d / 2 || o.height() >= d + d / 2) continue;
        if (!(h.left > o.left && h.right < o.right && h.top > o.top && h.bottom < o.bottom)) continue;
        if (o.right <= s.start || o.left >= s.end || o.bottom - 1 == first) continue;
        if (i != 0 && i != S - 1 && !(o.left <= s.start && s.end <= o.right)) continue;
        out.entries[std::size_t(i)] = 0x10;
        out.box.top = std::min(out.box.top, o.top);
    }

    // A barre bracket above the grid.
    const int bandBottom = std::max(0, first - u);
    const Rect band{out.box.left, std::max(0, bandBottom - d - d / 2), out.box.right, bandBottom};
    const Rect barre = findChordBarre(band, d, u, runs);
    if (!barre.isEmpty()) {
        out.barre = true;
        auto nearest = [&](auto edge, int x) {
            int best = 0;
            for (int i = 1; i < S; ++i)
                if (std::abs(edge(strings[std::size_t(i)]) - x) < std::abs(edge(strings[std::size_t(best)]) - x)) best = i;
            return best;
        };
        const int from = nearest([](const GridLine& s) { return s.end; }, barre.left);
        const int to = nearest([](const GridLine& s) { return s.start; }, barre.right);
        out.entries[std::size_t(from)] = std::int16_t(out.entries[std::size_t(from)] | 0x80 | (to << 12));
        out.box = out.box.united(barre);
    }
    return true;
}

// Strokes are grouped left to right into strings one spacing d apart. Beside a diagram stand stems
// and the letters of chord names: a stroke too near the last string, or off the spacing and at other
// rows, is dropped for good (the last stroke of the list stays); of two strokes near the next
// string's place the nearer one, or the one as long as the strings, is kept. A string whose print
// broke up may be missing between two others. Beyond five gaps every gap must be crossed by fret
// lines, as the gap between two diagrams or beside a stem is not.
std::vector<ChordDiagram> findChordDiagrams(const DiagramContext& c, std::vector<GapStroke> strokes, int strings) {
    std::vector<ChordDiagram> found;
    if (c.stave < 0 || c.stave >= c.staves.count()) return found;
    const int v = c.staves[c.stave].spacing, u = std::max(1, c.u);
    const int G = strings > 0 ? strings - 1 : -1;
    std::stable_sort(strokes.begin(), strokes.end(), [](const GapStroke& a, const GapStroke& b) { return a.left < b.left; });
    const std::size_t N = strokes.size();
    auto live = [&](std::size_t k) {
        while (k < N && strokes[k].erased) ++k;
        return k;
    };
    auto erase = [&](std::size_t k) {
        strokes[k].erased = true;
        strokes[k].width = strokes[k].length = 0;
    };
    for (std::size_t i = live(0); i < N;) {
        const int e = estimateStringSpacing(strokes, v, u, i);
        const int d = e > 0 && e < v + v / 4 + v / 2 ? e : v;
        int n = 0, top = 32767, bottom = 0;
        std::size_t cur = i, nxt = live(i + 1);
        auto step = [&](std::size_t a, std::size_t b) { return strokes[b].left - strokes[a].left; };
        auto off = [&](std::size_t a, std::size_t b) { return std::abs(step(a, b) - d); };
        auto hasNext = [&](std::size_t k) { return live(k + 1) < N; };
        while (nxt < N) {
            const GapStroke& s = strokes[cur];
            if (n == 0 || n > G) {
                while (hasNext(nxt)) {
                    const GapStroke& t = strokes[nxt];
                    bool drop = step(cur, nxt) < d - std::max(d / 2, u);
                    if (!drop && !(step(cur, nxt) >= 2 * d || off(cur, nxt) < u || (t.top < s.bottom() && s.top < t.bottom()))) {
                        const int lo = std::max(0, top - u), hi = std::min(c.runs.height, bottom + u);
                        auto inside = [&](const GapStroke& g) { return g.top > lo && g.bottom() < hi; };
                        drop = n <= 1 || !inside(s) || !inside(t);
                    }
                    if (!drop) break;
                    erase(nxt);
                    nxt = live(nxt + 1);
                    if (step(cur, nxt) > 2 * d + 2 * u) break;
                }
            }
            if (hasNext(nxt)) {
                const std::size_t after = live(nxt + 1);
                const GapStroke& t = strokes[nxt];
                const GapStroke& a = strokes[after];
                // A stroke standing wholly above the strings' rows is no string of this grid.
                if (n > 1 && t.bottom() - 1 + u < s.top) {
                    erase(nxt);
                    nxt = after;
                    continue;
                }
                const int place = s.left + d;
                const int nearT = std::abs(t.left - place), nearA = std::abs(a.left - place);
                if ((nearA < nearT && nearA <= std::min(d / 2, 2 * u)) ||
                    (nearA <= nearT && std::abs(a.length - s.length) < std::abs(t.length - s.length))) {
                    erase(nxt);
                    nxt = after;
                    continue;
                }
            }
            if (n < 4 && std::abs(step(cur, nxt) - 2 * d) <= u) {
                ++n;  // a string missing between them
            } else {
                if ((n == G || G == -1 || n == 0) && step(cur, nxt) > d + std::max((d + 1) / 3, u)) break;
                if (n >= 5 && off(cur, nxt) > std::max((d + 2) / 4, u)) break;
            }
            ++n;
            top = std::min(top, s.top), bottom = std::max(bottom, s.bottom());
            if (n > 5) {
                const GapStroke& t = strokes[nxt];
                const int gap = t.left - s.right();
                if (gap <= std::min(d - u, 2 * d / 3)) {
                    --n;
                    break;
                }
                const std::vector<int> cols =
                    columnProfile(Rect{s.right(), std::min(s.top, t.top), t.left, std::max(s.bottom(), t.bottom())}, c.runs);
                const int empty = int(std::count(cols.begin(), cols.end(), 0)), inked = int(cols.size()) - empty;
                if ((empty > 0 && off(cur, nxt) >= (u + 1) / 4) || 2 * empty >= inked) {
                    --n;
                    break;
                }
            }
            cur = nxt;
            nxt = live(nxt + 1);
        }
        const bool tried = n == G || G == -1;
        if (tried) {
            int gridTop = 32767, gridBottom = 0;
            for (std::size_t k = i; k <= cur; ++k)
                if (!strokes[k].erased) gridTop = std::min(gridTop, strokes[k].top), gridBottom = std::max(gridBottom, strokes[k].bottom());
            const int limit = topLine(c.staves[c.stave], strokes[i].left) - u / 2 - u;
            const Rect grid{strokes[i].left, gridTop, strokes[cur].right(), std::min(gridBottom, limit)};
            ChordDiagram diagram;
            if (readChordDiagram(c, grid, d, diagram)) found.push_back(diagram);
        }
        i = live((tried ? cur : i) + 1);
    }
    return found;
}

std::vector<ChordDiagram> searchChordDiagrams(PageLocalizer& localizer, const page::StaveSystemList& staves,
                                              const page::PageRuns& runs, int strings) {
    std::vector<ChordDiagram> all;
    for (const page::SystemSpan& system : page::systemsOf(staves)) {
        const DiagramContext c{staves, runs, system.first, std::max(1, runs.units.unitSmall), 0};
        const std::vector<ChordDiagram> found = findChordDiagrams(c, collectGapStrokes(c), strings);
        for (auto it = found.rbegin(); it != found.rend(); ++it) localizer.gapStrokes.addGapStroke(-1, it->box);
        all.insert(all.end(), found.begin(), found.end());
    }
    return all;
}

int writeChordDiagrams(model::ScoreModel& model, int row, const std::vector<ChordDiagram>& diagrams) {
    store::ScoreContext* ctx = model.GetContext();
    if (!ctx) return 0;
    int written = 0;
    for (const ChordDiagram& d : diagrams) {
        if (!common::selectPageStaff(*ctx, row, d.stave)) continue;
        model::CRecordCursor cursor(&model, row, -1);
        const int offset = cursor.InsertAt(d.box, store::tagWord("guch"), store::GuitarChordRec::kLength);
        if (offset < 0) continue;
        const store::GuitarChordRec rec(model.GetRowStaffBlock(row).record(offset));
        rec.setValueCountByte(std::uint8_t(d.countByte()));
        for (int i = 0; i < d.strings && i < store::GuitarChordRec::kValueSlots; ++i)
            rec.setValue(i, d.entries[std::size_t(i)]);
        ++written;
    }
    return written;
}

std::string dump(const ChordDiagram& d) {
    std::string s = "diagram stave " + std::to_string(d.stave) + " strings " + std::to_string(d.strings) + " frets " +
                    std::to_string(d.frets) + (d.barre ? " barre" : "") + " at " + std::to_string(d.box.left) + "," +
                    std::to_string(d.box.top) + "-" + std::to_string(d.box.right) + "," + std::to_string(d.box.bottom) +
                    " entries";
    char hex[8];
    for (std::int16_t e : d.entries) {
        std::snprintf(hex, sizeof hex, " %04x", unsigned(std::uint16_t(e)));
        s += hex;
    }
    return s + "\n";
}

}  // namespace recognition::signs
