// The small dialogs of a scan: the prompt for the next flatbed page and the choice of what to do
// with the pages scanned.
#pragma once

#include <QDialog>

class QLabel;

namespace imaging::scan::ui {

// Results beside Accepted (the default button) and Rejected (Cancel).
inline constexpr int kScanResultSecond = 1024, kScanResultThird = 1025;

// "Place next page into scanner.": Next Page (Accepted), Finish (kScanResultSecond), Cancel.
class CScanNextPageDlg : public QDialog {
    Q_OBJECT
public:
    explicit CScanNextPageDlg(int pagesScanned, QWidget* parent = nullptr);
    QLabel* countLabel() const { return m_count; }

private:
    QLabel* m_count;
};

// After a scan: Save As and Begin Recognition (Accepted), Open Pages in Image Editor
// (kScanResultSecond), with `nextPage` also Scan Next Page (kScanResultThird), Cancel.
class CAfterScanDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAfterScanDlg(bool nextPage, QWidget* parent = nullptr);
};

}  // namespace imaging::scan::ui
