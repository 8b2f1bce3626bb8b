/*
 * Runs Qt's file dialogs for a request and writes the chosen name filter back into it. Opening and
 * saving share one setup step and differ in accept mode and file mode. Both answer an empty result
 * on cancel and then leave the request as it was.
 */
#include "framework/ui/qt_file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace framework {
namespace {

void prepare(QFileDialog& d, const FileDialogRequest& r, bool save) {
    // Without a caption of its own the dialog says what it does, as the system's file dialogs do.
    d.setWindowTitle(!r.caption.isEmpty() ? r.caption
                     : save               ? QCoreApplication::translate("FileDialogs", "Save As")
                                          : QCoreApplication::translate("FileDialogs", "Open"));
    if (!r.folder.isEmpty()) d.setDirectory(r.folder);
    if (!r.fileName.isEmpty()) d.selectFile(r.fileName);
    d.setDefaultSuffix(r.defaultExtension);
    d.setNameFilters(r.filters);
    // filterIndex counts from 1: with three filters, 1 to 3 select filters[0] to filters[2]. Any
    // other value leaves the dialog's own choice.
    if (r.filterIndex >= 1 && r.filterIndex <= r.filters.size()) d.selectNameFilter(r.filters[r.filterIndex - 1]);
}

void takeFilter(QFileDialog& d, FileDialogRequest& r) {
    // The reverse of the step in prepare: the filter at index 0 is stored as 1. A filter not found
    // in the list leaves filterIndex unchanged.
    const qsizetype i = r.filters.indexOf(d.selectedNameFilter());
    if (i >= 0) r.filterIndex = int(i) + 1;
}

}  // namespace

QStringList QtFileDialogs::openFiles(FileDialogRequest& r) {
    QFileDialog d(QApplication::activeWindow());
    prepare(d, r, false);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(r.multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (d.exec() != QDialog::Accepted) return {};
    takeFilter(d, r);
    return d.selectedFiles();
}

QString QtFileDialogs::saveFile(FileDialogRequest& r) {
    QFileDialog d(QApplication::activeWindow());
    prepare(d, r, true);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setOption(QFileDialog::DontConfirmOverwrite, false);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    takeFilter(d, r);
    return d.selectedFiles().front();
}

}  // namespace framework
