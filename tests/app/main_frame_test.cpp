// The main window put together: its menus, the bars of the empty workspace, bar commands, the
// reset of the bars, messages of the MIDI clock and what it keeps at closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include <QCoreApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "app/app_commands.h"
#include "app/main_frame.h"
#include "app/score_app.h"
#include "app_fakes.h"
#include "framework/playback_document_fake.h"
#include "framework/playback_messages.h"
#include "app/window_rect.h"
#include "conversion/midi_link/midi_link_table.h"
#include "framework/ui/command_actions.h"
#include "platform/ui/desktop.h"
#include "platform/settings.h"
#include "midi/ui/midi_document.h"
#include "midi/ui/midi_view.h"
#include "framework/ui/child_frame.h"
#include "framework/doc_template.h"
#include "platform/window_messages.h"
#include "playback_ui/console/playback_console_dlg.h"
#include "playback_ui/console/strip_pane.h"
#include "store/score_header.h"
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

QStringList menuTitles(QMenuBar* bar) {
    QStringList titles;
    for (QAction* a : bar->actions()) titles << a->text();
    return titles;
}

// Looks through the menus as opening each one would show them.
QAction* findItem(QMenu* menu, int id) {
    framework::FillMenu(menu);
    for (QAction* a : menu->actions()) {
        if (a->menu())
            if (QAction* hit = findItem(a->menu(), id)) return hit;
        if (!a->menu() && framework::commandIdOf(a) == id) return a;
    }
    return nullptr;
}

QAction* findItem(QMenuBar* bar, int id) {
    for (QAction* a : bar->actions())
        if (QAction* hit = a->menu() ? findItem(a->menu(), id) : nullptr) return hit;
    return nullptr;
}

// Each window kind brings its own menus; one id may carry different captions and prompts in them
// (the image editor's Brush tool and the palettes' Recycle are both 99), and the last window leaves
// the main menu.
TEST_F(MainFrameTest, MenusFollowTheActiveWindowKind) {
    frame.setDocType(framework::kScoreKind);
    EXPECT_EQ(menuTitles(frame.menuBar()),
              QStringList({"&File", "&Edit", "&View", "&Options", "&Playback", "&Window", "&Help"}));
    ASSERT_NE(findItem(frame.menuBar(), 99), nullptr);
    EXPECT_EQ(findItem(frame.menuBar(), 99)->text(), "Rec&ycle");
    EXPECT_EQ(findItem(frame.menuBar(), 99)->statusTip(), "") << "not the Brush tool's prompt";
    ASSERT_NE(findItem(frame.menuBar(), 32851), nullptr);
    EXPECT_EQ(findItem(frame.menuBar(), 32851)->text(), "Tra&nspose...\tCtrl+T");
    EXPECT_NE(findItem(frame.menuBar(), 16384), nullptr) << "the shared Palettes pop-up";

    frame.setDocType(framework::kImageKind);
    EXPECT_EQ(menuTitles(frame.menuBar()), QStringList({"&File", "&Edit", "&View", "&Window", "&Help"}));
    ASSERT_NE(findItem(frame.menuBar(), 99), nullptr);
    EXPECT_EQ(findItem(frame.menuBar(), 99)->text(), "&Brush");
    EXPECT_EQ(findItem(frame.menuBar(), 99)->statusTip(), "Paint on the page");
    EXPECT_EQ(findItem(frame.menuBar(), 32851), nullptr);

    frame.setDocType(framework::kMidiKind);
    EXPECT_TRUE(menuTitles(frame.menuBar()).contains("&Realtime"));

    frame.setDocType(framework::kScoreKind);  // built once, shown again
    EXPECT_EQ(findItem(frame.menuBar(), 99)->text(), "Rec&ycle");
    frame.showMenusFor(0);
    EXPECT_EQ(menuTitles(frame.menuBar()), QStringList({"&File", "&Edit", "&View", "&Options", "&Help"}));
}

// The letter after "&" of every caption in one menu.
QChar accessKey(const QString& caption) {
    const QString text = caption.section(u'\t', 0, 0);
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

void collectClashes(QMenu* menu, QStringList& clashes) {
    std::map<QChar, QStringList> byKey;
    framework::FillMenu(menu);
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        if (a->menu()) collectClashes(a->menu(), clashes);
        if (const QChar k = accessKey(a->text()); !k.isNull()) byKey[k] << a->text().section(u'\t', 0, 0);
    }
    for (const auto& [key, captions] : byKey)
        if (captions.size() > 1) clashes << menu->title() + ": " + captions.join(" / ");
}

