// The score document's whole-score operation commands.
#include "document/operations_ui.h"
#include "document/score_document.h"
#include "document/score_document_hooks.h"
#include "document/transpose_command.h"
#include "model/score_model.h"
#include "platform/app_settings.h"

namespace document {

void OnEditTranspose(CEMFDoc& doc) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m) return;
    // Text still open in the editor is stored first, so the start search and the transposition
    // work on a score that holds it.
    scoreDocumentHooks().CommitTextEdit(*m);
    TransposeChoice choice;
    choice.options.LoadGlobals(platform::programSettings().transpose.bytes());
    const TransposeStart start = FindTransposeStart(*m, 0, -1);
    choice.targetKey = start.currentKey;
    choice.targetClef = start.currentClef;
    if (!operationsUi().AskTranspose(doc, choice)) return;
    // Reached after the dialog is confirmed; on Cancel the remembered options keep their old
    // values, and the key and clef targets are not stored among them here.
    choice.options.StoreGlobals(platform::programSettings().transpose.bytes());
    TransposeScore(doc, choice);
}

void OnEditErrorCheck(CEMFDoc& doc) {
    if (!doc.scoreModel()) return;
    scoreDocumentHooks().StartErrorCheck(doc);
}

}  // namespace document
