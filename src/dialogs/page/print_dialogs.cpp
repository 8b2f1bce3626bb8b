/*
 * Builds the small forms shown before printing. The radio buttons, check box and list are
 * themselves the only store of the answers, and the accessors read them on demand.
 * RunPrintDriverDialog() therefore copies the answers out before its dialog is destroyed, and a
 * PrintPartsTab must still exist when choice() is called.
 */
#include "dialogs/page/print_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace dialogs {

// The two buttons exclude each other because they share the group box as parent. Any driver value
// other than 1 preselects the first.
PrintDriverDialog::PrintDriverDialog(int driver, QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Print Driver"));
    auto* group = new QGroupBox(tr("Choose print driver that gives you the best results:"), this);
    m_own = new QRadioButton(tr("&Quintavera driver"), group);
    m_system = new QRadioButton(tr("&Windows driver"), group);
    auto* inGroup = new QVBoxLayout(group);
    inGroup->addWidget(m_own);
    inGroup->addWidget(m_system);
    m_doNotShow = new QCheckBox(tr("&Do not show again"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* column = new QVBoxLayout(this);
    column->addWidget(group);
    column->addWidget(m_doNotShow);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    (driver == 1 ? m_system : m_own)->setChecked(true);
}

int PrintDriverDialog::driver() const { return m_system->isChecked() ? 1 : 0; }
bool PrintDriverDialog::doNotShowAgain() const { return m_doNotShow->isChecked(); }

PrintPartsTab::PrintPartsTab(QWidget* parent) : QWidget(parent) {
    setWindowTitle(tr("Score Parts"));
    m_list = new QComboBox(this);
    m_list->addItems({tr("Print Current Score Part"), tr("Print All Score Parts")});
    m_list->setCurrentIndex(kCurrentPart);
    auto* form = new QFormLayout(this);
    form->addRow(tr("Print:"), m_list);
}

// Anything but the second entry, even an empty selection, answers the current part.
int PrintPartsTab::choice() const { return m_list->currentIndex() == kAllParts ? kAllParts : kCurrentPart; }

// Callers must handle null. Without a parent the new tab belongs to the caller.
PrintPartsTab* MakePrintPartsTab(int scorePartCount, QWidget* parent) {
    return scorePartCount >= 2 ? new PrintPartsTab(parent) : nullptr;
}

// On Cancel both references keep their values, so a ticked "Do not show again" is not reported.
bool RunPrintDriverDialog(int& driver, bool& doNotShowAgain, QWidget* parent) {
    PrintDriverDialog dialog(driver, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    driver = dialog.driver();
    doNotShowAgain = dialog.doNotShowAgain();
    return true;
}

}  // namespace dialogs
