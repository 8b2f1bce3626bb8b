// File > Scan Music: Acquire scans pages through the program's Scan dialog or the scanner's own
// settings, then saves them for recognition or opens them in the image editor; Select Scanner
// picks the device later scans use; Choose Interface picks which of the two Acquire shows.
#pragma once

#include <QString>
#include <functional>

namespace framework {
class CommandMap;
}

namespace app {

// `recognise` starts the recognition of a saved file of scanned pages; `closeDocuments` (may be
// empty) closes the open scores and MIDI documents first and answers false when the user declined.
void InstallScanCommands(framework::CommandMap& commands, std::function<void(const QString&)> recognise,
                         std::function<bool()> closeDocuments = {});
// Whether the scanner library (SANE, standing in for the TWAIN source manager) opens and starts:
// the scan commands are offered only then. Found out on the first call and kept.
bool TwainPresent();

}  // namespace app
