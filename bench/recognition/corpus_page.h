// A corpus page for the recognition benchmarks: loaded, turned into run images and its staves
// found once, outside the timing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "imaging/bilevel_page.h"
#include "recognition/page/raster_page.h"
#include "recognition/page/staff_lines.h"

namespace recognition::bench {

struct CorpusPage {
    // `id` is the page's folder in the corpus; the 300-dpi TIFF is read.
    explicit CorpusPage(const std::string& id)
        : loaded(imaging::LoadBilevelPage(
              std::filesystem::path(QV_SHARED_DIR) / "omr-corpus/pages" / id / "page-300-g4.tif", 0)),
          view(page::pageViewOf(loaded.image)) {
        if (loaded.result != 0 || !view) return;
        built = page::buildPageRuns(*view);
        staves = page::findStaffLines(*built.runs);
    }
    bool ok() const { return view && built.runs; }

    imaging::BilevelPage loaded;
    std::optional<page::PageView> view;
    page::PageRunsResult built;
    page::StaffFinderResult staves;
};

}  // namespace recognition::bench
