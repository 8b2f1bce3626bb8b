// The user-interface side of numbered commands: the actions of menus, toolbar buttons and
// accelerators carry command ids. Triggering one routes its command; before a menu opens and on
// the idle tick each action takes the state its update handler decides, so a command nobody
// handles shows disabled.
#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "framework/command_target.h"

class QAction;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

namespace framework {

// The command's texts: the menu caption ("&Open..."), the status-bar prompt and the tooltip.
struct CommandTexts {
    QString menuText;
    QString prompt;
    QString toolTip;
};

// One entry of a menu resource: an item (command and caption), a pop-up (caption and children) or
// a separator (neither). The caption is the string `textId`, or `caption` when that is set. An
// item's prompt and tooltip are its command's unless it has `texts` of its own (windows that give
// one id different commands).
struct MenuNode {
    std::uint32_t textId = 0;
    int commandId = 0;
    std::vector<MenuNode> children;
    QString caption;
    std::optional<CommandTexts> texts;
};
MenuNode menuItem(int commandId, std::uint32_t textId);
MenuNode menuPopup(std::uint32_t textId, std::vector<MenuNode> children);
MenuNode menuSeparator();

// A menu resource written as an indented outline, one entry per line: two spaces per level,
// "Caption|id" an item, "Caption" a pop-up holding the deeper lines after it, "-" a separator and
// "Caption|@name" the pop-up `named(name)` (an empty node when unknown). "Caption|Name", where the
// name is not a number, is the item `command(Name)`. A caption given replaces the one of a named
// pop-up or item. "\t" in a caption separates the key shown at the right. The root node holds the
// top-level pop-ups.
using NamedNode = std::function<MenuNode(std::string_view)>;
MenuNode menuFromOutline(std::string_view outline, const NamedNode& named = {}, const NamedNode& command = {});

struct Accelerator {
    QKeySequence keys;
    int commandId;
};

class CommandActions : public QObject {
    Q_OBJECT
public:
    using Route = std::function<bool(int id)>;
    using Update = std::function<CommandUpdate(int id)>;
    using TextsOf = std::function<CommandTexts(int id)>;
    using IconOf = std::function<QIcon(int id)>;

    // `window` owns the actions and takes the accelerators.
    CommandActions(QWidget* window, Route route, Update update, TextsOf texts, IconOf icons);

    // The shared action of a command (menus and accelerators), made on first use.
    QAction* action(int id);
    void setAccelerators(std::span<const Accelerator> accelerators);

    // Builds the menu bar from the pop-ups of `root`.
    void fillMenuBar(QMenuBar* bar, const MenuNode& root);
    // A pop-up whose items are made when it is first opened or searched (FillMenu).
    QMenu* buildMenu(const MenuNode& popup, QWidget* parent);
    // The pop-ups of `root`, built once, for swapping menu bars with `showMenus`.
    std::vector<QMenu*> buildMenus(const MenuNode& root, QWidget* parent);
    static void showMenus(QMenuBar* bar, const std::vector<QMenu*>& menus);
    // Adds one button per id (0: a separator). Each button has an action of its own, so that a
    // button can be hidden on one bar only. Answers the buttons' actions in order.
    std::vector<QAction*> fillToolBar(QToolBar* bar, std::span<const int> buttons);

    // Applies the update handlers to these actions.
    void updateActions(const QList<QAction*>& actions);
    // Applies them to every toolbar button on a visible bar (the idle tick).
    void updateToolBars();
    // Routes the command when its update handler enables it.
    bool execute(int id);

private:
    // Icons are drawn when their pixels are first asked for: a toolbar button's when its bar is
    // first painted, never for bars left hidden, menus (which hide theirs) or the shared actions
    // (never shown). Drawing every command's icon cost a start-up tens of milliseconds. A menu
    // still sees an icon, so it keeps its icon column.
    QAction* makeAction(int id, QObject* parent);
    void fillMenu(QMenu* menu, const MenuNode& popup);
    void apply(QAction* a, const CommandUpdate& u);
    static void applyTexts(QAction* a, const CommandTexts& t);

    QWidget* m_window;
    Route m_route;
    Update m_update;
    TextsOf m_texts;
    IconOf m_icons;
    std::map<int, QAction*> m_shared;
    std::vector<QToolBar*> m_toolBars;
};

// Makes the items of a pop-up from buildMenu that has not been opened yet; code that looks through
// a menu's actions calls it first (opening a menu does it).
void FillMenu(QMenu* menu);

// The command id an action carries, 0 for separators and actions of no command.
int commandIdOf(const QAction* action);
// Lets an action made elsewhere (a widget on a toolbar) carry a command id.
void setCommandIdOf(QAction* action, int id);

}  // namespace framework
