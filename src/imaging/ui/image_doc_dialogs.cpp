/*
 * Shows modal dialogs built on the stack, so their widgets are freed when the call returns. A
 * start value goes from the caller into a control, exec() blocks until the user answers, and the
 * result is read back from the control. The two threshold questions share one helper, which maps
 * the dialog's result code to the number its callers test.
 */
#include "imaging/ui/image_doc_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

namespace imaging::ui {

// Both arguments are start values as well as results, and a cancelled dialog leaves them as they
// were.
bool QtImageDocUi::askRotation(double& angleDeg, int& mode) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QObject::tr("Rotate"));
    auto* form = new QFormLayout(&dialog);
    auto* angle = new QDoubleSpinBox(&dialog);
    angle->setRange(-360.0, 360.0);
    // Range and decimals are set before the value because the spin box fits the value to them:
    // 12.34 becomes 12.3, and OK returns 12.3.
    angle->setDecimals(1);
    angle->setValue(angleDeg);
    auto* how = new QComboBox(&dialog);
    how->addItems({QObject::tr("Clip"), QObject::tr("Expand")});
    // A nonzero mode selects Expand, so a mode of 5 comes back as 1 after OK.
    how->setCurrentIndex(mode == 0 ? 0 : 1);
    form->addRow(QObject::tr("Angle (degrees):"), angle);
    form->addRow(QObject::tr("Mode:"), how);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) return false;
    angleDeg = angle->value();
    mode = how->currentIndex();
    return true;
}

namespace {

// 1 OK, 2 Preview, 0 Cancel; the slider's value is left in `threshold`.
int runThresholdDialog(int& threshold, bool explain, bool withPreview) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QObject::tr("Thresholding"));
    auto* form = new QFormLayout(&dialog);
    if (explain) {
        auto* text = new QLabel(QObject::tr("This image was scanned and saved as a gray image and need to be "
                                            "converted to black and white."),
                                &dialog);
        text->setWordWrap(true);
        form->addRow(text);
    }
    auto* value = new QSpinBox(&dialog);
    // The range must come before the value: a new spin box stops at 99 and would cut a threshold
    // of 128 down to that.
    value->setRange(0, 255);
    value->setValue(threshold);
    form->addRow(QObject::tr("Threshold:"), value);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    if (withPreview) {
        QPushButton* preview = buttons->addButton(QObject::tr("&Preview"), QDialogButtonBox::ActionRole);
        // 2 differs from Qt's Accepted (1) and Rejected (0), so the code after exec() can tell the
        // three answers apart.
        QObject::connect(preview, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(2); });
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    const int answer = dialog.exec();
    // This is written whatever the answer, so after Cancel the caller's variable holds the last
    // value shown.
    threshold = value->value();
    return answer == QDialog::Accepted ? 1 : answer == 2 ? 2 : 0;
}

}  // namespace

int QtImageDocUi::askThreshold(int& threshold) { return runThresholdDialog(threshold, false, true); }

// Works on a local copy, because the helper changes its argument even on Cancel, when the
// suggested value has to be returned.
int QtImageDocUi::askLoadThreshold(int suggested) {
    int threshold = suggested;
    return runThresholdDialog(threshold, true, false) == 1 ? threshold : suggested;
}

void QtImageDocUi::showImageInfo(const RasterImage& page, int bitCount, const QString& path, int pageNumber) {
    const QFileInfo file(path);
    // For "scan.old.tif" the title is "scan.old" and the type is "TIF".
    const QString text = QObject::tr("Folder: %1\nTitle: %2\nType: %3\nPage: %4\nSize: %5 x %6 pixels, %7 bit\nResolution: %8 x %9 dpi")
                             .arg(file.path(), file.completeBaseName(), file.suffix().toUpper())
                             .arg(pageNumber)
                             .arg(page.GetWidth())
                             .arg(page.GetHeight())
                             .arg(bitCount)
                             .arg(page.GetXDpi())
                             .arg(page.GetYDpi());
    QMessageBox::information(QApplication::activeWindow(), QObject::tr("Image Info"), text);
}

}  // namespace imaging::ui
