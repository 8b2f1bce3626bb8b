// "Your Scanner's" interface: a dialog of the open device's own settings, one control per
// option (check box, number, list or text), under the device's group headings.
#pragma once

#include <QDialog>

#include "imaging/scan/scanner_options_form.h"

namespace imaging::scan::ui {

class CScannerOptionsDlg : public QDialog {
    Q_OBJECT
public:
    // The form must be loaded; the controls write into it as they change.
    CScannerOptionsDlg(ScannerOptionsForm& form, const QString& device, QWidget* parent = nullptr);

private:
    ScannerOptionsForm& m_form;
};

}  // namespace imaging::scan::ui
