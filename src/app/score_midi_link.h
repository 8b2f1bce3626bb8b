// The score documents' side of the score link: each score document gets its hidden MIDI document
// when its score is read or made, renames it with itself, exports it as a MIDI file and removes
// it with its score. The store's MIDI calls go to the score-to-MIDI side as well. Installed for
// the program's life over the hooks installed before.
#pragma once

#include <memory>

#include "conversion/midi_to_score/conversion_progress.h"
#include "conversion/midi_to_score/options_dialog_state.h"
#include "conversion/score_to_midi/score_midi_hooks.h"
#include "document/score_document_hooks.h"

namespace midi {
class MidiDocument;
}

namespace app {

class ScoreMidiDocumentHooks : public document::ScoreDocumentHooks {
public:
    explicit ScoreMidiDocumentHooks(document::ScoreDocumentHooks& next) : m_next(next) {}
    int ReflowScore(model::ScoreModel& target, model::ScoreEngine& source, model::ReflowScope* scope) override {
        return m_next.ReflowScore(target, source, scope);
    }
    void ComputeCurvePoints(int x0, int y0, int x3, int y3, bool below, int c1[2], int c2[2], bool tie) override {
        m_next.ComputeCurvePoints(x0, y0, x3, y3, below, c1, c2, tie);
    }
    bool AskNewScoreSettings(model::NewScoreSettings& settings) override { return m_next.AskNewScoreSettings(settings); }
    void CreateLinkedMidi(document::CEMFDoc& doc) override;
    void RemoveLinkedMidi(document::CEMFDoc& doc) override;
    void RenameLinkedMidi(document::CEMFDoc& doc) override;
    bool SaveLinkedMidi(document::CEMFDoc& doc, const QString& path, int fileType) override;
    void CommitTextEdit(model::ScoreModel& model) override { m_next.CommitTextEdit(model); }
    bool CheckAllPageImages(document::CEMFDoc& doc) override { return m_next.CheckAllPageImages(doc); }
    bool PageImageFound(document::CEMFDoc& doc, int row) override { return m_next.PageImageFound(doc, row); }
    bool IsLinkedMidiIdle(document::CEMFDoc& doc) override;
    // A score from MIDI converts the active MIDI document; other sources go on down the chain.
    int BuildScoreFromSource(document::CEMFDoc& doc, model::ScoreModel& target, std::uint32_t source) override;

protected:
    // The MIDI document to convert: the active one (the new score's window does not exist yet).
    virtual midi::MidiDocument* SourceDocument();
    // The options dialog; false when the user cancelled.
    virtual bool AskOptions(conversion::midi_to_score::OptionsDialogState& state);
    // The cancellable progress dialog the conversion runs under.
    virtual std::unique_ptr<conversion::midi_to_score::ConversionProgress> MakeProgress();
    // Once the score's window stands: the MIDI file's window closes and Save As asks where the
    // score goes.
    virtual void AfterConversion(midi::MidiDocument& from);

private:
    document::ScoreDocumentHooks& m_next;
};

class ScopedScoreMidiLink {
public:
    ScopedScoreMidiLink();
    ~ScopedScoreMidiLink();
    ScopedScoreMidiLink(const ScopedScoreMidiLink&) = delete;
    ScopedScoreMidiLink& operator=(const ScopedScoreMidiLink&) = delete;

private:
    conversion::ScopedScoreMidiHooks m_storeHooks;
    document::ScoreDocumentHooks* m_previous;
    ScoreMidiDocumentHooks m_documentHooks;
};

}  // namespace app
