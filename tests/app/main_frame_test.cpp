// The main window put together: its menus, the bars of the empty workspace, bar commands, the
// reset of the bars, messages of the MIDI clock and what it keeps at closing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "app/app_commands.h"
#include "app/main_frame.h"
#include "app/score_app.h"
#include "app_fakes.h"
#include "framework/playback_document_fake.h"
#include "framework/playback_messages.h"
#include "platform/settings.h"
#include "platform/window_messages.h"
#include "support/fakes.h"
#include "support/golden.h"

namespace app {
namespace {

using namespace app_testing;

class MainFrameTest : public ::testing::Test, protected AppHarness {
protected:
    void SetUp() override {
        dir = testing_support::testTempDir();
        platform::useSettingsFile(QString::fromStdString((dir / "frame.ini").string()));
        app.RegisterDocTemplates();
        ASSERT_TRUE(frame.create());
    }
    void TearDown() override { platform::useSettingsFile(QString::fromStdString((dir / "unused.ini").string())); }
    bool barShown(int id) { return !frame.toolBar(id)->isHidden(); }

    std::filesystem::path dir;
    MainFrame frame{app, subsystems};
};

TEST_F(MainFrameTest, EmptyWorkspaceShowsItsMenusAndBars) {
    QStringList menus;
    for (QAction* a : frame.menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, QStringList({"&File", "&Edit", "&View", "&Options", "&Help"}));
    EXPECT_EQ(frame.barContexts().current(), 0);
    EXPECT_TRUE(barShown(bar::kNavigator));
    EXPECT_TRUE(barShown(bar::kMainToolBar));
    EXPECT_TRUE(barShown(bar::kScoreToolBar));
    EXPECT_TRUE(barShown(bar::kMiniConsole));
    EXPECT_FALSE(barShown(bar::kTextToolBar));
    EXPECT_FALSE(barShown(bar::kImageToolBar));
    EXPECT_FALSE(barShown(bar::kPrintPreviewToolBar));
    // The hidden Select button leaves no doubled separator behind on the main toolbar.
    QString faces;
    for (QAction* a : frame.toolBar(bar::kMainToolBar)->actions())
        if (a->isVisible()) faces += a->isSeparator() ? "|" : "B";
    EXPECT_EQ(faces, "BBB|BBB|B|B");
}

TEST_F(MainFrameTest, BarCommandsToggleAndShowTheirState) {
    EXPECT_EQ(frame.updateCommand(cmd::kViewNavigator).check, 1);
    EXPECT_TRUE(frame.routeCommand(cmd::kViewNavigator));
    EXPECT_FALSE(barShown(bar::kNavigator));
    EXPECT_EQ(frame.updateCommand(cmd::kViewNavigator).check, 0);
    EXPECT_FALSE(frame.updateCommand(cmd::kViewPrintPreviewToolbar).enabled);  // only under print preview
    EXPECT_FALSE(frame.updateCommand(cmd::kPaletteFirst).enabled);             // no palettes yet
    EXPECT_FALSE(frame.updateCommand(cmd::kMiniConsoleFirst).enabled);
    EXPECT_FALSE(frame.updateCommand(cmd::kPanePage).enabled);  // no active view
    EXPECT_TRUE(frame.updateCommand(cmd::kAppAbout).enabled);   // the application's own command
    EXPECT_FALSE(frame.updateCommand(cmd::kFileSave).enabled);  // nobody handles it yet

    frame.routeCommand(cmd::kViewMiniConsole);
    frame.routeCommand(cmd::kResetToolsAndPalettes);
    EXPECT_TRUE(barShown(bar::kNavigator));
    EXPECT_TRUE(barShown(bar::kMiniConsole));
}

TEST_F(MainFrameTest, ClockMessagesReachTheCurrentMidiDocument) {
    testing_support::FakePlaybackDocument doc;
    framework::SetCurrentPlaybackDocument(&doc);
    platform::postWindowMessage(&frame, framework::kMsgEventsTaken);
    QCoreApplication::sendPostedEvents(&frame);
    framework::SetCurrentPlaybackDocument(nullptr);
    EXPECT_EQ(doc.refills, std::vector<int>{1});
}

TEST_F(MainFrameTest, ClosingKeepsTheLayoutAndTheWindowRectangle) {
    frame.setGeometry(100, 80, 700, 500);
    frame.routeCommand(cmd::kViewScoreToolbar);
    QCloseEvent close;
    QCoreApplication::sendEvent(&frame, &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_EQ(platform::GetSettingInt(1011), 1);  // IsToolBarNoView
    platform::Rect r;
    ASSERT_TRUE(platform::GetSettingRect(4, r));
    EXPECT_EQ(r.width(), 700);

    MainFrame next(app, subsystems);
    ASSERT_TRUE(next.create());
    EXPECT_TRUE(next.toolBar(bar::kScoreToolBar)->isHidden());
    EXPECT_EQ(next.geometry().width(), 700);
}

}  // namespace
}  // namespace app
