/*
 * Connects a MIDI document body to the framework's documents, commands and file dialogs. Play,
 * shuttle and the modified state are handed on to the body. Opening fills the body from a file,
 * and both ways of saving go through write(), which clears the modified state once the file is
 * written. The folder of a file opened, or chosen in the save dialog, is kept as the start folder
 * for the next dialog.
 */
#include "midi/ui/midi_document.h"

#include <QFileInfo>
#include <algorithm>

#include "framework/doc_template.h"
#include "framework/file_dialogs.h"
#include "midi/player/midi_player.h"
#include "midi/smf/smf_writer.h"
#include "midi/ui/midi_view.h"
#include "platform/app_settings.h"
#include "platform/file_names.h"
#include "platform/path_helpers.h"

namespace midi {

MidiDocument::MidiDocument() : m_doc(std::make_unique<CMidDoc>()) {
    using namespace midi_command;
    commands().on(kFileSave, [this] { doSave(pathName(), true); },
                  [this](framework::CommandUpdate& u) { u.enable(m_doc->IsModified()); });
    commands().on(kFileSaveAs, [this] { doSave(QString(), true); });
    commands().on(kShuttle, [this] { m_doc->OnShuttle(); },
                  [this](framework::CommandUpdate& u) {
                      u.enable();
                      u.setCheck(m_doc->IsShuttleOn());
                  });
    commands().on(kPlayCommand, [this] { m_doc->TogglePlay(false); });
}

MidiDocument::~MidiDocument() = default;

bool MidiDocument::onNewDocument() { return m_doc->InitNewBody(); }

bool MidiDocument::onOpenDocument(const QString& path) {
    if (!m_doc->OpenBody(platform::fileNameBytes(path))) return false;
    // The next MIDI file dialog starts where this file was found.
    platform::programSettings().dirSaveMidi = platform::ExtractFolder(path, false);
    return true;
}

// While m_fileType is 0, with no type kept by doSave(), the type comes from the sequence.
int MidiDocument::fileType() const { return m_fileType ? m_fileType : SavedFileType(m_doc->GetSequence()); }

bool MidiDocument::write(const QString& path, int type) {
    if (path.isEmpty()) return false;
    SetCurrentMidiDoc(m_doc.get());
    // The writer replaces a file only once the new one is complete: a failed save leaves nothing
    // half written behind.
    if (!WriteMidiFile(m_doc->GetSequence(), platform::fileNameBytes(path), type)) return false;
    m_doc->SetModifiedFlag(false);
    return true;
}

bool MidiDocument::onSaveDocument(const QString& path) { return write(path, fileType()); }

// The dialog opens when the path is empty, which is how Save As asks for it, or when the existing
// file cannot be written. With `replace` false the file is written but the document keeps its name
// and type. False means cancelled or failed.
bool MidiDocument::doSave(const QString& path, bool replace) {
    QString target = path;
    int type = fileType();
    const QFileInfo existing(path);
    if (target.isEmpty() || (existing.exists() && !existing.isWritable())) {
        // The types in the order of their file types (1 to 4).
        static const QStringList filters = {QStringLiteral("MIDI Format 0 (*.mid)"), QStringLiteral("MIDI Format 1 (*.mid)"),
                                            QStringLiteral("RIFF MIDI Format 0 (*.rmi)"),
                                            QStringLiteral("RIFF MIDI Format 1 (*.rmi)")};
        framework::FileDialogRequest r;
        const QFileInfo named(pathName());
        r.fileName = pathName().isEmpty() ? ProposedMidiFileName(title()) : named.completeBaseName();
        r.defaultExtension = pathName().isEmpty() ? QStringLiteral("mid") : named.suffix();
        r.folder = platform::programSettings().dirSaveMidi;
        r.filters = filters;
        r.filterIndex = type;
        target = framework::fileDialogs().saveFile(r);
        if (target.isEmpty()) return false;
        platform::programSettings().dirSaveMidi = platform::ExtractFolder(target, false);
        // The filter index counts from 1, like the file types; a value outside 1 to 4 is forced
        // into that range.
        type = std::clamp(r.filterIndex, 1, int(filters.size()));
        // A name with a dot anywhere is left as typed: "song" becomes "song.rmi" for a RIFF type,
        // while "song.v2" stays.
        if (QFileInfo(target).fileName().indexOf(u'.') < 0)
            target += type == kRmidFormat0 || type == kRmidFormat1 ? QStringLiteral(".rmi") : QStringLiteral(".mid");
    }
    if (!write(target, type)) return false;
    if (replace) {
        m_fileType = type;
        setPathName(target);
    }
    return true;
}

// Keeps at most eight characters, then cuts at the first one from the set: "Sonata No. 3" gives
// "Sonata N", then "Sonata.mid". When none is found, the cut is the full length.
QString ProposedMidiFileName(const QString& title) {
    QString name = title.left(8);
    const qsizetype cut = std::find_if(name.begin(), name.end(), [](QChar c) { return QStringLiteral(" #%;/\\").contains(c); }) -
                          name.begin();
    name.truncate(cut);
    return name + QStringLiteral(".mid");
}

void registerMidiDocuments() {
    framework::registerDocumentFactories(
        framework::kMidiKind, [] { return std::make_unique<MidiDocument>(); },
        [](framework::Document& doc) {
            // The cast holds because the factory registered with this kind makes a MidiDocument.
            auto* view = new MidiView(static_cast<MidiDocument&>(doc));
            // Without a main window (a tool, a test) the document stands without a view.
            if (!framework::makeViewFrame(doc, view)) delete view;
            return true;
        });
}

}  // namespace midi
