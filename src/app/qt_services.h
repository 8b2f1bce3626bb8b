// The interactive platform services: message boxes on screen and the system beep.
#pragma once

#include "platform/services.h"

namespace app {

class QtMessageBoxes : public platform::MessageBoxes {
public:
    int show(const platform::MessageBoxRequest& request) override;
};

class QtBeeper : public platform::Beeper {
public:
    bool beep(platform::BeepKind kind) override;
};

}  // namespace app
