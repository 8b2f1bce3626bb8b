// The application object: start-up and shut-down in their fixed order, the rules by which a file
// is opened (which template, which open documents must close first), the services the rest of the
// program asks of the application, and the handler that keeps the program alive after an error.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/command_target.h"
#include "framework/doc_template.h"
#include "framework/recent_file_list.h"
#include "framework/shell.h"
#include "platform/app_settings.h"

namespace document {
class FileFormats;
}

namespace app {

class FrameWindow;
class StartupUi;
class SubsystemServices;

// The kind bit of the template that opens a path: that of the format whose File > Open filter
// lists its extension (without regard to case; "enf" 1, "mid" and "rmi" 2), for any other
// extension and a file name without one the image documents' 4. The extension is the text after
// the last '.' of the file name when that '.' is not its first character.
unsigned DocumentKindOfPath(const document::FileFormats& formats, const QString& path);

// The launch counter (a 16-bit word that wraps): counts this launch and says what to show.
struct LaunchCount {
    std::uint16_t value = 0;  // after this launch
    bool milestone = false;   // every 1000th launch: message 57349 with the value
    bool showAbout = false;   // the first launch and every milestone
};
LaunchCount CountLaunch(platform::ApplicationSettings& settings);

class ScoreApp : public framework::Shell, public framework::CommandTarget {
public:
    // `formats` lists what File > Open, File > Import and the score documents' Save As offer; it
    // outlives the application object.
    ScoreApp(SubsystemServices& services, StartupUi& ui, const document::FileFormats& formats);
    ~ScoreApp() override;
    ScoreApp(const ScoreApp&) = delete;
    ScoreApp& operator=(const ScoreApp&) = delete;

    // Start-up; false ends the process before the event loop.
    bool InitInstance(const QString& commandLineFile);
    // Shut-down; answers the exit code.
    int ExitInstance();

    // Opens the file, or activates the document that has it open; null when nothing was opened.
    framework::Document* OpenDocumentFile(const QString& path) override;
    // Asks whether the open documents may close (message `messageId` with `kindWord` as %1), while
    // the question is switched on; answers kIdOk or kIdCancel.
    int ConfirmCloseDocuments(std::uint32_t messageId, const QString& kindWord);
    // The CD writer's callback: opens the score (without the page-image check), writes its linked
    // MIDI to `output` as file type 2 and closes it; 1 when written.
    int CdWriterOpenAndWrite(const QString& score, const QString& output);
    // A second start of the program handed over a path (empty: only come to the front). Paths
    // handed over while one is being opened wait their turn, so their messages come one at a time.
    void OnOpenFromSecondInstance(const QString& path);
    // An exception escaped an event handler: stop the MIDI side, tell the user, carry on.
    void OnCriticalError();

    // The three templates in registration order: score, MIDI, image.
    void RegisterDocTemplates();
    framework::DocTemplate* GetDocTemplate(unsigned kindMask) const override;
    int CountDocuments(unsigned kindMask) const override;
    FrameWindow* mainFrame() const { return m_frame; }
    framework::RecentFileList& recentFiles() { return m_recentFiles; }
    // Read and emptied by the score document when it creates a new document.
    QString& pendingPath() { return m_pendingPath; }
    bool manualPresent() const { return m_manualPresent; }

    void setFontFolders(QStringList folders) { m_fontFolders = std::move(folders); }
    // Called once the main window is shown (the start-up benchmark ends the process there).
    void setMainWindowShownHook(std::function<void()> hook) { m_shownHook = std::move(hook); }

    // framework::Shell
    framework::DocumentView* activeView() const override;
    framework::Document* activeDocument() const override;
    QObject* mainWindow() const override;
    QObject* controlBar(int id) const override;
    void addToRecentFileList(const QString& path) override;
    void switchBarContext(int context, bool force) override;
    void notifyFrameDocType(unsigned kind) override;
    void setStatusText(int paneId, const QString& text) override;
    bool translateAccelerator(QKeyEvent* e) override;
    bool sendKeyToActiveView(QKeyEvent* e) override;
    framework::DocumentView* openScoreWindow(framework::Document& doc) override;
    // The clock's milliseconds when the program started.
    std::uint32_t startTick() const { return m_startTick; }

private:
    // `keep` (a document being converted) stays open.
    bool makeRoomFor(unsigned kind, framework::Document* keep = nullptr);
    bool saveAndCloseAll(unsigned kind, framework::Document* keep = nullptr);
    void onOpenRecentFile(int index);
    // File and Help commands (file_commands.cpp).
    void registerFileCommands();
    framework::Document* OnFileNew();
    // View > Convert MIDI to ENF: a new score made from the active MIDI document.
    void OnConvertMidiToEnf();
    void OnFileOpen();
    void OnFileImport();
    // File > Recognize: a new score recognised from page images the user chooses.
    void OnFileRecognize();
    // 1 when every score and MIDI document is closed; 0 when the user declined or a save failed.
    int CloseScoreAndMidiDocuments();
    void OnHelpManualLocal();
    void OnFileCdWriter();
    void onAppAbout();

    SubsystemServices& m_services;
    StartupUi& m_ui;
    const document::FileFormats& m_formats;
    FrameWindow* m_frame = nullptr;
    std::vector<std::unique_ptr<framework::DocTemplate>> m_templates;
    framework::RecentFileList m_recentFiles;
    std::uint32_t m_startTick;
    QString m_pendingPath;
    bool m_manualPresent = false;
    bool m_started = false;
    bool m_inCriticalError = false;
    QStringList m_pendingHandOvers;
    bool m_openingHandOvers = false;
    QStringList m_fontFolders;
    std::function<void()> m_shownHook;
    framework::Shell* m_previousShell = nullptr;

    // Opens a file named from outside the program (command line, second start): a file that
    // cannot be read gets "Cannot open the file" with its name and the reason.
    framework::Document* openOutsideFile(const QString& path);
    void openHandOvers();
};

}  // namespace app
