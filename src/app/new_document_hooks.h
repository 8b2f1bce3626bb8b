// File > New asks the New Document dialog for the settings of the new score; every other call goes
// on down the hooks installed before. A scripted start-up (no one to answer) keeps the hooks'
// default score. Installed for the program's life.
#pragma once

#include "document/score_document_hooks.h"

namespace app {

class NewDocumentDialogHooks : public document::ScoreDocumentHooks {
public:
    explicit NewDocumentDialogHooks(document::ScoreDocumentHooks& next) : m_next(next) {}
    int ReflowScore(model::ScoreModel& target, model::ScoreEngine& source, model::ReflowScope* scope) override {
        return m_next.ReflowScore(target, source, scope);
    }
    void ComputeCurvePoints(int x0, int y0, int x3, int y3, bool below, int c1[2], int c2[2], bool tie) override {
        m_next.ComputeCurvePoints(x0, y0, x3, y3, below, c1, c2, tie);
    }
    bool AskNewScoreSettings(model::NewScoreSettings& settings) override;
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
    int BuildScoreFromSource(document::CEMFDoc& doc, model::ScoreModel& target, std::uint32_t source) override {
        return m_next.BuildScoreFromSource(doc, target, source);
    }

private:
    document::ScoreDocumentHooks& m_next;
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
