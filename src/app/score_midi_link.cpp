#include "app/score_midi_link.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "app/app_commands.h"
#include "app/main_frame.h"
#include "conversion/midi_link/midi_link_table.h"
#include "conversion/midi_to_score/conversion_progress.h"
#include "conversion/midi_to_score/interactive_conversion.h"
#include "conversion/midi_to_score/ui/midi_to_score_dialog.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "document/score_document.h"
#include "document/staff_name_fit.h"
#include "framework/doc_template.h"
#include "framework/shell.h"
#include "midi/ui/midi_document.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/progress.h"

namespace app {
namespace {

constexpr std::size_t kConversionCountOffset = 6;  // scores made from MIDI files, in the score settings

// The conversion's stages on the program's progress dialog, with Cancel. The dialog opens at the
// first stage, after the options dialog has closed.
class DialogConversionProgress final : public conversion::midi_to_score::ConversionProgress {
public:
    static constexpr std::uint32_t kFirstStageText = 259;  // "MIDI to ENF converting. Stage 1"
    void beginStage(const std::string& text, int steps) override {
        if (!m_dialog) m_dialog.emplace(kFirstStageText, true);
        platform::SetProgressText(QString::fromStdString(text));
        platform::SetProgressRange(0, std::max(1, steps));
        m_position = 0;
        platform::SetProgressPos(0);
    }
    bool step() override {
        if (!m_dialog) return true;
        return platform::SetProgressPos(++m_position) != 0 && !m_dialog->cancelled();
    }

private:
    std::optional<platform::CProgressDlg> m_dialog;
    int m_position = 0;
};

store::ScoreContext* contextOf(document::CEMFDoc& doc) {
    return doc.scoreModel() ? doc.scoreModel()->GetContext() : nullptr;
}

}  // namespace

void ScoreMidiLink::CreateLinkedMidi(document::CEMFDoc& doc) {
    store::ScoreHeader* header = doc.scoreHeader();
    if (!header) return;
    if (!conversion::FindLinkedMidiDoc(contextOf(doc), header)) conversion::CreateLinkedMidiDoc(header, contextOf(doc));
    RenameLinkedMidi(doc);
}

void ScoreMidiLink::RemoveLinkedMidi(document::CEMFDoc& doc) {
    if (doc.scoreHeader()) conversion::RemoveLinkedMidiDoc(doc.scoreHeader());
}

void ScoreMidiLink::RenameLinkedMidi(document::CEMFDoc& doc) {
    conversion::SetLinkedMidiDocTitle(doc.scoreHeader(), contextOf(doc), doc.pathName().toStdString(),
                                      doc.title().toStdString());
}

bool ScoreMidiLink::IsLinkedMidiIdle(document::CEMFDoc& doc) {
    if (!conversion::HasLinkedMidiDoc(doc.scoreHeader(), contextOf(doc))) return true;
    return conversion::IsLinkedMidiIdle(doc.scoreHeader(), contextOf(doc));
}

int ScoreStoreHooks::RebindContext(store::ScoreContext* from, store::ScoreContext* to) {
    // The MIDI side answers 0, so only the document's answer counts.
    conversion::ScoreMidiStoreHooks::RebindContext(from, to);
    return document::RebindDocumentContext(from, to) != 0;
}

ScopedScoreMidiLink::ScopedScoreMidiLink() {
    conversion::SetLinkedMidiMaker(conversion::CreateLinkedMidiOfScore);
}

// The linked MIDI documents go while the store still calls the MIDI side.
ScopedScoreMidiLink::~ScopedScoreMidiLink() {
    conversion::RemoveAllLinkedMidiDocs();
    conversion::SetLinkedMidiMaker(nullptr);
}

namespace {
framework::Document* g_conversionSource = nullptr;
}

ScopedConversionSource::ScopedConversionSource(framework::Document* source) : m_previous(g_conversionSource) {
    g_conversionSource = source;
}

ScopedConversionSource::~ScopedConversionSource() { g_conversionSource = m_previous; }

framework::Document* ScopedConversionSource::current() { return g_conversionSource; }

midi::MidiDocument* ScoreMidiLink::SourceDocument() {
    framework::Document* named = ScopedConversionSource::current();
    return dynamic_cast<midi::MidiDocument*>(named ? named : framework::shell().activeDocument());
}

bool ScoreMidiLink::AskOptions(conversion::midi_to_score::OptionsDialogState& state) {
    return conversion::midi_to_score::runMidiToScoreDialog(QApplication::activeWindow(), state);
}

std::unique_ptr<conversion::midi_to_score::ConversionProgress> ScoreMidiLink::MakeProgress() {
    return std::make_unique<DialogConversionProgress>();
}

void ScoreMidiLink::AfterConversion(midi::MidiDocument& from) {
    QTimer::singleShot(0, qApp, [from = &from, owner = from.docTemplate()] {
        // Still open only when its template still holds it.
        if (owner) {
            const std::vector<framework::Document*> open = owner->documents();
            if (std::find(open.begin(), open.end(), from) != open.end()) from->onCloseDocument();
        }
        if (auto* frame = dynamic_cast<MainFrame*>(framework::shell().mainWindow())) frame->routeCommand(cmd::kFileSaveAs);
    });
}

int ScoreMidiLink::BuildScore(document::CEMFDoc& doc, model::ScoreModel& target) {
    midi::MidiDocument* from = SourceDocument();
    if (!from) return -1;
    // Unsaved edits of the MIDI document are offered for saving first; Cancel ends here.
    if (from->isModified() && !from->saveModified()) return 0;
    namespace m2s = conversion::midi_to_score;
    const m2s::OptionsAsker ask = [this](m2s::OptionsDialogState& state) { return AskOptions(state); };
    const QString title = QFileInfo(from->title()).completeBaseName();
    const std::unique_ptr<m2s::ConversionProgress> progress = MakeProgress();
    if (!m2s::convertMidiDocument(from->midi(), target, title.toStdString(), ask, progress.get())) return 0;
    document::FitFirstSystemNames(target);
    document::FitLaterSystemNames(target);
    // The About box tells how many scores were made from MIDI files.
    platform::EnfDocumentSettings& counts = platform::programSettings().enfDocument;
    counts.setU16(kConversionCountOffset, std::uint16_t(counts.u16(kConversionCountOffset) + 1));
    // The new score is named after the MIDI file and saved nowhere yet: closing it asks to save.
    const conversion::ScoreName name =
        conversion::MakeScoreNameFromMidi(from->pathName().toStdString(), from->title().toStdString());
    doc.setTitle(QString::fromStdString(name.title));
    doc.setModifiedFlag(true);
    // The MIDI file's changes were offered for saving above.
    AfterConversion(*from);
    return 1;
}

}  // namespace app
