// Recognition of page images into a new score: each page's staves, systems and bar lines are
// found and written as a page of empty measures. The sign pass, rests in empty measures and the
// MIDI link are called through RecognitionHooks and do nothing until those parts are there.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/raster_image.h"
#include "model/score_model.h"
#include "platform/geometry.h"
#include "recognition/page/page_view.h"
#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"
#include "recognition/page/stage_messages.h"
#include "recognition/common/skipped_items.h"
#include "recognition/measures/measure_check.h"
#include "recognition/score/chord_pass.h"
#include "recognition/score/page_placement.h"
#include "recognition/signs/signatures/sign_pass.h"
#include "recognition/signs/spanners/spanner_pass.h"

namespace recognition::score {

// What later passes add to a recognised page; the null implementation adds nothing.
class RecognitionHooks {
public:
    virtual ~RecognitionHooks() = default;
    // Signs and chords of the page just written (the score's last page).
    virtual void RecognizeSigns(model::ScoreEngine&, const page::PageRuns&, const page::StaveSystemList&) {}
    // Rests in every measure left empty, once after the last page.
    virtual void InsertRestsInEmptyMeasures(model::ScoreEngine&) {}
    // Whether ties, slurs, hairpins, voltas and tuplet brackets are recognised after the notes.
    virtual bool RecognizeSpanners() { return true; }
};
RecognitionHooks& nullRecognitionHooks();

enum class PageOutcome { Recognized, NoStaves, Unreadable, Failed };

struct PageReport {
    PageOutcome outcome = PageOutcome::Failed;
    std::string detail;  // why a page failed, for the user
    PagePlacement placement;
    int stavesDropped = 0;  // staves whose lines could not be repaired
    std::vector<page::StageMessage> messages;
    std::string spanners;  // the ties, slurs and other spanners found and what became of each
    int headWidth = 0;     // the mean note-head width the page's chords were read with (pixels)
    bool voicesDropped = false;  // a column refused a stem past the batch's voice limit
    common::SkippedItems skipped;  // stems, heads, beams and signs a pass skipped after a table error
    measures::MeasureCheckReport measures;  // the measures held against their time signatures
};

// Finds the staves, systems and bar lines of one 1-bit page.
PageReport analysePage(const imaging::RasterImage& image);

// The same with what the passes after it read: the page's run images and staves. Touches no score:
// it may run on any thread.
struct PageAnalysis {
    PageReport report;
    std::optional<page::PageRuns> runs;
    page::StaveSystemList staves;
    std::vector<std::vector<platform::Rect>> barlines;  // each stave's bar-line boxes but its opening one
    // Every bar line of every stave with the strokes that carry it on through the gap below, for
    // the localizer (stave, box), in stave order.
    std::vector<std::pair<int, platform::Rect>> localizerBarlines;
    // Clefs, keys and times read with the page, so that writing it only writes them.
    std::optional<signs::SignPassResult> signs;
    // The chords read before the page is written (readAnalysedPage): their stems, heads, beams
    // and rests wait in `localizer`.
    std::unique_ptr<signs::PageLocalizer> localizer;
    std::optional<PageChords> chords;
    // The ties, slurs and other spanners read against those chords, written after them.
    std::optional<signs::spanners::PageSpanners> spanners;
};
// With `stopWhenDrifting`, a page whose staves drift keeps only its runs and staves (their
// `skewSlope`), for the caller that reads such a page again turned level.
PageAnalysis analysePageImage(const imaging::RasterImage& image, bool stopWhenDrifting = false);
PageReport analysePage(const page::PageView& view);

// The bar lines of each stave's row, each followed by the gap strokes of the same stave that stand
// within 2 unitSmall of its left edge: a bar line of a joined system runs on through the gap, and
// the localizer takes both for one line.
std::vector<std::pair<int, platform::Rect>> localizerBarlines(const page::PageBarlines& tables, int staves, int unitSmall);

struct BatchReport {
    std::vector<PageReport> pages;
    int recognized = 0;
    bool allRecognized() const { return !pages.empty() && recognized == int(pages.size()); }
};

// Every page of the TIFF or BMP files in order into the engine's empty score, which becomes a
// one-part score with a page per recognised page. Pages without staves or that fail are left out
// and reported. `progress` (may be empty) hears the page number before each page.
// `settings` (may be null: the batch's defaults) chooses what the passes look for.
struct RecognitionBatchSettings;
BatchReport recognizePages(model::ScoreModel& engine, const std::vector<std::filesystem::path>& files,
                           RecognitionHooks& hooks = nullRecognitionHooks(),
                           const std::function<void(int page)>& progress = {},
                           const RecognitionBatchSettings* settings = nullptr);
// The same for the pages a source gives.
class RecognitionPageSource;
BatchReport recognizePages(model::ScoreModel& engine, RecognitionPageSource& source, RecognitionHooks& hooks,
                           const std::function<void(int page)>& progress = {},
                           const RecognitionBatchSettings* settings = nullptr);

std::string dump(const BatchReport& report);

}  // namespace recognition::score
