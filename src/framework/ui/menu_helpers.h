// Helpers for menus and toolbars built from resources.
#pragma once

class QMenu;
class QToolBar;

namespace framework {

// The first menu, searched depth first, that holds an item of the command; null when none does.
QMenu* FindMenuContaining(QMenu* menu, int commandId);

// Deletes the separators that would stand first, last or next to another separator, counting
// only visible buttons.
void RemoveRedundantSeparators(QToolBar* toolBar);

}  // namespace framework
