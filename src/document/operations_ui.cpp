/*
 * Keeps the one installed set of dialogs, with the base class as fallback, and runs the error
 * check without a window. g_ui is never null, so operationsUi() needs no test.
 */
#include "document/operations_ui.h"

#include "document/score_document.h"
#include "model/operations/error_check.h"
#include "model/score_model.h"
#include "platform/messages.h"

namespace document {
namespace {

OperationsUi g_default;
OperationsUi* g_ui = &g_default;

}  // namespace

bool OperationsUi::AskTranspose(CEMFDoc&, TransposeChoice&) { return false; }

void OperationsUi::StartErrorCheck(CEMFDoc& doc) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m) return;
    model::ErrorCheck check(*m);
    model::ErrorFinding finding;
    // True means the check ended without a finding, so it starts over next time; otherwise the
    // views are redrawn before the finding is told.
    if (check.RunCheck(&finding)) {
        ResetAllErrorChecks();
        platform::showMessageById(model::kErrorCheckFinishedText, platform::MessageIcon::Information);
        return;
    }
    doc.updateAllViews(nullptr, 0, nullptr);
    platform::showMessageById(finding.messageId, platform::MessageIcon::Warning);
}

OperationsUi& operationsUi() { return *g_ui; }

OperationsUi* installOperationsUi(OperationsUi* ui) {
    // The default is answered as null, so passing the answer back in restores the earlier state.
    OperationsUi* previous = g_ui == &g_default ? nullptr : g_ui;
    g_ui = ui ? ui : &g_default;
    return previous;
}

void ResetAllErrorChecks() {
    for (CEMFDoc* doc : CEMFDoc::allDocuments()) {
        if (!doc->scoreModel()) continue;
        model::ErrorCheck(*doc->scoreModel()).Reset();
        doc->updateAllViews(nullptr, 0, nullptr);
    }
}

}  // namespace document
