// The keyboard state of a program with a user interface: the modifiers held now, as the window
// system reports them. Programs without one keep the default, which holds no key.
#pragma once

#include "platform/services.h"

namespace platform {

class GuiKeyboardState final : public KeyboardState {
public:
    bool isDown(ModifierKey key) const override;
};

}  // namespace platform
