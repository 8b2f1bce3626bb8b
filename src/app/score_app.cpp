/*
 * Starts and stops the program and decides what happens when a file is to be opened. InitInstance
 * loads the settings, passes them to the subsystems, creates the templates and the frame, and only
 * then opens files; ExitInstance undoes this if start-up got far enough to set m_started. Files
 * from the menu go to OpenDocumentFile, while those from the command line or a second start pass a
 * readability check first. OpenDocumentFile looks for an open copy, then lets makeRoomFor close
 * whatever may not stay open. The shell functions at the end pass requests to the frame and
 * tolerate its absence.
 */
#include "app/score_app.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include "app/app_commands.h"
#include "app/console_commands.h"
#include "app/file_type.h"
#include "app/frame_window.h"
#include "app/music_font.h"
#include "app/settings_io.h"
#include "app/subsystem_services.h"
#include "document/file_formats.h"
#include "document/score_document.h"
#include "framework/document.h"
#include "model/music_font.h"
#include "platform/check_message_box.h"
#include "platform/file_names.h"
#include "platform/file_reading.h"
#include "platform/midi_clock.h"
#include "platform/path_helpers.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/strings.h"
#include "view/score_view.h"

namespace app {
namespace {

using framework::DocTemplate;
using framework::Document;
using framework::kImageKind;
using framework::kMidiKind;
using framework::kScoreKind;

constexpr std::uint32_t kRecentFilesSectionId = 46000;
constexpr int kRecentFileCount = 4;
constexpr std::uint32_t kScoreTemplateId = 129;
constexpr std::uint32_t kMidiTemplateId = 20753;
constexpr std::uint32_t kImageTemplateId = 130;
constexpr std::uint32_t kReloadModifiedId = 26;
constexpr std::uint32_t kMidiAloneId = 27;
constexpr std::uint32_t kCloseMidiId = 28;
constexpr std::uint32_t kRecoverId = 36;
constexpr std::uint32_t kUndoFilesRemovedId = 60;
constexpr std::uint32_t kManualFileId = 1177;
constexpr std::uint32_t kCannotOpenFileId = 24830;  // "Cannot open the file \"%1\":\n%2"
constexpr std::uint32_t kCriticalErrorId = 1176;
constexpr std::uint32_t kMilestoneId = 57349;
constexpr int kPurgeReportThreshold = 16;
constexpr std::uint32_t kRecentFilePlaceholderId = 46190;

// Playback options in the word at offset 44 of EnfDocumentSettings.
constexpr std::uint32_t kTrillsUp = 0x01, kLockToTimeSignature = 0x02, kGraceNotesBefore = 0x04, kSwing = 0x40;

// Paths name the same file when they are equal once made absolute and clean (and, for files that
// exist, after resolving links). File names on this system differ by case.
QString canonicalPath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath answers an empty string for a file that does not exist; the cleaned
    // absolute path then serves for the comparison.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

unsigned DocumentKindOfPath(const document::FileFormats& formats, const QString& path) {
    return formats.documentKindOf(path, kImageKind);
}

LaunchCount CountLaunch(platform::ApplicationSettings& settings) {
    LaunchCount r;
    const bool first = settings.launchCounter() == 0;
    // The cast wraps at 16 bits: 0 becomes 1 and counts as the first launch, 999 becomes 1000 and
    // is a milestone, 65535 becomes 0. The launch after that wrap finds 0 again and so shows the
    // About box like a first one.
    r.value = std::uint16_t(settings.launchCounter() + 1);
    settings.setLaunchCounter(r.value);
    r.milestone = r.value != 0 && r.value % 1000 == 0;  // a wrap to 0 is no thousandth launch
    r.showAbout = first || r.milestone;
    return r;
}

ScoreApp::ScoreApp(SubsystemServices& services, StartupUi& ui, const document::FileFormats& formats)
    : m_services(services), m_ui(ui), m_formats(formats), m_recentFiles(kRecentFilesSectionId, kRecentFileCount),
      m_startTick(platform::clock().tickCountMs()) {
    // The earlier shell is remembered so that the destructor can put it back. Objects of this
    // class must therefore be destroyed in the reverse order of their creation.
    m_previousShell = framework::installShell(this);
    framework::AppStateFlags() = 0;
    commands().on(cmd::kAppExit, [this] {
        if (m_frame) m_frame->closeWindow();
    });
    commands().on(cmd::kAppAbout, [this] { onAppAbout(); });
    registerFileCommands();
    commands().onRange(
        cmd::kFileMruFirst, cmd::kFileMruLast, [this](int id) { onOpenRecentFile(id - cmd::kFileMruFirst); },
        [this](framework::CommandUpdate& u) {
            // Command numbers in this range run in step with the list: the first is entry 0, shown
            // with the key 1.
            const int i = u.id - cmd::kFileMruFirst;
            const QStringList& entries = m_recentFiles.entries();
            u.enable(i < entries.size());
            if (i < entries.size()) {
                // The path is filled in last, so a "%1" inside a file name is not taken for a
                // placeholder.
                u.setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(entries[i])));
                u.visible = true;
            } else {
                // The first item stands for the empty list.
                u.visible = i == 0;
                if (i == 0) u.setText(platform::loadQString(kRecentFilePlaceholderId));
            }
        });
}

