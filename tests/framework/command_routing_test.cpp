// Numbered commands going along the chain of targets, and the states their update handlers decide.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "framework/command_target.h"
#include "framework/ui/command_actions.h"
#include "framework/ui/menu_helpers.h"

namespace framework {
namespace {

class Target : public CommandTarget {
public:
    explicit Target(std::string name, std::string* log) : m_name(std::move(name)), m_log(log) {}
    CommandMap& map() { return commands(); }
    std::function<void()> record(std::string what) {
        return [this, what] { *m_log += m_name + ":" + what + " "; };
    }

private:
    std::string m_name;
    std::string* m_log;
};

TEST(CommandRouting, TheFirstTargetWithAHandlerTakesTheCommand) {
    std::string log;
    Target view("view", &log), document("document", &log), app("app", &log);
    view.map().on(1, view.record("1"));
    document.map().on(1, document.record("1"));
    document.map().on(2, document.record("2"));
    app.map().onRange(10, 19, [&](int id) { log += "app:" + std::to_string(id) + " "; });
    CommandTarget* chain[] = {&view, nullptr, &document, &app};  // a missing frame is skipped

    EXPECT_TRUE(routeCommand(chain, 1));
    EXPECT_TRUE(routeCommand(chain, 2));
    EXPECT_TRUE(routeCommand(chain, 14));
    EXPECT_FALSE(routeCommand(chain, 3));
    EXPECT_EQ(log, "view:1 document:2 app:14 ");
}

TEST(CommandRouting, UpdateStates) {
    std::string log;
    Target view("view", &log), frame("frame", &log);
    bool checked = true;
    view.map().on(1, [] {}, [&](CommandUpdate& u) {
        u.enable(false);
        u.setCheck(checked);
    });
    view.map().onUpdate(5, 5, [](CommandUpdate& u) { u.setText("Page 3 / 9"); });
    frame.map().on(1, [] {});  // never asked: the view decides first
    frame.map().on(2, [] {});  // a handler without an update handler is enabled
    CommandTarget* chain[] = {&view, &frame};

    struct Case {
        int id;
        bool enabled;
        int check;
    } cases[] = {{1, false, 1}, {2, true, -1}, {3, false, -1}, {5, true, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const CommandUpdate u = routeUpdate(chain, c.id);
        EXPECT_EQ(u.enabled, c.enabled);
        EXPECT_EQ(u.check, c.check);
    }
    EXPECT_EQ(routeUpdate(chain, 5).text.value_or(""), "Page 3 / 9");
}

TEST(CommandActions, DisabledCommandsAreNotExecutedAndActionsFollowTheirState) {
    QWidget window;
    bool enabled = false;
    int executed = 0;
    CommandActions actions(
        &window, [&](int) { return ++executed, true; },
        [&](int id) {
            CommandUpdate u(id);
            u.enable(enabled);
            u.setCheck(enabled);
            return u;
        },
        [](int) { return CommandTexts{"&Go", "Goes somewhere", "Go"}; }, {});
    QAction* a = actions.action(7);
    EXPECT_EQ(commandIdOf(a), 7);
    a->trigger();  // an accelerator arriving before the idle update
    EXPECT_EQ(executed, 0);
    enabled = true;
    actions.updateActions({a});
    EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(a->isChecked());
    a->trigger();
    EXPECT_EQ(executed, 1);
}

// Drawing every command's icon at start-up cost tens of milliseconds: an icon is drawn when its
// pixels are first asked for (a toolbar's buttons when the bar is painted, never for a bar that
// stays hidden) and looks the same; it counts as an icon before then, so a menu keeps its icon
// column.
TEST(CommandActions, IconsAreDrawnWhenTheirPixelsAreFirstAskedFor) {
    QWidget window;
    std::vector<int> drawn;
    auto drawIcon = [&](int id) {
        drawn.push_back(id);
        QPixmap pm(40, 40);
        pm.setDevicePixelRatio(2.0);
        pm.fill(QColor(id, 255 - id, 90));
        QPainter(&pm).fillRect(QRectF(2, 3, 9, 5), Qt::black);
        return QIcon(pm);
    };
    CommandActions actions(&window, {}, {}, {}, drawIcon);
    actions.setAccelerators(std::vector<Accelerator>{{QKeySequence(Qt::Key_F5), 101}});
    QMenuBar bar;
    actions.fillMenuBar(&bar, menuPopup(0, {menuPopup(1, {menuItem(101, 0), menuItem(102, 0)})}));
    QToolBar tools, hidden;
    const int buttons[] = {103, 0, 104};
    const int hiddenButtons[] = {105};
    actions.fillToolBar(&tools, buttons);
    actions.fillToolBar(&hidden, hiddenButtons);
    EXPECT_TRUE(drawn.empty());
    (void)tools.grab();  // paints the bar and its buttons
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int>{103, 104}));

