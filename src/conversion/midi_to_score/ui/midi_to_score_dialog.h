// "MIDI To ENF": the options of a MIDI-to-score conversion. The widget mirrors an
// OptionsDialogState, which holds every rule; OK accepts the state's options.
#pragma once

#include <QDialog>

#include "conversion/midi_to_score/options_dialog_state.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace conversion::midi_to_score {

class MidiToScoreDialog : public QDialog {
    Q_OBJECT
public:
    MidiToScoreDialog(OptionsDialogState state, QWidget* parent = nullptr);
    const OptionsDialogState& state() const { return m_state; }
    void accept() override;

private:
    // Shows the state: values, enabled controls and the duration label.
    void refresh();

    OptionsDialogState m_state;
    QCheckBox* m_smooth;
    QCheckBox* m_channel;
    QCheckBox* m_tuplets;
    QCheckBox* m_divide;
    QCheckBox* m_none;
    QComboBox* m_noteOnGrid;
    QComboBox* m_durationGrid;
    QLabel* m_noteOnLabel;
    QLabel* m_durationLabel;
    QComboBox* m_voices;
    QRadioButton* m_noteOffs;
    QRadioButton* m_durations;
    QRadioButton* m_shorten;
    QRadioButton* m_lengthen;
    QRadioButton* m_justify;
    QComboBox* m_measures;
    QComboBox* m_systems;
};

// Shows the dialog; the chosen options when OK was pressed, false on Cancel.
bool runMidiToScoreDialog(QWidget* parent, OptionsDialogState& state);

}  // namespace conversion::midi_to_score
