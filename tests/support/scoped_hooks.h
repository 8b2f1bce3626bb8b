// The tests install their fakes with the program's own scoped installers.
#pragma once

#include "platform/scoped_install.h"

namespace test {

using platform::ScopedHooks;
using platform::ScopedInstall;

}  // namespace test
