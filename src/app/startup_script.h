// Scripted runs of the program for the tests that drive it as a child process (not for users):
//   QV_SCRIPT_ANSWERS="yes|/path/kept.enf|..."  answers message boxes (yes, no, ok, cancel) and
//                                               file dialogs (any other entry; "-" cancels) in
//                                               order, in place of the user;
//   QV_SCRIPT_EDITS=N                           once the main window is shown: a new score, a
//                                               backup after every fifth change, and N structural
//                                               edits; prints "backup <path>" when its backup exists;
//   QV_SCRIPT_EXPECTED=<file>                   the edited score is also written there (the
//                                               document's state and its backup stay as they are);
//   QV_SCRIPT_COMMAND=N                         once the main window is shown: runs command N;
//   QV_SCRIPT_CLICKS="&Add Files...|&Begin..."  clicks these buttons, in order, in the modal
//                                               dialogs that come up (by their texts).
#pragma once

#include <QStringList>
#include <memory>

#include "framework/file_dialogs.h"
#include "platform/services.h"

namespace app {

class ScoreApp;

class StartupScript : public platform::MessageBoxes, public framework::FileDialogs {
public:
    StartupScript();
    ~StartupScript() override;
    bool active() const { return m_active; }
    // Runs the edits of QV_SCRIPT_EDITS, if any.
    void runEdits(ScoreApp& app);

    int show(const platform::MessageBoxRequest& r) override;
    QStringList openFiles(framework::FileDialogRequest& r) override;
    QString saveFile(framework::FileDialogRequest& r) override;

private:
    QString next();
    QStringList m_answers;
    // Clicks the next button of QV_SCRIPT_CLICKS when the modal dialog shown has it.
    void clickNext();
    QStringList m_clicks;
    bool m_active = false;
    platform::MessageBoxes* m_previousBoxes = nullptr;
    framework::FileDialogs* m_previousDialogs = nullptr;
};

}  // namespace app