// Within one menu no two items share an access letter, except where the captions leave no free
// letter (the score window's Edit and View menus hold more items than their letters allow).
TEST_F(MainFrameTest, AccessLettersAreUniqueWithinAMenu) {
    const QStringList allowed = {
        "&Edit: Edit &Mode / System &Manager...",   "&Edit: S&ystem / Arrange S&ystems...",
        "&View: &Print Preview Toolbar / &Palettes", "&View: &Status Bar / True &scrolling",
        "&View: Zoom &Window / Reset &Warnings",     "&View: &Go To... / Pa&ge Numbers",
        "&View: Show &Active Staff / Show Part N&ames", "&View: Cross-measure &Beams / &Break Barlines",
    };
    for (unsigned kind : {0u, framework::kScoreKind, framework::kMidiKind, framework::kImageKind}) {
        SCOPED_TRACE(kind);
        frame.showMenusFor(kind);
        QStringList clashes;
        for (QAction* a : frame.menuBar()->actions())
            if (a->menu()) collectClashes(a->menu(), clashes);
        for (const QString& c : clashes) EXPECT_TRUE(allowed.contains(c)) << c.toStdString();
    }
}

// A button's tooltip names its command; a shortcut may follow the name but never stands alone.
TEST_F(MainFrameTest, EveryToolbarButtonNamesItsCommand) {
    for (int id : {bar::kMainToolBar, bar::kNavigator, bar::kScoreToolBar, bar::kTextToolBar, bar::kImageToolBar,
                   bar::kPrintPreviewToolBar, bar::kMiniConsole}) {
        for (QAction* a : frame.toolBar(id)->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            const QString name = a->toolTip().section(" (", 0, 0).trimmed();
            EXPECT_FALSE(name.isEmpty()) << "bar " << id << " command " << framework::commandIdOf(a) << " tooltip \""
                                         << a->toolTip().toStdString() << "\"";
        }
    }
    // The Mini Console: its speed slider is a named item of the bar; recording is not offered.
    const QList<QAction*> mini = frame.toolBar(bar::kMiniConsole)->actions();
    const auto shown = [&](int id) {
        return std::any_of(mini.begin(), mini.end(), [id](QAction* a) { return framework::commandIdOf(a) == id && a->isVisible(); });
    };
    EXPECT_TRUE(shown(1175));
    EXPECT_TRUE(shown(1173));
    EXPECT_FALSE(shown(1174));
    const QList<QAction*> mainButtons = frame.toolBar(bar::kMainToolBar)->actions();
    QAction* save = *std::find_if(mainButtons.begin(), mainButtons.end(),
                                  [](QAction* a) { return framework::commandIdOf(a) == cmd::kFileSave; });
    EXPECT_TRUE(save->toolTip().startsWith("Save")) << save->toolTip().toStdString();
}

// A MIDI file on its own plays from its console, which opens with it. Its window is the active
// one, which takes the MIDI menu and keys, but shows nothing (an empty window stood beside the
// console).
// Opens a corpus MIDI file through the real MIDI view and frame; null when the corpus is missing.
midi::MidiView* openMidiFile(ScoreApp& app, MainFrame& frame) {
    if (!openCorpusMidiFile(app)) return nullptr;
    return dynamic_cast<midi::MidiView*>(frame.activeView());
}

TEST_F(MainFrameTest, AMidiFileOpensWithItsConsole) {
    if (!std::filesystem::exists(std::filesystem::path(QV_SHARED_DIR) / "midi-corpus")) GTEST_SKIP() << "no MIDI corpus";
    midi::MidiView* view = openMidiFile(app, frame);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->frame(), nullptr);
    EXPECT_FALSE(view->frame()->isHidden());
    EXPECT_TRUE(view->frame()->geometry().isEmpty());
    ASSERT_NE(playback_ui::PlaybackConsole(), nullptr);
    EXPECT_GT(playback_ui::PlaybackConsole()->Pane()->RowCount(), 3);
    EXPECT_TRUE(frame.updateCommand(cmd::kMiniConsoleFirst).enabled);  // the bar follows the current document
    // The Window menu lists the file by its name (it said "1").
    EXPECT_EQ(view->frame()->windowTitle(), QStringLiteral("openttd--busy_schedule.mid"));
    // Closing the file closes its console, converting nothing.
    closeMidiFiles(app);
    EXPECT_EQ(playback_ui::PlaybackConsole(), nullptr);
    EXPECT_EQ(app.CountDocuments(framework::kScoreKind), 0);
}

