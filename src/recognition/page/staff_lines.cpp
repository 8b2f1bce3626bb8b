#include "recognition/page/staff_lines.h"

#include <string>

#include "recognition/page/line_slope.h"
#include "recognition/page/short_staves.h"
#include "recognition/page/stave_ends.h"
#include "recognition/page/systems.h"

namespace recognition::page {

namespace {

// Long runs, stave traces, staves and systems of a page whose lines are level enough.
StaffFinderResult findStavesOnLevelPage(const PageRuns& runs, const Levelling& levelling, StageTrace* trace) {
    StaffFinderResult result;
    LongRunTable table;
    const CollectStatus status = collectLongRuns(runs, table);
    if (status == CollectStatus::TooManyRuns) {
        if (trace) trace->text("long_runs.collected", dump(table));
        return result;
    }
    if (trace) {
        trace->text("long_runs.collected", dump(table));
        trace->marks("long_runs.collected", longRunMarks(table, levelling, 0xFF8000));
    }
    // No run in the middle: the page's staves, if any, all stop before it.
    if (status == CollectStatus::Ok) prepareLongRuns(runs, table);
    if (trace) {
        trace->text("long_runs.grouped", dump(table));
        trace->marks("long_runs.grouped", longRunMarks(table, levelling, 0xC000C0));
    }
    result.found = findStaves(runs, table, result, trace, levelling) > 0;
    return result;
}

// The staves' lines between their sample points, the sample points on the top lines, and a box
// around each system.
std::vector<TraceMark> staveMarks(const StaveSystemList& list) {
    std::vector<TraceMark> marks;
    for (const StaveGeometry& st : list.staves) {
        for (int k = 0; k < kStaveLines; ++k)
            for (int i = 0; i + 1 < st.pointCount; ++i) {
                const SamplePoint& a = st.points[std::size_t(i)];
                const SamplePoint& b = st.points[std::size_t(i + 1)];
                marks.push_back({TraceMark::Shape::Line, a.x, a.y[std::size_t(k)], b.x, b.y[std::size_t(k)], 0x00A000});
            }
        for (int i = 0; i < st.pointCount; ++i) {
            const SamplePoint& p = st.points[std::size_t(i)];
            marks.push_back({TraceMark::Shape::Dot, p.x, p.y[0], p.x, p.y[0], 0x0000FF});
        }
    }
    for (const SystemSpan& sys : systemsOf(list)) {
        const StaveGeometry& top = list[sys.first];
        const StaveGeometry& bottom = list[sys.first + sys.count - 1];
        marks.push_back({TraceMark::Shape::Box, std::min(top.leftX, bottom.leftX) - 4, top.firstPoint().y[0] - 4,
                         std::max(top.rightX, bottom.rightX) + 4, bottom.lastPoint().y[4] + 5, 0xE00000});
    }
    return marks;
}

}  // namespace

void prepareLongRuns(const PageRuns& runs, LongRunTable& table) {
    extendLongRunEnds(runs, table);
    filterLongRuns(table, table.meanLength / 8);
    mergeLongRuns(runs, table);
    extendLongRunEnds(runs, table);
    extendLongRunEnds(runs, table);
    const int m = table.meanLength;
    const int w = runs.width;
    filterLongRuns(table, m < w / 2 ? m / 5 : m < 2 * w / 3 ? m / 3 : m / 2);
    groupStaffLines(runs, table);
}

int addStavesFromLongRuns(const PageRuns& runs, LongRunTable& table, StaffFinderResult& result, StageTrace* trace) {
    const int large = runs.units.unitLarge;
    StaveSystemList& list = result.staves;
    const int before = list.count();
    const int count = int(table.entries.size());
    int previousRow = 0;
    for (int i = 0; i < count - 2; ++i) {
        if (table.entries[std::size_t(i)].blackRow < previousRow + large - large / 4) continue;
        StaveTrace stave;
        const int n = buildStaveTrace(runs, table, i, stave);
        if (n <= 0) continue;
        settleStaveEnds(stave, runs);
        if (list.count() >= kMaxStaves) {
            result.messages.push_back({kStrTooManyStaves, kStrCaptionWarning, MessageSeverity::Warning, kMaxStaves});
            break;
        }
        trimStaveTrace(stave, false, runs);
        if (trace) trace->text("stave_trace." + std::to_string(i), dump(stave));
        if (addStaveGeometry(list, stave, runs)) i += n - 1;
        previousRow = table.entries[std::size_t(i)].blackRow;
    }
    return list.count() - before;
}

int findStaves(const PageRuns& runs, LongRunTable& table, StaffFinderResult& result, StageTrace* trace,
               const Levelling& levelling) {
    StaveSystemList& list = result.staves;
    list = {};
    addStavesFromLongRuns(runs, table, result, trace);
    addShortStaves(runs, result, levelling, trace);
    if (trace) trace->text("staves.added", dump(list));
    refineStaveGeometry(list, runs);
    if (trace) trace->text("staves.refined", dump(list));
    const bool systems = detectSystems(list, runs);
    pruneStavePoints(list);
    list.current = 0;
    return systems ? list.count() : 0;
}

std::string dump(const StaffFinderResult& result) {
    std::string out = dump(result.staves) + "systems";
    for (const SystemSpan& s : systemsOf(result.staves))
        out += ' ' + std::to_string(s.first) + '+' + std::to_string(s.count);
    out += '\n';
    for (const StageMessage& m : result.messages)
        out += "message " + std::to_string(m.textId) + ' ' + std::to_string(m.argument) + '\n';
    return out;
}

StaffFinderResult findStaffLines(const PageRuns& runs, StageTrace* trace) {
    const double slope = estimateLineSlope(runs);
    if (trace) trace->text("line_slope", std::to_string(slope) + " rows per column\n");
    StaffFinderResult result;
    const Levelling levelling = levellingFor(slope, runs);
    std::optional<PageRuns> levelled;
    if (slope != 0.0) levelled = levelledPage(runs, levelling);
    if (levelled) {
        result = findStavesOnLevelPage(*levelled, levelling, trace);
        unlevelStaves(result.staves, levelling);
    } else {
        result = findStavesOnLevelPage(runs, Levelling{}, trace);
    }
    estimatePageSkew(result.staves, runs);
    if (trace) {
        trace->text("staves", dump(result.staves));
        trace->marks("staves", staveMarks(result.staves));
    }
    return result;
}

}  // namespace recognition::page
