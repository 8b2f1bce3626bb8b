// The Set MIDI Play Range dialog: the whole piece or the measures from one number to another, and
// whether playback loops. The presenter holds the choice; the dialog only shows it.
#pragma once

#include <QDialog>

#include "framework/value_dialogs.h"

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace framework {
class RangeField;
}

namespace playback_ui {

class PlayRangePresenter {
public:
    // No range (from before the first measure) opens with Play All over every measure.
    explicit PlayRangePresenter(const framework::PlayRangeRequest& request);
    const framework::PlayRangeRequest& choice() const { return m_r; }
    framework::PlayRangeRequest& choice() { return m_r; }
    // The range bounds the measure fields take: from within the measures, to from `from` on.
    int toMinimum() const { return m_r.from; }

private:
    framework::PlayRangeRequest m_r;
};

class PlayRangeDialog : public QDialog {
public:
    PlayRangeDialog(const framework::PlayRangeRequest& request, QWidget* parent = nullptr);
    const framework::PlayRangeRequest& choice() const { return m_presenter.choice(); }

    framework::RangeField* fromField() const { return m_from; }
    framework::RangeField* toField() const { return m_to; }
    QRadioButton* playAllButton() const { return m_all; }
    QRadioButton* playRangeButton() const { return m_range; }
    QCheckBox* loopBox() const { return m_loop; }

    void accept() override;

private:
    void enableRangeControls();
    bool readFields();

    PlayRangePresenter m_presenter;
    QRadioButton* m_range = nullptr;
    QRadioButton* m_all = nullptr;
    framework::RangeField* m_from = nullptr;
    framework::RangeField* m_to = nullptr;
    QPushButton* m_toFirst = nullptr;
    QPushButton* m_toLast = nullptr;
    QCheckBox* m_loop = nullptr;
};

// Runs the dialog modally; on OK `request` takes the choice.
bool RunPlayRangeDialog(framework::PlayRangeRequest& request, QWidget* parent);

}  // namespace playback_ui
