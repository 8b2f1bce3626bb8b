// The Go To dialog: a page or a measure to show, each kind with its own range and value. The kind
// chosen last is kept for the next opening; a typed number is held within the kind's range.
#pragma once

#include <QDialog>

#include "framework/value_dialogs.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QRadioButton;

namespace framework {
class RangeField;
}

namespace dialogs {

class GoToPresenter {
public:
    explicit GoToPresenter(const framework::GoToRequest& request);
    int kind() const { return m_r.kind; }
    // Stores `typed` for the current kind, held within its range, then switches.
    void switchKind(int kind, int typed);
    // OK: the value of the current kind is stored and the kind is kept for the next opening.
    const framework::GoToRequest& accept(int typed, bool openInNewView);
    const framework::GoToRequest& request() const { return m_r; }
    QString rangeText() const;

    // The kind remembered across openings (page at first).
    static int& keptKind();

private:
    void store(int typed);
    framework::GoToRequest m_r;
};

class GoToDialog : public QDialog {
public:
    GoToDialog(const framework::GoToRequest& request, QWidget* parent = nullptr);
    const framework::GoToRequest& result() const { return m_result; }
    framework::RangeField* numberField() const { return m_number; }
    QRadioButton* pageButton() const { return m_page; }
    QRadioButton* measureButton() const { return m_measure; }
    QCheckBox* newViewBox() const { return m_newView; }
    QLabel* rangeLabel() const { return m_range; }
    void accept() override;

private:
    void showKind();
    int typed();

    GoToPresenter m_presenter;
    framework::GoToRequest m_result;
    QRadioButton* m_page = nullptr;
    QRadioButton* m_measure = nullptr;
    framework::RangeField* m_number = nullptr;
    QLabel* m_range = nullptr;
    QLabel* m_numberLabel = nullptr;
    QGridLayout* m_grid = nullptr;
    QCheckBox* m_newView = nullptr;
};

bool RunGoToDialog(framework::GoToRequest& request, QWidget* parent);

// Starting Measure: the number the first measure shows, -10000..10000 (out of range is refused).
bool RunStartingMeasureDialog(int& number, QWidget* parent);

}  // namespace dialogs
