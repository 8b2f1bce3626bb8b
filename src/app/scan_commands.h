// File > Scan Music: Acquire scans a page into a new image document; Select Scanner picks the
// device later scans use.
#pragma once

#include <QString>
#include <functional>

namespace framework {
class CommandMap;
}

namespace app {

// `recognise` starts the recognition of a saved file of scanned pages.
void InstallScanCommands(framework::CommandMap& commands, std::function<void(const QString&)> recognise);
// Whether the scanner library is there (the scan commands are offered only then).
bool ScannerLibraryPresent();

}  // namespace app
