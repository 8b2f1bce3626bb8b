// The program's main window with a score window in it, driven by keys and commands as a user
// drives it: the accelerators reach the score window, Save As renames the window, the Window menu
// lists the windows, windows open inside the screen, and File > Exit ends the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/app_commands.h"
#include "app/app_ui.h"
#include "app/console_commands.h"
#include "app/help_window.h"
#include "app/main_frame.h"
#include "app/score_app.h"
#include "app/single_instance.h"
#include "app_fakes.h"
#include "conversion/midi_link/midi_link_table.h"
#include "document/formats/standard_formats.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "document/score_document.h"
#include "framework/file_dialogs.h"
#include "framework/shell.h"
#include "framework/ui/child_frame.h"
#include "framework/ui/command_actions.h"
#include "framework/ui/view.h"
#include "midi/document/mid_doc.h"
#include "model/score_model.h"
#include "platform/app_settings.h"
#include "platform/file_names.h"
#include "platform/settings.h"
#include "platform/strings.h"
#include "playback_ui/console/playback_console_dlg.h"
#include "store/undo_history.h"
#include "support/fakes.h"
#include "support/golden.h"

namespace app {
namespace {

using namespace app_testing;

class SaveDialogs : public framework::FileDialogs {
public:
    QString path;
    QStringList offered;  // the filters of the last save dialog
    QStringList openFiles(framework::FileDialogRequest&) override { return {}; }
    QString saveFile(framework::FileDialogRequest& r) override {
        offered = r.filters;
        r.filterIndex = 1;
        return path;
    }
};

class ScoreWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testing_support::testTempDir();
        platform::useSettingsFile(QString::fromStdString((dir / "settings.ini").string()));
        platform::programSettings() = {};
        // Not the first launch, which would show the About box.
        platform::ApplicationSettings stored;
        platform::ResourceDefaults().Load(10, stored.bytes());
        stored.setLaunchCounter(5);
        platform::SetSettingBinary(10, stored.bytes());
        framework::installFileDialogs(&dialogs);
        ui.setApp(&app);
        ASSERT_TRUE(app.InitInstance({}));
        frame = ui.mainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    }
    void TearDown() override {
        for (unsigned kind : {framework::kScoreKind, framework::kMidiKind, framework::kImageKind})
            if (framework::DocTemplate* t = app.GetDocTemplate(kind)) t->closeAllDocuments();
        app.ExitInstance();
        ui.destroyMainFrame();
        framework::installFileDialogs(nullptr);
        platform::useSettingsFile(QString::fromStdString((dir / "unused.ini").string()));
    }

    document::CEMFDoc* newScore() {
        frame->routeCommand(cmd::kFileNew);
        QCoreApplication::processEvents();
        framework::ChildFrame* f = frame->activeChildFrame();
        return f && f->view() ? dynamic_cast<document::CEMFDoc*>(f->view()->document()) : nullptr;
    }
    QWidget* activeView() {
        framework::ChildFrame* f = frame->activeChildFrame();
        return f ? f->view() : nullptr;
    }
    QMenu* menuNamed(const QString& title) {
        for (QAction* a : frame->menuBar()->actions())
            if (a->menu() && a->text() == title) return a->menu();
        return nullptr;
    }

    std::filesystem::path dir;
    testing_support::FakeServices services;
    SaveDialogs dialogs;
    FakeSubsystems subsystems;
    AppUi ui{subsystems};
    const document::FileFormats formats = document::formats::standardFormats();
    ScoreApp app{subsystems, ui, formats};
    MainFrame* frame = nullptr;
};

