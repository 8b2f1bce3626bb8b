/*
 * Routes file-name questions to one replaceable dialog object, with a built-in one that cancels as
 * the fallback, so g_dialogs is never null.
 */
#include "framework/file_dialogs.h"

namespace framework {
namespace {

class CancellingDialogs : public FileDialogs {
public:
    QStringList openFiles(FileDialogRequest&) override { return {}; }
    QString saveFile(FileDialogRequest&) override { return {}; }
};

CancellingDialogs g_cancelling;
FileDialogs* g_dialogs = &g_cancelling;

}  // namespace

FileDialogs& fileDialogs() { return *g_dialogs; }

FileDialogs* installFileDialogs(FileDialogs* dialogs) {
    // The fallback is reported as null, so passing the result back in later restores the same
    // state.
    FileDialogs* previous = g_dialogs == &g_cancelling ? nullptr : g_dialogs;
    g_dialogs = dialogs ? dialogs : &g_cancelling;
    return previous;
}

QStringList filtersFromPairs(const QString& pairs) {
    const QStringList parts = pairs.split(u'|', Qt::SkipEmptyParts);
    QStringList out;
    // A trailing name without a pattern is dropped: "A|*.a|B" gives only "A (*.a)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // A name that shows its pattern already is kept as it is.
        out << (parts[i].contains(u'(') ? parts[i] : QStringLiteral("%1 (%2)").arg(parts[i], parts[i + 1]));
    }
    return out;
}

}  // namespace framework
