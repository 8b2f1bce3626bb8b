// Loading every setting at start-up and writing it back at exit, with the fix-ups the loaded
// values get on the way in.
#pragma once

#include <QString>
#include <cstdint>

namespace app {

class SubsystemServices;

// The folder new files are offered in by default: the folder of the most recent file, else the
// user's documents folder (XDG_DOCUMENTS_DIR, else the home folder). The program's own folder is
// never offered: users cannot write into it.
QString GetDefaultFolder(const QString& mostRecentFile);

// Fills programSettings(): each blob from its resource default, then the stored value over it; the
// string settings; the program folder and the default folders (a Dir* setting that is empty or
// names the program folder becomes GetDefaultFolder). Answers 1.
int LoadSettings(const QString& mostRecentFile, SubsystemServices& services);

// Adds the seconds run since `startTickMs` to the running time and writes every blob and string
// setting with the settings version.
void SaveSettings(std::uint32_t startTickMs);

// The auto-save file from its stored value: a leading "%s" (or a lone leading '%') stands for the
// private temporary folder; the value is never used as a format.
QString expandAutoSavePath(const QString& stored, const QString& tempFolder);

}  // namespace app
