// The dialogs that the score view opens through its hooks, installed for the run: the property
// dialogs of Properties mode.
#pragma once

#include "view/symbol_properties.h"

namespace app {

class QtSymbolPropertyDialogs : public view::SymbolPropertyDialogs {
public:
    view::ClickResult Edit(view::PropertyKind kind, model::ScoreModel& model, int offset) override;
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
};

}  // namespace app
