// What the application offers the rest of the program: the active view and document, the open
// documents by kind, the control bars and status bar of the main window, and the application's
// word of transient state bits. The application installs itself at start-up; until then (and in
// tests) a shell with no window and no documents answers.
#pragma once

#include <QString>
#include <cstdint>

class QKeyEvent;
class QObject;

namespace framework {

class Document;
class DocumentView;
class DocTemplate;

class Shell {
public:
    virtual ~Shell() = default;
    // The active view of the main window's active frame, and its document.
    virtual DocumentView* activeView() const { return nullptr; }
    virtual Document* activeDocument() const { return nullptr; }
    // The main window, which receives the posted window messages of the MIDI clock; null before
    // it exists.
    virtual QObject* mainWindow() const { return nullptr; }
    // A control bar of the main window by id (128 main toolbar, 0xE801 status bar ...), or null.
    virtual QObject* controlBar(int) const { return nullptr; }
    // Open documents of the templates whose kind bit is in the mask.
    virtual int CountDocuments(unsigned) const { return 0; }
    // The first template (in registration order) whose kind bit is in the mask.
    virtual DocTemplate* GetDocTemplate(unsigned) const { return nullptr; }
    // Opens the file, or activates the document that has it open; null when nothing was opened.
    virtual Document* OpenDocumentFile(const QString&) { return nullptr; }
    virtual void addToRecentFileList(const QString&) {}
    // The bar layout of the main window: 0 no document, 1 score, 2 MIDI, 3 image, 4 print preview.
    virtual void switchBarContext(int, bool) {}
    // Views call this when they are activated, with their document kind bit.
    virtual void notifyFrameDocType(unsigned) {}
    // The text of a status-bar pane by id; 0 is the message pane.
    virtual void setStatusText(int, const QString&) {}
    // A key press of another window, offered to the main window's accelerators; true when one of
    // them took it.
    virtual bool translateAccelerator(QKeyEvent*) { return false; }
    // Sends a key press to the active view; true when it was delivered.
    virtual bool sendKeyToActiveView(QKeyEvent*) { return false; }
    // Opens another window of a score document (Window > New Window) and answers its view; null
    // when the document cannot have one more.
    virtual DocumentView* openScoreWindow(Document&) { return nullptr; }

    // The view-kind bit of the active view when it is in the mask, else 0.
    int isActiveViewOfKind(int kindMask) const;
};

Shell& shell();
// Installs the shell (not owned; null restores the empty one) and answers the previous one.
Shell* installShell(Shell* s);

inline void NotifyFrameDocType(unsigned kind) { shell().notifyFrameDocType(kind); }

// The application's word of transient state bits (m_dwStateFlags of the application object),
// through which commands tell a new score document how to fill itself and long operations mark
// what they are doing.
std::uint32_t& AppStateFlags();
namespace state {
inline constexpr std::uint32_t kSrcRecognition = 0x1;
inline constexpr std::uint32_t kSrcMidi = 0x2;
inline constexpr std::uint32_t kOpenPresetType = 0x4;
inline constexpr std::uint32_t kStepDrawing = 0x8;
inline constexpr std::uint32_t kSrcCopy = 0x10;
inline constexpr std::uint32_t kPageSetupBracket = 0x20;
inline constexpr std::uint32_t kTempoMarkOnly = 0x40;
// The Go To dialog's starting field, set by a click in the status bar's page or position pane.
inline constexpr std::uint32_t kGoToFieldPage = 0x200;
inline constexpr std::uint32_t kGoToFieldPosition = 0x300;
inline constexpr std::uint32_t kCdWriterOpen = 0x400;
inline constexpr std::uint32_t kScannerManagerPresent = 0x1000;
inline constexpr std::uint32_t kSrcNone = 0x2000;
inline constexpr std::uint32_t kNoteEditRunning = 0x4000;
inline constexpr std::uint32_t kSrcNiff = 0x8000;
inline constexpr std::uint32_t kRedrawSuspended = 0xA033;
}  // namespace state

}  // namespace framework
