// Document windows inside the visible part of the main window's area.
#pragma once

class QMdiSubWindow;

namespace framework {

// Moves and shrinks the window into its area's visible part; nothing while the area is not shown
// (before the main window is laid out its area has no size worth fitting into).
void KeepInsideArea(QMdiSubWindow& window);

}  // namespace framework