ScoreApp::~ScoreApp() { framework::installShell(m_previousShell); }

void ScoreApp::RegisterDocTemplates() {
    // A second call does nothing, so no kind gets two templates.
    if (!m_templates.empty()) return;
    view::installScoreView();
    // Only the score template gets functions that create its document and frame. The document
    // factory hands on the address of m_formats, which must therefore outlive the documents.
    m_templates.push_back(std::make_unique<DocTemplate>(
        kScoreKind, kScoreTemplateId, [this] { return std::make_unique<document::CEMFDoc>(&m_formats); },
        [this](Document& doc) { return m_ui.createScoreFrame(doc); }));
    RegisterEnfFileType(kScoreTemplateId, 1, nullptr);
    m_templates.push_back(std::make_unique<DocTemplate>(kMidiKind, kMidiTemplateId));
    m_templates.push_back(std::make_unique<DocTemplate>(kImageKind, kImageTemplateId));
}

bool ScoreApp::InitInstance(const QString& commandLineFile) {
    platform::ProgramSettings& settings = platform::programSettings();
    const QStringList fontFolders = m_fontFolders.isEmpty() ? musicFontFolders() : m_fontFolders;
    // Before the splash draws its text: registering a font file drops every font loaded so far.
    model::RegisterConfiguredMusicFontFile(fontFolders);
    m_ui.showSplash();
    platform::ResetSettingsIfNeeded();
    CheckMusicFontVersion(fontFolders);
    // Must come before LoadSettings, which is given the newest entry; an empty list gives an empty
    // string.
    m_recentFiles.load();
    // The timer library is bound only if the settings loaded. m_started is set after both, so
    // ExitInstance skips its clean-up when either fails.
    if (!LoadSettings(m_recentFiles.entries().value(0), m_services) || !platform::BindTimerLibrary(1)) return false;
    m_started = true;

    // One word holds several switches, each picked out by its mask: 0x42 has lock to time
    // signature (0x02) and swing (0x40) set, and the other two clear.
    const std::uint32_t playback = settings.enfDocument.u32(44);
    m_services.SetLockToTimeSignature(playback & kLockToTimeSignature);
    m_services.SetGraceNoteTiming(playback & kGraceNotesBefore);
    m_services.SetSwing(playback & kSwing);
    m_services.SetTrillDirection(playback & kTrillsUp);
    m_services.SetMidiDocOption(settings.application.option(platform::option_bits::kMidiDocDefault));
    m_services.LoadInstrumentNames(settings.instrNamesFile);
    m_services.CreateDefaultTextStyles();

    RegisterDocTemplates();
    m_frame = m_ui.createMainFrame();
    if (!m_frame) return false;
    // Files handed over by second starts wait until the window is shown and the command line's
    // file is open.
    m_openingHandOvers = true;

    // Stays empty unless the user agrees to the recovery and it yields a path; this decides below
    // which file is opened.
    QString recovered;
    if (m_services.AutoSaveFileExists()) {
        if (platform::MessageBoxById(kRecoverId, platform::MessageIcon::Question, platform::MessageButtons::YesNo) ==
            platform::kIdYes)
            recovered = m_services.RecoverAutoSave();
        else
            m_services.DeleteAutoSaveFile();
    }
    // Up to 16 removed files pass without a word; the message appears from the 17th.
    if (m_services.PurgeTempFiles() > kPurgeReportThreshold)
        platform::MessageBoxById(kUndoFilesRemovedId, platform::MessageIcon::Information);

    if (platform::midiInputDeviceCount() > 0)
        platform::OpenMidiInDevices(platform::GetMidiInDeviceMask());
    else
        settings.application.setMidiOutputSelection(0);

    m_manualPresent = QFileInfo(platform::GetProgramFolder() + platform::loadQString(kManualFileId)).isFile();
    m_ui.closeSplash();
    m_frame->showWindow();
    // Opened once the main window is shown, so that a message about the file stands over it. A
    // file that cannot be opened has been reported; the program stays open.
    if (!recovered.isEmpty())
        OpenDocumentFile(recovered);
    else if (!commandLineFile.isEmpty())
        openOutsideFile(commandLineFile);
    // The flag has held back second starts since the frame was created, because the message boxes
    // above run event loops in which such a request can arrive. It must be cleared before
    // openHandOvers, which returns at once while it is set.
    m_openingHandOvers = false;
    openHandOvers();
    // Runs before the launch is counted, so a hook that ends the process leaves the counter
    // unchanged.
    if (m_shownHook) m_shownHook();

    const LaunchCount launch = CountLaunch(settings.application);
    if (launch.milestone)
        platform::MessageBoxText(platform::formatString(kMilestoneId, QString::number(launch.value)),
                                 platform::MessageIcon::Information);
    if (launch.showAbout) m_ui.showAboutBox(1);
    return true;
}

