/*
 * Takes a page image through its first stages: runs, staff lines, bar lines, placement and signs,
 * gathered in one PageAnalysis. A stage that cannot go on sets the outcome and a detail text and
 * returns early, so later fields keep their defaults and callers must look at the outcome first.
 * The batch entry points wrap a file list and a progress callback, leave the work to
 * recognizeImageFiles and count the recognised pages.
 */
#include "recognition/score/page_driver.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/bilevel_page.h"
#include "recognition/page/barline_detection.h"
#include "recognition/page/raster_page.h"
#include "recognition/page/score_staves.h"
#include "recognition/page/staff_lines.h"
#include "recognition/page/system_barlines.h"
#include "recognition/score/chord_pass.h"
#include "recognition/score/page_score.h"
#include "recognition/score/recognition_batch.h"
#include "recognition/signs/signatures/sign_pass.h"

namespace recognition::score {

// The object is made on the first call and shared by all callers, so the reference stays valid
// after the call.
RecognitionHooks& nullRecognitionHooks() {
    static RecognitionHooks hooks;
    return hooks;
}

namespace {

using Analysis = PageAnalysis;

void afterStaves(Analysis& a, page::StaveSystemList staves);

// The first stages of a page as pipeline.h lists them, buildPageRuns to recognizePageSigns, in
// that order. With `stopWhenDrifting` a page whose staves drift stops once they are found, as it
// is read again turned level and nothing more of this reading would be used.
Analysis analyse(const page::PageView& view, bool stopWhenDrifting) {
    Analysis a;
    page::PageRunsResult built = page::buildPageRuns(view);
    if (!built.runs) {
        a.report.outcome = PageOutcome::Failed;
        a.report.detail = "the page could not be prepared (too large or out of memory)";
        return a;
    }
    a.runs = std::move(built.runs);
    page::StaffFinderResult found = page::findStaffLines(*a.runs);
    a.report.messages = found.messages;
    if (!found.found) {
        a.report.outcome = PageOutcome::NoStaves;
        a.report.detail = "no staves on the page";
        return a;
    }
    // Recognized here vouches for the staves alone: bar lines, placement and signs are still
    // empty. A caller passing true has to check the slope in the returned staves before using the
    // rest.
    if (stopWhenDrifting && found.staves.skewSlope != 0) {
        a.staves = std::move(found.staves);
        a.report.outcome = PageOutcome::Recognized;
        return a;
    }
    afterStaves(a, std::move(found.staves));
    return a;
}

// The stages after the staves are found, findBarlines on, on the page's runs.
void afterStaves(Analysis& a, page::StaveSystemList staves) {
    page::PageBarlines tables;
    if (!page::findBarlines(*a.runs, staves, tables, a.report.messages)) {
        a.report.outcome = PageOutcome::Failed;
        a.report.detail = "bar-line detection ran out of memory";
        return;
    }
    a.report.stavesDropped = page::dropBrokenStaves(staves, tables, a.runs->units.unitSmall);
    page::ensureStaveStartBarlines(staves, tables.onPage, *a.runs);
    // Counted only now because the dropping above can empty a list that held staves when they were
    // found.
    if (staves.count() == 0) {
        a.report.outcome = PageOutcome::NoStaves;
        a.report.detail = "no stave kept its lines";
        return;
    }
    // The placement is worked out before the bar lines are rewritten, while the boxes and the
    // localizer's list below are taken after it. Keep this order.
    a.report.placement = placementOf(staves, tables, *a.runs);
    rewriteWrittenBarlines(staves, tables, *a.runs);
    a.barlines = signs::barlineBoxes(tables.onPage, staves.count());
    a.localizerBarlines = localizerBarlines(tables, staves.count(), a.runs->units.unitSmall);
    // The local list is given away here, after its last use; the sign pass has to read a.staves.
    a.staves = std::move(staves);
    a.signs = signs::recognizePageSigns(*a.runs, a.staves, &a.barlines);
    a.report.outcome = PageOutcome::Recognized;
}

Analysis analyse(const imaging::RasterImage& image, bool stopWhenDrifting) {
    const std::optional<page::PageView> view = page::pageViewOf(image);
    if (view) return analyse(*view, stopWhenDrifting);
    Analysis a;
    a.report.outcome = PageOutcome::Unreadable;
    a.report.detail = "not a 1-bit page";
    return a;
}

}  // namespace

// Lists each stave's bar lines as (stave, box), each followed by the pieces from the gap row of
// the same index that start within 2 * u of it. With u = 10 and a bar at x 500, pieces starting at
// 480 to 520 are taken. A piece close to two bars is listed twice.
std::vector<std::pair<int, platform::Rect>> localizerBarlines(const page::PageBarlines& tables, int staves, int u) {
    std::vector<std::pair<int, platform::Rect>> out;
    for (int s = 0; s < std::min(staves, page::kBarlineRows); ++s) {
        const page::BarlineRow& row = tables.onPage.row(s);
        const page::BarlineRow& gap = tables.space.row(s);
        // Entries are counted from 1, and header.end is one past the last.
        for (int k = 1; k < row.header.end; ++k) {
            const page::BarlineEntry& bar = row.entry(k);
            out.push_back({s, {bar.x0, bar.y0, bar.x1, bar.y1}});
            for (int j = 1; j < gap.header.end; ++j) {
                const page::BarlineEntry& g = gap.entry(j);
                // Stopping here relies on the gap entries being ordered by x0: with the bar at 500
                // and u = 10, a piece at 521 ends the search, while one at 479 is merely passed
                // over.
                if (g.x0 - bar.x0 > 2 * u) break;
                if (std::abs(g.x0 - bar.x0) <= 2 * u) out.push_back({s, {g.x0, g.y0, g.x1, g.y1}});
            }
        }
    }
    return out;
}

PageAnalysis analysePageImage(const imaging::RasterImage& image, bool stopWhenDrifting) {
    return analyse(image, stopWhenDrifting);
}

// Both overloads pass false so that a drifting page still gets its bar lines and placement into
// the report.
PageReport analysePage(const imaging::RasterImage& image) { return analyse(image, false).report; }
PageReport analysePage(const page::PageView& view) { return analyse(view, false).report; }

namespace {

// Hears the page number when the batch shows a new page's text.
class PageNumberProgress : public RecognitionProgress {
public:
    explicit PageNumberProgress(const std::function<void(int)>& f) : m_f(f) {}
    // The text is ignored and the calls are counted, so the first page is reported as 1. An empty
    // callback is allowed.
    void setText(const std::string&) override {
        if (m_f) m_f(++m_page);
    }

private:
    // Held by reference: the callback must outlive this object, as the caller's argument does in
    // recognizePages.
    const std::function<void(int)>& m_f;
    int m_page = 0;
};

}  // namespace

BatchReport recognizePages(model::ScoreModel& engine, const std::vector<std::filesystem::path>& files,
                           RecognitionHooks& hooks, const std::function<void(int)>& progress,
                           const RecognitionBatchSettings* settings) {
    FileListPageSource source(files);
    return recognizePages(engine, source, hooks, progress, settings);
}

BatchReport recognizePages(model::ScoreModel& engine, RecognitionPageSource& source, RecognitionHooks& hooks,
                           const std::function<void(int)>& progress, const RecognitionBatchSettings* settings) {
    PageNumberProgress pages(progress);
    RecognitionBatchResult r =
        recognizeImageFiles(engine, source, hooks, &pages, settings ? *settings : RecognitionBatchSettings{});
    BatchReport batch;
    batch.pages = std::move(r.pages);
    for (const PageReport& p : batch.pages) batch.recognized += p.outcome == PageOutcome::Recognized;
    return batch;
}

std::string dump(const BatchReport& report) {
    // Indexed by the numeric value of PageOutcome, so the order must follow that enum, and a new
    // outcome needs its text here.
    static const char* const kOutcome[] = {"recognised", "no staves", "unreadable", "failed"};
    std::string s;
    for (std::size_t i = 0; i < report.pages.size(); ++i) {
        const PageReport& p = report.pages[i];
        s += "page " + std::to_string(i + 1) + ": " + kOutcome[int(p.outcome)];
        if (!p.detail.empty()) s += " (" + p.detail + ")";
        if (p.stavesDropped) s += ", " + std::to_string(p.stavesDropped) + " staves dropped";
        s += "\n";
        if (p.outcome == PageOutcome::Recognized) s += dump(p.placement);
    }
    return s;
}

}  // namespace recognition::score
