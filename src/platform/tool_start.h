// Start-up of the command-line tools.
#pragma once

namespace platform {

// Tools run where no login session made a runtime folder, and Qt's warning about that says
// nothing a tool's user can act on: it is dropped, as are information lines (which music font was
// loaded), which belong in the program's log; a tool run says only its result. Warnings and
// errors go on as before.
void quietToolMessages();

}  // namespace platform