int ScoreApp::ExitInstance() {
    // Nothing to undo if start-up failed early or this has already run; m_started is cleared at
    // the end, so a second call has no effect.
    if (!m_started) return 0;
    platform::UnbindTimerLibrary();
    m_services.DeleteDefaultTextStyles();
    platform::CloseMidiInDevices();
    m_recentFiles.save();
    SaveSettings(m_startTick);
    m_started = false;
    return 0;
}

DocTemplate* ScoreApp::GetDocTemplate(unsigned kindMask) const {
    // The mask may hold several bits; the first template in registration order that shares one
    // with it wins. Before the templates are registered the answer is null.
    for (const auto& t : m_templates)
        if (t->kind() & kindMask) return t.get();
    return nullptr;
}

int ScoreApp::CountDocuments(unsigned kindMask) const {
    int n = 0;
    for (const auto& t : m_templates)
        if (t->kind() & kindMask) n += t->documentCount();
    return n;
}

int ScoreApp::ConfirmCloseDocuments(std::uint32_t messageId, const QString& kindWord) {
    platform::ApplicationSettings& s = platform::programSettings().application;
    // With the question switched off, the answer is OK without any message, so callers need not
    // look at the option themselves.
    if (!s.option(platform::option_bits::kAskCloseDocuments)) return platform::kIdOk;
    int dontAsk = 0;
    const int answer = platform::ShowCheckMessageBoxText(
        platform::kAppTitleStringId, platform::formatString(messageId, kindWord),
        platform::kDoNotDisplayDialogStringId, platform::kMbOkCancel, &dontAsk);
    s.setOption(platform::option_bits::kAskCloseDocuments, dontAsk == 0);
    return answer;
}

bool ScoreApp::saveAndCloseAll(unsigned kind, Document* keep) {
    DocTemplate* t = GetDocTemplate(kind);
    // Having no template or no documents of this kind counts as success.
    if (!t || t->documentCount() == 0) return true;
    // Two passes on purpose: every modified document is offered for saving before the first one
    // closes. If the user refuses at the third document, the first two are still open.
    for (Document* d : t->documents())
        if (d != keep && !d->saveModified()) return false;
    for (Document* d : t->documents())
        if (d != keep) d->onCloseDocument();
    return true;
}

