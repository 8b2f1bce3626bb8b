#include "app/niff_import_documents.h"

#include <QFileInfo>
#include <utility>

#include "document/score_document.h"
#include "framework/shell.h"
#include "niff/niff_importer.h"
#include "platform/file_names.h"
#include "platform/services.h"

namespace app {

int NiffImportDocumentHooks::BuildScoreFromSource(document::CEMFDoc& doc, model::ScoreModel& target,
                                                  std::uint32_t source) {
    if (!(source & framework::state::kSrcNiff)) return m_next.BuildScoreFromSource(doc, target, source);
    const QString path = std::exchange(m_pendingPath, QString());
    if (path.isEmpty()) return 0;
    std::string message;
    if (!niff::ImportNiffDocument(target, platform::fileNameBytes(path), &message)) {
        // The user who cancelled knows.
        if (!message.empty()) platform::MessageBoxText(QString::fromStdString(message), platform::MessageIcon::Information);
        return 0;
    }
    doc.setTitle(QFileInfo(path).completeBaseName());
    doc.setModifiedFlag(true);
    return 1;
}

ScopedNiffImportDocuments::ScopedNiffImportDocuments(QString& pendingPath)
    : m_previous(document::installScoreDocumentHooks(nullptr)),
      m_hooks(m_previous ? *m_previous : document::scoreDocumentHooks(), pendingPath) {
    document::installScoreDocumentHooks(&m_hooks);
}

ScopedNiffImportDocuments::~ScopedNiffImportDocuments() { document::installScoreDocumentHooks(m_previous); }

}  // namespace app
