/*
 * Sorts the program's arguments into an action, a file name and an error text, without printing or
 * opening anything itself. parseCommandLine() reads from left to right and returns at the first
 * argument that settles the outcome, so order matters: "--help -x" asks for help, while "-x
 * --help" is refused. Toolkit options are recognised only to be stepped over. The two text
 * functions return finished output that ends in a newline.
 */
#include "app/command_line.h"

#include <QFileInfo>

#include "platform/services.h"
#include "platform/strings.h"

namespace app {
namespace {

// Options the toolkit takes for itself (with one or two leading dashes); it removes them from the
// arguments once it starts, but the line is read before, so that --help works without a display.
bool isToolkitOption(const QString& a, bool& takesValue) {
    // These may be followed by their value as a separate argument, which must be skipped too or it
    // would be taken for the file.
    static const QStringList kWithValue = {"platform", "platformpluginpath", "platformtheme", "plugin", "display",
                                           "geometry", "qwindowgeometry", "qwindowicon", "qwindowtitle", "style",
                                           "stylesheet", "session", "name", "title", "fontengine", "qmljsdebugger"};
    static const QStringList kAlone = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    // Removes one or two dashes, then anything from the equals sign on, so "--style=fusion" and
    // "-style" both compare as "style".
    QString name = a.mid(a.startsWith(QStringLiteral("--")) ? 2 : 1);
    const qsizetype equals = name.indexOf(u'=');
    if (equals >= 0) name.truncate(equals);
    // True only when the value is the next argument: "-style fusion" takes one more,
    // "-style=fusion" carries its own.
    takesValue = equals < 0 && kWithValue.contains(name);
    return kWithValue.contains(name) || kAlone.contains(name);
}

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine line;
    bool options = true;
    // Starts at 1 because the first argument is the program.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (options && a == QStringLiteral("--")) {
            // Only the first "--" is a separator. After it each argument is treated as a file
            // name, a second "--" included.
            options = false;
        } else if (options && (a == QStringLiteral("--help") || a == QStringLiteral("-h"))) {
            // A file named earlier on the line stays in line.file, so callers have to look at the
            // action first.
            line.action = CommandLine::Action::Help;
            return line;
        } else if (options && a == QStringLiteral("--version")) {
            line.action = CommandLine::Action::Version;
            return line;
        } else if (bool takesValue = false; options && a.startsWith(u'-') && isToolkitOption(a, takesValue)) {
            // Steps over the value. If the option was the last argument, the index passes the end
            // and the loop simply finishes.
            if (takesValue) ++i;
        } else if (options && a.startsWith(u'-') && a.size() > 1) {
            // Comes after the toolkit test, so only names known to neither side are refused;
            // "-help" with a single dash is one of them. A lone "-" fails the size test above and
            // counts as a file name.
            line.action = CommandLine::Action::Refused;
            line.error = QStringLiteral("unknown option %1").arg(a);
            return line;
        } else if (!line.file.isEmpty()) {
            // An empty argument leaves line.file empty, so it does not use up the one place for a
            // file.
            line.action = CommandLine::Action::Refused;
            line.error = QStringLiteral("only one file can be named");
            return line;
        } else {
            line.file = a;
        }
    }
    return line;
}

QString usageText(const QString& program) {
    return QStringLiteral("Usage: %1 [OPTION]... [--] [FILE]\n"
                          "Opens FILE (a score, a MIDI file or a page image) in the running program, or starts it.\n"
                          "\n"
                          "  -h, --help     show this help and exit\n"
                          "      --version  show the version and exit\n"
                          "      --         end of options: a FILE whose name starts with '-' follows\n")
        .arg(QFileInfo(program).fileName());
}

QString versionText() { return platform::loadQString(platform::kAppTitleStringId) + u'\n'; }

}  // namespace app
