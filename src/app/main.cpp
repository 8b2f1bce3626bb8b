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

#include "app/new_document_hooks.h"
#include "app/qt_value_dialogs.h"
#include "app/app_ui.h"
#include "app/application.h"
#include "app/application_context.h"
#include "app/check_message_box_dialog.h"
#include "app/dialog_hooks_install.h"
#include "app/document_dialogs_impl.h"
#include "app/first_paint.h"
#include "app/palette_services.h"
#include "dialogs/operations/operations_dialogs.h"
#include "document/document_hooks_install.h"
#include "framework/ui/dialog_titles.h"
#include "framework/ui/qt_file_dialogs.h"
#include "platform/file_names.h"
#include "platform/midi_clock.h"
#include "platform/ui/gui_keyboard.h"
#include "platform/ui/kept_picture.h"
#include "app/command_line.h"
#include "app/qt_services.h"
#include "app/score_app.h"
#include "app/score_midi_link.h"
#include "app/shell_resources.h"
#include "app/niff_import_documents.h"
#include "app/score_recognition.h"
#include "app/single_instance.h"
#include "app/startup_script.h"
#include "imaging/ui/associate_images_dialog.h"
#include "imaging/ui/image_doc_dialogs.h"
#include "imaging/ui/image_view.h"
#include "imaging/ui/pdf_conversion_dialogs.h"
#include "recognition/score/ui/recognition_dialogs.h"
#include "view/page_images.h"
#include "view/palette_bars.h"
#include "app/subsystem_services.h"
#include "midi/timer/timer_layer.h"
#include "midi/ui/midi_document.h"
#include "platform/progress.h"
#include "store/score_header.h"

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

    app::QtMessageBoxes messageBoxes;
    app::QtBeeper beeper;
    app::DialogCheckMessageBoxes checkBoxes;
    platform::ScopedMessageBoxes scopedBoxes(messageBoxes);
    platform::ScopedBeeper scopedBeeper(beeper);
    platform::GuiKeyboardState keyboard;
    platform::ScopedKeyboard scopedKeyboard(keyboard);
    platform::ScopedCheckMessageBoxes scopedCheckBoxes(checkBoxes);

    // The progress dialog puts back the store's current score when an operation ends.
    platform::installCurrentScoreHooks(
        {[] { return reinterpret_cast<std::uintptr_t>(store::GetCurrentScoreHeader()); },
         [](std::uintptr_t h) { store::SetCurrentScoreHeader(reinterpret_cast<store::ScoreHeader*>(h)); }});

    // Playback: the MIDI clock layer bound at start-up, and the MIDI document kind.
    midi::registerTimerLayer();
    midi::registerMidiDocuments();
    // Page images: the image document kind, its dialogs, and the windows of a PDF conversion.
    imaging::ui::registerImageDocuments();
    recognition::score::RecognitionImageDocUi imageDocUi;
    imaging::ui::installImageDocUi(&imageDocUi);
    imaging::ui::QtPdfConversionUi pdfConversionUi;
    imaging::ui::installPdfConversionUi(&pdfConversionUi);
    imaging::ui::QtAssociateImagesUi associateImagesUi;
    view::installAssociateImagesUi(&associateImagesUi);

    framework::QtFileDialogs fileDialogs;
    framework::installFileDialogs(&fileDialogs);
    app::QtValueDialogs valueDialogs;
    framework::installValueDialogs(&valueDialogs);
    document::ScopedDocumentHooks documentHooks;
    app::ScopedScoreMidiLink scoreMidiLink;  // every score document plays through its hidden MIDI document
    view::ScopedPageImageHooks pageImages;   // recognised pages find their image files again
    dialogs::QtOperationsUi operationsUi;     // the Transpose sheet and the Error Check window
    app::ScopedDocumentDialogs documentDialogs;  // the score window's dialog commands
    app::ScopedDialogHooks dialogHooks;          // Properties mode, print parts, Step Drawing, Apply to New
    app::PaletteSubsystemServices subsystems;
    // The palettes' faces and the toolbar pictures are kept in the cache folder; the checks of
    // kept pictures wait until the main window has been painted, each in an event of its own.
    const auto afterFirstPaint = [](std::function<void()> check) {
        auto post = [check = std::move(check)] { QTimer::singleShot(0, qApp, check); };
        if (app::BeforeFirstPaint())
            app::WhenFirstPainted(std::move(post));
        else
            post();
    };
    view::KeepPaletteFaces(platform::keptPictureFolder(), afterFirstPaint);
    app::KeepCommandIcons(platform::keptPictureFolder(), afterFirstPaint);
    app::StartupScript script;
    app::ScopedNewDocumentDialog newDocumentDialog(script.active());  // File > New asks for the score's settings
    app::AppUi ui(subsystems);
    app::ScoreApp scoreApp(subsystems, ui);
    ui.setApp(&scoreApp);
    app::ScopedRecognitionDocuments recognition(scoreApp.pendingPath());  // File > Recognize
    app::ScopedNiffImportDocuments niffImport(scoreApp.pendingPath());     // File > Import
    QObject::connect(&channel, &app::InstanceChannel::pathHandedOver, &qapp,
                     [&scoreApp](const QString& path) { scoreApp.OnOpenFromSecondInstance(path); });
    qapp.setCriticalErrorHandler([&scoreApp] { scoreApp.OnCriticalError(); });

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
