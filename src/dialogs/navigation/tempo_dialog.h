// The Tempo dialog: a beat unit and beats per minute (30-200), with a preview of the metronome mark
// in the music font. Changing the unit keeps the speed: the beats per minute follow.
#pragma once

#include <QDialog>

#include "framework/value_dialogs.h"

class QCheckBox;
class QComboBox;
class QSlider;
class QSpinBox;

namespace dialogs {

class TempoPresenter {
public:
    static constexpr int kMinBpm = 30;
    static constexpr int kMaxBpm = 200;
    static constexpr int kUnits[4] = {5, 4, 260, 3};  // eighth, quarter, dotted quarter, half

    explicit TempoPresenter(const framework::TempoRequest& request);
    const framework::TempoRequest& request() const { return m_r; }
    void setBpm(int bpm);
    // The new unit; the beats per minute change so that the speed stays.
    void setUnit(int unitWord);
    void setVisible(bool on);
    // The combo item of the unit (quarter for an unknown unit).
    int unitItem() const;

private:
    framework::TempoRequest m_r;
};

class TempoDialog : public QDialog {
public:
    TempoDialog(const framework::TempoRequest& request, QWidget* parent = nullptr);
    const TempoPresenter& presenter() const { return m_presenter; }
    QSpinBox* bpmBox() const { return m_bpm; }
    QComboBox* unitBox() const { return m_unit; }
    QSlider* slider() const { return m_slider; }
    QCheckBox* visibleBox() const { return m_visible; }

private:
    void showValues();

    TempoPresenter m_presenter;
    QSpinBox* m_bpm = nullptr;
    QSlider* m_slider = nullptr;
    QComboBox* m_unit = nullptr;
    QCheckBox* m_visible = nullptr;
    QWidget* m_preview = nullptr;
    bool m_showing = false;
};

bool RunTempoDialog(framework::TempoRequest& request, QWidget* parent);

}  // namespace dialogs
