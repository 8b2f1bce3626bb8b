// File > New asks the New Document dialog for the settings of the new score; every other call goes
// on down the hooks installed before. A scripted start-up (no one to answer) keeps the hooks'
// default score. Installed for the program's life.
#pragma once

#include "document/score_document_hooks.h"

namespace app {

class NewDocumentDialogHooks : public document::ForwardingScoreDocumentHooks {
public:
    explicit NewDocumentDialogHooks(document::ScoreDocumentHooks& next) : ForwardingScoreDocumentHooks(next) {}
    bool AskNewScoreSettings(model::NewScoreSettings& settings, document::NewScoreOptions& options) override;
};

class ScopedNewDocumentDialog {
public:
    // With `scripted` the dialog is not shown.
    explicit ScopedNewDocumentDialog(bool scripted);
    ~ScopedNewDocumentDialog();
    ScopedNewDocumentDialog(const ScopedNewDocumentDialog&) = delete;
    ScopedNewDocumentDialog& operator=(const ScopedNewDocumentDialog&) = delete;

private:
    document::ScoreDocumentHooks* m_previous;
    NewDocumentDialogHooks m_hooks;
    bool m_installed;
};

}  // namespace app
