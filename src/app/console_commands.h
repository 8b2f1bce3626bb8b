// The playback consoles in the main window: the console command (Ctrl+9) of a MIDI or score
// window and the hooks through which the console converts
// a MIDI file on its own into a score.
#pragma once

#include <functional>

class QWidget;

namespace framework {
class CommandMap;
class Document;
}  // namespace framework

namespace app {

inline constexpr int kCmdPlaybackConsole = 32872;

void InstallConsoleCommands(framework::CommandMap& commands, QWidget* mainWindow,
                            std::function<framework::Document*()> activeDocument, std::function<void()> convertMidiToScore);

// A MIDI file opened on its own is played from its console, which opens with it.
void ShowConsoleOfOpenedMidiFile(framework::Document* document, QWidget* mainWindow);

}  // namespace app
