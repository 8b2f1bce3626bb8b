// The signs at the start of every stave of a page: its clef, its key signature after the clef,
// and the time signature of each system, voted over the system's staves. The results wait in the
// clef, key and time lists until they are written into the score, after the page's staves,
// systems and bar lines are there.
#pragma once

#include <string>
#include <vector>

#include "model/score_engine.h"
#include "recognition/page/barline_tables.h"
#include "recognition/page/stage_trace.h"
#include "recognition/page/stave_geometry.h"
#include "recognition/signs/signatures/clef_recognition.h"
#include "recognition/signs/signatures/key_signature.h"
#include "recognition/signs/symbol_lists.h"

namespace recognition::signs {

struct StaveSigns {
    ClefMatch clef;
    std::vector<ClefMatch> changes;  // clef changes along the stave
    int key = 0;        // KeyWord
    KeyRects keyRects{};
    int timeRead = 0;   // what the stave itself read
    Rect timeBox;       // the time signature's box, or the end of the key (clef) when none
};

struct SignPassResult {
    std::vector<StaveSigns> staves;
    ClefList clefs;
    KeySignatureList keys;
    TimeSignatureList times;
};

// Clefs, keys and times at the stave starts of the page.
SignPassResult recognizeStaveStartSigns(const page::StaveSystemList& list, const page::PageRuns& runs,
                                        page::StageTrace* trace = nullptr);

// Clef-change candidates before the bar lines of every stave (`barlines[i]`: the boxes of stave
// i's bar lines in x order, the stave's opening line left out), and at the stave's end, each added
// to the stave's changes. Shown by the trace tool only: heads with stems and rests beside a bar
// line still pass the bass clef's shape, so they are not written into the score.
void recognizeClefChanges(const page::StaveSystemList& list, const page::PageRuns& runs,
                          const std::vector<std::vector<Rect>>& barlines, SignPassResult& result);

// The boxes of each stave's bar lines from the page's bar-line table, without the stave's
// opening line.
std::vector<std::vector<Rect>> barlineBoxes(const page::BarlineTable& table, int staves);

// Writes the lists into the score's last page, whose systems and staves are the page's in order:
// clefs, key signatures, then time signatures across each system. Returns the records written.
int emitStaveStartSigns(model::ScoreEngine& engine, const page::StaveSystemList& list, const SignPassResult& result);

// Where the opening clef, key and time signature of each stave end (page x; 0 with none found).
std::vector<int> signatureEnds(const SignPassResult& result);

// Recognises and writes the signs of the page just written into the score (its last page).
// `ends`, when given, receives signatureEnds of what was read.
int recognizeAndWriteSigns(model::ScoreEngine& engine, const page::PageRuns& runs, const page::StaveSystemList& list,
                           std::vector<int>* ends = nullptr);

// One line per stave: "stave N: clef ... key ... time ..." with scores and boxes.
std::string dump(const SignPassResult& result);

}  // namespace recognition::signs
