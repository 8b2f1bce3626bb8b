// The MIDI settings commands of a MIDI window: Instrument Settings (for the channel in use, else
// for every port and bank).
#pragma once

#include <functional>

class QWidget;

namespace framework {
class CommandMap;
class Document;
}  // namespace framework

namespace app {

inline constexpr int kCmdInstrumentSettings = 22468;

void InstallMidiSettingsCommands(framework::CommandMap& commands, QWidget* mainWindow,
                                 std::function<framework::Document*()> activeDocument);

}  // namespace app