// Tile and Cascade arrange the windows that show; the MIDI file's frame stays active and unseen.
TEST_F(MainFrameTest, TileAndCascadeLeaveAMidiFilesFrameUnseen) {
    if (!std::filesystem::exists(std::filesystem::path(QV_SHARED_DIR) / "midi-corpus")) GTEST_SKIP() << "no MIDI corpus";
    frame.show();
    auto* other = frame.mdiArea()->addSubWindow(new QWidget);
    other->show();
    midi::MidiView* view = openMidiFile(app, frame);
    ASSERT_NE(view, nullptr);
    for (const int command : {cmd::kWindowTile, cmd::kWindowCascade}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(frame.routeCommand(command));
        QCoreApplication::processEvents();
        EXPECT_TRUE(view->frame()->geometry().isEmpty());
        EXPECT_EQ(frame.activeView(), view);
        if (command == cmd::kWindowTile) {
            EXPECT_EQ(other->geometry(), frame.mdiArea()->viewport()->rect());
        }
    }
    playback_ui::ShowPlaybackConsole(nullptr, false, false);
    closeMidiFiles(app);
    delete other;
}

// A score's consoles are the main window's: the playback console and the Mini Console bar.
TEST_F(MainFrameTest, AScoresConsolesOpenInTheMainWindow) {
    const auto owned = std::make_unique<store::ScoreHeader>();
    store::ScoreHeader* header = owned.get();
    ASSERT_EQ(conversion::CreateLinkedMidiDoc(header, nullptr), 1);
    EXPECT_EQ(conversion::ToggleLinkedConsole(header, nullptr, false), 1);
    ASSERT_NE(playback_ui::PlaybackConsole(), nullptr);
    EXPECT_TRUE(conversion::IsLinkedConsoleShown(header, nullptr, false));
    conversion::ToggleLinkedConsole(header, nullptr, false);
    EXPECT_EQ(playback_ui::PlaybackConsole(), nullptr);
    EXPECT_FALSE(conversion::IsLinkedConsoleShown(header, nullptr, false));
    const bool mini = barShown(bar::kMiniConsole);
    EXPECT_EQ(conversion::IsLinkedConsoleShown(header, nullptr, true), mini);
    conversion::ToggleLinkedConsole(header, nullptr, true);
    EXPECT_EQ(barShown(bar::kMiniConsole), !mini);
    EXPECT_EQ(conversion::IsLinkedConsoleShown(header, nullptr, true), !mini);
    conversion::RemoveLinkedMidiDoc(header);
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

// The window is placed by its frame: the title bar lies inside the work area on the first start,
// and a stored rectangle that would put it off the screen is moved in.
TEST(WindowPlacement, RectanglesAreMovedIntoTheWorkArea) {
    const platform::Rect area{0, 30, 1000, 730};
    struct Case {
        const char* what;
        platform::Rect stored, placed;
    };
    const Case cases[] = {
        {"inside", {100, 100, 600, 500}, {100, 100, 600, 500}},
        {"title bar above the screen", {100, -20, 600, 380}, {100, 30, 600, 430}},
        {"off the right and the bottom", {800, 600, 1100, 800}, {700, 530, 1000, 730}},
        {"larger than the area", {-50, 0, 1200, 900}, {0, 30, 1000, 730}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FitRectInArea(c.stored, area), c.placed);
    }
}

TEST_F(MainFrameTest, FirstStartPlacesTheFrameInsideTheWorkArea) {
    const platform::Rect work = platform::GetDesktopWorkRect();
    MainFrame fresh(app, subsystems);
    fresh.show();
    QCoreApplication::processEvents();
    const QRect frameRect = fresh.frameGeometry();
    EXPECT_GE(frameRect.top(), work.top) << "the title bar is above the work area";
    EXPECT_GE(frameRect.left(), work.left);
    EXPECT_LE(frameRect.bottom(), work.bottom - 1);
    EXPECT_LE(frameRect.right(), work.right - 1);
    EXPECT_GT(fresh.geometry().top(), frameRect.top()) << "the offscreen platform draws a frame";

    // A stored rectangle whose title bar lies above the screen comes back inside.
    platform::SetSettingRect(4, platform::Rect{work.left + 10, work.top - 40, work.left + 410, work.top + 260});
    MainFrame restored(app, subsystems);
    ASSERT_TRUE(restored.create());
    restored.show();
    QCoreApplication::processEvents();
    EXPECT_GE(restored.frameGeometry().top(), work.top);
    EXPECT_EQ(restored.frameGeometry().width(), 400);
}

}  // namespace
}  // namespace app
