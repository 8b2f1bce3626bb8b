/*
 * Passes the start-up questions about backup copies and temporary files on to the document and
 * store modules.
 */
#include "app/document_services.h"

#include "document/auto_save.h"
#include "framework/shell.h"
#include "platform/app_settings.h"
#include "store/snapshot_files.h"

namespace app {

bool DocumentSubsystemServices::AutoSaveFileExists() { return document::AutoSaveFileExists(); }

QString DocumentSubsystemServices::RecoverAutoSave() {
    QStringList kept = document::RecoverAutoSaves(platform::programSettings().dirSaveEmf);
    if (kept.isEmpty()) return {};
    // With three kept paths, two open here and the third is returned. The empty check above must
    // precede takeLast.
    const QString last = kept.takeLast();
    for (const QString& path : kept) framework::shell().OpenDocumentFile(path);
    return last;
}

void DocumentSubsystemServices::DeleteAutoSaveFile() { document::DeleteAutoSaveFiles(); }

int DocumentSubsystemServices::PurgeTempFiles() { return store::PurgeTempFiles(); }

}  // namespace app