    QMenu* menu = bar.actions().at(0)->menu();
    FillMenu(menu);  // as opening it does
    ASSERT_EQ(menu->actions().size(), 2);
    QAction* item = menu->actions().at(1);
    EXPECT_FALSE(item->icon().isNull());
    EXPECT_EQ(drawn.size(), 2u);
    const QIcon direct = drawIcon(102);
    for (const QSize size : {QSize(16, 16), QSize(20, 20), QSize(32, 32)})
        for (const qreal scale : {1.0, 2.0})
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active})
                EXPECT_EQ(item->icon().pixmap(size, scale, mode).toImage(), direct.pixmap(size, scale, mode).toImage())
                    << size.width() << " px at " << scale << ", mode " << mode;
    EXPECT_EQ(item->icon().actualSize(QSize(64, 64)), direct.actualSize(QSize(64, 64)));
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 102), 2);  // once for the item, once above
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 105), 0);
}

TEST(MenuHelpers, RedundantSeparatorsGoAndHiddenButtonsDoNotCount) {
    struct Case {
        const char* name;
        const char* buttons;  // '|' separator, letters buttons, lower case hidden
        const char* left;     // what stays visible
    } cases[] = {
        {"leading, doubled and trailing", "|A||B|", "A|B"},
        {"a hidden button between two separators", "A|x|B", "A|B"},
        {"hidden first button", "x|A", "A"},
        {"only separators", "||", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QToolBar bar;
        for (const char* p = c.buttons; *p; ++p) {
            if (*p == '|') {
                bar.addSeparator();
                continue;
            }
            QAction* a = bar.addAction(QString(QChar(*p)).toUpper());
            a->setVisible(QChar(*p).isUpper());
        }
        RemoveRedundantSeparators(&bar);
        QString left;
        for (QAction* a : bar.actions())
            if (a->isVisible()) left += a->isSeparator() ? QStringLiteral("|") : a->text();
        EXPECT_EQ(left, c.left);
    }
}

// A window builds the menus of every document kind it shows; their items are made when a menu is
// first opened (or searched), once, with the accelerator's text and the states of that moment.
TEST(CommandActions, MenuItemsAreMadeWhenTheMenuIsFirstOpened) {
    QWidget window;
    CommandActions actions(
        &window, {}, [](int id) { CommandUpdate u(id); u.enable(id != 102); return u; }, {}, {});
    actions.setAccelerators(std::vector<Accelerator>{{QKeySequence(Qt::Key_F5), 101}});
    QMenuBar bar;
    actions.fillMenuBar(&bar, menuPopup(0, {menuPopup(1, {menuItem(101, 0), menuSeparator(),
                                                           menuPopup(2, {menuItem(102, 0)})})}));
    QMenu* menu = bar.actions().at(0)->menu();
    EXPECT_TRUE(menu->actions().isEmpty());

    Q_EMIT menu->aboutToShow();
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions().at(0)->text().endsWith("\tF5")) << menu->actions().at(0)->text().toStdString();
    EXPECT_TRUE(menu->actions().at(1)->isSeparator());
    QMenu* sub = menu->actions().at(2)->menu();
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->actions().isEmpty()) << "a submenu waits for its own opening";

    Q_EMIT menu->aboutToShow();
    FillMenu(menu);
    EXPECT_EQ(menu->actions().size(), 3) << "made once";
    Q_EMIT sub->aboutToShow();
    ASSERT_EQ(sub->actions().size(), 1);
    EXPECT_EQ(commandIdOf(sub->actions().at(0)), 102);
    EXPECT_FALSE(sub->actions().at(0)->isEnabled()) << "the update handler ran on the new items";
}

