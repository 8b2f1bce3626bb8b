/*
 * Lets the user edit the automatic backup settings. The constructor fills the fields from the
 * stored options, options() reads them back, and accept() keeps the dialog open until they
 * validate. The dialog itself stores nothing: runAutoSaveDialog does that after OK, so Cancel
 * leaves the settings as they were.
 */
#include "document/ui/auto_save_dialog.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace document {

AutoSaveDialog::AutoSaveDialog(QWidget* parent) : QDialog(parent), m_mode(new QButtonGroup(this)) {
    setWindowTitle(tr("Auto Save Options"));
    const AutoSaveOptions o = loadAutoSaveOptions();

    auto* rule = new QGroupBox(tr("Save Rule"));
    auto* grid = new QGridLayout(rule);
    const char* labels[] = {"&Every", "E&very", "&What is First", "&Never"};
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(tr(labels[i]));
        // The loop index becomes the button id, and that id is the mode in AutoSaveOptions, so
        // reordering the labels would change what stored settings mean.
        m_mode->addButton(radio, i);
        grid->addWidget(radio, i, 0);
    }
    m_minutes = new QSpinBox;
    m_minutes->setRange(1, 60);
    m_minutes->setValue(o.minutes);
    m_actions = new QSpinBox;
    m_actions->setRange(5, 5000);
    m_actions->setValue(o.actions);
    grid->addWidget(m_minutes, 0, 1);
    grid->addWidget(new QLabel(tr("minutes")), 0, 2);
    grid->addWidget(m_actions, 1, 1);
    grid->addWidget(new QLabel(tr("actions")), 1, 2);
    m_mode->button(o.mode)->setChecked(true);

    m_fileBox = new QGroupBox(tr("Backup File"));
    auto* fileLayout = new QVBoxLayout(m_fileBox);
    m_fileSpec = new QLineEdit(o.fileSpec);
    m_fileSpec->setMaxLength(260);
    fileLayout->addWidget(m_fileSpec);
    m_fileBox->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rule);
    layout->addWidget(m_fileBox);
    layout->addWidget(buttons);
    connect(m_mode, &QButtonGroup::idClicked, this, [this] { applyStates(); });
    // idClicked comes only from clicks, not from the setChecked above, so the first enabling of
    // the fields needs its own call.
    applyStates();
}

AutoSaveOptions AutoSaveDialog::options() const {
    return {m_mode->checkedId(), m_minutes->value(), m_actions->value(), m_fileSpec->text()};
}

void AutoSaveDialog::applyStates() {
    const AutoSaveFieldStates s = autoSaveFieldStates(m_mode->checkedId());
    m_minutes->setEnabled(s.minutes);
    m_actions->setEnabled(s.actions);
    m_fileSpec->setEnabled(s.fileSpec);
}

void AutoSaveDialog::accept() {
    QString error;
    // options() reads disabled and hidden fields too, so a value the user cannot currently edit
    // still takes part in the check. Returning without the base call keeps the dialog open with
    // the input intact.
    if (!validateAutoSaveOptions(options(), &error)) {
        QMessageBox::warning(this, windowTitle(), error);
        return;
    }
    QDialog::accept();
}

void AutoSaveDialog::mouseDoubleClickEvent(QMouseEvent*) {
    m_fileBox->setVisible(!m_fileBox->isVisible());
    // Fits the window to the layout again, which has just gained or lost the file box.
    adjustSize();
}

void runAutoSaveDialog(QWidget* parent) {
    AutoSaveDialog dialog(parent);
    if (dialog.exec() == QDialog::Accepted) storeAutoSaveOptions(dialog.options());
}

}  // namespace document
