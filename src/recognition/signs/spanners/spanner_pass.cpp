#include "recognition/signs/spanners/spanner_pass.h"

#include <new>

#include "recognition/signs/loc_exc.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"

namespace recognition::signs::spanners {

SpannerPassReport recognizePageSpanners(model::ScoreEngine& engine, const page::PageRuns& runs,
                                        const page::StaveSystemList& staves, PageLocalizer& localizer,
                                        const SpannerOptions& options, page::StageTrace* trace) {
    SpannerPassReport report;
    store::ScoreContext* ctx = engine.GetContext();
    if (!ctx || staves.count() == 0) return report;
    SpannerLocalizer spanners(localizer, staves, runs, options);
    try {
        spanners.localizeStaves(trace);
    } catch (const CLocExc& e) {
        // The candidates found before stay and are written; the page goes on.
        report.failure = e.message();
    } catch (const std::bad_alloc&) {
        report.failure = "out of memory";
    }
    if (store::CursorLevel(*ctx, store::kEditRow) < store::kLevelPage) {
        report.found = std::move(spanners.candidates);
        if (report.failure.empty()) report.failure = "no page to write the spanners into";
        return report;
    }
    try {
        report.written = emitSpanners(spanners.candidates, *ctx, store::kEditRow, staves, runs.units.pageDpi, &runs,
                                      spanners.H(), &engine);
    } catch (const std::bad_alloc&) {
        report.failure = "out of memory";
    }
    report.found = std::move(spanners.candidates);
    if (trace) trace->text("spanners written", dump(report.written));
    return report;
}

std::string dump(const SpannerPassReport& r) {
    std::string s = dump(r.found) + dump(r.written);
    if (!r.failure.empty()) s += "failed: " + r.failure + "\n";
    return s;
}

}  // namespace recognition::signs::spanners
