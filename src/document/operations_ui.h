// The dialogs of the whole-score operations as the score document calls them: the Transpose sheet
// and the modeless Error Check window. The dialogs subsystem installs its implementation; until
// then Transpose is never confirmed and the error check runs without a window (a finding is
// reported in a message box).
#pragma once

#include "document/transpose_command.h"

namespace document {

class CEMFDoc;

class OperationsUi {
public:
    virtual ~OperationsUi() = default;
    // Shows the Transpose sheet over the choices; true on OK with the choices filled.
    virtual bool AskTranspose(CEMFDoc& doc, TransposeChoice& choice);
    // Opens (or activates) the Error Check window on the document and runs the check.
    virtual void StartErrorCheck(CEMFDoc& doc);
};

OperationsUi& operationsUi();
// Installs an implementation (not owned; null restores the default) and answers the previous.
OperationsUi* installOperationsUi(OperationsUi* ui);

// Edit > Transpose and Edit > Error Check of a score document.
inline constexpr int kEditTransposeCommand = 32851;
inline constexpr int kEditErrorCheckCommand = 57351;
void OnEditTranspose(CEMFDoc& doc);
void OnEditErrorCheck(CEMFDoc& doc);

// Every open score document's error-check position back to the start, highlights gone and the
// views redrawn.
void ResetAllErrorChecks();

}  // namespace document
