// Start-up of the command-line tools.
#pragma once

namespace platform {

// Tools run where no login session made a runtime folder, and Qt's warning about that says
// nothing a tool's user can act on: it is dropped, as are information lines (which music font was
// loaded), which belong in the program's log; a tool run says only its result. Warnings and
// errors go on as before.
void quietToolMessages();

// Ends a tool that made a Qt application once its files are written and closed: settings and the
// standard streams are flushed and the process ends without tearing Qt down. The teardown does no
// work a tool needs, but the platform's font database loads the whole system font configuration
// to free it even when no text was ever measured. Sanitizer builds return the status for an
// ordinary exit, so their leak and destructor checks still see everything.
int endTool(int status);

}  // namespace platform
