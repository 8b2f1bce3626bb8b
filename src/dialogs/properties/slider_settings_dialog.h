// Slider settings: one or two playback values of a score symbol (a hairpin's start and end
// velocity, a dynamic's volume, a tempo marking's speed, a slur's value), each on a slider with
// its number, with an order rule between the two, "None" for the second, apply-to-all, keep for
// future files, and defaults to go back to or to reset. The caller fills the fields and reads
// them after OK; the dialog changes nothing else.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

namespace framework {
class RangeField;
}

namespace dialogs {

struct SliderSettings {
    QString title, firstLabel, secondLabel, applyAllCaption;
    bool applyToAll = false;
    bool forFutureFiles = false;
    bool none = false;
    int rangeMinimum = 0, rangeMaximum = 0;
    bool secondNotAboveFirst = false;
    bool firstNotAboveSecond = false;
    int defaultFirst = 0, defaultSecond = 0;
    int resetFirst = 0, resetSecond = 0;
    bool defaultsReset = false;  // out: "Reset Defaults" was pressed
    bool hideFirst = false, hideSecond = false, hideNone = true;
    bool noneDefault = false;
    int first = 0, second = 0;
};

class SliderSettingsPresenter {
public:
    explicit SliderSettingsPresenter(const SliderSettings& s);
    const SliderSettings& settings() const { return m_s; }
    SliderSettings& settings() { return m_s; }
    // A slider moved: the other follows where the order rule asks.
    void moveFirst(int value);
    void moveSecond(int value);
    void setNone(bool on) { m_s.none = on; }
    bool secondEnabled() const { return m_s.hideNone || !m_s.none; }
    void backToDefault();
    void resetDefaults();
    // The range a typed value of each slider may take, the order rule included.
    int secondMinimum() const { return m_s.firstNotAboveSecond ? m_s.first : m_s.rangeMinimum; }
    int secondMaximum() const { return m_s.secondNotAboveFirst ? m_s.first : m_s.rangeMaximum; }

private:
    SliderSettings m_s;
};

class SliderSettingsDialog : public QDialog {
public:
    SliderSettingsDialog(const SliderSettings& settings, QWidget* parent = nullptr);
    const SliderSettings& result() const { return m_presenter.settings(); }
    QSlider* firstSlider() const { return m_sliders[0]; }
    QSlider* secondSlider() const { return m_sliders[1]; }
    framework::RangeField* firstField() const { return m_fields[0]; }
    framework::RangeField* secondField() const { return m_fields[1]; }
    QLabel* firstLabel() const { return m_labels[0]; }
    QLabel* secondLabel() const { return m_labels[1]; }
    QCheckBox* noneBox() const { return m_none; }
    QPushButton* backToDefaultButton() const { return m_back; }
    QPushButton* resetDefaultsButton() const { return m_reset; }
    void accept() override;

private:
    void showValues();

    SliderSettingsPresenter m_presenter;
    QSlider* m_sliders[2] = {};
    framework::RangeField* m_fields[2] = {};
    QLabel* m_labels[2] = {};
    QCheckBox* m_applyAll = nullptr;
    QCheckBox* m_future = nullptr;
    QCheckBox* m_none = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_reset = nullptr;
    bool m_showing = false;
};

// Runs the dialog; on OK `settings` holds what the user chose.
bool RunSliderSettingsDialog(SliderSettings& settings, QWidget* parent);

}  // namespace dialogs
