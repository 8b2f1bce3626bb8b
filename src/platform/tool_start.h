// Start-up of the command-line tools.
#pragma once

namespace platform {

// Tools run where no login session made a runtime folder, and Qt's warning about that says
// nothing a tool's user can act on: it is dropped. Every other message goes on as before.
void hideMissingRuntimeDirWarning();

}  // namespace platform
