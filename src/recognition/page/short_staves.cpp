#include "recognition/page/short_staves.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/page/run_primitives.h"

namespace recognition::page {

namespace {

// The rows that lie at x on a stave of the list or within a spacing of its outer lines.
std::vector<char> rowsCoveredAt(const StaveSystemList& list, int x, int height) {
    std::vector<char> covered(std::size_t(std::max(height, 0)), 0);
    for (const StaveGeometry& st : list.staves) {
        const LinesAtX lines = getStaveLinesAtX(st, x);
        const int from = std::max(0, lines.y[0] - st.spacing);
        const int to = std::min(height - 1, lines.y[4] + st.spacing);
        for (int y = from; y <= to; ++y) covered[std::size_t(y)] = 1;
    }
    return covered;
}

// Whether two staves share rows at the narrower one's middle.
bool overlaps(const StaveGeometry& a, const StaveGeometry& b) {
    const int x = (a.rightX - a.leftX < b.rightX - b.leftX) ? (a.leftX + a.rightX) / 2 : (b.leftX + b.rightX) / 2;
    const LinesAtX la = getStaveLinesAtX(a, x);
    const LinesAtX lb = getStaveLinesAtX(b, x);
    return la.y[0] - a.spacing <= lb.y[4] && lb.y[0] - b.spacing <= la.y[4];
}

int median(std::vector<int> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// A stave of the page's kind: a line distance and thickness one of the staves found has. Printed
// staves of one page differ only by a cue size or a scan's noise; 1/8 of the spacing and half the
// thickness (at least a pixel or two) allow for that and refuse rules, text lines and beams.
bool matchesPage(const StaveGeometry& candidate, int thickness, const std::vector<std::pair<int, int>>& page) {
    if (page.empty()) return true;
    for (const auto& [spacing, lineThickness] : page) {
        const bool distance = std::abs(candidate.spacing - spacing) <= std::max(1, spacing / 8);
        const bool thick = std::abs(thickness - lineThickness) <= std::max(2, lineThickness / 2);
        if (distance && thick) return true;
    }
    return false;
}

std::vector<TraceMark> windowMarks(int centre, const PageRuns& runs, const LongRunTable& table,
                                   const Levelling& levelling) {
    const int half = 2 * runs.units.unitLarge;
    std::vector<TraceMark> marks = longRunMarks(table, levelling, 0x00A0E0);
    marks.push_back({TraceMark::Shape::Box, centre - half, 0, centre + half, runs.height - 2 * levelling.margin,
                     0x00A0E0});
    return marks;
}

}  // namespace

MusicArea musicAreaOf(const StaveSystemList& list, const PageRuns& runs) {
    MusicArea area{runs.width, 0};
    for (const StaveGeometry& st : list.staves) {
        area.left = std::min(area.left, st.leftX);
        area.right = std::max(area.right, st.rightX);
    }
    if (list.count() == 0) {
        // A staff line is at least two windows long; text, slurs and beams rarely are.
        const int minLength = 4 * runs.units.unitLarge;
        for (int y = 0; y < runs.height; ++y) {
            const RunRecord row = runs.rows.record(y);
            if (row.blackCount() < minLength) continue;
            for (int k = 0; k < row.pairCount(); ++k)
                if (row.end(k) - row.start(k) >= minLength) {
                    area.left = std::min(area.left, row.start(k));
                    area.right = std::max(area.right, row.end(k));
                }
        }
    }
    if (area.right <= area.left) return {};
    return area;
}

std::vector<int> shortStaveWindows(const MusicArea& area) {
    if (area.width() <= 0) return {};
    return {area.left + area.width() / 8, area.left + area.width() / 4, area.left + 3 * area.width() / 8};
}

int staveLineThickness(const StaveGeometry& stave, const PageRuns& runs) {
    std::vector<int> lengths;
    const int inner = stave.pointCount > 2 ? 1 : 0;
    for (int i = inner; i < stave.pointCount - inner; ++i) {
        const SamplePoint& p = stave.points[std::size_t(i)];
        const RunRecord column = columnRecordAt(p.x, runs);
        if (!column) continue;
        for (const int y : p.y)
            for (const int dy : {0, -1, 1}) {
                int end = 0;
                const int length = blackRunLengthAt(column, y + dy, end, runs.height);
                if (length > 0) {
                    lengths.push_back(length);
                    break;
                }
            }
    }
    return median(std::move(lengths));
}

int addShortStaves(const PageRuns& runs, StaffFinderResult& result, const Levelling& levelling, StageTrace* trace) {
    StaveSystemList& list = result.staves;
    const std::vector<int> windows = shortStaveWindows(musicAreaOf(list, runs));
    std::vector<std::pair<int, int>> page;  // spacing and line thickness of the staves found
    for (const StaveGeometry& st : list.staves) page.emplace_back(st.spacing, staveLineThickness(st, runs));
    int added = 0;
    for (const int centre : windows) {
        if (list.count() >= kMaxStaves) break;
        LongRunTable table;
        const std::vector<char> covered = rowsCoveredAt(list, centre, runs.height);
        const CollectStatus status =
            collectLongRunsAt(runs, table, centre, [&](int row) { return covered[std::size_t(row)] != 0; });
        // A stave that ends inside the window gets a guessed end there; the other window sees it.
        // Its lines' ends are followed first: thin print parts a line into pieces.
        if (status == CollectStatus::Ok) extendLongRunEnds(runs, table);
        const int half = 2 * runs.units.unitLarge;
        std::erase_if(table.entries,
                      [&](const LongRun& e) { return e.leftX >= centre - half || e.rightX <= centre + half; });
        if (status == CollectStatus::Ok && !table.entries.empty()) prepareLongRuns(runs, table);
        if (trace) {
            const std::string name = "short_staves.window_" + std::to_string(centre);
            trace->text(name, dump(table));
            trace->marks(name, windowMarks(centre, runs, table, levelling));
        }
        if (status != CollectStatus::Ok || table.entries.size() < 3) continue;
        StaffFinderResult found;
        addStavesFromLongRuns(runs, table, found, trace);
        for (const StaveGeometry& st : found.staves.staves) {
            const int thickness = staveLineThickness(st, runs);
            const bool free = std::none_of(list.staves.begin(), list.staves.end(),
                                           [&](const StaveGeometry& other) { return overlaps(st, other); });
            if (trace)
                trace->text("short_staves.candidate",
                            dump(st) + "thickness " + std::to_string(thickness) + (free ? "" : " covered") + '\n');
            if (!free || !matchesPage(st, thickness, page) || list.count() >= kMaxStaves) continue;
            const auto at = std::find_if(list.staves.begin(), list.staves.end(), [&](const StaveGeometry& other) {
                return other.firstPoint().y[0] > st.firstPoint().y[0];
            });
            list.staves.insert(at, st);
            ++added;
        }
    }
    return added;
}

}  // namespace recognition::page
