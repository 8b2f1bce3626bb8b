// What the application object needs of its main window, so that the start-up, the open rules and
// the services can run against a stand-in in tests.
#pragma once

#include <QString>

class QKeyEvent;
class QObject;

namespace framework {
class Document;
class DocumentView;
}

namespace app {

class FrameWindow {
public:
    virtual ~FrameWindow() = default;
    // The window that receives posted messages.
    virtual QObject* windowObject() = 0;
    virtual framework::DocumentView* activeView() const = 0;
    virtual QObject* controlBar(int id) const = 0;
    virtual void switchBarContext(int context, bool force) = 0;
    virtual void setDocType(unsigned kind) = 0;
    virtual void setStatusText(int paneId, const QString& text) = 0;
    // Shows the window (start-up step 18).
    virtual void showWindow() = 0;
    // Restores the window when minimised and brings it to the front.
    virtual void bringToFront() = 0;
    // The recent-file list changed.
    virtual void recentFilesChanged() = 0;
    // Closes the window, which ends the program.
    virtual void closeWindow() = 0;
    virtual bool translateAccelerator(QKeyEvent* e) = 0;
    virtual bool sendKeyToActiveView(QKeyEvent* e) = 0;
    virtual framework::DocumentView* openScoreWindow(framework::Document&) { return nullptr; }
};

// What start-up shows besides the main window.
class StartupUi {
public:
    virtual ~StartupUi() = default;
    virtual void showSplash() = 0;
    virtual void closeSplash() = 0;
    // Creates the main window (hidden); null when that fails.
    virtual FrameWindow* createMainFrame() = 0;
    // The About box, modal; `mode` 1 at start-up (it may close itself), 0 from the Help menu.
    virtual void showAboutBox(int mode) = 0;
    // Makes the (hidden) frame with its view for a score document; without a main window a
    // document goes without one.
    virtual bool createScoreFrame(framework::Document&) { return true; }
};

}  // namespace app
