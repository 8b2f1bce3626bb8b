// A new score document started from a NIFF file (File > Import): the file named by the pending
// path is imported into the new score, which is named after the file and marked modified, since
// it has never been saved as a score. A file that fails a check shows its message and leaves no
// document; so does a cancel of the import's progress dialog, without a message. Installed for the program's life over the hooks installed before.
#pragma once

#include <QString>

#include "document/score_document_hooks.h"

namespace app {

class NiffImportDocumentHooks : public document::ForwardingScoreDocumentHooks {
public:
    // `pendingPath`: the file to import; emptied once taken.
    NiffImportDocumentHooks(document::ScoreDocumentHooks& next, QString& pendingPath)
        : ForwardingScoreDocumentHooks(next), m_pendingPath(pendingPath) {}
    // A score from a NIFF file; other sources go on down the chain.
    int BuildScoreFromSource(document::CEMFDoc& doc, model::ScoreModel& target, std::uint32_t source) override;

private:
    QString& m_pendingPath;
};

class ScopedNiffImportDocuments {
public:
    explicit ScopedNiffImportDocuments(QString& pendingPath);
    ~ScopedNiffImportDocuments();
    ScopedNiffImportDocuments(const ScopedNiffImportDocuments&) = delete;
    ScopedNiffImportDocuments& operator=(const ScopedNiffImportDocuments&) = delete;

private:
    document::ScoreDocumentHooks* m_previous;
    NiffImportDocumentHooks m_hooks;
};

}  // namespace app
