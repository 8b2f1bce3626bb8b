// The program's command line, read as Linux programs read theirs: --help and --version answer
// and end, any other option is refused with the usage text, "--" ends the options (so a file whose
// name starts with '-' can be named), and one file may be named to open.
#pragma once

#include <QString>
#include <QStringList>

namespace app {

struct CommandLine {
    enum class Action { Run, Help, Version, Refused };
    Action action = Action::Run;
    QString file;   // the file to open, as given; empty when none
    QString error;  // for Refused: what was wrong ("unknown option -x")
};

// `arguments` as QCoreApplication::arguments(): the program first.
CommandLine parseCommandLine(const QStringList& arguments);

// "Usage: PROGRAM [FILE]" and the options, one a line.
QString usageText(const QString& program);
// The program's name and version, one line.
QString versionText();

}  // namespace app
