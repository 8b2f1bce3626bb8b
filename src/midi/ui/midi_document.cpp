#include "midi/ui/midi_document.h"

#include "framework/doc_template.h"
#include "midi/player/midi_player.h"
#include "midi/smf/smf_writer.h"
#include "midi/ui/midi_view.h"
#include "platform/file_names.h"

namespace midi {

MidiDocument::MidiDocument() : m_doc(std::make_unique<CMidDoc>()) {
    using namespace midi_command;
    commands().on(kFileSave, [this] { onSaveDocument(pathName()); }, [this](framework::CommandUpdate& u) {
        u.enable(m_doc->IsModified() && !pathName().isEmpty());
    });
    commands().on(kShuttle, [this] { m_doc->OnShuttle(); },
                  [this](framework::CommandUpdate& u) {
                      u.enable();
                      u.setCheck(m_doc->IsShuttleOn());
                  });
    commands().on(kPlayCommand, [this] { m_doc->TogglePlay(false); });
}

MidiDocument::~MidiDocument() = default;

bool MidiDocument::onNewDocument() { return m_doc->InitNewBody(); }

bool MidiDocument::onOpenDocument(const QString& path) { return m_doc->OpenBody(platform::fileNameBytes(path)); }

bool MidiDocument::onSaveDocument(const QString& path) {
    if (path.isEmpty()) return false;
    SetCurrentMidiDoc(m_doc.get());
    const CMidiSequenceHeader& header = m_doc->GetSequence().GetHeader();
    // The file keeps the format it was read in.
    const int type = header.format == 0 ? kSmfFormat0 : kSmfFormat1;
    if (!WriteMidiFile(m_doc->GetSequence(), platform::fileNameBytes(path), type)) return false;
    m_doc->SetModifiedFlag(false);
    return true;
}

void registerMidiDocuments() {
    framework::registerDocumentFactories(
        framework::kMidiKind, [] { return std::make_unique<MidiDocument>(); },
        [](framework::Document& doc) {
            auto* view = new MidiView(static_cast<MidiDocument&>(doc));
            // Without a main window (a tool, a test) the document stands without a view.
            if (!framework::makeViewFrame(doc, view)) delete view;
            return true;
        });
}

}  // namespace midi
