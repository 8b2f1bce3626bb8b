// A window's rectangle kept in a rectangle setting.
#pragma once

#include <cstdint>

class QWidget;

namespace app {

// Moves the window to the stored rectangle (screen coordinates) cut to the desktop work area;
// false, the window untouched, when nothing is stored.
bool RestoreWindowRect(std::uint32_t id, QWidget* window);
// Stores the window's rectangle; does nothing and answers false while it is maximised or minimised.
bool SaveWindowRect(std::uint32_t id, QWidget* window);

}  // namespace app
