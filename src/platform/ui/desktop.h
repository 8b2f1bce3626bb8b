// The part of the desktop that windows may use.
#pragma once

#include "platform/geometry.h"

namespace platform {

// The available area of the primary screen (without panels and docks), in screen coordinates;
// (0, 0, 1024, 740) when no screen is known.
Rect GetDesktopWorkRect();

}  // namespace platform
