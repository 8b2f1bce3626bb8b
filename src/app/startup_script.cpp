/*
 * Drives the program from environment variables. While answers are set, the object stands in for
 * the message boxes and file dialogs, and both take their replies from one queue, so the entries
 * must follow the order in which the boxes and dialogs come up. runEdits leaves clicks and a
 * command to the event loop but makes the score edits before it returns. The object must outlive
 * the click timer, which belongs to qApp and calls back into it.
 */
#include "app/startup_script.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>

#include "app/app_commands.h"
#include "app/score_app.h"
#include "document/enf/enf_files.h"
#include "document/score_document.h"
#include "store/score_levels.h"
#include "model/score_engine.h"
#include "model/score_model.h"
#include "platform/app_settings.h"

namespace app {

StartupScript::StartupScript() {
    if (!qEnvironmentVariableIsSet("QV_SCRIPT_ANSWERS")) return;
    m_answers = qEnvironmentVariable("QV_SCRIPT_ANSWERS").split(u'|');
    m_active = true;
    m_previousBoxes = platform::installMessageBoxes(this);
    m_previousDialogs = framework::installFileDialogs(this);
}

StartupScript::~StartupScript() {
    // Without answers nothing was installed and the previous pointers are still null; installing
    // them would displace the services in use.
    if (!m_active) return;
    platform::installMessageBoxes(m_previousBoxes);
    framework::installFileDialogs(m_previousDialogs);
}

// A used-up queue gives an empty string, which a message box takes as OK and a file dialog as
// cancelled.
QString StartupScript::next() { return m_answers.isEmpty() ? QString() : m_answers.takeFirst(); }

int StartupScript::show(const platform::MessageBoxRequest&) {
    const QString a = next().toLower();
    if (a == u"yes") return platform::kIdYes;
    if (a == u"no") return platform::kIdNo;
    if (a == u"cancel") return platform::kIdCancel;
    return platform::kIdOk;
}

QStringList StartupScript::openFiles(framework::FileDialogRequest& r) {
    const QString path = saveFile(r);
    return path.isEmpty() ? QStringList{} : QStringList{path};
}

QString StartupScript::saveFile(framework::FileDialogRequest&) {
    const QString a = next();
    return a == u"-" ? QString() : a;
}

// Clicks at most one button a call. An entry without a matching button stays first and is tried
// again at the next tick, so one wrong text holds up all later clicks.
void StartupScript::clickNext() {
    if (m_clicks.isEmpty()) return;
    // The modal dialog, else the windows of their own that are shown (the progress dialog).
    QWidgetList windows;
    if (QWidget* modal = QApplication::activeModalWidget()) windows << modal;
    else
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow()) windows << w;
    for (QWidget* window : windows)
        for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
            if (b->text() != m_clicks.front() || !b->isEnabled() || !b->isVisible()) continue;
            // Removed before the click: a click that opens a modal dialog runs a nested event
            // loop, where the timer would find the same entry again.
            m_clicks.removeFirst();
            b->click();
            return;
        }
}

void StartupScript::runEdits(ScoreApp& app) {
    if (qEnvironmentVariableIsSet("QV_SCRIPT_CLICKS")) {
        m_clicks = qEnvironmentVariable("QV_SCRIPT_CLICKS").split(u'|');
        auto* timer = new QTimer(qApp);
        timer->callOnTimeout([this] { clickNext(); });
        timer->start(400);
    }
    if (const int command = qEnvironmentVariableIntValue("QV_SCRIPT_COMMAND"); command > 0)
        QTimer::singleShot(0, qApp, [&app, command] { app.onCommand(command); });
    const int edits = qEnvironmentVariableIntValue("QV_SCRIPT_EDITS");
    if (edits <= 0) return;
    platform::EnfDocumentSettings& rule = platform::programSettings().enfDocument;
    rule.setU8(8, 1);
    rule.setU16(2, 5);
    app.onCommand(cmd::kFileNew);
    if (document::CEMFDoc::allDocuments().empty()) return;
    document::CEMFDoc& doc = *document::CEMFDoc::allDocuments().back();
    for (int i = 1; i <= edits; ++i) {
        model::ScoreEngine engine(doc.scoreHeader(), nullptr);
        if (!doc.BeginScoreEdit(&engine)) break;
        store::ScoreContext* working = engine.GetContext();
        std::snprintf(working->title, sizeof working->title, "Scripted edit %d", i);
        doc.EndScoreEdit(&engine, 1, nullptr);
    }
    if (qEnvironmentVariableIsSet("QV_SCRIPT_EXPECTED")) {
        model::ScoreModel& m = *doc.scoreModel();
        document::enf::EnfSideTables side;
        side.textStyles = m.m_TextStyles;
        side.drumSections = doc.drumSections();
        m.ReleaseCursorToLevel(store::kWalkRow, store::kLevelScore);
        document::enf::saveEnfFile(qEnvironmentVariable("QV_SCRIPT_EXPECTED").toStdString(), *m.GetContext(), side);
    }
    if (doc.backup().exists()) std::printf("backup %s\n", doc.backup().file().c_str());
    // Standard output to a pipe is buffered in blocks; the flush lets the parent process read the
    // line while this one still runs.
    std::fflush(stdout);
}

}  // namespace app
