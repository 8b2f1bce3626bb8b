#include "recognition/page/staff_lines.h"

#include <cstdint>
#include <string>

#include "recognition/page/line_slope.h"
#include "recognition/page/short_staves.h"
#include "recognition/page/spacing_fraction.h"
#include "recognition/page/stave_ends.h"
#include "recognition/page/systems.h"

namespace recognition::page {

namespace {

// Long runs shorter than an eighth of their mean length after the first extension are text,
// ledgers or beams, not staff lines.
constexpr SpacingFraction kFirstFilter{1, 8};
// After merging, the filter follows how far the lines reach across the page: where the mean line
// spans less than half the page, short staves are common and a fifth of the mean is kept; less
// than two thirds, a third; otherwise half (full-width lines make shorter runs suspect).
constexpr SpacingFraction kShortLinesPage{1, 2};
constexpr SpacingFraction kMidLinesPage{2, 3};
constexpr SpacingFraction kShortLinesFilter{1, 5};
constexpr SpacingFraction kMidLinesFilter{1, 3};
constexpr SpacingFraction kLongLinesFilter{1, 2};

// A new stave starts no nearer to the last one's first line than three quarters of unitLarge:
// lines closer than that belong to the stave already found.
constexpr int nextStaveGap(int unitLarge) { return unitLarge - unitLarge / 4; }

// Trace marks: how far a system's box stands off its outer lines, in pixels, and the colours.
constexpr int kSystemBoxMargin = 4;
constexpr std::uint32_t kStaveLineColour = 0x00A000;
constexpr std::uint32_t kSamplePointColour = 0x0000FF;
constexpr std::uint32_t kSystemBoxColour = 0xE00000;
constexpr std::uint32_t kCollectedRunColour = 0xFF8000;
constexpr std::uint32_t kGroupedRunColour = 0xC000C0;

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
        trace->marks("long_runs.collected", longRunMarks(table, levelling, kCollectedRunColour));
    }
    // No run in the middle: the page's staves, if any, all stop before it.
    if (status == CollectStatus::Ok) prepareLongRuns(runs, table);
    if (trace) {
        trace->text("long_runs.grouped", dump(table));
        trace->marks("long_runs.grouped", longRunMarks(table, levelling, kGroupedRunColour));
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
                marks.push_back({TraceMark::Shape::Line, a.x, a.y[std::size_t(k)], b.x, b.y[std::size_t(k)], kStaveLineColour});
            }
        for (int i = 0; i < st.pointCount; ++i) {
            const SamplePoint& p = st.points[std::size_t(i)];
            marks.push_back({TraceMark::Shape::Dot, p.x, p.y[0], p.x, p.y[0], kSamplePointColour});
        }
    }
    for (const SystemSpan& sys : systemsOf(list)) {
        const StaveGeometry& top = list[sys.first];
        const StaveGeometry& bottom = list[sys.first + sys.count - 1];
        marks.push_back({TraceMark::Shape::Box, std::min(top.leftX, bottom.leftX) - kSystemBoxMargin,
                         top.firstPoint().y[0] - kSystemBoxMargin, std::max(top.rightX, bottom.rightX) + kSystemBoxMargin,
                         bottom.lastPoint().y[4] + kSystemBoxMargin + 1, kSystemBoxColour});
    }
    return marks;
}

}  // namespace

void prepareLongRuns(const PageRuns& runs, LongRunTable& table) {
    extendLongRunEnds(runs, table);
    filterLongRuns(table, kFirstFilter.of(table.meanLength));
    mergeLongRuns(runs, table);
    extendLongRunEnds(runs, table);
    extendLongRunEnds(runs, table);
    const int m = table.meanLength;
    const int w = runs.width;
    filterLongRuns(table, m < kShortLinesPage.of(w)  ? kShortLinesFilter.of(m)
                          : m < kMidLinesPage.of(w) ? kMidLinesFilter.of(m)
                                                    : kLongLinesFilter.of(m));
    groupStaffLines(runs, table);
}

int addStavesFromLongRuns(const PageRuns& runs, LongRunTable& table, StaffFinderResult& result, StageTrace* trace) {
    const int large = runs.units.unitLarge;
    StaveSystemList& list = result.staves;
    const int before = list.count();
    const int count = int(table.entries.size());
    int previousRow = 0;
    for (int i = 0; i < count - 2; ++i) {
        if (table.entries[std::size_t(i)].blackRow < previousRow + nextStaveGap(large)) continue;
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
