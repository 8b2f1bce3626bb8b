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

namespace framework {
class Document;
}

namespace app {

// The MIDI document View > Convert MIDI to ENF converts, named by the command before windows close
// or open (the active window then changes), held for the command's run.
class ScopedConversionSource {
public:
    explicit ScopedConversionSource(framework::Document* source);
    ~ScopedConversionSource();
    ScopedConversionSource(const ScopedConversionSource&) = delete;
    ScopedConversionSource& operator=(const ScopedConversionSource&) = delete;
    static framework::Document* current();

private:
    framework::Document* m_previous;
};

class ScoreMidiDocumentHooks : public document::ForwardingScoreDocumentHooks {
public:
    explicit ScoreMidiDocumentHooks(document::ScoreDocumentHooks& next) : ForwardingScoreDocumentHooks(next) {}
    void CreateLinkedMidi(document::CEMFDoc& doc) override;
    void RemoveLinkedMidi(document::CEMFDoc& doc) override;
    void RenameLinkedMidi(document::CEMFDoc& doc) override;
    bool SaveLinkedMidi(document::CEMFDoc& doc, const QString& path, int fileType) override;
    bool IsLinkedMidiIdle(document::CEMFDoc& doc) override;
    // A score from MIDI converts the active MIDI document; other sources go on down the chain.
    int BuildScoreFromSource(document::CEMFDoc& doc, model::ScoreModel& target, std::uint32_t source) override;

protected:
    // The MIDI document to convert: the one the command named, else the active one.
    virtual midi::MidiDocument* SourceDocument();
    // The options dialog; false when the user cancelled.
    virtual bool AskOptions(conversion::midi_to_score::OptionsDialogState& state);
    // The cancellable progress dialog the conversion runs under.
    virtual std::unique_ptr<conversion::midi_to_score::ConversionProgress> MakeProgress();
    // Once the score's window stands: the MIDI file's window closes and Save As asks where the
    // score goes.
    virtual void AfterConversion(midi::MidiDocument& from);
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
