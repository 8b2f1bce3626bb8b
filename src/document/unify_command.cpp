/*
 * Runs the signature unification chosen in a dialog, or a fixed one after recognition, as a single
 * undoable change. Both entry points hand their operations to unifyStep, which prepares the score,
 * sums the reported changes and only then rebuilds the MIDI. A sum of zero leaves the document's
 * modified flag alone.
 */
#include "document/unify_command.h"

#include "document/score_document.h"
#include "model/area_selection.h"
#include "model/score_model.h"
#include "model/unify_signatures.h"
#include "store/midi_sync.h"
#include "store/store_hooks.h"

namespace document {
namespace {

constexpr int kUndoWholeScore = 32;
constexpr int kMidiProgressText = 256;
constexpr int kRedrawAll = 1;

// The operations inside one undo step with MIDI updates off; the MIDI is made once after.
template <class Run>
bool unifyStep(CEMFDoc& doc, Run run) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m || !m->GetContext()) return false;
    m->CommitControllerEdits(0);
    model::ClearSelection(*m, 0, nullptr);
    // The earlier state is kept so that each way out turns syncing back on only if it was on
    // before.
    const int wasOn = store::EnableMidiSync(0);
    if (!m->BeginUndoStep(kUndoWholeScore)) {
        if (wasOn) store::EnableMidiSync(1);
        return false;
    }
    const int changes = run(*m);
    if (wasOn) store::EnableMidiSync(1);
    if (changes > 0) store::storeHooks().CreateMidiOfScore(*m->GetContext(), 1, kMidiProgressText);
    // The step is closed even when nothing changed; the argument tells the model which case it is.
    m->EndUndoStep(changes > 0 ? 1 : 0);
    if (changes > 0) doc.setModifiedFlag(true);
    doc.updateAllViews(nullptr, kRedrawAll, nullptr);
    return changes > 0;
}

}  // namespace

bool UnifySignatures(CEMFDoc& doc, const UnifyChoice& choice) {
    return unifyStep(doc, [&](model::ScoreModel& m) {
        int changes = 0;
        // The flag is the reverse of the basis: basis 0 passes 1, any other passes 0.
        if (choice.clefs) changes += model::UnifyClefs(m, choice.clefBasis == 0 ? 1 : 0);
        if (choice.keyAndTime) {
            const int flag = choice.keyBasis == 0 ? 1 : 0;
            changes += model::UnifyKeySignatures(m, flag);
            changes += model::UnifyTimeSignatures(m, flag);
        }
        if (choice.emptyRests) changes += model::InsertRestsInEmptyMeasures(m, 1);
        return changes;
    });
}

bool UnifyAfterRecognition(CEMFDoc& doc) {
    return unifyStep(doc, [](model::ScoreModel& m) {
        return model::UnifyKeySignatures(m, 0) + model::UnifyTimeSignatures(m, 0);
    });
}

}  // namespace document
