/*
 * Asks the conversion's question and shows its wait window as Qt dialogs, and keeps the
 * process-wide pointer to the installed conversion windows. The question blocks in its own event
 * loop and returns the choice. The wait window is modeless and stays until hideProgress, which the
 * next showProgress and the destructor also call.
 */
#include "imaging/ui/pdf_conversion_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace imaging::ui {

namespace {

// Installing merely swaps this pointer, so an installed object has to stay alive until another or
// null replaces it.
pdf::PdfConversionUi* g_ui = nullptr;

QLineEdit* readOnlyPath(const std::filesystem::path& p, QWidget* parent) {
    auto* edit = new QLineEdit(QString::fromStdString(p.string()), parent);
    edit->setReadOnly(true);
    edit->setMinimumWidth(360);
    return edit;
}

}  // namespace

pdf::PdfConversionUi* pdfConversionUi() { return g_ui; }

pdf::PdfConversionUi* installPdfConversionUi(pdf::PdfConversionUi* ui) {
    pdf::PdfConversionUi* previous = g_ui;
    g_ui = ui;
    return previous;
}

QtPdfConversionUi::QtPdfConversionUi() = default;

QtPdfConversionUi::~QtPdfConversionUi() { hideProgress(); }

pdf::ExistingTiff QtPdfConversionUi::askExistingTiff(const std::filesystem::path& tiff) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QObject::tr("PDF to Tiff conversion"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QObject::tr("File already exists:"), &dialog));
    layout->addWidget(readOnlyPath(tiff, &dialog));
    layout->addWidget(new QLabel(QObject::tr("It seems to be previously converted version of this pdf."), &dialog));
    auto* convert = new QRadioButton(QObject::tr("Delete this file and convert PDF again."), &dialog);
    auto* useExisting = new QRadioButton(QObject::tr("Don't convert PDF, just use this file."), &dialog);
    // Preselected, so OK without touching the buttons converts again.
    convert->setChecked(true);
    layout->addWidget(convert);
    layout->addWidget(useExisting);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Escape and the window's close button reject the dialog too, so they count as Cancel
    // whichever radio button is set.
    if (dialog.exec() != QDialog::Accepted) return pdf::ExistingTiff::Cancel;
    return useExisting->isChecked() ? pdf::ExistingTiff::UseExisting : pdf::ExistingTiff::Convert;
}

void QtPdfConversionUi::showProgress(const std::filesystem::path& pdf, const std::filesystem::path& tiff) {
    // Closes a window left from an earlier call, which m_progress could no longer reach once
    // overwritten.
    hideProgress();
    auto* dialog = new QDialog(nullptr);
    // Closing frees the dialog, also when the user closes it; the QPointer in m_progress then
    // turns null, so hideProgress does not touch a deleted window.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QObject::tr("PDF to Tiff conversion"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QObject::tr("Quintavera is converting to TIFF the PDF file:"), dialog));
    layout->addWidget(readOnlyPath(pdf, dialog));
    layout->addWidget(new QLabel(QObject::tr("Converted file will be saved as "), dialog));
    layout->addWidget(readOnlyPath(tiff, dialog));
    layout->addWidget(new QLabel(QObject::tr("Please wait..."), dialog));
    dialog->show();
    // The interpreter runs on this thread: the window is painted before it starts.
    dialog->repaint();
    // Clicks and keys stay queued, so no other command can start from inside this call.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    m_progress = dialog;
}

void QtPdfConversionUi::hideProgress() {
    if (m_progress) m_progress->close();
    m_progress = nullptr;
}

}  // namespace imaging::ui
