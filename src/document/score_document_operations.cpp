// The score document's whole-score operation commands.
#include "document/operations_ui.h"
#include "document/score_document.h"
#include "document/score_document_hooks.h"
#include "document/transpose_command.h"
#include "model/score_model.h"
#include "platform/app_settings.h"

namespace document {

void CEMFDoc::OnEditTranspose() {
    if (!m_pScoreModel) return;
    scoreDocumentHooks().CommitTextEdit(*m_pScoreModel);
    TransposeChoice choice;
    choice.options.LoadGlobals(platform::programSettings().transpose.bytes());
    const TransposeStart start = FindTransposeStart(*m_pScoreModel, 0, -1);
    choice.targetKey = start.currentKey;
    choice.targetClef = start.currentClef;
    if (!operationsUi().AskTranspose(*this, choice)) return;
    choice.options.StoreGlobals(platform::programSettings().transpose.bytes());
    TransposeScore(*this, choice);
}

void CEMFDoc::OnEditErrorCheck() {
    if (!m_pScoreModel) return;
    scoreDocumentHooks().StartErrorCheck(*this);
}

}  // namespace document
