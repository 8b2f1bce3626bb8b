// The dialogs that the score view and the drawing open through their hooks, installed for the
// run: the property dialogs of Properties mode, the print dialog's parts tab and Step Drawing;
// and the new score document that the System Manager's "Apply to New" makes.
#pragma once

#include "dialogs/navigation/step_drawing_dialog.h"
#include "document/score_document_hooks.h"
#include "view/print_parts_choice.h"
#include "view/symbol_properties.h"

namespace dialogs {
class SystemManager;
}
namespace document {
class CEMFDoc;
}

namespace app {

// "Apply to New": a new score document holding a copy of `source`'s score with the System
// Manager's choices applied; the source stays as it was.
void OpenSystemManagerCopy(document::CEMFDoc& source, dialogs::SystemManager& manager);

// A new score document of the copy source reads the score being copied; every other call goes on
// down the hooks installed before.
class CopyDocumentHooks : public document::ScoreDocumentHooks {
public:
    explicit CopyDocumentHooks(document::ScoreDocumentHooks& next) : m_next(next) {}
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
    int BuildScoreFromSource(document::CEMFDoc& doc, model::ScoreModel& target, std::uint32_t source) override;

private:
    document::ScoreDocumentHooks& m_next;
};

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
    document::ScoreDocumentHooks* m_previousDocumentHooks;
    CopyDocumentHooks m_copyHooks;
};

}  // namespace app
