/*
 * Passes each request of a score document on to the layout code, a dialog, the page image checks
 * or one of the score sources. The optional subsystems are looked up in m_parts at every call, so
 * a change made through parts() counts from the next request. The pointers there are borrowed and
 * must outlive their use here.
 */
#include "app/score_document_services.h"

#include <QApplication>

#include "app/dialog_hooks_install.h"
#include "app/niff_import_documents.h"
#include "app/score_midi_link.h"
#include "app/score_recognition.h"
#include "dialogs/page/new_document_dialog.h"
#include "framework/shell.h"
#include "model/score_model.h"
#include "view/page_images.h"

namespace app {

int ScoreDocumentServices::ReflowScore(model::ScoreModel& target, model::ScoreEngine& source,
                                       model::ReflowScope* scope) {
    return document::ReflowWithLayout(target, source, scope);
}

void ScoreDocumentServices::ComputeCurvePoints(int x0, int y0, int x3, int y3, bool below, int c1[2], int c2[2],
                                               bool tie) {
    document::LayoutCurvePoints(x0, y0, x3, y3, below, c1, c2, tie);
}

bool ScoreDocumentServices::AskNewScoreSettings(model::NewScoreSettings& settings, document::NewScoreOptions& options) {
    if (!m_parts.newDocumentDialog) {
        document::DefaultNewScoreSettings(settings);
        // The options stay as the caller passed them on this path.
        return true;
    }
    // Set before the dialog runs, so it stays true even when the user cancels.
    options.openingSigns = true;
    return dialogs::RunNewDocumentDialog(settings, QApplication::activeWindow(), &options.insertClefs);
}

void ScoreDocumentServices::CreateLinkedMidi(document::CEMFDoc& doc) {
    if (m_parts.midiLink) m_parts.midiLink->CreateLinkedMidi(doc);
}

void ScoreDocumentServices::RemoveLinkedMidi(document::CEMFDoc& doc) {
    if (m_parts.midiLink) m_parts.midiLink->RemoveLinkedMidi(doc);
}

void ScoreDocumentServices::RenameLinkedMidi(document::CEMFDoc& doc) {
    // The link reads path and title from the document during this call, so the document must
    // already carry its new name.
    if (m_parts.midiLink) m_parts.midiLink->RenameLinkedMidi(doc);
}

void ScoreDocumentServices::CommitTextEdit(model::ScoreModel& model) { model.CommitTextEdit(); }

bool ScoreDocumentServices::CheckAllPageImages(document::CEMFDoc& doc) {
    // Without page images the check passes, whereas PageImageFound answers false.
    return !m_parts.pageImages || view::CheckAllPageImages(doc);
}

bool ScoreDocumentServices::PageImageFound(document::CEMFDoc& doc, int row) {
    return m_parts.pageImages && view::LocatePageImage(doc, row);
}

bool ScoreDocumentServices::IsLinkedMidiIdle(document::CEMFDoc& doc) {
    return !m_parts.midiLink || m_parts.midiLink->IsLinkedMidiIdle(doc);
}

int ScoreDocumentServices::BuildScoreFromSource(document::CEMFDoc& doc, model::ScoreModel& target,
                                                std::uint32_t source) {
    namespace state = framework::state;
    // The source is a bit mask, and a bit whose part is absent falls through: NIFF plus MIDI bits
    // with no niffImport reach midiLink. The first source asked decides, even when it returns 0.
    if (m_parts.niffImport && (source & state::kSrcNiff)) return m_parts.niffImport->BuildScore(doc, target);
    if (m_parts.recognition && (source & state::kSrcRecognition)) return m_parts.recognition->BuildScore(doc, target);
    if (m_parts.copies && (source & state::kSrcCopy)) return BuildSystemManagerCopy(target);
    if (m_parts.midiLink && (source & state::kSrcMidi)) return m_parts.midiLink->BuildScore(doc, target);
    return -1;
}

int ScoreDocumentServices::RecognizeIntoDocument(document::CEMFDoc& doc) {
    // Zero is also the answer of a cancelled or failed recognition.
    return m_parts.recognition ? m_parts.recognition->RecognizeIntoDocument(doc) : 0;
}

}  // namespace app
