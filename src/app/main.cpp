// The program's entry point: one instance per user, then start-up, the event loop and shut-down.
//
// Environment settings for measuring and checking start-up (not for users):
//   QV_QUIT_WHEN_SHOWN=1    ends the process as soon as the main window is shown and painted,
//                           with the command line's document, without the shut-down (the
//                           start-up benchmarks time the process);
//   QV_SCREENSHOT=<file>    saves a picture of the screen once the main window has settled;
//   QV_SCRIPT_ANSWERS, QV_SCRIPT_EDITS   scripted answers and edits (startup_script.h).
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <functional>
#include <utility>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include "app/app_ui.h"
#include "app/application.h"
#include "app/application_context.h"
#include "app/command_line.h"
#include "app/composition_root.h"
#include "app/score_app.h"
#include "app/single_instance.h"
#include "app/startup_script.h"
#include "framework/ui/dialog_titles.h"
#include "platform/file_names.h"
#include "platform/midi_clock.h"

namespace {

// Runs `then` once the main window has been painted. A window's widgets are painted in one
// pass, so a call queued from the first paint event runs when the whole window, the views of its
// documents included, is drawn.
class AfterFirstPaint final : public QObject {
public:
    AfterFirstPaint(QWidget* window, std::function<void()> then) : m_window(window), m_then(std::move(then)) {
        qApp->installEventFilter(this);
    }

private:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (m_then && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            QTimer::singleShot(0, std::exchange(m_then, {}));
            qApp->removeEventFilter(this);
        }
        return false;
    }

    QWidget* m_window;
    std::function<void()> m_then;
};

void saveScreenshot(const QString& path) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(path);
}

// The command line is read before the display is opened, so that --help works without one.
app::CommandLine readCommandLine(int argc, char** argv, QString& program) {
    QStringList raw;
    for (int i = 0; i < argc; ++i) raw << platform::fileNameFromBytes(argv[i]);
    program = QFileInfo(raw.value(0)).fileName();
    return app::parseCommandLine(raw);
}

}  // namespace

int main(int argc, char** argv) {
    QString program;
    const app::CommandLine line = readCommandLine(argc, argv, program);
    switch (line.action) {
    case app::CommandLine::Action::Help: std::fputs(qPrintable(app::usageText(program)), stdout); return 0;
    case app::CommandLine::Action::Version: std::fputs(qPrintable(app::versionText()), stdout); return 0;
    case app::CommandLine::Action::Refused:
        std::fprintf(stderr, "%s: %s\n", qPrintable(program), qPrintable(line.error));
        std::fputs(qPrintable(app::usageText(program)), stderr);
        return 2;
    case app::CommandLine::Action::Run: break;
    }
    app::Application qapp(argc, argv);
    framework::installDialogTitleFitting(qapp);
    const app::ApplicationContext context;  // the run's single objects, in their order
    const QString file = line.file.isEmpty() ? QString() : app::secondInstancePath(line.file, QDir::currentPath());

    app::InstanceChannel channel;
    const QString socketPath = app::instanceSocketPath();
    if (channel.claim(socketPath) == app::InstanceChannel::Claim::Running &&
        app::InstanceChannel::handOver(socketPath, file))
        return 0;

    app::CompositionRoot root(qapp, channel);
    app::StartupScript& script = root.script();
    app::ScoreApp& scoreApp = root.scoreApp();
    app::AppUi& ui = root.ui();

    const bool quitWhenShown = qEnvironmentVariableIntValue("QV_QUIT_WHEN_SHOWN") != 0;
    const QString screenshot = qEnvironmentVariable("QV_SCREENSHOT");
    bool quitRequested = false;
    scoreApp.setMainWindowShownHook([quitWhenShown, screenshot, &quitRequested, &script, &scoreApp] {
        script.runEdits(scoreApp);
        if (!screenshot.isEmpty())
            QTimer::singleShot(1500, qApp, [screenshot, quitWhenShown, &quitRequested] {
                saveScreenshot(screenshot);
                if (!quitWhenShown) return;
                // May run inside a dialog started at the end of start-up, which this ends too.
                quitRequested = true;
                QCoreApplication::exit(0);
            });
        auto* window = qobject_cast<QWidget*>(scoreApp.mainWindow());
        // The synthesiser's sound font loads once the window is up, not on its way.
        if (window) {
            static AfterFirstPaint preload(window, [] { platform::PreloadMidiClock(); });
        } else {
            platform::PreloadMidiClock();
        }
        if (quitWhenShown && screenshot.isEmpty()) {
            if (window) {
                static AfterFirstPaint exitAfterPaint(window, [] {
                    std::fflush(nullptr);
                    ::_exit(0);
                });
                window->update();  // a window painted while the document opened is painted once more
            } else {
                std::fflush(nullptr);
                ::_exit(0);
            }
        }
    });

    if (!scoreApp.InitInstance(file)) {
        scoreApp.ExitInstance();
        ui.destroyMainFrame();
        return 1;
    }
    const int code = quitRequested ? 0 : qapp.exec();
    const int exitCode = scoreApp.ExitInstance();
    ui.destroyMainFrame();
    return code ? code : exitCode;
}
