// The progress dialog of long operations: one shared window with a text, a bar and, when the
// operation can be cancelled, a Cancel button. Operations run on the UI thread; a cancellable
// dialog pumps the event queue after every position change so the program stays responsive.
//
// Operations nest: an inner BeginProgress (or a scoped CProgressDlg) reuses the outer dialog, and
// its end restores the outer level's text and restarts the bar. Only the user's cancel ends a
// dialog early: it closes at once and every later call answers 0, so an operation that began a
// dialog stops when a call answers 0. An inner scoped dialog never ends the outer one.
//
// The window itself is behind ProgressWindow: the application installs the real one; without it
// a window that shows nothing and never pumps keeps the same state (tests, command-line tools).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QString;

namespace platform {

// What the progress logic needs of its window.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    // Shows the text (UTF-8) in the dialog and copies it to the main window's status bar.
    virtual void showText(const std::string& text) = 0;
    virtual void showBar(int low, int high, int pos) = 0;
    // Runs the queued events once: the dialog's own input, keyboard input and timers reach their
    // windows, mouse input to other windows is dropped, then the idle updates run. May call
    // CancelProgress (the Cancel button).
    virtual void pump() = 0;
    // False once the window is gone (closed by the user or the window system).
    virtual bool isOpen() const = 0;
};

// Makes the window of a new dialog; `cancellable` shows the Cancel button instead of the picture.
using ProgressWindowFactory = std::function<std::unique_ptr<ProgressWindow>(bool cancellable)>;
// Installs the factory (empty restores the headless one) and answers the previous one.
ProgressWindowFactory installProgressWindowFactory(ProgressWindowFactory factory);

// The current score of the store, which handlers run during a pump may change: the last
// EndProgress puts back what was current before it closed the dialog. Installed by the store side.
struct CurrentScoreHooks {
    std::function<std::uintptr_t()> get;
    std::function<void(std::uintptr_t)> set;
};
void installCurrentScoreHooks(CurrentScoreHooks hooks);

// Opens the dialog with the text of string `textId` (count 1), or nests into the open one (count
// + 1, new text, bar 0 of 0-1000, pump). Answers 1, or the pump's result when nesting. After a
// cancel the next BeginProgress opens a fresh dialog.
int BeginProgress(std::uint32_t textId, bool cancellable);
// Ends one level: the bar restarts at 0 of 0-1000 and the outer text returns; the last level closes
// the dialog, showing "Ready" in the status bar. 0 when no dialog is open.
int EndProgress();

// The bar, with the progress control's rules: the range is two 16-bit values; a position is
// clamped to the range; a step beyond the end starts again from the low end. Each answers 0 and
// does nothing without an open dialog. Position changes pump when the dialog is cancellable and
// answer 1 while it stays open, 0 once the user has cancelled.
int SetProgressRange(int low, int high);  // 1
int SetProgressStep(int step);            // the previous step (10 at first)
int SetProgressPos(int pos);
int AdvanceProgress(int delta);
int StepProgress();
int GetProgressPos();
int SetProgressText(std::string_view text);  // UTF-8
int SetProgressText(const QString& text);

// The user's cancel: the dialog closes at once, whatever its nesting.
void CancelProgress();
// True while a dialog is open. Work that must not run inside a long operation (the auto-save)
// waits while this holds.
bool ProgressRunning();

// A dialog level for the lifetime of a scope (the ENF reader and writer).
class CProgressDlg {
public:
    CProgressDlg(std::uint32_t textId, bool cancellable);
    ~CProgressDlg();
    CProgressDlg(const CProgressDlg&) = delete;
    CProgressDlg& operator=(const CProgressDlg&) = delete;
    // Sets the text (null keeps it) and copies it to the status bar.
    void ShowText(const std::string* text);
    // 0 when the user had cancelled the dialog this level nested into.
    int result() const { return m_result; }
    // True once the user has cancelled this level's dialog (also when it nests into another).
    bool cancelled() const;

private:
    std::uint64_t m_generation = 0;
    int m_result = 0;
};

}  // namespace platform
