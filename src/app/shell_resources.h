// The resources of the main window: its menus (menus.cpp), the accelerator table, the button lists
// of its toolbars, the texts of commands and the toolbar pictures. Captions and keys come from the
// command table (command_table.h).
#pragma once

#include <QIcon>
#include <QString>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "framework/ui/command_actions.h"

namespace app {

struct Command;

const framework::MenuNode& mainMenu();
// A pop-up that the menus share: "palettes", "help", "zoom" or "scan".
framework::MenuNode mainMenuPart(std::string_view name);
// The menus of the score, image and MIDI windows.
const framework::MenuNode& scoreMenu();
const framework::MenuNode& imageMenu();
const framework::MenuNode& midiMenu();
// The keys of the command table, bound in the main window whatever window is active.
std::span<const framework::Accelerator> mainAccelerators();
// The buttons of a toolbar resource (0 = separator); empty for an unknown id.
std::span<const int> toolbarButtons(int toolbarId);
// Status prompt and tooltip of the command: those of the id's first row in the command table that
// has some.
framework::CommandTexts commandTexts(int commandId);
// Those of one row (a menu names its row where windows give one id different commands).
framework::CommandTexts rowTexts(const Command& row);
// The toolbar picture of a command (the command table names it); a lettered face for commands
// without a picture of their own.
QIcon commandIcon(int commandId);
// The names of the drawn pictures.
std::vector<std::string_view> toolbarPictures();
// Where the pictures are kept between runs (the program's cache folder; empty: always drawn), and
// how the check of the kept pictures is put off until the main window has been painted.
void KeepCommandIcons(const QString& folder, std::function<void(std::function<void()>)> later);

}  // namespace app
