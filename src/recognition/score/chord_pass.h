// The chords of a recognised page into the score: the stems, heads and beams of every stave are
// found, cleaned page-wide, the rests and whole notes between the staves added, and all written
// into the page the driver has just added (the score's last page): beamed chords first, then the
// other chords, then the rests. One localizer serves the page and is emptied when it ends.
#pragma once

#include <string>

#include "model/score_model.h"
#include "recognition/page/run_image.h"
#include "recognition/page/stave_geometry.h"
#include "recognition/signs/diagrams/chord_diagrams.h"
#include "recognition/signs/dynamics/dynamics_analyser.h"
#include "recognition/signs/localizer/page_localizer.h"
#include "recognition/signs/localizer/stave_chords.h"

namespace recognition::score {

struct ChordPassReport {
    signs::ChordPassResult found;
    int beamedChords = 0;  // chords written
    int chords = 0;
    int rests = 0;
    int arpeggios = 0;      // 'arpg' records written
    int stemlessHeads = 0;  // whole notes the scan between the staves found
    int marks = 0;          // dynamic and pedal marks filed
    int marksWritten = 0;
    int diagrams = 0;       // chord diagrams written
    std::string failure;   // set when the pass failed as a whole (the page keeps what was written)
};

// Runs on the page that cursor row 0 of the engine's context stands on (or the score's last page
// when the row stands on none). `localizer` may be given to read the results afterwards; it is
// reset when the call returns either way unless `keep` is set.
// `signatureEnds`: where each stave's opening clef and signatures end (page x, as the sign pass
// read them); no rests or whole notes are looked for before that.
// `options`: what the user asked the stem pass to look for (its signature ends are not used).
ChordPassReport recognizePageChords(model::ScoreModel& engine, const page::PageRuns& runs,
                                    const page::StaveSystemList& staves, signs::PageLocalizer* localizer = nullptr,
                                    bool keep = false, const std::vector<int>& signatureEnds = {},
                                    const signs::ChordPassOptions& options = {});

// What the chord pass reads of a page before anything is written; the stems, heads, beams and
// rests wait in the localizer it was read with.
struct PageChords {
    ChordPassReport report;  // what was found; failure set when the reading failed
    signs::PageMarks marks;
    std::vector<signs::ChordDiagram> diagrams;
};

// The reading half of recognizePageChords: touches no score, so a worker thread may run it.
PageChords readPageChords(signs::PageLocalizer& localizer, const page::PageRuns& runs,
                          const page::StaveSystemList& staves, const std::vector<int>& signatureEnds = {},
                          const signs::ChordPassOptions& options = {});
// The writing half: what readPageChords left in `localizer` and `read` into the page the driver
// has just added. Nothing is written when the reading failed.
ChordPassReport writePageChords(model::ScoreModel& engine, signs::PageLocalizer& localizer,
                                const page::StaveSystemList& staves, const page::PageRuns& runs, PageChords& read);

// Lays every note column of the page cursor row `row` stands on out again as recognised columns
// are (boxes and heads only: the stems keep their recognised lengths and beams), so that each
// column's box covers its heads, dots and accidentals before the rests and spanners are placed by
// them. The row is left on the page. The columns laid out.
int relayoutColumnsOfPage(model::ScoreModel& engine, int row);

std::string dump(const ChordPassReport& r);

}  // namespace recognition::score
