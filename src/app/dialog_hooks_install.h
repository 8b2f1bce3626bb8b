// The dialogs that the score view and the drawing open through their hooks, installed for the
// run: the property dialogs of Properties mode, the print dialog's parts tab and Step Drawing.
#pragma once

#include "dialogs/navigation/step_drawing_dialog.h"
#include "view/print_parts_choice.h"
#include "view/symbol_properties.h"

namespace app {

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
