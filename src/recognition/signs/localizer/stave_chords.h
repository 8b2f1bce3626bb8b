// The stems and chords of every stave of a page, stave by stave.
//
// For each stave: the stem candidates of its zones (the whole stave when no bar lines are given),
// the stave's measures, the stems made from the candidates with their end beam lines, and the beam
// lines attached to the stem ends they leave. Then the page-wide stem passes: the stave links of
// the systems, stems shared with neighbouring staves, analysis of every stem and the clean-up
// passes. A CLocExc or a failed allocation while a stave's stems are made costs that stave only;
// the failure is recorded and the other staves go on.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "recognition/page/stage_trace.h"
#include "recognition/signs/localizer/page_localizer.h"

namespace recognition::signs {

struct ChordPassOptions {
    bool heavyBeams = false;   // the "Heavy beams" recognition setting
    bool hymnalFonts = false;  // flags counted by bands
    bool bowingMarks = false;  // up- and down-bow signs are searched with the other marks
    bool pedals = false;       // the "Pedals" recognition setting: pedal marks are read with the dynamics
    int fretboardStrings = 0;  // strings of the chord diagrams looked for above systems (0: any number)
    // Where the opening clef and signatures of each stave end (page x; 0 or missing: not known).
    // Without it the opening clef is taken to end one stave height right of the stave's start, so
    // its tall stroke is not taken for a stem.
    std::vector<int> signatureEnds;
    // Where the opening clef and key signature of each stave end (page x; 0 or missing: not
    // known): no accidental of a note is read left of it.
    std::vector<int> keyEnds;
};

struct ChordPassResult {
    int staves = 0;
    int candidates = 0;
    int stems = 0;  // valid stems after the clean-up
    int heads = 0;
    int beams = 0;  // beams of the page after the clean-up
    std::vector<std::string> failures;  // "stave N: CLocExc_..." for each stave that failed
};

// bars[i], when given, holds the bar lines of stave i (left to right).
ChordPassResult recognizeStaveChords(PageLocalizer& localizer, const page::StaveSystemList& staves,
                                     const page::PageRuns& runs, common::TrBuf& buffers, const ChordPassOptions& options,
                                     std::span<const std::vector<Rect>> bars = {}, page::StageTrace* trace = nullptr);

// Valid heads of the staves first .. first + count - 1.
int countHeads(PageLocalizer& localizer, int first, int count);

std::string dump(const ChordPassResult& r);

}  // namespace recognition::signs
