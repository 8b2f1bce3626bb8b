/*
 * Creates and owns the splash window and the main window, and runs the About box with counters
 * gathered from settings and clock. The application object must be set before the main window is
 * made, since it is dereferenced there. Progress windows hold a plain pointer to the main window,
 * so their factory is removed before that window goes.
 */
#include "app/app_ui.h"

#include <QApplication>

#include "app/about_box.h"
#include "app/main_frame.h"
#include "app/progress_window.h"
#include "app/score_app.h"
#include "app/score_recognition.h"
#include "app/splash_window.h"
#include "document/score_document.h"
#include "document/ui/score_frame.h"
#include "platform/app_settings.h"
#include "platform/services.h"
#include "platform/settings.h"

namespace app {
namespace {

constexpr std::uint32_t kSettingsVersionId = 2;  // the version the stored settings were written with
constexpr std::size_t kConversionCountOffset = 6;  // scores made from MIDI files

}  // namespace

AppUi::AppUi(SubsystemServices& services) : m_services(services) {}

AppUi::~AppUi() {
    platform::installProgressWindowFactory({});
}

void AppUi::destroyMainFrame() {
    platform::installProgressWindowFactory({});
    m_frame.reset();
}

void AppUi::showSplash() {
    m_splash = std::make_unique<SplashWindow>();
    m_splash->show();
    // Lets the splash window paint before start-up goes on; clicks and keys stay queued.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void AppUi::closeSplash() {
    if (m_splash) m_splash->close();
    m_splash.reset();
}

FrameWindow* AppUi::createMainFrame() {
    auto frame = std::make_unique<MainFrame>(*m_app, m_services);
    // On failure the local pointer destroys the half-made window and m_frame stays unchanged.
    if (!frame->create()) return nullptr;
    m_frame = std::move(frame);
    MainFrame* f = m_frame.get();
    installProgressWindows(f, [f] { f->updateIdle(); });
    return f;
}

bool AppUi::createScoreFrame(framework::Document& doc) {
    auto* score = dynamic_cast<document::CEMFDoc*>(&doc);
    if (!m_frame || !score) return false;
    framework::View* view = document::CEMFSplitter::createPaneView(*score);
    if (!view) return false;
    m_frame->adoptChildFrame(new document::CEMFFrame(m_frame->mdiArea(), *score, view));
    return true;
}

void AppUi::showAboutBox(int mode) {
    const platform::ProgramSettings& settings = platform::programSettings();
    AboutInfo info;
    info.instanceVersion = platform::GetSettingInt(kSettingsVersionId);
    // Whole seconds only: 1999 ms counts as 1. Without an application object the stored total
    // stands alone.
    const std::uint32_t sinceStart = m_app ? (platform::clock().tickCountMs() - m_app->startTick()) / 1000 : 0;
    info.runningSeconds = settings.application.runningSeconds() + sinceStart;
    info.recognitions = RecognitionCount();
    info.conversions = settings.enfDocument.u16(kConversionCountOffset);
    // Only mode 1 closes by itself.
    AboutBox box(mode == 1, m_frame.get(), info);
    box.exec();
}

}  // namespace app
