/*
 * Finds bar lines by counting black pixels per column in bands on and between staves, cutting the
 * columns that reach a threshold into candidate runs and testing those runs one by one.
 * findBarlines drives the passes, which hand results on through the two tables of PageBarlines and
 * the link words in the StaveSystemList. Gap strokes come first, because the join bits they set
 * decide how a group of staves is prepared before inStavePass appends to its rows. Merging,
 * thickness classes and repeat dots then work on the filled rows, and the trace and dump functions
 * read the outcome without changing it.
 */
#include "recognition/page/barline_detection.h"

#include <algorithm>
#include <new>
#include <sstream>

#include "recognition/page/gap_barlines.h"
#include "recognition/page/group_marks.h"
#include "recognition/page/instave_barlines.h"
#include "recognition/page/profile_fits.h"
#include "recognition/page/repeat_barlines.h"
#include "recognition/page/run_primitives.h"
#include "recognition/page/system_barlines.h"
#include "recognition/page/systems.h"
#include "recognition/page/verify_system_barlines.h"

namespace recognition::page {

namespace {

// A stave band this tall is no stave of a page: its column peak keeps the default.
constexpr int kMaxPeakBandRows = 2000;

// A tilted stave has different line heights at its two ends, so the higher top and the lower
// bottom are taken. With top lines at y 100 and 106 the result is 100.
int topAtEnds(const StaveGeometry& st) { return std::min(st.firstPoint().y[0], st.lastPoint().y[0]); }
int bottomAtEnds(const StaveGeometry& st) { return std::max(st.firstPoint().y[4], st.lastPoint().y[4]); }

// Stores the default peak first, so that each early return leaves a usable value: 2 for a unit
// below 4, otherwise half the unit, such as 4 for a unit of 8. inStavePass derives its threshold
// from this field, so it must be set before that pass.
void setColumnPeak(StaveGeometry& st, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    st.columnPeak = u < 4 ? 2 : u / 2;
    const Rect band = clipToPage(staveBand(st, runs), runs);
    if (band.isEmpty() || band.height() >= kMaxPeakBandRows) return;
    const std::vector<int> counts = columnCounts(band, runs);
    ProjectionHistogram histogram;
    histogram.spacing = st.spacing;
    if (projectionHistogram(band, counts, histogram) <= 0) return;
    const int peak = findFirstHistogramPeak(histogram);
    // Without a clear peak the band is no ordinary stave band: the default stays.
    if (peak < band.height()) st.columnPeak = peak;
}

// Strokes through the gap above stave s (joined to the stave above by system detection).
void gapPass(int s, StaveSystemList& list, BarlineTable& space, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int pageWidth = runs.width, pageHeight = runs.height;
    const StaveGeometry& S = list[s];
    const StaveGeometry& P = list[s - 1];
    const int sp = S.spacing;
    const Rect sBand = staveBand(S, runs);
    Rect band{sBand.left, std::max(0, bottomAtEnds(P) - u), sBand.right, std::min(pageHeight, topAtEnds(S) + u)};
    // The smallest possible gap between the two staves, from the highest top below to the lowest
    // bottom above. It leaves out the margin of u that the band adds at both ends.
    const int narrowest = std::min(S.firstPoint().y[0], S.lastPoint().y[0]) -
                          std::max(P.firstPoint().y[4], P.lastPoint().y[4]);
    if (runs.units.pageDpi > 192 && narrowest > 2 * sp && band.height() > 4 * sp) {
        // Trims a tall band towards its middle, away from the stave lines. With sp 20 and rows 0
        // to 160 the excess over 4 * sp is 80: the top moves by 20, then the remaining excess of
        // 60 moves the bottom by 15, leaving rows 20 to 145. The height test above keeps both
        // shifts from being negative.
        const int d1 = (band.bottom - 4 * sp - band.top) >> 2;
        band.top += d1;
        const int d2 = (band.bottom - 4 * sp - band.top) >> 2;
        band.bottom -= d2;
    }
    band = clipToPage(band, runs);
    if (band.isEmpty() || band.width() > pageWidth) return;
    ProjectionStats stats;
    const std::vector<int> counts = columnCounts(band, runs, &stats);
    // At low resolution the mean count pulls the threshold down where the gap is mostly white:
    // height 100 and mean 10 give 30 instead of the 50 used above 192 dpi.
    const int threshold =
        runs.units.pageDpi > 192 ? band.height() / 2 : (band.height() / 2 + stats.mean) / 2;
    CandidateRunTable candidates;
    extractColumnRuns(threshold, band, counts, candidates);
    BarlineRow& row = space.row(s);
    row.header = {};
    row.header.end = 1;
    std::size_t k = 0;
    // Reads k and the candidates by reference, so it tests the run the loops currently stand on,
    // including the narrowed one below. The entry gets the band's rows before the test sees it.
    auto test = [&](BarlineEntry& e) {
        e.y0 = band.top;
        e.y1 = band.bottom;
        return gapBarlineTest(candidates, int(k), sp, list, s, e, runs);
    };
    // Runs that end left of the stave are appended even when the test fails, with kind 0. They
    // still take a slot and so count in the join check at the end.
    for (; k < candidates.size() && candidates[k].x + candidates[k].width <= S.leftX - u / 2; ++k) {
        BarlineEntry e;
        const int r = test(e);
        e.kind = r == 2 || r == 4 ? kGapLeftOfStave : 0;
        row.append(e);
    }
    if (k < candidates.size() && candidates[k].x <= S.leftX + u) {
        const int limit = std::max(6, 2 * u);
        // A run too wide for a stroke is replaced by one of the limit width centred on the stave's
        // left edge: with u 4 the limit is 8, so it starts at leftX - 4.
        if (candidates[k].width > limit) candidates[k] = {S.leftX - (limit + 1) / 2, limit};
        BarlineEntry e;
        const int r = test(e);
        // A run at the left edge is kept whatever the test says; a failed test just gives it kind
        // 1.
        e.kind = r == 0 ? 1 : r;
        row.append(e);
        ++k;
    }
    for (; k < candidates.size(); ++k) {
        if (candidates[k].width >= sp) continue;
        BarlineEntry e;
        const int r = test(e);
        if (r == 0) continue;
        e.kind = r;
        row.append(e);
    }
    // Two entries of the row join the staves, whatever their kinds.
    if (row.header.end > 2) {
        // Entries start at slot 1, so an end above 2 means at least two. Bit 4 goes to the upper
        // stave and bit 8 to the lower; prepareSystemBarlinePass looks for bit 8.
        list[s - 1].barlineLinks |= 4;
        list[s].barlineLinks |= 8;
    }
}

// Empties the rows of each group of joined staves; a group no gap stroke joins loses its joins.
void prepareSystemBarlinePass(StaveSystemList& list, BarlineTable& onPage, const BarlineTable& space,
                              const PageRuns& runs, std::ostream* log) {
    const int n = list.count();
    for (int t = 0; t < n; ++t) {
        // Resetting the header is enough to empty a row, since readers stop at end; the old
        // entries stay in their slots until overwritten.
        onPage.row(t).header = {};
        onPage.row(t).header.end = 1;
    }
    for (int g = 0; g < n - 1;) {
        int end = g + 1;
        while (end < n && (list[end].systemLinks & kSystemJoinedAbove)) ++end;
        // One stave with bit 8 keeps the whole group joined; the bits are cleared when no stave of
        // the group has it.
        bool joined = false;
        for (int t = g; t < end; ++t) joined = joined || (list[t].barlineLinks & 8);
        if (joined) {
            if (log) *log << "staves " << g << ".." << end - 1 << " joined by gap strokes\n";
            verifySystemBarlines(g, end, false, list, onPage, space, runs, log);
        } else {
            for (int t = g; t < end; ++t) {
                list[t].bracketLinks &= ~(kBracketRunMember | kBracketJoinedAbove | kBracketJoinedBelow);
                list[t].barlineLinks &= ~(2 | 8 | 4);
            }
            if (end == n) {
                if (log) *log << "staves " << g << ".." << n - 1 << " not joined, last group\n";
                verifySystemBarlines(g, n, true, list, onPage, space, runs, log);
            }
        }
        g = end;
    }
}

// The in-stave tests of stave s; returns false when its band has no candidate run.
bool inStavePass(int s, const StaveSystemList& list, BarlineTable& onPage, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const StaveGeometry& S = list[s];
    const int sp = S.spacing, pk = S.columnPeak;
    const Rect band = clipToPage(staveBand(S, runs), runs);
    if (band.isEmpty()) return false;
    const std::vector<int> counts = columnCounts(band, runs);
    // Nearly twice the ordinary column count: a peak of 16 gives 32 - 2 = 30. Above 192 dpi it is
    // also held to at least two line spacings.
    int threshold = 2 * pk - pk / 8;
    if (runs.units.pageDpi > 192) threshold = std::max(threshold, 2 * sp);
    CandidateRunTable candidates;
    if (extractColumnRuns(threshold, band, counts, candidates) == 0) return false;
    const int a = sp + pk / 8;
    BarlineRow& row = onPage.row(s);
    row.header.end = std::max(row.header.end, 1);
    const StaveKind kind =
        (S.systemLinks & (kSystemJoinedAbove | kSystemJoinedBelow)) ? StaveKind::InSystem : StaveKind::Single;
    std::size_t k = 0;
    // Runs clearly left of the stave are recorded with kind 0 whatever the test returned. With u 4
    // the limit is leftX - 9. Runs of 1000 columns or more skip the test and keep the entry's
    // default coordinates.
    for (; k < candidates.size() && candidates[k].x <= S.leftX - (u + 2) / 4 - 2 * u; ++k) {
        BarlineEntry e;
        if (candidates[k].width < 1000)
            testInStaveBarline(candidates, int(k), row, row.header.end, a, e, S, StaveKind::InSystem, runs);
        e.kind = 0;
        row.append(e);
    }
    // Runs at the stave's start: a non-zero result other than kBarAccepted becomes the stave
    // start, and one wider than 2 * u is cut to u columns from leftX. A run of 4 * u or wider ends
    // this loop, and the next one skips it.
    for (; k < candidates.size() && candidates[k].x < S.leftX + u + u / 2 && candidates[k].width < 4 * u; ++k) {
        BarlineEntry e;
        const int r = testInStaveBarline(candidates, int(k), row, row.header.end, a, e, S, StaveKind::InSystem, runs);
        if (r == 0) continue;
        if (r != kBarAccepted) {
            e.kind = kBarStaveStart;
            if (candidates[k].width > 2 * u) e.x0 = S.leftX, e.x1 = S.leftX + u;
        } else {
            e.kind = kBarAccepted;
        }
        row.append(e);
    }
    // Inside the stave the test itself sets the entry's kind, and here it is told whether the
    // stave stands alone or in a system.
    for (; k < candidates.size(); ++k) {
        if (candidates[k].width >= 4 * u) continue;
        BarlineEntry e;
        if (testInStaveBarline(candidates, int(k), row, row.header.end, a, e, S, kind, runs) != 0) row.append(e);
    }
    return true;
}

// Turns both tables into coloured marks for the trace. Gap entries of kind 0 are left out. The
// brace and grand-staff marks reach up to stave t - 1, so bit 8 must not be set on stave 0.
std::vector<TraceMark> barlineMarks(const StaveSystemList& list, const PageBarlines& tables) {
    std::vector<TraceMark> marks;
    for (int t = 0; t < list.count() && t < kBarlineRows; ++t) {
        const BarlineRow& row = tables.onPage.row(t);
        for (int j = 1; j < row.header.end; ++j) {
            const BarlineEntry& e = row.entry(j);
            const std::uint32_t rgb = (e.kind & kBarThick) ? 0x0000E0 : 0x00B000;
            marks.push_back({TraceMark::Shape::Box, e.x0 - 1, e.y0, e.x1 + 1, e.y1, rgb});
            if (e.kind & kBarRepeatDots) {
                const LinesAtX lines = getStaveLinesAtX(list[t], e.x0);
                marks.push_back({TraceMark::Shape::Dot, e.x1 + 6, lines.y[2], e.x1 + 6, lines.y[2], 0xE000E0});
            }
        }
        const BarlineRow& gap = tables.space.row(t);
        for (int j = 1; j < gap.header.end; ++j) {
            const BarlineEntry& e = gap.entry(j);
            if (e.kind != 0) marks.push_back({TraceMark::Shape::Line, e.x0, e.y0, e.x0, e.y1, 0xFF8000});
        }
        const StaveGeometry& st = list[t];
        if (st.braceLinks & 8)
            marks.push_back({TraceMark::Shape::Box, st.leftX - 3 * st.spacing, list[t - 1].firstPoint().y[0],
                             st.leftX, st.firstPoint().y[4], 0xE00000});
        if (st.grandStaffLinks & 8)
            marks.push_back({TraceMark::Shape::Line, st.leftX - 2 * st.spacing, list[t - 1].firstPoint().y[4],
                             st.leftX - 2 * st.spacing, st.firstPoint().y[0], 0xE00000});
    }
    return marks;
}

}  // namespace

// Reaches four spacings left of the first point, so that strokes before the stave are seen, and
// two past its right end. Clamping keeps it on the page: a first point at x 50 with spacing 20
// gives left 0.
Rect staveBand(const StaveGeometry& st, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    const int sp = st.spacing;
    return Rect{std::max(0, st.firstPoint().x - 4 * sp), std::max(0, topAtEnds(st) - u),
                std::min(runs.width, st.rightX + 2 * sp), std::min(runs.height, bottomAtEnds(st) + u)};
}

// With threshold 5, band.left 10 and counts 1 5 6 2 7 the runs are {11, 2} and {14, 1}; the end of
// the band closes the last one. Earlier contents of the table are dropped.
int extractColumnRuns(int threshold, const Rect& band, std::span<const int> counts, CandidateRunTable& table) {
    table.clear();
    const int n = std::min(int(counts.size()), band.width());
    int i = 0;
    while (int(table.size()) < kMaxCandidateRuns && i < n) {
        while (i < n && counts[std::size_t(i)] < threshold) ++i;
        if (i >= n) break;
        const int start = i;
        while (i < n && counts[std::size_t(i)] >= threshold) ++i;
        table.push_back({band.left + start, i - start});
        ++i;
    }
    return int(table.size());
}

bool findBarlines(const PageRuns& runs, StaveSystemList& list, PageBarlines& tables,
                  std::vector<StageMessage>& messages, StageTrace* trace) {
    tables.onPage.clear();
    tables.space.clear();
    const int n = std::min(list.count(), kBarlineRows);
    std::ostringstream systemLog, repeatLog;
    try {
        for (int s = 0; s < n; ++s) setColumnPeak(list[s], runs);
        for (int s = 1; s < n; ++s)
            if (list[s].bracketLinks & kBracketJoinedAbove) gapPass(s, list, tables.space, runs);
        mergeSystemGapBarlines(list, tables.space, runs);
        // Must come after the gap rows are merged, which it passes on for verification, and before
        // the in-stave loop, whose entries it would wipe.
        prepareSystemBarlinePass(list, tables.onPage, tables.space, runs, trace ? &systemLog : nullptr);

        int first = 0, processed = 0;
        int tolerance = 5 * runs.units.unitSmall;
        for (int s = 0; s < n; ++s) {
            const StaveGeometry& S = list[s];
            // At the start of a system both indices are set to its first stave; processed then
            // grows with each stave that inStavePass handled. If it still equals first, there is
            // nothing to merge.
            if (!(S.systemLinks & kSystemJoinedAbove)) first = processed = s;
            if (!(S.barlineLinks & 2)) {
                if (!inStavePass(s, list, tables.onPage, runs)) continue;
                ++processed;
            }
            if (!(S.systemLinks & kSystemJoinedBelow) && first < processed) {
                mergeOneSystemBarlines(SystemSpan{first, s + 1 - first}, tables.onPage, list, runs, tolerance);
                classifySystemBarlineThickness(first, s + 1, tables.onPage, runs);
            }
        }
        markRepeatBarlines(list, tables.onPage, runs, trace ? &repeatLog : nullptr);
        detectStaveGroupMarks(list, runs);
    } catch (const std::bad_alloc&) {
        // Nothing is rolled back: the tables and stave words keep what the passes wrote before
        // memory ran out, and no trace is written.
        messages.push_back({kStrBarlinesNoMemory, kStrCaptionError, MessageSeverity::Error, 0});
        return false;
    }
    if (trace) {
        trace->text("system-barlines", systemLog.str());
        trace->text("repeat-dots", repeatLog.str());
        trace->text("barlines", dumpBarlines(list, tables, runs));
        trace->marks("barlines", barlineMarks(list, tables));
    }
    return true;
}

std::string dumpBarlines(const StaveSystemList& list, const PageBarlines& tables, const PageRuns& runs) {
    const int u = runs.units.unitSmall;
    std::ostringstream out;
    int k = 0;
    // The system line is built from the row of the system's first stave. Leading bars are not
    // listed by x, though the full group list goes to the count.
    for (const SystemSpan& system : systemsOf(list)) {
        const std::vector<VisibleBarline> bars =
            groupVisibleBarlines(tables.onPage.row(system.first), list[system.first], u);
        out << "system " << ++k << ": barlines " << countedBarlines(bars);
        for (const VisibleBarline& v : bars)
            if (!v.leading) out << ' ' << v.x0;
        out << '\n';
        for (int t = system.first; t < system.first + system.count && t < kBarlineRows; ++t) {
            out << "  stave " << t << ((list[t].braceLinks & 8) ? " (brace above)" : "")
                << ((list[t].grandStaffLinks & 8) ? " (grand staff above)" : "") << ':';
            const BarlineRow& row = tables.onPage.row(t);
            for (int j = 1; j < row.header.end; ++j) {
                const BarlineEntry& e = row.entry(j);
                out << ' ' << e.x0 << ((e.kind & kBarThick) ? " thick" : (e.kind & kBarThin) ? " thin" : " plain")
                    << ((e.kind & kBarRepeatDots) ? " dots" : "") << ';';
            }
            out << '\n';
        }
    }
    return out.str();
}

}  // namespace recognition::page
