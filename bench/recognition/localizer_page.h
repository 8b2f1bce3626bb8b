// The corpus piano page the localizer benchmarks read, with the work buffers and the localizer
// they share; loaded once, outside the timing.
#pragma once

#include <benchmark/benchmark.h>

#include "corpus_page.h"
#include "recognition/common/tr_buf.h"
#include "recognition/signs/localizer/page_localizer.h"

namespace recognition::bench {

struct LocalizerPage {
    LocalizerPage()
        : page("pf-chopin-prelude-28-9"),
          buffers(page.ok() ? page.view->width : 1, page.ok() ? page.view->height : 1) {}
    // False, and the benchmark skipped, without the corpus.
    bool ready(benchmark::State& state) const {
        if (!page.ok()) state.SkipWithError("no corpus page");
        return page.ok();
    }
    const page::PageRuns& runs() const { return *page.built.runs; }
    const page::StaveSystemList& staves() const { return page.staves.staves; }

    CorpusPage page;
    common::TrBuf buffers;
    signs::PageLocalizer localizer;
};

}  // namespace recognition::bench
