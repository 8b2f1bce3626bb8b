// A new score document started from a NIFF file (File > Import): the file named by the pending
// path is imported into the new score, which is named after the file and marked modified, since
// it has never been saved as a score. A file that fails a check shows its message and leaves no
// document. Installed for the program's life over the hooks installed before.
#pragma once

#include <QString>

#include "document/score_document_hooks.h"

namespace app {

class NiffImportDocumentHooks : public document::ScoreDocumentHooks {
public:
    // `pendingPath`: the file to import; emptied once taken.
    NiffImportDocumentHooks(document::ScoreDocumentHooks& next, QString& pendingPath)
        : m_next(next), m_pendingPath(pendingPath) {}
    int ReflowScore(model::ScoreModel& target, model::ScoreEngine& source, model::ReflowScope* scope) override {
        return m_next.ReflowScore(target, source, scope);
    }
    void ComputeCurvePoints(int x0, int y0, int x3, int y3, bool below, int c1[2], int c2[2], bool tie) override {
        m_next.ComputeCurvePoints(x0, y0, x3, y3, below, c1, c2, tie);
    }
    bool AskNewScoreSettings(model::NewScoreSettings& settings) override { return m_next.AskNewScoreSettings(settings); }
    void CreateLinkedMidi(document::CEMFDoc& doc) override { m_next.CreateLinkedMidi(doc); }
    void RemoveLinkedMidi(document::CEMFDoc& doc) override { m_next.RemoveLinkedMidi(doc); }
    void RenameLinkedMidi(document::CEMFDoc& doc) override { m_next.RenameLinkedMidi(doc); }
    bool SaveLinkedMidi(document::CEMFDoc& doc, const QString& path, int fileType) override {
        return m_next.SaveLinkedMidi(doc, path, fileType);
    }
    void StartErrorCheck(document::CEMFDoc& doc) override { m_next.StartErrorCheck(doc); }
    void CommitTextEdit(model::ScoreModel& model) override { m_next.CommitTextEdit(model); }
    bool CheckAllPageImages(document::CEMFDoc& doc) override { return m_next.CheckAllPageImages(doc); }
    bool PageImageFound(document::CEMFDoc& doc, int row) override { return m_next.PageImageFound(doc, row); }
    bool IsLinkedMidiIdle(document::CEMFDoc& doc) override { return m_next.IsLinkedMidiIdle(doc); }
    // A score from a NIFF file; other sources go on down the chain.
    int BuildScoreFromSource(document::CEMFDoc& doc, model::ScoreModel& target, std::uint32_t source) override;

private:
    document::ScoreDocumentHooks& m_next;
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
