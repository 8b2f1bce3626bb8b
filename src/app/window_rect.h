// A window's rectangle kept in a rectangle setting, and placing top-level windows by their frame
// (title bar and borders included), so that the title bar never lands off the screen.
#pragma once

#include <cstdint>

#include "platform/geometry.h"

class QRect;
class QWidget;

namespace app {

// Moves the window to the stored rectangle (screen coordinates; a top-level window's frame) moved
// into the desktop work area, and shrunk to it when larger; false, the window untouched, when
// nothing is stored.
bool RestoreWindowRect(std::uint32_t id, QWidget* window);
// Stores the window's rectangle (a top-level window's frame); does nothing and answers false
// while it is maximised or minimised.
bool SaveWindowRect(std::uint32_t id, QWidget* window);

// `r` moved to lie inside `area`, each side shrunk to the area's when longer.
platform::Rect FitRectInArea(const platform::Rect& r, const platform::Rect& area);
// Places a top-level window so that its frame covers `frame`. Before the window is shown its
// frame is not known: the client area gets the whole size, and KeepFrameInWorkArea, called once
// the window is shown, applies `frame` again.
void PlaceWindowFrame(QWidget* window, const QRect& frame);
// Moves (and if need be shrinks) a top-level window whose frame leaves the desktop work area.
void KeepFrameInWorkArea(QWidget* window);

}  // namespace app