TEST_F(ScoreWindowTest, TheMainTableKeysReachAScoreWindow) {
    document::CEMFDoc* doc = newScore();
    ASSERT_NE(doc, nullptr);
    QWidget* view = activeView();
    ASSERT_NE(view, nullptr);
    view->setFocus();
    // An edit to take back and bring again: Edit > System > Insert Below.
    frame->routeCommand(32830);
    store::ScoreHeader* header = doc->scoreHeader();
    ASSERT_TRUE(store::CanUndo(header));

    QTest::keyClick(view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(store::CanRedo(header)) << "Ctrl+Z";
    QTest::keyClick(view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_FALSE(store::CanRedo(header)) << "Ctrl+Y";

    dialogs.path = QString::fromStdString((dir / "Etude.enf").string());
    ASSERT_TRUE(doc->isModified());
    QTest::keyClick(view, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(std::filesystem::exists(dir / "Etude.enf")) << "Ctrl+S";
    EXPECT_FALSE(doc->isModified());
    // The new name shows in the window's and the program's titles, and in the Window menu.
    EXPECT_EQ(frame->activeChildFrame()->windowTitle(), "Etude.enf");
    EXPECT_TRUE(frame->windowTitle().contains("Etude.enf")) << frame->windowTitle().toStdString();
    QMenu* windows = menuNamed("&Window");
    ASSERT_NE(windows, nullptr);
    Q_EMIT windows->aboutToShow();
    QStringList listed;
    for (QAction* a : windows->actions())
        if (a->isCheckable() && a->isChecked()) listed << a->text();
    EXPECT_EQ(listed, QStringList{"&1 Etude.enf"});

    // Select All marks the only score part; Del asks the document to delete it, which it refuses.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    services.boxes.shown.clear();
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_FALSE(services.boxes.shown.empty()) << "Del";
    EXPECT_EQ(services.boxes.shown.back().text, platform::loadQString(44));
}

// The graphical controllers coming over the staves (filled or line view) bring the Text and
// Controllers toolbar with them when it is hidden; hidden or in the background they leave it.
TEST_F(ScoreWindowTest, ControllersOverTheStavesShowTheTextAndControllersToolbar) {
    ASSERT_NE(newScore(), nullptr);
    QToolBar* bar = frame->toolBar(bar::kTextToolBar);
    ASSERT_NE(bar, nullptr);
    platform::programSettings().enfView.setU8(104, 0x10);  // velocity, hidden
    for (const auto& [command, shown] : {std::pair{32981, false}, {32982, true}, {32980, false}, {32983, true}}) {
        bar->hide();
        frame->routeCommand(command);
        EXPECT_EQ(bar->isVisibleTo(frame), shown) << command;
    }
    frame->routeCommand(32980);
}

// With Shift and Ctrl held (and the beep given) the console command of a score window rebuilds the
// measures and timing of the score's MIDI instead of showing the console.
TEST_F(ScoreWindowTest, ShiftCtrlConsoleRefreshesTheTimingOfTheScoresMidi) {
    document::CEMFDoc* doc = newScore();
    ASSERT_NE(doc, nullptr);
    store::ScoreContext* ctx = doc->scoreModel()->GetContext();
    ASSERT_EQ(conversion::CreateLinkedMidiDoc(doc->scoreHeader(), ctx), 1);
    ASSERT_EQ(conversion::CreateMidiOfScore(*ctx), 1);
    midi::CMidDoc* midi = conversion::GetLinkedMidiDoc(doc->scoreHeader(), ctx);
    ASSERT_NE(midi, nullptr);
    const int measures = midi->GetMeasureMap().GetCount();
    ASSERT_GT(measures, 0);
    midi->GetMeasureMap().TruncateTo(0);
    midi->SetModifiedFlag(true);
    services.keyboard.shift = services.keyboard.control = true;
    frame->routeCommand(kCmdPlaybackConsole);
    EXPECT_EQ(services.beeper.beeps.size(), 1u);
    EXPECT_EQ(playback_ui::PlaybackConsole(), nullptr) << "no console";
    EXPECT_EQ(midi->GetMeasureMap().GetCount(), measures);
    EXPECT_FALSE(midi->IsModified());
    services.keyboard.shift = false;
    frame->routeCommand(kCmdPlaybackConsole);
    EXPECT_NE(playback_ui::PlaybackConsole(), nullptr) << "Ctrl alone shows it";
    frame->routeCommand(kCmdPlaybackConsole);
    conversion::RemoveAllLinkedMidiDocs();
}

// The program's score documents take their Save As choices from the format table it was given.
TEST_F(ScoreWindowTest, SaveAsOffersTheFormatsOfTheProgram) {
    ASSERT_NE(newScore(), nullptr);
    dialogs.path.clear();  // Cancel
    frame->routeCommand(cmd::kFileSaveAs);
    EXPECT_EQ(dialogs.offered, formats.saveFilters());
    EXPECT_EQ(dialogs.offered.size(), 7);
}

// A name that is not UTF-8 (here Latin-1) names the same file from Save As through a second
// start's hand-over to the open: the bytes are kept, not replaced by the text they would spell.
TEST_F(ScoreWindowTest, AScoreNamedInAnotherEncodingIsSavedAndOpenedAgain) {
    document::CEMFDoc* doc = newScore();
    ASSERT_NE(doc, nullptr);
    const std::string name = (dir / "\xc9tude.enf").string();
    dialogs.path = platform::fileNameFromBytes(name);
    frame->routeCommand(cmd::kFileSaveAs);
    ASSERT_TRUE(std::filesystem::is_regular_file(name));
    app.GetDocTemplate(framework::kScoreKind)->closeAllDocuments();
    ASSERT_EQ(app.CountDocuments(framework::kScoreKind), 0);

    services.boxes.shown.clear();
    const std::optional<QString> handedOver = decodeHandOver(encodeHandOver(platform::fileNameFromBytes(name)));
    ASSERT_TRUE(handedOver);
    app.OnOpenFromSecondInstance(*handedOver);
    QCoreApplication::processEvents();
    EXPECT_EQ(app.CountDocuments(framework::kScoreKind), 1);
    EXPECT_TRUE(services.boxes.shown.empty()) << services.boxes.shown.front().text.toStdString();
}

TEST_F(ScoreWindowTest, FileCloseClosesAWindowOfAnyKind) {
    document::CEMFDoc* doc = newScore();
    ASSERT_NE(doc, nullptr);
    framework::ChildFrame* f = frame->activeChildFrame();
    ASSERT_NE(f, nullptr);
    // The frame's own handler serves documents that have none (MIDI, image).
    QPointer<framework::ChildFrame> alive(f);
    ASSERT_TRUE(f->onCommand(cmd::kFileClose));
    QTest::qWait(50);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(app.CountDocuments(framework::kScoreKind), 0);
}

// A MIDI file's console is the main window's own tool window, which the window system keeps above
// the main window when that is clicked (it dropped behind).
TEST_F(ScoreWindowTest, AMidiFilesConsoleBelongsToTheMainWindow) {
    if (!std::filesystem::exists(std::filesystem::path(QV_SHARED_DIR) / "midi-corpus")) GTEST_SKIP() << "no MIDI corpus";
    ASSERT_NE(openCorpusMidiFile(app), nullptr);
    playback_ui::CPlaybackConsoleDlg* console = playback_ui::PlaybackConsole();
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->parentWidget(), frame);
    EXPECT_TRUE(console->isWindow());
    EXPECT_TRUE(console->isVisible());
    closeMidiFiles(app);
    EXPECT_EQ(playback_ui::PlaybackConsole(), nullptr);
}

// File > Recognize opens the new score beside the score being worked on, as a new score does: it
// neither closes it nor asks to.
TEST_F(ScoreWindowTest, RecognizeKeepsTheScoreBeingWorkedOn) {
    document::CEMFDoc* doc = newScore();
    ASSERT_NE(doc, nullptr);
    services.boxes.shown.clear();
    frame->routeCommand(cmd::kRecognize);
    QCoreApplication::processEvents();
    const auto& open = document::CEMFDoc::allDocuments();
    EXPECT_NE(std::find(open.begin(), open.end(), doc), open.end());
    for (const platform::MessageBoxRequest& box : services.boxes.shown) EXPECT_FALSE(box.text.contains("close")) << box.text.toStdString();
}

TEST_F(ScoreWindowTest, WindowsOpenInsideTheScreen) {
    const QRect screen = frame->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(frame->frameGeometry())) << "main window";
    ASSERT_NE(newScore(), nullptr);
    framework::ChildFrame* f = frame->activeChildFrame();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(frame->mdiArea()->viewport()->rect().contains(f->geometry())) << "score window";
    // New score views start at the stored zoom, 25 % unless the user chose another.
    EXPECT_EQ(platform::programSettings().imageView.u8(1), 6);
}

// Views write the page, position, size and zoom panes by their places 1-4 in the status bar.
TEST_F(ScoreWindowTest, TheStatusPanesShowWhatTheActiveViewWrites) {
    ASSERT_NE(newScore(), nullptr);
    frame->updateIdle();
    const char* texts[] = {"Page 1 / 2", "120,340", "2480\u00D73508", "25%"};
    for (int place = 1; place <= 4; ++place) framework::shell().setStatusText(place, QString::fromUtf8(texts[place - 1]));
    QStringList shown;
    for (QLabel* pane : frame->statusBar()->findChildren<QLabel*>()) shown << pane->text();
    for (const char* text : texts) EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text << " in " << shown.join(" | ").toStdString();
}

TEST_F(ScoreWindowTest, FileExitEndsTheProgramWhileTheManualIsOpen) {
    ShowManual();
    bool ended = false;
    QTimer::singleShot(0, frame, [this] { frame->routeCommand(cmd::kAppExit); });
    QTimer::singleShot(5000, frame, [] { QCoreApplication::exit(1); });
    ended = QApplication::exec() == 0;
    EXPECT_TRUE(ended);
    EXPECT_FALSE(frame->isVisible());
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
}

}  // namespace
}  // namespace app