TEST(MenuHelpers, FindsTheMenuHoldingACommandDepthFirst) {
    QWidget window;
    CommandActions actions(&window, {}, {}, {}, {});
    const MenuNode root = menuPopup(0, {
        menuPopup(1, {menuItem(100, 0), menuPopup(2, {menuItem(200, 0), menuItem(16384, 0)})}),
        menuPopup(3, {menuItem(16384, 0)}),
    });
    QMenuBar bar;
    actions.fillMenuBar(&bar, root);
    QMenu* file = bar.actions().at(0)->menu();
    QMenu* palettes = FindMenuContaining(file, 16384);
    ASSERT_NE(palettes, nullptr);
    EXPECT_NE(palettes, file);
    EXPECT_EQ(FindMenuContaining(file, 100), file);
    EXPECT_EQ(FindMenuContaining(file, 999), nullptr);
    EXPECT_EQ(FindMenuContaining(file, 0), nullptr);
}

// The outline form of a menu: nesting by indent, separators, named pop-ups and the key text.
TEST(MenuOutline, NestsItemsAndTakesNamedPopups) {
    const MenuNode shared = menuPopup(7, {menuItem(5, 8)});
    const MenuNode root = menuFromOutline(
        "&File\n"
        "  &Open|57601\n"
        "  -\n"
        "  &Recent\n"
        "    One|1\n"
        "\n"
        "    Two\\tF2|2\n"
        "&Help|@shared\n"
        "&Gone|@unknown\n",
        [&](std::string_view name) { return name == "shared" ? shared : MenuNode{}; });
    ASSERT_EQ(root.children.size(), 3u);
    const MenuNode& file = root.children[0];
    EXPECT_EQ(file.caption, "&File");
    ASSERT_EQ(file.children.size(), 3u);
    EXPECT_EQ(file.children[0].commandId, 57601);
    EXPECT_EQ(file.children[1].commandId, 0);
    EXPECT_TRUE(file.children[1].children.empty());
    ASSERT_EQ(file.children[2].children.size(), 2u);
    EXPECT_EQ(file.children[2].children[1].caption, "Two\tF2");
    EXPECT_EQ(file.children[2].children[1].commandId, 2);
    EXPECT_EQ(root.children[1].caption, "&Help") << "the outline's caption wins over the named pop-up's";
    ASSERT_EQ(root.children[1].children.size(), 1u);
    EXPECT_EQ(root.children[1].children[0].commandId, 5);
    EXPECT_TRUE(root.children[2].children.empty());
}

// An item may name its command: the command's node gives the id and caption, unless the outline
// writes a caption of its own; an unknown name is left without a command.
TEST(MenuOutline, NamedItemsTakeTheirCommandsCaptionUnlessOneIsWritten) {
    const MenuNode root = menuFromOutline(
        "&Edit\n"
        "  |Undo\n"
        "  U&ndo Now|Undo\n"
        "  |Unknown\n",
        {}, [](std::string_view name) {
            MenuNode n;
            if (name == "Undo") n = MenuNode{0, 57643, {}, QStringLiteral("&Undo")};
            return n;
        });
    ASSERT_EQ(root.children.size(), 1u);
    const std::vector<MenuNode>& items = root.children[0].children;
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].commandId, 57643);
    EXPECT_EQ(items[0].caption, "&Undo");
    EXPECT_EQ(items[1].commandId, 57643);
    EXPECT_EQ(items[1].caption, "U&ndo Now");
    EXPECT_EQ(items[2].commandId, 0);
}

}  // namespace
}  // namespace framework
