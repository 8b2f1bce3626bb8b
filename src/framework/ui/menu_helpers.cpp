/*
 * Finds the menu that holds a command by filling and walking menus depth first, and thins out a
 * toolbar's separators in one backward pass over its actions.
 */
#include "framework/ui/menu_helpers.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>

#include "framework/ui/command_actions.h"

namespace framework {

QMenu* FindMenuContaining(QMenu* menu, int commandId) {
    if (!menu) return nullptr;
    FillMenu(menu);
    for (QAction* a : menu->actions()) {
        // An action with a submenu is only descended into, and its own id is not compared. Id 0
        // matches nothing.
        if (QMenu* sub = a->menu()) {
            if (QMenu* found = FindMenuContaining(sub, commandId)) return found;
        } else if (commandId != 0 && commandIdOf(a) == commandId) {
            return menu;
        }
    }
    return nullptr;
}

void RemoveRedundantSeparators(QToolBar* toolBar) {
    const QList<QAction*> actions = toolBar->actions();
    // From the last button to the first, as the visible neighbour after each one is then known.
    bool nextIsSeparatorOrEnd = true;
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        QAction* a = actions[i];
        if (!a->isVisible()) continue;
        if (!a->isSeparator()) {
            nextIsSeparatorOrEnd = false;
            continue;
        }
        bool firstVisible = true;
        for (qsizetype j = 0; j < i; ++j)
            if (actions[j]->isVisible()) firstVisible = false;
        // For separator, A, separator, separator, B, separator, the pass leaves A, separator, B.
        // Deleting from the end keeps the lower entries of the copied list valid for the search
        // above.
        if (nextIsSeparatorOrEnd || firstVisible) {
            toolBar->removeAction(a);
            delete a;
        } else {
            nextIsSeparatorOrEnd = true;
        }
    }
}

}  // namespace framework
