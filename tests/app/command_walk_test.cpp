// Every command the main window offers, walked with a window of each kind active (none, score,
// image, MIDI) and held against the command table: each menu item and toolbar button has the
// handler the table names, no key reaches two commands, and the key a caption shows runs it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "app/app_commands.h"
#include "app/app_ui.h"
#include "app/command_table.h"
#include "app/main_frame.h"
#include "app/score_app.h"
#include "app/shell_resources.h"
#include "app_fakes.h"
#include "document/formats/standard_formats.h"
#include "framework/ui/child_frame.h"
#include "framework/ui/command_actions.h"
#include "framework/ui/view.h"
#include "imaging/io/image_files.h"
#include "imaging/raster_image.h"
#include "imaging/ui/image_doc.h"
#include "imaging/ui/image_view.h"
#include "platform/app_settings.h"
#include "platform/settings.h"
#include "support/fakes.h"
#include "support/golden.h"
#include "view/score_key_input.h"

namespace app {
namespace {

using namespace app_testing;

class CommandWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testing_support::testTempDir();
        platform::useSettingsFile(QString::fromStdString((dir / "settings.ini").string()));
        platform::programSettings() = {};
        platform::ApplicationSettings stored;  // not the first launch, which shows the About box
        platform::ResourceDefaults().Load(10, stored.bytes());
        stored.setLaunchCounter(5);
        platform::SetSettingBinary(10, stored.bytes());
        ui.setApp(&app);
        ASSERT_TRUE(app.InitInstance({}));
        frame = ui.mainFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        app.GetDocTemplate(framework::kImageKind)
            ->setFactories([] { return std::make_unique<imaging::ui::CImageDoc>(); },
                           [](framework::Document& doc) {
                               auto* view = new imaging::ui::CImageView(static_cast<imaging::ui::CImageDoc&>(doc));
                               if (!framework::makeViewFrame(doc, view)) delete view;
                               return true;
                           });
    }
    void TearDown() override {
        for (unsigned kind : {framework::kScoreKind, framework::kMidiKind, framework::kImageKind})
            if (framework::DocTemplate* t = app.GetDocTemplate(kind)) t->closeAllDocuments();
        app.GetDocTemplate(framework::kImageKind)->setFactories({}, {});
        closeMidiFiles(app);
        app.ExitInstance();
        ui.destroyMainFrame();
        platform::useSettingsFile(QString::fromStdString((dir / "unused.ini").string()));
    }

    // Makes a window of the kind the active one; false when it cannot be made here.
    bool open(unsigned kind) {
        if (kind == framework::kScoreKind) {
            frame->routeCommand(cmd::kFileNew);
        } else if (kind == framework::kImageKind) {
            const std::filesystem::path page = dir / "page.tif";
            const imaging::RasterImage image = imaging::NewBilevelImage(200, 300);
            const imaging::RasterImage* pages[] = {&image};
            if (imaging::io::SaveImageArray(page, pages, imaging::io::kFormatTiffNone) != 0) return false;
            app.OpenDocumentFile(QString::fromStdString(page.string()));
        } else if (kind == framework::kMidiKind) {
            if (!openCorpusMidiFile(app)) return false;
        }
        QCoreApplication::processEvents();
        framework::ChildFrame* f = frame->activeChildFrame();
        return kind == 0 ? f == nullptr : f && f->view() && f->view()->document() && f->view()->document()->kind() == kind;
    }

    std::filesystem::path dir;
    testing_support::FakeServices services;
    FakeSubsystems subsystems;
    AppUi ui{subsystems};
    const document::FileFormats formats = document::formats::standardFormats();
    ScoreApp app{subsystems, ui, formats};
    MainFrame* frame = nullptr;
};

// One menu item or toolbar button as the walk found it.
struct Item {
    QString where;  // "&File > &Save", "bar Main"
    QString key;    // the key shown at the caption's right
    int id;
    bool visible;
};

void collect(QMenu* menu, const QString& path, std::vector<Item>& items) {
    Q_EMIT menu->aboutToShow();  // makes the items and gives them their states
    for (QAction* a : menu->actions()) {
        const QString caption = a->text().section(u'\t', 0, 0);
        if (a->menu()) collect(a->menu(), path + " > " + caption, items);
        else if (const int id = framework::commandIdOf(a))
            items.push_back({path + " > " + caption, a->text().section(u'\t', 1), id, a->isVisible()});
    }
}