// Closes what must close before a document of `kind` opens; false when the user refused.
bool ScoreApp::makeRoomFor(unsigned kind, Document* keep) {
    DocTemplate* midiDocs = GetDocTemplate(kMidiKind);
    const std::vector<Document*> midiOpen = midiDocs ? midiDocs->documents() : std::vector<Document*>{};
    // `keep` is taken out of the count: two open MIDI documents, one of them being converted, give
    // 1. A null `keep` matches none.
    const int openMidi = int(midiOpen.size()) - int(std::count(midiOpen.begin(), midiOpen.end(), keep));
    // A MIDI document stands alone: documents of all three kinds must close before it opens.
    if (kind == kMidiKind) {
        if (CountDocuments(framework::kAllKinds) > 0 || m_services.CountFreeMidiDocs() > 0)
            if (ConfirmCloseDocuments(kMidiAloneId, QStringLiteral("MIDI")) == platform::kIdCancel) return false;
        for (unsigned k : {kScoreKind, kMidiKind, kImageKind})
            if (!saveAndCloseAll(k)) return false;
        m_services.RemoveLinkedMidiDoc();
        return true;
    }
    // Linked MIDI views matter only when a score is to open; an image leaves them out of the
    // question.
    const bool linkedViews = kind == kScoreKind && m_services.CountLinkedMidiViews(nullptr) > 0;
    if (openMidi > 0 || linkedViews || (!keep && m_services.CountFreeMidiDocs() > 0))
        if (ConfirmCloseDocuments(kCloseMidiId, QStringLiteral("MIDI")) == platform::kIdCancel) return false;
    // Scores and images are not closed on this path, so several of them can be open together; only
    // MIDI documents other than `keep` must go.
    if (!saveAndCloseAll(kMidiKind, keep)) return false;
    m_services.RemoveLinkedMidiDoc();
    if (kind == kScoreKind)
        if (DocTemplate* scores = GetDocTemplate(kScoreKind))
            for (Document* d : scores->documents()) m_services.CloseLinkedMidiFrames(d);
    return true;
}

Document* ScoreApp::OpenDocumentFile(const QString& path) {
    const unsigned kind = DocumentKindOfPath(m_formats, path);
    DocTemplate* t = GetDocTemplate(kind);
    if (!t) return nullptr;

    const QString wanted = canonicalPath(path);
    for (Document* d : t->documents()) {
        // A document that was never saved has no path and cannot be the file asked for.
        if (d->pathName().isEmpty() || canonicalPath(d->pathName()) != wanted) continue;
        if (d->isModified() &&
            platform::MessageBoxText(platform::formatString(kReloadModifiedId, d->title()),
                                     platform::MessageIcon::Question,
                                     platform::MessageButtons::YesNo) == platform::kIdYes) {
            // Closed without a call to saveModified, since the user chose to reload: the changes
            // are dropped, and the file is read again below. The loop must end here because the
            // document it stands on is gone.
            d->onCloseDocument();
            break;
        }
        // Reached for an unmodified document, or when the user keeps the changes: the open copy
        // comes forward and nothing is read from disk.
        if (!d->views().empty()) d->views().front()->activateFrame();
        if (m_frame) m_frame->bringToFront();
        return d;
    }

    // After a refusal the active document is the answer. While there is one, onOpenRecentFile does
    // not take the refusal for a failure and keeps the entry in its list.
    if (!makeRoomFor(kind)) return activeDocument();
    Document* doc = t->openDocumentFile(path, true);
    if (doc && kind == kScoreKind) m_services.ScoreDocumentOpened(doc);
    // The cast gives null if the frame's object is not a widget, just as when there is no frame.
    if (doc && kind == kMidiKind)
        ShowConsoleOfOpenedMidiFile(doc, m_frame ? qobject_cast<QWidget*>(m_frame->windowObject()) : nullptr);
    return doc;
}

Document* ScoreApp::openOutsideFile(const QString& path) {
    platform::FileLoadFailure failure;
    // Only a test: the file opened here is a temporary that is gone before OpenDocumentFile opens
    // the path itself. On failure the message carries the path and the reason in `failure`.
    if (!platform::openRegularFile(platform::fileNameBytes(path), failure).isOpen()) {
        platform::MessageBoxText(platform::formatString(kCannotOpenFileId, path, QString::fromLocal8Bit(failure.detail)),
                                 platform::MessageIcon::Error);
        return nullptr;
    }
    return OpenDocumentFile(path);
}

