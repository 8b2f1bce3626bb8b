// The playback of one arpeggio (how much of the chord's duration it spreads over) and of one trill
// (fixed duration, variable duration or a fixed number of divisions, with a value), each with a
// default for new symbols in the document settings and "apply to all" of its kind.
#pragma once

#include <QDialog>
#include <cstdint>

#include "platform/app_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace dialogs {

class ArpeggioPropertiesPresenter {
public:
    static constexpr std::size_t kDefaultOffset = 109;
    static constexpr std::uint8_t kFactoryDefault = 64;
    // 0, 32, 96 and 128 have their own positions; anything else is the middle (64).
    static int SliderFromValue(int value);
    static int ValueOfPosition(int position);

    ArpeggioPropertiesPresenter(std::uint8_t value, platform::EnfDocumentSettings& defaults);
    int position = 2;
    bool toAll = false;
    bool forFutureFiles = false;
    void backToDefault();
    // The default becomes 64 at once (it stays on Cancel).
    void resetDefaults();
    // OK: the value to store, kept as the default with "for all future files".
    std::uint8_t accept();

private:
    platform::EnfDocumentSettings& m_defaults;
};

class TrillPropertiesPresenter {
public:
    static constexpr std::size_t kDefaultOffset = 98;
    static constexpr std::uint8_t kFactoryDefault = 132;  // variable duration, value 4
    enum Mode { kFixedDuration, kVariableDuration, kFixedDivisions };

    TrillPropertiesPresenter(std::uint8_t byte19, platform::EnfDocumentSettings& defaults);
    int mode = kVariableDuration;
    int value = 4;  // 1..32
    bool toAll = false;
    bool forFutureFiles = false;
    // The value and its label are used only by the modes other than fixed duration.
    bool valueEnabled() const { return mode != kFixedDuration; }
    void backToDefault();
    void resetDefaults();
    std::uint8_t encoded() const;
    // OK: byte 19 to store, kept as the default with "for all future files".
    std::uint8_t accept();

private:
    platform::EnfDocumentSettings& m_defaults;
};

class ArpeggioPropertiesDialog : public QDialog {
public:
    ArpeggioPropertiesDialog(ArpeggioPropertiesPresenter& presenter, QWidget* parent = nullptr);
    QSlider* slider() const { return m_slider; }
    QCheckBox* toAllBox() const { return m_toAll; }
    QCheckBox* futureBox() const { return m_future; }
    QPushButton* backToDefaultButton() const { return m_back; }
    QPushButton* resetDefaultsButton() const { return m_reset; }
    std::uint8_t value() const { return m_value; }
    void accept() override;

private:
    ArpeggioPropertiesPresenter& m_presenter;
    QSlider* m_slider = nullptr;
    QCheckBox* m_toAll = nullptr;
    QCheckBox* m_future = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_reset = nullptr;
    std::uint8_t m_value = 0;
};

class TrillPropertiesDialog : public QDialog {
public:
    TrillPropertiesDialog(TrillPropertiesPresenter& presenter, QWidget* parent = nullptr);
    QSlider* slider() const { return m_slider; }
    QLineEdit* valueBox() const { return m_valueBox; }
    QLabel* valueLabel() const { return m_label; }
    QRadioButton* modeButton(int mode) const { return m_modes[mode]; }
    QCheckBox* toAllBox() const { return m_toAll; }
    QCheckBox* futureBox() const { return m_future; }
    QPushButton* backToDefaultButton() const { return m_back; }
    QPushButton* resetDefaultsButton() const { return m_reset; }
    std::uint8_t value() const { return m_value; }
    void accept() override;

private:
    void showState();

    TrillPropertiesPresenter& m_presenter;
    QSlider* m_slider = nullptr;
    QLineEdit* m_valueBox = nullptr;
    QLabel* m_label = nullptr;
    QRadioButton* m_modes[3] = {};
    QCheckBox* m_toAll = nullptr;
    QCheckBox* m_future = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_reset = nullptr;
    std::uint8_t m_value = 0;
};

// The dialogs over a record's byte: true on OK with `value` the byte to store and `toAll` whether
// every symbol of the kind takes it.
bool RunArpeggioPropertiesDialog(std::uint8_t& value, bool& toAll, QWidget* parent);
bool RunTrillPropertiesDialog(std::uint8_t& byte19, bool& toAll, QWidget* parent);

}  // namespace dialogs
