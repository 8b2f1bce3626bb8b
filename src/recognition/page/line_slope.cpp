#include "recognition/page/line_slope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace recognition::page {

namespace {

// The finder's limit on line slopes (x 1024): beyond it no stave trace is built.
constexpr double kSlopeLimit = 64.0 / 1024.0;

// The black runs of columns [from, to), read from their records once for every slope they are
// measured at: `bounds` holds the start and end of each run, column after column, and the runs of
// column from + i end at bounds[columnEnds[i]].
struct WindowRuns {
    std::vector<std::uint16_t> bounds;  // as in the records
    std::vector<std::size_t> columnEnds;
};
WindowRuns windowRuns(const PageRuns& runs, int from, int to) {
    WindowRuns w;
    w.columnEnds.reserve(std::size_t(to - from));
    std::size_t pairs = 0;
    for (int x = from; x < to; ++x) pairs += std::size_t(runs.columns.record(x).pairCount());
    w.bounds.reserve(2 * pairs);
    for (int x = from; x < to; ++x) {
        const RunRecord column = runs.columns.record(x);
        for (int k = 0; k < column.pairCount(); ++k) {
            const int s = column.start(k), e = column.end(k);
            if (e <= s) continue;
            w.bounds.push_back(std::uint16_t(s));
            w.bounds.push_back(std::uint16_t(e));
        }
        w.columnEnds.push_back(w.bounds.size());
    }
    return w;
}

// How concentrated the black pixels of columns [from, to) are along rows of `slope`: the sum of
// the squared counts of those rows. `diff` is scratch.
std::int64_t concentration(const PageRuns& runs, const WindowRuns& w, int from, int to, double slope,
                           std::vector<int>& diff) {
    const int xc = (from + to) / 2;
    const int margin = int(std::ceil(std::abs(slope) * (to - from) / 2.0)) + 1;
    diff.assign(std::size_t(runs.height + 2 * margin + 1), 0);
    std::size_t i = 0;
    for (int x = from; x < to; ++x) {
        const int shift = int(std::lround(slope * (x - xc)));
        // The margin exceeds every shift.
        int* d = diff.data() + (margin - shift);
        for (const std::size_t end = w.columnEnds[std::size_t(x - from)]; i < end; i += 2) {
            ++d[w.bounds[i]];
            --d[w.bounds[i + 1]];
        }
    }
    std::int64_t score = 0;
    std::int64_t count = 0;
    for (const int d : diff) {
        count += d;
        score += count * count;
    }
    return score;
}

}  // namespace

double estimateLineSlope(const PageRuns& runs) {
    const int large = runs.units.unitLarge;
    const int from = std::max(0, runs.width / 2 - 3 * large);
    const int to = std::min(runs.width, runs.width / 2 + 3 * large);
    if (to - from < 8 || runs.height < 8) return 0.0;
    // One step drops a line by one row across the window.
    const double step = 1.0 / (to - from);
    const WindowRuns w = windowRuns(runs, from, to);
    std::vector<int> diff;
    double best = 0.0;
    std::int64_t bestScore = concentration(runs, w, from, to, 0.0, diff);
    for (int k = 1; k * step <= kSlopeLimit; ++k) {
        for (const double slope : {k * step, -k * step}) {
            const std::int64_t score = concentration(runs, w, from, to, slope, diff);
            if (score > bestScore) {
                bestScore = score;
                best = slope;
            }
        }
    }
    return best;
}

Levelling levellingFor(double slope, const PageRuns& runs) {
    Levelling levelling{slope, runs.width, 0};
    const int margin = std::max(std::abs(levelling.offset(0)), std::abs(levelling.offset(runs.width - 1)));
    if (runs.height + 2 * margin <= kMaxPageSide) levelling.margin = margin;
    return levelling;
}

std::optional<PageRuns> levelledPage(const PageRuns& runs, const Levelling& levelling) {
    const int width = runs.width;
    const int height = runs.height + 2 * levelling.margin;
    std::vector<int> shift(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) shift[std::size_t(x)] = levelling.offset(x);
    // Stretches of columns moved by the same number of rows.
    struct Stretch {
        int from, to, shift;
    };
    std::vector<Stretch> stretches;
    for (int x = 0; x < width; ++x) {
        if (stretches.empty() || stretches.back().shift != shift[std::size_t(x)])
            stretches.push_back({x, x + 1, shift[std::size_t(x)]});
        else
            stretches.back().to = x + 1;
    }

    std::optional<PageRuns> levelled;
    levelled.emplace();
    levelled->width = width;
    levelled->height = height;
    levelled->units = runs.units;
    // The levelled page has about as many runs as the page.
    levelled->rows = RunImage(runs.rows.wordsUsed() * 5 / 2);
    levelled->columns = RunImage(runs.columns.wordsUsed() * 5 / 2);
    // A column keeps its runs, moved and cut at the levelled page's edges.
    const auto columnBounds = [&](int x, std::uint16_t* bounds) {
        const int down = shift[std::size_t(x)];
        const RunRecord record = runs.columns.record(x);
        int n = 0;
        for (int k = 0; k < record.pairCount(); ++k) {
            const int s = std::max(0, record.start(k) + down);
            const int e = std::min(height, record.end(k) + down);
            if (e <= s) continue;
            bounds[n++] = std::uint16_t(s);
            bounds[n++] = std::uint16_t(e);
        }
        return n;
    };
    // A row is pieced together from the rows each stretch of columns comes from.
    const auto rowBounds = [&](int y, std::uint16_t* bounds) {
        int n = 0;
        for (const Stretch& st : stretches) {
            const RunRecord record = runs.rows.record(y - st.shift);
            if (record.isNull()) continue;
            int lo = 0, hi = record.pairCount();  // the first run ending inside the stretch
            while (lo < hi) {
                const int mid = (lo + hi) / 2;
                if (record.end(mid) <= st.from)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            for (int k = lo; k < record.pairCount(); ++k) {
                if (record.start(k) >= st.to) break;
                const int s = std::max(record.start(k), st.from);
                const int e = std::min(record.end(k), st.to);
                if (e <= s) continue;
                if (n > 0 && bounds[n - 1] == s) {
                    bounds[n - 1] = std::uint16_t(e);  // joins the run of the stretch before
                } else {
                    bounds[n++] = std::uint16_t(s);
                    bounds[n++] = std::uint16_t(e);
                }
            }
        }
        return n;
    };
    if (buildRunImage(levelled->rows, height, width, rowBounds) != RunBuildStatus::Ok ||
        buildRunImage(levelled->columns, width, height, columnBounds) != RunBuildStatus::Ok)
        return std::nullopt;
    return levelled;
}

void unlevelStaves(StaveSystemList& list, const Levelling& levelling) {
    for (StaveGeometry& st : list.staves)
        for (int i = 0; i < st.pointCount; ++i) {
            SamplePoint& p = st.points[std::size_t(i)];
            const int offset = levelling.offset(p.x);
            for (int& y : p.y) y -= offset;
        }
}

std::vector<TraceMark> longRunMarks(const LongRunTable& table, const Levelling& levelling, std::uint32_t rgb) {
    std::vector<TraceMark> marks;
    for (const LongRun& e : table.entries)
        marks.push_back({TraceMark::Shape::Line, e.leftX, e.leftRow - levelling.offset(e.leftX), e.rightX,
                         e.rightRow - levelling.offset(e.rightX), rgb});
    return marks;
}

}  // namespace recognition::page
