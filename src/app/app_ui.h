// The windows start-up shows: the splash window, the main window and the About box.
#pragma once

#include <memory>

#include "app/frame_window.h"

namespace app {

class MainFrame;
class ScoreApp;
class SplashWindow;
class SubsystemServices;

class AppUi : public StartupUi {
public:
    explicit AppUi(SubsystemServices& services);
    ~AppUi() override;
    void setApp(ScoreApp* app) { m_app = app; }
    MainFrame* mainFrame() const { return m_frame.get(); }
    // After shut-down: the main window goes before the application object it refers to.
    void destroyMainFrame();

    void showSplash() override;
    void closeSplash() override;
    FrameWindow* createMainFrame() override;
    void showAboutBox(int mode) override;
    bool createScoreFrame(framework::Document& doc) override;

private:
    SubsystemServices& m_services;
    ScoreApp* m_app = nullptr;
    std::unique_ptr<SplashWindow> m_splash;
    std::unique_ptr<MainFrame> m_frame;
};

}  // namespace app
