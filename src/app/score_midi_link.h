// The score documents' side of the score link: each score document gets its hidden MIDI document
// when its score is read or made, renames it with itself, exports it as a MIDI file and removes
// it with its score; a new score document from MIDI converts a MIDI document. The store's MIDI
// calls go to the score-to-MIDI side for the program's life.
#pragma once

#include <memory>

#include "conversion/midi_to_score/conversion_progress.h"
#include "conversion/midi_to_score/options_dialog_state.h"
#include "conversion/score_to_midi/score_midi_hooks.h"
#include "platform/scoped_install.h"
#include "store/store_hooks.h"

namespace midi {
class MidiDocument;
}

namespace framework {
class Document;
}
namespace document {
class CEMFDoc;
}
namespace model {
class ScoreModel;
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

// What document::ScoreDocumentHooks asks of the linked MIDI document, and the score source
// "from MIDI".
class ScoreMidiLink {
public:
    ScoreMidiLink() = default;
    virtual ~ScoreMidiLink() = default;
    ScoreMidiLink(const ScoreMidiLink&) = delete;
    ScoreMidiLink& operator=(const ScoreMidiLink&) = delete;
    void CreateLinkedMidi(document::CEMFDoc& doc);
    void RemoveLinkedMidi(document::CEMFDoc& doc);
    void RenameLinkedMidi(document::CEMFDoc& doc);
    bool IsLinkedMidiIdle(document::CEMFDoc& doc);
    // Converts the MIDI document the command named, else the active one, into `target` (a new
    // document's empty score): 1 built, 0 failed or cancelled, -1 when there is none.
    int BuildScore(document::CEMFDoc& doc, model::ScoreModel& target);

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

// The store's calls out, in one piece: the score-to-MIDI side, and a new version of a score
// moves its document's score engine after the MIDI link has followed it. Conversion may not know
// documents, so the document's part joins here.
class ScoreStoreHooks final : public conversion::ScoreMidiStoreHooks {
public:
    int RebindContext(store::ScoreContext* from, store::ScoreContext* to) override;
};

// The store's calls go to ScoreStoreHooks, and linked MIDI is made, for the object's life; at its
// end every linked MIDI document left is removed.
class ScopedScoreMidiLink {
public:
    ScopedScoreMidiLink();
    ~ScopedScoreMidiLink();
    ScopedScoreMidiLink(const ScopedScoreMidiLink&) = delete;
    ScopedScoreMidiLink& operator=(const ScopedScoreMidiLink&) = delete;

private:
    ScoreStoreHooks m_hooks;
    platform::ScopedHooks<store::StoreHooks> m_installed{store::installStoreHooks, &m_hooks};
};

}  // namespace app
