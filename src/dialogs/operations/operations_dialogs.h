// The Qt windows of the whole-score operations: the Transpose sheet (Type and Limits pages) and
// the modeless Error Check window. The pages' logic lives in TransposePages, the check in
// model::ErrorCheck; these classes only show them.
#pragma once

#include "document/operations_ui.h"

namespace dialogs {

class ErrorCheckDialog;

class QtOperationsUi : public document::OperationsUi {
public:
    QtOperationsUi();
    ~QtOperationsUi() override;
    bool AskTranspose(document::CEMFDoc& doc, document::TransposeChoice& choice) override;
    void StartErrorCheck(document::CEMFDoc& doc) override;

private:
    document::OperationsUi* m_previous;
};

}  // namespace dialogs
