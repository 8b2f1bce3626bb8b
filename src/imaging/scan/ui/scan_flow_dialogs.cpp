/*
 * Builds two prompts out of push buttons, each of which closes its dialog with its own result
 * code. The caller learns the choice from that code alone, so a button's text, its code and the
 * caller's handling have to change together.
 */
#include "imaging/scan/ui/scan_flow_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace imaging::scan::ui {

namespace {
// Takes the common base of horizontal and vertical layouts, so both dialogs can use it. The lambda
// copies its captures because these parameters are gone by the time of a click.
QPushButton* addButton(QDialog* dialog, QBoxLayout* row, const QString& text, int result) {
    auto* b = new QPushButton(text, dialog);
    row->addWidget(b);
    QObject::connect(b, &QPushButton::clicked, dialog, [dialog, result] { dialog->done(result); });
    return b;
}
}  // namespace

CScanNextPageDlg::CScanNextPageDlg(int pagesScanned, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Scan"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Place next page into scanner."), this));
    auto* count = new QHBoxLayout;
    count->addWidget(new QLabel(tr("Number of pages scanned:"), this));
    m_count = new QLabel(QString::number(pagesScanned), this);
    count->addWidget(m_count);
    count->addStretch();
    layout->addLayout(count);
    auto* row = new QHBoxLayout;
    addButton(this, row, tr("Next Page"), Accepted)->setDefault(true);
    addButton(this, row, tr("Finish"), kScanResultSecond);
    // Escape also ends a QDialog with Rejected, so the caller sees it as Cancel.
    addButton(this, row, tr("Cancel"), Rejected);
    layout->addLayout(row);
}

CAfterScanDlg::CAfterScanDlg(bool nextPage, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Scan"));
    auto* layout = new QVBoxLayout(this);
    addButton(this, layout, tr("Save As and Begin &Recognition"), Accepted)->setDefault(true);
    addButton(this, layout, tr("&Open Pages in Image Editor"), kScanResultSecond);
    if (nextPage) addButton(this, layout, tr("Scan &Next Page"), kScanResultThird);
    addButton(this, layout, tr("Cancel"), Rejected);
}

}  // namespace imaging::scan::ui
