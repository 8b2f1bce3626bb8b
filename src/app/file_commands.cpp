/*
 * Carries out the File and Help commands: registerFileCommands binds them to lambdas that call the
 * ScoreApp methods below, and the free functions decide filters, folders and manual paths. New,
 * import and recognition meet in OnFileNew, which makes room, opens an empty path through the
 * score template and then clears the source flags. What the new score is made from therefore
 * travels beside the call, in the bits of AppStateFlags and in m_pendingPath, and has to be set
 * before it. The MIDI conversion opens the template itself under its own flag.
 */
#include "app/file_commands.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include "app/app_commands.h"
#include "app/help_window.h"
#include "app/scan_commands.h"
#include "app/score_app.h"
#include "app/score_midi_link.h"
#include "app/subsystem_services.h"
#include "document/file_formats.h"
#include "document/score_document.h"
#include "framework/document.h"
#include "framework/file_dialogs.h"
#include "framework/shell.h"
#include "platform/app_settings.h"
#include "platform/path_helpers.h"
#include "platform/services.h"
#include "platform/strings.h"

namespace app {
namespace {

using framework::kImageView;
using framework::kMidiView;
using framework::kScoreView;

constexpr std::uint32_t kManualFileId = 1177;
constexpr std::uint32_t kSelectFolderId = 24621;

}  // namespace

// A stored type of 0 counts as nothing remembered and gives the score filter. The index is kept in
// eight bits, so it has to stay within 255.
int OpenFilterIndex(const document::FileFormats& formats) {
    platform::ApplicationSettings& s = platform::programSettings().application;
    const int scores = formats.openFilterOf(framework::kScoreKind);
    std::uint32_t& state = framework::AppStateFlags();
    if (state & framework::state::kOpenPresetType) {
        // Cleared on the first read, so a preset steers one dialog. If presetOpen stored 3, this
        // call returns 3 even over an active image view, and the next one goes by the view again.
        state &= ~framework::state::kOpenPresetType;
        return s.openFileType() ? s.openFileType() : scores;
    }
    if (framework::shell().activeView()) {
        const int index = framework::shell().isActiveViewOfKind(kScoreView)   ? scores
                          : framework::shell().isActiveViewOfKind(kImageView) ? formats.openFilterOf(framework::kImageKind)
                                                                               : formats.openFilterOf(framework::kMidiKind);
        s.setOpenFileType(std::uint8_t(index));
        return index;
    }
    return s.openFileType() ? s.openFileType() : scores;
}

QString OpenFolder() {
    const platform::ProgramSettings& s = platform::programSettings();
    if (framework::shell().isActiveViewOfKind(kImageView)) return s.dirSaveImage;
    if (framework::shell().isActiveViewOfKind(kMidiView)) return s.dirSaveMidi;
    if (framework::shell().isActiveViewOfKind(kScoreView)) return s.dirSaveEmf;
    return {};
}

QString LocalManualPath() {
    const QString path = platform::GetProgramFolder() + platform::loadQString(kManualFileId);
    return IsOpenableManual(path) ? path : QString();
}

bool IsOpenableManual(const QString& path) {
    const QFileInfo info(path);
    // The suffix is what follows the last dot, compared without case: manual.PDF passes,
    // manual.pdf.txt does not, and neither does a folder named x.pdf. The contents are not read.
    return !path.isEmpty() && info.isFile() && info.suffix().compare(u"pdf", Qt::CaseInsensitive) == 0;
}

void ResetWarnings() {
    platform::ApplicationSettings& s = platform::programSettings().application;
    s.setOptionBits(s.optionBits() | platform::option_bits::kResetWarningsMask);
}

void ScoreApp::registerFileCommands() {
    using framework::CommandUpdate;
    commands().on(cmd::kFileNew, [this] { OnFileNew(); });
    commands().on(cmd::kFileOpen, [this] { OnFileOpen(); });
    // The bit and the type have to be in place before OnFileOpen, which reads them through
    // OpenFilterIndex. The two handlers capture this lambda by copy, since the local ends with
    // this function.
    auto presetOpen = [this](int type) {
        framework::AppStateFlags() |= framework::state::kOpenPresetType;
        platform::programSettings().application.setOpenFileType(std::uint8_t(type));
        OnFileOpen();
    };
    commands().on(cmd::kOpenEnf, [this, presetOpen] { presetOpen(m_formats.openFilterOf(framework::kScoreKind)); });
    commands().on(cmd::kOpenImage, [this, presetOpen] { presetOpen(m_formats.openFilterOf(framework::kImageKind)); });
    commands().on(cmd::kFileImport, [this] { OnFileImport(); });
    commands().on(cmd::kRecognize, [this] { OnFileRecognize(); });
    InstallScanCommands(
        commands(),
        [this](const QString& file) {
            // Holds the scanned file only while one of the two calls below runs; it is cleared
            // afterwards, so it cannot reach a later New.
            m_pendingPath = file;
            // An open score in the active window takes the pages as a new score part; otherwise
            // they become a new score.
            if (auto* score = dynamic_cast<document::CEMFDoc*>(activeDocument())) score->RecognizeIntoDocument();
            else OnFileRecognize();
            m_pendingPath.clear();
        },
        [this] { return CloseScoreAndMidiDocuments() != 0; });
    // A score from MIDI converts the active MIDI document.
    commands().on(cmd::kConvertMidiToEnf, [this] { OnConvertMidiToEnf(); }, [this](CommandUpdate& u) { u.enable(isActiveViewOfKind(kMidiView) != 0); });
    commands().on(cmd::kResetWarnings, [] { ResetWarnings(); });
    commands().on(cmd::kCdWriter, [this] { OnFileCdWriter(); });

    commands().on(cmd::kHelpOnline, [] { ShowManual(); });
    commands().on(cmd::kHelpManualOnline, [] { ShowManual(); });
    commands().on(cmd::kHelpIndex, [] { ShowManual(QStringLiteral("index")); });
    commands().on(cmd::kHelpManualPresent, [this] {
        const QString pdf = LocalManualPath();
        // Looked up again at the click: if the PDF has gone, the built-in manual opens even with
        // m_manualPresent set.
        if (m_manualPresent && !pdf.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(pdf));
        else ShowManual();
    });
    commands().on(cmd::kHelpManualLocal, [this] { OnHelpManualLocal(); });
    // The maker's download and update pages have no counterpart here.
    auto hidden = [](CommandUpdate& u) {
        u.enable(false);
        u.visible = false;
    };
    commands().onUpdate(cmd::kHelpDownloads, cmd::kHelpDownloads, hidden);
    commands().onUpdate(cmd::kHelpUpdates, cmd::kHelpUpdates, hidden);
}

framework::Document* ScoreApp::OnFileNew() {
    framework::Document* doc = nullptr;
    if (makeRoomFor(framework::kScoreKind))
        if (framework::DocTemplate* t = GetDocTemplate(framework::kScoreKind)) doc = t->openDocumentFile(QString(), true);
    // Runs also when no room was made or no template was found, so a refused recognition or import
    // leaves no source bit behind for the next New. In those cases the result is null.
    framework::AppStateFlags() &= ~(framework::state::kSrcMidi | framework::state::kSrcRecognition |
                                    framework::state::kSrcNiff | framework::state::kSrcCopy);
    return doc;
}

void ScoreApp::OnConvertMidiToEnf() {
    // The MIDI document is named before any window closes and stays open until the score is made
    // of it; the conversion closes it afterwards.
    framework::Document* source = activeDocument();
    if (!source || !makeRoomFor(framework::kScoreKind, source)) return;
    const ScopedConversionSource held(source);
    // The template is called directly because OnFileNew would call makeRoomFor again without the
    // source to spare. Its clearing of the bits is missed too, so this function clears the one it
    // set.
    framework::AppStateFlags() |= framework::state::kSrcMidi;
    if (framework::DocTemplate* t = GetDocTemplate(framework::kScoreKind)) t->openDocumentFile(QString(), true);
    framework::AppStateFlags() &= ~framework::state::kSrcMidi;
}

void ScoreApp::OnFileOpen() {
    framework::FileDialogRequest r;
    r.defaultExtension = QStringLiteral("enf");
    r.filters = m_formats.openFilters();
    r.multiSelect = true;
    r.filterIndex = OpenFilterIndex(m_formats);
    // The order of the tests matters: the beep sounds only with both keys down, and the folder
    // chooser follows only if it succeeds. A cancelled chooser gives an empty string, so the next
    // line falls back to OpenFolder.
    if (platform::keyboard().isDown(platform::ModifierKey::Shift) &&
        platform::keyboard().isDown(platform::ModifierKey::Control) && platform::beeper().beep(platform::BeepKind::Ok))
        r.folder = QFileDialog::getExistingDirectory(nullptr, platform::loadQString(kSelectFolderId));
    if (r.folder.isEmpty()) r.folder = OpenFolder();
    const QStringList files = framework::fileDialogs().openFiles(r);
    if (files.isEmpty()) return;
    platform::programSettings().application.setOpenFileType(std::uint8_t(r.filterIndex));
    for (const QString& file : files) OpenDocumentFile(file);
}

void ScoreApp::OnFileImport() {
    framework::FileDialogRequest r;
    r.defaultExtension = QStringLiteral("nif");
    r.filters = m_formats.importFilters();
    r.multiSelect = true;
    for (const QString& file : framework::fileDialogs().openFiles(r)) {
        m_pendingPath = file;
        // Set anew for each file, because OnFileNew clears it before it returns.
        framework::AppStateFlags() |= framework::state::kSrcNiff;
        OnFileNew();
    }
}

// Answers 1 when both kinds are closed and 0 when the user cancels or a saveAndCloseAll fails.
// Scores go first, so a 0 at the MIDI step comes after the scores have closed. The linked MIDI
// document is removed only after both steps.
int ScoreApp::CloseScoreAndMidiDocuments() {
    constexpr std::uint32_t kCloseDocumentsId = 28, kScoreAndMidiWordId = 24703;
    if (CountDocuments(framework::kScoreKind | framework::kMidiKind) > 0 || m_services.CountFreeMidiDocs() > 0)
        if (ConfirmCloseDocuments(kCloseDocumentsId, platform::loadQString(kScoreAndMidiWordId)) == platform::kIdCancel)
            return 0;
    for (unsigned kind : {framework::kScoreKind, framework::kMidiKind})
        if (!saveAndCloseAll(kind)) return 0;
    m_services.RemoveLinkedMidiDoc();
    return 1;
}

// The recognised score opens beside the scores that are open, as a new one does: the score being
// worked on stays (only MIDI files, which no score opens beside, are closed, after asking).
void ScoreApp::OnFileRecognize() {
    framework::AppStateFlags() |= framework::state::kSrcRecognition;
    OnFileNew();
}

// The PDF in the program folder wins without a question. A remembered path only sets the dialog's
// starting folder and file name, and a choice that is not an openable PDF ends the command with
// the setting unchanged.
void ScoreApp::OnHelpManualLocal() {
    QString pdf = LocalManualPath();
    if (pdf.isEmpty()) {
        const QString kept = platform::programSettings().dirManual;
        framework::FileDialogRequest r;
        r.defaultExtension = QStringLiteral("pdf");
        r.filters = {QStringLiteral("PDF (*.pdf)")};
        r.folder = kept.isEmpty() ? platform::ProgramFolder() : platform::ExtractFolder(kept, false);
        r.fileName = kept.isEmpty() ? QString() : platform::ExtractFileName(kept);
        const QStringList chosen = framework::fileDialogs().openFiles(r);
        if (chosen.isEmpty() || !IsOpenableManual(chosen.front())) return;
        pdf = chosen.front();
        platform::programSettings().dirManual = pdf;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(pdf));
}

}  // namespace app
