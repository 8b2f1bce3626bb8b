// The dialogs that the score view and the drawing open through their hooks, installed for the
// run: the property dialogs of Properties mode, the print dialog's parts tab and Step Drawing;
// and the new score document that the System Manager's "Apply to New" makes.
#pragma once

#include "dialogs/navigation/step_drawing_dialog.h"
#include "view/print_parts_choice.h"
#include "view/symbol_properties.h"

namespace dialogs {
class SystemManager;
}
namespace document {
class CEMFDoc;
}
namespace model {
class ScoreModel;
}

namespace app {

// "Apply to New": a new score document holding a copy of `source`'s score with the System
// Manager's choices applied; the source stays as it was.
void OpenSystemManagerCopy(document::CEMFDoc& source, dialogs::SystemManager& manager);

// The score of a new document of the copy source: the score "Apply to New" is copying, read into
// `target`. 1 built, 0 failed.
int BuildSystemManagerCopy(model::ScoreModel& target);

class QtSymbolPropertyDialogs : public view::SymbolPropertyDialogs {
public:
    view::ClickResult Edit(view::PropertyKind kind, model::ScoreModel& model, int offset) override;
};

class QtPrintPartsChoice : public view::PrintPartsChoice {
public:
    QWidget* MakeTab(int scorePartCount, QWidget* parent) override;
    int Choice(const QWidget* tab) const override;
};

class ScopedDialogHooks {
public:
    ScopedDialogHooks();
    ~ScopedDialogHooks();
    ScopedDialogHooks(const ScopedDialogHooks&) = delete;
    ScopedDialogHooks& operator=(const ScopedDialogHooks&) = delete;

private:
    QtSymbolPropertyDialogs m_properties;
    view::SymbolPropertyDialogs* m_previousProperties;
    QtPrintPartsChoice m_printParts;
    view::PrintPartsChoice* m_previousPrintParts;
    dialogs::ScopedStepDrawing m_stepDrawing;
};

}  // namespace app