// The menu bar's items and the buttons of every bar (widgets on a bar act by themselves).
std::vector<Item> itemsOf(MainFrame& frame) {
    std::vector<Item> items;
    for (QAction* a : frame.menuBar()->actions())
        if (a->menu()) collect(a->menu(), a->text(), items);
    frame.updateIdle();
    for (QToolBar* bar : frame.findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (const int id = framework::commandIdOf(a); id && qobject_cast<QToolButton*>(bar->widgetForAction(a)))
                items.push_back({"bar " + bar->windowTitle(), {}, id, bar->isVisibleTo(&frame) && a->isVisible()});
    return items;
}

const char* kindName(unsigned kind) {
    return kind == framework::kScoreKind   ? "score"
           : kind == framework::kImageKind ? "image"
           : kind == framework::kMidiKind  ? "MIDI"
                                           : "no window";
}

// The targets that can answer in a window of the kind.
unsigned presentTargets(unsigned kind) {
    unsigned by = kByApplication | kByMainWindow;
    if (kind == framework::kScoreKind) by |= kByFrame | kByScoreDocument | kByScoreView;
    if (kind == framework::kImageKind) by |= kByFrame | kByImageDocument | kByImageView;
    if (kind == framework::kMidiKind) by |= kByFrame | kByMidiDocument | kByMidiView;
    return by;
}

// The target of the chain (view, document, frame, main window, application) that has a handler.
unsigned answeringTarget(MainFrame& frame, unsigned kind, int id) {
    const std::vector<framework::CommandTarget*> chain = frame.commandChain();
    const bool score = kind == framework::kScoreKind, image = kind == framework::kImageKind;
    const unsigned byLink[] = {score ? kByScoreView : image ? kByImageView : kByMidiView,
                               score ? kByScoreDocument : image ? kByImageDocument : kByMidiDocument, kByFrame,
                               kByMainWindow, kByApplication};
    for (std::size_t i = 0; i < chain.size() && i < std::size(byLink); ++i)
        if (chain[i] && chain[i]->handlesCommand(id)) return byLink[i];
    return kNoHandler;
}

// What the rows of the id say: who handles it, the keys the score view reads, their names.
struct Rows {
    unsigned handledBy = 0;
    std::set<QString> scoreKeys;
    std::set<std::string_view> names;
};
Rows rowsOf(int id) {
    Rows r;
    for (const Command& c : commandTable()) {
        if (c.id != id) continue;
        r.handledBy |= c.handledBy;
        if (!c.scoreKey.empty()) r.scoreKeys.insert(QString::fromUtf8(c.scoreKey));
        r.names.insert(c.name);
    }
    return r;
}

// The items the program shows although nothing runs them.
const std::set<std::string_view> kWithoutHandler = {
    "ScoreLine",  // Edit > Line of the score window
    "NewMIDI",    // the navigator's New MIDI
};

// With a window of each kind active (and none), every menu item and toolbar button is a command of
// the table, answered by the target the table names or, where the table names none present in
// that window, shown disabled; no key runs two commands, and the key beside a caption runs it.
TEST_F(CommandWalkTest, EveryItemAndButtonIsAnsweredAsTheTableSays) {
    std::map<int, unsigned> seen;  // the targets found answering each id
    std::set<int> shown, shownVisible;
    for (unsigned kind : {0u, framework::kScoreKind, framework::kImageKind, framework::kMidiKind}) {
        SCOPED_TRACE(kindName(kind));
        if (kind == framework::kMidiKind && !std::filesystem::exists(std::filesystem::path(QV_SHARED_DIR) / "midi-corpus"))
            continue;
        ASSERT_TRUE(open(kind));

        // The keys of the main window (a pop-up's keys act in the pop-up): a command's, or an
        // action's of no command. Two on one key where both are live leave it to neither: both
        // bound in the whole window, or one there and one in a part of it.
        std::map<QKeySequence, std::map<const QWidget*, std::set<int>>> keysByPart;  // null: the whole window
        int ownAction = 0;
        for (QAction* a : frame->findChildren<QAction*>()) {
            --ownAction;
            if (!a->parentWidget() || a->parentWidget()->window() != frame) continue;
            const int id = framework::commandIdOf(a);
            const bool inPart = a->shortcutContext() == Qt::WidgetShortcut || a->shortcutContext() == Qt::WidgetWithChildrenShortcut;
            for (const QKeySequence& k : a->shortcuts())
                keysByPart[k][inPart ? a->parentWidget() : nullptr].insert(id ? id : ownAction);
        }
        std::map<QKeySequence, std::set<int>> bound;  // the commands of the keys bound in the whole window
        for (const auto& [keys, parts] : keysByPart) {
            const std::set<int> whole = parts.contains(nullptr) ? parts.at(nullptr) : std::set<int>{};
            bound[keys] = whole;
            for (const auto& [part, owners] : parts) {
                std::set<int> live = whole;
                live.insert(owners.begin(), owners.end());
                EXPECT_LE(live.size(), 1u) << keys.toString().toStdString() << " runs " << live.size() << " commands";
            }
        }

        for (const Item& item : itemsOf(*frame)) {
            const std::string where = item.where.toStdString() + " (" + std::to_string(item.id) + ")";
            const Rows rows = rowsOf(item.id);
            ASSERT_FALSE(rows.names.empty()) << where << " is not in the command table";
            shown.insert(item.id);
            if (item.visible) shownVisible.insert(item.id);
            const unsigned by = answeringTarget(*frame, kind, item.id);
            seen[item.id] |= by;
            if (by != kNoHandler) {
                EXPECT_TRUE(rows.handledBy & by) << where << " is answered by a target the table does not name";
            } else if (item.visible) {
                EXPECT_FALSE(rows.handledBy & presentTargets(kind)) << where << " has no handler";
            }
            if (item.key.isEmpty()) continue;
            const auto run = bound.find(QKeySequence(item.key, QKeySequence::NativeText));
            const bool runs = run != bound.end() && run->second.contains(item.id);
            const bool read = kind == framework::kScoreKind && rows.scoreKeys.contains(item.key);
            EXPECT_TRUE(runs || read) << where << " shows " << item.key.toStdString() << ", which does not run it";
            if (read) EXPECT_EQ(run, bound.end()) << where << ": " << item.key.toStdString() << " is also an accelerator";
        }
        for (unsigned k : {framework::kScoreKind, framework::kMidiKind, framework::kImageKind})
            app.GetDocTemplate(k)->closeAllDocuments();
        QCoreApplication::processEvents();
    }
    if (!std::filesystem::exists(std::filesystem::path(QV_SHARED_DIR) / "midi-corpus")) return;

    // Every handler the table names was found, every row is shown somewhere, and a row without a
    // handler that shows is one of the known ones.
    for (const Command& c : commandTable()) {
        EXPECT_TRUE(shown.contains(c.id)) << c.name << " is in no menu and on no bar";
        EXPECT_EQ(seen[c.id] & c.handledBy, c.handledBy) << c.name << ": not every handler the table names was found";
        if (c.handledBy == kNoHandler && shownVisible.contains(c.id))
            EXPECT_TRUE(kWithoutHandler.contains(c.name)) << c.name << " (" << c.id << ") shows without a handler";
    }
}

// The table names drawn pictures only, and every drawing is some command's picture.
TEST(CommandTable, NamesEachToolbarPictureThatIsDrawn) {
    const std::vector<std::string_view> drawn = toolbarPictures();
    std::set<std::string_view> named;
    for (const Command& c : commandTable()) {
        if (c.picture.empty()) continue;
        named.insert(c.picture);
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), c.picture), drawn.end()) << c.name << ": no picture " << c.picture;
    }
    for (std::string_view d : drawn) EXPECT_TRUE(named.contains(d)) << "no command shows the picture " << d;
}

// A letter the score window's menus show beside a caption is the score view's key of that command.
TEST(CommandTable, ScoreKeyLettersAreTheViewsKeysOfTheirCommands) {
    for (const Command& c : commandTable()) {
        if (c.scoreKey.size() != 1 || c.scoreKey[0] < 'A' || c.scoreKey[0] > 'Z') continue;
        view::ViewKey key;
        key.key = Qt::Key_A + (c.scoreKey[0] - 'A');
        EXPECT_EQ(view::ShortcutCommand(key), c.id) << c.name << " shows " << c.scoreKey;
    }
}

}  // namespace
}  // namespace app
