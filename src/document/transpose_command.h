// Edit > Transpose: the choices of the Transpose dialog turned into one transposition of the
// current score part, inside one undo step with the MIDI updates held back and the progress
// dialog open. A failed key pass or a cancel takes the step back at once, so the score is left
// exactly as it was.
#pragma once

#include "model/operations/transpose_options.h"

namespace model {
class ScoreModel;
class Transposer;
}  // namespace model

namespace document {

class CEMFDoc;

// What the Transpose dialog's two pages hand over.
struct TransposeChoice {
    model::TransposeOptions options;
    int targetKey = 0;    // -7..7, the Key mode's target
    int targetClef = 1;   // 1..9, the Clef mode's target
    int range = 0;        // 0 entire score, 1 selected area, 2 the measures from..through
    int from = -1;        // internal measure numbers (range 1 and 2)
    int through = -1;
    int partChoice = 0;   // 0 all parts, k: staff k - 1 of the score part's layout
    int voiceChoice = 0;  // 0 all voices, k: voice k
};

enum class TransposeOutcome { kDone, kFailed, kCancelled, kRefused };

// Where the command starts from: the key and clef in force at the editing position's measure on
// its staff line (or, with a part chosen, at `from` on that part's line).
struct TransposeStart {
    int measure = 1;
    int partStaff = 0;
    int currentKey = 0;
    int currentClef = 1;
};
TransposeStart FindTransposeStart(model::ScoreModel& model, int partChoice, int from);

// The first and last measure (internal numbers) the selection covers in row 0's score part;
// false when nothing is selected.
bool FindSelectedMeasures(model::ScoreModel& model, int& first, int& last);

// Runs the transposer with the command's bracket: ties without a beginning removed first, MIDI
// sync off, undo step 32, progress string 261. Done: the document is marked modified and the
// MIDI rebuilt; failed: the step is undone and message 24744 shown; cancelled: the step is undone.
TransposeOutcome RunTransposition(CEMFDoc& doc, model::Transposer& transposer, int first, int second, int ask);

// Builds the transposer from the dialog's choices and runs it.
TransposeOutcome TransposeScore(CEMFDoc& doc, const TransposeChoice& choice);

}  // namespace document
