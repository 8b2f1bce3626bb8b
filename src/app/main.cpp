// The program's entry point: one instance per user, then start-up, the event loop and shut-down.
//
// Environment settings for measuring and checking start-up (not for users):
//   QV_QUIT_WHEN_SHOWN=1    ends the process as soon as the main window is shown, without the
//                           shut-down (the start-up benchmark times the process);
//   QV_SCREENSHOT=<file>    saves a picture of the screen once the main window has settled.
#include <unistd.h>

#include <QDir>
#include <cstdio>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "app/app_ui.h"
#include "app/application.h"
#include "app/check_message_box_dialog.h"
#include "app/qt_services.h"
#include "app/score_app.h"
#include "app/single_instance.h"
#include "app/subsystem_services.h"
#include "midi/timer/timer_layer.h"
#include "midi/ui/midi_document.h"
#include "platform/progress.h"
#include "store/score_header.h"

namespace {

void saveScreenshot(const QString& path) {
    if (QScreen* screen = QGuiApplication::primaryScreen()) screen->grabWindow(0).save(path);
}

}  // namespace

int main(int argc, char** argv) {
    app::Application qapp(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString file = args.size() > 1 ? app::secondInstancePath(args[1], QDir::currentPath()) : QString();

    app::InstanceChannel channel;
    const QString socketPath = app::instanceSocketPath();
    if (channel.claim(socketPath) == app::InstanceChannel::Claim::Running &&
        app::InstanceChannel::handOver(socketPath, file))
        return 0;

    app::QtMessageBoxes messageBoxes;
    app::QtBeeper beeper;
    app::DialogCheckMessageBoxes checkBoxes;
    platform::ScopedMessageBoxes scopedBoxes(messageBoxes);
    platform::ScopedBeeper scopedBeeper(beeper);
    platform::ScopedCheckMessageBoxes scopedCheckBoxes(checkBoxes);

    // The progress dialog puts back the store's current score when an operation ends.
    platform::installCurrentScoreHooks(
        {[] { return reinterpret_cast<std::uintptr_t>(store::GetCurrentScoreHeader()); },
         [](std::uintptr_t h) { store::SetCurrentScoreHeader(reinterpret_cast<store::ScoreHeader*>(h)); }});

    // Playback: the MIDI clock layer bound at start-up, and the MIDI document kind.
    midi::registerTimerLayer();
    midi::registerMidiDocuments();

    app::SubsystemServices subsystems;
    app::AppUi ui(subsystems);
    app::ScoreApp scoreApp(subsystems, ui);
    ui.setApp(&scoreApp);
    QObject::connect(&channel, &app::InstanceChannel::pathHandedOver, &qapp,
                     [&scoreApp](const QString& path) { scoreApp.OnOpenFromSecondInstance(path); });
    qapp.setCriticalErrorHandler([&scoreApp] { scoreApp.OnCriticalError(); });

    const bool quitWhenShown = qEnvironmentVariableIntValue("QV_QUIT_WHEN_SHOWN") != 0;
    const QString screenshot = qEnvironmentVariable("QV_SCREENSHOT");
    bool quitRequested = false;
    scoreApp.setMainWindowShownHook([quitWhenShown, screenshot, &quitRequested] {
        if (!screenshot.isEmpty())
            QTimer::singleShot(1500, qApp, [screenshot, quitWhenShown, &quitRequested] {
                saveScreenshot(screenshot);
                if (!quitWhenShown) return;
                // May run inside a dialog started at the end of start-up, which this ends too.
                quitRequested = true;
                QCoreApplication::exit(0);
            });
        if (quitWhenShown && screenshot.isEmpty()) {
            std::fflush(nullptr);
            ::_exit(0);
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
