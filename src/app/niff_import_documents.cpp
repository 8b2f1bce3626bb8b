#include "app/niff_import_documents.h"

#include <QFileInfo>
#include <utility>

#include "document/score_document.h"
#include "niff/niff_importer.h"
#include "platform/file_names.h"
#include "platform/services.h"

namespace app {

int NiffImportScoreSource::BuildScore(document::CEMFDoc& doc, model::ScoreModel& target) {
    const QString path = std::exchange(m_pendingPath, QString());
    if (path.isEmpty()) return 0;
    std::string message, skipped;
    if (!niff::ImportNiffDocument(target, platform::fileNameBytes(path), &message, &skipped)) {
        // The user who cancelled knows.
        if (!message.empty()) platform::MessageBoxText(QString::fromStdString(message), platform::MessageIcon::Information);
        return 0;
    }
    // The score opens with what could be read; the user learns what it lacks.
    if (!skipped.empty()) platform::MessageBoxText(QString::fromStdString(skipped), platform::MessageIcon::Warning);
    doc.setTitle(QFileInfo(path).completeBaseName());
    doc.setModifiedFlag(true);
    return 1;
}

}  // namespace app
