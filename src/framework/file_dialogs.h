// The file dialogs of the program behind a small interface, so that commands which ask the user
// for a file name run headless in tests with scripted answers. The user-interface layer installs
// the dialogs on screen; until then (and in tests) every dialog answers Cancel.
#pragma once

#include <QString>
#include <QStringList>

namespace framework {

struct FileDialogRequest {
    QString caption;
    QString folder;            // initial folder; empty: the dialog's own choice
    QString fileName;          // proposed name (without folder)
    QString defaultExtension;  // without the dot
    QStringList filters;       // "ENF File (*.enf)", ...
    int filterIndex = 1;       // 1-based, in and out
    bool multiSelect = false;  // open dialogs only
};

class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen paths (one for a save dialog), empty on Cancel; `r.filterIndex` takes the filter
    // the user chose. A save dialog asks before it overwrites.
    virtual QStringList openFiles(FileDialogRequest& r) = 0;
    virtual QString saveFile(FileDialogRequest& r) = 0;
};

FileDialogs& fileDialogs();
// Installs an implementation (not owned; null restores the one that cancels) and answers the
// previous one.
FileDialogs* installFileDialogs(FileDialogs* dialogs);

// Splits the filter texts of a resource ("name|pattern|name|pattern|") into "name (pattern)" items.
QStringList filtersFromPairs(const QString& pairs);

}  // namespace framework
