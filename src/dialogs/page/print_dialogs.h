// The choices asked before printing: which print driver gives the better result, and for a score
// of several score parts whether the current one or all are printed. Both only hold the choice;
// the print path acts on it.
#pragma once

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace dialogs {

// The print driver: 0 the program's own, 1 the system's. "Do not show again" is the caller's to keep.
class PrintDriverDialog : public QDialog {
public:
    explicit PrintDriverDialog(int driver, QWidget* parent = nullptr);
    int driver() const;
    bool doNotShowAgain() const;
    QRadioButton* ownDriverButton() const { return m_own; }
    QRadioButton* systemDriverButton() const { return m_system; }
    QCheckBox* doNotShowBox() const { return m_doNotShow; }

private:
    QRadioButton* m_own = nullptr;
    QRadioButton* m_system = nullptr;
    QCheckBox* m_doNotShow = nullptr;
};

// The score parts to print: 0 the current score part, 1 all of them. Shown as a tab of the print
// dialog (QPrintDialog::setOptionTabs), and only for scores of two or more score parts.
class PrintPartsTab : public QWidget {
public:
    static constexpr int kCurrentPart = 0;
    static constexpr int kAllParts = 1;
    explicit PrintPartsTab(QWidget* parent = nullptr);
    int choice() const;
    QComboBox* list() const { return m_list; }

private:
    QComboBox* m_list = nullptr;
};

// The tab for the print dialog, or null when the score has fewer than two score parts.
PrintPartsTab* MakePrintPartsTab(int scorePartCount, QWidget* parent = nullptr);
// The print driver question: true on OK with the choice made (the driver in and out).
bool RunPrintDriverDialog(int& driver, bool& doNotShowAgain, QWidget* parent);

}  // namespace dialogs
