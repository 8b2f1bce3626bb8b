// Document windows inside the visible part of the main window's area.
#pragma once

class QMdiArea;
class QMdiSubWindow;

namespace framework {

// Moves and shrinks the window into its area's visible part; nothing while the area is not shown
// (before the main window is laid out its area has no size worth fitting into).
void KeepInsideArea(QMdiSubWindow& window);

// Window > Tile (`tile`) or Cascade. A frame that never shows itself (a MIDI file's, which is
// only there to be the active child) takes no place in the arrangement and keeps no area.
void ArrangeWindows(QMdiArea& area, bool tile);

}  // namespace framework