void ScoreApp::OnOpenFromSecondInstance(const QString& path) {
    m_pendingHandOvers.push_back(path);
    openHandOvers();
}

void ScoreApp::openHandOvers() {
    // Before the frame exists, or while another call is at work, the paths simply stay in the
    // queue; InitInstance or the running loop takes them up.
    if (!m_frame || m_openingHandOvers) return;
    m_openingHandOvers = true;
    while (!m_pendingHandOvers.isEmpty()) {
        // Taken out of the queue before it is opened, because opening can show a message whose
        // event loop lets another path arrive. If B arrives while A is open in this way, the
        // nested call returns at once and this loop takes B next.
        const QString path = m_pendingHandOvers.takeFirst();
        m_frame->bringToFront();
        if (!path.isEmpty()) openOutsideFile(path);
    }
    m_openingHandOvers = false;
}

void ScoreApp::OnCriticalError() {
    // The message box below runs an event loop in which a further error can occur; the flag keeps
    // a second box from stacking on the first.
    if (m_inCriticalError) return;
    m_inCriticalError = true;
    // Playback and the clock are stopped before the message, so nothing goes on sounding while it
    // waits for an answer.
    m_services.StopAllPlayback();
    if (platform::MidiClockLayer* clock = platform::midiClock()) clock->stopAll();
    platform::MessageBoxById(kCriticalErrorId, platform::MessageIcon::Error);
    m_inCriticalError = false;
}

void ScoreApp::onOpenRecentFile(int index) {
    // value() gives an empty string for an index beyond the list, which ends the call below.
    const QString path = m_recentFiles.entries().value(index);
    if (path.isEmpty()) return;
    // An entry that yields no document is taken off the list, and the frame is told so that it can
    // refresh its display.
    if (!OpenDocumentFile(path)) {
        m_recentFiles.remove(index);
        if (m_frame) m_frame->recentFilesChanged();
    }
}

void ScoreApp::onAppAbout() {
    using platform::ModifierKey;
    // The beep is tried only with Shift and Control both down, and replaces the About box only if
    // it reports success; otherwise the box appears as usual.
    if (platform::keyboard().isDown(ModifierKey::Shift) && platform::keyboard().isDown(ModifierKey::Control) &&
        platform::beeper().beep(platform::BeepKind::Ok))
        return;
    m_ui.showAboutBox(0);
}

// Until InitInstance has created the frame, this and the other functions that forward to it answer
// null or false, or do nothing, so they may be called early.
framework::DocumentView* ScoreApp::activeView() const { return m_frame ? m_frame->activeView() : nullptr; }

Document* ScoreApp::activeDocument() const {
    framework::DocumentView* v = activeView();
    return v ? v->document() : nullptr;
}

QObject* ScoreApp::mainWindow() const { return m_frame ? m_frame->windowObject() : nullptr; }

QObject* ScoreApp::controlBar(int id) const { return m_frame ? m_frame->controlBar(id) : nullptr; }

void ScoreApp::addToRecentFileList(const QString& path) {
    // The list is updated even without a frame; only the notice to the frame is left out.
    m_recentFiles.add(path);
    if (m_frame) m_frame->recentFilesChanged();
}

void ScoreApp::switchBarContext(int context, bool force) {
    if (m_frame) m_frame->switchBarContext(context, force);
}

void ScoreApp::notifyFrameDocType(unsigned kind) {
    if (m_frame) m_frame->setDocType(kind);
}

void ScoreApp::setStatusText(int paneId, const QString& text) {
    if (m_frame) m_frame->setStatusText(paneId, text);
}

bool ScoreApp::translateAccelerator(QKeyEvent* e) { return m_frame && m_frame->translateAccelerator(e); }

bool ScoreApp::sendKeyToActiveView(QKeyEvent* e) { return m_frame && m_frame->sendKeyToActiveView(e); }
framework::DocumentView* ScoreApp::openScoreWindow(framework::Document& doc) {
    return m_frame ? m_frame->openScoreWindow(doc) : nullptr;
}

}  // namespace app
