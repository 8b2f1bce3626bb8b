// The program's one answer to what a score document asks of the subsystems built after it
// (document::ScoreDocumentHooks): the linked MIDI document, the page images, the New Document
// dialog and each source a new score can be built from. A part left out answers as a program
// without it would: no MIDI, no images, the default score, no such source.
#pragma once

#include "document/score_document_hooks.h"

namespace app {

class NiffImportScoreSource;
class RecognitionScoreSource;
class ScoreMidiLink;

class ScoreDocumentServices final : public document::ScoreDocumentHooks {
public:
    struct Parts {
        ScoreMidiLink* midiLink = nullptr;  // the hidden MIDI document of each score; scores from MIDI
        bool pageImages = false;            // recognised pages look for their image files
        bool copies = false;                // the System Manager's "Apply to New"
        bool newDocumentDialog = false;     // File > New asks for the score's settings
        RecognitionScoreSource* recognition = nullptr;  // File > Recognize
        NiffImportScoreSource* niffImport = nullptr;    // File > Import
    };

    explicit ScoreDocumentServices(const Parts& parts) : m_parts(parts) {}
    Parts& parts() { return m_parts; }

    int ReflowScore(model::ScoreModel& target, model::ScoreEngine& source, model::ReflowScope* scope) override;
    void ComputeCurvePoints(int x0, int y0, int x3, int y3, bool below, int c1[2], int c2[2], bool tie) override;
    bool AskNewScoreSettings(model::NewScoreSettings& settings, document::NewScoreOptions& options) override;
    void CreateLinkedMidi(document::CEMFDoc& doc) override;
    void RemoveLinkedMidi(document::CEMFDoc& doc) override;
    void RenameLinkedMidi(document::CEMFDoc& doc) override;
    void CommitTextEdit(model::ScoreModel& model) override;
    bool CheckAllPageImages(document::CEMFDoc& doc) override;
    bool PageImageFound(document::CEMFDoc& doc, int row) override;
    bool IsLinkedMidiIdle(document::CEMFDoc& doc) override;
    // The sources are asked in a fixed order: NIFF, recognition, copy, MIDI.
    int BuildScoreFromSource(document::CEMFDoc& doc, model::ScoreModel& target, std::uint32_t source) override;
    int RecognizeIntoDocument(document::CEMFDoc& doc) override;

private:
    Parts m_parts;
};

}  // namespace app
