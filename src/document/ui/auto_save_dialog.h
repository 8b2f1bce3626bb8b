// "Auto Save Options": the rule of the backup copies and the name they are made from. The file
// part is hidden until the dialog is double-clicked.
#pragma once

#include <QDialog>

#include "document/auto_save.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QSpinBox;

namespace document {

class AutoSaveDialog : public QDialog {
    Q_OBJECT
public:
    explicit AutoSaveDialog(QWidget* parent = nullptr);
    AutoSaveOptions options() const;
    void accept() override;

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void applyStates();

    QButtonGroup* m_mode;
    QSpinBox* m_minutes;
    QSpinBox* m_actions;
    QLineEdit* m_fileSpec;
    QGroupBox* m_fileBox;
};

// Runs the dialog; OK stores the options in the settings.
void runAutoSaveDialog(QWidget* parent);

}  // namespace document
