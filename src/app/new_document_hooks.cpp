/*
 * Puts the New Document dialog in front of the document hooks for as long as a scoped object
 * lives.
 */
#include "app/new_document_hooks.h"

#include <QApplication>

#include "dialogs/page/new_document_dialog.h"

namespace app {

bool NewDocumentDialogHooks::AskNewScoreSettings(model::NewScoreSettings& settings,
                                                 document::NewScoreOptions& options) {
    options.openingSigns = true;
    return dialogs::RunNewDocumentDialog(settings, QApplication::activeWindow(), &options.insertClefs);
}

// Installing null first hands back the current hooks, which m_hooks needs to forward to, so
// m_previous must stay declared before m_hooks. A scripted run then puts the earlier hooks back at
// once.
ScopedNewDocumentDialog::ScopedNewDocumentDialog(bool scripted)
    : m_previous(document::installScoreDocumentHooks(nullptr)),
      m_hooks(m_previous ? *m_previous : document::scoreDocumentHooks()),
      m_installed(!scripted) {
    document::installScoreDocumentHooks(m_installed ? &m_hooks : m_previous);
}

ScopedNewDocumentDialog::~ScopedNewDocumentDialog() {
    if (m_installed) document::installScoreDocumentHooks(m_previous);
}

}  // namespace app
