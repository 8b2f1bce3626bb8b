// File > Scan Music: Acquire scans a page into a new image document; Select Scanner picks the
// device later scans use.
#pragma once

namespace framework {
class CommandMap;
}

namespace app {

void InstallScanCommands(framework::CommandMap& commands);
// Whether the scanner library is there (the scan commands are offered only then).
bool ScannerLibraryPresent();

}  // namespace app
