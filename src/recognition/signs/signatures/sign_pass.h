// The signs at the start of every stave of a page: its clef, its key signature after the clef,
// and the time signature of each system, voted over the system's staves. The results wait in the
// clef, key and time lists until they are written into the score, after the page's staves,
// systems and bar lines are there.
#pragma once

#include <string>
#include <vector>

#include "model/score_engine.h"
#include "recognition/common/symbol_lists.h"
#include "recognition/page/barline_tables.h"
#include "recognition/page/stage_trace.h"
#include "recognition/page/stave_geometry.h"
#include "recognition/signs/signatures/clef_recognition.h"
#include "recognition/signs/signatures/key_signature.h"

namespace recognition::signs {

// A key signature after a bar line that changes the stave's key: key 0 after naturals that
// cancel the whole old key.
struct KeyChange {
    int key = 0;     // KeyWord
    int oldKey = 0;  // the key it replaces
    KeyRects rects{};
    CancellingNaturals naturals;
    // Where the change starts (its naturals or its first accidental) and where it ends.
    int left() const;
    Rect last() const;
};

// A time signature after a bar line, read on the stave; `accepted` once its system agrees.
struct TimeChange {
    int value = 0;  // a time-signature value
    Rect box;
    bool accepted = false;
};

struct StaveSigns {
    ClefMatch clef;
    std::vector<ClefMatch> changes;  // clef changes along the stave
    std::vector<KeyChange> keyChanges;
    std::vector<TimeChange> timeChanges;
    int key = 0;        // KeyWord
    KeyRects keyRects{};
    std::vector<KeyAlteration> keyAlterations;  // the opening key's accidentals beyond its run
    int timeRead = 0;   // what the stave itself read
    Rect timeBox;       // the time signature's box, or the end of the key (clef) when none
};

struct SignPassResult {
    std::vector<StaveSigns> staves;
    common::ClefList clefs;
    common::KeySignatureList keys;
    common::TimeSignatureList times;
};

// Clefs, keys and times at the stave starts of the page.
SignPassResult recognizeStaveStartSigns(const page::StaveSystemList& list, const page::PageRuns& runs,
                                        page::StageTrace* trace = nullptr);

// The changes along every stave (`barlines[i]`: the boxes of stave i's bar lines in x order, the
// stave's opening line left out), bar line by bar line: the clef changes before each bar line (or
// the stave's end) and those opening the measure after it, then the key change right after the bar
// line, read in the clef in force there, as keyAfterBarline decides it from the naturals and the
// key read, and the time signature after that. A measure's clefs are looked for only after the
// key and time signatures at its bar line. A time change holds for a whole system: one is accepted
// only where every stave of the system reads the same value at the same bar line; common and cut
// time only in systems of two or more staves.
void recognizeBarlineChanges(const page::StaveSystemList& list, const page::PageRuns& runs,
                             const std::vector<std::vector<Rect>>& barlines, SignPassResult& result);

// Whether a note head on `step` stands right of an accidental's box, as after a note's own
// accidental.
bool headFollows(const Rect& accidental, int step, const page::StaveGeometry& stave, const SignPage& page);

// The boxes of each stave's bar lines from the page's bar-line table, without the stave's
// opening line.
std::vector<std::vector<Rect>> barlineBoxes(const page::BarlineTable& table, int staves);

// Writes the lists into the score's last page, whose systems and staves are the page's in order:
// clefs, key signatures, then time signatures across each system. Returns the records written.
int emitStaveStartSigns(model::ScoreEngine& engine, const page::StaveSystemList& list, const SignPassResult& result);

// Writes every stave's clef and key changes into its staff of the score's last page, each at its
// box's left edge, and the accepted time changes across their systems: the notes right of them are
// read in the new clef, key and time. Returns the records written.
int emitClefChanges(model::ScoreEngine& engine, const page::StaveSystemList& list, const SignPassResult& result);

// Where the opening clef, key and time signature of each stave end (page x; 0 with none found).
std::vector<int> signatureEnds(const SignPassResult& result);
// Where the opening clef and key signature of each stave end (page x; 0 with none found).
std::vector<int> keySignatureEnds(const SignPassResult& result);

// Everything the sign pass reads on a page, without touching a score: the stave starts and,
// with `barlines` (as for recognizeBarlineChanges), the clef, key and time changes. A worker thread
// runs this; writePageSigns writes the result.
SignPassResult recognizePageSigns(const page::PageRuns& runs, const page::StaveSystemList& list,
                                  const std::vector<std::vector<Rect>>* barlines);
// Writes a page's signs into the page just written into the score (its last page). Returns the
// records written.
int writePageSigns(model::ScoreEngine& engine, const page::StaveSystemList& list, const SignPassResult& result);

// Recognises and writes the signs of the page just written into the score (its last page).
// `ends`, when given, receives signatureEnds of what was read. With `barlines` (as for
// recognizeBarlineChanges) the clef, key and time changes are written too; `read`, when given, receives the result.
int recognizeAndWriteSigns(model::ScoreEngine& engine, const page::PageRuns& runs, const page::StaveSystemList& list,
                           std::vector<int>* ends = nullptr, const std::vector<std::vector<Rect>>* barlines = nullptr,
                           SignPassResult* read = nullptr);

// One line per stave: "stave N: clef ... key ... time ..." with scores and boxes.
std::string dump(const SignPassResult& result);

}  // namespace recognition::signs
