/*
 * Runs the spanner search and the writing of its results as two halves joined by PageSpanners. The
 * search needs only the page and the localizer, while the writing needs the engine's context with
 * its cursor on a page. Localizer exceptions and lack of memory caught in either half become a
 * failure text in the result, so the caller still gets the candidates found up to then.
 */
#include "recognition/signs/spanners/spanner_pass.h"

#include <new>

#include "recognition/common/loc_exc.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"

namespace recognition::signs::spanners {

PageSpanners readPageSpanners(const page::PageRuns& runs, const page::StaveSystemList& staves,
                              PageLocalizer& localizer, const SpannerOptions& options, page::StageTrace* trace) {
    PageSpanners read;
    if (staves.count() == 0) return read;
    // Declared outside the try block so that its candidates outlive an exception and can be moved
    // out below. The small chords are read last and stay empty if the search stops early.
    SpannerLocalizer spanners(localizer, staves, runs, options);
    try {
        spanners.localizeStaves(trace);
        spanners.candidates.smallChords = findSmallChords(localizer);
    } catch (const common::CLocExc& e) {
        // The candidates found before stay and are written; the page goes on.
        read.failure = e.message();
    } catch (const std::bad_alloc&) {
        read.failure = "out of memory";
    }
    read.headWidth = spanners.headWidth();
    read.found = std::move(spanners.candidates);
    return read;
}

// Empties `read`: its candidates and failure text move into the report on every path. A failure
// while writing replaces the one from the search.
SpannerPassReport writePageSpanners(model::ScoreEngine& engine, const page::PageRuns& runs,
                                    const page::StaveSystemList& staves, PageSpanners& read,
                                    page::StageTrace* trace) {
    SpannerPassReport report;
    report.failure = std::move(read.failure);
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx || staves.count() == 0) {
        report.found = std::move(read.found);
        return report;
    }
    if (store::CursorLevel(*ctx, store::kEditRow) < store::kLevelPage) {
        report.found = std::move(read.found);
        // An earlier failure of the search is kept, as it came first.
        if (report.failure.empty()) report.failure = "no page to write the spanners into";
        return report;
    }
    try {
        // If this throws, the assignment never happens: report.written stays empty even though
        // some spanners may already be in the score.
        report.written = emitSpanners(read.found, *ctx, store::kEditRow, staves, runs.units.pageDpi, &runs,
                                      read.headWidth, &engine);
    } catch (const common::CLocExc& e) {
        // What was written stays; the page goes on.
        report.failure = e.message();
    } catch (const std::bad_alloc&) {
        report.failure = "out of memory";
    }
    report.found = std::move(read.found);
    if (trace) trace->text("spanners written", dump(report.written));
    return report;
}

SpannerPassReport recognizePageSpanners(model::ScoreEngine& engine, const page::PageRuns& runs,
                                        const page::StaveSystemList& staves, PageLocalizer& localizer,
                                        const SpannerOptions& options, page::StageTrace* trace) {
    // Checked before the search, whose result could not be written without a context.
    if (!engine.GetContext() || staves.count() == 0) return {};
    PageSpanners read = readPageSpanners(runs, staves, localizer, options, trace);
    return writePageSpanners(engine, runs, staves, read, trace);
}

std::string dump(const SpannerPassReport& r) {
    std::string s = dump(r.found) + dump(r.written);
    if (!r.failure.empty()) s += "failed: " + r.failure + "\n";
    return s;
}

}  // namespace recognition::signs::spanners
